// A filter that asks its inner filter once per index reader and keeps the
// answer for the later searches of that reader.
#pragma once

#include <CLucene.h>
#include <CLucene/search/CachingWrapperFilter.h>

namespace searchcore {

class CachingTypeFilter : public lucene::search::AbstractCachingFilter {
public:
    // deleteInner: whether this filter deletes the inner one; the searches
    // pass false and delete both themselves.
    CachingTypeFilter(lucene::search::Filter* inner, bool deleteInner);
    ~CachingTypeFilter() override;
    CachingTypeFilter(const CachingTypeFilter&) = delete;
    CachingTypeFilter& operator=(const CachingTypeFilter&) = delete;

    // A filter over a copy of the inner filter; null when that cannot be
    // copied (its clone answers null).
    lucene::search::Filter* clone() const override;
    TCHAR* toString() override;

protected:
    lucene::util::BitSet* doBits(lucene::index::IndexReader* reader) override;
    bool doShouldDeleteBitSet(lucene::util::BitSet* bits) override;

private:
    lucene::search::Filter* m_inner;
    bool m_deleteInner;
};

}  // namespace searchcore
