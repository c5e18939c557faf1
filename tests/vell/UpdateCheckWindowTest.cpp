// The update check window under Xvfb: it runs on a thread of its own as the
// main dialog's thread runs it, and the test reads it from outside: the
// waiting text from the base through six dots and again (the animation's
// clock stepped by the test, never by waiting), Close while the animation
// waits, the close button's click, the window without its pictures, and a
// screenshot with its frame.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KeldoVell/src/dlg/DlgCheck.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/Module.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "support/LogCapture.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"
#include "vell/SettingsTestSupport.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace settingstest;

// The window's run on a thread of its own.
class CheckRun {
public:
    CheckRun(gui::WindowHandle owner, GlobalFun* global, bool manualClock) : m_check(owner, global) {
        m_check.UseManualClock(manualClock);
        m_thread = std::thread([this] {
            m_result = m_check.ShowModal();
            m_ended = true;
        });
    }
    ~CheckRun() {
        if (!m_ended) m_check.Close();
        m_thread.join();
    }
    DlgCheck& Check() { return m_check; }
    bool WaitShown() {
        return guitest::PumpUntil([&] {
            const gui::WindowHandle h = m_check.GetHwnd();
            return h && guitest::IsShownOnScreen(gui::GetXWindowId(h));
        });
    }
    bool WaitEnd() {
        return guitest::PumpUntil([&] { return m_ended.load(); }, 60000);
    }
    int64_t Result() const { return m_result; }

private:
    DlgCheck m_check;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    int64_t m_result = 0;
};

class UpdateCheckWindowTest : public ::testing::Test {
protected:
    VellTestFolders folders;
    std::unique_ptr<GlobalFun> global;
    RecordingWindow owner{u"KeldoTestCheckOwner", gui::Rect::FromXYWH(0, 0, 10, 10)};

    void SetUp() override {
        gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        fs::copy_file(KELDO_SOURCE_DIR "/install/tray_en_us.properties", folders.dir / "tray_en_us.properties");
        WriteAll(folders.dir / "KeldoVell", "");
        global = std::make_unique<GlobalFun>(folders.Exe() + "KeldoVell", folders.registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
    }
    StdString Base() const { return global->GetText(u"upgrade.check.stc.text"); }
    size_t ClosesTold() const { return owner.Count(WM_VELL_UPDATE_CHECK_DONE); }
};

TEST_F(UpdateCheckWindowTest, TheWaitingTextRunsFromTheBaseThroughSixDotsAndStartsAgain) {
    ASSERT_FALSE(Base().IsEmpty());
    CheckRun run(owner.Handle(), global.get(), true);
    ASSERT_TRUE(run.WaitShown());
    DlgCheck& check = run.Check();
    EXPECT_TRUE(check.IsAnimating());
    EXPECT_EQ(check.GetState(), 0);
    std::vector<std::string> shown;
    for (uint64_t n = 1; n <= 9; ++n) {
        ASSERT_TRUE(guitest::PumpUntil([&] { return check.GetShownCount() >= n; })) << n;
        shown.push_back(WideToUtf8(check.GetShownText()));
        if (n < 9) check.StepClock();
    }
    const std::string base = WideToUtf8(Base());
    EXPECT_EQ(shown, (std::vector<std::string>{base, base + ".", base + "..", base + "...", base + "....",
                                               base + ".....", base + "......", base, base + "."}));
    // The window's geometry from its pictures.
    const gui::WindowHandle hwnd = check.GetHwnd();
    const gui::Rect window = ScreenRect(hwnd);
    EXPECT_EQ(window.Width(), 301);
    EXPECT_EQ(window.Height(), 150);
    EXPECT_EQ(check.GetTitleRect(), (gui::Rect{1, 1, 300, 39}));
    EXPECT_EQ(check.GetCloseRect(), gui::Rect::FromXYWH(301 - 10 - 12, 15, 12, 12));
    EXPECT_EQ(check.GetContentRect(), (gui::Rect{1, 40, 300, 149}));
    EXPECT_EQ(check.GetConfirmRect(), gui::Rect::FromXYWH(301 - 10 - 70, 150 - 10 - 28, 70, 28));
    // The frame: its colour halfway down the left edge and along the top.
    const unsigned long xid = gui::GetXWindowId(hwnd);
    const uint32_t frame = DlgCheck::kFrameColor & 0xFFFFFF;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        gui::FlushDisplay();
        return (guitest::WindowPixel(xid, 0, 75) & 0xFFFFFF) == frame &&
               (guitest::WindowPixel(xid, 150, 0) & 0xFFFFFF) == frame;
    }));
    EXPECT_EQ(guitest::WindowPixel(xid, 150, 148) & 0xFFFFFF, frame);
    EXPECT_EQ(guitest::WindowPixel(xid, 299, 75) & 0xFFFFFF, frame);
    guitest::SaveWindowScreenshot("settings-update-check", xid);

    // A press and release on the close button's place closes it.
    const gui::Rect close = check.GetCloseRect();
    ASSERT_TRUE(guitest::MoveMouse(window.left + close.left + 6, window.top + close.top + 6) && guitest::Click(1));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_EQ(run.Result(), gui::IDCANCEL);
    EXPECT_FALSE(check.IsAnimating());
    EXPECT_EQ(ClosesTold(), 1u) << "once, though the window's end closes again";
}

