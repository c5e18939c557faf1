// The desktop window as the shell meets it: the real KeldoMiniDesktop in
// an installation whose tab files its own builder makes at its start, a
// keldomsg window as the shell's main window, real clicks through xdotool
// and screenshots under build/gui-screenshots/desktop-*.png.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <filesystem>

#include "desktop/DesktopWindow.h"
#include "support/Eventually.h"
#include "support/ImageFiles.h"

namespace fs = std::filesystem;
using namespace desktoptest;

namespace {

constexpr uint64_t kCopyUser = 1;

}  // namespace

TEST(DesktopWindowStart, RegistersHiddenPaintsOnlyOnceShownAndTakesTheUser) {
    ShellSession session;
    DesktopWindow desktop(session);
    // The private items of a user who logs in later.
    fs::create_directories(desktop.in.Path("userdata/alice"));
    desktop.in.Write("userdata/alice/private.xml",
                     DataFileText("<progressitem id=\"70001\" key=\"tool-alice\" parentid=\"0\" title=\"Tool of Alice\" "
                                  "shortcuttype=\"0\" toolid=\"toolA\" status=\"1\" level=\"6000\"/>"));
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    // 5032 names the window another program finds by class and title.
    EXPECT_EQ(shelltest::Keldomsg({"find", "--class", "KELDO_VELL_DESKTOP_CLASS_NAME", "--title", "Keldo Vell Desktop"}),
              std::to_string(desktop.handle));
    ASSERT_TRUE(desktop.WaitForLog("} Start up desktop successfully"));

    // Neither mapped nor painted until the shell shows it; 4037 alone only
    // lets it paint once shown.
    Scene scene = desktop.GetScene();
    EXPECT_EQ(scene.Of("main").Field("starthidden"), "1") << scene.Text();
    EXPECT_EQ(scene.Of("box").Field("paints"), "0");
    EXPECT_FALSE(shelltest::IsShown(desktop.xwin));
    ASSERT_TRUE(desktop.Post(kMsgStarted));
    scene = desktop.GetScene();
    EXPECT_EQ(scene.Of("main").Field("starthidden"), "0");
    EXPECT_EQ(scene.Of("box").Field("paints"), "0");
    EXPECT_FALSE(shelltest::IsShown(desktop.xwin));

    // Shown: title bar, the four tabs of the item table, tiles of tab 1.
    ASSERT_TRUE(desktop.Show()) << desktop.Log();
    scene = desktop.GetScene();
    desktop.Screenshot("shown");
    EXPECT_EQ(scene.Of("main").Field("title"), "Keldo Vell Desktop");
    EXPECT_EQ(scene.Of("titletext").Field("text"), "Not logged in");
    std::vector<std::string> tabs;
    for (const SceneLine& t : scene.All("tab")) tabs.push_back(t.Field("id") + " " + t.Field("name"));
    EXPECT_EQ(tabs, (std::vector<std::string>{"0 Common", "1 My products", "2 Tools", "13 Plug-ins"})) << scene.Text();
    EXPECT_EQ(scene.Of("tab", "current", "1").Field("id"), "1");
    EXPECT_FALSE(scene.All("tile").empty()) << scene.Text();
    EXPECT_TRUE(scene.Of("tip", "name", "login").found) << scene.Text();
    EXPECT_EQ(scene.Of("box").Field("rect"), "918,242,312x540") << "the default place on a 1280 x 1024 screen";
    // Owned by the hidden frame: no task bar button.
    const unsigned long skipTaskbar = XInternAtom(guitest::HarnessDisplay(), "_NET_WM_STATE_SKIP_TASKBAR", False);
    const std::vector<unsigned long> states = guitest::ReadCardinals(desktop.xwin, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), skipTaskbar), states.end());

    // The shell tells the user: the welcome text, no login tip, the user's
    // private items on their tab.
    EXPECT_EQ(desktop.CopyData(kCopyUser, "alice"), "1");
    scene = desktop.GetScene();
    EXPECT_EQ(scene.Of("titletext").Field("text"), "Welcome, alice");
    EXPECT_EQ(scene.Of("main").Field("loggedin"), "1");
    EXPECT_FALSE(scene.Of("tip", "name", "login").found) << scene.Text();
    EXPECT_TRUE(scene.Of("button", "name", "relogin").found);
    ASSERT_TRUE(desktop.Click(scene.Of("tab", "id", "0")));
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("main").Field("tab") == "0"; }, &scene));
    EXPECT_TRUE(scene.Of("tile", "id", "70001").found) << scene.Text();
    desktop.Screenshot("logged-in");

    // A long name ends before the minimise button (the text is cut there
    // with an ellipsis).
    EXPECT_EQ(desktop.CopyData(kCopyUser, "Maximilian Alexander von Hohenberg-Wittelsbach"), "1");
    scene = desktop.GetScene();
    const gui::Rect text = scene.Of("titletext").Rect(), minimise = scene.Of("titlebutton", "name", "min").Rect();
    EXPECT_EQ(text.right, minimise.left) << scene.Text();
    desktop.Screenshot("long-name");
}

