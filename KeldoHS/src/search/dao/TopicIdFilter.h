// A search filter that admits only the documents of a set of topic ids
// (field "topicid"); an empty set admits none. The searches wrap it in the
// core's caching filter, which deletes the bit sets it hands out.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <CLucene.h>

#include "utils/core/StdString.h"

class SearchSortDTO;
namespace searchcore {
class CachingTypeFilter;
}

class TopicIdFilter : public lucene::search::Filter {
public:
    // UTF-8 topic ids.
    explicit TopicIdFilter(const std::set<std::string>& topicIds);
    ~TopicIdFilter() override;

    // Not copied: the caching filter answers null as well.
    lucene::search::Filter* clone() const override;
    // Sized by the reader's highest document number plus one (maxDoc), so
    // that the documents after a deleted one can be set.
    lucene::util::BitSet* bits(lucene::index::IndexReader* reader) override;
    TCHAR* toString() override;

private:
    std::set<std::string> m_topicIds;
};

// The filter of the topics under the navigation positions of the record's
// library, and the caching filter over it that the searches pass. Both must
// outlive the searchers they are used with.
void MakeTopicFilter(const SearchSortDTO& dto, const StdString& naviHids, std::unique_ptr<TopicIdFilter>& topicFilter,
                     std::unique_ptr<searchcore::CachingTypeFilter>& filter);
