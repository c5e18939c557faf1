// The message reminder and the message manager window under Xvfb with real
// input (xdotool): a main window of the test does what the shell's main
// dialog does with message records (copy-data 2), the manager's 2049 and
// the tray icon's click; a window of the message host's class records what
// it gets; the tray icon's changes are recorded as the reminder makes them;
// the real KeldoHS records the usage events. What the window shows is read
// from its scene; screenshots go under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "MsgRecords.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "support/RecordingWindow.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "utils/MsgRecord.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace msg_manager_test {

namespace fs = std::filesystem;
// Two minutes, in milliseconds: the limit for waits on another process, a timer or the window
// focus.
constexpr int kWaitMs = 120000;
using msgtest::Record;

class MsgManagerTest;
// A window procedure gets no object, so MainProc reaches the running test through this pointer.
// SetUp sets it before a window exists and TearDown clears it last.
MsgManagerTest* g_test = nullptr;

// The fixture closes the loop the shell has in use. Send gives a record to main, MainProc passes
// it to remind, and remind hands it to dlg. The 2049 that follows comes back to main and starts
// the flashing, whose icon changes end up in tray. What main was told is kept as text in mainGot.
class MsgManagerTest : public ::testing::Test {
protected:
    // The order matters: the server must run before its port can be set, and main must exist
    // before the dialog and the reminder, which are built on it. A failed ASSERT leaves the later
    // members null, which TearDown copes with.
    void SetUp() override {
        g_test = this;
        gui::LoadFontConfig(in.Path("fonts/keldo-fonts.conf"));
        // The tab store is one instance for the whole process, so one left by an earlier test
        // would bring its tabs along.
        MsgTabStore::Release();
        global = std::make_unique<GlobalFun>(in.Path("KeldoVell"), registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
        session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
        ASSERT_TRUE(Eventually([&] { return in.ServerPort() > 0; }, kWaitMs)) << in.Log();
        // The port is known only once the server runs. It has to be set before the dialog is
        // created, because the default advertisement's link contains it.
        global->SetHSPort(in.ServerPort());
        // A known port does not yet mean an answering server, hence a second wait.
        ASSERT_TRUE(Eventually([&] { return global->CanConnectServer(); }, kWaitMs));
        gui::WindowClass cls;
        cls.name = StdString(u"MsgManagerTestMain");
        cls.proc = &MainProc;
        gui::RegisterClass(cls);
        // MainProc can be called from here on, while dlg and remind are still null; only copy-data
        // and tray messages use them.
        main = gui::CreateWindowEx(0, cls.name, StdString(u"main"), gui::WS_POPUP, 0, 0, 10, 10, 0,
                                   gui::GetProgramInstance(), nullptr);
        ASSERT_NE(main, 0u);
        global->SetMainWindow(main);
        dlg = std::make_unique<DlgMsgManager>(global.get());
        ASSERT_TRUE(dlg->CreateHidden());
        remind = std::make_unique<DlgMsgRemind>(main, global.get());
        // Takes the place of the real tray: each change becomes one line such as "icon=103 id=100
        // tip=...", with icon 0 for the blank phase. The lambda holds this, so the reminder must
        // not outlive the fixture.
        remind->SetTrayModifier([this](const gui::NotifyIconData& record, uint32_t icon) {
            tray.push_back("icon=" + std::to_string(icon) + " id=" + std::to_string(record.uID) +
                           " tip=" + WideToUtf8(StdString(record.szTip)));
            // The program's pictures of icons 100 and 103, none for the blank phase.
            EXPECT_EQ(record.hIcon != nullptr, icon != 0) << tray.back();
            // The callback message and the window decide where a click on the icon arrives: as
            // WM_VELL_TRAY at main, where MainProc handles it.
            EXPECT_EQ(record.uCallbackMessage, WM_VELL_TRAY);
            EXPECT_EQ(record.hWnd, main);
            return true;
        });
        Settle();
    }
    // The reminder and the dialog go before the main window they were given, and the store is
    // released after the last messages are pumped.
    void TearDown() override {
        remind.reset();
        dlg.reset();
        if (main) gui::DestroyWindow(main);
        guitest::PumpPending();
        MsgTabStore::Release();
        g_test = nullptr;
    }

    // What the shell's main dialog does with these messages.
    static int64_t MainProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
        MsgManagerTest* t = g_test;
        // Outside a test there is no fixture to record into, so the message gets the default
        // handling.
        if (!t) return gui::DefWindowProc(hwnd, message, wParam, lParam);
        if (message == gui::WM_COPYDATA) {
            // The sender's data is valid only during this call, so it is copied. The length comes
            // from cbData, which means no terminating zero is needed; a null pointer gives an
            // empty string.
            const auto* data = reinterpret_cast<const gui::CopyDataStruct*>(lParam);
            const std::string bytes = data && data->lpData ? std::string(static_cast<const char*>(data->lpData), data->cbData)
                                                           : std::string();
            if (wParam == VELL_CD_MSGMANAGER_FOREGROUND) {
                t->mainGot.push_back("2049");
                // The argument tells the reminder whether the manager is the active window at this
                // moment. If it is, the icon must not blink.
                t->remind->StartFlash(gui::GetActiveWindow() == t->dlg->GetHWND());
            } else if (wParam == VELL_CD_CLEAR_DOC_CONFIG || wParam == VELL_CD_OPEN_TOOL_URL) {
                // Kept as the code, a space and the data, for example "2040 true", so that Count
                // can look for the prefix "2040 ".
                t->mainGot.push_back(std::to_string(wParam) + " " + bytes);
            } else if (data && data->dwData == MsgRecord::kCopyDataCode) {
                // The record is UTF-16, so an odd last byte is cut off: 7 bytes give 7 / 2 * 2 =
                // 6, which is three units.
                const MsgRecord record(StdString(BytesToUtf16(bytes.substr(0, bytes.size() / 2 * 2))));
                t->remind->TakeMessageRecord(record, wParam, t->tipsOn, t->dlg->GetHWND());
            }
            // Copy-data is answered with 1 whether or not its code was recognised.
            return 1;
        }
        if (message == WM_VELL_TRAY) {
            // The order of the conditions matters: OpenPendingMessages acts, so it may run only
            // for a left press on this icon. It returns false when no message is waiting, and then
            // the click counts as the usual one.
            if (wParam == DlgMsgRemind::kTrayIconId && lParam == gui::WM_LBUTTONDOWN &&
                !t->remind->OpenPendingMessages(t->dlg.get()))
                t->mainGot.push_back("usual tray action");
            return 0;
        }
        return gui::DefWindowProc(hwnd, message, wParam, lParam);
    }

