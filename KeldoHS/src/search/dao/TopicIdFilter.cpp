/*
 * Turns a navigation selection into a search restriction. MakeTopicFilter collects the topic ids
 * under the chosen positions, puts them in a TopicIdFilter and wraps that in a caching filter;
 * when bits are requested for a reader, each id is looked up in the index and the documents that
 * carry it are marked.
 */
#include "search/dao/TopicIdFilter.h"

#include "print/PrintTopics.h"
#include "search-core/CachingTypeFilter.h"
#include "search-core/LuceneText.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StringConvert.h"

TopicIdFilter::TopicIdFilter(const std::set<std::string>& topicIds) : m_topicIds(topicIds) {}

TopicIdFilter::~TopicIdFilter() = default;

lucene::search::Filter* TopicIdFilter::clone() const {
    return nullptr;
}

TCHAR* TopicIdFilter::toString() {
    return nullptr;
}

lucene::util::BitSet* TopicIdFilter::bits(lucene::index::IndexReader* reader) {
    // The bits start cleared, so an id the index lacks adds nothing, while two documents sharing
    // an id are both set.
    auto* bits = _CLNEW lucene::util::BitSet(reader->maxDoc());
    try {
        for (const std::string& id : m_topicIds) {
            const std::wstring text = searchcore::ToLuceneText(StdString(Utf8ToWString(id)));
            lucene::index::Term* term = _CLNEW lucene::index::Term(L"topicid", text.c_str());
            lucene::index::TermDocs* docs = nullptr;
            try {
                docs = reader->termDocs(term);
                while (docs->next()) bits->set(docs->doc());
            } catch (...) {
                // docs is still null when termDocs itself throws; then only the term is released.
                if (docs != nullptr) {
                    docs->close();
                    _CLDELETE(docs);
                }
                _CLDECDELETE(term);
                throw;
            }
            docs->close();
            _CLDELETE(docs);
            _CLDECDELETE(term);
        }
    } catch (...) {
        // The caller never receives the set when a look-up throws, so it is freed here.
        _CLDELETE(bits);
        throw;
    }
    return bits;
}

void MakeTopicFilter(const SearchSortDTO& dto, const StdString& naviHids, std::unique_ptr<TopicIdFilter>& topicFilter,
                     std::unique_ptr<searchcore::CachingTypeFilter>& filter) {
    std::set<std::string> ids;
    PrintTopics::GetInstance()->GetNaviSearchTopics(ids, dto.GetLibId(), dto.GetLibVersion(), naviHids);
    topicFilter.reset(new TopicIdFilter(ids));
    filter.reset(new searchcore::CachingTypeFilter(topicFilter.get(), false));
}
