// KeldoWisp's settings window on the main window in the test program, over
// the real download engine and the online double's /files: real clicks and
// keys through xdotool, the looks read from the window's scene, message
// boxes and the folder chooser scripted, the registrar's start recorded,
// and screenshots of each tab under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "KeldoWisp/src/dao/AesIVProxyDAO.h"
#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/BasicSetFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/menu/MenuMain.h"
#include "KeldoWisp/src/menu/MenuTaskSort.h"
#include "KeldoWisp/src/menu/MenuTipFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/ReadOnlyFolder.h"
#include "support/RecordingWindow.h"
#include "support/ReplyDouble.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "ui/UIEdit.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispOnline.h"
#include "wisp/WispTestRoot.h"
#include "wisp/WispWindowCase.h"

namespace {

namespace fs = std::filesystem;
using wisptest::Online;
using wisptest::TestRoot;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The scene line of the first control of the class.
std::string LineOf(const std::string& scene, const std::string& cls) {
    const size_t at = scene.find(" class=" + cls + " ");
    if (at == std::string::npos) return std::string();
    const size_t start = scene.rfind('\n', at) + 1;
    return scene.substr(start, scene.find('\n', at) - start);
}

long NfsType(const std::string&) {
    return 0x6969;
}

// The settings window's view of the test: a window object the test reaches
// into only to read (the layout's controls) and to make it.
class SettingsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestRoot::Get();
        ASSERT_TRUE(Online().Ready());
        static TempDir scenes;
        setenv(UIManager::kDumpDirVariable, scenes.Path().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
        wisptest::StartWindowProgram();
    }
    void SetUp() override {
        fs::remove(BasicSetDao::GetInstance()->GetFilePath());
        fs::remove(GlobalResource::GetInstance()->GetWispProxyDataFile());
        BasicSetDao::GetInstance()->ResetForTest();
        BasicSetDao::GetInstance()->Load();
        DownloadTaskDao::GetInstance()->LoadProxyRecord();
        plat::SetShellExecutor(&m_shell);
        plat::SetDesktopDialog(&m_dialog);
        UIResourceCache::GetInstance()->SetFolders(TestRoot::Get().Root() + "keldowispskin/");
        m_hwnd = m_frame.Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, 960, 700);
        ASSERT_NE(m_hwnd, 0u);
        gui::ShowWindow(m_hwnd, gui::SW_SHOW);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(m_hwnd)); }, 30000));
        ASSERT_TRUE(plat::SendCopyData(m_hwnd, static_cast<uint64_t>(m_hs.Port()), WISP_CD_SERVER_ADDRESS,
                                       "127.0.0.1"));
        guitest::PumpPending();
    }
    void TearDown() override {
        wisptest::EndWindowCase(m_frame, false);
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
        HFileEx::SetFsTypeProbe(nullptr);
    }

    BasicSetFrame* Settings() { return m_frame.GetSettingsFrame(); }
    // Opens the settings at the tab as the main window's message does.
    void Open(int tab) {
        plat::PostMessage(m_hwnd, WISP_MSG_SHOW_SETTINGS, static_cast<uint64_t>(tab), 0);
        ASSERT_TRUE(guitest::PumpUntil([&] {
            return Settings() && Settings()->GetHWND() && gui::IsWindowVisible(Settings()->GetHWND()) &&
                   guitest::IsShownOnScreen(gui::GetXWindowId(Settings()->GetHWND()));
        }, 30000));
        guitest::PumpPending();
    }
    bool Shown() { return Settings()->GetHWND() && gui::IsWindowVisible(Settings()->GetHWND()); }
    UIControl* Box(const char* cls) { return Settings()->GetManager().FindControlByClass(cls); }
    std::string Scene() { return Settings()->GetManager().DumpScene(); }
    std::string Line(const char* cls) { return LineOf(Scene(), cls); }
    std::string TextOf(const char* cls) {
        UIControl* c = Box(cls);
        return c ? WideToUtf8(c->GetText()) : std::string("(missing)");
    }
    bool ClickOn(const char* cls) {
        UIControl* control = Box(cls);
        if (!control) return false;
        guitest::PumpPending();
        // A second click within the double-click time arrives as a double
        // click, which is no click.
        const auto next = m_lastClick + std::chrono::milliseconds(gui::GetDoubleClickTime() + 100);
        guitest::PumpUntil([&] { return std::chrono::steady_clock::now() >= next; }, 5000);
        const UIRect box = control->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(gui::GetXWindowId(Settings()->GetHWND()));
        const bool ok = guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
                        guitest::Click(1);
        m_lastClick = std::chrono::steady_clock::now();
        guitest::PumpPending();
        return ok;
    }
    // Clicks the control until what it should do shows, three times at
    // most.
    bool ClickUntil(const char* cls, const std::function<bool()>& shows) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!ClickOn(cls)) return false;
            if (guitest::PumpUntil(shows, 5000)) return true;
        }
        return false;
    }
    // The input emptied, clicked and typed into as a person types, until
    // it shows what it should (the text itself unless a filter changes it).
    void TypeInto(const char* cls, const std::string& text, const char* shows = nullptr) {
        ASSERT_TRUE(Box(cls)) << cls;
        Box(cls)->SetText(StdString());
        ASSERT_TRUE(ClickOn(cls));
        // The end key: typing ends with a key whose effect shows.
        ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "30", text + "#"}));
        guitest::PumpPending();
        const std::string expected = shows ? shows : text;
        ASSERT_TRUE(guitest::PumpUntil([&] { return TextOf(cls) == expected + "#" || (shows && TextOf(cls) == expected); },
                                       20000))
            << cls << ": " << TextOf(cls);
        if (TextOf(cls) == expected + "#") {
            ASSERT_TRUE(guitest::Xdotool({"key", "BackSpace"}));
            ASSERT_TRUE(guitest::PumpUntil([&] { return TextOf(cls) == expected; })) << cls << ": " << TextOf(cls);
        }
    }
    void Screenshot(const std::string& name) {
        guitest::PumpPending();
        guitest::SaveWindowScreenshot(name, gui::GetXWindowId(Settings()->GetHWND()));
    }
    // OK clicked: the box it shows (empty when none), whether it hid.
    std::string PressOk(bool* hidden = nullptr) {
        const size_t before = m_dialog.Boxes().size();
        EXPECT_TRUE(ClickOn("btn_ok"));
        guitest::PumpUntil([&] { return m_dialog.Boxes().size() > before || !Shown(); }, 20000);
        if (hidden) *hidden = !Shown();
        const auto boxes = m_dialog.Boxes();
        return boxes.size() > before ? WideToUtf8(boxes.back().text.Str()) : std::string();
    }
    bool ReadOnly(const char* cls) {
        auto* edit = dynamic_cast<UIEdit*>(Box(cls));
        return edit && edit->IsReadOnly();
    }
    // Counts the changes of an input's text.
    struct ChangeCounter {
        int changes = 0;
        bool OnNotify(void* notify) {
            if (static_cast<UINotify*>(notify)->name == StdString(u"textchanged")) ++changes;
            return true;
        }
    };
    // The text pasted into the emptied input (one change, as a person
    // pastes a number), until the change came and it shows what the filter
    // leaves.
    void PasteInto(const char* cls, const std::string& text, const std::string& shows) {
        ASSERT_TRUE(Box(cls)) << cls;
        if (!m_counted) {
            Box(cls)->OnNotify += MakeDelegate(&m_counter, &ChangeCounter::OnNotify);
            m_counted = true;
        }
        Box(cls)->SetText(StdString());
        // xclip stays to serve the clipboard until the display ends: its
        // output goes nowhere, or CTest would wait for it.
        ASSERT_TRUE(guitest::RunTool(
            {"sh", "-c", "printf %s '" + text + "' | xclip -selection clipboard >/dev/null 2>&1"}));
        ASSERT_TRUE(ClickOn(cls));
        const int before = m_counter.changes;
        ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+v"}));
        ASSERT_TRUE(guitest::PumpUntil([&] { return m_counter.changes > before && TextOf(cls) == shows; }, 20000))
            << cls << ": " << TextOf(cls);
    }
    static std::string Text(const char16_t* key) { return WideToUtf8(GlobalResource::GetInstance()->GetText(key)); }

    MainFrame m_frame;
    gui::WindowHandle m_hwnd = 0;
    plat::RecordingShellExecutor m_shell;
    plat::ScriptedDesktopDialog m_dialog;
    ReplyDouble m_hs;
    std::chrono::steady_clock::time_point m_lastClick{};
    ChangeCounter m_counter;
    bool m_counted = false;
};