    void Send(const MsgRecord& record) {
        record.SendToWindow(main);
        Settle();
    }
    // The second round takes up what handling the first may have left in the queue.
    void Settle() {
        guitest::PumpPending();
        guitest::PumpPending();
    }
    // Gives null when no element has the class. The page's elements can be replaced when its
    // content changes, so look them up again after a change instead of keeping the pointer.
    UIControl* Find(const std::string& cls) {
        UIControl* root = dlg->GetRoot();
        if (root && root->GetClass() == cls) return root;
        return dlg->GetManager().FindControlByClass(cls);
    }
    // Searches the content area alone, so the tab row and the side boxes do not count; without
    // that area the result is empty.
    std::vector<UIControl*> All(const std::string& cls) {
        UIControl* content = Find("menu-content");
        return content ? content->FindAllByClass(cls) : std::vector<UIControl*>();
    }
    // The titles of the items shown, in order.
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (UIControl* item : All("msg_head")) {
            // A title is either plain text or, as for type 93, a link with a class of its own. An
            // item with neither still gives "?", which keeps the number of titles equal to the
            // number of items.
            UIControl* title = item->FindByClass("update-title");
            if (!title) title = item->FindByClass("uadate_title_link");
            titles.push_back(title ? WideToUtf8(title->GetTitle()) : std::string("?"));
        }
        return titles;
    }
    // Expected texts come from the same source as the program's, so the tests do not depend on the
    // wording.
    std::string Text(const char16_t* key) const { return SysText(global->GetText(key)); }
    std::string Scene() { return dlg->GetManager().DumpScene(); }
    void Show() {
        dlg->ShowManager();
        // The X server maps a window some time after the request, and a click before that would
        // miss it. A failed ASSERT here leaves only Show; the calling test goes on.
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(dlg->GetHWND())); }));
        Settle();
    }
    // The middle of the visible part, turned from client into screen coordinates: x 10 and width
    // 30 give 25 before the window's position is added.
    gui::Point At(UIControl* control) {
        const UIRect box = control->GetVisibleRect();
        gui::Point p{box.x + box.width / 2, box.y + box.height / 2};
        gui::ClientToScreen(dlg->GetHWND(), &p);
        return p;
    }
    bool Click(UIControl* control) {
        if (!control) return false;
        const gui::Point p = At(control);
        const bool ok = guitest::MoveMouse(p.x, p.y) && guitest::Click(1);
        guitest::PumpUntil([] { return false; }, 0);
        Settle();
        // Tells only that the mouse input was sent. What the click did has to be checked by the
        // caller.
        return ok;
    }
    void Screenshot(const std::string& name) {
        Settle();
        // Drawing requests still held back on this side would be missing from the picture.
        gui::FlushDisplay();
        guitest::SaveWindowScreenshot(name, gui::GetXWindowId(dlg->GetHWND()));
    }
    // Counts the lines that start with the prefix; each comparison adds 0 or 1.
    size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // A msglist file in the installation, handed over as copy-data 1330.
    std::string SendList(const std::string& name, const std::string& items) {
        const std::string path = in.Path("temp/" + name);
        fs::create_directories(in.Path("temp"));
        WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><msglist>" + items + "</msglist>");
        // The dialog deletes the file once it has read it, so each call writes a new one. The
        // returned path lets a test check that it is gone.
        plat::SendCopyData(dlg->GetHWND(), kMsgCopyDataFile, kMsgCopyDataFile, path);
        Settle();
        return path;
    }
    static std::string Item(const std::string& module, const std::string& action, const std::string& content) {
        return "<item module=\"" + module + "\" action=\"" + action + "\" content=\"" + MsgXmlText(content) + "\"/>";
    }
    // The content is itself a query text, so a value's own & or = must not split it. A colon
    // becomes %3a and then %253a.
    static std::string Twice(const std::string& text) { return WideToUtf8(Escape(Escape(Utf8ToStdString(text)))); }

    shelltest::ShellSession session;
    // Refers into session, so session has to be declared before it; registry needs it for its
    // folder too. Members are destroyed in reverse order, so the dialogs go before the registry
    // and the session.
    shelltest::Installation& in = session.Install();
    LogCapture log;
    plat::RegistryStore registry{session.ConfigHome() + "/keldo/registry"};
    std::unique_ptr<GlobalFun> global;
    // Exists before SetUp runs, so the program finds a window of this class when it looks for the
    // message host.
    RecordingWindow host{u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u""};
    gui::WindowHandle main = 0;
    std::unique_ptr<DlgMsgManager> dlg;
    std::unique_ptr<DlgMsgRemind> remind;
    // Handed to the reminder with each record; a test clears it to switch message tips off.
    bool tipsOn = true;
    std::vector<std::string> tray;
    std::vector<std::string> mainGot;
};

