#include "search-core/FragmentMaker.h"

#include <algorithm>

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
    std::vector<int32_t> matchOf;
    std::vector<float> weights;
    std::vector<int32_t> countedIn;
    std::vector<Piece> pieces;
    std::vector<Fragment> fragments;
    std::vector<Fragment*> chosen;
    // What a thread keeps between calls: lists grown past this many
    // entries by a long text are let go after it.
    static constexpr size_t kKept = 4096;
    void LetGoOfLong() {
        if (matchOf.capacity() > kKept) std::vector<int32_t>().swap(matchOf);
        if (pieces.capacity() > kKept) std::vector<Piece>().swap(pieces);
        if (fragments.capacity() > kKept) std::vector<Fragment>().swap(fragments);
    }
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
}

std::wstring FragmentMaker::BestFragments(const AnalyzedText& words, std::wstring_view text, int32_t fragmentSize,
                                          int32_t maxFragments, std::wstring_view separator) const {
    maxFragments = std::max<int32_t>(1, maxFragments);
    // The query's terms among the text's: their weight, and the fragment in
    // which each was last counted.
    thread_local Scratch scratch;
    std::vector<int32_t>& matchOf = scratch.matchOf;
    std::vector<float>& weights = scratch.weights;
    matchOf.assign(words.TermCount(), -1);
    weights.clear();
    for (const auto& term : m_terms) {
        const uint32_t number = words.Find(term.first);
        if (number == AnalyzedText::kNoTerm) continue;
        matchOf[number] = static_cast<int32_t>(weights.size());
        weights.push_back(term.second);
    }
    if (weights.empty()) {
        scratch.LetGoOfLong();
        return std::wstring();
    }
    std::vector<int32_t>& countedIn = scratch.countedIn;
    countedIn.assign(weights.size(), -1);

    const int32_t tags = static_cast<int32_t>(m_preTag.size() + m_postTag.size());
    const size_t length = text.size();
    std::vector<Piece>& pieces = scratch.pieces;
    std::vector<Fragment>& fragments = scratch.fragments;
    pieces.clear();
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

    for (const AnalyzedText::Word& word : words.Words()) {
        if (groupWords > 0 && word.start > groupEnd) {
            flush();
            if (word.end >= fragmentSize * fragmentsSoFar) {
                ++fragmentsSoFar;
                fragments.back().score = fragmentScore;
                fragments.back().end = at;
                fragments.push_back(Fragment{static_cast<int32_t>(fragments.size()), at, at, 0});
                fragmentScore = 0;
            }
        }
        float score = 0;
        const int32_t match = matchOf[word.term];
        if (match >= 0) {
            score = weights[match];
            if (countedIn[match] != fragments.back().number) {
                countedIn[match] = fragments.back().number;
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
        if (lastEnd > AnalyzedText::kMaxAnalyzedChars) break;
    }
    fragments.back().score = fragmentScore;
    if (groupWords > 0) flush();
    fragments.back().end = at;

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

    std::wstring out;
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
    return out;
}

}  // namespace searchcore
