// The desktop window as the shell meets it: the real KeldoMiniDesktop in
// an installation whose tab files its own builder makes at its start, a
// keldomsg window as the shell's main window, real clicks through xdotool
// and screenshots under build/gui-screenshots/desktop-*.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/DesktopWindow.h"
#include "support/Eventually.h"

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
