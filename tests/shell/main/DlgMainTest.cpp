// The main dialog's handlers on the test's thread: the pages and windows
// its messages open and show, the push timer, the tool addresses it opens,
// the message records for the desktop, the companion windows' messages,
// the exit question, the start continuation before the server's start and
// the tray icon that waits for a tray.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "MainDialogFixture.h"
#include "support/Eventually.h"
#include "utils/MsgRecord.h"
#include "utils/core/StringConvert.h"
#include "utils/ShellMessages.h"

using shellmain::Listen;
using shellmain::MainDialogTest;
using shellmain::Until;

namespace {

void SendCopyData(gui::WindowHandle hwnd, uint64_t code, uint64_t dwData, const std::string& bytes) {
    gui::CopyDataStruct data;
    data.dwData = dwData;
    data.cbData = static_cast<uint32_t>(bytes.size());
    data.lpData = bytes.data();
    gui::SendMessage(hwnd, gui::WM_COPYDATA, code, reinterpret_cast<int64_t>(&data));
}

// The UTF-16 bytes of a record's text, as KeldoHS sends them.
std::string Utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// A shown top-level window of the test, gone with the object (the
// windows of the process all get the tray's announcement).
struct TestWindow : RecordingWindow {
    TestWindow(const char16_t* cls, const char16_t* title, int x) : RecordingWindow(cls) {
        Create(0, title, gui::WS_POPUP | gui::WS_VISIBLE, 0, x, 20, 200, 80);
    }
    ~TestWindow() override {
        if (gui::IsWindow(GetHWND())) gui::DestroyWindow(GetHWND());
    }
};

}  // namespace