TEST_F(SettingsWindowTest, TheTabsRadiosChecksAndTheRateFilter) {
    Open(BasicSetFrame::kBasicTab);
    EXPECT_TRUE(Has(Line("basic_set"), "setting_basic_click.png")) << Line("basic_set");
    EXPECT_TRUE(Has(Line("record_vidio"), "radio_selected.png")) << Line("record_vidio");
    EXPECT_TRUE(Has(Line("suspension_frame_check"), "icon_message_list_selected.png"));
    Screenshot("wisp-settings-basic");
    ASSERT_TRUE(ClickOn("msg_set"));
    EXPECT_EQ(Box("set_right_down")->Css("display"), "none");
    EXPECT_NE(Box("set_right_task")->Css("display"), "none");
    EXPECT_TRUE(Has(Line("msg_set"), "setting_basic_click.png"));
    EXPECT_TRUE(Has(Line("basic_set"), "setting_basic_unclicked.png"));
    ASSERT_TRUE(ClickOn("task_fail_check"));
    EXPECT_TRUE(Has(Line("task_fail_check"), "icon_message_list.png")) << Line("task_fail_check");
    Screenshot("wisp-settings-messages");
    ASSERT_TRUE(ClickOn("agent_set"));
    EXPECT_NE(Box("set_right_agent")->Css("display"), "none");
    EXPECT_TRUE(ReadOnly("custom_address"));
    ASSERT_TRUE(ClickOn("custom_agent_text"));
    EXPECT_TRUE(Has(Line("custom_agent_radio"), "radio_selected.png"));
    EXPECT_TRUE(Has(Line("unuse_agent_radio"), "img/radio.png"));
    EXPECT_FALSE(ReadOnly("custom_address"));
    TypeInto("custom_password", "se");
    EXPECT_EQ(TextOf("custom_password"), "se");
    Screenshot("wisp-settings-proxy");

    ASSERT_TRUE(ClickOn("basic_set"));
    // The rate input takes typing only while the limit is on.
    EXPECT_TRUE(ReadOnly("dlrate_speed_num"));
    // Right after the tab's page shows, a loaded machine may not have laid
    // it out where the click goes: a person clicks the radio again.
    EXPECT_TRUE(ClickUntil("selfdefine_vidio", [&] { return Has(Line("selfdefine_vidio"), "radio_selected.png"); }))
        << Line("selfdefine_vidio");
    EXPECT_TRUE(Has(Line("priotity_vidio"), "img/radio.png"));
    const std::pair<const char*, const char*> rates[] = {
        {"0012a5", "12"}, {"1000005", "100000"}, {"100001", "10000"}, {"0", ""}};
    // Typed key by key the filter works on each change: the letter goes,
    // the digit after it stays.
    TypeInto("dlrate_speed_num", "0012a5", "125");
    for (const auto& r : rates) {
        PasteInto("dlrate_speed_num", r.first, r.second);
        EXPECT_EQ(TextOf("dlrate_speed_num"), r.second) << r.first;
    }
    // Saved with an empty rate: no limit.
    bool hidden = false;
    EXPECT_EQ(PressOk(&hidden), "");
    EXPECT_TRUE(hidden);
    EXPECT_EQ(BasicSetDao::GetInstance()->GetBasicSetting().isusectrlrate, "false");
    EXPECT_EQ(BasicSetDao::GetInstance()->GetMsgSetting().taskdownfailedshow, "false");
}

