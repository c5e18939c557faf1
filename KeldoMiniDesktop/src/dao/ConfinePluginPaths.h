// Plug-ins send data files and declare configurations, and both are outside
// input: the paths they put into an item must stay in the installation.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class CBaseItemD;

// Holds an item's paths to the installation folder root ("/"-separated),
// symbolic links followed:
//  - the icon (as the pictures read it: without a leading ".", "\" as "/",
//    a leading "/" counting from root) must resolve under root, and an
//    absolute path that exists must lie there;
//  - a link that names a local path (a shortcut's that is no web address or
//    server path, a tool-store item's) must resolve under root; a relative
//    one becomes the absolute path it resolves to, so that it is opened
//    where it was checked.
// A path that does not is emptied (the default picture follows; the item
// opens nothing) and logged. Web links and server paths stay as they are.
// The plug-in element readers call it before they build the picture, and
// so does any code that builds or changes an item from plug-in data.
void ConfinePluginPaths(CBaseItemD* item, const std::string& root);

// The rules themselves, for code that copies plug-in paths into files.
// root: the installation folder.
// The icon text leads to a place in the installation (or names nothing).
bool IsIconInInstallation(const std::string& icon, const std::string& root);
// A shortcut's link of that target kind (smallitemtype) names a local
// path: it is no web address or server path.
bool IsLocalLink(int targetKind, const StdString& link);
// The local link as it may stay (a relative one made absolute), or false
// when it leads out of the installation.
bool ConfineLocalLink(const std::string& link, const std::string& root, std::string* confined);