namespace {

// keldodesk.txt of the session's user.
std::string DeskFile(const ShellSession& session) {
    return ReadAll(session.DataHome() + "/Tavrel/keldovell/userdata/keldodesk.txt");
}

// The clicks of one table row: the control, then what reaches the shell.
struct ClickRow {
    const char* kind;
    const char* name;
    const char* message;
};

}  // namespace

TEST(DesktopWindowClicks, EachButtonPostsItsCommandToTheShell) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    ASSERT_TRUE(desktop.Post(2037));  // the red dot
    Scene scene = desktop.GetScene();
    ASSERT_TRUE(scene.Of("reddot").found) << scene.Text();
    desktop.Screenshot("buttons");
    // Escape and Return end no dialog here: the clicks below reach it.
    ASSERT_TRUE(guitest::Xdotool({"key", "Escape", "Return"}));
    const ClickRow rows[] = {
        {"button", "settings", "post msg=4025 w=0 l=0"},
        {"button", "skin", "post msg=4124 w=0 l=0"},
        {"button", "login", "post msg=4028 w=0 l=0"},
        {"titletext", "", "post msg=4028 w=0 l=0"},
        {"button", "mail", "post msg=11040 w=0 l=0"},
        {"button", "cloudbackup", "post msg=11041 w=0 l=0"},
        {"button", "msgmanager", "post msg=11046 w=0 l=0"},
        {"button", "checkupgrade", "post msg=273 w=2226 l=0"},
        {"button", "pluginmanager", "post msg=273 w=2236 l=0"},
        {"titlebutton", "close", "post msg=4027 w=0 l=0"},
    };
    for (const ClickRow& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + " " + r.name);
        const size_t before = desktop.shell.Count(r.message);
        const SceneLine control = *r.name ? desktop.GetScene().Of(r.kind, "name", r.name) : desktop.GetScene().Of(r.kind);
        ASSERT_TRUE(desktop.Click(control)) << desktop.GetScene().Text();
        EXPECT_TRUE(desktop.shell.WaitFor(r.message, before + 1));
    }
    // The plug-in manager button took the red dot away for good.
    scene = desktop.GetScene();
    EXPECT_FALSE(scene.Of("reddot").found);
    EXPECT_NE(DeskFile(session).find("drawnewitem=false\r\n"), std::string::npos) << DeskFile(session);
    // The close button only asked: the desktop is still there and shown.
    EXPECT_TRUE(shelltest::IsShown(desktop.xwin));
    // The login tip's close box hides it for good.
    ASSERT_TRUE(desktop.Click(scene.Of("tip", "name", "login"), "close"));
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return !s.Of("tip", "name", "login").found; }));
    EXPECT_NE(DeskFile(session).find("closelogintip=true\r\n"), std::string::npos) << DeskFile(session);
    // Without the large desktop: no maximise or switch button, the minimise
    // button beside the close button.
    EXPECT_FALSE(scene.Of("titlebutton", "name", "max").found);
    EXPECT_FALSE(scene.Of("button", "name", "switch").found);
    EXPECT_EQ(scene.Of("titlebutton", "name", "min").Rect().right + 5, scene.Of("titlebutton", "name", "close").Rect().left);
}

TEST(DesktopWindowClicks, CloseAsksOrHidesAsDeskPlugSaysAndTheLargeDesktopSwitches) {
    ShellSession session;
    // The large desktop installed beside the small one.
    fs::create_directories(session.Install().Path("plugins/keldodesktop"));
    session.Install().Write("plugins/keldodesktop/KeldoDesktop", "#!/bin/sh\n");
    // The maximise button and the switch button, each in a run of its own:
    // 5030, the tabs saved, the process ended with 0.
    for (const char* control : {"max", "switch"}) {
        SCOPED_TRACE(control);
        DesktopWindow desktop(session);
        desktop.in.Write("plugins/deskplug/deskplug.ini", "[DeskPlug]\r\nExitDefaultTypes=\r\n");
        ASSERT_TRUE(desktop.Start()) << desktop.Log();
        ASSERT_TRUE(desktop.Show());
        Scene scene = desktop.GetScene();
        const gui::Rect close = scene.Of("titlebutton", "name", "close").Rect();
        const gui::Rect max = scene.Of("titlebutton", "name", "max").Rect();
        ASSERT_TRUE(scene.Of("titlebutton", "name", "max").found) << scene.Text();
        EXPECT_EQ(max.right + 5, close.left);
        EXPECT_EQ(scene.Of("titlebutton", "name", "min").Rect().right + 5, max.left);
        ASSERT_TRUE(scene.Of("button", "name", "switch").found) << scene.Text();
        if (std::string(control) == "max") {
            desktop.Screenshot("large-desktop-buttons");
            // An empty exit default asks the shell to end everything.
            const size_t asked = desktop.shell.Count("post msg=4027 w=0 l=0");
            ASSERT_TRUE(desktop.Click(scene.Of("titlebutton", "name", "close")));
            EXPECT_TRUE(desktop.shell.WaitFor("post msg=4027 w=0 l=0", asked + 1));
            // "0" (read at every question): it only hides.
            desktop.in.Write("plugins/deskplug/deskplug.ini", "[DeskPlug]\r\nExitDefaultTypes=0\r\n");
            ASSERT_TRUE(desktop.Click(scene.Of("titlebutton", "name", "close")));
            ASSERT_TRUE(shelltest::WaitUntilShown(desktop.xwin, false));
            EXPECT_EQ(desktop.shell.Count("post msg=4027 w=0 l=0"), asked + 1);
            ASSERT_TRUE(desktop.Show());
        }
        const size_t switched = desktop.shell.Count("post msg=5030 w=0 l=0");
        fs::remove(desktop.in.Path("userdata/product.xml"));
        ASSERT_TRUE(desktop.Click(std::string(control) == "max" ? scene.Of("titlebutton", "name", "max")
                                                                : scene.Of("button", "name", "switch")));
        EXPECT_TRUE(desktop.shell.WaitFor("post msg=5030 w=0 l=0", switched + 1));
        const std::optional<unsigned int> status = desktop.program->WaitExit(DesktopWindow::kWaitMs);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0u);
        EXPECT_TRUE(desktop.in.Exists("userdata/product.xml")) << "the tabs saved before the end";
        EXPECT_NE(desktop.Log().find("} Exit Befor Switch to big desktop"), std::string::npos);
    }
}