TEST_F(SettingsWindowTest, TheOwnProxysPortIsChecked) {
    Open(BasicSetFrame::kProxyTab);
    struct Case {
        const char* choice;
        const char* port;
        bool passes;
    } cases[] = {
        {"custom_agent_radio", "65535", true}, {"custom_agent_radio", "65536", false},
        {"custom_agent_radio", "80a", false},  {"custom_agent_radio", "", true},
        {"unuse_agent_radio", "80a", true},    {"use_ie_agent_radio", "80a", true},
    };
    for (const Case& c : cases) {
        if (!Shown()) Open(BasicSetFrame::kProxyTab);
        ASSERT_TRUE(ClickOn("custom_agent_radio"));
        TypeInto("custom_address", "proxy.example");
        TypeInto("custom_port", c.port);
        {
            ScopedEnv noProxy("http_proxy", nullptr), noProxy2("HTTP_PROXY", nullptr);
            ASSERT_TRUE(ClickOn(c.choice));
        }
        bool hidden = false;
        const std::string box = PressOk(&hidden);
        EXPECT_EQ(hidden, c.passes) << c.choice << " " << c.port;
        EXPECT_EQ(box, c.passes ? "" : Text(u"keldowisp.proxy.port.remind")) << c.choice << " " << c.port;
    }
    // The last save stored the desktop-proxy choice with its record.
    ProxyRecord inUse;
    ASSERT_TRUE(DownloadTaskDao::GetInstance()->GetProxyStore().GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.nType, 1);
}

