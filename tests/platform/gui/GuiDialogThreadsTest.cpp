// Calls on windows of another thread of the process: they run on the
// window's own thread, as the shell's splash thread and main thread call
// into each other's dialogs, also while each waits for the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "GuiDialogTemplates.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"

using namespace gui;

namespace {

constexpr uint32_t kSplashReady = 2032;  // the splash tells its owner it is set up

TEST(GuiDialogThreads, AnotherThreadDrivesADialogOnTheDialogsThread) {
    LoadInstalledFonts();
    const std::thread::id dialogThread = std::this_thread::get_id();
    Recorder r;
    std::atomic<int> offThread{0};
    std::thread worker;
    // What the worker saw, read after it ended.
    bool shown = false, hidden = false, textSet = false, moved = false, ended = false, disabled = false;
    int64_t oldPos = -1;
    StdString textRead;
    Rect barRect;
    WindowHandle bar = 0;
    r.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (std::this_thread::get_id() != dialogThread) ++offThread;
        if (m != WM_INITDIALOG) return 0;
        worker = std::thread([&, h] {
            shown = !ShowWindow(h, SW_SHOWNA) && IsWindowVisible(h);
            textSet = SetDlgItemText(h, 1301, u"加载中...");
            textRead = GetDlgItemText(h, 1301);
            oldPos = SendDlgItemMessage(h, 1302, PBM_SETPOS, 30, 0);
            bar = GetDlgItem(h, 1302);
            moved = MoveWindow(bar, 0, 10, 100, 20, true) && GetWindowRect(bar, &barRect);
            Region round = CreateRoundRectRgn(0, 0, 100, 100, 7, 7);
            moved = moved && SetWindowRgn(h, &round, true);
            disabled = !EnableWindow(h, false) && !IsWindowEnabled(h) && EnableWindow(h, true) && IsWindowEnabled(h);
            hidden = ShowWindow(h, SW_HIDE) && !IsWindowVisible(h);
            ended = EndDialog(h, 7);
        });
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), SplashTemplate(), 0, &RecorderProc, r.Param()), 7);
    worker.join();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(textSet);
    EXPECT_EQ(textRead, StdString(u"加载中..."));
    EXPECT_EQ(oldPos, 0);
    EXPECT_NE(bar, 0u);
    EXPECT_TRUE(moved);
    EXPECT_EQ(barRect.Width(), 100);
    EXPECT_EQ(barRect.Height(), 20);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(ended);
    // Everything reached the dialog on its own thread.
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(r.Count(WM_SHOWWINDOW), 2u);
    EXPECT_EQ(r.Count(WM_ENABLE), 2u);
}

// The shell's start: the main dialog runs its modal loop on the main
// thread; the splash thread hides it and runs the splash's modal loop, and
// the splash, while it is being set up, sends its owner 2032 and waits. The
// owner ends the splash from that very message: the splash thread, waiting
// in its send, carries the EndDialog out.
TEST(GuiDialogThreads, TheSplashAndTheMainDialogCallIntoEachOtherWhileTheyWait) {
    LoadInstalledFonts();
    RegisterMainDialogClass();
    Recorder main;
    std::thread splashThread;
    std::atomic<WindowHandle> splash{0};
    std::atomic<bool> splashDone{false};
    bool endedFromMain = false, hiddenBySplash = false, mainEnded = false;
    int64_t splashResult = -5;
    main.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) {
            ShowWindow(h, SW_SHOWNA);
            splashThread = std::thread([&, h] {
                hiddenBySplash = ShowWindow(h, SW_HIDE) && !IsWindowVisible(h);
                Recorder s;
                s.hook = [&, h](WindowHandle self, uint32_t sm, uint64_t, int64_t) -> int64_t {
                    if (sm == WM_INITDIALOG) {
                        splash = self;
                        SendMessage(h, kSplashReady, 0, 0);
                    }
                    return 0;
                };
                splashResult = DialogBoxParam(GetProgramInstance(), SplashTemplate(), 0, &RecorderProc, s.Param());
                splashDone = true;
            });
            return 0;
        }
        if (m == kSplashReady) {
            endedFromMain = EndDialog(splash.load(), 1);
            PostMessage(h, WM_USER, 0, 0);
            return 1;
        }
        if (m == WM_USER) {
            // The main dialog ends once the splash thread is gone; while it
            // waits it answers what the splash thread sends it.
            mainEnded = WaitWhileAnsweringSends([&] { return splashDone.load(); }, 120000) && EndDialog(h, 9);
            return 1;
        }
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), MainTemplate(), 0, &RecorderProc, main.Param()), 9);
    splashThread.join();
    EXPECT_TRUE(hiddenBySplash);
    EXPECT_TRUE(endedFromMain);
    EXPECT_TRUE(mainEnded);
    EXPECT_EQ(splashResult, 1);
    EXPECT_EQ(main.Count(kSplashReady), 1u);
    EXPECT_FALSE(IsWindow(splash.load()));
}

