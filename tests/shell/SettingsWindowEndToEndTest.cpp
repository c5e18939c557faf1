// The settings window on the real KeldoVell and KeldoHS: opened at its
// pages by the messages of other programs, driven by real clicks (its
// navigation, the close button, OK, Cancel and Apply, a drag of its
// title), with the two configuration libraries of the tests installed as
// plug-ins (each writes its calls to calls.txt in its folder), KeldoWisp
// and the desktop as listening doubles, and the restart question as a real
// desktop box answered with keys. The settings library of the
// installation is taken out, so that only the test's libraries add pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DesktopDialog.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/ReadOnlyFolder.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

// The window's geometry from the program's pictures: title bar 860 x 32,
// close button 28 x 22, navigation strip 150 x 530, buttons 72 x 26.
constexpr int kWidth = 860, kHeight = 612;
constexpr int kTitleHeight = 32;
// The centre of the close button: 28 pixels wide at the right edge of 860 gives 860 - 14 = 846.
const gui::Point kClose{846, 14};
// The centres of three buttons 72 wide and 80 apart, which leaves 8 pixels between neighbours.
const gui::Point kOk{656, 591}, kCancel{736, 591}, kApply{816, 591};
// Edges in window coordinates, not a size: the page area is 697 wide and 527 high. The libraries
// get these four numbers in ShowDlg, and the cells of the skin page are counted from the left and
// top ones.
constexpr int kPageLeft = 155, kPageTop = 34, kPageRight = 852, kPageBottom = 561;

// The centre of the k-th navigation item, counted from 0 in the order the pages stand. Items are
// 31 pixels apart and the first begins one pixel above the title bar's lower edge: item 0 is at y
// = 46, item 3 at y = 139. Adding a library page moves the skin page down by one item.
gui::Point NaviItem(int k) {
    return {75, kTitleHeight - 1 + 31 * k + 15};
}

