// What the splash tests share: a program folder with the shell's English
// texts and its record, the splash's modal loop on a thread of its own (as
// the main dialog runs it), and reads of the running splash from the test's
// thread (they run on the splash thread, as the main dialog's calls do).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "KeldoVell/src/dlg/DlgSplash.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/GuiDialogTemplates.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "shell/ShellTestFolders.h"
#include "support/GuiHarness.h"
#include "utils/core/StringConvert.h"

namespace gui {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ") " << r.Width() << " x " << r.Height();
}
}  // namespace gui

// Waits get at least this long: a loaded machine makes them slower, never red.
constexpr int kSplashWaitMs = 60000;

struct SplashInstallation : ShellTestFolders {
    SplashInstallation() {
        std::filesystem::copy_file(KELDO_SOURCE_DIR "/install/tray_en_us.properties", dir / "tray_en_us.properties");
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
    }
    StdString Text(const char16_t* key) const { return fun->GetText(key); }

    std::unique_ptr<GlobalFun> fun;
};

// DlgSplash::Run on a thread of its own. The test's thread waits for it with
// its loop running, so the splash's calls on the test's windows go on.
class SplashThread {
public:
    explicit SplashThread(DlgSplash& splash) : m_splash(splash), m_thread([this] {
        m_result = m_splash.Run();
        m_done = true;
    }) {}
    // A test that stopped half-way ends the splash once it is there.
    ~SplashThread() {
        guitest::PumpUntil(
            [this] {
                if (!m_done && m_splash.GetHwnd()) gui::EndDialog(m_splash.GetHwnd(), 0);
                return m_done.load();
            },
            kSplashWaitMs);
        m_thread.join();
    }
    bool WaitEnd() { return guitest::PumpUntil([this] { return m_done.load(); }, kSplashWaitMs); }
    bool Done() const { return m_done; }
    int64_t Result() const { return m_result; }

private:
    DlgSplash& m_splash;
    std::atomic<bool> m_done{false};
    std::atomic<int64_t> m_result{0};
    std::thread m_thread;
};

inline StdString SplashText(const DlgSplash& splash) {
    return gui::GetDlgItemText(splash.GetHwnd(), DlgSplash::kTextId);
}

inline int64_t BarPos(const DlgSplash& splash) {
    return gui::SendDlgItemMessage(splash.GetHwnd(), DlgSplash::kProgressId, gui::PBM_GETPOS, 0, 0);
}

inline gui::Rect RectOf(gui::WindowHandle hwnd) {
    gui::Rect r;
    EXPECT_TRUE(gui::GetWindowRect(hwnd, &r));
    return r;
}

inline gui::Rect ItemRect(const DlgSplash& splash, int id) {
    return RectOf(gui::GetDlgItem(splash.GetHwnd(), id));
}

// Shown and its first dots set: set-up is over.
inline bool WaitSetUp(const DlgSplash& splash) {
    return guitest::PumpUntil(
        [&] {
            gui::WindowHandle h = splash.GetHwnd();
            return h && gui::IsWindowVisible(h) && !SplashText(splash).IsEmpty();
        },
        kSplashWaitMs);
}

// The screen's colour at a point is that colour, each channel within a few
// steps (what a JPEG decoder rounds).
inline bool NearColour(uint32_t rgb, uint32_t expected, int tolerance = 6) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = static_cast<int>((rgb >> shift) & 0xFF);
        int b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

inline uint32_t Rgb(gui::Color argb) {
    return static_cast<uint32_t>(argb) & 0xFFFFFF;
}

// The bar's colour at a fraction of its inner width.
inline uint32_t BarPixel(const gui::Rect& bar, double fraction) {
    int x = bar.left + 1 + static_cast<int>((bar.Width() - 2) * fraction);
    return guitest::ScreenPixel(x, bar.top + bar.Height() / 2);
}

// The screen shows the bar filled at one fraction of its width and empty
// at another.
inline bool WaitBarDrawn(const gui::Rect& bar, double filledAt, double emptyAt) {
    return guitest::PumpUntil(
        [&] {
            return NearColour(BarPixel(bar, filledAt), Rgb(gui::kProgressBarColor), 0) &&
                   NearColour(BarPixel(bar, emptyAt), Rgb(gui::kProgressBack), 0);
        },
        kSplashWaitMs);
}
