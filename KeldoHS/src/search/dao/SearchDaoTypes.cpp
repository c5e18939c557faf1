// Search types: the paging and type parameters of a request, the links that
// filter a result page by type, the type count search behind the type
// lists and the type display of a hit.
#include <CLucene.h>

#include <memory>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "search-core/CachingTypeFilter.h"
#include "search-core/LuceneText.h"
#include "search-core/StoredFieldsFile.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearchQuery.h"
#include "search/dao/SearcherSet.h"
#include "search/dao/TopicIdFilter.h"
#include "utils/HtmlEscape.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Cuts a locale such as "en_US" to the "en" that search type keys carry as their language. Text
// shorter than two units passes unchanged, and an empty text stays empty, since substr from
// position 0 does not throw.
StdString FirstTwoLetters(const StdString& language) {
    return StdString(language.Str().substr(0, 2));
}

StdString ConfiguredLanguage() {
    return StdString(Utf8ToWString(Config::GetInstance()->GetSysParam().GetLanguage()));
}

// The pieces of the text between the separators, empty pieces dropped.
std::vector<StdString> SplitPieces(const StdString& text, char16_t separator) {
    std::vector<StdString> pieces;
    size_t from = 0;
    const std::u16string& s = text.Str();
    while (from <= s.size()) {
        size_t at = s.find(separator, from);
        // Without a further separator the piece runs to the end of the text; from then becomes
        // size + 1, which ends the loop. With '|', "a||b" gives "a" and "b": at the second
        // separator at equals from, so nothing is added. Later pieces therefore move up, and
        // callers must not rely on fixed positions when a piece may be empty.
        if (at == std::u16string::npos) at = s.size();
        if (at > from) pieces.emplace_back(s.substr(from, at - from));
        from = at + 1;
    }
    return pieces;
}

// A value inside a single-quoted attribute that holds a script call: a
// script string first, then the attribute's own escape.
StdString ScriptArgumentInAttribute(const StdString& text) {
    return EscapeHtmlAttribute(EscapeScriptString(text));
}

// An attribute value of the sort XML: characters XML 1.0 cannot carry
// (controls, non-characters, lone surrogates) are dropped, the rest
// escaped, so that the answer always parses.
StdString XmlAttributeValue(const StdString& text) {
    const std::u16string& s = text.Str();
    std::u16string kept;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        // A high surrogate is kept only together with the low one after it, and ++i steps over
        // that second half so that the check for lone low surrogates never sees it. D83D DE00
        // stays whole; D83D followed by "A" leaves just "A".
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                kept.push_back(c);
                kept.push_back(s[++i]);
            }
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) continue;
        kept.push_back(c);
    }
    return EscapeHtmlAttribute(StdString(std::move(kept)));
}

// An empty display counts as none, so the caller's fallback, usually the type key itself, is shown
// instead.
StdString DisplayOr(const tagSearchType& key, const StdString& fallback) {
    StdString display = LibraryDataDTO::GetInstance()->GetSearchTypeDisplay(key);
    return display.IsEmpty() ? fallback : display;
}

// The hits of the query among the folders, through the filter when given.
int64_t CountTypeHits(const SearchPathMap& paths, const StdString& queryText, const std::vector<StdString>& fields,
                      lucene::search::Filter* filter, lucene::analysis::Analyzer* analyzer) {
    // Declared first, so it is released last: the searchers close while the shared lock is still
    // held, also when an exception leaves the function. The query is declared before the searchers
    // for the same reason and outlives them.
    HSharedReadGuard guard(SearchDao::GetLock());
    std::unique_ptr<lucene::search::BooleanQuery> query;
    SearcherSet searchers;
    searchers.Open(paths);
    query.reset(BuildSortQuery(queryText, analyzer, true, fields));
    // One document is enough to ask for, because only totalHits is read and it counts every match,
    // not just the collected ones.
    std::unique_ptr<lucene::search::TopDocs> top(searchers.Multi()._search(query.get(), filter, 1));
    return top ? static_cast<int64_t>(top->totalHits) : 0;
}

}  // namespace

