// The real KeldoGuide under Xvfb, started with the shell's command line on
// a copy of the installation (the shipped layout and texts), a stored
// desktop configuration and a guide plug-in double that adds one page. The
// test plays the shell: a keldomsg window of the shell's class records
// what the guide posts and sends it, and keldomsg answers the guide. Real
// clicks and keys (xdotool), states read from the window's scene dumps,
// a screenshot of every step under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/DesktopDialog.h"
#include "platform/MessageWindow.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "shell/SceneWindow.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

constexpr const char16_t* kGuideClass = u"KELDO_GUIDE_CLASS_NAME";
constexpr const char* kBoxTitle = "Keldo Vell setup guide";
constexpr const char* kLayout = "skins/default/cloudbackup/settingguide/guide.html";
const std::string kModules = KELDO_GUIDE_PLUGIN_DIR;
constexpr uint32_t kWmClose = 0x0010;

// The shell's window of a test that holds its answer to the options text
// until the test lets it go.
class HoldingShell {
public:
    bool Create() {
        return m_window.Create(StdString(u"KELDO_VELL_CLASS_NAME"), StdString(),
                               [this](const plat::WindowMessage& m) { return OnMessage(m); });
    }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    bool WaitForCopyData() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return m_copyData; });
    }
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_messages;
    }

private:
    int64_t OnMessage(const plat::WindowMessage& m) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m.copyData) {
            m_messages.push_back("post msg=" + std::to_string(m.msg) + " w=" + std::to_string(m.wParam) +
                                 " l=" + std::to_string(m.lParam));
            return 0;
        }
        m_messages.push_back("copydata code=" + std::to_string(m.wParam) + " dwdata=" + std::to_string(m.dwData) +
                             " " + ListenedBytes(m.data));
        m_copyData = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(kLongWaitMs), [this] { return m_released; });
        return 1;
    }

    plat::MessageWindow m_window;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
    bool m_copyData = false;
    bool m_released = false;
};

class GuideWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dumps);
        // The stored switches: start with the session and quick launch on,
        // the home page and the desktop shortcut off, the message tip on.
        StoreConfig("autostartdestop=1\nopenmessagetip=1\nopenhomepage=0\ncreatelink=0\ncreatequicklunch=1");
        AddPagePlugin("guidepage", "1");
    }

    void StoreConfig(const std::string& text) {
        const std::string folder = session.DataHome() + "/Tavrel/keldovell/userdata/";
        fs::create_directories(folder);
        WriteAll(folder + "systemconfig_hs", text);
    }
    void AddPagePlugin(const std::string& folder, const std::string& priority,
                       const std::string& rootAttributes = "id=\"guidepage\"") {
        fs::create_directories(in.Path("plugins/" + folder));
        in.Write("plugins/" + folder + "/PlugInConfig.xml",
                 "<plugin " + rootAttributes + "><extension point=\"guide.dlg.configDlg\"><guide plugin=\"GuidePage.dll\" "
                 "priority=\"" + priority + "\" name=\"page\"/></extension></plugin>");
        fs::copy_file(kModules + "/libguidepage.so", in.Path("plugins/" + folder + "/libGuidePage.so"));
    }
    // The layout with a text replaced.
    void ChangeLayout(const std::string& from, const std::string& to) {
        std::string layout = in.Read(kLayout);
        const size_t at = layout.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        layout.replace(at, from.size(), to);
        in.Write(kLayout, layout);
    }

    // The guide as the shell starts it, with the shell's window given.
    bool Start(const std::string& language = "en_us", const std::string& shellWindow = std::string(),
               Installation* installation = nullptr) {
        Installation& at = installation ? *installation : in;
        std::string window = shellWindow;
        if (window.empty()) {
            shell = &session.Listen("KELDO_VELL_CLASS_NAME");
            window = std::to_string(shell->Handle());
        }
        guide = &session.StartProgram({at.Path("KeldoGuide"), at.Token(), language, window},
                                      {"KELDO_UI_DUMP_DIR=" + m_dumps});
        if (!scene.Find(kGuideClass) || !WaitUntilShown(scene.xwin)) return false;
        return WaitUntil([this] { return Page(0) && Displayed("firststep"); });
    }
    std::string Handle() const { return std::to_string(scene.handle); }
    // Whether the control of the class is laid out as shown (its page too).
    bool Displayed(const std::string& cls) const { return scene.Of(cls).Field("display") == "block"; }
    // Whether previous is disabled exactly at step 0: a stand-in for "the
    // guide has handled what came before".
    bool Page(int step) const { return scene.Of("previous").disabled == (step == 0); }
    bool WaitForPage(const std::string& cls) {
        return WaitUntil([&] { return Displayed(cls); });
    }
    void Shot(const std::string& name) {
        guitest::PumpPending();
        EXPECT_FALSE(guitest::SaveWindowScreenshot("guide-" + name, scene.xwin).empty()) << name;
    }
    bool ClickAndWait(const std::string& cls, const std::string& page) {
        return scene.Click(cls) && WaitForPage(page);
    }
    // The guide's end within the time, with its status.
    std::optional<unsigned int> Ended() { return guide->WaitExit(kWaitMs); }
    static StdString GuideMark() {
        plat::RegistryStore store(plat::RegistryStore::DefaultPath());
        StdString value;
        if (!store.GetString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Keldo\\KeldoVell\\Guide", u"Guide", &value))
            return StdString(u"(none)");
        return value;
    }
    // The box of the guide's title on the screen, answered by keys.
    static unsigned long Box() { return WaitForBox(kBoxTitle, kWaitMs); }
    static bool Escape(unsigned long box) {
        return guitest::Xdotool({"windowfocus", "--sync", std::to_string(box)}) && guitest::Xdotool({"key", "Escape"});
    }
    static bool NoBox() {
        return WaitUntil([] { return RunningBoxes() == 0; });
    }
    // The shell's messages without the ones that are not the guide's.
    std::vector<std::string> Posted() { return shell->Messages(); }

    // Cancel or the close button: the question, answered Cancel, changes
    // nothing; answered OK, the stored switches (not the check boxes) are
    // posted, the guide is marked as given up and ends.
    void CancelAfterTheQuestion(const std::string& button, const std::string& name) {
        ASSERT_TRUE(Start()) << in.Log();
        for (const char* page : {"secondstep", "pluginpage", "maintenace", "thirdstep"})
            ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
        // The check boxes say otherwise than the store.
        ASSERT_TRUE(scene.Click("checkboxa"));
        ASSERT_TRUE(WaitUntil([&] { return scene.Of("checkboxa").Field("img") == "img/checkbox.png"; }));
        ASSERT_TRUE(scene.Click(button));
        unsigned long box = Box();
        ASSERT_NE(box, 0u);
        EXPECT_EQ(BoxText(box),
                  "Leave the guide? Keldo Vell keeps its current settings. You can run the guide again from the tray menu.");
        EXPECT_FALSE(guitest::SaveScreenshot("guide-" + name + "-question", XWindowRect(box)).empty());
        ASSERT_TRUE(Escape(box));
        ASSERT_TRUE(NoBox());
        // Still there and working: next moves on.
        ASSERT_TRUE(ClickAndWait("nextbottontext", "fourthstep"));
        EXPECT_TRUE(guide->IsRunning());
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(GuideMark(), StdString(u"(none)"));
        ASSERT_TRUE(scene.Click(button));
        box = Box();
        ASSERT_NE(box, 0u);
        ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
        EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
        ASSERT_TRUE(shell->WaitFor("post ", 3));
        EXPECT_EQ(Posted(), (std::vector<std::string>{"post msg=2824 w=1 l=0", "post msg=2825 w=0 l=0",
                                                      "post msg=2827 w=1 l=0"}));
        EXPECT_EQ(GuideMark(), StdString(u"exist"));
    }

    ShellSession session;
    Installation& in = session.Install();
    std::string m_dumps = session.Folder() + "dumps";
    SceneWindow scene{m_dumps};
    ListenWindow* shell = nullptr;
    Program* guide = nullptr;
};

}  // namespace

