// The main dialog's handlers over a modeless dialog of the shell's class on
// the calling thread, without the shell's start-up: what the main dialog's
// tests and the tests of the windows it opens stand it on.
#pragma once

#include <cstdint>

#include "KeldoVell/src/dlg/DlgMain.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Window.h"

namespace shellmain {

inline int64_t MainDialogProc(gui::WindowHandle h, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) {
        gui::SetWindowLongPtr(h, gui::DWLP_USER, lParam);
        reinterpret_cast<DlgMain*>(lParam)->AttachWindow(h);
        return 1;
    }
    auto* self = reinterpret_cast<DlgMain*>(gui::GetWindowLongPtr(h, gui::DWLP_USER));
    int64_t answer = 0;
    if (!self || !self->OnMessage(message, wParam, lParam, &answer)) return 0;
    gui::SetWindowLongPtr(h, gui::DWLP_MSGRESULT, answer);
    return 1;
}

// The window of the dialog object, titled as the shell's; 0 when it cannot
// be made.
inline gui::WindowHandle CreateMainDialogWindow(gui::ModuleInstance instance, DlgMain& dialog) {
    return gui::CreateDialogParam(instance, DlgMain::DialogTemplate(u"Keldo Vell"), 0, &MainDialogProc,
                                  reinterpret_cast<int64_t>(&dialog));
}

}  // namespace shellmain
