/*
 * Runs the standard chain over a copy of the text in which Han units are placeholders, then cuts
 * the placeholder runs of each token it returns by the dictionary. SetInput prepares both texts;
 * next pulls a standard token, Split finds the text positions of its placeholders, and CutHanRun
 * turns them into pieces that next hands out one at a time. Both texts have the same length, so an
 * offset in one holds in the other. The work buffers are members reused from token to token, so a
 * stream serves one thread at a time.
 */
#include "search-paoding/PaodingTokenStream.h"

#include <CLucene/analysis/standard/StandardFilter.h>
#include <CLucene/analysis/standard/StandardTokenizer.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "search-paoding/HanText.h"
#include "search-paoding/PaodingDictionary.h"

using lucene::analysis::Token;

namespace {

const TCHAR kHanType[] = L"<CJK>";
const TCHAR kEmpty[] = L"";
constexpr size_t kNone = static_cast<size_t>(-1);
constexpr int32_t kReadBlock = 1 << 16;

// A piece of a token between Han characters is a term only when it holds a
// letter or a digit, as every standard term does ("路.由" leaves the dot).
bool HasLetterOrDigit(const TCHAR* text, size_t length) {
    // Steps by code point, not by unit, so a letter written as a surrogate pair is judged whole.
    for (size_t i = 0; i < length;) {
        size_t n = 0;
        if (u_isalnum(static_cast<UChar32>(paoding::CodePointAt(text, length, i, n)))) return true;
        i += n;
    }
    return false;
}

}  // namespace

PaodingTokenStream::PaodingTokenStream(std::shared_ptr<const PaodingDictionary> dictionary,
                                       std::shared_ptr<lucene::analysis::CLTCSetList> stopWords)
    : m_dictionary(std::move(dictionary)), m_stopWords(std::move(stopWords)), m_reader(kEmpty, 0, false) {
    using namespace lucene::analysis;
    // The true flags make each filter own the stream inside it, so the single delete in the
    // destructor frees the tokenizer too. The reader and the stop words are members, destroyed
    // after the destructor's body, and so outlive the chain that uses them.
    m_tokenizer = new standard::StandardTokenizer(&m_reader, false);
    TokenStream* chain = new standard::StandardFilter(m_tokenizer, true);
    chain = new LowerCaseFilter(chain, true);
    m_chain = new StopFilter(chain, true, m_stopWords.get(), false);
}

PaodingTokenStream::~PaodingTokenStream() {
    delete m_chain;
}

void PaodingTokenStream::SetInput(lucene::util::Reader* reader) {
    m_text.clear();
    m_fed.clear();
    const TCHAR* start = nullptr;
    // Each block is appended before the next read, because start points into the reader's own
    // buffer.
    for (int32_t n; (n = reader->read(start, 1, kReadBlock)) > 0;) m_text.append(start, static_cast<size_t>(n));
    // The standard tokenizer reads placeholders where the text holds Han
    // characters: its tables do not know every ideograph (nor surrogate
    // pairs) and would break a run there.
    for (size_t i = 0; i < m_text.size();) {
        size_t n = 0;
        if (paoding::IsHan(paoding::CodePointAt(m_text.data(), m_text.size(), i, n))) {
            // The copy is made at the first Han character; without one m_fed stays empty, which
            // next takes as the sign to pass standard terms through. One placeholder replaces each
            // unit, two for a surrogate pair, so "ab路c" keeps its length of four and its offsets.
            if (m_fed.empty()) m_fed = m_text;
            std::fill_n(m_fed.begin() + static_cast<std::ptrdiff_t>(i), n, paoding::kHanPlaceholder);
        }
        i += n;
    }
    Restart();
}

void PaodingTokenStream::Restart() {
    const std::wstring& fed = m_fed.empty() ? m_text : m_fed;
    // The false flag means the reader does not copy the text: neither string may change while the
    // tokenizer still reads from it without another Restart.
    m_reader.init(fed.data(), static_cast<int32_t>(fed.size()), false);
    m_tokenizer->reset(&m_reader);
    // Drops pieces of a token that was only partly handed out, which would otherwise come before
    // the first term.
    m_pieces.clear();
    m_nextPiece = 0;
}

void PaodingTokenStream::reset() {
    Restart();
}

void PaodingTokenStream::close() {
    // Swapping with an empty string gives the memory back, where clear() would keep the capacity.
    // Restart has to follow, since the reader still points at the freed buffer.
    std::wstring().swap(m_text);
    std::wstring().swap(m_fed);
    Restart();
}

Token* PaodingTokenStream::next(Token* token) {
    // Pieces left from the last cut go out before the chain is asked again. Each moves the
    // position by one; the first piece has already taken the standard token's own increment.
    if (m_nextPiece < m_pieces.size()) {
        token->clear();
        return Fill(token, m_pieces[m_nextPiece++], 1);
    }
    for (;;) {
        Token* t = m_chain->next(token);
        if (!t || m_fed.empty()) return t;
        const TCHAR* term = t->termBuffer();
        size_t length = t->termLength();
        // In a text with Han characters a token may still hold none, such as a Latin word, and
        // needs no cutting.
        if (std::find(term, term + length, paoding::kHanPlaceholder) == term + length) return t;
        if (!Split(*t)) return t;  // offsets out of step: the standard term as it is
        if (m_pieces.empty()) continue;
        m_nextPiece = 1;
        return Fill(t, m_pieces[0], t->getPositionIncrement());
    }
}

Token* PaodingTokenStream::Fill(Token* token, const Piece& piece, int32_t increment) const {
    token->setText(m_pieceText.data() + piece.textStart, static_cast<int32_t>(piece.textLength));
    token->setStartOffset(piece.start);
    token->setEndOffset(piece.end);
    token->setType(piece.type);
    token->setPositionIncrement(increment);
    return token;
}