TEST_F(SettingsWindowTest, TheAppointedFolderIsChecked) {
    TempDir dirs;
    fs::create_directories(dirs.Slash() + "ok");
    fs::create_directories(dirs.Slash() + "net");
    fs::create_directories(dirs.Slash() + "locked");
    ReadOnlyFolder locked(dirs.Slash() + "locked");
    const std::string longPath = dirs.Slash() + std::string(170, 'l');
    struct Case {
        std::string folder;
        const char16_t* message;  // null: accepted
        bool network = false;
    } cases[] = {
        {"", u"keldowisp.tip.save.file.empty"},
        {longPath, u"keldowisp.tip.save.file.too.length"},
        {dirs.Slash() + "missing", u"keldowisp.tip.save.file.dir.novalid"},
        {".", u"keldowisp.tip.save.file.nonet"},
        {dirs.Slash() + "net", u"keldowisp.tip.save.file.nonet", true},
        {dirs.Slash() + "ok", nullptr},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (locked.Ok()) all.insert(all.end() - 1, Case{dirs.Slash() + "locked", u"keldowisp.tip.save.file.noweight"});
    for (const Case& c : all) {
        if (!Shown()) Open(BasicSetFrame::kBasicTab);
        ASSERT_TRUE(ClickOn("refer_vidio"));
        EXPECT_FALSE(ReadOnly("download_path"));
        // Set, not typed: the folder of a test is long.
        Box("download_path")->SetText(SysToWide(c.folder));
        HFileEx::SetFsTypeProbe(c.network ? NfsType : nullptr);
        bool hidden = false;
        const std::string box = PressOk(&hidden);
        EXPECT_EQ(box, c.message ? Text(c.message) : "") << c.folder;
        EXPECT_EQ(hidden, c.message == nullptr) << c.folder;
    }
    HFileEx::SetFsTypeProbe(nullptr);
    EXPECT_EQ(BasicSetDao::GetInstance()->GetBasicSetting().appointedFolder, dirs.Slash() + "ok");
    EXPECT_EQ(BasicSetDao::GetInstance()->GetBasicSetting().appointcatalog, "true");
    EXPECT_EQ(SysText(GlobalResource::GetInstance()->GetDownloadDirectory()), dirs.Slash() + "ok");
    GlobalResource::GetInstance()->SetDownloadDirectory(SysToWide(TestRoot::Get().Downloads()));
}

TEST_F(SettingsWindowTest, ScanTheDesktopProxyCancelAndOk) {
    TempDir chosen;
    Open(BasicSetFrame::kBasicTab);
    // Scan does nothing while the last folder is chosen.
    ASSERT_TRUE(ClickOn("select_path"));
    EXPECT_TRUE(m_dialog.FolderRequests().empty());
    ASSERT_TRUE(ClickOn("refer_text"));
    EXPECT_TRUE(Has(Line("select_path"), "scan_hover.png")) << Line("select_path");
    m_dialog.PushFolder(chosen.Path());
    ASSERT_TRUE(ClickOn("select_path"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return TextOf("download_path") == chosen.Slash(); })) << TextOf("download_path");

    ASSERT_TRUE(ClickOn("agent_set"));
    struct Case {
        const char* variable;
        const char* address;
        const char* port;
    } proxies[] = {
        {"ftp=host1:21;http=host2:8080", "host2", "8080"},
        {"http://user:secret@host3:3128/", "host3", "3128"},
        // No colon: nothing changes.
        {"plainhost", "host3", "3128"},
    };
    for (const Case& c : proxies) {
        ScopedEnv proxy("http_proxy", c.variable);
        ASSERT_TRUE(ClickOn("unuse_agent_radio"));
        ASSERT_TRUE(ClickOn("use_ie_agent_radio"));
        EXPECT_EQ(TextOf("custom_address"), c.address) << c.variable;
        EXPECT_EQ(TextOf("custom_port"), c.port) << c.variable;
    }
    // Cancel: every control as stored, the proxy texts too.
    ASSERT_TRUE(ClickOn("btn_cancel"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Shown(); }));
    Open(BasicSetFrame::kProxyTab);
    EXPECT_EQ(TextOf("custom_address"), "");
    EXPECT_EQ(TextOf("custom_port"), "80");
    EXPECT_TRUE(Has(Line("unuse_agent_radio"), "radio_selected.png"));
    EXPECT_TRUE(Has(Line("record_vidio"), "radio_selected.png"));
    EXPECT_NE(TextOf("download_path"), chosen.Slash());

    // OK stores everything and hides.
    ASSERT_TRUE(ClickOn("custom_agent_radio"));
    TypeInto("custom_address", "own.example");
    TypeInto("custom_port", "3128");
    TypeInto("custom_username", "alice");
    ASSERT_TRUE(ClickOn("basic_set"));
    TypeInto("down_tasksum", "3");
    ASSERT_TRUE(ClickOn("suspension_frame_text"));
    bool hidden = false;
    EXPECT_EQ(PressOk(&hidden), "");
    EXPECT_TRUE(hidden);
    const BasicSetRecord r = BasicSetDao::GetInstance()->GetSettings();
    EXPECT_EQ(r.basic.maxdowntasknum, "3");
    EXPECT_EQ(r.basic.showtipframe, "false");
    EXPECT_EQ(r.agency.usecustomproxy, "true");
    const std::string file = ReadAll(BasicSetDao::GetInstance()->GetFilePath());
    EXPECT_TRUE(Has(file, "maxdowntasknum=\"3\"")) << file;
    EXPECT_TRUE(Has(file, "usecustomproxy=\"true\"")) << file;
    EXPECT_FALSE(Has(file, "own.example")) << file;
    ProxyRecord inUse;
    ASSERT_TRUE(DownloadTaskDao::GetInstance()->GetProxyStore().GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "own.example");
    EXPECT_EQ(inUse.nPort, 3128);
    EXPECT_EQ(inUse.strUserName, "alice");
    EXPECT_EQ(inUse.nType, 2);
}