// A window thread that waits for another thread to end, while that thread
// still calls into its window: waited for while answering, both go on.
TEST(GuiDialogThreads, AThreadThatCallsIntoTheWindowIsWaitedForWhileAnswering) {
    LoadInstalledFonts();
    WindowHandle h = CreateDialogParam(GetProgramInstance(), SplashTemplate(), 0, &PlainDialogProc, 0);
    ASSERT_NE(h, 0u);
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::atomic<bool> done{false};
    bool lastCall = false;
    std::thread animation([&] {
        {
            std::unique_lock<std::mutex> g(mutex);
            cv.wait(g, [&] { return stop; });
        }
        // The last tick comes after the window's thread started to wait.
        lastCall = SetDlgItemText(h, 1301, u"done.");
        done = true;
    });
    {
        std::lock_guard<std::mutex> g(mutex);
        stop = true;
    }
    cv.notify_all();
    EXPECT_TRUE(WaitWhileAnsweringSends([&] { return done.load(); }, 120000));
    animation.join();
    EXPECT_TRUE(lastCall);
    EXPECT_EQ(GetDlgItemText(h, 1301), StdString(u"done."));
    // A limit that passes gives false.
    EXPECT_FALSE(WaitWhileAnsweringSends([] { return false; }, 1));
    DestroyWindow(h);
}

// A worker ends the dialog while the dialog's thread is busy for longer
// than a send is waited for (the shell's wait window over a loaded
// machine): the end still arrives and the modal loop returns.
TEST(GuiDialogThreads, AnEndFromAnotherThreadWaitsForABusyDialogThread) {
    LoadInstalledFonts();
    std::thread worker;
    std::atomic<bool> asked{false};
    bool ended = false;
    Recorder r;
    r.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m != WM_INITDIALOG) return 0;
        worker = std::thread([&, h] {
            asked = true;
            ended = EndDialog(h, 5);
        });
        // Busy past the send limit once the end has been asked for.
        while (!asked) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(plat::kDefaultSendTimeoutMs + 1000));
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), SplashTemplate(), 0, &RecorderProc, r.Param()), 5);
    worker.join();
    EXPECT_TRUE(ended);
}

TEST(GuiDialogThreads, CallsOnAWindowWhoseThreadEndedFail) {
    WindowHandle h = 0;
    std::thread([&] {
        WindowClass cls;
        cls.name = u"KeldoTestEndedThread";
        cls.proc = &DefWindowProc;
        RegisterClass(cls);
        h = CreateWindowEx(0, cls.name, u"gone", WS_POPUP, 0, 0, 10, 10, 0, nullptr, nullptr);
    }).join();
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(EndDialog(h, 1));
    EXPECT_EQ(GetDlgItem(h, 1), 0u);
    Rect r;
    EXPECT_FALSE(GetWindowRect(h, &r));
}

}  // namespace