// What a message opens, each sent on its own: the page's whole address, or
// its start for the home page (a timestamp follows), or nothing.
TEST_F(MainDialogTest, MessagesOpenTheirPages) {
    fun->SetHSPort(7890);
    const struct {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        const char* opened;  // null: nothing opened
        bool prefix;
    } cases[] = {
        {WM_VELL_OPEN_HOME, 0, 0, "http://localhost:7890/index.cgi?desktime=700&timestamp=", true},
        {WM_VELL_OPEN_SERVER_PAGE, 1, 0, "http://localhost:7890/index.cgi", false},
        {WM_VELL_OPEN_SERVER_PAGE, 2, 0, "http://localhost:7890/supportBulletin.cgi", false},
        {WM_VELL_OPEN_SERVER_PAGE, 3, 0, nullptr, false},
        {WM_VELL_MENU_LIB_UPGRADE, 0, 0, "http://localhost:7890/upgradeList.cgi?action=upgradePatch&desktime=700", false},
        // The tray icon's left click with no desktop registered; another
        // icon's id, a right click (the menu) and mouse moves open nothing.
        {WM_VELL_TRAY, DlgMain::kTrayIconId, gui::WM_LBUTTONDOWN, "http://localhost:7890/index.cgi?desktime=700&timestamp=", true},
        {WM_VELL_TRAY, 99, gui::WM_LBUTTONDOWN, nullptr, false},
        {WM_VELL_TRAY, DlgMain::kTrayIconId, gui::WM_RBUTTONUP, nullptr, false},
        {WM_VELL_TRAY, DlgMain::kTrayIconId, gui::WM_MOUSEMOVE, nullptr, false},
        // The menu's two home pages choose the host for good.
        {WM_VELL_MENU_HOME, 0, 0, "http://127.0.0.1:7890/index.cgi?desktime=700&timestamp=", true},
        {WM_VELL_OPEN_HOME, 0, 0, "http://127.0.0.1:7890/index.cgi?desktime=700&timestamp=", true},
        {WM_VELL_MENU_HOME_LOCALHOST, 0, 0, "http://localhost:7890/index.cgi?desktime=700&timestamp=", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam << " " << c.lParam);
        shell.Clear();
        EXPECT_EQ(gui::SendMessage(hwnd, c.message, c.wParam, c.lParam), 0);
        const std::vector<std::string> opened = Opened();
        if (!c.opened) {
            EXPECT_TRUE(opened.empty()) << opened[0];
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        if (c.prefix)
            EXPECT_EQ(opened[0].rfind(c.opened, 0), 0u) << opened[0];
        else
            EXPECT_EQ(opened[0], c.opened);
    }
    EXPECT_EQ(fun->GetCfgServerIP(), u"localhost");
    // The right click's menu goes as a click elsewhere closes it.
    if (const gui::WindowHandle menu = plat::FindWindow(u"TrayMenuWindow", nullptr))
        gui::SendMessage(menu, gui::WM_KILLFOCUS, 0, 0);
}

TEST_F(MainDialogTest, MessagesShowAndHideTheDialogAndAnswerAsTheyShould) {
    const struct {
        uint32_t message;
        uint64_t wParam;
        bool visible;
    } cases[] = {
        {WM_VELL_SHOW_MAIN, 0, true},
        {WM_VELL_SHOW_MAIN, 5, false},
        {WM_VELL_SHOW_MAIN, 0, true},
        {WM_VELL_HIDE_MAIN, 0, false},
        {WM_VELL_SHOW_MAIN, 0, true},
        // Closing the dialog only hides it.
        {gui::WM_CLOSE, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam);
        EXPECT_EQ(gui::SendMessage(hwnd, c.message, c.wParam, 0), 0);
        EXPECT_EQ(gui::IsWindowVisible(hwnd), c.visible);
    }
    EXPECT_TRUE(gui::IsWindow(hwnd));
    EXPECT_EQ(gui::SendMessage(hwnd, WM_VELL_PROBE, 0, 0), 0);
    EXPECT_EQ(gui::SendMessage(hwnd, gui::WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(MainDialogTest, SoftwareInfoNeedsItsNameAndVersionLines) {
    const struct {
        std::u16string text;
        const char16_t* name;
        const char16_t* version;
    } cases[] = {
        // One line changes nothing.
        {u"Keldo Vell", u"", u""},
        {u"Keldo Vell\n9.1.0", u"Keldo Vell", u"9.1.0"},
        {u"Keldo Vell Pro", u"Keldo Vell", u"9.1.0"},
        {u"Keldo Vell Pro\n9.2\nmore", u"Keldo Vell Pro", u"9.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(StdString(c.text)));
        SendCopyData(hwnd, VELL_CD_SOFTWARE_VERSION, 0, Utf16Bytes(c.text));
        EXPECT_EQ(fun->GetSoftwareName(), c.name);
        EXPECT_EQ(fun->GetReportedVersion(), c.version);
    }
}

TEST_F(MainDialogTest, PushIntervalIsHoursInMillisecondsUpToWhatATimerHolds) {
    const struct {
        uint64_t hours;
        uint32_t ms;
    } cases[] = {
        {2, 7200000u},
        {0, 0u},  // off
        {1193, 4294800000u},
        // Longer than 32 bits of milliseconds: the longest wait, never a
        // wrapped short one.
        {1194, UINT32_MAX},
        {UINT64_MAX, UINT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        gui::SendMessage(hwnd, WM_VELL_PUSH_INTERVAL, c.hours, 0);
        EXPECT_EQ(dlg->GetPushIntervalMs(), c.ms);
    }
    // The timer's tick asks KeldoHS for the push; none answers here.
    gui::SendMessage(hwnd, gui::WM_TIMER, DlgMain::kPushTimer, 0);
    EXPECT_EQ(LogCount("OnTimerProc: Send request [push] to HS is failed"), 1u);
}

TEST_F(MainDialogTest, ToolAddressesOpenOnlyAsWebPages) {
    const struct {
        const char* text;
        const char* opened;  // null: nothing opened
        bool refused;        // the refusal is logged
    } cases[] = {
        {"Tool Store#http://example.org/store?a=1", "http://example.org/store?a=1", false},
        {"x#https://example.org/", "https://example.org/", false},
        {"x#file:///etc/passwd", nullptr, true},
        {"x#javascript:alert(1)", nullptr, true},
        {"x#/usr/bin/xterm", nullptr, true},
        {"x#-e http://example.org/", nullptr, true},
        {"http://example.org/ without a name", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shell.Clear();
        const size_t refusals = LogCount("not an http or https address, not opened");
        SendCopyData(hwnd, VELL_CD_OPEN_TOOL_URL, 0, c.text);
        const std::vector<std::string> opened = Opened();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.opened);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_EQ(LogCount("not an http or https address, not opened"), refusals + (c.refused ? 1 : 0));
    }
}

TEST_F(MainDialogTest, DesktopRecordsWaitForTheDesktopToAnnounceItself) {
    auto desktop = Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
    ASSERT_TRUE(desktop);
    // No desktop registered: the record for it is kept.
    SendCopyData(hwnd, 7, VELL_RECORD_DESKTOP_MESSAGE, Utf16Bytes(u"first"));
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 1);
    // A record of another kind is not the desktop's.
    SendCopyData(hwnd, 8, 0, Utf16Bytes(u"not for the desktop"));
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 1);
    // Its announcement registers it and hands it what was kept.
    gui::SendMessage(hwnd, WM_VELL_SMALL_DESKTOP_UP, 0, 0);
    EXPECT_NE(DesktopWindowInfo::GetInstance()->GetHandle(), 0u);
    EXPECT_EQ(DesktopWindowInfo::GetInstance()->GetKind(), DesktopWindowInfo::kSmallDesktop);
    ASSERT_TRUE(Until([&] { return DesktopMsgDao::GetInstance()->WaitingCount() == 0; }));
    // Registered: the next record goes straight to it.
    SendCopyData(hwnd, 9, VELL_RECORD_DESKTOP_MESSAGE, Utf16Bytes(u"second"));
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 0);
    ASSERT_TRUE(Until([&] { return desktop->Count("copydata code=9 ") == 1; })) << desktop->All();
    // In order, and nothing else (the desktop reads its messages in turn).
    const std::vector<std::string>& lines = desktop->Lines();
    ASSERT_EQ(lines.size(), 3u) << desktop->All();
    EXPECT_EQ(lines[1], "copydata code=7 dwdata=2 text=first");
    EXPECT_EQ(lines[2], "copydata code=9 dwdata=2 text=second");
}

TEST_F(MainDialogTest, MessageRecordsReachTheReminderAndTheDesktopAsTheyRead) {
    auto send = [&](const MsgRecord& record) {
        SendCopyData(hwnd, static_cast<uint64_t>(record.GetType()), VELL_RECORD_DESKTOP_MESSAGE,
                     Utf16Bytes(record.ToText().Str()));
    };
    auto types = [&] {
        std::vector<StdString> out;
        if (dlg->GetMsgRemind())
            out = dlg->GetMsgRemind()->GetKeptTypes();
        return out;
    };
    MsgRecord upgraded;
    upgraded.SetType(3);
    upgraded.SetDescription(u"Library upgraded");
    send(upgraded);
    EXPECT_EQ(types(), std::vector<StdString>{u"3"});
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 1);
    // The latest message of a type is kept; the desktop still gets it.
    send(upgraded);
    EXPECT_EQ(types(), std::vector<StdString>{u"3"});
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 2);
    // A reminder only for the tip window.
    MsgRecord tipOnly;
    tipOnly.SetType(900008);
    tipOnly.SetSendToDesktop(false);
    send(tipOnly);
    EXPECT_EQ(types(), (std::vector<StdString>{u"3", u"900008"}));
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 2);
    // A count only for the desktop.
    MsgRecord count;
    count.SetType(41);
    count.SetTotalNumber(12);
    count.SetOpenTips(false);
    send(count);
    EXPECT_EQ(types().size(), 2u);
    EXPECT_EQ(DesktopMsgDao::GetInstance()->WaitingCount(), 3);
}