// OK while the settings file cannot be written: the window stays open
// with what was typed and says so; OK again once it can be stores it all.
TEST_F(SettingsWindowTest, ASettingsFileThatCannotBeWrittenKeepsTheWindowOpen) {
    const std::string path = BasicSetDao::GetInstance()->GetFilePath();
    const std::string before = ReadAll(path);
    Open(BasicSetFrame::kBasicTab);
    TypeInto("down_tasksum", "4");
    ASSERT_TRUE(ClickOn("agent_set"));
    ASSERT_TRUE(ClickOn("custom_agent_radio"));
    TypeInto("custom_address", "kept.example");
    {
        ReadOnlyFolder locked(fs::path(path).parent_path().string());
        ASSERT_TRUE(locked.Ok());
        bool hidden = true;
        ASSERT_EQ(PressOk(&hidden), Text(u"keldowisp.tip.setting.save.failed"));
        EXPECT_FALSE(hidden);
        EXPECT_EQ(WideToUtf8(m_dialog.Boxes().back().title.Str()), Text(u"keldowisp.proxy.port.caption"));
        EXPECT_EQ(ReadAll(path), before);
        Screenshot("wisp-settings-not-saved");
    }
    EXPECT_EQ(TextOf("custom_address"), "kept.example");
    EXPECT_TRUE(Has(Line("custom_agent_radio"), "radio_selected.png"));
    ProxyRecord inUse;
    EXPECT_FALSE(DownloadTaskDao::GetInstance()->GetProxyStore().GetOnlineRecord(&inUse) &&
                 inUse.strAddress == "kept.example");
    ASSERT_TRUE(ClickOn("basic_set"));
    EXPECT_EQ(TextOf("down_tasksum"), "4");

    bool hidden = false;
    EXPECT_EQ(PressOk(&hidden), "");
    EXPECT_TRUE(hidden);
    const std::string file = ReadAll(path);
    EXPECT_TRUE(Has(file, "maxdowntasknum=\"4\"")) << file;
    EXPECT_TRUE(Has(file, "usecustomproxy=\"true\"")) << file;
    ASSERT_TRUE(DownloadTaskDao::GetInstance()->GetProxyStore().GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "kept.example");
}

// Cancel after such an OK undoes the edits: they are not in use, the
// window shows what is stored, and the next save of the store (the last
// download folder) does not write them.
TEST_F(SettingsWindowTest, CancelAfterASettingsFileThatCannotBeWrittenUndoesTheEdits) {
    BasicSetDao* store = BasicSetDao::GetInstance();
    const BasicSetRecord before = store->GetSettings();
    Open(BasicSetFrame::kBasicTab);
    TypeInto("down_tasksum", "4");
    ASSERT_TRUE(ClickOn("msg_set"));
    ASSERT_TRUE(ClickOn("task_fail_text"));
    {
        ReadOnlyFolder locked(fs::path(store->GetFilePath()).parent_path().string());
        ASSERT_TRUE(locked.Ok());
        bool hidden = true;
        ASSERT_EQ(PressOk(&hidden), Text(u"keldowisp.tip.setting.save.failed"));
        EXPECT_FALSE(hidden);
        ASSERT_TRUE(ClickOn("btn_cancel"));
        ASSERT_TRUE(guitest::PumpUntil([&] { return !Shown(); }));
    }
    EXPECT_EQ(store->GetBasicSetting().maxdowntasknum, before.basic.maxdowntasknum);
    EXPECT_EQ(store->GetMsgSetting().taskdownfailedshow, before.msg.taskdownfailedshow);
    Open(BasicSetFrame::kBasicTab);
    EXPECT_EQ(TextOf("down_tasksum"), before.basic.maxdowntasknum);
    store->SetLastPath(TestRoot::Get().Downloads());
    const std::string file = ReadAll(store->GetFilePath());
    EXPECT_FALSE(Has(file, "maxdowntasknum=\"4\"")) << file;
    EXPECT_TRUE(Has(file, "taskdownfailedshow=\"" + before.msg.taskdownfailedshow + "\"")) << file;
}