// Step 0 has previous disabled and grey; next and previous walk the
// pages, the plug-in's page right after the login; the last page shows
// finish, labelled with the done text, in place of next.
TEST_F(GuideWindow, WalksItsPagesWithPreviousAndNext) {
    ASSERT_TRUE(Start()) << in.Log();
    // 518 x 368, centred on the screen, with its icon.
    const gui::Rect r = scene.Rect();
    EXPECT_EQ(r.right - r.left, 518);
    EXPECT_EQ(r.bottom - r.top, 368);
    std::string geometry;
    ASSERT_TRUE(guitest::RunTool({"xdotool", "getdisplaygeometry"}, &geometry));
    int width = 0, height = 0;
    ASSERT_EQ(sscanf(geometry.c_str(), "%d %d", &width, &height), 2) << geometry;
    EXPECT_LE(std::abs(r.left - (width - 518) / 2), 1) << geometry;
    EXPECT_LE(std::abs(r.top - (height - 368) / 2), 1) << geometry;
    const std::vector<unsigned long> icon = guitest::ReadCardinals(scene.xwin, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2u);
    EXPECT_GE(icon[0], 16u);
    EXPECT_EQ(icon[0], icon[1]);
    Control previous = scene.Of("previous"), previousText = scene.Of("previousbottontext");
    EXPECT_TRUE(previous.disabled);
    EXPECT_EQ(previousText.Color(), "#b3a9a9");
    EXPECT_EQ(previousText.text, "Previous");
    EXPECT_TRUE(Displayed("next"));
    EXPECT_FALSE(Displayed("finish"));
    EXPECT_EQ(scene.Of("topic").text, "Welcome to Keldo Vell");
    // English needs a higher description.
    EXPECT_EQ(scene.Of("description").Box().bottom - scene.Of("description").Box().top, 100);
    Shot("step0-welcome");
    // A click on the disabled previous changes nothing.
    ASSERT_TRUE(scene.Click("previousbottontext"));

    const std::vector<std::pair<std::string, std::string>> pages = {
        {"secondstep", "step1-login"},   {"pluginpage", "step2-plugin"},  {"maintenace", "step3-maintenance"},
        {"thirdstep", "step4-options"}, {"fourthstep", "step5-finish"}};
    for (const auto& page : pages) {
        ASSERT_TRUE(ClickAndWait("nextbottontext", page.first)) << page.first << "\n" << scene.Scene();
        EXPECT_FALSE(scene.Of("previous").disabled) << page.first;
        EXPECT_EQ(scene.Of("previousbottontext").Color(), "#000000") << page.first;
        Shot(page.second);
    }
    // The plug-in's page came after the login with the guide's arguments.
    EXPECT_EQ(scene.Of("pluginpage").title, "guidepage");
    EXPECT_FALSE(Displayed("next"));
    EXPECT_TRUE(Displayed("finish"));
    EXPECT_EQ(scene.Of("finishbottontext").text, "Finish");
    EXPECT_EQ(scene.Of("fourthstep").Field("img"), "img/finish_en.png");
    // Back one page: next again, finish gone.
    ASSERT_TRUE(ClickAndWait("previousbottontext", "thirdstep"));
    EXPECT_TRUE(Displayed("next"));
    EXPECT_FALSE(Displayed("finish"));
    // The stored switches, drawn.
    EXPECT_EQ(scene.Of("checkboxa").Field("img"), "img/checkedbox.png");
    EXPECT_EQ(scene.Of("checkboxb").Field("img"), "img/checkbox.png");
    EXPECT_EQ(scene.Of("checkboxc").Field("img"), "img/checkbox.png");
    EXPECT_EQ(scene.Of("checkboxd").Field("img"), "img/checkedbox.png");
    // Nothing reached the shell on the way.
    EXPECT_TRUE(Posted().empty()) << shell->Messages().size();
    guide->Kill();
}