TEST_F(MsgManagerTest, RecordsBecomeItemsAndTheTrayIconBlinksUntilTheUserLooks) {
    // At first the upgrade tab shows the no-data block.
    Show();
    UIControl* tips = Find("ms-errortips");
    ASSERT_TRUE(tips) << Scene();
    EXPECT_EQ(WideToUtf8(tips->GetText()), Text(u"message.manager.nodata"));
    EXPECT_FALSE(Find("interst-libs")->IsVisible());
    Screenshot("msgmanager-nodata");
    // The manager must not be the active window for the next records, or the icon would not blink.
    gui::ShowWindow(dlg->GetHWND(), gui::SW_HIDE);
    Settle();

    // Three labels of type 15: three items, newest first, each with its
    // label's title and the do-not-prompt link.
    Send(Record(15, u"New versions", {{u"Alpha", u"/upgrade.cgi?id=1&x=2", u"one", u"two"},
                                      {u"Beta", u"", u"three"},
                                      {u"Gamma", u"/upgrade.cgi?id=3", u"four"}}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"New versions-Gamma", "New versions-Beta", "New versions-Alpha"}))
        << Scene();
    EXPECT_EQ(All("uadate-noremind").size(), 3u);
    // Each item asked to remind: the main window was told (2049) and the
    // tray icon blinks, the message picture and none in turn.
    EXPECT_EQ(Count(mainGot, "2049"), 3u);
    // Six changes are enough to see the alternation below. They come from a timer, so the loop has
    // to be pumped meanwhile.
    ASSERT_TRUE(guitest::PumpUntil([&] { return tray.size() >= 6; }, kWaitMs));
    const std::string message = "icon=103 id=100 tip=" + Text(u"DlgMsgRemind.statictext.tip");
    const std::string blank = "icon=0 id=100 tip=" + Text(u"DlgMsgRemind.statictext.tip");
    // No two neighbours are equal, and the next line allows only two values. Together this proves
    // a strict alternation, whichever of the two came first.
    for (size_t i = 1; i < tray.size(); ++i) EXPECT_NE(tray[i], tray[i - 1]) << i;
    for (const std::string& t : tray) EXPECT_TRUE(t == message || t == blank) << t;
    EXPECT_TRUE(remind->HasPending());

    // One label of another type: titled with the description alone, no link.
    Send(Record(7, u"Library loaded", {{u"Only", u"/x", u"five"}}));
    EXPECT_EQ(Titles().front(), "Library loaded");
    EXPECT_EQ(All("uadate-noremind").size(), 3u);
    // No labels: nothing.
    Send(Record(8, u"Nothing", {}));
    // Three items of type 15 and one of type 7; the record without labels added none.
    EXPECT_EQ(Titles().size(), 4u);

    // A click without waiting messages keeps the icon blinking.
    remind->SetPending(false);
    gui::SendMessage(main, WM_VELL_TRAY, DlgMsgRemind::kTrayIconId, gui::WM_LBUTTONDOWN);
    EXPECT_EQ(Count(mainGot, "usual tray action"), 1u);
    // Two changes beyond this number prove that the timer still runs after the click.
    const size_t blinks = tray.size();
    ASSERT_TRUE(guitest::PumpUntil([&] { return tray.size() >= blinks + 2; }, kWaitMs));
    EXPECT_TRUE(remind->IsFlashing());

    // With messages waiting the click opens the manager, shows the normal
    // icon and tip, clears the mark and tells the message host.
    remind->SetPending(true);
    gui::SendMessage(main, WM_VELL_TRAY, DlgMsgRemind::kTrayIconId, gui::WM_LBUTTONDOWN);
    // SendMessage returns after the click was handled, so the last change must already be the
    // normal icon.
    EXPECT_EQ(tray.back(), "icon=100 id=100 tip=" + Text(u"tray.main.tray.title"));
    EXPECT_FALSE(remind->HasPending());
    EXPECT_FALSE(remind->IsFlashing());
    ASSERT_TRUE(host.WaitFor("copydata 4130 0"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(dlg->GetHWND())); }));
    Screenshot("msgmanager-upgrade-items");
    const size_t after = tray.size();
    // The condition never holds, so this pumps for the full 1200 ms and gives a blink timer left
    // running the chance to show itself.
    guitest::PumpUntil([] { return false; }, 1200);
    EXPECT_EQ(tray.size(), after);

    // With the manager in front a new message does not blink the icon.
    ASSERT_TRUE(guitest::PumpUntil([&] { return gui::GetActiveWindow() == dlg->GetHWND(); }, kWaitMs));
    Send(Record(9, u"While reading", {{u"T", u"", u"six"}}));
    // Three for type 15, one for type 7, none for the record without labels and one for type 9.
    EXPECT_EQ(Count(mainGot, "2049"), 5u);
    EXPECT_EQ(tray.size(), after);
    EXPECT_FALSE(remind->IsFlashing());
}