size_t PaodingTokenStream::FindPlaceholder(size_t from, size_t end) const {
    for (size_t p = from; p < end; ++p)
        if (m_fed[p] == paoding::kHanPlaceholder) return p;
    return kNone;
}

// Han units come out of the standard filters unchanged and in order, so the
// k-th placeholder of the term is the next one in the text; pieces between
// them lie between their positions.
bool PaodingTokenStream::Split(Token& token) {
    m_pieces.clear();
    m_pieceText.clear();
    m_nextPiece = 0;
    const TCHAR* term = token.termBuffer();
    size_t length = token.termLength();
    // The offsets are clamped to the text, so FindPlaceholder cannot read past the end of m_fed.
    // From here "at" moves forward only: for "路.由" at offset 0 the first run takes position 0, the
    // dot spans 1 to 2 and is dropped, and the second run takes position 2. The two runs are cut
    // separately, so no word or bigram spans the dot.
    size_t tokenEnd = std::min(static_cast<size_t>(std::max(token.endOffset(), 0)), m_fed.size());
    size_t at = static_cast<size_t>(std::max(token.startOffset(), 0));
    for (size_t k = 0; k < length;) {
        if (term[k] != paoding::kHanPlaceholder) {
            size_t first = k;
            while (k < length && term[k] != paoding::kHanPlaceholder) ++k;
            size_t end = tokenEnd;
            // Such a piece ends where the next placeholder stands, or at the token's end when none
            // follows in the term.
            if (k < length && (end = FindPlaceholder(at, tokenEnd)) == kNone) return false;
            end = std::max(end, at);
            if (HasLetterOrDigit(term + first, k - first))
                AddPiece(term + first, k - first, static_cast<int32_t>(at), static_cast<int32_t>(end), token.type());
            at = end;
            continue;
        }
        m_positions.clear();
        for (; k < length && term[k] == paoding::kHanPlaceholder; ++k) {
            size_t p = FindPlaceholder(at, tokenEnd);
            if (p == kNone) return false;
            m_positions.push_back(p);
            at = p + 1;
        }
        CutHanRun(m_positions);
    }
    return true;
}

// Forward maximum matching: at each character the longest word of two or
// more characters; else the character when the dictionary holds it alone;
// characters it does not know gather into runs that become overlapping
// bigrams (a run of one stays one character).
void PaodingTokenStream::CutHanRun(const std::vector<size_t>& positions) {
    m_run.clear();
    m_chars.clear();
    for (size_t i = 0; i < positions.size();) {
        size_t p = positions[i];
        size_t units = 1;
        // Both halves must be neighbours in the text as well as in the run. The pair then counts
        // as one character, which is how MaxLengthFrom measures words; a lone half becomes a
        // character of its own.
        if (paoding::IsHighSurrogate(static_cast<char32_t>(m_text[p])) && i + 1 < positions.size() &&
            positions[i + 1] == p + 1 && paoding::IsLowSurrogate(static_cast<char32_t>(m_text[p + 1])))
            units = 2;
        m_chars.push_back({m_run.size(), static_cast<int32_t>(p), static_cast<int32_t>(p + units)});
        m_run.append(m_text, p, units);
        i += units;
    }
    size_t count = m_chars.size();
    // Accepts count as well and gives the end of the run for it, so a word that reaches the last
    // character needs no special case.
    auto unitAt = [&](size_t c) { return c < count ? m_chars[c].runStart : m_run.size(); };
    size_t unknownFrom = kNone;
    auto flushUnknown = [&](size_t end) {
        if (unknownFrom == kNone) return;
        if (end - unknownFrom == 1)
            AddHanPiece(unknownFrom, end);
        else
            AddBigrams(unknownFrom, end);
        unknownFrom = kNone;
    };
    for (size_t i = 0; i < count;) {
        // A length of 0, when no word starts with this unit, skips the search and makes the
        // character unknown.
        size_t longest = std::min(m_dictionary->MaxLengthFrom(m_run[unitAt(i)]), count - i);
        size_t found = 0;
        for (size_t len = longest; len >= 1 && !found; --len) {
            std::wstring_view word(m_run.data() + unitAt(i), unitAt(i + len) - unitAt(i));
            if (m_dictionary->Contains(word)) found = len;
        }
        if (!found) {
            if (unknownFrom == kNone) unknownFrom = i;
            ++i;
            continue;
        }
        // The unknown characters before the word go out first, which keeps the pieces in text
        // order.
        flushUnknown(i);
        AddHanPiece(i, i + found);
        i += found;
    }
    flushUnknown(count);
}

void PaodingTokenStream::AddHanPiece(size_t first, size_t last) {
    size_t from = m_chars[first].runStart;
    size_t to = last < m_chars.size() ? m_chars[last].runStart : m_run.size();
    AddPiece(m_run.data() + from, to - from, m_chars[first].start, m_chars[last - 1].end, kHanType);
}

void PaodingTokenStream::AddBigrams(size_t first, size_t last) {
    // Neighbours share a character: three characters at offsets 4, 5 and 6 give pieces 4-6 and
    // 5-7. Each starts one character after the last, matching the position step of one in next.
    for (size_t c = first; c + 1 < last; ++c) AddHanPiece(c, c + 2);
}

void PaodingTokenStream::AddPiece(const TCHAR* text, size_t length, int32_t start, int32_t end, const TCHAR* type) {
    // Stores an index into m_pieceText rather than a pointer, because the append below may move
    // the buffer.
    m_pieces.push_back({m_pieceText.size(), length, start, end, type});
    m_pieceText.append(text, length);
}