// A button shows its pressed look while held and its released look after.
TEST_F(GuideWindow, AButtonLooksPressedWhileHeld) {
    ASSERT_TRUE(Start()) << in.Log();
    ASSERT_TRUE(scene.Hover("nextbottontext") && guitest::MouseDown(1));
    EXPECT_TRUE(WaitUntil([&] {
        return scene.Of("next").Field("img") == "img/btn1.png" && scene.Of("nextbottontext").Color() == "#ffffff";
    })) << scene.Scene();
    Shot("next-pressed");
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(WaitForPage("secondstep"));
    EXPECT_EQ(scene.Of("next").Field("img"), "img/btn2.png");
    EXPECT_EQ(scene.Of("nextbottontext").Color(), "#000000");
    // The login button has a look of its own.
    ASSERT_TRUE(scene.Hover("login") && guitest::MouseDown(1));
    EXPECT_TRUE(WaitUntil([&] {
        return scene.Of("login").Field("img") == "img/login_clicked.png" && scene.Of("login").Color() == "#ffffff";
    })) << scene.Scene();
    Shot("login-pressed");
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(shell->WaitFor("post msg=5027 "));
    EXPECT_EQ(scene.Of("login").Field("img"), "img/login.png");
    guide->Kill();
}

TEST_F(GuideWindow, ShowsTheChineseTextsAndPicture) {
    ASSERT_TRUE(Start("zh_cn")) << in.Log();
    EXPECT_EQ(scene.Of("topic").text, "欢迎使用 Keldo Vell");
    EXPECT_EQ(scene.Of("nextbottontext").text, "下一步");
    EXPECT_EQ(scene.Of("keldovelllogotext").text, "Keldo Vell 设置向导");
    // Chinese keeps the layout's description height.
    EXPECT_EQ(scene.Of("description").Box().bottom - scene.Of("description").Box().top, 64);
    EXPECT_EQ(scene.Of("fourthstep").Field("img"), "img/finish_zh.png");
    Shot("zh-step0-welcome");
    for (const char* page : {"secondstep", "pluginpage", "maintenace", "thirdstep", "fourthstep"})
        ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
    EXPECT_EQ(scene.Of("finishbottontext").text, "完成");
    Shot("zh-step5-finish");
    guide->Kill();
}

// A layout with one page: finish at once, previous disabled. Without the
// shell's window every hand-over fails and is logged.
TEST_F(GuideWindow, ALayoutOfOnePageShowsFinishAtOnce) {
    std::string layout = in.Read(kLayout);
    const size_t from = layout.find("    <div class=\"secondstep\">");
    const std::string last = "<div class=\"fourthstep\"></div>\n";
    const size_t to = layout.find(last);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    layout.erase(from, to + last.size() - from);
    in.Write(kLayout, layout);
    fs::remove_all(in.Path("plugins/guidepage"));
    ASSERT_TRUE(Start("en_us", "0")) << in.Log();
    EXPECT_TRUE(scene.Of("previous").disabled);
    EXPECT_FALSE(Displayed("next"));
    EXPECT_TRUE(Displayed("finish"));
    EXPECT_EQ(scene.Of("finishbottontext").text, "Finish");
    Shot("one-page");
    EXPECT_NE(in.Log().find("[Error] [src/dlg/KeldoSettingGuideDlg.cpp]"), std::string::npos);
    EXPECT_NE(in.Log().find("} Find Vell window fail error code =["), std::string::npos) << in.Log();
    // The missing steps of the layout are logged.
    EXPECT_EQ(in.LogCount("} Could display Setting Guide first step content text"), 0u);
    EXPECT_EQ(in.LogCount("} Could display Setting Guide second step content text"), 1u) << in.Log();
    EXPECT_EQ(in.LogCount("} Could display Setting Guide third step content text"), 1u) << in.Log();
    ASSERT_TRUE(scene.Click("finishbottontext"));
    EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
    EXPECT_EQ(in.LogCount("} Post message fail error code =["), 3u) << in.Log();
}