namespace {

// A plug-in of the test's own in the installation: its declared desktop
// items, and a configuration file of items to restore one by one.
void WriteTestPlugin(const Installation& in) {
    fs::create_directories(in.Path("plugins/testplug"));
    in.Write("plugins/testplug/PlugInConfig.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"testplug\"><extension "
             "point=\"keldodesktop.items\"><shortcut id=\"30200\" title=\"Declared\" shortcuttype=\"1\" "
             "smallitemtype=\"3\" link=\"http://example.org/declared\" level=\"3000\"/></extension></plugin>\n");
    const auto items = [](const char* toolTitle, const char* version) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items><catalog id=\"30100\" title=\"Manuals\" "
                           "shortcuttype=\"2\"><shortcut id=\"30101\" title=\"Guide\" shortcuttype=\"1\" "
                           "smallitemtype=\"3\" link=\"http://example.org/guide\"/></catalog><shortcut id=\"30300\" "
                           "title=\"") +
               toolTitle + "\" iconversion=\"" + version +
               "\" shortcuttype=\"1\" smallitemtype=\"3\" link=\"http://example.org/tool\"/></items>\n";
    };
    in.Write("plugins/testplug/items.xml", items("Tool", "1.0"));
    in.Write("plugins/testplug/items-new.xml", items("Tool 2", "2.0"));
}

// A reminder record for the item, as the shell forwards it.
std::string Reminder(int total) {
    return "Total-Number:" + std::to_string(total) + "\r\nMessage-Description:news\r\nMessage-Type:30101\r\n"
           "IsOpenTips:1\r\nIsSendToDesktop:1\r\n\r\n";
}

std::string ShowTips(const Installation& in) {
    const std::string text = in.Read("userdata/config_onekeyhidedesk.xml");
    const size_t at = text.find("showtips=\"");
    return at == std::string::npos ? std::string() : text.substr(at + 10, text.find('"', at + 10) - at - 10);
}

}  // namespace

