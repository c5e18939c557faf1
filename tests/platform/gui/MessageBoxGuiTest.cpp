// The desktop's message boxes for real: zenity windows found by their title
// and answered with keys, while the window loop of the thread that showed
// them keeps running.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GuiTestWindows.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/SystemDesktopDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/WindowMessage.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"

namespace {

constexpr uint32_t kBoxEnded = 0x8001;
constexpr uint32_t kPing = 0x8002;

// The X window of the one box titled "Keldo Vell", once it is on the screen.
std::string FindBox() {
    const unsigned long xwin = guitest::WaitForVisibleWindowNamed("^Keldo Vell$", 60000);
    return xwin == 0 ? std::string() : std::to_string(xwin);
}

}  // namespace

TEST(MessageBoxGui, TheLoopRunsWhileTheBoxIsOpenAndTheDefaultButtonAnswers) {
    const struct {
        const char* name;
        unsigned int style;
        int answer;  // of the Return key: the default button
    } cases[] = {
        {"message-box-exit-question",
         plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2 | plat::kMbSetForeground | plat::kMbTopmost,
         plat::kIdNo},
        {"message-box-question", plat::kMbYesNo | plat::kMbIconQuestion, plat::kIdYes},
        {"message-box-information", plat::kMbOk | plat::kMbIconInformation, plat::kIdOk},
    };
    RecordingWindow window;
    const gui::WindowHandle hwnd = window.CreateTopLevel(10, 10, 100, 60);
    ASSERT_NE(hwnd, 0u);
    plat::SystemDesktopDialog dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t ended = window.Count(kBoxEnded), pings = window.Count(kPing);
        std::shared_ptr<plat::PendingBox> box =
            dialog.StartMessage(u"Keldo Vell", u"Do you want to exit Keldo Vell?", c.style, plat::kInfinite);
        box->OnDone([hwnd] { gui::PostMessage(hwnd, kBoxEnded, 0, 0); });
        const std::string xwin = FindBox();
        ASSERT_FALSE(xwin.empty());
        guitest::SaveWindowScreenshot(c.name, std::stoul(xwin));
        // A message from elsewhere is handled while the question waits.
        std::thread([hwnd] { plat::PostMessage(hwnd, kPing, 0, 0); }).join();
        ASSERT_TRUE(guitest::PumpUntil([&] { return window.Count(kPing) > pings; }, 60000));
        EXPECT_FALSE(box->IsDone());
        ASSERT_TRUE(guitest::Xdotool({"windowfocus", "--sync", xwin}));
        ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
        ASSERT_TRUE(guitest::PumpUntil([&] { return window.Count(kBoxEnded) > ended; }, 60000));
        EXPECT_EQ(box->Answer(), c.answer);
    }
    gui::DestroyWindow(hwnd);
}

// gui::MessageBox keeps the calling thread's loop running while its box is
// open: what another thread sends and posts to the thread's window is
// handled, and the box's answer comes back; a quit ends the wait and is
// kept for the loop outside.
TEST(MessageBoxGui, AMessageBoxOfAWindowThreadLetsItsWindowsWork) {
    plat::ScriptedDesktopDialog dialog;
    plat::SetDesktopDialog(&dialog);
    dialog.HoldBoxes(true);
    RecordingWindow window;
    const gui::WindowHandle hwnd = window.CreateTopLevel(10, 10, 100, 60);
    ASSERT_NE(hwnd, 0u);
    std::atomic<bool> posted{false};
    window.hook = [&](uint32_t message, uint64_t, int64_t, int64_t* result) {
        if (message == kPing) *result = 77;
        if (message == kBoxEnded) posted = true;
        return message == kPing;
    };
    std::thread other([&] {
        if (!Eventually([&] { return dialog.OpenBoxCount() == 1; }, 60000)) return;
        int64_t answer = 0;
        plat::SendMessage(hwnd, kPing, 0, 0, &answer, 60000);
        plat::PostMessage(hwnd, kBoxEnded, answer, 0);
        if (Eventually([&] { return posted.load(); }, 60000)) dialog.AnswerOpenBox(plat::kIdYes);
    });
    const int answer = gui::MessageBox(hwnd, u"Restart now?", u"Keldo Vell plug-ins", plat::kMbYesNo);
    other.join();
    EXPECT_EQ(answer, plat::kIdYes);
    EXPECT_EQ(window.Count(kPing), 1u);
    EXPECT_EQ(window.Last(kBoxEnded).wParam, 77u);
    ASSERT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(dialog.Boxes()[0].title, StdString(u"Keldo Vell plug-ins"));

    // A quit while the box is open: the box is closed, 0, and the quit stays.
    gui::PostQuitMessage(3);
    EXPECT_EQ(gui::MessageBox(hwnd, u"Restart now?", u"Keldo Vell plug-ins", plat::kMbYesNo), 0);
    EXPECT_EQ(dialog.OpenBoxCount(), 0u);
    gui::Msg msg;
    EXPECT_FALSE(gui::GetMessage(&msg));
    EXPECT_EQ(msg.wParam, 3u);
    gui::DestroyWindow(hwnd);
    plat::SetDesktopDialog(nullptr);
}