TEST_F(MainDialogTest, CompanionWindowsGetWhatTheirMessagesAsk) {
    auto wisp = Listen("KeldoWisp");
    auto manager = Listen("KELDO_VELL_MSGMANAGER_CLASS_NAME");
    auto guide = Listen("KELDO_GUIDE_CLASS_NAME");
    ASSERT_TRUE(wisp && manager && guide);
    fun->SetHSPort(7890);
    fun->SetServerHost(u"127.0.0.1");
    // The download assistant's server address (narrow text) and skin folder.
    gui::SendMessage(hwnd, WM_VELL_SEND_WISP_SETTINGS, 0, 0);
    ASSERT_TRUE(Until([&] { return wisp->Count("copydata code=0 dwdata=1129 ") == 1; })) << wisp->All();
    EXPECT_EQ(wisp->Last("copydata code=7890 "), "copydata code=7890 dwdata=1127 hex=3132372e302e302e31");
    // The message manager's forward request.
    gui::SendMessage(hwnd, WM_VELL_MSGMANAGER_FORWARD, 0, 0);
    ASSERT_TRUE(Until([&] { return manager->Count("copydata code=0 dwdata=4131 ") == 1; })) << manager->All();
    // The guide asks whether anybody is logged in; its lParam comes back.
    gui::SendMessage(hwnd, WM_VELL_GUIDE_ASKS_LOGIN, 0, 77);
    ASSERT_TRUE(Until([&] { return guide->Count("post msg=5028 w=0 l=77") == 1; })) << guide->All();
}