// A file that cannot be opened gives no lines, so a test may poll calls.txt before a library has
// written its first call.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The listeners are up before a test starts the shell, and a test adds its libraries between SetUp
// and Start. After Start the tests send messages to main, click on xwin, and read the outcome from
// the shell's log, the libraries' calls.txt and the listeners.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Remove records a failure when there is nothing to remove, so a changed layout of the
        // installation shows up here.
        in.Remove("plugins/keldohsdll/PlugInConfig.xml");
        wisp = &session.Listen("KeldoWisp");
        desktop = &session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
    }

    // plugins/<name>/ with one of the test libraries and its pages.
    void AddLibrary(const std::string& name, bool lite, const std::string& pages) {
        // The plug-in's description names a .dll while the file beside it is the .so.
        const std::string file = lite ? "libTestConfigLite.so" : "libTestConfig.so";
        fs::create_directories(in.Path("plugins/" + name));
        fs::copy_file(std::string(KELDO_TEST_CONFIG_LIBRARY_DIR) + "/" + file, in.Path("plugins/" + name + "/" + file));
        in.Write("plugins/" + name + "/PlugInConfig.xml",
                 "<plugin id='" + name + "' name='" + name + "' manager='true'>"
                 "<extension point='vell.dlg.configDlg.config'><import plugin='" +
                     std::string(lite ? "TestConfigLite.dll" : "TestConfig.dll") + "'/></extension></plugin>");
        // The page names are separated by "|", in the form Pages() takes them too, so one string
        // can serve both.
        in.Write("plugins/" + name + "/settings.ini", "pages=" + pages + "\n");
    }
    std::vector<std::string> Calls(const std::string& name) const {
        return Lines(in.Path("plugins/" + name + "/calls.txt"));
    }
    // Counts from the file's first line, so the numbers grow over a whole test: they are totals,
    // not calls since the last step. The prefix may stop early: "SaveConfig" counts the saves of
    // both pages of a library.
    size_t CallCount(const std::string& name, const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& line : Calls(name)) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // True as soon as there are at least count calls. Where a call too many would be an error, the
    // tests compare CallCount as well.
    bool WaitForCall(const std::string& name, const std::string& prefix, size_t count = 1) const {
        return WaitUntil([&] { return CallCount(name, prefix) >= count; });
    }
    // Empty when no such call was written.
    std::string LastCall(const std::string& name, const std::string& prefix) const {
        std::string last;
        for (const std::string& line : Calls(name))
            if (line.compare(0, prefix.size(), prefix) == 0) last = line;
        return last;
    }

    // The navigation's pages: the shell's own around the libraries' ones
    // ("A|B"), which stand before the skin page.
    std::string Pages(const std::string& libraries = std::string()) const {
        // Gives the order the tests count items by. With "Maintenance|Test A|Test B" the pages are
        // basic 0, path 1, Maintenance 2, Test A 3, Test B 4 and skin 5; without libraries skin is
        // 2.
        return TrayText(in, u"DlgSetting.statictext.basic.setting") + "|" +
               TrayText(in, u"DlgSetting.statictext.path.setting") + "|" + (libraries.empty() ? "" : libraries + "|") +
               TrayText(in, u"DlgSetting.statictext.skin.setting");
    }
    // The shell through its start continuation, with its pages (when given).
    Program& Start(const std::string& pages) {
        // The checks here are EXPECT and not ASSERT because the method returns a reference, and
        // ASSERT can stand only in a function returning void. A test that cannot go on without the
        // window checks again itself.
        Program& shell = session.StartShell();
        main = WaitForWindow(kMainDialogClass);
        EXPECT_NE(main, 0u) << shell.Output();
        EXPECT_TRUE(in.WaitForLog("DlgMain: start continuation")) << in.Log();
        if (!pages.empty()) {
            EXPECT_TRUE(in.WaitForLog("DlgMain: settings pages [" + pages + "]")) << in.Log();
        }
        // Looked up once: main and xwin belong to this shell and are not renewed when it restarts
        // itself.
        xwin = XWindowOf(main);
        EXPECT_NE(xwin, 0u);
        return shell;
    }
    // The point is relative to the window, whose place is read anew at each click, so clicks still
    // hit after the window was dragged.
    bool Click(gui::Point p) { return ClickAt(xwin, p.x, p.y); }
    // A press at one point released at another, as a person's hand slips.
    bool PressAndRelease(gui::Point down, gui::Point up) {
        // The half-way stop gives the window a movement with the button held: from OK to Cancel it
        // is at x = 696, in the gap between the two.
        const gui::Rect r = XWindowRect(xwin);
        return guitest::MoveMouse(r.left + down.x, r.top + down.y) && guitest::MouseDown(1) &&
               guitest::MoveMouse(r.left + (down.x + up.x) / 2, r.top + (down.y + up.y) / 2) &&
               guitest::MoveMouse(r.left + up.x, r.top + up.y) && guitest::MouseUp(1);
    }
    // The page opened by a message, once the shell has opened it and the
    // window shows it (input sent before could reach the shell first).
    bool Opened(uint32_t message, uint64_t wParam = 0) {
        // Counted before the message is posted: with two openings in the log the wait is for a
        // third line, so an old line cannot pass for the new opening.
        const size_t opened = in.LogCount("DlgMain::ShowSettings [");
        // Shown is not yet painted, so the last condition waits until the window has more than one
        // colour.
        return Post(main, message, wParam) && in.WaitForLog("DlgMain::ShowSettings [", opened + 1) &&
               WaitUntilShown(xwin) && WaitUntil([&] { return ShowsPainting(xwin); });
    }

    // Must stay the first member: in is a reference taken from it, and the members are initialised
    // in the order they are declared.
    ShellSession session;
    Installation& in = session.Install();
    // Both listeners belong to the session, these are plain pointers to them.
    ListenWindow* wisp = nullptr;
    ListenWindow* desktop = nullptr;
    plat::WindowHandle main = 0;
    unsigned long xwin = 0;
};

}  // namespace

