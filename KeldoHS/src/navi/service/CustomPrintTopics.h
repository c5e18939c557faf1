// The topic picker's tree: a library's navi.xml as nested HTML lists with
// check boxes, folder and file-type icons, one level at a time or opened
// down to a position. Rows carry their hib, counted over "topic" children
// and rebuilt from the numbers walked, so only digits and dots reach the
// markup; titles are escaped.
//
// Operations: "save", "navisearch" (every leaf can be chosen), anything
// else is print (only HTML topics and topics without a page can be chosen).
#pragma once

#include <string>
#include <vector>

#include "navi/service/DomHandleXML.h"
#include "utils/core/StdString.h"

class CustomPrintTopics {
public:
    // The root of the library's navi.xml (kept alive by document); null,
    // logged, when the library, the file or its root is missing.
    static NaviElement GetRootElement(const StdString& libId, const StdString& libVersion, NaviDocumentPtr& document);
    // Empty position: the root list with the first level, none selected;
    // else a nested list with the position's children, selected unless the
    // check flag is "0".
    static StdString GetTreeHtml(const StdString& curHib, const StdString& libId, const StdString& libVersion,
                                 const StdString& operation, const StdString& isChk);
    // The root list opened down to the position, the topic there and its
    // subtree selected.
    static StdString GetTreeHtmlToPosition(const StdString& libId, const StdString& libVersion,
                                           const StdString& position, const StdString& operation);
    // The items of the position's children; empty (logged) when the
    // position is not found.
    static StdString GetChildNodesHtml(const NaviElement& root, const StdString& position, const StdString& isChk,
                                       const StdString& operation);

private:
    static void AppendLevel(StdString& out, const NaviElement& parent, size_t depth, const std::string& parentPath,
                            const std::vector<int>& parts, const StdString& operation);
};
