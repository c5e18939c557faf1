// The words an analyzer cut from one text, as the highlighter reads them:
// each word's offsets in the text and its term, a number into the text's
// own sorted list of distinct terms. Kept, a text's words let the best
// fragments of any query be found again without running the analyzer.
//
// Only the words the highlighter reaches are kept: it stops after the word
// at which the text written so far passes kMaxAnalyzedChars, a point that
// depends on the words' offsets alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <CLucene.h>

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

    // Runs the analyzer's stream for field over text (NUL-terminated, of
    // length units). Throws CLuceneError from the analyzer.
    static AnalyzedText Of(lucene::analysis::Analyzer* analyzer, const wchar_t* field, const wchar_t* text,
                           size_t length);

    const std::vector<Word>& Words() const { return m_words; }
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
};

}  // namespace searchcore
