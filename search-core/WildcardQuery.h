// A wildcard query whose terms are matched in time proportional to the
// pattern's length times the term's: the stock matcher backtracks at every
// "*", so "*a*a*a*a*b" against one long term of a's runs for seconds and
// holds every search up.
#pragma once

#include <cstddef>

#include <CLucene.h>

namespace searchcore {

// Whether the whole text matches the pattern: "?" one unit, "*" any run of
// units (also none), every other unit itself.
bool WildcardMatches(const wchar_t* pattern, size_t patternLength, const wchar_t* text, size_t textLength);

class WildcardQuery : public lucene::search::WildcardQuery {
public:
    explicit WildcardQuery(lucene::index::Term* pattern);
    ~WildcardQuery() override;
    WildcardQuery& operator=(const WildcardQuery&) = delete;

    lucene::search::Query* clone() const override;

protected:
    WildcardQuery(const WildcardQuery& other);
    lucene::search::FilteredTermEnum* getEnum(lucene::index::IndexReader* reader) override;
};

}  // namespace searchcore
