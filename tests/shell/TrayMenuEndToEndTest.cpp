// The tray icon's menu as a person uses it, on the real KeldoVell and
// KeldoHS with real clicks: the right click shows it beside the cursor
// (towards the screen near its corners), the mouse lights its items and
// buttons, each command reaches the shell, a click elsewhere or a window
// that takes the focus hides it, and the next right click shows the same
// window; a read-only program folder greys out what it cannot do, a login
// makes the library upgrade usable and names the user, and the desktop
// item follows the desktop in use. Without a window manager and with
// Debian's openbox. The menu's controls are read from its scene dump.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "online/OnlineDouble.h"
#include "platform/DesktopDialog.h"
#include "platform/RegistryStore.h"
#include "platform/AtomicFile.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Messages.h"
#include "shell/CompanionDouble.h"
#include "shell/SceneWindow.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

constexpr const char16_t* kMenuClass = u"TrayMenuWindow";
constexpr uint32_t kHighlight = 0xE1E5EB;

// The shell's menu: a scene window whose items are found by their parts.
class Menu : public SceneWindow {
public:
    using SceneWindow::SceneWindow;

    bool Find() { return SceneWindow::Find(kMenuClass); }
    // The item of a part (the items' own lines carry no name): its box
    // encloses the part's.
    Control ItemOf(const std::string& labelClass) const { return ItemAround(Of(labelClass)); }
    Control ItemAround(const Control& part) const {
        const gui::Rect label = part.Box();
        for (const Control& c : Controls()) {
            const gui::Rect box = c.Box();
            if (c.Field("class") == "sub_menu" && box.Width() > 0 && box.top <= label.top && box.bottom >= label.bottom)
                return c;
        }
        return Control();
    }
};

class ShellTrayMenu : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dumps); }

    // The shell on the tray double, its start done (its icon docked, and
    // the home page opened unless a user is logged in).
    Program& Start(const std::vector<std::string>& args = {}) {
        EXPECT_NE(session.StartTray(), nullptr);
        Program& shell = session.StartShell(args, {std::string(UIManager::kDumpDirVariable) + "=" + dumps});
        main = WaitForWindow(kMainDialogClass);
        EXPECT_NE(main, 0u) << shell.Output();
        icon = session.WaitForDockedIcon();
        EXPECT_NE(icon, 0u) << in.Log();
        EXPECT_TRUE(WaitUntilShown(icon));
        if (args.empty()) {
            EXPECT_TRUE(session.WaitForBrowserUrl(1)) << in.Log();
        }
        return shell;
    }
    // A right click on the icon; the menu once it shows.
    bool Open() {
        if (!ClickWindow(icon, 3)) return false;
        if (!menu.handle && !menu.Find()) return false;
        // Painted: the white of its foot (the exit line) is on the screen.
        return WaitUntilShown(menu.xwin) && WaitUntil([&] {
                   const gui::Rect r = menu.Rect();
                   return r.Width() > 0 && guitest::ScreenPixel(r.left + 120, r.bottom - 4) == 0xFFFFFFu;
               });
    }
    gui::Point IconCentre() const {
        const gui::Rect r = XWindowRect(icon);
        return gui::Point{r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    // Hovering paints the control's background; the pixel at its centre.
    uint32_t PixelAt(const Control& c) const {
        const gui::Point p = menu.Centre(c);
        return guitest::ScreenPixel(p.x, p.y);
    }

    // The shell's login at the double's portal and verification service,
    // the network prompt of the account answered.
    void PointLoginAt(const OnlineDouble& online, const std::string& userUtf8 = "王小明") {
        in.Write("appearance/support.ini", "loginVelgateUrl=" + online.Url("https", "/shell/login.do") +
                                               "\nlogoutVelgateUrl=" + online.Url("https", "/shell/logout.do") +
                                               "\ndownloadLoginUrl=\n");
        in.Write("appearance/publicinterface.properties", in.Read("appearance/publicinterface.properties") +
                                                             "\nLoLoginDlg.connetserver.url=" +
                                                             online.Url("https", "/shell/verify.do") + "\n");
        in.Write("userdata/" + userUtf8 + "/loginstate.xml",
                 "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
    }

    ShellSession session;
    Installation& in = session.Install();
    const std::string dumps = session.Folder() + "scenes";
    Menu menu{dumps};
    plat::WindowHandle main = 0;
    unsigned long icon = 0;
};

// The login dialog's title, and its window once it is there.
StdString LoginTitle(const Installation& in) {
    return StdString(Utf8ToWString(TrayText(in, u"LoginDlg.statictext.logintitle")));
}
plat::WindowHandle WaitForLoginDialog(const Installation& in) {
    return WaitForWindow(gui::kDialogClassName, LoginTitle(in).CStr());
}

// The settings window the menu opened, which came to the front with the
// focus, hidden again once it shows.
bool CloseSettingsWindow(plat::WindowHandle main) {
    const unsigned long settings = XWindowOf(main);
    return settings && WaitUntilShown(settings) && Post(main, WM_VELL_HIDE_MAIN) && WaitUntilShown(settings, false);
}

// The about box the menu opened, closed again: the shell takes the next
// command once its modal loop has ended.
bool CloseAboutBox(const Installation& in) {
    const StdString title(Utf8ToWString(TrayText(in, u"tray.about.title")));
    const plat::WindowHandle about = WaitForWindow(gui::kDialogClassName, title.CStr());
    return about && Post(about, gui::WM_CLOSE) && WaitForNoWindow(gui::kDialogClassName, title.CStr());
}

// A remembered account of the account library, its network prompt
// answered.
void RememberAccount(const std::u16string& name) {
    const std::string store = plat::RegistryStore::DefaultPath();
    plat::RegistryStore account(store.substr(0, store.rfind('/') + 1) + "accountinfo");
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"Users\\" + name, u"lastuse", u"100"));
}

