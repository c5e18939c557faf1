// The update program as a person meets it, on the test's own display: the
// real KeldoVersion of a software-update package (signed with the test's
// key, with plug-in packages beside it) over a fixture installation, the
// shell's window double (keldomsg listen) and the shell's program double
// (the companion double, which records its start), real clicks and keys
// through xdotool, and screenshots of the three states under
// build/ui-screenshots/.
//
// The backup phase is held in the data conversion (the package's account
// library waits for a file the test makes), the update phase in a plug-in's
// version program (likewise), so that each state stands still while the
// test looks at it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "KeldoVersion/src/DlgMain.h"
#include "desktop/ListeningWindow.h"
#include "platform/ChildProcess.h"
#include "platform/WindowMessage.h"
#include "support/GuiHarness.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

constexpr int kWaitMs = 120000;
// The window's parts, as its pictures lay it out.
const gui::Rect kClose{491, 12, 503, 24};
const gui::Rect kRetry{352, 329, 422, 357};
const gui::Rect kCancel{432, 329, 502, 357};
const gui::Rect kHint{16, 204, 502, 220};
constexpr uint32_t kBandBlue = 0x1A86CF;
constexpr uint32_t kFrameBlue = 0x0175BA;

gui::Point Middle(const gui::Rect& r) {
    return gui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_key.Ok());
        ASSERT_TRUE(m_shell.Start("KELDO_VELL_CLASS_NAME"));
        // The shell the update starts again: it records its start and ends.
        std::error_code ec;
        fs::create_hard_link(std::string(KELDO_BIN_DIR) + "/test_companion_double", Root() + "KeldoVell", ec);
        if (ec) fs::copy_file(std::string(KELDO_BIN_DIR) + "/test_companion_double", Root() + "KeldoVell");
        // A program of the installation that runs until the update ends it.
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/version_sleeper", Root() + "tool");
        chmod((Root() + "tool").c_str(), 0755);
        ASSERT_TRUE(m_tool.Start({Root() + "tool"}));
        m_inst.Write("docs/guide.txt", "guide 1.0");
        m_inst.InstalledPlugin("myplugin", "myplugin", "1.0", {{"lib.txt", "old"}});

        // The new version: its own update program and account library, a
        // replaced document and program, and its status file.
        m_program = m_inst.SoftwarePackage("V2.0");
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/KeldoVersion", m_program + "KeldoVersion");
        chmod((m_program + "KeldoVersion").c_str(), 0755);
        fs::copy_file(KELDO_TEST_RECORDING_ACCOUNT, m_program + "libAccountInfo.so");
        Put(m_program + "fonts/keldo-fonts.conf", ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/fonts/keldo-fonts.conf"));
        Put(m_program + "docs/guide.txt", "guide 2.0");
        Put(m_program + "tool", "#!/bin/sh\n", 0755);
        Put(m_program + "appearance/upgrade.xml", Installation::StatusXml("V2.0", "0", ""));
        Put(m_program + "appearance/filelist.ini",
            "[common]\nKeldoVersion\nlibAccountInfo.so\nappearance\\filelist.ini\nappearance\\upgrade.xml\n"
            "docs\\guide.txt\nfonts\\keldo-fonts.conf\ntool\n[backup]\nappearance\\\n");
        // A newer plug-in, and a package whose version program holds the
        // update until the test lets it go.
        m_inst.PluginPackage("P1", "myplugin", "myplugin", "2.0", {{"lib.txt", "new"}});
        m_inst.PluginPackage("P1", "holder", "holder", "1.0",
                             {{"version", "#!/bin/sh\necho started >> '" + Outside() + "holder.log'\nwhile [ ! -e '" +
                                              UpdateRelease() + "' ]; do sleep 0.05; done\n"}});
    }
    void TearDown() override {
        // Whatever still waits goes on and ends.
        Put(BackupRelease(), "");
        Put(UpdateRelease(), "");
        if (m_run.IsRunning() && m_run.Wait(kWaitMs) != plat::WaitResult::kSignalled) m_run.Terminate();
        m_tool.Terminate();
    }

    std::string Root() const { return m_inst.Root(); }
    std::string Outside() const { return m_inst.Outside(); }
    std::string BackupRelease() const { return Outside() + "release-backup"; }
    std::string UpdateRelease() const { return Outside() + "release-update"; }

    // The packages signed as the maker signs them.
    void Sign() {
        ASSERT_TRUE(m_inst.Sign(m_program));
        ASSERT_TRUE(m_inst.SignPlugins());
    }
    // The phases run on without stopping.
    void DoNotHold() {
        Put(BackupRelease(), "");
        Put(UpdateRelease(), "");
    }

    // Starts the package's update program as the upgrade program does, and
    // waits for its window on the screen, painted.
    void StartAndFindWindow() {
        ASSERT_TRUE(m_run.Start({m_program + "KeldoVersion", "-u"}));
        ASSERT_TRUE(guitest::PumpUntil([&] { return (m_hwnd = plat::FindWindow(DlgMain::kClassName, nullptr)) != 0; },
                                       kWaitMs))
            << "no update window";
        m_xwin = guitest::XWindowOfHandle(m_hwnd, kWaitMs);
        ASSERT_NE(m_xwin, 0u);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(m_xwin); }, kWaitMs));
        ASSERT_TRUE(WaitForPixel(300, 5, [](uint32_t c) { return c == kBandBlue; })) << "the band is not painted";
    }

    gui::Point Origin() const { return guitest::XWindowOrigin(m_xwin); }
    // A pixel of the screen at a point of the window.
    uint32_t Pixel(int x, int y) const {
        const gui::Point o = Origin();
        return guitest::ScreenPixel(o.x + x, o.y + y);
    }
    bool WaitForPixel(int x, int y, const std::function<bool(uint32_t)>& is) const {
        return guitest::PumpUntil([&] { return is(Pixel(x, y)); }, kWaitMs);
    }
    // The pixels of an area of the window that pass the test.
    int CountPixels(const gui::Rect& area, const std::function<bool(uint32_t)>& is) const {
        const gui::Point o = Origin();
        int n = 0;
        for (uint32_t c : guitest::ScreenPixels(area.Offset(o.x, o.y))) n += is(c);
        return n;
    }
    std::string Screenshot(const std::string& name) const {
        const gui::Point o = Origin();
        return guitest::SaveScreenshot("version-" + name, gui::Rect{o.x - 8, o.y - 8, o.x + 526, o.y + 376},
                                       "ui-screenshots");
    }

    // The error page: its close cross is hot (white on the band), and the
    // reason's red line stands above the hint band.
    bool WaitForErrorPage() const {
        return WaitForPixel(Middle(kClose).x, Middle(kClose).y, [](uint32_t c) { return Red(c) > 230 && Green(c) > 230; }) &&
               guitest::PumpUntil([&] { return CountPixels(ReasonRows(), IsReasonRed) > 20; }, kWaitMs);
    }
    static bool IsReasonRed(uint32_t c) { return Red(c) > 120 && Red(c) - Green(c) > 60 && Red(c) - Blue(c) > 60; }
    static bool IsHintGrey(uint32_t c) {
        return Red(c) < 160 && std::abs(Red(c) - Green(c)) < 20 && std::abs(Green(c) - Blue(c)) < 20;
    }
    static gui::Rect ReasonRows() { return gui::Rect{kHint.left, kHint.top - 60, kHint.right, kHint.top}; }

    // Real input at points of the window.
    bool MoveTo(gui::Point p) const {
        const gui::Point o = Origin();
        return guitest::MoveMouse(o.x + p.x, o.y + p.y);
    }
    bool ClickAt(gui::Point p) const { return MoveTo(p) && guitest::Click(1); }
    bool Key(const std::string& key) const {
        return guitest::Xdotool({"windowfocus", "--sync", std::to_string(m_xwin)}) && guitest::Xdotool({"key", key});
    }
    // A drag with the left button from a point of the window by (dx, dy),
    // in small steps as a hand moves.
    bool Drag(gui::Point from, int dx, int dy) const {
        if (!MoveTo(from) || !guitest::MouseDown(1)) return false;
        const gui::Point start = Origin();
        bool ok = true;
        for (int i = 1; i <= 4 && ok; ++i)
            ok = guitest::MoveMouse(start.x + from.x + dx * i / 4, start.y + from.y + dy * i / 4);
        return guitest::MouseUp(1) && ok;
    }

    unsigned int ExitCode() {
        EXPECT_EQ(m_run.Wait(kWaitMs), plat::WaitResult::kSignalled) << "the update program did not end";
        unsigned int code = 999;
        m_run.GetExitCode(&code);
        return code;
    }
    bool WindowGone() const {
        return guitest::PumpUntil([&] { return !plat::IsWindow(m_hwnd); }, kWaitMs);
    }
    // keldomsg as another program: message 2026 to the window.
    bool Post2026() const {
        std::string out;
        unsigned int code = 1;
        return plat::RunForOutput({std::string(KELDO_BIN_DIR) + "/keldomsg", "post", std::to_string(m_hwnd),
                                   std::to_string(DlgMain::kEndMessage), "0", "0"},
                                  kWaitMs, &out, &code) &&
               code == 0;
    }

    // How often the shell's window was asked to exit so far.
    int ShellExitRequests() {
        for (const std::string& m : m_shell.Messages()) m_shellExits += m == "post msg=3026 w=0 l=0";
        return m_shellExits;
    }
    // The starts of the shell's double, each with its arguments (the
    // program first).
    std::vector<std::vector<std::string>> ShellStarts() const {
        std::vector<std::vector<std::string>> starts;
        std::istringstream record(ReadAll(Root() + "KeldoVell.record"));
        for (std::string line; std::getline(record, line);) {
            const size_t blank = line.find(' ');
            if (blank == std::string::npos) continue;
            const std::string event = line.substr(blank + 1);
            if (event == "start") starts.emplace_back();
            else if (event.rfind("arg ", 0) == 0 && !starts.empty()) starts.back().push_back(event.substr(4));
        }
        return starts;
    }
    // The update starts the shell without waiting for it: its double's
    // record comes when it has run.
    std::vector<std::vector<std::string>> WaitForShellStart() const {
        guitest::PumpUntil([&] { return ReadAll(Root() + "KeldoVell.record").find(" end") != std::string::npos; },
                           kWaitMs);
        return ShellStarts();
    }
    bool WaitForFileText(const std::string& path, const std::string& text) const {
        return guitest::PumpUntil([&] { return ReadAll(path).find(text) != std::string::npos; }, kWaitMs);
    }
    // The installation as the test can compare it: the log, the backup and
    // the shell double's record left out.
    std::map<std::string, std::string> Tree() const {
        return TreeState(Root(), {"log", "old_version/backup", "KeldoVell.record"});
    }

    desktoptest::PrivateRuntime m_runtime;
    ScopedEnv m_libraries{"LD_LIBRARY_PATH", KELDO_BIN_DIR};
    SigningKey m_key;
    Installation m_inst{m_key};
    ScopedEnv m_accountRecord{"KELDO_TEST_ACCOUNT_RECORD", (m_inst.Outside() + "account.log").c_str()};
    ScopedEnv m_accountHold{"KELDO_TEST_ACCOUNT_HOLD", (m_inst.Outside() + "release-backup").c_str()};
    desktoptest::ListeningWindow m_shell;
    plat::ChildProcess m_tool;
    plat::ChildProcess m_run;
    std::string m_program;
    plat::WindowHandle m_hwnd = 0;
    unsigned long m_xwin = 0;
    int m_shellExits = 0;
};