TEST_F(MsgManagerTest, WhatTheReminderKeeps) {
    Send(Record(7, u"first", {{u"T", u"", u"m"}}));
    Send(Record(7, u"second", {{u"T", u"", u"m"}}));
    // The reminder keeps one record for a type, and the later one replaces the earlier. The window
    // got both, hence two titles.
    ASSERT_TRUE(remind->GetRecord(u"7"));
    EXPECT_EQ(remind->GetRecord(u"7")->GetDescription(), u"second");
    EXPECT_EQ(Titles().size(), 2u);
    // A second record of type 1 is neither kept nor passed on.
    Send(Record(1, u"one", {{u"T", u"", u"m"}}));
    Send(Record(1, u"one again", {{u"T", u"", u"m"}}));
    // Type 1 is the exception: here the first record stays and the second does not reach the
    // window, so the titles grow from two to three.
    EXPECT_EQ(remind->GetRecord(u"1")->GetDescription(), u"one");
    EXPECT_EQ(Titles().size(), 3u);
    // An empty type is not kept.
    MsgRecord empty(StdString(u"Message-Type:\r\nMessage-Description:x\r\n\r\n"));
    ASSERT_TRUE(empty.GetTypeText().IsEmpty());
    remind->AddOneMsgText(empty);
    EXPECT_TRUE(log.Contains("AddOneMsgText, newMsg is empty."));
    // Ordered by type and not by arrival: 7 was kept before 1.
    EXPECT_EQ(remind->GetKeptTypes(), (std::vector<StdString>{u"1", u"7"}));
    // Message 1331 carries a pointer: from another program it is refused.
    int status = -1;
    // A separate program posts the message. Status 0 says only that it ended well, while the
    // refusal shows in the dialog's log; starting from -1 makes a status that was never set fail.
    shelltest::Keldomsg({"post", std::to_string(dlg->GetHWND()), "1331", "4096", "0"}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Contains("message 1331 from another program refused"); }, kWaitMs));
    EXPECT_EQ(Titles().size(), 3u);
    // With message tips off nothing is kept.
    tipsOn = false;
    Send(Record(5, u"off", {{u"T", u"", u"m"}}));
    EXPECT_FALSE(remind->GetRecord(u"5"));
    EXPECT_EQ(Titles().size(), 3u);
}

