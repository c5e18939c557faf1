// The three searches of the result pages and the folders of an advanced
// search. Each search opens searchers of its own over the folders of its
// map under the shared SearchDao lock, builds the query, collects only as
// many top documents as the requested page needs and fills one record per
// hit of the page.
#include <CLucene.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <cwchar>
#include <exception>
#include <limits>
#include <memory>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibService.h"
#include "print/PrintTopics.h"
#include "libraries/dto/LibIdVersion.h"
#include "search-core/CachingTypeFilter.h"
#include "search-core/LuceneText.h"
#include "search-core/MultiSearcher.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearchQuery.h"
#include "search/dao/SearcherSet.h"
#include "search/dao/TopicIdFilter.h"
#include "search/index/IndexFields.h"
#include "search/util/FieldSelectorOfVell.h"
#include "search/util/SearchFieldConfig.h"
#include "search/util/highlight/CommonHighlight.h"
#include "utils/HtmlEscape.h"
#include "utils/XmlParseExpat.h"
#include "utils/XmlRunnable.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/ParallelFor.h"

using searchcore::FromLuceneText;
using searchcore::ToLuceneText;

namespace {

// The contents of a hit in another format show this many characters.
const int kContentsCut = 100;

int64_t SaturatingMultiply(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    if (a > std::numeric_limits<int64_t>::max() / b) return std::numeric_limits<int64_t>::max();
    return a * b;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    return a + b;
}

int32_t ToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The query as parsed and as rewritten by the searcher (wildcards and
// prefixes become terms, which the highlighter needs).
class SearchQueries {
public:
    SearchQueries(lucene::search::Query* query) : m_query(query) {}
    SearchQueries(const SearchQueries&) = delete;
    SearchQueries& operator=(const SearchQueries&) = delete;
    ~SearchQueries() {
        if (m_rewritten != nullptr && m_rewritten != m_query) _CLDELETE(m_rewritten);
        _CLDELETE(m_query);
    }
    void Rewrite(searchcore::MultiSearcher& searcher) { m_rewritten = searcher.rewrite(m_query); }
    lucene::search::Query* Rewritten() { return m_rewritten != nullptr ? m_rewritten : m_query; }

private:
    lucene::search::Query* m_query;
    lucene::search::Query* m_rewritten = nullptr;
};

struct TopDocsDeleter {
    void operator()(lucene::search::TopDocs* top) const { _CLDELETE(top); }
};
struct HitsDeleter {
    void operator()(lucene::search::Hits* hits) const { _CLDELETE(hits); }
};

// A stored field's name, also as the index reads it.
struct StoredField {
    explicit StoredField(StdString n) : name(std::move(n)), wide(ToLuceneText(name)) {}
    const StdString name;
    const std::wstring wide;
};

// The names the record filling reads, made once.
struct RecordFields {
    StoredField topicId{FIELD_TOPICID()}, topicUrl{FIELD_TOPICURL()}, format{FIELD_FORMAT()}, size{FIELD_SIZE()},
        libId{FIELD_LIBID()}, libVersion{FIELD_LIBVERSION()}, libName{FIELD_LIBNAME()},
        productType{FIELD_PRODUCTTYPE()}, productVersion{FIELD_PRODUCTVERSION()}, topicPath{FIELD_TOPICPATH()},
        title{FIELD_TITLE()}, contents{FIELD_CONTENTS()}, summary{FIELD_SUMMARY()}, keyword{FIELD_KEYWORD()},
        originKeyword{FIELD_ORIGINKEYWORD()}, prodFeature{FIELD_PRODFEATURE()};
};

const RecordFields& Fields() {
    static const RecordFields fields;
    return fields;
}

StdString Stored(const searchcore::StoredTexts& doc, const StoredField& field) {
    return FromLuceneText(doc.Get(field.wide.c_str()));
}

// The configured stored fields but the contents: a hit a page does not show
// in full needs no page text, the largest stored field by far.
class SelectorWithoutContents : public lucene::document::FieldSelector {
public:
    FieldSelectorResult accept(const TCHAR* fieldName) const override {
        return std::wcscmp(fieldName, L"contents") == 0 ? NO_LOAD
                                                        : SearchFieldConfig::GetFieldSelectorOfVell()->accept(fieldName);
    }
};

// The title and the topic path alone, as far as search_selector.xml stores
// them; reading stops once both are read, before the page text where the
// index keeps it after them. One document at a time: Reset before each.
class TitleAndPathSelector : public lucene::document::FieldSelector {
public:
    TitleAndPathSelector()
        : m_title(ToLuceneText(FIELD_TITLE())),
          m_path(ToLuceneText(FIELD_TOPICPATH())),
          m_wanted((SearchFieldConfig::GetInstance()->IsStoreField(FIELD_TITLE()) ? kTitle : 0) |
                   (SearchFieldConfig::GetInstance()->IsStoreField(FIELD_TOPICPATH()) ? kPath : 0)) {}
    void Reset() { m_seen = 0; }
    FieldSelectorResult accept(const TCHAR* fieldName) const override {
        const int field = m_title == fieldName ? kTitle : m_path == fieldName ? kPath : 0;
        if ((field & m_wanted) == 0) return NO_LOAD;
        m_seen |= field;
        return m_seen == m_wanted ? LOAD_AND_BREAK : LOAD;
    }

private:
    static constexpr int kTitle = 1;
    static constexpr int kPath = 2;
    const std::wstring m_title;
    const std::wstring m_path;
    const int m_wanted;
    mutable int m_seen = 0;
};

// What the record filling needs besides the document.
struct FillContext {
    const SearchSortDTO& dto;
    const std::vector<tagSearchType>* types;
    CommonHighlight* highlight;  // null: stored texts as they are
    const lucene::search::Query* query;
    lucene::analysis::Analyzer* analyzer;
};

// One hit's stored texts and where they were read.
struct HitDocument {
    const searchcore::StoredTexts& doc;
    int32_t number;  // in the whole set; -1 when unknown
};

// The stored texts of a document the engine read.
searchcore::StoredTexts TextsOf(const lucene::document::Document& doc) {
    searchcore::StoredTexts texts;
    texts.CopyOf(doc);
    return texts;
}

// The first characters of contents that have no page format, escaped as
// the highlighter escapes before the ellipsis is added.
StdString CutContents(const StdString& contents) {
    StdString cut = FirstUnits(contents, kContentsCut);
    cut.Trim();
    cut = EscapeAngleBrackets(cut);
    AppendEllipsis(cut);
    return cut;
}

enum class Cut { kBest, kSummary, kTwoSummaries };

// The highlighted text of a stored field (field: the one the analyzer cuts
// it for). A stored text keeps its analysed words for the next search that
// shows it, from this library or another that holds the same text.
StdString Highlighted(const HitDocument& hit, const FillContext& context, const StoredField& analyzed,
                      const StoredField& stored, Cut cut) {
    CommonHighlight& highlight = *context.highlight;
    const StdString& field = analyzed.name;
    const wchar_t* text = hit.doc.Get(stored.wide.c_str());
    const StoredTextSource source{stored.wide.c_str()};
    if (text != nullptr) {
        return cut == Cut::kBest ? highlight.GetBestFragments(field, context.query, text, source, context.analyzer)
                                 : highlight.GetSummaryHighlight(field, context.query, text, source, context.analyzer,
                                                                 cut == Cut::kTwoSummaries);
    }
    const StdString value = FromLuceneText(text);
    return cut == Cut::kBest ? highlight.GetBestFragments(field, context.query, value, context.analyzer)
                             : highlight.GetSummaryHighlight(field, context.query, value, context.analyzer,
                                                             cut == Cut::kTwoSummaries);
}

bool HasStored(const searchcore::StoredTexts& doc, const StoredField& field) {
    const wchar_t* text = doc.Get(field.wide.c_str());
    return text != nullptr && *text != 0;
}

// The texts a shown hit has highlighted: summary, contents, keywords and
// features (stored texts as they are without a highlighter).
void FillTexts(const HitDocument& hit, const FillContext& context, SearchResultDTO& record) {
    const searchcore::StoredTexts& doc = hit.doc;
    if (!context.highlight) {
        record.SetSummary(Stored(doc, Fields().summary));
        record.SetContents(Stored(doc, Fields().contents));
        record.SetOriginKeyword(Stored(doc, Fields().originKeyword));
        record.SetProdFeature(Stored(doc, Fields().prodFeature));
        return;
    }
    const bool summary = HasStored(doc, Fields().summary);
    record.SetSummary(summary ? Highlighted(hit, context, Fields().summary, Fields().summary, Cut::kSummary)
                              : StdString());
    if (IsPageFormat(record.GetFormat()))
        record.SetContents(Highlighted(hit, context, Fields().contents, Fields().contents,
                                       summary ? Cut::kSummary : Cut::kTwoSummaries));
    else
        record.SetContents(CutContents(Stored(doc, Fields().contents)));
    record.SetOriginKeyword(Highlighted(hit, context, Fields().keyword, Fields().originKeyword, Cut::kBest));
    record.SetProdFeature(Highlighted(hit, context, Fields().prodFeature, Fields().prodFeature, Cut::kBest));
}

// The title, highlighted with a highlighter.
StdString TitleOf(const HitDocument& hit, const FillContext& context) {
    return context.highlight ? Highlighted(hit, context, Fields().title, Fields().title, Cut::kBest)
                             : Stored(hit.doc, Fields().title);
}

// What a page needs to group a hit: score, highlighted title and topic
// path.
void FillTitleAndPath(const HitDocument& hit, double score, const FillContext& context, SearchResultDTO& record) {
    record.SetScore(FormatScore(score));
    record.SetTitle(TitleOf(hit, context));
    record.SetTopicPath(Stored(hit.doc, Fields().topicPath));
}

// texts: whether the highlighted texts are made now; without them the
// record holds the stored texts (no contents, which the document may lack;
// the title is always highlighted: result pages group hits by it).
// titled: the record already holds this hit's title (FillTitleAndPath).
void FillRecord(const HitDocument& hit, double score, const FillContext& context, SearchResultDTO& record,
                bool texts = true, bool titled = false) {
    const searchcore::StoredTexts& doc = hit.doc;
    record.SetScore(FormatScore(score));
    record.SetTopicId(Stored(doc, Fields().topicId));
    record.SetLibId(Stored(doc, Fields().libId));
    record.SetLibName(Stored(doc, Fields().libName));
    record.SetLibVersion(Stored(doc, Fields().libVersion));
    if (!titled) record.SetTitle(TitleOf(hit, context));
    record.SetFormat(Stored(doc, Fields().format));
    if (texts) {
        FillTexts(hit, context, record);
    } else {
        record.SetSummary(Stored(doc, Fields().summary));
        record.SetOriginKeyword(Stored(doc, Fields().originKeyword));
        record.SetProdFeature(Stored(doc, Fields().prodFeature));
    }
    record.SetProductType(Stored(doc, Fields().productType));
    record.SetProductVersion(Stored(doc, Fields().productVersion));
    record.SetSize(Stored(doc, Fields().size));
    if (context.types != nullptr && Config::GetInstance()->GetSysParam().GetSearchType())
        record.SetTypeDisplay(SearchDao::TypeDisplayOfHit(doc, context.dto, *context.types));
    record.SetTopicPath(Stored(doc, Fields().topicPath));
    record.SetQuery(context.dto.GetQuery());
    record.SetKeyword(Stored(doc, Fields().keyword));
    record.SetTopicUrl(Stored(doc, Fields().topicUrl));
}

// The counts every search stores; the page count only where pages have a
// fixed size.
void StoreTotals(SearchSortDTO& dto, int64_t total) {
    dto.SetHitCount(DecimalText(total));
    dto.SetTotalCount(DecimalText(total));
}

// Pages of one size: page count, first and last hit; the half-open range.
std::pair<int64_t, int64_t> StorePageOfSize(SearchSortDTO& dto, int64_t pageNum, int64_t pageSize, int64_t total) {
    dto.SetPageCount(DecimalText(pageSize > 0 ? (total + pageSize - 1) / pageSize : 0));
    const int64_t start = SaturatingMultiply(pageSize, pageNum - 1);
    const int64_t end = std::min(SaturatingMultiply(pageNum, pageSize), total);
    dto.SetFirstHit(ToInt32(start + 1 > total ? total : start + 1));
    dto.SetLastHit(ToInt32(end));
    return {std::min(start, total), std::max(std::min(start, total), end)};
}

enum class SearchKind { kHits, kLibrary, kPage };

void LogSearchError(const StdString& message) {
    KLOGW(1, u"search error, message is '%s'", message.CStr());
}

int RunSearch(SearchKind kind, const SearchPathMap& paths, SearchSortDTO& dto, const std::vector<tagSearchType>* types,
              std::vector<SearchResultDTO>& results, int64_t firstPageCount, const StdString& naviHids,
              const SearchDao::ShownHitsPicker& shown = SearchDao::ShownHitsPicker()) {
    HSharedReadGuard guard(SearchDao::GetLock());
    const int64_t pageNum = std::max<int64_t>(1, ParseDecimal(dto.GetPageNum()));
    const int64_t pageSize = std::max<int64_t>(0, ParseDecimal(dto.GetPageSize()));
    try {
        lucene::analysis::Analyzer* analyzer = AnalysisFactory::GetAnalyzer();
        SearchQueries queries(BuildQuery(dto.GetQuery(), analyzer, true, dto.GetSearchFields()));
        // The filters outlive the searchers of the search that use them.
        std::unique_ptr<TopicIdFilter> topicFilter;
        std::unique_ptr<searchcore::CachingTypeFilter> filter;
        SearcherSet searchers;
        searchers.Open(paths);
        searchcore::MultiSearcher& multi = searchers.Multi();
        queries.Rewrite(multi);
        CommonHighlight highlight(queries.Rewritten());
        FillContext context{dto, types, kind == SearchKind::kHits ? nullptr : &highlight, queries.Rewritten(),
                            analyzer};

        if (kind == SearchKind::kHits) {
            std::unique_ptr<lucene::search::Hits, HitsDeleter> hits(multi.search(queries.Rewritten()));
            if (!hits) return SearchDao::kSearchDone;
            const int64_t total = static_cast<int64_t>(hits->length());
            StoreTotals(dto, total);
            const auto range = StorePageOfSize(dto, pageNum, pageSize, total);
            for (int64_t i = range.first; i < range.second; ++i) {
                SearchResultDTO record;
                FillRecord(HitDocument{TextsOf(hits->doc(ToInt32(i))), -1},
                           static_cast<double>(hits->score(ToInt32(i))), context, record);
                results.push_back(std::move(record));
            }
            return SearchDao::kSearchDone;
        }

        if (kind == SearchKind::kLibrary && !naviHids.IsEmpty()) MakeTopicFilter(dto, naviHids, topicFilter, filter);
        const int64_t wanted = kind == SearchKind::kLibrary
                                   ? SaturatingAdd(firstPageCount, SaturatingMultiply(pageSize, pageNum - 1))
                                   : SaturatingMultiply(pageNum, pageSize);
        const int32_t count = CollectCount(wanted, multi.maxDoc());
        std::unique_ptr<lucene::search::TopDocs, TopDocsDeleter> top(
            kind == SearchKind::kLibrary ? multi._search(queries.Rewritten(), filter.get(), count)
                                         : multi._search(queries.Rewritten(), nullptr, count, true));
        if (!top) return SearchDao::kSearchError;
        const int64_t total = top->totalHits;
        StoreTotals(dto, total);
        const auto range = kind == SearchKind::kLibrary ? ComputePageRange(pageNum, total, pageSize, firstPageCount)
                                                        : StorePageOfSize(dto, pageNum, pageSize, total);
        // Only the documents the search collected can be read.
        const int64_t end = std::min<int64_t>(range.second, top->scoreDocs ? top->scoreDocsLength : 0);
        // A hit's stored fields (the selector keeps no state), read straight
        // from its folder where it can be, with only as much of its page
        // text as highlighting reads.
        auto readHit = [&](int32_t n, searchcore::StoredTexts& texts, lucene::document::FieldSelector* selector) {
            if (searchers.ReadStored(n, texts, selector, Fields().contents.wide.c_str(),
                                     CommonHighlight::kStoredTextUnits))
                return true;
            lucene::document::Document doc;
            if (!multi.doc(n, &doc, selector)) return false;
            texts.CopyOf(doc);
            return true;
        };
        if (!shown) {
            // The page's hits are read and highlighted side by side; a hit
            // that cannot be read is left out.
            const size_t hits = static_cast<size_t>(std::max<int64_t>(0, end - range.first));
            std::vector<SearchResultDTO> records(hits);
            std::vector<char> read(hits, 0);
            ParallelFor(hits, [&](size_t k) {
                const lucene::search::ScoreDoc& hit = top->scoreDocs[range.first + static_cast<int64_t>(k)];
                searchcore::StoredTexts doc;
                if (!readHit(hit.doc, doc, SearchFieldConfig::GetFieldSelectorOfVell())) return;
                FillRecord(HitDocument{doc, hit.doc}, static_cast<double>(hit.score), context, records[k]);
                read[k] = 1;
            });
            for (size_t k = 0; k < hits; ++k)
                if (read[k]) results.push_back(std::move(records[k]));
            return SearchDao::kSearchDone;
        }
        // With a picker, a hit is read in full only when the page shows or
        // lists it, and its texts are highlighted only when it is shown in
        // full: the page groups up to 100 hits by title to show ten rows.
        const size_t base = results.size();
        std::vector<const lucene::search::ScoreDoc*> listed;
        TitleAndPathSelector titleAndPath;
        searchcore::StoredTexts titled;
        for (int64_t i = range.first; i < end; ++i) {
            const lucene::search::ScoreDoc& hit = top->scoreDocs[i];
            titleAndPath.Reset();
            if (!searchers.ReadStored(hit.doc, titled, &titleAndPath)) {
                // The selector starts again for the engine's reading.
                titleAndPath.Reset();
                lucene::document::Document engineRead;
                if (!multi.doc(hit.doc, &engineRead, &titleAndPath)) continue;
                titled.CopyOf(engineRead);
            }
            SearchResultDTO record;
            FillTitleAndPath(HitDocument{titled, hit.doc}, static_cast<double>(hit.score), context, record);
            results.push_back(std::move(record));
            listed.push_back(&hit);
        }
        const SearchDao::ShownHits picked = shown(results);
        SelectorWithoutContents withoutContents;
        auto fill = [&](size_t position, lucene::document::FieldSelector* selector, bool texts) {
            if (position < base || position - base >= listed.size()) return;
            const lucene::search::ScoreDoc& hit = *listed[position - base];
            searchcore::StoredTexts doc;
            if (readHit(hit.doc, doc, selector))
                FillRecord(HitDocument{doc, hit.doc}, static_cast<double>(hit.score), context, results[position],
                           texts, true);
        };
        for (size_t position : picked.listed) fill(position, &withoutContents, false);
        // The hits shown in full are highlighted side by side.
        ParallelFor(picked.full.size(), [&](size_t k) {
            fill(picked.full[k], SearchFieldConfig::GetFieldSelectorOfVell(), true);
        });
        return SearchDao::kSearchDone;
    } catch (CLuceneError& e) {
        LogSearchError(FromLuceneText(e.twhat()));
        return e.number() == CL_ERR_TooManyClauses ? SearchDao::kTooManyClauses : SearchDao::kSearchError;
    } catch (...) {
        // Not a CLucene error: logged and failed, never reported as done.
        LogSearchError(StdString(u"unknown error"));
        return SearchDao::kSearchError;
    }
}

// The "libId" and "libVersion" of each child element of the root.
class PackageListHandler : public XmlRunnable {
public:
    void StartElement(const char* /*name*/, const char** attributes) override {
        ++m_depth;
        if (m_depth == 1) m_root = true;
        if (m_depth != 2) return;
        LibIdVersion lib;
        for (size_t i = 0; attributes != nullptr && attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
            const std::string name = attributes[i];
            if (name == "libId") lib.SetLibId(StdString(Utf8CStrToWString(attributes[i + 1])));
            if (name == "libVersion") lib.SetLibVersion(StdString(Utf8CStrToWString(attributes[i + 1])));
        }
        m_libs.push_back(lib);
    }
    void EndElement(const char* /*name*/) override { --m_depth; }

    bool HasRoot() const { return m_root; }
    const std::vector<LibIdVersion>& Libraries() const { return m_libs; }

private:
    int m_depth = 0;
    bool m_root = false;
    std::vector<LibIdVersion> m_libs;
};

}  // namespace

StdString FormatScore(double score) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", score * 100);
    return StdString(Utf8ToWString(text));
}

