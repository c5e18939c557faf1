#include "search-core/FragmentMaker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "search-core/QueryScorer.h"

namespace searchcore {

namespace {

// Text between groups is written up to this many units, as the stock
// highlighter's buffer holds.
const int32_t kMaxGap = LUCENE_MAX_FIELD_LEN;

// One group of words as written: the text since the last group (cut to
// kMaxGap), then the group's text, between the tags when it scored.
struct Piece {
    int32_t at;  // where it starts in the marked text
    int32_t gapStart;
    int32_t gapLength;
    int32_t start;
    int32_t length;
    bool marked;
};

struct Fragment {
    int32_t number;
    int32_t start;  // in the marked text
    int32_t end;
    float score;
};

// The stock queue's order: by score, and of equal scores the later
// fragment first.
bool Less(const Fragment& a, const Fragment& b) {
    return a.score == b.score ? a.number > b.number : a.score < b.score;
}

// Units of [from, from + count) that lie in the text: the stock copies
// stop at the text's end.
int32_t InText(int32_t from, int32_t count, size_t length) {
    if (from < 0 || count <= 0 || static_cast<size_t>(from) >= length) return 0;
    return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), length - static_cast<size_t>(from)));
}

// The working lists of one call, kept per thread so that the calls of a
// result page (a hundred titles, ten texts) allocate them once.
struct Scratch {
    std::vector<int32_t> countedIn;
    std::vector<Piece> pieces;
    std::vector<Fragment> fragments;
    std::vector<Fragment*> chosen;
    // What a thread keeps between calls: lists grown past this many
    // entries by a long text are let go after it.
    static constexpr size_t kKept = 4096;
    void LetGoOfLong() {
        if (pieces.capacity() > kKept) std::vector<Piece>().swap(pieces);
        if (fragments.capacity() > kKept) std::vector<Fragment>().swap(fragments);
    }
};

// Past this many terms the order that gives the highest sum is not looked
// for, and the words are read to the end.
const size_t kMaxSettlingTerms = 7;

// The words of a kept text, each with the number of its query term (-1
// for none).
class KeptWords {
public:
    KeptWords(const AnalyzedText& words, const std::vector<std::pair<std::wstring, float>>& terms,
              std::vector<int32_t>& matchOf)
        : m_words(words.Words()), m_matchOf(matchOf), m_complete(words.Complete()) {
        matchOf.assign(words.TermCount(), -1);
        for (size_t i = 0; i < terms.size(); ++i) {
            const uint32_t number = words.Find(terms[i].first);
            if (number == AnalyzedText::kNoTerm) continue;
            matchOf[number] = static_cast<int32_t>(i);
            m_any = true;
        }
    }
    bool Any() const { return m_any; }
    bool Complete() const { return m_complete; }
    // At most this many groups of words.
    size_t Groups() const { return m_words.size(); }
    bool Next(AnalyzedText::Word& word, int32_t& match) {
        if (m_next == m_words.size()) return false;
        word = m_words[m_next++];
        match = m_matchOf[word.term];
        return true;
    }

private:
    const std::vector<AnalyzedText::Word>& m_words;
    const std::vector<int32_t>& m_matchOf;
    const bool m_complete;
    bool m_any = false;
    size_t m_next = 0;
};

// The words a stream cuts, each with the number of its query term.
class CutWords {
public:
    CutWords(AnalyzedText::Stream& stream, const std::vector<std::pair<std::wstring, float>>& terms)
        : m_stream(stream), m_terms(terms) {}
    bool Complete() const { return true; }
    size_t Groups() const { return 0; }  // not known before the words are cut
    bool Next(AnalyzedText::Word& word, int32_t& match) {
        std::wstring_view term;
        if (!m_stream.Next(word, term)) return false;
        match = -1;
        for (size_t i = 0; i < m_terms.size(); ++i) {
            if (m_terms[i].first == term) {
                match = static_cast<int32_t>(i);
                break;
            }
        }
        return true;
    }

private:
    AnalyzedText::Stream& m_stream;
    const std::vector<std::pair<std::wstring, float>>& m_terms;
};

}  // namespace