TEST_F(UpdateWindowTest, AWholeRunClosesBacksUpReplacesUpdatesThePluginsAndStartsTheShell) {
    Sign();
    StartAndFindWindow();

    // State 0, held in the data conversion: the programs were closed and
    // the backup written.
    ASSERT_TRUE(WaitForFileText(Outside() + "account.log", "ConvertDataForUpgrade"));
    EXPECT_EQ(ShellExitRequests(), 1);
    EXPECT_EQ(m_tool.Wait(kWaitMs), plat::WaitResult::kSignalled) << "the installation's program still runs";
    EXPECT_TRUE(m_inst.Has("old_version/backup/V1.0.zip"));
    ASSERT_TRUE(WaitForPixel(490, 243, [](uint32_t c) { return Red(c) < 120; })) << "the bar is not full";
    Screenshot("state0-backup");
    // The title band at the top, the title white in it, the banner below;
    // the bar full with its head at its end; the corner cut off.
    EXPECT_EQ(Pixel(300, 5), kBandBlue);
    EXPECT_GT(CountPixels(gui::Rect{15, 8, 200, 32}, [](uint32_t c) { return c == 0xFFFFFF; }), 20);
    EXPECT_NE(Pixel(300, 45), kBandBlue);
    EXPECT_GT(Red(Pixel(497, 243)), Red(Pixel(490, 243)));
    EXPECT_LT(Red(Pixel(490, 243)), 120);
    EXPECT_EQ(Pixel(259, 366), kFrameBlue);
    EXPECT_NE(Pixel(0, 0), kFrameBlue);
    EXPECT_NE(Pixel(0, 0), kBandBlue);
    EXPECT_EQ(Pixel(0, 0), guitest::ScreenPixel(Origin().x - 4, Origin().y - 4));

    // A second update program leaves with 254 and the first runs on.
    {
        plat::ChildProcess second;
        ASSERT_TRUE(second.Start({m_program + "KeldoVersion", "-u"}));
        ASSERT_EQ(second.Wait(kWaitMs), plat::WaitResult::kSignalled);
        unsigned int code = 0;
        second.GetExitCode(&code);
        EXPECT_EQ(code, 254u);
        EXPECT_TRUE(m_run.IsRunning());
        EXPECT_TRUE(plat::IsWindow(m_hwnd));
    }

    // Escape does nothing while the backup runs; the band drags the window
    // (what comes after the key shows it was handled, and the window is
    // still there), a drag from the close button does not.
    ASSERT_TRUE(Key("Escape"));
    const gui::Point before = Origin();
    ASSERT_TRUE(Drag(gui::Point{250, 20}, 60, 40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Origin() == gui::Point{before.x + 60, before.y + 40}; }, kWaitMs))
        << Origin().x << "," << Origin().y;
    ASSERT_TRUE(Drag(Middle(kClose), -120, 50));
    ASSERT_TRUE(Drag(gui::Point{250, 20}, -60, -40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Origin() == before; }, kWaitMs)) << Origin().x << "," << Origin().y;
    EXPECT_TRUE(m_run.IsRunning());

    // State 1, held in the version program.
    Put(BackupRelease(), "");
    ASSERT_TRUE(WaitForFileText(Outside() + "holder.log", "started"));
    ASSERT_TRUE(WaitForPixel(490, 243, [](uint32_t c) { return Red(c) > 200; })) << "the bar did not start again";
    Screenshot("state1-update");
    EXPECT_GT(CountPixels(kHint, IsHintGrey), 20);
    EXPECT_EQ(CountPixels(ReasonRows(), IsReasonRed), 0);
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Drag(gui::Point{250, 20}, 20, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Origin() == gui::Point{before.x + 20, before.y + 10}; }, kWaitMs));
    EXPECT_TRUE(m_run.IsRunning());

    Put(UpdateRelease(), "");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(WindowGone());
    // The new files in place, the plug-in updated, the old one's package
    // and the status file as after an update; the shell started once, with
    // no arguments.
    EXPECT_EQ(m_inst.Read("docs/guide.txt"), "guide 2.0");
    EXPECT_EQ(m_inst.Read("tool"), "#!/bin/sh\n");
    EXPECT_EQ(m_inst.Mode("KeldoVersion"), 0755u);
    EXPECT_EQ(m_inst.Read("plugins/myplugin/lib.txt"), "new");
    EXPECT_FALSE(m_inst.Has("plugins/holder"));
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_EQ(m_inst.Status("last_time"), "0");
    EXPECT_EQ(m_inst.Version(), "V2.0");
    EXPECT_EQ(WaitForShellStart(), (std::vector<std::vector<std::string>>{{Root() + "KeldoVell"}}));
    EXPECT_EQ(ShellExitRequests(), 1);
}