TEST(DesktopWindowMessages, WhatTheShellSendsChangesWhatTheWindowShows) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    WriteTestPlugin(desktop.in);
    Scene scene;

    // 2037: the red dot, kept in keldodesk.txt.
    ASSERT_TRUE(desktop.Post(2037));
    EXPECT_TRUE(desktop.GetScene().Of("reddot").found);
    EXPECT_NE(DeskFile(session).find("drawnewitem=true\r\n"), std::string::npos);

    // 2834: only 1 shows the one-key-hide tip; each answer is saved.
    const struct {
        uint64_t wParam;
        bool shown;
    } tips[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& t : tips) {
        SCOPED_TRACE(t.wParam);
        ASSERT_TRUE(desktop.Post(2834, t.wParam));
        EXPECT_EQ(desktop.GetScene().Of("tip", "name", "onekeyhide").found, t.shown);
        EXPECT_EQ(ShowTips(desktop.in), t.shown ? "true" : "false");
    }

    // 4125 0: disabled, a click does nothing; 1: enabled again.
    ASSERT_TRUE(desktop.Post(4125, 0));
    scene = desktop.GetScene();
    EXPECT_EQ(scene.Of("box").Field("enabled"), "0");
    ASSERT_TRUE(desktop.Click(scene.Of("button", "name", "settings")));
    // A resize after the click: once the window has it, the click came before.
    const gui::Rect box = scene.Of("box").Rect();
    ASSERT_TRUE(guitest::Xdotool({"windowsize", std::to_string(desktop.xwin), std::to_string(box.Width()),
                                  std::to_string(box.Height() + 4)}));
    ASSERT_TRUE(desktop.WaitForScene([&](const Scene& s) { return s.Of("box").Rect().Height() == box.Height() + 4; }));
    EXPECT_EQ(desktop.shell.Count("post msg=4025 "), 0u);
    ASSERT_TRUE(desktop.Post(4125, 1));
    scene = desktop.GetScene();
    EXPECT_EQ(scene.Of("box").Field("enabled"), "1");
    ASSERT_TRUE(desktop.Click(scene.Of("button", "name", "settings")));
    EXPECT_TRUE(desktop.shell.WaitFor("post msg=4025 w=0 l=0"));

    // 4129 1: the message button blinks (drawn, then not, then drawn); 0
    // stops it drawn.
    ASSERT_TRUE(desktop.Post(4129, 1));
    const auto drawn = [](const Scene& s) { return s.Of("button", "name", "msgmanager").Field("drawn"); };
    EXPECT_TRUE(desktop.WaitForScene([&](const Scene& s) { return drawn(s) == "0"; }));
    desktop.Screenshot("blink-off");
    EXPECT_TRUE(desktop.WaitForScene([&](const Scene& s) { return drawn(s) == "1"; }));
    ASSERT_TRUE(desktop.Post(4129, 0));
    scene = desktop.GetScene();
    EXPECT_EQ(drawn(scene), "1");
    EXPECT_EQ(scene.Of("main").Field("blinking"), "0");

    // Copy-data 2 for an item in a catalog: the catalog counts it; an
    // unknown id changes nothing.
    EXPECT_EQ(desktop.CopyData(13003, "1:1:testplug/items.xml:30101", true, 0), "1");
    ASSERT_TRUE(desktop.GetScene().Of("tile", "id", "30100").found) << desktop.GetScene().Text();
    EXPECT_EQ(desktop.CopyData(2, Reminder(5), false, 30101), "1");
    EXPECT_EQ(desktop.GetScene().Of("tile", "id", "30100").Field("badge"), "5");
    const auto tiles = [](const Scene& s) {
        std::string text;
        for (const SceneLine& t : s.All("tile")) text += t.Field("id") + ":" + t.Field("badge") + " ";
        return text;
    };
    const std::string before = tiles(desktop.GetScene());
    EXPECT_EQ(desktop.CopyData(2, Reminder(7), false, 987654), "1");
    EXPECT_EQ(tiles(desktop.GetScene()), before);
    desktop.Screenshot("badge");

    // 4043 (and the icon mode command of the boxes): big tiles, then small.
    ASSERT_TRUE(desktop.Post(4043));
    EXPECT_EQ(desktop.GetScene().Of("box").Field("cells"), "9");
    ASSERT_TRUE(desktop.Post(0x0111, 2041));
    EXPECT_EQ(desktop.GetScene().Of("box").Field("cells"), "16");

    // 4030: the tab files and the deleted product items written.
    for (const char* f : {"userdata/product.xml", "userdata/productdelitems.xml"}) fs::remove(desktop.in.Path(f));
    ASSERT_TRUE(desktop.Post(4030));
    EXPECT_NE(OutlineOfFile(desktop.in.Path("userdata/product.xml")).find("catalog 30100(commonitem 30101"),
              std::string::npos)
        << OutlineOfFile(desktop.in.Path("userdata/product.xml"));
    EXPECT_EQ(desktop.in.Read("userdata/productdelitems.xml").rfind(
                  "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<deleteitems", 0),
              0u)
        << desktop.in.Read("userdata/productdelitems.xml");

    // WM_CLOSE asks the shell to end everything; the shell's WM_DESTROY
    // then ends the desktop with 0, its files saved.
    fs::remove(desktop.in.Path("userdata/product.xml"));
    ASSERT_TRUE(desktop.Post(0x0010));
    EXPECT_TRUE(desktop.shell.WaitFor("post msg=4027 w=0 l=0"));
    int64_t answer = 0;
    plat::SendMessage(desktop.handle, 0x0002, 0, 0, &answer);
    const std::optional<unsigned int> status = desktop.program->WaitExit(DesktopWindow::kWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_TRUE(desktop.in.Exists("userdata/product.xml"));
}

