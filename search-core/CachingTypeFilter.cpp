#include "search-core/CachingTypeFilter.h"

#include "search-core/LuceneText.h"

namespace searchcore {

CachingTypeFilter::CachingTypeFilter(lucene::search::Filter* inner, bool deleteInner)
    : m_inner(inner), m_deleteInner(deleteInner) {}

CachingTypeFilter::~CachingTypeFilter() {
    if (m_deleteInner) _CLDELETE(m_inner);
}

lucene::search::Filter* CachingTypeFilter::clone() const {
    lucene::search::Filter* copy = m_inner->clone();
    if (copy == nullptr) return nullptr;
    return _CLNEW CachingTypeFilter(copy, true);
}

TCHAR* CachingTypeFilter::toString() {
    // The stock wrapper reads the inner text without checking it, and a
    // filter may answer none.
    return NewLuceneArray(L"CachingTypeFilter(" + TakeLuceneArray(m_inner->toString()) + L")");
}

lucene::util::BitSet* CachingTypeFilter::doBits(lucene::index::IndexReader* reader) {
    return m_inner->bits(reader);
}

bool CachingTypeFilter::doShouldDeleteBitSet(lucene::util::BitSet* bits) {
    return m_inner->shouldDeleteBitSet(bits);
}

}  // namespace searchcore
