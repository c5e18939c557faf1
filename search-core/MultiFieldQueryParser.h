// The query parser of the searches: the stock multi-field parser with two
// guards. Brackets nested deeper than kMaxBracketDepth are refused before
// parsing (the stock parser recurses once per level, and 50,000 levels
// overflow a thread's stack), and wildcard terms are expanded by our
// WildcardQuery (linear matching).
#pragma once

#include <CLucene.h>
#include <CLucene/queryParser/MultiFieldQueryParser.h>

namespace searchcore {

class MultiFieldQueryParser : public lucene::queryParser::MultiFieldQueryParser {
public:
    static constexpr int kMaxBracketDepth = 64;

    // fieldNames: NULL-terminated; the caller keeps them and the analyzer
    // alive while the parser lives.
    MultiFieldQueryParser(const TCHAR** fieldNames, lucene::analysis::Analyzer* textAnalyzer,
                          lucene::queryParser::BoostMap* fieldBoosts = nullptr);
    ~MultiFieldQueryParser() override;

    using lucene::queryParser::MultiFieldQueryParser::parse;

    // The parsed query (the caller deletes it); a CLucene error with code
    // CL_ERR_Parse for bad syntax or nesting deeper than kMaxBracketDepth.
    // The flag asks for nothing more.
    lucene::search::Query* parse(const TCHAR* text, bool flag);

    // The deepest bracket nesting of a query text, counted as the parser
    // reads brackets (not inside a quoted phrase, not after a backslash);
    // counting stops once it passes limit.
    static int BracketDepth(const TCHAR* text, int limit);

protected:
    lucene::search::Query* getWildcardQuery(const TCHAR* fieldName, TCHAR* termStr) override;

private:
    lucene::search::Query* FieldWildcardQuery(const TCHAR* fieldName, TCHAR* termStr);
};

}  // namespace searchcore
