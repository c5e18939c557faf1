// Pieces shared by the pages of the print and save dialogs.
#pragma once

#include "utils/core/StdString.h"

class HttpServletRequest;

namespace print_pages {

// "?time=" and the release tag, for the pages' own scripts and styles.
StdString CacheTag();
// The XHTML 1.0 Strict start up to the title and the no-cache meta
// elements (with keywords "Home" and description "home page" when
// homeMeta, else both empty), and the compatibility element for Internet
// Explorer; the head stays open.
StdString XhtmlHead(const HttpServletRequest& request, const StdString& title, bool homeMeta);
// var name="value"; with the value escaped for a script string.
StdString ScriptVar(const char16_t* name, const StdString& value);
StdString StyleLink(const char16_t* href);
StdString ScriptLink(const char16_t* src, bool tagged = true);

}  // namespace print_pages