TEST_F(MsgManagerTest, ClicksInTheItems) {
    Send(Record(15, u"Upgrade", {{u"A", u"", u"m"}, {u"B", u"", u"m"}}));
    Send(Record(93, u"Tool Store", {{u"T", u"/tools?a=1", u"m"}}));
    // A sendmessage without a window: nothing sent, the colour applied.
    SendList("zero.xml", Item("msg", "appendcontent",
                              "tabid=defUpdate&contenthtml=" +
                                  Twice("<div class=\"zero\" style=\"width:200px;height:20px;\" onclick=\"action="
                                        "sendmessage&amp;winHandle=0&amp;msg=2040&amp;data=x&amp;changecolor=true&amp;"
                                        "classname=zero\">no window</div>")));
    Show();
    // The no-data block went with the first item.
    EXPECT_FALSE(Find("ms-detail")) << Scene();
    // The records above have already left their 2049 entries here, so the check compares with this
    // number and not with zero.
    const size_t before = mainGot.size();
    ASSERT_TRUE(Click(Find("zero"))) << Scene();
    EXPECT_EQ(mainGot.size(), before);
    EXPECT_EQ(Find("zero")->GetFont().color, "#bcbcbc");
    // The do-not-prompt link: 2040 with "true", every such element grey.
    UIControl* noPrompt = All("uadate-noremind").at(0);
    // The click goes to the link inside the element, its first child.
    ASSERT_TRUE(Click(noPrompt->GetChildren().at(0)));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Count(mainGot, "2040 ") == 1; }, kWaitMs));
    EXPECT_EQ(mainGot.back(), "2040 true");
    for (UIControl* c : All("uadate-noremind")) EXPECT_EQ(c->GetFont().color, "#bcbcbc");
    size_t grey = 0;
    // Reads the scene line by line: each line with the class counts if it also contains the grey
    // colour. The offset stays valid between the calls of Scene because no message is pumped in
    // the loop.
    for (size_t at = Scene().find("class=uadate-noremind"); at != std::string::npos;
         at = Scene().find("class=uadate-noremind", at + 1))
        grey += Scene().substr(at, Scene().find('\n', at) - at).find("/#bcbcbc ") != std::string::npos;
    // Both links of the type 15 record turn grey, though only the first was clicked.
    EXPECT_EQ(grey, 2u) << Scene();
    // The type 93 title: 2041 with the description, "#" and the URL.
    ASSERT_TRUE(Click(Find("uadate_title_link")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Count(mainGot, "2041 ") == 1; }, kWaitMs));
    EXPECT_EQ(mainGot.back(), "2041 Tool Store#/tools?a=1");
    Screenshot("msgmanager-clicked");
}