// The account library's current user.
void SetAccountUser(const std::u16string& name) {
    const std::string store = plat::RegistryStore::DefaultPath();
    plat::RegistryStore account(store.substr(0, store.rfind('/') + 1) + "accountinfo");
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", StdString(name)));
}

}  // namespace

TEST_F(ShellTrayMenu, ARightClickShowsTheMenuAndEachOfItsCommandsReachesTheShell) {
    Companion guide{in, "KeldoGuide"};
    in.Remove("KeldoWisp");  // the assistant's item below meets none
    Program& shell = Start();
    ASSERT_TRUE(Open()) << in.Log();
    Screenshot("traymenu", menu.xwin);
    {
        SCOPED_TRACE("beside the cursor, down and to the right, with its texts");
        const gui::Point cursor = IconCentre();
        const gui::Rect r = menu.Rect();
        EXPECT_EQ(r.left, cursor.x);
        EXPECT_EQ(r.top, cursor.y);
        EXPECT_EQ(r.Width(), 196);
        EXPECT_EQ(menu.Of("homepage_content").text, "Home page");
        EXPECT_EQ(menu.Of("login_info").text, "Log in");
        EXPECT_EQ(menu.Of("exit_text").text, "Exit");
        EXPECT_EQ(menu.Of("about_btn").text, "About");
        EXPECT_EQ(menu.ItemOf("setting_content").title, "Change how Keldo Vell starts, looks and works");
        // Logged out: the library upgrade is greyed out.
        EXPECT_TRUE(menu.ItemOf("upgrad_library_content").disabled);
        EXPECT_EQ(menu.Of("upgrad_library_content").Color(), "#cfcfcf");
        // No large desktop: its item is hidden.
        EXPECT_TRUE(menu.Of("sub_menu", "display", "none").found) << menu.Scene();
    }
    {
        SCOPED_TRACE("the mouse lights an item and its picture; leaving puts them back");
        ASSERT_TRUE(menu.Hover("homepage_content"));
        ASSERT_TRUE(WaitUntil([&] { return menu.ItemOf("homepage_content").Field("bg") == "#E1E5EB"; })) << menu.Scene();
        EXPECT_EQ(menu.Of("homepage_menu_img").Field("img"), "img/home_hover.png");
        EXPECT_TRUE(WaitUntil([&] { return PixelAt(menu.Of("homepage_content")) == kHighlight; }));
        Screenshot("traymenu-hover", menu.xwin);
        ASSERT_TRUE(menu.Hover("setting_content"));
        ASSERT_TRUE(WaitUntil([&] { return menu.ItemOf("homepage_content").Field("bg") == "#FFFFFF"; }));
        EXPECT_EQ(menu.Of("homepage_menu_img").Field("img"), "img/home.png");
        EXPECT_EQ(menu.ItemOf("setting_content").Field("bg"), "#E1E5EB");
        // A greyed-out item does not light.
        ASSERT_TRUE(menu.Hover("upgrad_library_content"));
        ASSERT_TRUE(WaitUntil([&] { return menu.ItemOf("setting_content").Field("bg") == "#FFFFFF"; }));
        EXPECT_NE(menu.ItemOf("upgrad_library_content").Field("bg"), "#E1E5EB");
    }
    {
        SCOPED_TRACE("the mouse on a button's icon changes the button's picture");
        ASSERT_TRUE(menu.Hover("feedback_icon"));
        ASSERT_TRUE(WaitUntil([&] { return menu.Of("feedback_icon").Field("img") == "img/feedback_hover.png"; }));
        Screenshot("traymenu-button", menu.xwin);
        ASSERT_TRUE(menu.Hover("help_btn"));
        ASSERT_TRUE(WaitUntil([&] { return menu.Of("help_icon").Field("img") == "img/help_hover.png"; }));
        EXPECT_EQ(menu.Of("feedback_icon").Field("img"), "img/feedback.png");
    }
    {
        SCOPED_TRACE("the home page and the help page in the browser, the feedback mail at the shell");
        const size_t before = session.BrowserUrls().size();
        ASSERT_TRUE(menu.Click("homepage_content"));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 1)) << in.Log();
        EXPECT_EQ(session.BrowserUrls().back().rfind("http://127.0.0.1:" + std::to_string(in.ServerPort()) + "/index.cgi", 0),
                  0u)
            << session.BrowserUrls().back();
        ASSERT_TRUE(menu.Click("help_btn"));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 2)) << in.Log();
        EXPECT_NE(session.BrowserUrls().back().find("keldovell"), std::string::npos) << session.BrowserUrls().back();
        ASSERT_TRUE(menu.Click("feedback_icon"));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 3)) << in.Log();
        EXPECT_EQ(session.BrowserUrls().back(),
                  "mailto:support@example.com?subject=Keldo Vell feedback&body=Please tell us what you would like to "
                  "see in Keldo Vell%2C or what went wrong.");
    }
    {
        SCOPED_TRACE("the assistant, the guide, the settings, the about box, the software upgrade, the login line");
        // No assistant is installed here: the shell says so; the guide's
        // double starts.
        const size_t assistant = in.LogCount("KeldoWisp could not be started");
        ASSERT_TRUE(menu.Click("cloud_content"));
        EXPECT_TRUE(in.WaitForLog("KeldoWisp could not be started", assistant + 1)) << in.Log();
        guide.Place();
        ASSERT_TRUE(menu.Click("set_guid_content"));
        EXPECT_TRUE(guide.WaitForStarts(1)) << in.Log();
        ASSERT_TRUE(menu.Click("setting_content"));
        EXPECT_TRUE(in.WaitForLog("DlgMain::ShowSettings [1]")) << in.Log();
        // The settings window came to the front over the menu: closed again.
        ASSERT_TRUE(CloseSettingsWindow(main));
        if (!menu.Shown()) {
            ASSERT_TRUE(Open());
        }
        ASSERT_TRUE(menu.Click("about_btn"));
        ASSERT_TRUE(CloseAboutBox(in)) << in.Log();
        // Nobody logged in: both open the login dialog (closed again here).
        for (const char* item : {"upgrade_content", "login_info"}) {
            SCOPED_TRACE(item);
            if (!menu.Shown()) {
                ASSERT_TRUE(Open());
            }
            ASSERT_TRUE(menu.Click(item));
            const plat::WindowHandle login = WaitForLoginDialog(in);
            ASSERT_NE(login, 0u) << in.Log();
            ASSERT_TRUE(Post(login, gui::WM_CLOSE));
            ASSERT_TRUE(WaitForNoWindow(gui::kDialogClassName, LoginTitle(in).CStr()));
        }
        if (!menu.Shown()) {
            ASSERT_TRUE(Open());
        }
    }
    {
        SCOPED_TRACE("a click elsewhere hides the menu; the next right click shows the same window");
        ASSERT_TRUE(guitest::MoveMouse(640, 700) && guitest::Click(1));
        EXPECT_TRUE(WaitUntilShown(menu.xwin, false));
        const plat::WindowHandle first = menu.handle;
        ASSERT_TRUE(Open());
        EXPECT_EQ(plat::FindWindow(kMenuClass, nullptr), first);
        EXPECT_EQ(menu.Of("homepage_content").text, "Home page");
    }
    {
        SCOPED_TRACE("the exit question takes the focus: the menu hides, the question answered no keeps the shell");
        ASSERT_TRUE(menu.Click("exit_text"));
        const unsigned long box = WaitForBox();
        ASSERT_NE(box, 0u) << in.Log();
        ASSERT_TRUE(AnswerBox(box, plat::kIdNo));
        EXPECT_TRUE(WaitUntilShown(menu.xwin, false));
        EXPECT_TRUE(WaitUntil([&] { return !IsShown(box); }));
        EXPECT_TRUE(shell.IsRunning());
    }
    {
        SCOPED_TRACE("the desktop item shows a registered desktop and hides the menu");
        ListenWindow& desktop = session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
        ASSERT_TRUE(Post(main, WM_VELL_SMALL_DESKTOP_UP));
        ASSERT_TRUE(in.WaitForLog("DlgMain::NotifyDesktopEngineer")) << in.Log();
        ASSERT_TRUE(Open());
        ASSERT_TRUE(menu.Click("desktop_content"));
        EXPECT_TRUE(desktop.WaitFor("send msg=2324 ")) << in.Log();
        EXPECT_TRUE(WaitUntilShown(menu.xwin, false));
    }
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellTrayMenu, NearTheBottomRightCornerTheMenuOpensUpAndToTheLeft) {
    Program& shell = Start();
    // The tray's strip to the screen's bottom right corner.
    const unsigned long strip = session.TrayStrip();
    ASSERT_NE(strip, 0u);
    const gui::Rect s = XWindowRect(strip);
    ASSERT_TRUE(guitest::Xdotool({"windowmove", "--sync", std::to_string(strip), std::to_string(1280 - s.Width() - 4),
                                  std::to_string(1024 - s.Height() - 4)}));
    ASSERT_TRUE(WaitUntil([&] { return XWindowRect(icon).bottom > 1000; }));
    ASSERT_TRUE(Open()) << in.Log();
    const gui::Point cursor = IconCentre();
    const gui::Rect r = menu.Rect();
    EXPECT_EQ(r.right, cursor.x);
    EXPECT_EQ(r.bottom, cursor.y);
    ScreenshotArea("traymenu-corner", gui::Rect{r.left - 8, r.top - 8, 1280, 1024});
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellTrayMenu, WithOpenboxTheMenuTakesTheFocusAndHidesWhenItGoesElsewhere) {
    ASSERT_NE(session.StartOpenbox(), nullptr) << "openbox is missing: scripts/install-deps installs it";
    Program& shell = Start();
    ASSERT_TRUE(Open()) << in.Log();
    Screenshot("traymenu-openbox", menu.xwin);
    const gui::Point cursor = IconCentre();
    EXPECT_EQ(menu.Rect().left, cursor.x);
    EXPECT_EQ(menu.Rect().top, cursor.y);
    EXPECT_TRUE(WaitUntil([&] { return guitest::HasXFocus(menu.xwin); }));
    ASSERT_TRUE(menu.Hover("cloud_content"));
    ASSERT_TRUE(WaitUntil([&] { return menu.ItemOf("cloud_content").Field("bg") == "#E1E5EB"; })) << menu.Scene();
    ASSERT_TRUE(menu.Click("setting_content"));
    EXPECT_TRUE(in.WaitForLog("DlgMain::ShowSettings [1]")) << in.Log();
    // The settings window came to the front, taking the focus: closed again.
    ASSERT_TRUE(CloseSettingsWindow(main));
    // A click on the screen elsewhere.
    ASSERT_TRUE(guitest::MoveMouse(700, 600) && guitest::Click(1));
    EXPECT_TRUE(WaitUntilShown(menu.xwin, false));
    // Shown again, the focus going to another window hides it.
    ASSERT_TRUE(Open());
    ASSERT_TRUE(menu.Click("exit_text"));
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << in.Log();
    EXPECT_TRUE(WaitUntilShown(menu.xwin, false));
    ASSERT_TRUE(AnswerBox(box, plat::kIdNo));
    EXPECT_TRUE(WaitUntil([&] { return !IsShown(box); }));
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellTrayMenu, AReadOnlyProgramFolderGreysOutWhatItCannotChange) {
    SetAccountUser(u"王小明");
    ReadOnlyFolder readOnly(in.Root());
    ASSERT_TRUE(readOnly.Ok());
    Program& shell = Start({"ReloginRestart"});
    ASSERT_TRUE(Open()) << in.Log();
    Screenshot("traymenu-readonly", menu.xwin);
    for (const char* label : {"upgrade_content", "cloud_content", "clound_backup_content", "set_guid_content",
                              "setting_content", "desktop_content"}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(menu.ItemOf(label).disabled);
        EXPECT_TRUE(menu.Of(label).disabled);
        EXPECT_EQ(menu.Of(label).Color(), "#cfcfcf");
    }
    EXPECT_TRUE(menu.Of("login_info").disabled);
    EXPECT_EQ(menu.Of("login_info").Color(), "#cfcfcf");
    EXPECT_EQ(menu.Of("upgrade_menu_img").Field("img"), "img/upgrade_disabled.png");
    // Greyed out: no light, no command.
    ASSERT_TRUE(menu.Hover("setting_content"));
    ASSERT_TRUE(menu.Click("setting_content"));
    ASSERT_TRUE(menu.Click("login_info"));
    // Home page and library upgrade (logged in) still work, and so do the
    // buttons; once they have, the clicks before them were taken.
    const size_t before = session.BrowserUrls().size();
    ASSERT_TRUE(menu.Click("homepage_content"));
    ASSERT_TRUE(session.WaitForBrowserUrl(before + 1)) << in.Log();
    EXPECT_FALSE(menu.ItemOf("upgrad_library_content").disabled);
    ASSERT_TRUE(menu.Click("upgrad_library_content"));
    ASSERT_TRUE(session.WaitForBrowserUrl(before + 2)) << in.Log();
    EXPECT_NE(session.BrowserUrls().back().find("/upgradeList.cgi?action=upgradePatch"), std::string::npos);
    ASSERT_TRUE(menu.Click("about_btn"));
    ASSERT_TRUE(CloseAboutBox(in)) << in.Log();
    // The box took the focus from the menu, which may hide only now: closed
    // by a click elsewhere and opened again, it is the one the next click finds.
    if (menu.Shown()) {
        ASSERT_TRUE(guitest::MoveMouse(640, 700) && guitest::Click(1));
        ASSERT_TRUE(WaitUntilShown(menu.xwin, false));
    }
    ASSERT_TRUE(Open());
    EXPECT_EQ(in.LogCount("DlgMain::ShowSettings"), 0u);
    EXPECT_EQ(WaitForWindow(gui::kDialogClassName, LoginTitle(in).CStr(), 0), 0u);
    ASSERT_TRUE(menu.Click("exit_text"));
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << in.Log();
    ASSERT_TRUE(AnswerBox(box, plat::kIdYes));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
}