// Finish: the three switches of the check boxes, then the five options
// (the message tip as stored); the guide ends once the shell has answered.
TEST_F(GuideWindow, FinishHandsTheOptionsOverAndEndsAfterTheShellAnswered) {
    HoldingShell holding;
    ASSERT_TRUE(holding.Create());
    ASSERT_TRUE(Start("en_us", std::to_string(holding.Handle()))) << in.Log();
    for (const char* page : {"secondstep", "pluginpage", "maintenace", "thirdstep"})
        ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
    // Stored a on, b off, c off, d on: c on and d off.
    ASSERT_TRUE(scene.Click("checkboxc"));
    ASSERT_TRUE(WaitUntil([&] { return scene.Of("checkboxc").Field("img") == "img/checkedbox.png"; }));
    ASSERT_TRUE(scene.Click("checkboxd"));
    ASSERT_TRUE(WaitUntil([&] { return scene.Of("checkboxd").Field("img") == "img/checkbox.png"; }));
    Shot("options-changed");
    ASSERT_TRUE(ClickAndWait("nextbottontext", "fourthstep"));
    ASSERT_TRUE(scene.Click("finishbottontext"));
    ASSERT_TRUE(holding.WaitForCopyData());
    // While the shell holds its answer the guide waits with its window.
    EXPECT_TRUE(guide->IsRunning());
    EXPECT_TRUE(plat::IsWindow(scene.handle));
    holding.Release();
    EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
    EXPECT_EQ(holding.Messages(),
              (std::vector<std::string>{"post msg=2824 w=1 l=0", "post msg=2825 w=1 l=0", "post msg=2827 w=0 l=0",
                                        "copydata code=99 dwdata=1 text=autostartdestop=1\\nopenmessagetip=1\\n"
                                        "openhomepage=0\\ncreatelink=1\\ncreatequicklunch=0"}));
    // Finishing leaves no mark of a guide given up.
    EXPECT_EQ(GuideMark(), StdString(u"(none)"));
}

TEST_F(GuideWindow, ALayoutWithoutOptionsSendsThemEmpty) {
    ChangeLayout("class=\"configoptions\"", "class=\"alloptions\"");
    // Without a close button: its binding is logged, the rest works.
    ChangeLayout("class=\"closebtn\"", "class=\"closebutton\"");
    StoreConfig("autostartdestop=1\nopenmessagetip=0\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=1");
    ASSERT_TRUE(Start()) << in.Log();
    for (const char* page : {"secondstep", "pluginpage", "maintenace", "thirdstep", "fourthstep"})
        ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
    EXPECT_EQ(in.LogCount("} Bind mouse button click event failed."), 1u) << in.Log();
    ASSERT_TRUE(scene.Click("finishbottontext"));
    EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
    ASSERT_TRUE(shell->WaitFor("copydata "));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"post msg=2824 w=0 l=0", "post msg=2825 w=0 l=0",
                                                  "post msg=2827 w=0 l=0",
                                                  "copydata code=99 dwdata=1 text=autostartdestop=\\nopenmessagetip=0\\n"
                                                  "openhomepage=\\ncreatelink=\\ncreatequicklunch="}));
}

TEST_F(GuideWindow, CancelAsksFirst) {
    CancelAfterTheQuestion("cancelbottontext", "cancel");
}

TEST_F(GuideWindow, TheCloseButtonAsksAsCancelDoes) {
    CancelAfterTheQuestion("closebtn", "closebtn");
}