TEST_F(MsgManagerTest, MsgListFilesTabsAndTheSideBoxes) {
    const std::string forum = Text(u"keldovell.userforum.address");
    // Looks the link up anew at each call, since the advertisement box is filled again during the
    // test. No link gives an empty text.
    auto href = [&] {
        std::vector<UIControl*> links = Find("ads")->FindAllByTag("a", true);
        return links.empty() ? std::string() : links[0]->GetAttribute("href");
    };
    const std::string defaultAd = "http://localhost:" + std::to_string(in.ServerPort()) +
                                  "/loginSupport.cgi?desktime=700&action=AutoLogin&url=" + Twice(forum);
    EXPECT_EQ(href(), defaultAd);
    const std::string path = SendList(
        "tabs.xml",
        Item("msg", "addtab", "tabid=news&displayname=" + Twice("News") + "&level=2") +
            Item("msg", "addtab", "tabid=news&displayname=" + Twice("Dropped")) +
            Item("msg", "appendcontent", "tabid=news&msgcount=1&contenthtml=" + Twice("<div class=\"newsline\">first</div>")) +
            Item("msg", "appendcontent", "tabid=news&msgcount=1&contenthtml=" + Twice("<div class=\"newsline\">second</div>")) +
            Item("advertisement", "show", "contenthtml=" + Twice("<div class=\"ownad\">Ad</div>")) +
            Item("guessfavorite", "show", "contenthtml=" + Twice("<div class=\"lib\">Library X</div>")));
    EXPECT_FALSE(fs::exists(path));
    // The upgrade tab is there from the dialog's creation; the second addtab with the id "news"
    // added nothing.
    EXPECT_EQ(MsgTabStore::GetInstance()->GetTabIds(), (std::vector<std::string>{"defUpdate", "news"}));
    std::vector<UIControl*> tabs = Find("main-menu")->FindAllByClass("update-menu");
    ASSERT_EQ(tabs.size(), 2u) << Scene();
    // The first name stays: the repeated addtab does not rename the tab to "Dropped".
    EXPECT_EQ(WideToUtf8(tabs[1]->FindByClass("menutext")->GetText()), "News");
    EXPECT_TRUE(Find("ownad"));
    EXPECT_TRUE(Find("interst-libs")->IsVisible());
    EXPECT_TRUE(Find("lib"));
    Show();
    // Switching tabs: the usage event and the tab picture.
    ASSERT_TRUE(Click(tabs[1]));
    EXPECT_EQ(dlg->GetSelectedTab(), "news");
    EXPECT_EQ(All("newsline").size(), 2u) << Scene();
    // The elements found before the click may be gone after the switch, so the row is searched
    // again.
    tabs = Find("main-menu")->FindAllByClass("update-menu");
    // The selected tab's picture has its own name. "menutablebk.jpg" is not contained in
    // "menutablebk_line.jpg", so the search tells the two apart.
    EXPECT_NE(tabs[1]->PaintedBackgroundImage().find("menutablebk.jpg"), std::string::npos);
    EXPECT_NE(tabs[0]->PaintedBackgroundImage().find("menutablebk_line.jpg"), std::string::npos);
    // The server, another process, writes this log, so the file is read again until the event
    // appears.
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            const std::string usage = ReadAll(in.Path("log/feature_newtemp.log"));
            return usage.find("MsgManager\tChangeTab\t") != std::string::npos;
        },
        kWaitMs))
        << ReadAll(in.Path("log/feature_newtemp.log"));
    Screenshot("msgmanager-second-tab");
    // Replaced content; an empty advertisement brings the default back.
    SendList("replace.xml",
             Item("msg", "updateallcontent", "tabid=news&msgcount=3&contenthtml=" + Twice("<div class=\"newsline\">all</div>")) +
                 Item("advertisement", "show", "contenthtml="));
    EXPECT_EQ(All("newsline").size(), 1u);
    EXPECT_EQ(href(), defaultAd);
    // A file that does not parse changes nothing; the menu is built again.
    const std::string bad = in.Path("temp/bad.xml");
    // Cut off inside the item. Had the part before the break been carried out, the tab "news"
    // would be gone. SendList cannot be used, as it closes the document properly.
    WriteAll(bad, "<msglist><item module=\"msg\" action=\"deltab\" content=\"tabid=news\"");
    plat::SendCopyData(dlg->GetHWND(), kMsgCopyDataFile, kMsgCopyDataFile, bad);
    Settle();
    EXPECT_EQ(MsgTabStore::GetInstance()->GetTabIds().size(), 2u);
    // The file is deleted even though nothing in it could be used.
    EXPECT_FALSE(fs::exists(bad));
    SendList("del.xml", Item("msg", "deltab", "tabid=news"));
    EXPECT_EQ(MsgTabStore::GetInstance()->GetTabIds(), std::vector<std::string>{"defUpdate"});
    EXPECT_EQ(Find("main-menu")->FindAllByClass("update-menu").size(), 1u);
}