TEST_F(ShellTrayMenu, ALoginMakesTheLibraryUpgradeUsableAndNamesTheUserAtTheNextShowing) {
    // The user's account is remembered; the online double's portal and
    // verification service knows it.
    const std::u16string user = u"王小明";
    SetAccountUser(user);
    RememberAccount(user);
    TempDir model;
    WriteFileAtomic(model.Slash() + "shell.json", "{\"accounts\": {\"王小明\": {\"password\": \"s3cret\"}}}");
    OnlineDouble online({"--shell", model.Slash() + "shell.json"});
    ASSERT_TRUE(online.Ready());
    PointLoginAt(online);
    session.SetEnvironment("KELDO_CA_FILE", online.CaFile().c_str());
    Program& shell = Start();
    ASSERT_TRUE(Open()) << in.Log();
    EXPECT_TRUE(menu.ItemOf("upgrad_library_content").disabled);
    EXPECT_EQ(menu.Of("login_info").text, "Log in");
    // The login line opens the dialog; the password and Enter log in.
    ASSERT_TRUE(menu.Click("login_info"));
    const plat::WindowHandle login = WaitForLoginDialog(in);
    ASSERT_NE(login, 0u) << in.Log();
    const unsigned long xwin = XWindowOf(login);
    ASSERT_TRUE(xwin && WaitUntilShown(xwin));
    ASSERT_TRUE(ClickAt(xwin, 180, 148));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "30", "s3cret"}));
    ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
    ASSERT_TRUE(WaitForNoWindow(gui::kDialogClassName, LoginTitle(in).CStr())) << in.Log();
    ASSERT_EQ(online.RequestsWith("/shell/verify.do").size(), 1u) << in.Log();
    ASSERT_TRUE(Open());
    Screenshot("traymenu-user", menu.xwin);
    EXPECT_FALSE(menu.ItemOf("upgrad_library_content").disabled);
    EXPECT_FALSE(menu.Of("upgrad_library_content").disabled);
    EXPECT_EQ(menu.Of("upgrad_library_content").Color(), "#000000");
    EXPECT_EQ(menu.Of("upgrad_library_menu_img").Field("img"), "img/library.png");
    EXPECT_EQ(menu.Of("login_info").text, "王小明");
    EXPECT_EQ(menu.Of("login_info").title, "Log in as another user");
    ASSERT_TRUE(menu.Hover("upgrad_library_content"));
    EXPECT_TRUE(WaitUntil([&] { return menu.ItemOf("upgrad_library_content").Field("bg") == "#E1E5EB"; }));
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellTrayMenu, TheDesktopItemFollowsTheDesktopInUse) {
    // The large desktop's program is there (never started: no small one).
    fs::create_directories(in.Path("plugins/keldodesktop"));
    in.Write("plugins/keldodesktop/KeldoDesktop", "");
    in.Write("userdata/keldovell.ini", "[Desktop]\r\nInitDesktop=BigDesktop\r\n");
    Program& shell = Start();
    ASSERT_TRUE(Open()) << in.Log();
    Control label = menu.Of("desktop_content", "text", "Use the small desktop");
    ASSERT_TRUE(label.found) << menu.Scene();
    EXPECT_NE(label.Field("display"), "none");
    EXPECT_EQ(menu.ItemAround(label).title, "Use the small desktop");
    EXPECT_EQ(menu.ItemOf("desktop_content").title, "Bring the desktop to the front") << "the first opens the desktop";
    EXPECT_TRUE(menu.Of("desktop_img", "img", "img/mini_mode.png").found) << menu.Scene();
    Screenshot("traymenu-large-desktop", menu.xwin);
    // Under the mouse its picture is the lit one.
    const gui::Point p = menu.Centre(label);
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y));
    EXPECT_TRUE(WaitUntil([&] {
        return menu.Of("desktop_img", "img", "img/mini_mode_hover.png").found;
    })) << menu.Scene();
    ASSERT_TRUE(guitest::MoveMouse(640, 700) && guitest::Click(1));
    ASSERT_TRUE(WaitUntilShown(menu.xwin, false));

    // The small desktop chosen: the other label, tooltip and picture.
    in.Write("userdata/keldovell.ini", "[Desktop]\r\nInitDesktop=Desktop\r\n");
    ASSERT_TRUE(Open());
    label = menu.Of("desktop_content", "text", "Use the large desktop");
    ASSERT_TRUE(label.found) << menu.Scene();
    EXPECT_EQ(menu.ItemAround(label).title, "Use the large desktop");
    EXPECT_TRUE(menu.Of("desktop_img", "img", "img/full_screen.png").found) << menu.Scene();
    ExpectStopsOnSigterm(shell);
}
