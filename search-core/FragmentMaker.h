// The best fragments of an analysed text for one query, the same text the
// stock highlighter makes with a QueryScorer over the query's terms, a
// SimpleFragmenter and a formatter that wraps scoring words in two tags
// (getBestFragments with a separator, fragments merged where they touch),
// but from kept words (AnalyzedText) and without writing out the marked
// text of fragments that are not shown: it scores the fragments first and
// writes only the chosen ones.
#pragma once

#include <cstdint>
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
    // the one the words were cut from.
    std::wstring BestFragments(const AnalyzedText& words, std::wstring_view text, int32_t fragmentSize,
                               int32_t maxFragments, std::wstring_view separator) const;

private:
    std::vector<std::pair<std::wstring, float>> m_terms;
    std::wstring m_preTag;
    std::wstring m_postTag;
};

}  // namespace searchcore