TEST_F(UpdateWindowTest, AFailedBackupShowsTheErrorPageAndRetryRunsEverythingAgain) {
    DoNotHold();
    Sign();
    fs::create_directories(Root() + "old_version/backup");
    auto locked = std::make_unique<ReadOnlyFolder>(Root() + "old_version/backup");
    ASSERT_TRUE(locked->Ok());
    StartAndFindWindow();
    ASSERT_TRUE(WaitForErrorPage());
    Screenshot("state2-backup-failed");
    // The red reason line above the band, the suggestion in it, the two
    // buttons; the pending mark is gone.
    EXPECT_GT(CountPixels(kHint, IsHintGrey), 20);
    for (const gui::Rect& button : {kRetry, kCancel})
        EXPECT_GT(CountPixels(button, [](uint32_t c) { return Blue(c) > 150 && Red(c) < 60; }), 10);
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_EQ(ShellExitRequests(), 1);
    EXPECT_TRUE(ShellStarts().empty());

    // A press on Retry that is released elsewhere, or one pixel on, is no
    // click (a retry while the folder is locked would ask the shell to exit
    // a third time).
    ASSERT_TRUE(MoveTo(Middle(kRetry)) && guitest::MouseDown(1));
    ASSERT_TRUE(MoveTo(gui::Point{Middle(kRetry).x, Middle(kRetry).y - 60}) && guitest::MouseUp(1));
    ASSERT_TRUE(MoveTo(Middle(kRetry)) && guitest::MouseDown(1));
    ASSERT_TRUE(MoveTo(gui::Point{Middle(kRetry).x + 1, Middle(kRetry).y}) && guitest::MouseUp(1));

    // Writable again, a real click retries the whole run: the programs are
    // closed again and the backup has the same name.
    locked.reset();
    ASSERT_TRUE(ClickAt(Middle(kRetry)));
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(ShellExitRequests(), 2);
    std::vector<std::string> backups;
    for (const auto& e : fs::directory_iterator(Root() + "old_version/backup")) backups.push_back(e.path().filename());
    EXPECT_EQ(backups, std::vector<std::string>{"V1.0.zip"});
    EXPECT_EQ(m_inst.Read("docs/guide.txt"), "guide 2.0");
    EXPECT_EQ(WaitForShellStart(), (std::vector<std::vector<std::string>>{{Root() + "KeldoVell"}}));
}