TEST_F(UpdateCheckWindowTest, CloseWhileTheAnimationWaitsEndsItAtOnce) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "a clock that never steps" : "the real clock");
        CheckRun run(owner.Handle(), global.get(), manual);
        ASSERT_TRUE(run.WaitShown());
        ASSERT_TRUE(guitest::PumpUntil([&] { return run.Check().GetShownCount() >= 1; }));
        const size_t told = ClosesTold();
        // With a clock that never steps, only the stop can end the wait.
        run.Check().Close();
        EXPECT_FALSE(run.Check().IsAnimating());
        ASSERT_TRUE(run.WaitEnd());
        EXPECT_EQ(run.Result(), gui::IDCANCEL);
        EXPECT_EQ(ClosesTold(), told + 1);
        run.Check().Close();
        EXPECT_EQ(ClosesTold(), told + 1) << "a second close tells nothing";
    }
}

TEST_F(UpdateCheckWindowTest, WithoutItsPicturesTheWindowKeepsItsSizeAndPlacesNothing) {
    // A module that holds other pictures only.
    plat::Module module;
    ASSERT_TRUE(module.Load(KELDO_TEST_MODULE_DIR, "guiresources.dll")) << module.GetPath();
    const gui::ModuleInstance pictures = gui::GetModuleInstance(module);
    ASSERT_NE(pictures, nullptr);
    global->SetInstanceHandle(pictures);
    LogCapture log;
    CheckRun run(owner.Handle(), global.get(), true);
    ASSERT_TRUE(run.WaitShown());
    // Each part without its pictures is left out, and says so.
    for (const char* line : {"title immage ,close immage or background immage is not exisit", "close button is null",
                             "body immage or confirm button immage is not exist"})
        EXPECT_TRUE(guitest::PumpUntil([&] { return log.Count(line) > 0; })) << line;
    const gui::Rect window = ScreenRect(run.Check().GetHwnd());
    EXPECT_NE(window.Width(), 301);
    EXPECT_GT(window.Width(), 0);
    EXPECT_EQ(run.Check().GetTitleRect(), gui::Rect{});
    EXPECT_EQ(run.Check().GetCloseRect(), gui::Rect{});
    EXPECT_EQ(run.Check().GetConfirmRect(), gui::Rect{});
    EXPECT_TRUE(run.Check().IsAnimating());
    run.Check().Close();
    ASSERT_TRUE(run.WaitEnd());
}

TEST_F(UpdateCheckWindowTest, TheBodyGainsADotEachSecondAndIsBareAfterSix) {
    CheckRun run(owner.Handle(), global.get(), false);
    ASSERT_TRUE(run.WaitShown());
    DlgCheck& check = run.Check();
    // Eight seconds of the real clock, read from what the window painted.
    ASSERT_TRUE(guitest::PumpUntil([&] { return check.GetPaintedTexts().size() >= 8; }, 60000));
    std::vector<std::string> painted;
    for (const StdString& text : check.GetPaintedTexts()) painted.push_back(WideToUtf8(text));
    painted.resize(8);
    const std::string base = WideToUtf8(Base());
    EXPECT_EQ(painted, (std::vector<std::string>{base, base + ".", base + "..", base + "...", base + "....",
                                                 base + ".....", base + "......", base}));
    const unsigned long xid = gui::GetXWindowId(check.GetHwnd());
    guitest::SaveWindowScreenshot("update-check-checking", xid);
    // The seed was not fetched: the title and the two lines of state 2.
    check.SetState(DlgCheck::kSeedError);
    ASSERT_TRUE(guitest::PumpUntil([&] { return check.GetConfirmPaints() >= 1; }));
    const std::string reason = WideToUtf8(global->GetText(u"upgrade.download.hint.reason") +
                                          global->GetText(u"upgrade.download.hint.net.error.reason"));
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(WideToUtf8(check.GetPaintedTexts().back()).compare(0, reason.size(), reason), 0);
    ASSERT_TRUE(guitest::PumpUntil([&] {
        return gui::GetWindowText(check.GetHwnd()) == global->GetText(u"upgrade.download.hint.seed.error.title");
    }));
    gui::FlushDisplay();
    guitest::SaveWindowScreenshot("update-check-seed-error", xid);
    check.Close();
    ASSERT_TRUE(run.WaitEnd());
}

