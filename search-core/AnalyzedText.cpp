#include "search-core/AnalyzedText.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "search-core/LuceneClose.h"

namespace searchcore {

AnalyzedText AnalyzedText::Of(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text,
                              size_t length) {
    AnalyzedText out;
    out.m_textLength = length;
    std::unordered_map<std::wstring, uint32_t> numbers;  // in order of first use
    std::vector<const std::wstring*> byNumber;
    lucene::util::StringReader reader(text, static_cast<int32_t>(length), false);
    // Closed and freed on every path, also when the analyzer throws.
    LucenePtr<lucene::analysis::TokenStream> stream(analyzer->tokenStream(field, &reader));
    // The group walk of the highlighter, as far as where it stops.
    int32_t groupWords = 0;
    int32_t groupEnd = 0;
    int32_t lastEnd = 0;
    {
        lucene::analysis::Token token;
        while (stream->next(&token) != nullptr) {
            const int32_t start = token.startOffset();
            const int32_t end = token.endOffset();
            if (groupWords > 0 && start > groupEnd) {
                lastEnd = groupEnd;
                groupWords = 0;
            }
            if (groupWords < kMaxWordsPerGroup) {
                groupEnd = groupWords == 0 ? end : std::max(groupEnd, end);
                ++groupWords;
            }
            const wchar_t* term = token.termBuffer();
            auto found = numbers.try_emplace(std::wstring(term != nullptr ? term : L""),
                                             static_cast<uint32_t>(numbers.size()));
            if (found.second) byNumber.push_back(&found.first->first);
            out.m_words.push_back(Word{start, end, found.first->second});
            if (lastEnd > kMaxAnalyzedChars) break;
        }
    }

    // Terms sorted, so that a query's terms are found by bisection.
    std::vector<uint32_t> order(byNumber.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return *byNumber[a] < *byNumber[b]; });
    std::vector<uint32_t> sortedNumber(order.size());
    size_t chars = 0;
    for (const std::wstring* term : byNumber) chars += term->size();
    out.m_terms.reserve(chars);
    out.m_termStarts.reserve(order.size() + 1);
    for (uint32_t i = 0; i < order.size(); ++i) {
        sortedNumber[order[i]] = i;
        out.m_termStarts.push_back(static_cast<uint32_t>(out.m_terms.size()));
        out.m_terms += *byNumber[order[i]];
    }
    out.m_termStarts.push_back(static_cast<uint32_t>(out.m_terms.size()));
    for (Word& word : out.m_words) word.term = sortedNumber[word.term];
    out.m_words.shrink_to_fit();
    return out;
}

uint32_t AnalyzedText::Find(std::wstring_view term) const {
    size_t low = 0, high = TermCount();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int order = Term(middle).compare(term);
        if (order == 0) return static_cast<uint32_t>(middle);
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return kNoTerm;
}

size_t AnalyzedText::Bytes() const {
    return sizeof(*this) + m_words.capacity() * sizeof(Word) + m_terms.capacity() * sizeof(wchar_t) +
           m_termStarts.capacity() * sizeof(uint32_t);
}

}  // namespace searchcore
