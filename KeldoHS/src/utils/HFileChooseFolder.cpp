// The folder chooser of HFile, apart from the plain file operations: it
// needs the desktop layer, which the file helpers otherwise never touch.
#include <climits>
#include <cstdlib>

#include "platform/DesktopDialog.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

StdString HFile::ChooseFolder(uint32_t, const StdString& title, const StdString& initialFolder) {
    std::string chosen = plat::GetDesktopDialog().ChooseFolder(title, SysText(initialFolder), kChooseFolderTimeoutMs);
    if (chosen.empty()) return StdString();
    char resolved[PATH_MAX];
    if (!realpath(chosen.c_str(), resolved) || !IsDirExist(resolved)) return StdString();
    return SysToWide(resolved);
}