std::pair<int64_t, int64_t> ComputePageRange(int64_t pageNum, int64_t total, int64_t pageSize, int64_t firstPageCount) {
    pageNum = std::max<int64_t>(1, pageNum);
    pageSize = std::max<int64_t>(0, pageSize);
    total = std::max<int64_t>(0, total);
    int64_t start = 0, end = 0;
    if (pageNum == 1) {
        end = std::min(total, SearchDao::kLibraryFirstPage);
    } else {
        const int64_t first = std::max<int64_t>(0, firstPageCount);
        start = SaturatingAdd(first, SaturatingMultiply(pageSize, pageNum - 2));
        end = std::min(SaturatingAdd(first, SaturatingMultiply(pageSize, pageNum - 1)), total);
    }
    start = std::min(start, total);
    return {start, std::max(start, end)};
}

int32_t CollectCount(int64_t wanted, int32_t maxDoc) {
    const int64_t limit = std::max<int64_t>(1, maxDoc);
    int64_t count = 500;
    while (count < wanted && count < limit) count *= 2;
    return static_cast<int32_t>(std::min(count, limit));
}

int64_t ParseDecimal(const StdString& text) {
    const std::u16string& s = text.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    int64_t value = 0;
    const int64_t max = std::numeric_limits<int64_t>::max();
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const int digit = s[i] - u'0';
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return negative ? -value : value;
}

