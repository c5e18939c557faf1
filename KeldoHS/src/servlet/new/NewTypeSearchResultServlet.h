// "newtypeSearch.cgi": the search of one scope (a library-tree folder, all
// virtual folders, or the libraries of one product), shown inside a frame
// of its parent page. The home and advanced result pages run the same flow
// through the helpers here. The whole request holds the search-index lock.
#pragma once

#include "httpd/HttpServlet.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StdString.h"

class NewTypeSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Outcomes of preparation and search.
    static constexpr int kStateReady = 1;
    static constexpr int kStateNothingToSearch = 2;
    static constexpr int kStateNoVirtualFolder = 7;
    static constexpr int kStateNoFolderIndex = 8;

    static StdString StateMessage(int state);
    // Whether a virtual folder exists that is not removed.
    static bool HasVirtualFolders();
    // The search of the record over the map, with one retry on a spelling
    // correction when nothing is found; the hits go to the record. The
    // search's result code.
    static int SearchWithRetry(SearchSortDTO& dto, const SearchPathMap& paths, const StdString& lib,
                               const StdString& v);
    // The shared error page with the state's message.
    static void WriteErrorPage(HttpServletRequest& request, HttpServletResponse& response, int state);
    // The page variables after the shared head, up to the page scripts.
    static void WriteSearchVariables(HttpServletResponse& response, const SearchSortDTO& dto,
                                     const StdString& searchPath, const StdString& userInput);
    // Their search lines alone: paths, suggestion text, input, hit and
    // spelling flags; classic: as the classic pages write them (one blank
    // after "var", the classic sort path).
    static void WriteSearchPathVariables(HttpServletResponse& response, const SearchSortDTO& dto,
                                         const StdString& searchPath, const StdString& userInput, bool classic);
    // The hidden fields of the form and the spell area.
    static void WriteHiddenFields(HttpServletResponse& response, bool doubleBlank);
    // The record's paging for pages over many libraries; "0" hits until searched.
    static void RecordUserInput(SearchSortDTO& dto, const StdString& userInput, const StdString& iq);
    static StdString LanguageCode();
    // The usage event of a search page.
    static void RecordSearchEvent(int type, const StdString& text);
    // The page's ready handler and the function that fits its frame's height.
    static void WriteAdjustHeightScript(HttpServletResponse& response, const StdString& readyHandler);
};