// The login asks the shell whether a user is logged in: not yet, and the
// shell's login window is asked for; already, and the guide says so in a
// box. An answer that names another window is not the guide's.
TEST_F(GuideWindow, TheLoginAsksTheShellFirst) {
    ASSERT_TRUE(Start()) << in.Log();
    ASSERT_TRUE(ClickAndWait("nextbottontext", "secondstep"));
    Shot("login");
    ASSERT_TRUE(scene.Click("login"));
    ASSERT_TRUE(shell->WaitFor("post msg=5027 ")) << shell->Messages().size();
    EXPECT_EQ(shell->Last("post msg=5027 "), "post msg=5027 w=0 l=" + Handle());
    ASSERT_EQ(Keldomsg({"post", Handle(), "5028", "0", Handle()}), "");
    ASSERT_TRUE(shell->WaitFor("post msg=4028 "));
    EXPECT_EQ(shell->Last("post msg=4028 "), "post msg=4028 w=10 l=" + Handle());

    // Logged in already: the box, and no login window asked for.
    ASSERT_EQ(Keldomsg({"post", Handle(), "5028", "0", "12345"}), "");
    ASSERT_TRUE(scene.Click("login"));
    ASSERT_TRUE(shell->WaitFor("post msg=5027 ", 2));
    ASSERT_EQ(Keldomsg({"post", Handle(), "5028", "1", Handle()}), "");
    const unsigned long box = Box();
    ASSERT_NE(box, 0u);
    EXPECT_EQ(BoxText(box), "You are logged in already.");
    EXPECT_FALSE(guitest::SaveScreenshot("guide-login-already", XWindowRect(box)).empty());
    ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
    ASSERT_TRUE(NoBox());
    // One more "not logged in": its 4028 is the second, so neither the
    // other window's answer nor the logged-in one asked for a login.
    ASSERT_EQ(Keldomsg({"post", Handle(), "5028", "0", Handle()}), "");
    ASSERT_TRUE(shell->WaitFor("post msg=4028 ", 2));
    EXPECT_EQ(shell->Count("post msg=4028 "), 2u);
    EXPECT_EQ(shell->Count("post "), 4u) << shell->Messages().size();
    guide->Kill();
}

// The shell's close request (WM_CLOSE with lParam 1) marks the guide as
// given up and ends it without a word to the shell.
TEST_F(GuideWindow, TheShellsCloseMarksTheGuideAndPostsNothing) {
    ASSERT_TRUE(Start()) << in.Log();
    ASSERT_EQ(Keldomsg({"post", Handle(), std::to_string(kWmClose), "0", "1"}), "");
    EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
    EXPECT_EQ(GuideMark(), StdString(u"exist"));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(RunningBoxes(), 0u);
}

// The window manager's close ends the guide at once: no question, no mark,
// nothing handed over.
TEST_F(GuideWindow, TheWindowManagersCloseEndsItWithoutAQuestion) {
    ASSERT_TRUE(Start()) << in.Log();
    ASSERT_TRUE(guitest::SendDeleteWindow(scene.xwin));
    EXPECT_EQ(Ended(), std::optional<unsigned int>(0u));
    EXPECT_EQ(RunningBoxes(), 0u);
    EXPECT_EQ(GuideMark(), StdString(u"(none)"));
    EXPECT_TRUE(Posted().empty());
}