bool IsPageFormat(const StdString& format) {
    return format.EqualsIgnoreCase(u".html") || format.EqualsIgnoreCase(u".htm") || format.EqualsIgnoreCase(u".txt");
}

bool SearchDao::SearchHits(const SearchPathMap& paths, SearchSortDTO& dto, const std::vector<tagSearchType>* types,
                           std::vector<SearchResultDTO>& results) {
    return RunSearch(SearchKind::kHits, paths, dto, types, results, 0, StdString()) == kSearchDone;
}

int SearchDao::SearchLibrary(const SearchPathMap& paths, SearchSortDTO& dto, const std::vector<tagSearchType>* types,
                             std::vector<SearchResultDTO>& results, int64_t firstPageCount, const StdString& naviHids,
                             const ShownHitsPicker& shown) {
    return RunSearch(SearchKind::kLibrary, paths, dto, types, results, firstPageCount, naviHids, shown);
}

int SearchDao::SearchPage(SearchSortDTO& dto, const SearchPathMap& paths, const std::vector<tagSearchType>* types,
                          std::vector<SearchResultDTO>& results) {
    return RunSearch(SearchKind::kPage, paths, dto, types, results, 0, StdString());
}

SearchPathMap SearchDao::AdvanceSearch(const StdString& packageXml, bool sortSearch) {
    SearchPathMap paths;
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + WideToUtf8(NormalizeSpaces(packageXml));
    PackageListHandler handler;
    XmlParseExpat parser;
    // The streamed parser keeps no tree, so deep nesting costs no stack.
    if (!parser.ParseXmlText(text, &handler) || !handler.HasRoot()) {
        KLOG(1, "AdvanceSearch: root of packageXml does not exist.");
        return paths;
    }
    for (const LibIdVersion& lib : handler.Libraries()) {
        if (LibraryDataDTO::GetInstance()->GetLibrary(lib.GetLibId(), lib.GetLibVersion())) {
            for (const auto& entry : LibService::GetSearchPathsOfLib(lib.GetLibId(), lib.GetLibVersion()))
                paths.insert(entry);
        } else if (lib.GetLibVersion() == u"virtualFolder" && !sortSearch) {
            VtlFldrService::GetIndexPath(paths, lib.GetLibId(), lib.GetLibVersion());
        }
    }
    return paths;
}