TEST_F(UpdateWindowTest, OnTheErrorPageCancelTheCloseButtonEscapeAndTheWindowManagersCloseEndWithoutTheShell) {
    DoNotHold();
    Sign();
    fs::create_directories(Root() + "old_version/backup");
    ReadOnlyFolder locked(Root() + "old_version/backup");
    ASSERT_TRUE(locked.Ok());
    const char* ways[] = {"Cancel", "the close button", "Escape", "the window manager's close"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        m_inst.SetStatus("V1.0", "1", "old_version/V2.0/files/Keldo Vell/bin/KeldoVersion");
        StartAndFindWindow();
        ASSERT_TRUE(WaitForErrorPage());
        const std::string w = way;
        if (w == "Cancel")
            ASSERT_TRUE(ClickAt(Middle(kCancel)));
        else if (w == "the close button")
            ASSERT_TRUE(ClickAt(Middle(kClose)));
        else if (w == "Escape")
            ASSERT_TRUE(Key("Escape"));
        else
            ASSERT_TRUE(guitest::SendDeleteWindow(m_xwin));
        EXPECT_EQ(ExitCode(), 0u);
        EXPECT_TRUE(ShellStarts().empty());
        EXPECT_EQ(m_inst.Status("status"), "0");
        EXPECT_EQ(m_inst.Read("docs/guide.txt"), "guide 1.0");
    }
}