// The blocks share one shell and their order matters: the first needs a dialog that has not been
// opened yet, which can't be had again after the second.
TEST_F(SettingsWindow, TheShellsOwnPagesOpenAtTheirMessagesAndTheCloseButtonCloses) {
    Start(Pages());
    {
        SCOPED_TRACE("shown before it was opened, the dialog hides itself at its first paint");
        ASSERT_TRUE(Post(main, WM_VELL_SHOW_MAIN, 0));
        ASSERT_TRUE(in.WaitForLog("DlgMain: not opened as the settings window, hidden")) << in.Log();
        EXPECT_TRUE(WaitUntilShown(xwin, false));
    }
    {
        SCOPED_TRACE("4032 names a page no library offers: the window opens at the basic page");
        // Compared again after the opening: an equal count shows that no page was selected by the
        // message, so the window stands at the page it begins with.
        const size_t selected = in.LogCount("DlgMain: settings page [");
        ASSERT_TRUE(Opened(WM_VELL_OPEN_SETTINGS)) << in.Log();
        EXPECT_TRUE(in.WaitForLog("DlgMain::ShowSettings [1]"));
        EXPECT_EQ(in.LogCount("DlgMain: settings page ["), selected);
        const gui::Rect r = XWindowRect(xwin);
        EXPECT_EQ(r.Width(), kWidth);
        EXPECT_EQ(r.Height(), kHeight);
        Screenshot("settings-basic", xwin);
    }
    {
        SCOPED_TRACE("4122 and 4124 open it at the path and the skin page");
        ASSERT_TRUE(Opened(WM_VELL_PATH_SETTINGS));
        // The number in the log is the page's index, counted like the navigation items. No library
        // adds pages here, so path is 1 and skin is 2.
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings page [1]")) << in.Log();
        ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
        Screenshot("settings-path", xwin);
        ASSERT_TRUE(Opened(WM_VELL_SKIN_SETTINGS_PAGE));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings page [2]")) << in.Log();
        Screenshot("settings-skin", xwin);
    }
    {
        SCOPED_TRACE("a click on a navigation item shows its page");
        // The skin page is showing from the block before, so this click really changes the page.
        ASSERT_TRUE(Click(NaviItem(0)));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings page [0]")) << in.Log();
    }
    {
        SCOPED_TRACE("the close button in the title bar closes, telling KeldoWisp to drop a preview");
        ASSERT_TRUE(Click(kClose));
        EXPECT_TRUE(WaitUntilShown(xwin, false));
        // The blank at the end of the prefix keeps a longer number that begins with 2126 from
        // matching.
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2126 ")) << in.Log();
        EXPECT_TRUE(in.WaitForLog("DlgMain: settings Cancel"));
    }
}

