// The advanced search form of the new page set, opened from a library
// (mode 0, that library first in the scope list) or from the home page
// (mode 1). The pieces the classic form shares with it are public here:
// the scope list, its three script texts, the searchable libraries and the
// rows of the type selects.
#pragma once

#include <vector>

#include "httpd/StdStringPairWithInt.h"
#include "libraries/dto/LibraryDTO.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

class NewAdvSearchPage {
public:
    static constexpr int kModeLibrary = 0;
    static constexpr int kModeHome = 1;
    // The classic page set's form (advSearchLib.cgi, advSearchHome.cgi): its
    // own scripts and blanks, links to the classic browse page, the page
    // head from the home page, a type without a display text shown by its
    // key.
    static constexpr int kModeClassicLibrary = 2;
    static constexpr int kModeClassicHome = 3;

    // The libraries offered on the advanced pages, then the virtual folders
    // that are not removed. From a library (fromLibrary): a help library
    // key puts every help library ahead of the others, and the first entry
    // matching (lib, v) without regard to case moves to the front.
    static std::vector<StdStringPairWithInt> CollectScopes(bool fromLibrary, const StdString& lib, const StdString& v);

    // options (in: its first text, such as "msgph.all") gets "|" and the
    // display name of each entry; libIds and libVers the entries' texts
    // joined by "&". A library the registry does not know is left out of
    // all three. Folder names are encoded for the list scripts (& as U+000C,
    // "/" and "\" as "_kpg21", ":" as "_kpg22"). The texts are plain: each
    // goes into its script string through EscapeScriptString.
    static void BuildScopeLists(const std::vector<StdStringPairWithInt>& scopes, StdString& options, StdString& libIds,
                                StdString& libVers);

    // The library (else the help library) behind each index folder every
    // search covers; virtual folders add nothing.
    static std::vector<LibraryDTOPtr> SearchableLibraries();

    // How the type rows show a display text: escaped for markup, and for a
    // type without a display text either nothing or its own key.
    struct TypeRowStyle {
        StdString (*escapeDisplay)(const StdString&);
        bool keyWhenNoDisplay;
    };
    // One row with a select per big type of the language that the
    // searchable libraries hold small types of, each registering its keys
    // in sortMap.
    static void WriteTypeRows(HttpServletResponse& response, const StdString& language, const TypeRowStyle& style);

    static void Write(HttpServletRequest& request, HttpServletResponse& response,
                      const std::vector<StdStringPairWithInt>& scopes, int mode);

    // The page of the two servlets: the error page when the scope list is
    // empty.
    static void Serve(HttpServletRequest& request, HttpServletResponse& response, int mode);
};