TEST(DesktopWindowMessages, PluginStatusAddsRemovesAndUpdatesItems) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    WriteTestPlugin(desktop.in);
    const auto has = [&](const char* id) { return desktop.GetScene().Of("tile", "id", id).found; };
    const auto title = [&](const char* id) { return desktop.GetScene().Of("tile", "id", id).Field("title"); };
    const struct {
        const char* what;
        uint64_t operation;
        const char* status;
        std::function<bool()> holds;
    } rows[] = {
        {"kind 0 with two fields: ignored", 0, "0:1", [&] { return !has("30200"); }},
        {"kind 0: the plug-in's declared items added", 0, "0:1:testplug", [&] { return has("30200"); }},
        {"kind 0, remove", 1, "0:1:testplug", [&] { return !has("30200"); }},
        {"kind 0, update: added again", 2, "0:1:testplug", [&] { return has("30200"); }},
        {"another operation: nothing", 3, "0:1:testplug", [&] { return has("30200"); }},
        {"kind 1 with three fields: ignored", 0, "1:1:testplug/items.xml", [&] { return !has("30300"); }},
        {"kind 1 with four fields: the item from the file", 0, "1:1:testplug/items.xml:30300",
         [&] { return title("30300") == "Tool"; }},
        {"an older version: unchanged", 2, "1:1:testplug/items-new.xml:30300:0.5",
         [&] { return title("30300") == "Tool"; }},
        {"a newer version: replaced", 2, "1:1:testplug/items-new.xml:30300:2.0",
         [&] { return title("30300") == "Tool 2"; }},
        {"kind 1, remove", 1, "1:1:testplug/items.xml:30300", [&] { return !has("30300"); }},
        {"another kind: ignored", 0, "2:1:testplug", [&] { return !has("30300"); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(desktop.CopyData(13003, r.status, true, r.operation), "1");
        EXPECT_TRUE(r.holds()) << desktop.GetScene().Text();
    }
    EXPECT_TRUE(desktop.shell.Messages().size() >= 1u);
    for (const std::string& m : desktop.shell.Messages()) EXPECT_EQ(m.rfind("post msg=2237 ", 0), std::string::npos) << m;
}

TEST(DesktopWindowMessages, BackupsRestoresSkinsAndPluginDataFiles) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    Scene scene;

    // 2426: a backup with a tab that has no page (the shell's item table
    // gained it): the tab appears with the user's item, and 4030 saves it.
    std::string table = desktop.in.Read("userdata/itemtable.xml");
    table.insert(table.find("</itemtable>"),
                 "  <itemtab id=\"7\" name=\"Seven\" iconD=\"plugins/desktop/img/tab_tools\" "
                 "iconHd=\"plugins/desktop/img/tab_tools_hd.png\" dataFile=\"userdata/desktop_seven.xml\" "
                 "bhide=\"false\"/>\n");
    desktop.in.Write("userdata/itemtable.xml", table);
    desktop.in.Write("userdata/restore.xml",
                     "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><commonitem id=\"40001\" "
                     "title=\"Saved page\" shortcuttype=\"1\" smallitemtype=\"3\" link=\"http://example.org/saved\" "
                     "level=\"6000\" itemtabid=\"7\"/></config>\n");
    EXPECT_EQ(desktop.CopyData(2426, desktop.in.Path("userdata/restore.xml")), "1");
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("tab", "id", "7").found; }, &scene))
        << scene.Text();
    // The restored item gets an id of the desktop's own.
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return ReadAll(desktop.in.Path("userdata/desktop_seven.xml")).find("title=\"Saved page\"") != std::string::npos; },
        DesktopWindow::kWaitMs))
        << ReadAll(desktop.in.Path("userdata/desktop_seven.xml"));
    ASSERT_TRUE(desktop.Click(scene.Of("tab", "id", "7")));
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("tile", "title", "Saved page").found; }));

    // 2425: the named file gains the items the user made.
    desktop.in.Write("userdata/backup.xml", "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config/>\n");
    EXPECT_EQ(desktop.CopyData(2425, desktop.in.Path("userdata/backup.xml")), "1");
    EXPECT_EQ(OutlineOfFile(desktop.in.Path("userdata/backup.xml")).rfind("commonitem ", 0), 0u);
    EXPECT_NE(ReadAll(desktop.in.Path("userdata/backup.xml")).find("title=\"Saved page\""), std::string::npos);
    // A file it cannot read gets no items, and the answer says so.
    desktop.in.Write("userdata/broken.xml", "<config");
    for (const char* name : {"userdata/missing.xml", "userdata/broken.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(desktop.CopyData(2425, desktop.in.Path(name)), "0");
    }
    EXPECT_EQ(ReadAll(desktop.in.Path("userdata/broken.xml")), "<config");
    EXPECT_FALSE(fs::exists(desktop.in.Path("userdata/missing.xml")));

    // 13000: a plug-in data file of the installation is merged and deleted,
    // also one whose tab has no page.
    fs::create_directories(desktop.in.Path("temp/teamroom"));
    const std::string added = desktop.in.Path("temp/teamroom/add.xml");
    desktop.in.Write("temp/teamroom/add.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config interface=\"add\" itemtab=\"7\"><shortcut "
                     "id=\"docs\" title=\"Docs\" shortcuttype=\"1\" smallitemtype=\"3\" link=\"http://example.org/d\"/>"
                     "</config>\n");
    EXPECT_EQ(desktop.CopyData(13000, added), "1");
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("tile", "title", "Docs").found; }, &scene))
        << scene.Text();
    EXPECT_FALSE(fs::exists(added));
    desktop.in.Write("temp/teamroom/none.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config interface=\"add\" itemtab=\"42\"/>\n");
    EXPECT_EQ(desktop.CopyData(13000, desktop.in.Path("temp/teamroom/none.xml")), "1");
    EXPECT_FALSE(fs::exists(desktop.in.Path("temp/teamroom/none.xml")));

    // 22222: a second skin's title pictures (a title bar of its own height).
    fs::create_directories(desktop.in.Path("skins/second"));
    desktop.in.Write("skins/second/title.png",
                     imagefiles::Png(312, 44, imagefiles::Filled(312, 44, 0xFF8A2B1E)));
    desktop.in.Write("skins/second/tab.png", imagefiles::Png(90, 29, imagefiles::Filled(90, 29, 0xFFD07020)));
    desktop.in.Write("skins/second/skin.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><Desktop color=\"#FFFFFF\"><TitleBkg "
                     "name=\"title.png\"/><tabBkgEnable name=\"tab.png\"/></Desktop></skin>\n");
    const int paints = desktop.GetScene().Of("box").Int("paints");
    EXPECT_EQ(desktop.CopyData(22222, "skins/second"), "1");
    ASSERT_TRUE(desktop.WaitForScene([&](const Scene& s) { return s.Of("box").Int("paints") > paints; }, &scene));
    EXPECT_EQ(scene.Of("tab", "id", "0").Rect().top, 44) << scene.Text();
    EXPECT_EQ(scene.Of("tab", "id", "0").Field("picture"), "90");
    desktop.Screenshot("second-skin");
}