// One shell goes through all blocks and the calls add up: testb's SaveConfig is seen once after
// Apply and twice after OK. A block put in between changes the numbers the later ones expect.
TEST_F(SettingsWindow, LibraryPagesApplyOkAndTheRestartQuestion) {
    AddLibrary("testa", false, "Maintenance|Test A");
    AddLibrary("testb", true, "Test B");
    Program& shell = Start(Pages("Maintenance|Test A|Test B"));
    {
        SCOPED_TRACE("the libraries were loaded and initialised at the start, the maintenance page told the server");
        const std::vector<std::string> a = Calls("testa");
        // Guards the four accesses below, which would otherwise read past the end of a short list.
        ASSERT_GE(a.size(), 4u);
        EXPECT_EQ(a[0], "InitResource " + in.Root());
        EXPECT_EQ(a[1], "InitOutline");
        EXPECT_EQ(a[2], "LoadConfig module");
        EXPECT_EQ(a[3], "GetInterfaceList");
        // Waited for apart from the first four, as its place in the list is not fixed. The port is
        // compared with the one the server wrote to the log.
        ASSERT_TRUE(WaitForCall("testa", "InitServerIpAndPort ")) << in.Log();
        EXPECT_EQ(LastCall("testa", "InitServerIpAndPort "),
                  "InitServerIpAndPort localhost " + std::to_string(in.ServerPort()));
        // Two libraries, one failure: testa recorded its LoadConfig above, so the library without
        // that function is testb's lite one.
        EXPECT_EQ(in.LogCount("GetProcAddress [LoadConfig] failed, LastError is ["), 1u) << in.Log();
    }
    {
        SCOPED_TRACE("opened from the tray menu: each library refreshes each page, Apply is disabled");
        ASSERT_TRUE(Opened(WM_VELL_MENU_SETTINGS)) << in.Log();
        // Three library pages in all, and a library is called for the other's pages too: 3 calls
        // in each file. The waits accept more than 3, the comparisons below do not.
        ASSERT_TRUE(WaitForCall("testa", "RefreshData ", 3));
        ASSERT_TRUE(WaitForCall("testb", "RefreshData ", 3));
        EXPECT_EQ(CallCount("testa", "RefreshData "), 3u);
        EXPECT_EQ(CallCount("testb", "RefreshData "), 3u);
        Screenshot("settings-apply-disabled", xwin);
        // Nothing can be waited for after a click that must do nothing. The next block checks it,
        // once a later click has had its effect.
        ASSERT_TRUE(Click(kApply));
    }
    {
        SCOPED_TRACE("a library's page is shown in the page area through its library, and hidden on leaving");
        // Item 3 is Test A, behind basic, path and Maintenance.
        ASSERT_TRUE(Click(NaviItem(3)));
        ASSERT_TRUE(WaitForCall("testa", "ShowDlg Test A ")) << in.Log();
        // The parent window's handle, then left, top, right and bottom of the page area.
        EXPECT_EQ(LastCall("testa", "ShowDlg Test A "),
                  "ShowDlg Test A " + std::to_string(main) + " " + std::to_string(kPageLeft) + " " +
                      std::to_string(kPageTop) + " " + std::to_string(kPageRight) + " " + std::to_string(kPageBottom));
        ASSERT_TRUE(WaitForCall("testa", "Page Test A "));
        ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
        Screenshot("settings-library-page", xwin);
        // Apply was pressed while disabled: nothing was saved.
        EXPECT_EQ(in.LogCount("DlgMain: settings Apply"), 0u);
        EXPECT_EQ(CallCount("testa", "SaveConfig"), 0u);
    }
    {
        SCOPED_TRACE("a click on the page's check box enables Apply");
        // The line reads "Page Test A", then the handles of the page and of its check box. Three
        // words are skipped since the page's name has two; a name of another length needs another
        // number of reads.
        std::istringstream page(LastCall("testa", "Page Test A "));
        std::string word;
        plat::WindowHandle pageWindow = 0, check = 0;
        page >> word >> word >> word >> pageWindow >> check;
        // A line that is too short leaves the handle 0 and ends the test here.
        ASSERT_NE(check, 0u);
        const unsigned long box = XWindowOf(check);
        ASSERT_NE(box, 0u);
        // Near the left end and at half the height of the control.
        ASSERT_TRUE(ClickAt(box, 6, XWindowRect(box).Height() / 2));
        ASSERT_TRUE(WaitForCall("testa", "Checked 1")) << in.Log();
        Screenshot("settings-apply-enabled", xwin);
    }
    {
        SCOPED_TRACE("the next library page: the last one hidden through its library");
        ASSERT_TRUE(Click(NaviItem(4)));
        ASSERT_TRUE(WaitForCall("testb", "ShowDlg Test B "));
        // Read without waiting as soon as testb's ShowDlg is there, so the old page has to be
        // hidden before the new one is shown.
        EXPECT_EQ(CallCount("testa", "HideDlg Test A"), 1u);
        ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
        Screenshot("settings-library-page-b", xwin);
    }
    {
        SCOPED_TRACE("Apply saves every library's pages, commits the skin, stays open and is disabled again");
        ASSERT_TRUE(Click(kApply));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings Apply")) << in.Log();
        // testb's page is the last one, so its save is waited for before testa's two, one for
        // Maintenance and one for Test A, are counted.
        ASSERT_TRUE(WaitForCall("testb", "SaveConfig"));
        EXPECT_EQ(CallCount("testa", "SaveConfig"), 2u);
        EXPECT_EQ(CallCount("testa", "IsNeedRestart"), 2u);
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2125 "));
        EXPECT_TRUE(in.WaitForLog("DlgMain::OnApplication EnableWindow fail"));
        EXPECT_TRUE(IsShown(xwin));
        EXPECT_TRUE(fs::exists(session.DataHome() + "/Tavrel/keldovell/userdata/systemconfig_hs"));
        // A second press on Apply must do nothing. The click on item 0 behind it takes testb's
        // page away, and once that HideDlg is recorded the earlier click has been handled too, so
        // a count of 1 is final.
        ASSERT_TRUE(Click(kApply));
        ASSERT_TRUE(Click(NaviItem(0)));
        ASSERT_TRUE(WaitForCall("testb", "HideDlg Test B"));
        EXPECT_EQ(in.LogCount("DlgMain: settings Apply"), 1u);
    }
    {
        SCOPED_TRACE("a press on OK released on Cancel does nothing; a drag on the title moves the window");
        // The outcome is checked at the end of the block: by then the window has followed the
        // drag, so the shell has taken the earlier press and release.
        ASSERT_TRUE(PressAndRelease(kOk, kCancel));
        const gui::Rect before = XWindowRect(xwin);
        // 15 pixels down is inside the title bar of 32, and 300 from the left is far from the
        // close button.
        ASSERT_TRUE(guitest::MoveMouse(before.left + 300, before.top + 15) && guitest::MouseDown(1));
        // In steps until the window follows: the move starts at the first
        // step's message, which the shell takes in its own time.
        int k = 0;
        // A step is 2 pixels right and down. More than 20 steps are wanted, so the mouse has gone
        // at least 42 pixels, and the window must have followed by more than 20 both ways.
        ASSERT_TRUE(WaitUntil([&] {
            ++k;
            guitest::MoveMouse(before.left + 300 + 2 * k, before.top + 15 + 2 * k);
            const gui::Rect now = XWindowRect(xwin);
            return k > 20 && now.left > before.left + 20 && now.top > before.top + 20;
        })) << XWindowRect(xwin).left;
        ASSERT_TRUE(guitest::MouseUp(1));
        EXPECT_TRUE(IsShown(xwin));
        EXPECT_EQ(in.LogCount("DlgMain: settings OK"), 0u);
        EXPECT_EQ(in.LogCount("DlgMain: settings Cancel"), 0u);
    }
    {
        SCOPED_TRACE("4128 posted by another program is ignored");
        // The test is itself the other program: the message comes from its process. The 1 is the
        // number in the log line.
        ASSERT_TRUE(Post(main, WM_VELL_CONFIG_PLUGIN, 1, 0x1234));
        ASSERT_TRUE(in.WaitForLog("DlgMain: 4128 [1] from another program ignored")) << in.Log();
        EXPECT_EQ(CallCount("testa", "OnDlgDestroy"), 0u);
    }
    {
        SCOPED_TRACE("OK saves, hides and tells the desktop; no restart is needed");
        ASSERT_TRUE(Click(kOk));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings OK"));
        EXPECT_TRUE(WaitUntilShown(xwin, false));
        EXPECT_TRUE(desktop->WaitFor("send msg=2325 ")) << in.Log();
        // The second one: Apply sent the first.
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2125 ", 2));
        ASSERT_TRUE(WaitForCall("testb", "SaveConfig", 2));
        // Looked at after testb's second save, so that a question would have had its reason by
        // then.
        EXPECT_EQ(RunningBoxes(), 0u);
    }
    // Kept as a number, since the restarted shell is recognised by having another process id.
    const pid_t first = shell.Pid();
    {
        SCOPED_TRACE("a library that needs a restart: the question; Cancel restarts nothing and the next OK asks again");
        // Written while the shell runs: the library takes up restart=1 without being loaded again.
        in.Write("plugins/testa/settings.ini", "pages=Maintenance|Test A\nrestart=1\n");
        ASSERT_TRUE(Opened(WM_VELL_PATH_SETTINGS));
        ASSERT_TRUE(Click(kOk));
        // The second OK of this shell, the first was in the block before.
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings OK", 2)) << in.Log();
        unsigned long box = WaitForBox(kBoxTitle, kWaitMs);
        ASSERT_NE(box, 0u) << ::testing::PrintToString(Calls("testa")) << in.Log();
        EXPECT_EQ(BoxText(box), TrayText(in, u"tray.main.hint.save"));
        ScreenshotArea("settings-restart-question", XWindowRect(box));
        ASSERT_TRUE(AnswerBox(box, plat::kIdNo));
        // The old box must be gone before OK is pressed again, or the next WaitForBox could find
        // it instead of the new one.
        ASSERT_TRUE(WaitUntil([] { return RunningBoxes() == 0; }));
        ASSERT_TRUE(Opened(WM_VELL_PATH_SETTINGS));
        // Exactly the old process: no second shell was started and the first did not end.
        EXPECT_EQ(in.Running("KeldoVell"), std::vector<pid_t>{first});
        ASSERT_TRUE(Click(kOk));
        box = WaitForBox(kBoxTitle, kWaitMs);
        ASSERT_NE(box, 0u) << in.Log();
        ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
    }
    {
        SCOPED_TRACE("OK restarts the shell; the old one destroyed each library page on its way out");
        // Looks for a new process rather than for a number of them, since the old shell may still
        // be running beside the new one.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (pid_t pid : in.Running("KeldoVell"))
                    if (pid != first) return true;
                return false;
            },
            kLongWaitMs))
            << in.Log();
        // The pages are destroyed while the old shell ends, so the counts below are read after its
        // end.
        EXPECT_TRUE(WaitForEnd(first));
        EXPECT_EQ(CallCount("testa", "SetWindowDestory Maintenance"), 1u);
        EXPECT_EQ(CallCount("testa", "SetWindowDestory Test A"), 1u);
        EXPECT_EQ(CallCount("testb", "SetWindowDestory Test B"), 1u);
    }
}

