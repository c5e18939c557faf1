// What the main dialog's tests share: a program folder with the shell's
// English texts, the boxes and the opened addresses recorded, the
// single-instance mutex, and the dialog's handlers over a modeless dialog
// of the shell's class on the test's thread (no start-up runs: the tests
// drive the handlers by messages). Other programs' windows are keldomsg
// listeners, read while the test's loop runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/DesktopMsgDao.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTestWindows.h"
#include "platform/gui/Window.h"
#include "shell/ShellTestFolders.h"
#include "shell/main/MainDialogWindow.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TrayDoubles.h"

namespace shellmain {

constexpr int kWaitMs = 60000;

template <class Done>
bool Until(Done done) {
    return guitest::PumpUntil(done, kWaitMs);
}

// keldomsg listen with the class and title: its lines ("post msg=...",
// "copydata code=... dwdata=... text=...") read while the loop runs.
inline std::unique_ptr<guitest::LineChild> Listen(const std::string& cls, const std::string& title = std::string()) {
    auto child = std::make_unique<guitest::LineChild>();
    std::vector<std::string> argv{std::string(KELDO_BIN_DIR) + "/keldomsg", "listen", "--class", cls};
    if (!title.empty()) argv.insert(argv.end(), {"--title", title});
    // The first line is the window's handle: the window is there.
    if (!child->Start(argv) || !Until([&] { return !child->Lines().empty(); })) return nullptr;
    return child;
}

class MainDialogTest : public ::testing::Test, protected ShellTestFolders {
protected:
    static constexpr const char* kMutexName = "KLDO_VELL_PROGRAM_SINGLE_INSTANCE_MUTEX";

    void SetUp() override {
        plat::SetDesktopDialog(&dialog);
        plat::SetShellExecutor(&shell);
        std::filesystem::create_directories(dir.Slash() + "appearance");
        for (const char* file : {"tray_en_us.properties", "appearance/publicinterface.properties"})
            std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/") + file, dir.Slash() + file);
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        DesktopWindowInfo::GetInstance()->Reset();
        DesktopMsgDao::GetInstance()->Clear();
        ASSERT_TRUE(mutex.Create(kMutexName));
        ASSERT_TRUE(DlgMain::RegisterWindowClass());
        MakeDialog();
    }

    // A new dialog object and window in place of the test's (the old
    // window goes first, then its object).
    void MakeDialog() {
        if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
        dlg = std::make_unique<DlgMain>(&mutex, fun.get());
        hwnd = CreateMainDialogWindow(fun->GetInstanceHandle(), *dlg);
        ASSERT_NE(hwnd, 0u);
    }

    void TearDown() override {
        if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
        dlg.reset();
        DesktopWindowInfo::GetInstance()->Reset();
        DesktopMsgDao::GetInstance()->Exit();
        DesktopMsgDao::GetInstance()->Clear();
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }

    size_t LogCount(const std::string& text) const { return CountOccurrences(log.Text(), text); }

    // What went to the browser or the desktop's opener.
    std::vector<std::string> Opened() const {
        std::vector<std::string> out;
        for (const auto& call : shell.Calls()) out.push_back(call.program && !call.args.empty() ? call.args[0] : call.target);
        return out;
    }

    LogCapture log;
    // The tray icon goes to the X tray manager double, never to a bus.
    ScopedEnv m_bus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    plat::ScriptedDesktopDialog dialog;
    plat::RecordingShellExecutor shell;
    plat::NamedMutex mutex;
    std::unique_ptr<GlobalFun> fun;
    std::unique_ptr<DlgMain> dlg;
    gui::WindowHandle hwnd = 0;
};

}  // namespace shellmain