FragmentMaker::FragmentMaker(const lucene::search::Query* query, const TCHAR** excludedFields, std::wstring preTag,
                             std::wstring postTag)
    : m_preTag(std::move(preTag)), m_postTag(std::move(postTag)) {
    detail::ScorerTerms terms(query, excludedFields);
    for (lucene::search::highlight::WeightedTerm** t = terms.Terms(); *t != nullptr; ++t) {
        const std::wstring text = (*t)->getTerm();
        const float weight = (*t)->getWeight();
        auto found = std::find_if(m_terms.begin(), m_terms.end(), [&](const auto& e) { return e.first == text; });
        if (found == m_terms.end())
            m_terms.emplace_back(text, weight);
        else if (found->second < weight)
            found->second = weight;
    }
    // A fragment's score adds the weights of the terms it holds in the
    // order it meets them; with weights above zero no sum of some of them
    // passes the highest sum of all of them.
    m_settled = std::numeric_limits<float>::infinity();
    std::vector<float> weights;
    for (const auto& term : m_terms) {
        if (!(term.second > 0) || !std::isfinite(term.second)) return;
        weights.push_back(term.second);
    }
    if (weights.empty() || weights.size() > kMaxSettlingTerms) return;
    std::sort(weights.begin(), weights.end());
    float highest = 0;
    do {
        float sum = 0;
        for (float weight : weights) sum += weight;
        highest = std::max(highest, sum);
    } while (std::next_permutation(weights.begin(), weights.end()));
    m_settled = highest;
}

std::optional<std::wstring> FragmentMaker::BestFragments(const AnalyzedText& words, std::wstring_view text,
                                                         int32_t fragmentSize, int32_t maxFragments,
                                                         std::wstring_view separator) const {
    thread_local std::vector<int32_t> matchOf;
    KeptWords kept(words, m_terms, matchOf);
    std::optional<std::wstring> out;
    // Without a query term among them the words give nothing, or, when
    // they are the first ones only, do not tell.
    if (!kept.Any()) {
        if (words.Complete()) out.emplace();
    } else {
        out.emplace();
        if (!Choose(kept, text, fragmentSize, maxFragments, separator, *out)) out.reset();
    }
    if (matchOf.capacity() > Scratch::kKept) std::vector<int32_t>().swap(matchOf);
    return out;
}

std::wstring FragmentMaker::BestFragments(AnalyzedText::Stream& words, std::wstring_view text, int32_t fragmentSize,
                                          int32_t maxFragments, std::wstring_view separator) const {
    CutWords cut(words, m_terms);
    std::wstring out;
    Choose(cut, text, fragmentSize, maxFragments, separator, out);
    return out;
}