// The library asks for a restart here, so a question would appear if OK went the usual way. That
// makes its absence tell something.
TEST_F(SettingsWindow, OkInAReadOnlyProgramFolderSavesNothingButCommitsTheSkinPreview) {
    AddLibrary("testa", false, "Test A");
    // Written before the folder becomes read-only, as are the port and the library's own files.
    in.Write("plugins/testa/settings.ini", "pages=Test A\nrestart=1\n");
    ReadOnlyFolder readOnly(in.Root());
    ASSERT_TRUE(readOnly.Ok());
    Start(Pages("Test A"));
    // The path page is item 1, with or without library pages.
    ASSERT_TRUE(Opened(WM_VELL_PATH_SETTINGS_PAGE)) << in.Log();
    ASSERT_TRUE(in.WaitForLog("DlgMain: settings page [1]"));
    ASSERT_TRUE(Click(kOk));
    ASSERT_TRUE(in.WaitForLog("DlgMain: settings OK")) << in.Log();
    EXPECT_TRUE(WaitUntilShown(xwin, false));
    EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2125 "));
    // Nothing saved, no question, the desktop not told.
    ASSERT_TRUE(Post(main, WM_VELL_PROBE));
    ASSERT_TRUE(Opened(WM_VELL_PATH_SETTINGS_PAGE));
    EXPECT_EQ(CallCount("testa", "SaveConfig"), 0u);
    EXPECT_EQ(RunningBoxes(), 0u);
    EXPECT_EQ(desktop->Count("send msg=2325 "), 0u);
}