TEST_F(MsgManagerTest, TheCloseButtonHidesAndTheNextShowCentresAgain) {
    Show();
    gui::Rect box;
    gui::GetWindowRect(dlg->GetHWND(), &box);
    // The place of the first show serves as the expected one, so no screen size is needed here.
    const int centreX = box.left, centreY = box.top;
    // Moves the window away at the same size; otherwise a show that merely kept the old place
    // would pass as well.
    gui::MoveWindow(dlg->GetHWND(), 5, 5, box.Width(), box.Height(), true);
    Settle();
    ASSERT_TRUE(Click(Find("closebtn")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !gui::IsWindowVisible(dlg->GetHWND()); }, kWaitMs));
    dlg->ShowManager();
    Settle();
    gui::GetWindowRect(dlg->GetHWND(), &box);
    EXPECT_EQ(box.left, centreX);
    EXPECT_EQ(box.top, centreY);
}

TEST_F(MsgManagerTest, TheCaptionDragsTheWindowAndADoubleClickOnItChangesNothing) {
    Show();
    UIControl* caption = Find("captiontext");
    ASSERT_TRUE(caption) << Scene();
    gui::Rect before;
    gui::GetWindowRect(dlg->GetHWND(), &before);
    const UIRect box = caption->GetVisibleRect();
    gui::Point p{box.x + 20, box.y + box.height / 2};
    gui::ClientToScreen(dlg->GetHWND(), &p);
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y));
    // Two quick presses of button 1, on a caption the usual gesture to maximise a window, so the
    // size is compared afterwards.
    ASSERT_TRUE(guitest::Click(1, 2, 60));
    Settle();
    gui::Rect after;
    gui::GetWindowRect(dlg->GetHWND(), &after);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    // The drag that follows moves it by the mouse's way: the double click
    // was handled before it.
    ASSERT_TRUE(guitest::MouseDown(1));
    // The drag goes in two steps, both measured from the pressed point. The window must end up 60
    // and 50 further, the last position, and not the sum of 100 and 80.
    ASSERT_TRUE(guitest::MoveMouse(p.x + 40, p.y + 30));
    ASSERT_TRUE(guitest::MoveMouse(p.x + 60, p.y + 50));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            gui::Rect moved;
            gui::GetWindowRect(dlg->GetHWND(), &moved);
            return moved.left == after.left + 60 && moved.top == after.top + 50;
        },
        kWaitMs));
    gui::GetWindowRect(dlg->GetHWND(), &after);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
}

}  // namespace msg_manager_test