// A drag on the caption moves the window; a double click on it changes
// nothing (no maximising); copy-data sent to the guide is ignored.
TEST_F(GuideWindow, ItsCaptionDragsAndADoubleClickChangesNothing) {
    ASSERT_TRUE(Start()) << in.Log();
    const gui::Rect before = scene.Rect();
    const gui::Point title = scene.Centre(scene.Of("keldovelllogotext"));
    ASSERT_TRUE(guitest::MoveMouse(title.x, title.y));
    ASSERT_TRUE(guitest::Click(1, 2));
    // Handled once the click after it is.
    ASSERT_TRUE(ClickAndWait("nextbottontext", "secondstep"));
    EXPECT_EQ(scene.Rect().left, before.left);
    EXPECT_EQ(scene.Rect().right - scene.Rect().left, 518);
    EXPECT_EQ(scene.Rect().bottom - scene.Rect().top, 368);

    ASSERT_TRUE(guitest::MoveMouse(title.x, title.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(title.x + 30, title.y + 20));
    ASSERT_TRUE(guitest::MoveMouse(title.x + 60, title.y + 40));
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_TRUE(WaitUntil([&] { return scene.Rect().left == before.left + 60 && scene.Rect().top == before.top + 40; }))
        << scene.Rect().left << "," << scene.Rect().top;
    Shot("moved");
    // Data sent to the guide changes nothing; a record without data is logged.
    int status = 1;
    Keldomsg({"copydata", Handle(), "5", "anything"}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Keldomsg({"post", Handle(), "74", "0", "0"}), "");
    EXPECT_TRUE(in.WaitForLog("}  Window pCopyData is NULL", 1, kWaitMs)) << in.Log();
    EXPECT_TRUE(guide->IsRunning());
    EXPECT_TRUE(Posted().empty());
    guide->Kill();
}

// The support settings button of the maintenance page; a managed plug-in
// whose shortcut the plug-in manager hides takes the maintenance page away.
TEST_F(GuideWindow, TheMaintenancePageOpensTheSupportSettings) {
    ASSERT_TRUE(Start()) << in.Log();
    for (const char* page : {"secondstep", "pluginpage", "maintenace"})
        ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
    ASSERT_TRUE(scene.Click("setupattention"));
    ASSERT_TRUE(shell->WaitFor("post msg=2826 "));
    EXPECT_EQ(shell->Last("post msg=2826 "), "post msg=2826 w=0 l=0");
    EXPECT_TRUE(Displayed("maintenace"));
    guide->Kill();
}

TEST_F(GuideWindow, AHiddenManagedPluginTakesTheMaintenancePageAway) {
    AddPagePlugin("managed", "2", "id=\"managed.plugin\" manager=\"true\"");
    ASSERT_TRUE(Start()) << in.Log();
    EXPECT_FALSE(scene.Of("maintenace").found) << scene.Scene();
    // The hidden plug-in adds no page: login, the other plug-in, options.
    for (const char* page : {"secondstep", "pluginpage", "thirdstep", "fourthstep"})
        ASSERT_TRUE(ClickAndWait("nextbottontext", page)) << page;
    EXPECT_EQ(in.LogCount("Bind mouse button click event failed."), 0u);
    guide->Kill();
}

// Without the installation's token nothing starts; the token inside the
// program's own path is enough.
TEST_F(GuideWindow, StartsOnlyWithTheLaunchToken) {
    ListenWindow& listener = session.Listen("KELDO_VELL_CLASS_NAME");
    Program& without =
        session.StartProgram({in.Path("KeldoGuide"), "NOT_THE_TOKEN", "en_us", std::to_string(listener.Handle())});
    EXPECT_EQ(without.WaitExit(kWaitMs), std::optional<unsigned int>(0u));
    EXPECT_EQ(plat::FindWindow(kGuideClass, nullptr), 0u);
    EXPECT_EQ(in.Log().find("[Guide]"), std::string::npos) << in.Log();

    Installation& tokenPath = session.AddInstallation(session.Folder() + in.Token() + "/root");
    Program& inPath = session.StartProgram({tokenPath.Path("KeldoGuide"), "zh_cn", std::to_string(listener.Handle())},
                                           {"KELDO_UI_DUMP_DIR=" + m_dumps});
    ASSERT_TRUE(scene.Find(kGuideClass)) << tokenPath.Log();
    EXPECT_NE(tokenPath.Log().find("} HParentProcessExitMonitorThread::Init finished\r\n"), std::string::npos);
    EXPECT_EQ(scene.Of("topic").text, "欢迎使用 Keldo Vell");
    inPath.Kill();
}
