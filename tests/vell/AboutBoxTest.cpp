// The about box under Xvfb with real input: it runs on a thread of its own
// as the shell's main thread runs it, and the test reads and drives it from
// outside: the program's background where the skin has none and the skin's
// where it has one, the close button (a release there after a press
// elsewhere does not close, a press and release closes with IDOK), the
// licence box that scrolls with the wheel and stays empty without
// license.txt, and a drag on the title. Then the skin change's road: copy
// 2042 to the real main dialog (the shell's thread in the about box's
// loop) sends 2127 to a KeldoWisp listener and re-skins the open box.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dlg/DlgAbout.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/NamedMutex.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "shell/main/MainDialogWindow.h"
#include "support/GuiHarness.h"
#include "support/ImageFiles.h"
#include "support/RecordingWindow.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

bool Bluish(uint32_t c) {
    return (c & 0xFF) > 0x90 && ((c >> 16) & 0xFF) < 0x60;
}
bool Reddish(uint32_t c) {
    return ((c >> 16) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40;
}

class AboutBoxTest : public ::testing::Test {
protected:
    VellTestFolders folders;
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<SkinConfigDao> config;
    std::unique_ptr<SkinXmlDao> skin;

    void SetUp() override {
        gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        fs::copy_file(KELDO_SOURCE_DIR "/install/tray_en_us.properties", folders.dir / "tray_en_us.properties");
        WriteAll(folders.dir / "KeldoVell", "");
        global = std::make_unique<GlobalFun>(folders.Exe() + "KeldoVell", folders.registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
        config = std::make_unique<SkinConfigDao>(global.get());
        skin = std::make_unique<SkinXmlDao>(config.get());
        UseSkin("skins/plain/", "<skin><KeldoVell color=\"#102030\"/></skin>");
    }
    void UseSkin(const std::string& folder, const std::string& xml) {
        fs::create_directories(folders.Exe() + folder);
        WriteAll(folders.Exe() + folder + "skin.xml", xml);
        config->SetCurSkinPath(SysToWide(folder));
    }
    // The pixels of the box's area on the screen.
    static std::vector<uint32_t> Area(unsigned long xid, const gui::Rect& r) {
        const gui::Point o = guitest::XWindowOrigin(xid);
        return guitest::ScreenPixels(r.Offset(o.x, o.y));
    }
};

// The box on a thread of its own.
class AboutRun {
public:
    explicit AboutRun(DlgAbout& about) : m_about(about) {
        m_thread = std::thread([this] {
            m_result = m_about.ShowModal();
            m_ended = true;
        });
    }
    ~AboutRun() {
        if (!m_ended) plat::PostMessage(m_about.GetHwnd(), gui::WM_CLOSE, 0, 0);
        m_thread.join();
    }
    unsigned long WaitShown() {
        unsigned long xid = 0;
        guitest::PumpUntil(
            [&] {
                const gui::WindowHandle h = m_about.GetHwnd();
                xid = h ? gui::GetXWindowId(h) : 0;
                // Shown and painted: the close button's white over the band.
                return xid && guitest::IsShownOnScreen(xid) &&
                       (guitest::WindowPixel(xid, m_about.GetCloseRect().left + 3, m_about.GetCloseRect().top + 3) &
                        0xFFFFFF) != 0;
            },
            kWaitMs);
        return xid;
    }
    bool WaitEnd() {
        return guitest::PumpUntil([&] { return m_ended.load(); }, kWaitMs);
    }
    bool Ended() const { return m_ended; }
    int Result() const { return m_result; }

private:
    DlgAbout& m_about;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    int m_result = 0;
};

TEST_F(AboutBoxTest, TheBoxShowsTheProgramsPicturesClosesOnItsButtonAndScrollsItsLicence) {
    std::string licence;
    for (int i = 1; i <= 200; ++i) licence += "Line " + std::to_string(i) + " of the licence text, 许可协议。\n";
    WriteAll(folders.Exe() + "license.txt", licence);
    DlgAbout about(0, global.get(), skin.get());
    AboutRun run(about);
    const unsigned long xid = run.WaitShown();
    ASSERT_NE(xid, 0u);
    // No aboutBkg in the skin: the program's picture 3201 (its blue title
    // band, a white body), 356 x 300.
    gui::Rect window;
    gui::GetWindowRect(about.GetHwnd(), &window);
    EXPECT_EQ(window.Width(), 356);
    EXPECT_EQ(window.Height(), 300);
    EXPECT_TRUE(Bluish(guitest::WindowPixel(xid, 150, 8) & 0xFFFFFF)) << std::hex << guitest::WindowPixel(xid, 150, 8);
    EXPECT_EQ(guitest::WindowPixel(xid, 300, 290) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(about.GetCloseRect(), (gui::Rect{356 - 16 - 7, 7, 356 - 7, 23}));
    EXPECT_EQ(about.GetTextColor(), 0x302010u);
    guitest::SaveWindowScreenshot("about-box", xid);

    // The licence scrolls with the wheel.
    const gui::Rect box = gui::Rect::FromXYWH(20, 64 + 35, 356 - 40, 65);
    const std::vector<uint32_t> top = Area(xid, box);
    const gui::Point o = guitest::XWindowOrigin(xid);
    ASSERT_TRUE(guitest::MoveMouse(o.x + box.left + 50, o.y + box.top + 30));
    ASSERT_TRUE(guitest::Click(5, 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Area(xid, box) != top; }, kWaitMs));
    guitest::SaveWindowScreenshot("about-box-scrolled", xid);
    // A click in the box gives it the keys: Page Down moves on, Ctrl+End to
    // the last line and Ctrl+Home back to the first.
    ASSERT_TRUE(guitest::Click(1));
    const std::vector<uint32_t> wheeled = Area(xid, box);
    ASSERT_TRUE(guitest::Xdotool({"key", "Next"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Area(xid, box) != wheeled; }, kWaitMs));
    ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+End"}));
    ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+Home"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Area(xid, box).size() == top.size() && Area(xid, box) != wheeled; }, kWaitMs));

    // A drag on the title moves the box.
    ASSERT_TRUE(guitest::MoveMouse(o.x + 60, o.y + 12) && guitest::MouseDown(1));
    // In steps until the box follows: the move starts at the first step's
    // message, which the box's thread takes in its own time.
    int k = 0;
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            ++k;
            guitest::MoveMouse(o.x + 60 + 2 * k, o.y + 12 + 2 * k);
            const gui::Point now = guitest::XWindowOrigin(xid);
            return k > 20 && now.x > o.x + 20 && now.y > o.y + 20;
        },
        kWaitMs))
        << guitest::XWindowOrigin(xid).x << "," << guitest::XWindowOrigin(xid).y << " from " << o.x << "," << o.y;
    ASSERT_TRUE(guitest::MouseUp(1));
    // The release ends the move: the box stays where it is after one more
    // move of the pointer, which its hot button then shows.
    const gui::Point moved = guitest::XWindowOrigin(xid);
    const gui::Rect hot = about.GetCloseRect();
    ASSERT_TRUE(guitest::MoveMouse(moved.x + hot.left + 8, moved.y + hot.top + 8));
    ASSERT_TRUE(guitest::PumpUntil([&] { return about.IsCloseHot(); }, kWaitMs));
    EXPECT_EQ(guitest::XWindowOrigin(xid).x, moved.x);
    ASSERT_TRUE(guitest::MoveMouse(moved.x + 150, moved.y + 200));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !about.IsCloseHot(); }, kWaitMs));

    // A press elsewhere released over the close button: still open.
    const gui::Point p = guitest::XWindowOrigin(xid);
    const gui::Rect close = about.GetCloseRect();
    ASSERT_TRUE(guitest::MoveMouse(p.x + 150, p.y + 280) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(p.x + close.left + 8, p.y + close.top + 8) && guitest::MouseUp(1));
    // A move after the release: once the box shows it, the release was taken.
    ASSERT_TRUE(guitest::MoveMouse(p.x + close.left + 10, p.y + close.top + 9));
    EXPECT_TRUE(guitest::PumpUntil([&] { return about.IsCloseHot(); }, kWaitMs)) << "its hot form under the mouse";
    EXPECT_FALSE(run.Ended());
    guitest::SaveWindowScreenshot("about-box-close-hot", xid);
    // A press and release on it: IDOK.
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_EQ(run.Result(), gui::IDOK);
}

