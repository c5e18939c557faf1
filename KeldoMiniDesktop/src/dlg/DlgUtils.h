// What the add and edit dialog and the item boxes share: the kind of a
// path, a title from a path, whether a desktop entry leads to a folder, the
// file or folder chooser, the colour question handed back to a control, the
// modal loop of the desktop's own dialogs, their pictures and the pictures a
// skin may replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"
#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

class DlgUtils {
public:
    // The colour questions a dialog hands back to the control that asked
    // (the control's own answer counts).
    static constexpr uint32_t kReflectBase = 0xBC00;
    static constexpr uint32_t kReflectedCtlColorEdit = kReflectBase + gui::WM_CTLCOLOREDIT;
    static constexpr uint32_t kReflectedCtlColorStatic = kReflectBase + gui::WM_CTLCOLORSTATIC;
    // The link text a desktop entry is known by (where shortcuts elsewhere end in ".lnk").
    static constexpr const char16_t* kShortcutExtension = u".desktop";

    // 1 a regular file, 2 a folder, 3 anything else (also a path that is not there).
    static int GetPathType(const StdString& path);
    // The name after the last "/" or "\": a folder's (the whole path when
    // that is empty), a file's up to its last "."; empty (logged) for another kind.
    static StdString TitleFromPath(const StdString& path);
    // True only for a desktop entry whose target is an existing folder.
    static bool IsLinkToFolder(const StdString& path);
    // The target of a desktop entry without running anything: a Link's URL
    // (the path of a "file:" URL), an Application's Exec program found in
    // PATH. False when the entry cannot be read (*readable false) or has no target.
    static bool ResolveDesktopEntry(const StdString& path, StdString* target, bool* readable);
    // Lets the user choose one file (kind 1) or a folder (kind 2) from the
    // user's desktop folder; empty when cancelled.
    static StdString BrowseForPath(gui::WindowHandle owner, const StdString& title, int kind);
    // A class of the name over a class of the layer ("Edit", "Static"): proc
    // first, the base's procedure (kept in *baseProc) for the rest. True also
    // when it was registered before; false when the base cannot be found.
    static bool RegisterOverClass(const char16_t* base, const char16_t* name, gui::WndProc proc,
                                  gui::WndProc* baseProc);
    // The reflected answer of a colour question to the control in lParam; 0
    // when it does not answer.
    static int64_t ReflectCtlColor(uint32_t message, uint64_t wParam, int64_t lParam);
    // Runs the window modally: the owner disabled, each message offered to
    // filter first (true: handled), the dialog keys of the window, until
    // ended() holds or the window is gone; the owner enabled again.
    static void RunModal(gui::WindowHandle window, gui::WindowHandle owner,
                         const std::function<bool(const gui::Msg&)>& filter, const std::function<bool()>& ended);
    // A dialog's picture from the file; null when it does not load, logged
    // as an error of the source ("<dialog>, picture not loaded: <path>").
    static std::unique_ptr<gui::Image> LoadDialogPicture(const std::string& path, const char* source,
                                                         const char* dialog);
    // The skin's picture when it loads (a skin may leave it out), else the
    // desktop's own; null when neither loads.
    static std::unique_ptr<gui::Image> LoadSkinPicture(const std::string& skinPath, const std::string& ownPath);
};
