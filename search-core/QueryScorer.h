// The highlighter's scorer over the words of a query, leaving out the words
// of the listed fields: the searches list the classification fields, whose
// filter clauses ("infotype:concept", "featuretype:all") must not mark
// those words in titles and texts.
#pragma once

#include <vector>

#include <CLucene.h>
#include <CLucene/highlighter/QueryScorer.h>
#include <CLucene/highlighter/WeightedTerm.h>

namespace searchcore {

namespace detail {

// The weighted terms a stock scorer reads. The stock scorer keeps pointers to
// the terms it is given without taking them over, so they are built before
// it and freed after it.
class ScorerTerms {
public:
    ScorerTerms(const lucene::search::Query* query, const TCHAR** excludedFields);
    ~ScorerTerms();
    ScorerTerms(const ScorerTerms&) = delete;
    ScorerTerms& operator=(const ScorerTerms&) = delete;

    // NULL-terminated, as the stock scorer takes them.
    lucene::search::highlight::WeightedTerm** Terms() { return m_terms.data(); }

private:
    void Collect(const lucene::search::Query* query, const TCHAR** excludedFields);

    std::vector<lucene::search::highlight::WeightedTerm*> m_terms;
};

}  // namespace detail

class QueryScorer : private detail::ScorerTerms, public lucene::search::highlight::QueryScorer {
public:
    // The non-prohibited terms of the query's term, phrase and boolean
    // parts (as the stock scorer reads a query) whose field is not in
    // excludedFields (NULL-terminated, may be null), weighted by the boost
    // of the part that holds them. Pass the rewritten query, so that
    // wildcard and prefix parts are terms already.
    QueryScorer(const lucene::search::Query* query, const TCHAR** excludedFields);
    ~QueryScorer() override;
    QueryScorer(const QueryScorer&) = delete;
    QueryScorer& operator=(const QueryScorer&) = delete;
};

}  // namespace searchcore