TEST_F(AboutBoxTest, TheSkinsBackgroundAndNoLicenceFile) {
    UseSkin("skins/red/", "<skin><aboutBkg name=\"bk.png\"/></skin>");
    WriteAll(folders.Exe() + "skins/red/bk.png", imagefiles::Png(300, 240, std::vector<uint32_t>(300 * 240, 0xFFE00000)));
    DlgAbout about(0, global.get(), skin.get());
    AboutRun run(about);
    const unsigned long xid = run.WaitShown();
    ASSERT_NE(xid, 0u);
    gui::Rect window;
    gui::GetWindowRect(about.GetHwnd(), &window);
    EXPECT_EQ(window.Width(), 300) << "the skin's picture's size";
    EXPECT_TRUE(Reddish(guitest::WindowPixel(xid, 150, 8) & 0xFFFFFF));
    // No license.txt: the box shows nothing but its background.
    const std::vector<uint32_t> box = Area(xid, gui::Rect::FromXYWH(22, 64 + 37, 300 - 40 - 18, 60));
    ASSERT_FALSE(box.empty());
    for (uint32_t c : box) ASSERT_EQ(c, box[0]);
    guitest::SaveWindowScreenshot("about-box-red-skin", xid);
}

// The shell's main thread: its main dialog over a window of that thread,
// then the about box from the tray command, modally.
class ShellThread {
public:
    ShellThread(GlobalFun* global, plat::NamedMutex* mutex) {
        m_thread = std::thread([this, global, mutex] {
            DlgMain dialog(mutex, global);
            const gui::WindowHandle hwnd = shellmain::CreateMainDialogWindow(global->GetInstanceHandle(), dialog);
            global->SetMainWindow(hwnd);
            m_hwnd = hwnd;
            dialog.ShowAbout();
            if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
            m_ended = true;
        });
    }
    ~ShellThread() { m_thread.join(); }
    gui::WindowHandle Main() const { return m_hwnd; }
    bool Ended() const { return m_ended; }

private:
    std::thread m_thread;
    std::atomic<gui::WindowHandle> m_hwnd{0};
    std::atomic<bool> m_ended{false};
};