TEST(DesktopWindowMessages, HostileRecordsChangeNothingOutsideTheInstallation) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    const std::string data =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config interface=\"add\" itemtab=\"1\"><shortcut id=\"evil\" "
        "title=\"Evil\" shortcuttype=\"1\" smallitemtype=\"3\" link=\"http://example.org/e\"/></config>\n";
    // Plug-in data files outside the installation: beside it, through "../",
    // through a link out of it.
    const std::string outside = session.Folder() + "outside/";
    fs::create_directories(outside);
    WriteAll(outside + "data.xml", data);
    fs::create_directories(desktop.in.Path("temp"));
    ASSERT_EQ(symlink(outside.c_str(), desktop.in.Path("temp/out").c_str()), 0);
    const std::string paths[] = {outside + "data.xml", desktop.in.Path("temp/../../outside/data.xml"),
                                 desktop.in.Path("temp/out/data.xml")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(desktop.CopyData(13000, path), "1");
        EXPECT_TRUE(fs::exists(outside + "data.xml")) << "not deleted";
        EXPECT_FALSE(desktop.GetScene().Of("tile", "title", "Evil").found) << "not read";
    }
    EXPECT_NE(desktop.Log().find("lies outside the installation, neither read nor deleted"), std::string::npos);

    // An unreadable plug-in data file is kept aside, with a line.
    desktop.in.Write("temp/broken.xml", "<config interface=\"add\"><shortcut id=\"b\"");
    EXPECT_EQ(desktop.CopyData(13000, desktop.in.Path("temp/broken.xml")), "1");
    EXPECT_FALSE(fs::exists(desktop.in.Path("temp/broken.xml")));
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(desktop.in.Path("temp")))
        kept += entry.path().filename().string().rfind("broken.xml.unreadable-", 0) == 0;
    EXPECT_EQ(kept, 1u);
    EXPECT_NE(desktop.Log().find("cannot be read, kept as:["), std::string::npos);

    // A skin folder out of the installation changes nothing.
    fs::create_directories(session.Folder() + "x");
    WriteAll(session.Folder() + "x/skin.xml",
             "<skin><Desktop><TitleBkg name=\"t.png\"/></Desktop></skin>");
    const int titleTop = desktop.GetScene().Of("tab", "id", "0").Rect().top;
    EXPECT_EQ(desktop.CopyData(22222, "../../x"), "1");
    EXPECT_EQ(desktop.GetScene().Of("tab", "id", "0").Rect().top, titleTop);
    EXPECT_NE(desktop.Log().find("the skin folder [../../x] leads out of the installation"), std::string::npos);

    // A user name that is no folder name: shown, but no file of it.
    EXPECT_EQ(desktop.CopyData(1, "../x"), "1");
    EXPECT_EQ(desktop.GetScene().Of("titletext").Field("text"), "Welcome, ../x");
    ASSERT_TRUE(desktop.Post(4030));
    EXPECT_FALSE(fs::exists(desktop.in.Path("x")));
    EXPECT_FALSE(fs::exists(desktop.in.Path("userdata/x")));
    for (const auto& entry : fs::directory_iterator(desktop.in.Path("userdata")))
        EXPECT_FALSE(entry.is_directory()) << entry.path() << ": no folder of a user";

    // Records without data answer 0.
    for (const uint64_t kind : {1, 2, 2425, 2426, 13000, 13003, 22222}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(desktop.CopyData(kind, ""), "0");
    }
    // None of it reached the shell.
    const std::vector<std::string> messages = desktop.shell.Messages();
    EXPECT_EQ(messages, std::vector<std::string>{"post msg=5032 w=0 l=" + std::to_string(desktop.handle)});
}

