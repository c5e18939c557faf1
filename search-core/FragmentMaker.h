// The best fragments of an analysed text for one query, the same text the
// stock highlighter makes with a QueryScorer over the query's terms, a
// SimpleFragmenter and a formatter that wraps scoring words in two tags
// (getBestFragments with a separator, fragments merged where they touch),
// but from kept words (AnalyzedText) and without writing out the marked
// text of fragments that are not shown: it scores the fragments first and
// writes only the chosen ones. The words are read only until they settle
// the fragments: once as many fragments as are shown hold every term of
// the query, no later fragment can take their place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLucene.h>

#include "search-core/AnalyzedText.h"

namespace searchcore {

class FragmentMaker {
public:
    // The query's terms as the scorer takes them: those of its term, phrase
    // and boolean parts but the prohibited ones and those of the
    // excludedFields (NULL-terminated, may be null), each term with the
    // highest boost of the parts that hold it. Pass the rewritten query.
    FragmentMaker(const lucene::search::Query* query, const TCHAR** excludedFields, std::wstring preTag,
                  std::wstring postTag);

    // At most maxFragments (at least one) fragments of about fragmentSize
    // units, joined by separator; empty when no fragment scored. text is
    // the one the words were cut from. Nothing when the words are not
    // Complete and do not settle the fragments.
    std::optional<std::wstring> BestFragments(const AnalyzedText& words, std::wstring_view text, int32_t fragmentSize,
                                              int32_t maxFragments, std::wstring_view separator) const;
    // The same from words the stream cuts from text, read only as far as
    // they settle the fragments.
    std::wstring BestFragments(AnalyzedText::Stream& words, std::wstring_view text, int32_t fragmentSize,
                               int32_t maxFragments, std::wstring_view separator) const;

private:
    template <class Words>
    bool Choose(Words& words, std::wstring_view text, int32_t fragmentSize, int32_t maxFragments,
                std::wstring_view separator, std::wstring& out) const;

    std::vector<std::pair<std::wstring, float>> m_terms;
    // A fragment score no fragment passes: that of every term, added in the
    // order that gives the most (the sums of floats differ by order);
    // infinite where the words never settle the fragments early.
    float m_settled;
    std::wstring m_preTag;
    std::wstring m_postTag;
};

}  // namespace searchcore