TEST_F(SettingsWindowTest, RepairStartsTheRegistrar) {
    Open(BasicSetFrame::kBasicTab);
    m_shell.Clear();
    const size_t before = m_dialog.Boxes().size();
    ASSERT_TRUE(ClickOn("repairactive"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        for (const auto& call : m_shell.Calls())
            if (call.program && Has(call.target, "KeldoWispReg") && call.args == std::vector<std::string>{"ShortCutRepair"})
                return true;
        return false;
    }, 20000));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dialog.Boxes().size() > before; }));
    EXPECT_EQ(WideToUtf8(m_dialog.Boxes().back().text.Str()), Text(u"keldowisp.proxy.repair.remind"));
}

}  // namespace

// Maximum tasks 1 through the window: the second task waits while the
// first runs, then runs. A rate limit through the window keeps a 2 MB
// download running after a plain fetch of the same file has finished.
TEST_F(SettingsWindowTest, TheEngineTakesTheTaskAndRateLimits) {
    WriteAll(Online().FilesDir() + "/limits-slow.bin", std::string(200000, 's'));
    WriteAll(Online().FilesDir() + "/limits-quick.bin", std::string(20000, 'q'));
    WriteAll(Online().FilesDir() + "/limits-2mb.bin", std::string(2 * 1024 * 1024, 'm'));
    Open(BasicSetFrame::kBasicTab);
    TypeInto("down_tasksum", "1");
    bool hidden = false;
    ASSERT_EQ(PressOk(&hidden), "");
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    auto add = [&](const std::string& file, const std::string& query) {
        const std::string folder = TestRoot::Get().Downloads() + "limits/";
        const std::u16string text = Utf8ToWString(Online().Url("http", "/files/" + file + query) + "\r\n" + file +
                                                  "\r\n" + folder + "\r\n" + file + "\r\n");
        EXPECT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_BROWSER_URLS, 1, Utf16ToBytes(text)));
        for (const DownloadTaskDTO& t : dao->GetAllTasks())
            if (t.GetFileName() == file) return t.IdText();
        return std::string();
    };
    auto state = [&](const std::string& id) {
        DownloadTaskDTO t;
        return dao->GetTaskById(id, &t) ? t.state : -1;
    };
    const std::string slow = add("limits-slow.bin", "?rate=40000");
    const std::string quick = add("limits-quick.bin", "");
    ASSERT_FALSE(slow.empty());
    ASSERT_FALSE(quick.empty());
    bool quickFinishedFirst = false;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        quickFinishedFirst = quickFinishedFirst || (state(quick) == kTaskFinished && state(slow) != kTaskFinished);
        return state(slow) == kTaskFinished;
    }, 120000));
    EXPECT_FALSE(quickFinishedFirst);
    EXPECT_TRUE(guitest::PumpUntil([&] { return state(quick) == kTaskFinished; }, 60000));

    // 100 KB/s.
    Open(BasicSetFrame::kBasicTab);
    ASSERT_TRUE(ClickOn("selfdefine_vidio"));
    TypeInto("dlrate_speed_num", "100", "100");
    TypeInto("down_tasksum", "5");
    ASSERT_EQ(PressOk(&hidden), "");
    EXPECT_EQ(BasicSetDao::GetInstance()->GetBasicSetting().dlrate, "100");
    const std::string limited = add("limits-2mb.bin", "");
    ASSERT_FALSE(limited.empty());
    TempDir fetched;
    ASSERT_TRUE(guitest::RunTool({"curl", "-s", "-o", fetched.Slash() + "plain.bin",
                                  Online().Url("http", "/files/limits-2mb.bin")}));
    ASSERT_EQ(fs::file_size(fetched.Slash() + "plain.bin"), 2u * 1024 * 1024);
    guitest::PumpPending();
    EXPECT_NE(state(limited), kTaskFinished);
}

// ---- the main and sort menus on the main window ----

