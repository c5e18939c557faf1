/*
 * Helper functions for dialogs: they classify paths and make titles of them, resolve desktop
 * entries, run modal loops and load pictures. GetPathType ties the path helpers together: its 1
 * for a file, 2 for a folder and 3 for the rest steer TitleFromPath and IsLinkToFolder, and
 * BrowseForPath takes the same 2 to mean a folder. The functions keep no state between calls;
 * results travel through return values and out parameters.
 */
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"

#include <sys/stat.h>

#include "platform/DesktopDialog.h"
#include "platform/DesktopEntry.h"
#include "platform/ProcessUtils.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kDlgUtilsSource = "DlgUtils";

int UrlHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a "file:" URL ("file:///a%20b", "file://localhost/a",
// "file:/a"); empty for another host.
std::string PathOfFileUrl(const std::string& url) {
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::string();
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is copied
        // as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && UrlHexDigit(rest[i + 1]) >= 0 && UrlHexDigit(rest[i + 2]) >= 0) {
            path += static_cast<char>(UrlHexDigit(rest[i + 1]) * 16 + UrlHexDigit(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace

int DlgUtils::GetPathType(const StdString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as 2. A path that cannot be
    // reached gives 3, the same as a device.
    if (path.IsEmpty() || stat(SysText(path).c_str(), &st) != 0) return 3;
    if (S_ISREG(st.st_mode)) return 1;
    if (S_ISDIR(st.st_mode)) return 2;
    return 3;
}

StdString DlgUtils::TitleFromPath(const StdString& path) {
    const int kind = GetPathType(path);
    StdString slashed = path;
    slashed.ReplaceChar(u'\\', u'/');
    // A folder named with its trailing "/" keeps its own name.
    while (kind == 2 && slashed.Length() > 1 && slashed.EndsWith(u"/"))
        slashed = slashed.SubString(0, slashed.Length() - 1);
    const int cut = slashed.ReverseFind(u'/');
    const StdString name = cut >= 0 ? slashed.SubString(cut + 1) : slashed;
    // "/home/docs/" gives "docs". The name is empty for the root "/", which is then shown by its
    // path.
    if (kind == 2) return name.IsEmpty() ? path : name;
    if (kind == 1) {
        // Cuts at the last dot, so "b.tar.gz" becomes "b.tar".
        const int dot = name.ReverseFind(u'.');
        return dot >= 0 ? name.SubString(0, dot) : name;
    }
    Log::Write(Log::kError, kDlgUtilsSource, __LINE__, "Type of the this path is unknown");
    return StdString();
}

bool DlgUtils::ResolveDesktopEntry(const StdString& path, StdString* target, bool* readable) {
    plat::DesktopEntry entry;
    *readable = entry.Load(SysText(path));
    // *readable tells a file that could not be loaded from an entry without a usable target.
    // *target is written only on success.
    if (!*readable) return false;
    const std::string type = entry.Get("Type");
    std::string resolved;
    if (type == "Link") {
        const std::string url = entry.Get("URL");
        resolved = url.compare(0, 5, "file:") == 0 ? PathOfFileUrl(url) : url;
    } else if (type == "Application") {
        // Only the program's place is looked up; nothing is run.
        std::vector<std::string> argv;
        if (entry.GetExecArgv(&argv)) resolved = plat::FindProgramOnPath(argv[0]);
    }
    if (resolved.empty()) return false;
    *target = SysToWide(resolved);
    return true;
}

bool DlgUtils::IsLinkToFolder(const StdString& path) {
    if (!path.EndsWithIgnoreCase(kShortcutExtension)) return false;
    StdString target;
    bool readable = false;
    return ResolveDesktopEntry(path, &target, &readable) && GetPathType(target) == 2;
}

StdString DlgUtils::BrowseForPath(gui::WindowHandle, const StdString& title, int kind) {
    plat::DesktopDialog& dialog = plat::GetDesktopDialog();
    if (kind == 2) return SysToWide(dialog.ChooseFolder(title, plat::GetDesktopFolder(), plat::kInfinite));
    const std::vector<std::string> chosen =
        dialog.ChooseOpenFile(title, {{StdString(u"*.*"), "*"}}, false, plat::kInfinite);
    return chosen.empty() ? StdString() : SysToWide(chosen.front());
}

bool DlgUtils::RegisterOverClass(const char16_t* base, const char16_t* name, gui::WndProc proc,
                                 gui::WndProc* baseProc) {
    gui::WindowClass cls;
    if (!gui::GetClassInfo(StdString(base), &cls)) return false;
    *baseProc = cls.proc;
    // The old procedure is handed out before the class is registered, so proc can already pass
    // messages on to it when the first window is created.
    cls.proc = proc;
    cls.name = StdString(name);
    return gui::RegisterClass(cls) != gui::RegisterResult::kInvalid;
}

int64_t DlgUtils::ReflectCtlColor(uint32_t message, uint64_t wParam, int64_t lParam) {
    const auto control = static_cast<gui::WindowHandle>(lParam);
    if (!control) return 0;
    // The control gets its own colour message back, shifted by kReflectBase, and its answer is
    // returned as the result.
    return gui::SendMessage(control, kReflectBase + message, wParam, lParam);
}

void DlgUtils::RunModal(gui::WindowHandle window, gui::WindowHandle owner,
                        const std::function<bool(const gui::Msg&)>& filter, const std::function<bool()>& ended) {
    // Remembered so that an owner already disabled, say by an outer modal loop, is not enabled at
    // the end.
    const bool ownerEnabled = owner && gui::IsWindowEnabled(owner);
    if (ownerEnabled) gui::EnableWindow(owner, false);
    gui::Msg msg;
    // ended() is asked before IsWindow, so it must still work once the window is gone.
    while (!ended() && gui::IsWindow(window)) {
        if (!gui::GetMessage(&msg)) {
            // This loop has consumed the quit message, so it is posted again with the same exit
            // code for the loop outside to end too.
            gui::PostQuitMessage(static_cast<int>(static_cast<int64_t>(msg.wParam)));
            break;
        }
        if (filter(msg)) continue;
        if (gui::IsDialogMessage(window, msg)) continue;
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
    if (ownerEnabled && gui::IsWindow(owner)) gui::EnableWindow(owner, true);
}

std::unique_ptr<gui::Image> DlgUtils::LoadDialogPicture(const std::string& path, const char* source,
                                                        const char* dialog) {
    if (std::unique_ptr<gui::Image> picture = gui::Image::FromFileOrNull(path)) return picture;
    Log::Write(Log::kError, source, __LINE__, "%s, picture not loaded: %s", dialog, path.c_str());
    return nullptr;
}

std::unique_ptr<gui::Image> DlgUtils::LoadSkinPicture(const std::string& skinPath, const std::string& ownPath) {
    // A skin picture that is missing or does not load gives way to the own picture without a log
    // entry; the result is null when neither loads.
    if (!skinPath.empty() && HFile::IsFileExist(skinPath)) {
        if (std::unique_ptr<gui::Image> picture = gui::Image::FromFileOrNull(skinPath)) return picture;
    }
    return gui::Image::FromFileOrNull(ownPath);
}