TEST_F(UpdateWindowTest, APackageWhoseSignatureFailsShowsTheUpdateErrorAndChangesNothing) {
    DoNotHold();
    Sign();
    // One byte more after the maker signed it.
    Put(m_program + "docs/guide.txt", "guide 2.0!");
    const auto before = Tree();
    StartAndFindWindow();
    ASSERT_TRUE(WaitForErrorPage());
    Screenshot("state2-update-failed");
    EXPECT_GT(CountPixels(gui::Rect{kHint.left, kHint.top - 60, kHint.right, kHint.bottom}, IsHintGrey), 20);
    // Nothing was closed, backed up or copied; the page names the file.
    EXPECT_EQ(ShellExitRequests(), 0);
    EXPECT_TRUE(m_tool.IsRunning());
    EXPECT_FALSE(m_inst.Has("old_version/backup"));
    const std::string log = m_inst.Read("log/system.log");
    EXPECT_NE(log.find("SoftUpdate: update files failed"), std::string::npos) << log;
    EXPECT_NE(log.find("docs/guide.txt"), std::string::npos) << log;
    ASSERT_TRUE(ClickAt(Middle(kCancel)));
    EXPECT_EQ(ExitCode(), 0u);
    auto after = Tree();
    // Only the pending mark went.
    EXPECT_EQ(m_inst.Status("status"), "0");
    after.erase("appearance/upgrade.xml");
    auto expected = before;
    expected.erase("appearance/upgrade.xml");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(ShellStarts().empty());
}