TEST_F(MainDialogTest, ExitQuestionKeepsTheLoopRunningAndASecondRequestOnlyRaisesIt) {
    // A window with the question's title stands for its box on the screen;
    // another one has the focus.
    TestWindow box(u"KeldoTestBox", u"Keldo Vell", 20);
    TestWindow other(u"KeldoTestOther", u"other", 300);
    ASSERT_TRUE(box.GetHWND() && other.GetHWND());
    gui::SetForegroundWindow(other.GetHWND());
    ASSERT_TRUE(Until([&] { return guitest::HasXFocus(gui::GetXWindowId(other.GetHWND())); }));

    dialog.HoldBoxes(true);
    std::atomic<bool> done{false};
    size_t boxesAfterSecond = 0;
    bool probeAnswered = false;
    std::thread person([&] {
        if (Eventually([&] { return dialog.OpenBoxCount() == 1; }, shellmain::kWaitMs)) {
            // The dialog's loop runs while the question is open: a send
            // comes back, and a second exit request finds the question.
            probeAnswered = gui::SendMessage(hwnd, WM_VELL_PROBE, 0, 0) == 0;
            gui::SendMessage(hwnd, WM_VELL_MENU_EXIT, 0, 0);
            boxesAfterSecond = dialog.Boxes().size();
            dialog.AnswerOpenBox(plat::kIdNo);
        }
        done = true;
    });
    gui::PostMessage(hwnd, WM_VELL_MENU_EXIT, 0, 0);
    ASSERT_TRUE(Until([&] { return done.load(); }));
    person.join();
    EXPECT_TRUE(probeAnswered);
    EXPECT_EQ(boxesAfterSecond, 1u);
    EXPECT_TRUE(Until([&] { return guitest::HasXFocus(gui::GetXWindowId(box.GetHWND())); }));
    const std::vector<plat::ScriptedDesktopDialog::Box> boxes = dialog.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Keldo Vell");
    EXPECT_EQ(boxes[0].text, fun->GetText(u"tray.main.exit.query"));
    const unsigned int style = plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2;
    EXPECT_EQ(boxes[0].style & style, style);
    // No: everything goes on.
    EXPECT_FALSE(dlg->IsExitRequested());
    EXPECT_TRUE(plat::NamedMutex::IsHeld(kMutexName));
    EXPECT_EQ(LogCount("StopServer"), 0u);
}

TEST_F(MainDialogTest, ExitQuestionAnsweredYesStopsEverythingOnce) {
    dialog.HoldBoxes(true);
    std::atomic<bool> done{false};
    std::thread person([&] {
        if (Eventually([&] { return dialog.OpenBoxCount() == 1; }, shellmain::kWaitMs)) dialog.AnswerOpenBox(plat::kIdYes);
        done = true;
    });
    gui::PostMessage(hwnd, WM_VELL_MENU_EXIT, 0, 0);
    ASSERT_TRUE(Until([&] { return done.load() && dlg->IsExitRequested(); }));
    person.join();
    // The server was never started: the stop request finds nobody and
    // nothing is terminated; the next shell may start.
    EXPECT_EQ(LogCount("StopServer: Send request to HS is failed"), 1u);
    EXPECT_EQ(LogCount("TerminateProcess"), 0u);
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kMutexName));
    // Once ending, a request asks nothing more and stops nothing again.
    gui::SendMessage(hwnd, WM_VELL_MENU_EXIT, 0, 0);
    gui::SendMessage(hwnd, WM_VELL_EXIT, 0, 0);
    EXPECT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(LogCount("StopServer"), 1u);
}