// A missing or empty parameter leaves what the DTO already holds. The language is different: it is
// set on each call and comes from the configuration, not from the request; TypeDisplayOfHit later
// picks its records by it.
void SearchDao::ReadSearchParameters(HttpServletRequest& request, SearchSortDTO& dto) {
    const StdString pageNum = request.GetParameter(u"pageNum");
    if (!pageNum.IsEmpty()) dto.SetPageNum(pageNum);
    const StdString pageSize = request.GetParameter(u"pageSize");
    if (!pageSize.IsEmpty()) dto.SetPageSize(pageSize);
    const StdString bsType = request.GetParameter(u"bsType");
    if (!bsType.IsEmpty()) {
        dto.SetBsType(bsType);
        BuildTypeLinks(bsType, dto);
    }
    dto.SetLanguage(ConfiguredLanguage());
}

// Reads bsType as entries split by '$', each a big and a small type split by '|'.
// "product|router$version|v2" gives two links and the chosen pairs product=router and version=v2.
// Each link also passes the whole bsType, so the script receives the full selection along with the
// clicked pair.
void SearchDao::BuildTypeLinks(const StdString& bsType, SearchSortDTO& dto) {
    const StdString language = FirstTwoLetters(ConfiguredLanguage());
    std::map<StdString, StdString> chosen;
    std::vector<StdString> chosenKeys;
    StdString links;
    const StdString wholeArgument = ScriptArgumentInAttribute(bsType);
    for (const StdString& entry : SplitPieces(bsType, u'$')) {
        std::vector<StdString> pieces = SplitPieces(entry, u'|');
        // An entry without both halves, such as "product|", yields one piece and is skipped;
        // pieces after the second are ignored.
        if (pieces.size() < 2) continue;
        const StdString& big = pieces[0];
        const StdString& small = pieces[1];
        // insert keeps the first small type when a big type is repeated.
        chosen.insert({big, small});
        const StdString display = DisplayOr(tagSearchType(language, big, small), small);
        links.Append(u">");
        links.Append(u"<a href='javascript:filterByType(\"");
        links.Append(ScriptArgumentInAttribute(big));
        links.Append(u"\",\"");
        links.Append(ScriptArgumentInAttribute(small));
        links.Append(u"\",\"");
        links.Append(wholeArgument);
        links.Append(u"\");' class=\"sort\"> ");
        links.Append(HtmlEscapeFull(display));
        links.Append(u"</a>");
        dto.SetChosenTypeKey(big);
        chosenKeys.push_back(big);
    }
    if (!chosenKeys.empty()) dto.SetChosenTypeKeys(chosenKeys);
    dto.SetChosenTypes(chosen);
    dto.SetTypeLinksHtml(links);
}

// Runs one counting search per distinct small type and writes those with hits as XML. The elements
// follow the order of types, as the set only detects duplicates and the vector keeps the sequence.
StdString SearchDao::SortSearch(SearchSortDTO& dto, const SearchPathMap& paths, const std::vector<tagSearchType>& types,
                                const StdString& naviHids) {
    const StdString language = FirstTwoLetters(ConfiguredLanguage());
    lucene::analysis::Analyzer* analyzer = AnalysisFactory::GetAnalyzer();
    std::vector<StdString> smallTypes;
    std::set<StdString> seen;
    for (const tagSearchType& type : types)
        if (seen.insert(type.smallType).second) smallTypes.push_back(type.smallType);

    const StdString big = dto.GetBigType();
    StdString xml(u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><searchSort bigSortName=\"");
    xml.Append(XmlAttributeValue(DisplayOr(tagSearchType(language, big, StdString()), big)));
    xml.Append(u"\">");

    // Built once and used by all the counts below. Without naviHids the filter stays null and
    // CountTypeHits searches unfiltered.
    std::unique_ptr<TopicIdFilter> topicFilter;
    std::unique_ptr<searchcore::CachingTypeFilter> filter;
    if (!naviHids.IsEmpty()) MakeTopicFilter(dto, naviHids, topicFilter, filter);

    for (const StdString& small : smallTypes) {
        const StdString display = DisplayOr(tagSearchType(language, big, small), small);
        // For query "vlan", big type "product" and small type "router" the text is (vlan)
        // (product:"router" OR product:all). The parentheses keep operators of the user's query
        // apart from the type clause. A document marked "all" counts under each small type, so the
        // counts may add up to more than the number of hits.
        StdString queryText(u" (");
        queryText.Append(dto.GetQuery());
        queryText.Append(u")");
        queryText.Append(u" (");
        queryText.Append(big);
        queryText.Append(u":\"");
        queryText.Append(small);
        queryText.Append(u"\" OR ");
        queryText.Append(big);
        queryText.Append(u":all)");
        int64_t count = 0;
        try {
            // The lock is taken anew for each count, so the index may change between two types. A
            // failing search drops just its own type from the answer.
            count = CountTypeHits(paths, queryText, dto.GetSearchFields(), filter.get(), analyzer);
        } catch (CLuceneError& e) {
            KLOGW(1, u"sort search error, message is '%s'", searchcore::FromLuceneText(e.twhat()).CStr());
            continue;
        } catch (...) {
            KLOGW(1, u"sort search error, message is '%s'", u"unknown error");
            continue;
        }
        if (count <= 0) continue;
        xml.Append(u"<searchSortList bigFieldType=\"");
        xml.Append(XmlAttributeValue(big));
        xml.Append(u"\" smallFieldType=\"");
        xml.Append(XmlAttributeValue(TrimmedCopy(small)));
        xml.Append(u"\" smallSortName=\"");
        xml.Append(XmlAttributeValue(TrimmedCopy(display)));
        xml.Append(u"\" smallSortValue=\"");
        xml.Append(StdString(Utf8ToWString(std::to_string(count))));
        xml.Append(u"\"></searchSortList>");
    }
    xml.Append(u"</searchSort></root>");
    return xml;
}

