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
    EXPECT_EQ(window.Width(), 360);
    EXPECT_EQ(window.Height(), 200);
    EXPECT_EQ(check.GetTitleRect(), (gui::Rect{1, 1, 359, 39}));
    EXPECT_EQ(check.GetCloseRect(), gui::Rect::FromXYWH(360 - 10 - 16, 15, 16, 16));
    EXPECT_EQ(check.GetContentRect(), (gui::Rect{1, 40, 359, 199}));
    EXPECT_EQ(check.GetConfirmRect(), gui::Rect::FromXYWH(360 - 10 - 80, 200 - 10 - 28, 80, 28));
    // The frame: its colour halfway down the left edge and along the top.
    const unsigned long xid = gui::GetXWindowId(hwnd);
    const uint32_t frame = DlgCheck::kFrameColor & 0xFFFFFF;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        gui::FlushDisplay();
        return (guitest::WindowPixel(xid, 0, 100) & 0xFFFFFF) == frame &&
               (guitest::WindowPixel(xid, 180, 0) & 0xFFFFFF) == frame;
    }));
    EXPECT_EQ(guitest::WindowPixel(xid, 180, 198) & 0xFFFFFF, frame);
    EXPECT_EQ(guitest::WindowPixel(xid, 358, 100) & 0xFFFFFF, frame);
    guitest::SaveWindowScreenshot("settings-update-check", xid);

    // A press and release on the close button's place closes it.
    const gui::Rect close = check.GetCloseRect();
    ASSERT_TRUE(guitest::MoveMouse(window.left + close.left + 8, window.top + close.top + 8) && guitest::Click(1));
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
    CheckRun run(owner.Handle(), global.get(), true);
    ASSERT_TRUE(run.WaitShown());
    const gui::Rect window = ScreenRect(run.Check().GetHwnd());
    EXPECT_NE(window.Width(), 360);
    EXPECT_GT(window.Width(), 0);
    EXPECT_EQ(run.Check().GetTitleRect(), gui::Rect{});
    EXPECT_EQ(run.Check().GetCloseRect(), gui::Rect{});
    EXPECT_EQ(run.Check().GetConfirmRect(), gui::Rect{});
    EXPECT_TRUE(run.Check().IsAnimating());
    run.Check().Close();
    ASSERT_TRUE(run.WaitEnd());
}

}  // namespace
