// "libSearchClue.cgi": the drop-down of search clues under a library's
// search input on the classic pages. "getNum" builds the list of the
// library's suggestion words that start with the typed text, keeps it in the
// clue cache and answers a count line; "show" takes the list out of the
// cache into a small XHTML page.
#pragma once

#include <vector>

#include "httpd/HttpServlet.h"
#include "libraries/dto/LibraryRecords.h"
#include "utils/core/StdString.h"

class LibSearchClueServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Lists kept at most; a "getNum" whose "show" never came is pushed out
    // by newer ones, the oldest stored first.
    static constexpr size_t kMaxCachedClues = 64;

    static StdString BuildClueList(const StdString& libId, const StdString& libVer, const StdString& doctype,
                                   const StdString& input);
    static StdString WriteTypedClueItems(const std::vector<tagSearchSuggestWordTimesPair>& words,
                                         const StdString& doctype, const StdString& input);
    static StdString WriteClueItems(const std::vector<tagSearchSuggestWordTimesPair>& words, const StdString& input);
    // The pieces of the list between its "</li>" ends, empty ones skipped.
    static int CountClueItems(const StdString& list);
    // & < > " ' as entities.
    static StdString EscapeClueText(const StdString& text);

    // The cache: StoreClue keeps an existing entry; TakeCachedClue returns
    // the list and removes it (empty when none).
    static void StoreClue(const StdString& key, const StdString& list);
    static StdString TakeCachedClue(const StdString& key);
    static size_t CachedClueCount();
};
