// What the searches and the topic pages ask of a highlighter. Texts are the
// stored texts of a hit; the query is the one the search ran (rewritten, so
// that wildcard and prefix parts are terms) and the analyzer the one that
// cut the index. A CLucene error (from the analyzer) is thrown as
// CLuceneError; the searches catch it.
#pragma once

#include "utils/core/StdString.h"

namespace lucene {
namespace analysis {
class Analyzer;
}
namespace search {
class Query;
}
}  // namespace lucene

class IHighlight {
public:
    // Up to three fragments of the text, its angle brackets escaped, joined
    // by the ellipsis text.
    virtual StdString GetBestFragments(const StdString& field, const lucene::search::Query* query,
                                       const StdString& text, lucene::analysis::Analyzer* analyzer) = 0;
    // The whole text, not escaped, with every match marked; the text itself
    // when nothing matched.
    virtual StdString GetAllHighlight(const lucene::search::Query* query, const StdString& text,
                                      lucene::analysis::Analyzer* analyzer) = 0;
    // One fragment (two when asked) of about 100 characters.
    virtual StdString GetSummaryHighlight(const StdString& field, const lucene::search::Query* query,
                                          const StdString& text, lucene::analysis::Analyzer* analyzer,
                                          bool twoFragments) = 0;
    virtual ~IHighlight() = default;
};