TEST_F(MainDialogTest, AGuideEndingBeforeTheServerStartedOnlyClearsItsFlag) {
    // A KeldoWisp that writes its arguments, one a line.
    WriteAll(dir.Slash() + "launch_token", "TEST_LAUNCH_TOKEN\n");
    const std::string wisp = dir.Slash() + "KeldoWisp";
    WriteAll(wisp, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.started\"\n");
    ASSERT_EQ(chmod(wisp.c_str(), 0755), 0);
    dlg->SetGuidePending(true);
    gui::SendMessage(hwnd, WM_VELL_START_CONTINUATION, 0, 0);
    EXPECT_FALSE(dlg->IsGuidePending());
    EXPECT_FALSE(dlg->IsContinuationDone());
    // The server's start report runs it.
    gui::SendMessage(hwnd, WM_VELL_HS_STARTED, 0, 0);
    EXPECT_TRUE(dlg->IsContinuationDone());
    EXPECT_EQ(LogCount("DlgMain: start continuation"), 1u);
    // A restarted server reports again: the continuation does not run twice.
    gui::SendMessage(hwnd, WM_VELL_HS_STARTED, 0, 0);
    gui::SendMessage(hwnd, WM_VELL_START_CONTINUATION, 0, 0);
    EXPECT_EQ(LogCount("DlgMain: start continuation"), 1u);
    // What it did: the home page, the helpers' launches.
    const std::vector<std::string> opened = Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/index.cgi?desktime=700&timestamp="), std::string::npos) << opened[0];
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(wisp + ".started"); }));
    EXPECT_EQ(ReadAll(wisp + ".started"), wisp + "\nTEST_LAUNCH_TOKEN\n");
}

TEST_F(MainDialogTest, TrayIconTriesTenTimesThenComesWithTheTray) {
    // No tray: ten tries 100 ms apart while the dialog goes on.
    dlg->AddTrayIcon();
    ASSERT_TRUE(Until([&] { return LogCount("create system tray failed") == 10; }));
    EXPECT_FALSE(dlg->IsTrayIconShown());
    // A tray that comes announces itself: the icon goes there.
    auto tray = guitest::StartTrayManager();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(tray->WaitFor("dock ")) << tray->All();
    EXPECT_TRUE(dlg->IsTrayIconShown());
    // The tries had stopped: the tray's announcement brought it.
    EXPECT_EQ(LogCount("create system tray failed"), 10u);
    // The tray crashes and another one comes: the icon is added again.
    ASSERT_TRUE(tray->End(true));
    auto again = guitest::StartTrayManager();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->WaitFor("dock ")) << again->All();
    // The stop sequence takes it away for good.
    dlg->CloseAll();
    ASSERT_TRUE(again->WaitFor("undock ")) << again->All();
    EXPECT_FALSE(dlg->IsTrayIconShown());
}

// The feedback mail (11040, the tray's 1593): the bundle's address, its
// subject and body URL-encoded, every "+" a blank, opened as nothing but a
// mail address; a failed opening is logged with the text.
TEST_F(MainDialogTest, FeedbackOpensOnlyAMailAddressMadeOfTheBundlesTexts) {
    const struct {
        const char* texts;    // the bundle's lines
        const char* opened;   // null: nothing opened
    } cases[] = {
        {"common.mailto=help+vell@example.com\ncommon.mailto.subject=Hi & bye?\ncommon.mailto.body=one, two 100%\n",
         "mailto:help vell@example.com?subject=Hi %26 bye%3F&body=one%2C two 100%25"},
        {"common.mailto=support@example.com\ncommon.mailto.subject=\ncommon.mailto.body=\n",
         "mailto:support@example.com?subject=&body="},
        // No address: nothing is opened.
        {"common.mailto=\ncommon.mailto.subject=Hi\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        WriteAll(dir.Slash() + "tray_en_us.properties", c.texts);
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        MakeDialog();
        shell.Clear();
        gui::SendMessage(hwnd, WM_VELL_DESKTOP_FEEDBACK, 0, 0);
        const std::vector<std::string> opened = Opened();
        if (!c.opened) {
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], c.opened);
        EXPECT_FALSE(shell.Calls()[0].program) << "opened by the desktop, never run";
    }
    // The desktop's opener fails: the line with the text.
    shell.Clear();
    shell.PushResult(plat::kShellNoAssociation);
    WriteAll(dir.Slash() + "tray_en_us.properties", "common.mailto=support@example.com\n");
    fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
    MakeDialog();
    gui::SendMessage(hwnd, WM_VELL_MENU_FEEDBACK, 0, 0);
    EXPECT_EQ(LogCount(" DlgMain::FeekBack link failed file:[mailto:support@example.com?subject=&body=]"), 1u);
}