namespace {

class MenusTest : public SettingsWindowTest {
protected:
    UIControl* MainBox(const char* cls) { return m_frame.GetManager().FindControlByClass(cls); }
    // A real click on a control of a window's manager.
    bool ClickIn(gui::WindowHandle window, UIManager& manager, const char* cls) {
        UIControl* control = manager.FindControlByClass(cls);
        if (!control) return false;
        guitest::PumpPending();
        const auto next = m_lastClick + std::chrono::milliseconds(gui::GetDoubleClickTime() + 100);
        guitest::PumpUntil([&] { return std::chrono::steady_clock::now() >= next; }, 5000);
        const UIRect box = control->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(gui::GetXWindowId(window));
        const bool ok = guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
                        guitest::Click(1);
        m_lastClick = std::chrono::steady_clock::now();
        guitest::PumpPending();
        return ok;
    }
    bool ClickMain(const char* cls) { return ClickIn(m_hwnd, m_frame.GetManager(), cls); }
    // The main menu opened by its button.
    MenuMain* OpenMainMenu() {
        MenuMain* menu = m_frame.GetMainMenu();
        // An open menu stands over the button: a click beside it first,
        // and the menu goes with the focus.
        if (menu && menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND())) {
            EXPECT_TRUE(ClickMain("wisptitle"));
            EXPECT_TRUE(guitest::PumpUntil([&] { return !gui::IsWindowVisible(menu->GetHWND()); }, 20000));
        }
        EXPECT_TRUE(ClickMain("dropmenubtn"));
        EXPECT_TRUE(guitest::PumpUntil([&] {
            return menu && menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()) &&
                   guitest::IsShownOnScreen(gui::GetXWindowId(menu->GetHWND()));
        }, 30000));
        guitest::PumpPending();
        return menu;
    }
    bool ClickMenuItem(MenuCommon* menu, const char* cls) { return ClickIn(menu->GetHWND(), menu->GetManager(), cls); }
    void HideSettings() {
        if (Settings() && Settings()->GetHWND()) gui::ShowWindow(Settings()->GetHWND(), gui::SW_HIDE);
        guitest::PumpPending();
    }
};

TEST_F(MenusTest, TheMainMenusFiveItemsAndTheLoginItemAfterLogin) {
    RecordingWindow vell(u"KELDO_VELL_CLASS_NAME", u"KeldoVell");
    GlobalResource::GetInstance()->SetTextForTest(u"keldowisp.userforum.menu.link", u"a b");
    MenuMain* menu = OpenMainMenu();
    ASSERT_TRUE(menu);
    // At the main window's client point 725, 30.
    gui::Point at{725, 30};
    gui::ClientToScreen(m_hwnd, &at);
    gui::Rect rect;
    gui::GetWindowRect(menu->GetHWND(), &rect);
    EXPECT_EQ(rect.left, at.x);
    EXPECT_EQ(rect.top, at.y);
    guitest::SaveWindowScreenshot("wisp-main-menu", gui::GetXWindowId(menu->GetHWND()));

    ASSERT_TRUE(ClickMenuItem(menu, "keldologin"));
    EXPECT_TRUE(vell.WaitFor("post 4028"));

    menu = OpenMainMenu();
    ASSERT_TRUE(ClickMenuItem(menu, "agentset"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Settings() && Shown(); }, 30000));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Box("set_right_agent")->Css("display") != "none"; }));
    HideSettings();

    menu = OpenMainMenu();
    ASSERT_TRUE(ClickMenuItem(menu, "downpathset"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Shown() && Box("set_right_down")->Css("display") != "none"; }, 30000));
    EXPECT_EQ(Box("set_right_agent")->Css("display"), "none");
    HideSettings();

    m_shell.Clear();
    menu = OpenMainMenu();
    ASSERT_TRUE(ClickMenuItem(menu, "userbbs"));
    const std::string forum = "http://127.0.0.1:" + std::to_string(m_hs.Port()) +
                              "/loginSupport.cgi?desktime=700&action=AutoLogin&url=a%2Bb";
    EXPECT_TRUE(guitest::PumpUntil([&] {
        for (const auto& call : m_shell.Calls())
            if (Has(call.target, forum) || (!call.args.empty() && Has(call.args.back(), forum))) return true;
        return false;
    }, 20000));

    // Logged in: the login item grey and disabled from now on.
    ASSERT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_LOGIN_NAME, 1, "alice"));
    guitest::PumpPending();
    menu = OpenMainMenu();
    const std::string scene = menu->GetManager().DumpScene();
    EXPECT_TRUE(Has(LineOf(scene, "keldologin"), " disabled")) << LineOf(scene, "keldologin");
    EXPECT_TRUE(Has(LineOf(scene, "keldologin_text"), "#666666")) << LineOf(scene, "keldologin_text");
    vell.Clear();
    ASSERT_TRUE(ClickMenuItem(menu, "keldologin"));
    guitest::SaveWindowScreenshot("wisp-main-menu-logged-in", gui::GetXWindowId(menu->GetHWND()));
    guitest::PumpPending();
    EXPECT_EQ(vell.Count("post 4028"), 0u);
    // Last: the new-task window keeps the focus it takes.
    menu = OpenMainMenu();
    ASSERT_TRUE(ClickMenuItem(menu, "newtask"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        const plat::WindowHandle w = plat::FindWindow(u"DownLoadFrame", nullptr);
        return w && gui::IsWindowVisible(w);
    }, 30000));
    gui::ShowWindow(plat::FindWindow(u"DownLoadFrame", nullptr), gui::SW_HIDE);

}