// The shell must know the desktop before a skin is chosen, and the saved line is read before the
// first choice, as Cancel has to bring back exactly this text.
TEST_F(SettingsWindow, ASkinChosenAndCancelledComesBackEverywhereAndOkKeepsTheNextOne) {
    // The skins' archives are there already: choosing one unpacks it.
    for (const char* zip : {"blue.zip", "green.zip"})
        fs::copy_file(std::string(KELDO_SKIN_ARCHIVE_DIR) + "/" + zip, in.Path(std::string("skins/") + zip));
    Start(Pages());
    const std::string savedLine = in.Read("userdata/skin_config");
    EXPECT_EQ(savedLine, "currentSkinPath=skins/default/");
    // Gives the shell the listening desktop's handle in lParam. The message that comes back shows
    // that the shell has taken it.
    ASSERT_TRUE(Post(main, WM_VELL_SMALL_DESKTOP_UP, 0, static_cast<int64_t>(desktop->Handle())));
    ASSERT_TRUE(desktop->WaitFor("send msg=")) << in.Log();
    // The skin page's cells: 155 x 110 pixels, 175 apart, from (25, 40).
    const gui::Point blue{kPageLeft + 25 + 77, kPageTop + 40 + 45};
    // Blue is at (155 + 25 + 77, 34 + 40 + 45) = (257, 119), so green is at (432, 119).
    const gui::Point green{blue.x + 175, blue.y};
    {
        SCOPED_TRACE("chosen: previewed in the shell, KeldoWisp and the desktop");
        ASSERT_TRUE(Opened(WM_VELL_SKIN_SETTINGS_PAGE)) << in.Log();
        ASSERT_TRUE(Click(blue));
        // ListenedBytes writes the text as the listener prints it: "skins/blue/" has 11 bytes and
        // appears in hex, "skins/green/" has 12 and appears as text.
        ASSERT_TRUE(desktop->WaitFor("copydata code=0 dwdata=22222 " + ListenedBytes("skins/blue/"))) << in.Log();
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2127 " + ListenedBytes("skins/blue/")));
        ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
        Screenshot("settings-skin-chosen", xwin);
    }
    {
        SCOPED_TRACE("Cancel: the saved skin back in KeldoWisp, the desktop and skin_config");
        ASSERT_TRUE(Click(kCancel));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings Cancel"));
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2126 "));
        EXPECT_TRUE(desktop->WaitFor("copydata code=0 dwdata=22222 " + ListenedBytes("skins/default/"))) << in.Log();
        EXPECT_TRUE(wisp->WaitFor("copydata code=0 dwdata=2127 " + ListenedBytes("skins/default/")));
        EXPECT_EQ(in.Read("userdata/skin_config"), savedLine);
        // The 2126 came before the old folder's 2127.
        const std::vector<std::string> got = wisp->Messages();
        // The list's size stands for not found. If both were missing, the indexes would be equal
        // and the comparison below would fail.
        size_t cancel = got.size(), back = got.size();
        for (size_t i = 0; i < got.size(); ++i) {
            // Keeps the first 2126, while the line below keeps the last message with the default
            // folder.
            if (got[i].rfind("copydata code=0 dwdata=2126 ", 0) == 0 && cancel == got.size()) cancel = i;
            if (got[i] == "copydata code=0 dwdata=2127 " + ListenedBytes("skins/default/")) back = i;
        }
        EXPECT_LT(cancel, back);
    }
    {
        SCOPED_TRACE("OK after choosing: the chosen skin is the saved one");
        ASSERT_TRUE(Opened(WM_VELL_SKIN_SETTINGS_PAGE));
        ASSERT_TRUE(Click(green));
        ASSERT_TRUE(desktop->WaitFor("copydata code=0 dwdata=22222 " + ListenedBytes("skins/green/"))) << in.Log();
        ASSERT_TRUE(Click(kOk));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings OK"));
        // The file is read once OK is in the log, and is searched for the folder rather than
        // compared as a whole.
        EXPECT_NE(in.Read("userdata/skin_config").find("skins/green/"), std::string::npos) << in.Read("userdata/skin_config");
        // Opened and cancelled again: nothing changed since, green stays.
        ASSERT_TRUE(Opened(WM_VELL_SKIN_SETTINGS_PAGE));
        // Cancel must now return to green, the skin saved by the OK before, and not to the default
        // one the test began with.
        ASSERT_TRUE(Click(kCancel));
        ASSERT_TRUE(in.WaitForLog("DlgMain: settings Cancel"));
        EXPECT_NE(in.Read("userdata/skin_config").find("skins/green/"), std::string::npos);
    }
}

TEST_F(SettingsWindow, TheInstallationsSettingsLibraryShowsItsPageInThePageArea) {
    // Puts back the description that SetUp removed, before the shell starts and looks for
    // plug-ins.
    fs::copy_file(LaidOutInstallation() + "/plugins/keldohsdll/PlugInConfig.xml",
                  in.Path("plugins/keldohsdll/PlugInConfig.xml"));
    // An empty list skips the wait for the page names, as the name of this library's page is not
    // given in the test.
    Start(std::string());
    // Start only records a missing window and goes on, so the test stops here itself.
    ASSERT_NE(xwin, 0u);
    ASSERT_TRUE(Opened(WM_VELL_MENU_SETTINGS)) << in.Log();
    // Its page stands between the path and the skin page.
    ASSERT_TRUE(Click(NaviItem(2)));
    ASSERT_TRUE(in.WaitForLog("DlgMain: settings page [2]")) << in.Log();
    ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
    Screenshot("settings-server-page", xwin);
    ASSERT_TRUE(Click(kCancel));
    EXPECT_TRUE(WaitUntilShown(xwin, false));
}