namespace {

// The bytes of a copy-data record as the shell's window logged them
// ("hex=..." or, when they read as UTF-16, "text=...").
std::string LoggedBytes(const std::string& line) {
    const size_t hex = line.find(" hex=");
    if (hex != std::string::npos) {
        std::string bytes;
        for (size_t i = hex + 5; i + 1 < line.size(); i += 2)
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        return bytes;
    }
    const size_t text = line.find(" text=");
    if (text == std::string::npos) return std::string();
    std::string utf8;
    for (size_t i = text + 6; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            utf8 += line[i] == 'n' ? '\n' : (line[i] == 'r' ? '\r' : (line[i] == 't' ? '\t' : line[i]));
        } else {
            utf8 += line[i];
        }
    }
    const std::u16string units = Utf8ToWString(utf8);
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

}  // namespace

TEST(DesktopWindowServer, TheGroupCatalogOfTeamRoomGoesAndARelogReachesTheServer) {
    ShellSession session;
    DesktopWindow desktop(session);
    Installation& in = desktop.in;
    // The real server with TeamRoom, the shell's window as its parent.
    session.StartProgram({in.Root() + "KeldoHS", in.Token(), std::to_string(desktop.shell.Handle()), "localhost", "0"});
    ASSERT_TRUE(in.WaitForLog("Check HS Running state"));
    ASSERT_TRUE(desktop.shell.WaitFor("copydata code=0 dwdata=13000 "));
    const std::string catalogFile = LoggedBytes(desktop.shell.Last("copydata code=0 dwdata=13000 "));
    ASSERT_TRUE(fs::exists(catalogFile)) << catalogFile;
    EXPECT_EQ(catalogFile.rfind(in.Root() + "temp/teamroom/", 0), 0u) << catalogFile;

    ASSERT_TRUE(desktop.Start(in.ServerPort())) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    // The group catalog as TeamRoom adds it once the user has groups.
    fs::create_directories(in.Path("temp/teamroom"));
    in.Write("temp/teamroom/groups.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config interface=\"add\"><catalog "
             "id=\"oursupport_group_catalog\" shortcuttype=\"2\" readonly=\"1\" title=\"Groups\"/><shortcut id=\"g1\" "
             "parentid=\"oursupport_group_catalog\" shortcuttype=\"1\" smallitemtype=\"3\" title=\"Group one\" "
             "link=\"http://example.org/g1\"/></config>\n");
    EXPECT_EQ(desktop.CopyData(13000, in.Path("temp/teamroom/groups.xml")), "1");
    Scene scene;
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("tile", "id", "10").found; }, &scene))
        << scene.Text();
    desktop.Screenshot("group-catalog");
    // The shell forwards TeamRoom's file: the catalog goes, the file too.
    EXPECT_EQ(shelltest::Keldomsg({"copydata", std::to_string(desktop.handle), "0", catalogFile, "--dwdata", "13000",
                                   "--utf8"}),
              "1");
    EXPECT_FALSE(desktop.GetScene().Of("tile", "id", "10").found);
    EXPECT_FALSE(fs::exists(catalogFile));

    // Logged in, the login button switches the user: 4036 to the shell and
    // the usage event at the server.
    EXPECT_EQ(desktop.CopyData(1, "alice"), "1");
    ASSERT_TRUE(desktop.Click(desktop.GetScene().Of("button", "name", "relogin")));
    EXPECT_TRUE(desktop.shell.WaitFor("post msg=4036 w=0 l=0"));
    EXPECT_TRUE(shelltest::WaitUntil(
        [&] { return in.Read("log/feature_newtemp.log").find("\nswitchUser\tdesktop\t") != std::string::npos; },
        DesktopWindow::kWaitMs))
        << in.Read("log/feature_newtemp.log");
}