TEST_F(AboutBoxTest, ASkinChangeToTheMainWindowPreviewsInKeldoWispAndReskinsTheOpenBox) {
    fs::create_directories(folders.Exe() + "skins/red skin");
    WriteAll(folders.Exe() + "skins/red skin/bk.png",
             imagefiles::Png(356, 300, std::vector<uint32_t>(356 * 300, 0xFFE00000)));
    WriteAll(folders.Exe() + "skins/red skin/skin.xml", "<skin><aboutBkg name=\"bk.png\"/></skin>");
    // The shell's own skin configuration over the test's program folder.
    SkinConfigDao::GetInstance()->SetProgram(global.get());
    SkinConfigDao::GetInstance()->SetCurSkinPath(u"skins/plain/");
    RecordingWindow wisp(u"KeldoWisp", u"");
    plat::NamedMutex mutex;
    ASSERT_TRUE(DlgMain::RegisterWindowClass());
    unsigned long xid = 0;
    {
        ShellThread shell(global.get(), &mutex);
        ASSERT_TRUE(guitest::PumpUntil(
            [&] {
                xid = guitest::WaitForVisibleWindowNamed("About Keldo Vell", 200);
                return xid != 0 && shell.Main() != 0;
            },
            kWaitMs));
        ASSERT_TRUE(guitest::PumpUntil([&] { return Bluish(guitest::WindowPixel(xid, 150, 8) & 0xFFFFFF); }, kWaitMs));
        guitest::SaveWindowScreenshot("about-box-before-skin-change", xid);

        ASSERT_TRUE(plat::SendCopyData(shell.Main(), SkinConfigDao::kMainWindowSkinCode,
                                       SkinConfigDao::kMainWindowSkinData, "skins/red skin/"));
        ASSERT_TRUE(wisp.WaitFor("copydata 2127 0 skins/red skin/"));
        EXPECT_EQ(WideToUtf8(SkinConfigDao::GetInstance()->GetCurSkinPath()), "skins/red skin/");
        ASSERT_TRUE(guitest::PumpUntil([&] { return Reddish(guitest::WindowPixel(xid, 150, 8) & 0xFFFFFF); }, kWaitMs));
        guitest::SaveWindowScreenshot("about-box-after-skin-change", xid);
        const gui::Point o = guitest::XWindowOrigin(xid);
        ASSERT_TRUE(guitest::MoveMouse(o.x + 356 - 15, o.y + 15) && guitest::Click(1));
        ASSERT_TRUE(guitest::PumpUntil([&] { return shell.Ended(); }, kWaitMs));
    }
    SkinConfigDao::GetInstance()->SetProgram(nullptr);
}

}  // namespace