TEST_F(MenusTest, TheSortMenuMarksAndStoresEachListsMode) {
    fs::remove(MenuTaskSort::FilePath());
    ASSERT_TRUE(ClickMain("downloadfinishedbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return MainBox("download_finished")->Css("display") != "none"; }));
    ASSERT_TRUE(MainBox("download_finished")->FindByClass("btnsort"));
    auto openSort = [&] {
        // The list's rebuild after a sort makes its button anew.
        const UIRect box = MainBox("download_finished")->FindByClass("btnsort")->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(gui::GetXWindowId(m_hwnd));
        EXPECT_TRUE(guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
                    guitest::Click(1));
        MenuTaskSort* menu = m_frame.GetSortMenu();
        EXPECT_TRUE(guitest::PumpUntil([&] {
            return menu->GetHWND() && gui::IsWindowVisible(menu->GetHWND()) &&
                   guitest::IsShownOnScreen(gui::GetXWindowId(menu->GetHWND()));
        }, 30000));
        guitest::PumpPending();
        return menu;
    };
    MenuTaskSort* menu = openSort();
    EXPECT_TRUE(Has(LineOf(menu->GetManager().DumpScene(), "menu_sort_default_select"), "sortselect.png"));
    ASSERT_TRUE(ClickMenuItem(menu, "menu_sort_filename_block"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Has(ReadAll(MenuTaskSort::FilePath()), "finishedsortmode=\"1\""); },
                                   20000));
    const std::string file = ReadAll(MenuTaskSort::FilePath());
    EXPECT_TRUE(Has(file, "downloaddingsortmode=\"0\"")) << file;
    EXPECT_TRUE(Has(file, "dusbinsortmode=\"0\"")) << file;
    EXPECT_EQ(menu->GetMode("downloadingbtn"), 0);
    // Opened again on the same list: the mark stands on the file name.
    guitest::PumpUntil([&] { return !menu->GetHWND(); }, 10000);
    menu = openSort();
    EXPECT_TRUE(Has(LineOf(menu->GetManager().DumpScene(), "menu_sort_filename_select"), "sortselect.png"));
    guitest::SaveWindowScreenshot("wisp-sort-menu", gui::GetXWindowId(menu->GetHWND()));
    // The next start reads it.
    MenuTaskSort next;
    EXPECT_EQ(next.GetMode("downloadfinishedbtn"), 1);
    EXPECT_EQ(next.GetMode("downloadingbtn"), 0);
}

// The tip frame's menu without a main window: a recording window stands
// at its place.
class TipFrameMenuTest : public MenusTest {
protected:
    void SetUp() override {
        plat::SetShellExecutor(&m_shell);
        plat::SetDesktopDialog(&m_dialog);
        UIResourceCache::GetInstance()->SetFolders(TestRoot::Get().Root() + "keldowispskin/");
    }
    void TearDown() override {
        guitest::PumpPending();
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
};

TEST_F(TipFrameMenuTest, ItsFourCommandsPostToTheMainWindow) {
    RecordingWindow main(u"KeldoWisp", u"KeldoWisp");
    MenuTipFrame menu(0);
    const std::pair<const char*, const char*> items[] = {
        {"menu_hidetipframe", "post 1148 0"},
        {"menu_opensetting", "post 1125 0"},
        {"menu_openkeldowisp", "post 2326 0"},
        {"menu_open_wisp_resource_discover", "post 2422 0"},
    };
    bool shot = false;
    for (const auto& item : items) {
        ASSERT_TRUE(guitest::MoveMouse(300, 200));
        menu.UpdateItems(nullptr, std::string(), {}, 0, 0);
        ASSERT_TRUE(guitest::PumpUntil([&] {
            return menu.GetHWND() && gui::IsWindowVisible(menu.GetHWND()) &&
                   guitest::IsShownOnScreen(gui::GetXWindowId(menu.GetHWND()));
        }, 30000));
        guitest::PumpPending();
        // At the cursor.
        gui::Rect rect;
        gui::GetWindowRect(menu.GetHWND(), &rect);
        EXPECT_EQ(rect.left, 300);
        EXPECT_EQ(rect.top, 200);
        if (!shot) guitest::SaveWindowScreenshot("wisp-tipframe-menu", gui::GetXWindowId(menu.GetHWND()));
        shot = true;
        ASSERT_TRUE(ClickMenuItem(&menu, item.first));
        EXPECT_TRUE(main.WaitFor(item.second)) << item.first;
        // Every click closes it.
        ASSERT_TRUE(guitest::PumpUntil([&] { return !menu.GetHWND(); }, 20000));
    }
    EXPECT_EQ(main.Got().size(), 4u);
}

}  // namespace