// For each record of the hit's language, finds a value and appends the first matching display,
// separated by commas. types must be in the sort order of the display map, because the next record
// marks where the current one's entries end.
StdString SearchDao::TypeDisplayOfHit(const searchcore::StoredTexts& doc, const SearchSortDTO& dto,
                                      const std::vector<tagSearchType>& types) {
    const StdString language = FirstTwoLetters(dto.GetLanguage());
    const std::map<tagSearchType, StdString> displays = LibraryDataDTO::GetInstance()->GetSearchTypeDisplayMap();
    const std::map<StdString, StdString>& chosen = dto.GetChosenTypes();
    StdString result;
    for (size_t i = 0; i < types.size(); ++i) {
        const tagSearchType& record = types[i];
        if (record.language != language) continue;
        StdString lowerBig = record.bigType;
        lowerBig.ToLower();
        StdString value;
        // A type chosen in the request wins over the document's stored field. The choice is looked
        // up by the lower-cased name, the stored field by the record's own spelling.
        auto picked = chosen.find(lowerBig);
        if (picked != chosen.end() && !picked->second.IsEmpty())
            value = picked->second;
        else
            value = searchcore::FromLuceneText(doc.Get(searchcore::ToLuceneText(record.bigType).c_str()));
        if (value.IsEmpty()) continue;
        const bool last = i + 1 == types.size();
        // Starts at the record's own place in the map and stops before the next record's; the last
        // record has no successor and runs to the end.
        for (auto it = displays.lower_bound(record); it != displays.end() && (last || it->first < types[i + 1]); ++it) {
            // The value matches in any case, while "All" must be spelled exactly and accepts every
            // value. Whichever comes first in map order is used.
            if (it->first.smallType.EqualsIgnoreCase(value) || it->first.smallType == u"All") {
                if (!result.IsEmpty()) result.Append(u",");
                result.Append(it->second);
                break;
            }
        }
    }
    return result;
}

// Merges the libraries' keys by big type. The language is dropped, so a small type found in
// several languages or libraries appears once; null libraries are skipped.
std::map<StdString, std::set<StdString>> SearchDao::GroupSmallTypes(const std::vector<LibraryDTOPtr>& libraries) {
    std::map<StdString, std::set<StdString>> groups;
    for (const LibraryDTOPtr& lib : libraries) {
        if (!lib) continue;
        for (const tagSearchType& type : lib->GetSearchSmallTypeKeys()) groups[type.bigType].insert(type.smallType);
    }
    return groups;
}

// The first pass takes the displays of the requested language, the second adds the remaining big
// types under their own key. insert never overwrites, so the order of the passes decides: for
// "en", a type known only in "zh" is shown by its key.
std::map<StdString, StdString> SearchDao::BigTypeDisplays(const StdString& language) {
    const StdString lang = FirstTwoLetters(language);
    const std::vector<tagSearchType> types = LibraryDataDTO::GetInstance()->GetSearchTypes();
    const std::map<tagSearchType, StdString> displays = LibraryDataDTO::GetInstance()->GetSearchTypeDisplayMap();
    std::map<StdString, StdString> result;
    for (const tagSearchType& type : types) {
        if (type.language != lang) continue;
        auto it = displays.find(type);
        result.insert({type.bigType, it != displays.end() ? it->second : StdString()});
    }
    for (const tagSearchType& type : types) result.insert({type.bigType, type.bigType});
    return result;
}