// False when the words ran out before the fragments were settled and are
// not Complete.
template <class Words>
bool FragmentMaker::Choose(Words& words, std::wstring_view text, int32_t fragmentSize, int32_t maxFragments,
                           std::wstring_view separator, std::wstring& out) const {
    maxFragments = std::max<int32_t>(1, maxFragments);
    // The fragment in which each query term was last counted.
    thread_local Scratch scratch;
    std::vector<int32_t>& countedIn = scratch.countedIn;
    countedIn.assign(m_terms.size(), -1);

    const int32_t tags = static_cast<int32_t>(m_preTag.size() + m_postTag.size());
    const size_t length = text.size();
    std::vector<Piece>& pieces = scratch.pieces;
    std::vector<Fragment>& fragments = scratch.fragments;
    pieces.clear();
    // Grown once for a long text, not piece by piece.
    pieces.reserve(words.Groups());
    fragments.assign(1, Fragment{0, 0, 0, 0});
    float fragmentScore = 0;
    int32_t fragmentsSoFar = 1;  // the fragmenter's count
    int32_t at = 0;
    int32_t lastEnd = 0;
    int32_t groupWords = 0, groupStart = 0, groupEnd = 0;
    float groupScore = 0;

    auto flush = [&]() {
        Piece piece{at, lastEnd, 0, groupStart, InText(groupStart, groupEnd - groupStart, length), groupScore > 0};
        if (groupStart > lastEnd) piece.gapLength = InText(lastEnd, std::min(groupStart - lastEnd, kMaxGap), length);
        at += piece.gapLength + piece.length + (piece.marked ? tags : 0);
        pieces.push_back(piece);
        lastEnd = groupEnd;
        groupWords = 0;
    };

    // Fragments that hold every term: once there are as many as are
    // shown, no later fragment scores above them, and ties go to the
    // earlier.
    int32_t settled = 0;
    bool stopped = false;
    bool ended = false;
    AnalyzedText::Word word;
    int32_t match = -1;
    for (;;) {
        if (!words.Next(word, match)) {
            ended = words.Complete();
            break;
        }
        if (groupWords > 0 && word.start > groupEnd) {
            flush();
            if (word.end >= fragmentSize * fragmentsSoFar) {
                ++fragmentsSoFar;
                fragments.back().score = fragmentScore;
                fragments.back().end = at;
                if (fragmentScore >= m_settled && ++settled >= maxFragments) {
                    stopped = true;
                    break;
                }
                fragments.push_back(Fragment{static_cast<int32_t>(fragments.size()), at, at, 0});
                fragmentScore = 0;
            }
        }
        float score = 0;
        if (match >= 0) {
            score = m_terms[static_cast<size_t>(match)].second;
            if (countedIn[static_cast<size_t>(match)] != fragments.back().number) {
                countedIn[static_cast<size_t>(match)] = fragments.back().number;
                fragmentScore += score;
            }
        }
        if (groupWords < AnalyzedText::kMaxWordsPerGroup) {
            if (groupWords == 0) {
                groupStart = word.start;
                groupEnd = word.end;
                groupScore = score;
            } else {
                groupStart = std::min(groupStart, word.start);
                groupEnd = std::max(groupEnd, word.end);
                groupScore += score;
            }
            ++groupWords;
        }
        if (lastEnd > AnalyzedText::kMaxAnalyzedChars) {
            ended = true;
            break;
        }
    }
    if (!stopped) {
        if (!ended) {
            scratch.LetGoOfLong();
            return false;
        }
        fragments.back().score = fragmentScore;
        if (groupWords > 0) flush();
        fragments.back().end = at;
    }

    // The best fragments, lowest first, as the stock queue gives them out.
    if (fragments.size() > static_cast<size_t>(maxFragments)) {
        std::nth_element(fragments.begin(), fragments.end() - maxFragments, fragments.end(), Less);
        fragments.erase(fragments.begin(), fragments.end() - maxFragments);
    }
    std::sort(fragments.begin(), fragments.end(), Less);

    // Fragments that touch are merged into the better one's place.
    std::vector<Fragment*>& chosen = scratch.chosen;
    chosen.clear();
    for (Fragment& f : fragments) chosen.push_back(&f);
    const size_t count = chosen.size();
    bool merging = count > 0;
    while (merging) {
        merging = false;
        for (size_t i = 0; i < count; ++i) {
            if (chosen[i] == nullptr) continue;
            for (size_t x = 0; x < count; ++x) {
                if (x == i || chosen[x] == nullptr) continue;
                if (chosen[i] == nullptr) break;
                size_t first = 0, second = 0;
                if (chosen[i]->start == chosen[x]->end) {
                    first = x;
                    second = i;
                } else if (chosen[x]->start == chosen[i]->end) {
                    first = i;
                    second = x;
                } else {
                    continue;
                }
                Fragment* one = chosen[first];
                Fragment* two = chosen[second];
                const size_t best = one->score > two->score ? first : second;
                const size_t worst = best == first ? second : first;
                one->end = two->end;
                one->score = std::max(one->score, two->score);
                chosen[worst] = nullptr;
                chosen[best] = one;
                merging = true;
            }
        }
    }

    out.clear();
    bool any = false;
    for (Fragment* f : chosen) {
        if (f == nullptr || !(f->score > 0)) continue;
        if (any) out += separator;
        any = true;
        auto piece = std::lower_bound(pieces.begin(), pieces.end(), f->start,
                                      [](const Piece& p, int32_t position) { return p.at < position; });
        for (; piece != pieces.end() && piece->at < f->end; ++piece) {
            out.append(text.substr(static_cast<size_t>(piece->gapStart), static_cast<size_t>(piece->gapLength)));
            if (piece->marked) out += m_preTag;
            out.append(text.substr(static_cast<size_t>(piece->start), static_cast<size_t>(piece->length)));
            if (piece->marked) out += m_postTag;
        }
    }
    scratch.LetGoOfLong();
    return true;
}

}  // namespace searchcore
