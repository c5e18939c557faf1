// The pieces of the new page set's search result pages: head and script
// variables, the search bar, hit count, recommendations, result rows (plain
// and merged by title), zero-hit suggestions, scripts and side panel. The
// library result page puts them together; the home, type and advanced
// result pages use the same pieces with their own inputs.
//
// Values from the request, the packages or the registry are escaped for
// the place they go to; the hit texts the search hands over as HTML (title,
// summary, contents, origin keyword, product feature) and the record's type
// links are written as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "search/dto/SearchResultDTO.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StdString.h"

class HttpServletResponse;
class MessageBundle;

// Merged-row number -> positions in the hit list of the hits of that row.
typedef std::map<int, std::vector<size_t>> ResultGroupMap;

// What a result page shows beside the search record.
struct NewResultPageInput {
    StdString q;           // the request's query text
    StdString userInput;   // after its fall-back to q
    StdString naviHids;    // as received
    bool naviRestricted = false;  // the unescaped naviHids is not empty
    StdString productType;
    StdString productVersion;
    StdString languageCode;  // two letters
    bool searchTypeFlag = false;
    bool internetExplorer = false;
    int64_t paginationRows = 0;
    StdString searchPath = StdString(u"newlibSearch.cgi");
    StdString sortPath = StdString(u"newcommonsort.cgi");
    // Pages over several libraries link each hit to its own library.
    bool hitScope = false;
    // The feedback advice and the guess and hot-word panels belong to the
    // library page only.
    bool feedbackItem = true;
    bool massDataPanel = true;
    // The classic page set's page: its own scripts and blanks, links to the
    // classic browse page, a hit's source in its path line, the type list
    // beside the hit count instead of a side panel, at most 10 merged rows.
    bool classic = false;
};

class NewSearchResultWriter {
public:
    NewSearchResultWriter(HttpServletResponse& response, const SearchSortDTO& dto, const NewResultPageInput& input);

    // The whole library result page.
    void WriteLibSearchPage();

    void WriteHead();
    void WriteSearchBar();
    // The search line and the search-in-result box inside the page's form.
    void WriteSearchLine();
    void WriteNotice();
    void WriteHitCount();
    void WriteSearchRecommendations();
    void WriteResultList();
    void WriteMergedResults(const std::vector<SearchResultDTO>& hits, const ResultGroupMap& groups);
    StdString BuildMergedEntriesHtml(const std::vector<size_t>& positions, const std::vector<SearchResultDTO>& hits);
    void WriteResultRow(const SearchResultDTO& hit);
    // A hit's first row from its title cell's content to the row's end.
    void WriteResultTitle(const SearchResultDTO& hit);
    void WriteZeroHitSuggestions();
    void WriteListScripts();
    void WritePageEnd();
    static StdString BuildSidePanelHtml(bool hasHits, bool massDataPanel = true);

    // The blanks after "<img" in a hit's icon: one (new set), two (classic
    // library page), two for the five document types (classic writers).
    enum class IconBlanks { kOne, kTwo, kTwoForDocuments };
    // A hit's file format (its extension with the dot, case-blind), in the
    // order the icons test them.
    enum class FileKind { kPdf, kPowerPoint, kText, kWord, kExcel, kHtml, kOther };
    static FileKind KindOfFormat(const StdString& format);
    // The icon element of a hit's file format.
    static StdString IconOfFormat(const StdString& format, IconBlanks blanks = IconBlanks::kOne);
    // The name of a hit's source: its library, or its virtual folder's.
    static StdString SourceName(const SearchResultDTO& hit);
    // The query part of a hit's topic link after "newkpg.cgi?fe=1&lib="
    // (classic: "kpg.cgi?fe=1&lib=").
    StdString TopicLinkQuery(const SearchResultDTO& hit) const;
    // The text of a merged entry: the topic path before its last ">", else
    // the topic URL after its first "/", else the title.
    static StdString MergedEntryText(const SearchResultDTO& hit);

    // A value inside a quoted script string that stands in a "javascript:"
    // address of an attribute: script-escaped, "%" kept from the address
    // decoding, then attribute-escaped.
    static StdString ScriptUrlArgument(const StdString& text);
    // Double quotes and backslashes as address escapes, then Escape.
    static StdString EscapeForScriptVar(const StdString& text);

private:
    StdString Text(const char16_t* key) const;
    // The markup of this page's set: the new one's or the classic one's.
    const char16_t* Pick(const char16_t* fresh, const char16_t* classic) const;
    void WriteClassicTypePanel();
    bool IsFirstPage() const;
    void Line(const StdString& text);

    HttpServletResponse& m_response;
    const SearchSortDTO& m_dto;
    const NewResultPageInput& m_input;
    MessageBundle* m_bundle;
};
