// The folder chooser of HFile, apart from the plain file operations: it
// needs the desktop layer, which the file helpers otherwise never touch.
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/DesktopDialog.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// The path as wide text; a byte that is no part of UTF-8 text becomes the
// lone surrogate U+DC80 + byte - 0x80, so that a name which is not text
// never reads as another folder's name, and CanConvertToGbk refuses it.
StdString ChosenPathText(const std::string& path) {
    if (IsUtf8Text(path)) return SysToWide(path);
    std::u16string out;
    size_t i = 0;
    while (i < path.size()) {
        const auto lead = static_cast<unsigned char>(path[i]);
        size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        const std::string piece = length ? path.substr(i, length) : std::string();
        if (length && piece.size() == length && IsUtf8Text(piece)) {
            out += Utf8ToWString(piece);
            i += length;
        } else {
            out.push_back(static_cast<char16_t>(0xDC00 | lead));
            ++i;
        }
    }
    return StdString(out);
}

}  // namespace

StdString HFile::ChooseFolder(uint32_t, const StdString& title, const StdString& initialFolder) {
    std::string chosen = plat::GetDesktopDialog().ChooseFolder(title, SysText(initialFolder), kChooseFolderTimeoutMs);
    if (chosen.empty()) return StdString();
    char resolved[PATH_MAX];
    if (!realpath(chosen.c_str(), resolved) || !IsDirExist(resolved)) return StdString();
    return ChosenPathText(resolved);
}
