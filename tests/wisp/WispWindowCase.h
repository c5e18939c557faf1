// What the test programs that make KeldoWisp's main window on their own
// thread share: the program's start (once a program) and each case's end.
#pragma once

#include <string>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "ui/UIManager.h"

namespace wisptest {

// The fonts, the toolkit's instance, an exit that leaves the test program
// running, the download engine with no start limit. The settings the
// engine starts with are loaded before.
inline void StartWindowProgram() {
    gui::LoadFontConfig(std::string(KELDO_SOURCE_DIR) + "/install/fonts/keldo-fonts.conf");
    UIManager::SetInstance(gui::GetProgramInstance());
    MainFrame::SetExitFunction([](int) {});
    DownloadTaskDao::GetInstance()->InitDownloadModule();
    DownloadTaskDao::GetInstance()->LiftStartLimit();
}

// No task and no window left for the next case: the refresh stopped, every
// task deleted (its file too unless keepFiles), the window destroyed and
// the messages it left handled, but for the WM_QUIT its end posts, which
// the next case's loop must not see.
inline void EndWindowCase(MainFrame& frame, bool keepFiles) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    dao->StopAutoRefresh();
    for (const DownloadTaskDTO& t : dao->GetAllTasks()) {
        if (keepFiles)
            dao->DeleteTaskKeepFile(t.IdText(), false);
        else
            dao->DeleteTask(t.IdText(), false);
    }
    dao->Clear();
    if (frame.GetHWND()) gui::DestroyWindow(frame.GetHWND());
    guitest::PumpPending();
    gui::Msg msg;
    while (gui::PeekMessage(&msg, gui::PM_REMOVE)) {
        if (msg.message == gui::WM_QUIT) continue;
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
}

}  // namespace wisptest
