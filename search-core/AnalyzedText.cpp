/*
 * Cuts a text into words with a CLucene analyzer and packs them for lookup by term. Next pulls
 * tokens and numbers each new term in order of first use. Take sorts the terms, joins them into
 * one string and renumbers the words to match, the order Find's bisection relies on. Of reads a
 * stream to its end.
 */
#include "search-core/AnalyzedText.h"

#include <algorithm>
#include <memory>

namespace searchcore {

AnalyzedText AnalyzedText::Of(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text,
                              size_t length) {
    Stream stream(analyzer, field, text, length);
    Word word;
    std::wstring_view term;
    while (stream.Next(word, term)) {
    }
    return stream.Take();
}

AnalyzedText::Stream::Stream(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text,
                             size_t length)
    : m_reader(text, static_cast<int32_t>(length), false), m_stream(analyzer->tokenStream(field, &m_reader)) {
    m_out.m_textLength = length;
}

bool AnalyzedText::Stream::Next(Word& word, std::wstring_view& term) {
    if (m_ended) return false;
    if (m_lastEnd > kMaxAnalyzedChars || m_stream->next(&m_token) == nullptr) {
        m_ended = true;
        return false;
    }
    const int32_t start = m_token.startOffset();
    const int32_t end = m_token.endOffset();
    // A word starting exactly at the group's end still joins it: 0-5 and 5-9 make one group, and a
    // word at 10 closes it with m_lastEnd 9.
    if (m_groupWords > 0 && start > m_groupEnd) {
        m_lastEnd = m_groupEnd;
        m_groupWords = 0;
    }
    if (m_groupWords < kMaxWordsPerGroup) {
        m_groupEnd = m_groupWords == 0 ? end : std::max(m_groupEnd, end);
        ++m_groupWords;
    }
    const wchar_t* text = m_token.termBuffer();
    auto found = m_numbers.try_emplace(std::wstring(text != nullptr ? text : L""),
                                       static_cast<uint32_t>(m_numbers.size()));
    // The map's keys stay at their addresses when it grows, so these pointers remain valid.
    if (found.second) m_byNumber.push_back(&found.first->first);
    word = Word{start, end, found.first->second};
    term = found.first->first;
    m_out.m_words.push_back(word);
    return true;
}

AnalyzedText AnalyzedText::Stream::Take() {
    AnalyzedText out = std::move(m_out);
    // Must be read before m_ended is forced to true below.
    out.m_complete = m_ended;
    m_ended = true;
    // Terms sorted, so that a query's terms are found by bisection.
    std::vector<uint32_t> order(m_byNumber.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return *m_byNumber[a] < *m_byNumber[b]; });
    // The inverse of order: with "pear" 0 and "fig" 1, order is {1, 0}, and sortedNumber maps pear
    // to 1 and fig to 0.
    std::vector<uint32_t> sortedNumber(order.size());
    size_t chars = 0;
    for (const std::wstring* term : m_byNumber) chars += term->size();
    out.m_terms.reserve(chars);
    out.m_termStarts.reserve(order.size() + 1);
    for (uint32_t i = 0; i < order.size(); ++i) {
        sortedNumber[order[i]] = i;
        out.m_termStarts.push_back(static_cast<uint32_t>(out.m_terms.size()));
        out.m_terms += *m_byNumber[order[i]];
    }
    // The closing entry gives the last term its end, so Term needs no special case.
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
