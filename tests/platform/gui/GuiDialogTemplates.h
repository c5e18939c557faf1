// What the dialog tests share: the installation's font file, the shell's
// templates written with the dialog layer, and a dialog procedure that
// records what reaches it and answers what the test's hook answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <atomic>
#include <vector>

#include "GuiKeldomsg.h"
#include "platform/ChildProcess.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"

inline void LoadInstalledFonts() {
    static const bool loaded = gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
    ASSERT_TRUE(loaded);
}

constexpr uint32_t kShellDialogStyle =
    gui::WS_POPUP | gui::WS_SYSMENU | gui::DS_CENTER | gui::DS_SETFONT | gui::DS_FIXEDSYS;

// The splash: 367 x 261 units, a text 1301 at (13, 238) 354 x 8 and a
// progress bar 1302 at (0, 250) 367 x 11.
inline gui::DialogTemplate SplashTemplate() {
    gui::DialogTemplate t;
    t.style = kShellDialogStyle;
    t.cx = 367;
    t.cy = 261;
    t.title = u"splash";
    t.items = {
        {1301, gui::kStaticClassName, u"", 13, 238, 354, 8, gui::WS_CHILD | gui::WS_VISIBLE | gui::SS_LEFT},
        {1302, gui::kProgressClassName, u"", 0, 250, 367, 11, gui::WS_CHILD | gui::WS_VISIBLE},
    };
    return t;
}

// The main dialog: 522 x 291 units, no controls, a class of its own.
inline gui::DialogTemplate MainTemplate() {
    gui::DialogTemplate t;
    t.style = kShellDialogStyle;
    t.cx = 522;
    t.cy = 291;
    t.className = u"KELDO_VELL_CLASS_NAME";
    t.title = u"Keldo Vell main";
    return t;
}

// A wait window: a text 1301 at (32, 12) 112 x 8 and icon 101 at (7, 7).
inline gui::DialogTemplate WaitTemplate() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::DS_CENTER | gui::DS_MODALFRAME | gui::DS_SETFONT | gui::DS_FIXEDSYS;
    t.cx = 151;
    t.cy = 34;
    t.title = u"wait";
    t.items = {
        {1301, gui::kStaticClassName, u"Please wait", 32, 12, 112, 8, gui::WS_CHILD | gui::WS_VISIBLE},
        {1302, gui::kStaticClassName, u"", 7, 7, 20, 20, gui::WS_CHILD | gui::WS_VISIBLE | gui::SS_ICON, 0, 101},
    };
    return t;
}

// A shown dialog with an edit box that takes the focus.
inline gui::DialogTemplate KeysTemplate() {
    gui::DialogTemplate t;
    t.style = kShellDialogStyle | gui::WS_VISIBLE;
    t.cx = 160;
    t.cy = 60;
    t.title = u"keys";
    t.items = {
        {1000, gui::kStaticClassName, u"Name:", 7, 7, 40, 8, gui::WS_CHILD | gui::WS_VISIBLE},
        {1001, u"Edit", u"", 50, 7, 100, 12, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP},
    };
    return t;
}

// As the shell registers its main dialog's class: the dialog class's
// attributes under another name.
inline void RegisterMainDialogClass() {
    gui::WindowClass cls;
    ASSERT_TRUE(gui::GetClassInfo(gui::kDialogClassName, &cls));
    cls.name = u"KELDO_VELL_CLASS_NAME";
    gui::RegisterResult r = gui::RegisterClass(cls);
    ASSERT_TRUE(r == gui::RegisterResult::kRegistered || r == gui::RegisterResult::kAlreadyExists);
}

inline int64_t PlainDialogProc(gui::WindowHandle, uint32_t, uint64_t, int64_t) {
    return 0;
}

struct Seen {
    gui::WindowHandle hwnd;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// Passed as the dialog's parameter; RecorderProc keeps it in DWLP_USER.
// Touched only on the dialog's thread.
struct Recorder {
    std::vector<Seen> log;
    std::function<int64_t(gui::WindowHandle, uint32_t, uint64_t, int64_t)> hook;

    int64_t Param() { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }
    size_t Count(uint32_t message) const {
        size_t n = 0;
        for (const Seen& s : log) n += s.message == message;
        return n;
    }
    Seen Last(uint32_t message) const {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->message == message) return *it;
        }
        return Seen{0, 0, 0, 0};
    }
};

inline int64_t RecorderProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
    auto* r = reinterpret_cast<Recorder*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!r) return 0;
    r->log.push_back(Seen{hwnd, message, wParam, lParam});
    return r->hook ? r->hook(hwnd, message, wParam, lParam) : 0;
}

// Presses a key on the X server from a thread of its own once the dialog
// has the X focus, so that the dialog's own modal loop takes it.
class KeyPresser {
public:
    ~KeyPresser() {
        if (m_thread.joinable()) m_thread.join();
    }
    void PressWhenFocused(gui::WindowHandle dialog, const std::string& key) {
        unsigned long xid = gui::GetXWindowId(dialog);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::HasXFocus(xid); }));
        m_thread = std::thread([key, this] {
            plat::ChildProcess tool;
            if (tool.Start({"xdotool", "key", key})) pressed = tool.Wait(kToolMs) == plat::WaitResult::kSignalled;
        });
    }
    std::atomic<bool> pressed{false};

private:
    static constexpr int kToolMs = 60000;
    std::thread m_thread;
};