TEST_F(UpdateWindowTest, ACopyThatFailsHalfwayIsRolledBackShowsTheErrorAnd2026EndsThePage) {
    DoNotHold();
    Sign();
    const auto before = Tree();
    // The package's document cannot take its place: the copies before it
    // and the plug-in work are undone.
    ReadOnlyFolder locked(Root() + "docs");
    ASSERT_TRUE(locked.Ok());
    StartAndFindWindow();
    ASSERT_TRUE(WaitForErrorPage());
    Screenshot("state2-copy-failed");
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_TRUE(m_inst.Has("old_version/backup/V1.0.zip"));
    // Message 2026 from another program ends the error page.
    ASSERT_TRUE(Post2026());
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(WindowGone());
    auto after = Tree();
    after.erase("appearance/upgrade.xml");
    auto expected = before;
    expected.erase("appearance/upgrade.xml");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(m_inst.Read("plugins/myplugin/lib.txt"), "old");
    EXPECT_TRUE(ShellStarts().empty());
}

TEST_F(UpdateWindowTest, Message2026WhileTheBackupRunsClosesTheWindowAndNothingIsUpdated) {
    Put(UpdateRelease(), "");
    Sign();
    const auto before = Tree();
    StartAndFindWindow();
    ASSERT_TRUE(WaitForFileText(Outside() + "account.log", "ConvertDataForUpgrade"));
    ASSERT_TRUE(Post2026());
    // The window goes at once; the program ends once its worker has.
    EXPECT_TRUE(WindowGone());
    EXPECT_TRUE(m_run.IsRunning());
    Put(BackupRelease(), "");
    EXPECT_EQ(ExitCode(), 0u);
    // The installation stays the old one, still with its pending update.
    EXPECT_EQ(Tree(), before);
    EXPECT_TRUE(ShellStarts().empty());
    EXPECT_FALSE(fs::exists(Outside() + "holder.log"));
}

TEST_F(UpdateWindowTest, Message2026DuringTheUpdateClosesTheWindowAndTheRunIsUndone) {
    Put(BackupRelease(), "");
    Sign();
    const auto before = Tree();
    StartAndFindWindow();
    ASSERT_TRUE(WaitForFileText(Outside() + "holder.log", "started"));
    ASSERT_TRUE(Post2026());
    EXPECT_TRUE(WindowGone());
    EXPECT_TRUE(m_run.IsRunning());
    // The version program ends; the worker stops before the next file and
    // undoes what the run changed.
    Put(UpdateRelease(), "");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(m_inst.Read("plugins/myplugin/lib.txt"), "old");
    EXPECT_TRUE(ShellStarts().empty());
    EXPECT_NE(m_inst.Read("log/system.log").find("SoftUpdate: the update is stopped"), std::string::npos);
}

}  // namespace
