// The target paths of the save-page dialogs: the check every chosen or
// given path passes, the box shown when it fails, and the path the user
// chose last, which is the only one a save may write to.
#pragma once

#include <string>

#include "utils/core/StdString.h"

namespace save_page {

// An absolute path ("/" first) that survives the UTF-8 round trip, holds
// no NUL and no ".." part, and whose folder exists or could be made. The
// path as system text in narrow.
bool CheckSavePath(const StdString& path, std::string& narrow);
// The "wrong path" box on the desktop.
void ShowWrongPathBox();
// The "file not found" box of opening the saved file.
void ShowOpenErrorBox();
// Request values of the save pages come escaped twice more.
StdString DecodeTwice(const StdString& value);

void SetChosenPath(const std::string& path);
std::string GetChosenPath();

}  // namespace save_page
