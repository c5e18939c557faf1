// The words an analyzer cut from one text, as the highlighter reads them:
// each word's offsets in the text and its term, a number into the text's
// own sorted list of distinct terms. Kept, a text's words let the best
// fragments of any query be found again without running the analyzer.
//
// Only the words the highlighter reaches are kept: it stops after the word
// at which the text written so far passes kMaxAnalyzedChars, a point that
// depends on the words' offsets alone. A Stream cuts the words one at a
// time, so that a highlighter whose fragments are settled by the first
// words of a long page leaves the rest unanalysed; what it read is then
// kept as the text's first words (not Complete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <CLucene.h>

#include "search-core/LuceneClose.h"

namespace searchcore {

class AnalyzedText {
public:
    static constexpr int32_t kMaxAnalyzedChars = 50 * 1024;
    // At most this many words make one group (overlapping words, marked as
    // one piece); the offsets of later ones do not widen it.
    static constexpr int32_t kMaxWordsPerGroup = 50;
    static constexpr uint32_t kNoTerm = UINT32_MAX;

    struct Word {
        int32_t start;
        int32_t end;
        uint32_t term;
    };

    class Stream;

    // Runs the analyzer's stream for field over text (NUL-terminated, of
    // length units). Throws CLuceneError from the analyzer.
    static AnalyzedText Of(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text,
                           size_t length);

    const std::vector<Word>& Words() const { return m_words; }
    // False when the words are the first ones of the text only: the
    // highlighter reads further words than these.
    bool Complete() const { return m_complete; }
    size_t TermCount() const { return m_termStarts.empty() ? 0 : m_termStarts.size() - 1; }
    // The number of term, or kNoTerm when no word of the text is that term.
    uint32_t Find(std::wstring_view term) const;
    size_t TextLength() const { return m_textLength; }
    // What the words and terms take in memory.
    size_t Bytes() const;

private:
    std::wstring_view Term(size_t i) const {
        return std::wstring_view(m_terms).substr(m_termStarts[i], m_termStarts[i + 1] - m_termStarts[i]);
    }
    std::vector<Word> m_words;
    std::wstring m_terms;                // the distinct terms, sorted, one after another
    std::vector<uint32_t> m_termStarts;  // where each term starts in m_terms, then its end
    size_t m_textLength = 0;
    bool m_complete = true;
};

// The words of one text as the analyzer cuts them, one at a time.
class AnalyzedText::Stream {
public:
    // Opens the analyzer's stream for field over text (NUL-terminated, of
    // length units; both outlive the stream). Throws CLuceneError from the
    // analyzer, as Next does.
    Stream(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text, size_t length);
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The next word and its term (valid while the stream lives); false
    // after the last word the highlighter reads.
    bool Next(Word& word, std::wstring_view& term);
    // The words given so far, Complete once Next gave false; the stream
    // gives no more words afterwards.
    AnalyzedText Take();

private:
    AnalyzedText m_out;
    std::unordered_map<std::wstring, uint32_t> m_numbers;  // in order of first use
    std::vector<const std::wstring*> m_byNumber;
    lucene::util::StringReader m_reader;
    LucenePtr<lucene::analysis::TokenStream> m_stream;
    lucene::analysis::Token m_token;
    // The group walk of the highlighter, as far as where it stops.
    int32_t m_groupWords = 0;
    int32_t m_groupEnd = 0;
    int32_t m_lastEnd = 0;
    bool m_ended = false;
};

}  // namespace searchcore