TEST_F(UpdateCheckWindowTest, TheConfirmButtonOnlyComesWithTheOutcome) {
    CheckRun run(owner.Handle(), global.get(), true);
    ASSERT_TRUE(run.WaitShown());
    DlgCheck& check = run.Check();
    const gui::Rect window = ScreenRect(check.GetHwnd());
    const gui::Rect confirm = check.GetConfirmRect().Offset(window.left, window.top);
    const gui::Rect close = check.GetCloseRect().Offset(window.left, window.top);
    const gui::Point onConfirm{confirm.left + confirm.Width() / 2, confirm.top + confirm.Height() / 2};
    const gui::Point onClose{close.left + close.Width() / 2, close.top + close.Height() / 2};
    // Checking: a click on the confirm button's place does nothing (the
    // hover of the close button, a later event, shows it was read).
    ASSERT_TRUE(guitest::MoveMouse(onConfirm.x, onConfirm.y) && guitest::Click(1));
    ASSERT_TRUE(guitest::MoveMouse(onClose.x, onClose.y));
    ASSERT_TRUE(guitest::PumpUntil([&] { return check.IsCloseHot(); }));
    EXPECT_EQ(ClosesTold(), 0u);
    EXPECT_EQ(check.GetConfirmPaints(), 0u);
    // No update needed: drawn, and a click on it closes.
    check.SetState(DlgCheck::kNoUpdate);
    ASSERT_TRUE(guitest::PumpUntil([&] { return check.GetConfirmPaints() >= 1; }));
    EXPECT_EQ(WideToUtf8(check.GetPaintedTexts().back()), WideToUtf8(global->GetText(u"upgrade.hint.no.need.update")));
    gui::FlushDisplay();
    guitest::SaveWindowScreenshot("update-check-no-update", gui::GetXWindowId(check.GetHwnd()));
    ASSERT_TRUE(guitest::MoveMouse(onConfirm.x, onConfirm.y) && guitest::Click(1));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_EQ(run.Result(), gui::IDCANCEL);
    EXPECT_EQ(ClosesTold(), 1u);
}

TEST_F(UpdateCheckWindowTest, OnlyAPressAndAReleaseOnTheCloseButtonClose) {
    CheckRun run(owner.Handle(), global.get(), true);
    ASSERT_TRUE(run.WaitShown());
    DlgCheck& check = run.Check();
    const gui::WindowHandle hwnd = check.GetHwnd();
    auto onClose = [&] {
        const gui::Rect close = check.GetCloseRect().Offset(ScreenRect(hwnd).left, ScreenRect(hwnd).top);
        return gui::Point{close.left + close.Width() / 2, close.top + close.Height() / 2};
    };
    auto onBody = [&] {
        const gui::Rect body = check.GetContentRect().Offset(ScreenRect(hwnd).left, ScreenRect(hwnd).top);
        return gui::Point{body.left + 40, body.top + 20};
    };
    // Pressed on the close button, released on the body.
    gui::Point p = onClose(), q = onBody();
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(q.x, q.y) && guitest::MouseUp(1));
    ASSERT_TRUE(guitest::MoveMouse(q.x + 5, q.y) && guitest::MoveMouse(p.x, p.y));
    ASSERT_TRUE(guitest::PumpUntil([&] { return check.IsCloseHot(); }));
    EXPECT_EQ(ClosesTold(), 0u);
    // Pressed on the body, released over the close button: the press drags
    // the window along instead.
    const gui::Rect before = ScreenRect(hwnd);
    q = onBody();
    ASSERT_TRUE(guitest::MoveMouse(q.x, q.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(q.x + 30, q.y + 10));
    // The drag follows the pointer once it has begun: it keeps moving
    // (one pixel and back) until the window stands where it leads.
    int wiggle = 0;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        const gui::Rect now = ScreenRect(hwnd);
        if (now.left == before.left + p.x - q.x && now.top == before.top + p.y - q.y) return true;
        guitest::MoveMouse(p.x + (wiggle++ % 2), p.y);
        return false;
    })) << ScreenRect(hwnd).left << "," << ScreenRect(hwnd).top << " from " << before.left << "," << before.top;
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_EQ(ClosesTold(), 0u);
    EXPECT_TRUE(guitest::IsShownOnScreen(gui::GetXWindowId(hwnd)));
    // Pressed and released on it: closed, and the owner told.
    p = onClose();
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y) && guitest::Click(1));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_EQ(ClosesTold(), 1u);
}

}  // namespace
