// Query construction: a query text of SearchQueryText becomes a CLucene
// query. The text is prepared once more for the parser (characters it
// would refuse, unbalanced brackets, quoted phrases, runs of Chinese
// characters), parsed over the request's fields with AND as the default
// operator, and a text of several terms gets an optional exact-phrase part on
// the configured exact fields, so that pages holding the words side by side
// score higher.
#pragma once

#include <vector>

#include "utils/core/StdString.h"

namespace lucene {
namespace analysis {
class Analyzer;
}
namespace search {
class BooleanQuery;
}
}  // namespace lucene

// The query of every search and hit count; the caller deletes it. A parse
// error or any other CLucene error (the core's refusals included) is thrown
// as CLuceneError, with nothing left allocated.
lucene::search::BooleanQuery* BuildQuery(const StdString& text, lucene::analysis::Analyzer* analyzer, bool flag,
                                         const std::vector<StdString>& fields);
// The query of the type count search: the parsed text alone.
lucene::search::BooleanQuery* BuildSortQuery(const StdString& text, lucene::analysis::Analyzer* analyzer, bool flag,
                                             const std::vector<StdString>& fields);
// The text as the parser gets it: no range or set brackets, "~" kept apart
// from the next word, brackets balanced, runs of "-" as one space, and runs
// of Chinese characters outside quotes grouped as the analyzer's words.
StdString PrepareQueryText(const StdString& text, lucene::analysis::Analyzer* analyzer);
// The analyzer's terms of the text in order, without "and" and "or".
std::vector<StdString> QueryTerms(lucene::analysis::Analyzer* analyzer, const StdString& text);