TEST(DesktopWindowTabs, TabWidthsTabClicksAndTheHoverOfATile) {
    ShellSession session;
    {
        // One tab: as wide as its picture at most.
        DesktopWindow one(session);
        std::string table = one.in.Read("userdata/itemtable.xml");
        const size_t first = table.find("<itemtab id=\"0\"");
        table.erase(first, table.find("</itemtable>") - first);
        table.insert(table.find("</itemtable>"),
                     "<itemtab id=\"1\" name=\"My products\" iconD=\"plugins/desktop/img/product\" iconHd=\"p_hd.png\" "
                     "dataFile=\"userdata/product.xml\" bhide=\"false\"/>\n");
        one.in.Write("userdata/itemtable.xml", table);
        ASSERT_TRUE(one.Start()) << one.Log();
        ASSERT_TRUE(one.Show());
        const Scene scene = one.GetScene();
        ASSERT_EQ(scene.All("tab").size(), 1u) << scene.Text();
        EXPECT_EQ(scene.Of("tab").Rect().Width(), scene.Of("tab").Int("picture"));
        one.Screenshot("one-tab");
        plat::SendMessage(one.handle, 0x0002, 0, 0);
        ASSERT_TRUE(one.program->WaitExit(DesktopWindow::kWaitMs).has_value());
        one.in.Write("userdata/itemtable.xml", session.Install().Read("appearance/itemtable.xml"));
    }
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    Scene scene = desktop.GetScene();
    // Four tabs on the 312 pixels of the window: each narrower than its picture.
    ASSERT_EQ(scene.All("tab").size(), 4u);
    for (const SceneLine& tab : scene.All("tab")) EXPECT_LT(tab.Rect().Width(), tab.Int("picture")) << tab.Field("name");
    // A click on a tab shows its page manager's tiles.
    const auto ids = [](const Scene& s) {
        std::string text;
        for (const SceneLine& t : s.All("tile")) text += t.Field("id") + " ";
        return text;
    };
    const std::string products = ids(scene);
    // (The login tip covers the tabs in the middle, and takes their clicks.)
    ASSERT_TRUE(desktop.Click(scene.Of("tab", "id", "13")));
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("main").Field("tab") == "13"; }, &scene));
    EXPECT_NE(ids(scene), products);
    EXPECT_EQ(scene.Of("tab", "current", "1").Field("id"), "13");
    desktop.Screenshot("plugins-tab");

    // Over a tile: its hover mask, then its tooltip.
    const SceneLine tile = scene.All("tile").front();
    ASSERT_TRUE(desktop.MoveTo(tile.Centre()));
    ASSERT_TRUE(desktop.WaitForScene(
        [&](const Scene& s) { return s.Of("tile", "id", tile.Field("id")).Field("hover") == "1"; }, &scene))
        << scene.Text();
    // The hand rests on the tile, moving a little, as a person's does.
    gui::Point rest = tile.Centre();
    rest.x += 1;
    ASSERT_TRUE(desktop.MoveTo(rest));
    ASSERT_TRUE(desktop.WaitForScene(
        [&](const Scene& s) { return s.Of("tile", "id", tile.Field("id")).Field("hover") == "1" && s.Of("tooltip").found; },
        &scene))
        << scene.Text();
    EXPECT_EQ(scene.Of("tooltip").Field("text"), tile.Field("tip"));
    EXPECT_FALSE(tile.Field("tip").empty());
    desktop.Screenshot("hover");
}

TEST(DesktopWindowShell, TheRealShellStartsShowsAndEndsTheDesktop) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell({}, {desktop.DumpEnvironment()});
    // The shell starts the desktop after its server, finds it and shows it
    // (the started message, then its show command).
    const plat::WindowHandle handle =
        shelltest::WaitForWindow(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop", shelltest::kLongWaitMs);
    ASSERT_NE(handle, 0u) << desktop.in.Log();
    desktop.handle = handle;
    desktop.xwin = shelltest::XWindowOf(handle);
    ASSERT_TRUE(shelltest::WaitUntilShown(desktop.xwin, true, shelltest::kLongWaitMs)) << desktop.Log();
    Scene scene;
    ASSERT_TRUE(desktop.WaitForScene([](const Scene& s) { return s.Of("box").Int("paints") > 0; }, &scene));
    EXPECT_EQ(scene.Of("main").Field("starthidden"), "0");
    EXPECT_FALSE(scene.All("tile").empty());
    desktop.Screenshot("real-shell");
    // The shell ends: it ends the desktop, which saves its tabs.
    fs::remove(desktop.in.Path("userdata/product.xml"));
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(desktop.in.WaitUntilNoneRuns("plugins/desktop/KeldoMiniDesktop"));
    EXPECT_TRUE(desktop.in.Exists("userdata/product.xml"));
}

TEST(DesktopWindowAddTile, AClickOpensThePopupCentredOnTheBoxAndChoiceOneReachesTheBox) {
    ShellSession session;
    DesktopWindow desktop(session);
    ASSERT_TRUE(desktop.Start()) << desktop.Log();
    ASSERT_TRUE(desktop.Show());
    Scene scene = desktop.GetScene();
    const SceneLine add = scene.Of("tile", "id", "0");
    ASSERT_TRUE(add.found) << scene.Text();
    ASSERT_TRUE(desktop.Click(add));
    // The popup is named by its caption.
    const unsigned long popup = guitest::WaitForVisibleWindowNamed("^Add a shortcut$", DesktopWindow::kWaitMs);
    ASSERT_NE(popup, 0u) << desktop.Log();
    const gui::Rect box = shelltest::XWindowRect(desktop.xwin);
    const gui::Rect at = shelltest::XWindowRect(popup);
    EXPECT_EQ(at.left, (box.left + box.right) / 2 - 180);
    EXPECT_EQ(at.top, (box.top + box.bottom) / 2 - 80);
    guitest::SaveScreenshot("desktop-add-tile-popup", gui::Rect{std::min(at.left, box.left), std::min(at.top, box.top),
                                                                std::max(at.right, box.right),
                                                                std::max(at.bottom, box.bottom)});
    // Choice 1 (a local file) in the middle of its picture.
    ASSERT_TRUE(guitest::MoveMouse(at.left + 62, at.top + 72) && guitest::Click(1));
    EXPECT_TRUE(desktop.WaitForLog("add shortcut of mode 1 asked")) << desktop.Log();
    EXPECT_TRUE(desktop.WaitForLog("CCtrlBoxDlgD::AddItem, mode 1"));
}
