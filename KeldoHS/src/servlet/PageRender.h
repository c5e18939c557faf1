// The page heads shared by the pages of both page sets: the classic head
// with its menu and top links, the new set's library head bar, and the
// document-type selects of their search boxes. The caller has written the
// document up to its body; these append to the response's text body.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "libraries/dto/LibraryDTO.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

class PageRender {
public:
    // The classic page head: style sheets, the page's script variables, the
    // menu with the module's entry current, the search form (or the switch
    // to the new page set for "Home") and the support-login area. Remembers
    // the request's library for the menu's Libraries entry.
    static void WriteCommonHeader(HttpServletRequest& request, HttpServletResponse& response,
                                  const StdString& moduleName);
    // The new home page's header: the dialogs' style sheets, scripts and
    // texts, the login and support bar with its links, the local and online
    // search boxes and the link back to the classic page. Sets the content
    // type on the way; the module name does not change the output.
    static void WriteNewHomeHeader(HttpServletResponse& response, const StdString& moduleName);
    // The date control's texts, each a "var" in double quotes (the home
    // page's head and the header hand them to their scripts alike).
    static void AppendDateControlTexts(std::u16string& out);
    // The dialog layer's scripts under js/ui/, in their loading order.
    static const std::vector<const char16_t*>& UiDialogScripts();
    // The head bar of a new-set library page: the search form over the
    // library of the "lib" and "v" parameters and the top links.
    static void WriteLibHeader(HttpServletRequest& request, HttpServletResponse& response);
    // The "infotype" select of the classic search box over the first
    // library whose key begins with libId; empty when there is none.
    static StdString GetDocTypeSelect(const StdString& languageCode, const StdString& libId);
    // The new set's twin; none for a virtual folder.
    static StdString GetLibDocTypeSelect(const StdString& languageCode, const StdString& libId,
                                         const StdString& version);
    // Type key -> the values of the libraries' small types, in their order.
    static std::map<StdString, std::vector<StdString>> GroupSearchTypeValues(
        const std::vector<LibraryDTOPtr>& libraries);
    // The contact address: "mailto:" target with subject and body, every
    // "+" of the encoding a blank.
    static StdString ContactAddress();
    // The XHTML 1.0 Strict document type, the html element and the start of
    // the head with its title (a bundle text, or empty) and no-cache meta
    // elements.
    static void WriteStrictHead(HttpServletResponse& response, const StdString& keywords, const StdString& description,
                                const StdString& title = StdString());
};
