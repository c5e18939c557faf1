// "newSearchKey.cgi": the drop-down under the search box of the new page set
// (support entries, recent words, a quick search with up to five hits) and
// its actions, and "query", the XML hit list the shell's search box reads
// from userdata/. SearchKeyServlet ("/SearchKey.cgi") is the same servlet in
// the classic page set's style: the differences are the fields of Style.
#pragma once

#include <string>
#include <vector>

#include "httpd/HttpServlet.h"
#include "search/dto/SearchResultDTO.h"
#include "utils/core/StdString.h"

class NewSearchKeyServlet : public HttpServlet {
public:
    struct Style {
        // " " (new) or "" (classic): the second blank the new set writes
        // after "<li", "<div" and "<span".
        const char16_t* blank;
        const char16_t* topicPage;          // "/newkpg.cgi" or "/kpg.cgi"
        const char16_t* allResultsPage;     // "/newhomeSearch.cgi" or "/homeSearch.cgi"
        const char16_t* allResultsHandler;  // "ClickAll" or "ClickLocal"
        // Classic: the search runs on the normalised key, corrects a search
        // without hits once, and the key comes back as the query text.
        bool spellRetry;
        // Classic: the userInput of the all-results link is escaped twice.
        bool escapeAllResultsInput;
        // Classic: empty path pieces are dropped and the short path keeps
        // its "/" (the new set turns them into "\" and cuts it to 400).
        bool classicShortPath;
        // Classic: the root of the XML file carries the query as HighVellKey.
        bool writeHighVellKey;
        // Classic: nothing at all without a querykey.
        bool requireQueryKey;
        // New: recent words and the support actions record the typed text.
        bool recentWords;
    };
    static const Style kNewStyle;
    static const Style kClassicStyle;

    NewSearchKeyServlet() : m_style(kNewStyle) {}
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The search over every library and virtual folder, page 1 with at most
    // five hits; total gets the total count ("0" without a search). queryKey
    // comes back as the query text in the classic style.
    void QuickSearchHits(const StdString& inputKey, StdString& queryKey, std::vector<SearchResultDTO>& hits,
                         StdString& total);
    // "query": the hits into a new userdata/search_data<n>.xml; its name, or
    // nothing without hits.
    void WriteQuickSearchFile(HttpServletResponse& response, const StdString& inputKey, StdString queryKey);
    void WriteHomePageQueryItems(HttpServletResponse& response, const StdString& inputKey, StdString queryKey,
                                 const StdString& jumpKey);
    void WriteSupportItems(HttpServletResponse& response, const StdString& inputKey);
    void WriteSearchWordItems(HttpServletResponse& response, const StdString& mouseOut, const StdString& mouseOver,
                              const StdString& searchFrom);
    // The support site's address for the typed text: the first site
    // ("ClickSupport") or the second.
    static StdString SupportSiteAddress(bool second, const StdString& inputKey);
    static void OpenSupportSite(const StdString& address);

    // The title around the first occurrence of key (compared lower-cased)
    // into the three title members.
    void SplitTitleAtKey(const StdString& title, const StdString& key);
    StdString GetTitleBefore() const { return m_strTitleBefore; }
    StdString GetTitleKey() const { return m_strTitleKey; }
    StdString GetTitleAfter() const { return m_strTitleAfter; }

    // 0 (other) to 6, by the hit's format.
    static int FileKindOfHit(const StdString& format);
    // Icon path and its alternative text.
    static void IconOfHit(const StdString& format, StdString& icon, StdString& alt);
    static StdString IconFileOfHit(const StdString& format);
    StdString HitTopicUrl(const SearchResultDTO& hit) const;
    // The topic path shortened around its ends, as written (escaped).
    StdString ShortTopicPath(const StdString& topicPath, const StdString& title) const;
    // "[" name (" " version) "]:", or empty without a name.
    static StdString BracketText(const StdString& name, const StdString& version);
    // The handler text of a recent-word item when it is a plain call
    // ("name()", "name(this)", "name(event)"); anything else is empty.
    static StdString PlainHandlerCall(const StdString& code);
    // The XML document of the hits (UTF-8 bytes).
    std::string BuildQuickSearchXml(const std::vector<SearchResultDTO>& hits, const StdString& total,
                                    const StdString& queryKey) const;
    // Saves the bytes as folder + "search_data" + millis + ".xml", the number
    // raised to the next free one when taken; removes the search_data files
    // older than two minutes. The file name, also when the save failed.
    static StdString SaveQuickSearchFile(const std::string& folder, const std::string& bytes);

protected:
    explicit NewSearchKeyServlet(const Style& style) : m_style(style) {}

private:
    const Style& m_style;
    StdString m_strTitleBefore;
    StdString m_strTitleKey;
    StdString m_strTitleAfter;
};
