// KeldoWisp's announcements on the main window in the test program: the
// download bubble at the work area's bottom right (set by xprop) for
// finished and failed downloads in the background, its four actions and
// its hiding, the tips panel instead while the main window is in front; the
// tip frame with its speed, its processor hint, its kept place, its double
// click and its menu. Screenshots under build/gui-screenshots/.
#include "wisp/MainFrameFixture.h"

#include "KeldoWisp/src/dao/TipFramePositionStore.h"
#include "KeldoWisp/src/dlg/BasicSetFrame.h"
#include "KeldoWisp/src/dlg/BubbleFrame.h"
#include "KeldoWisp/src/dlg/TipFrame.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/gui/Monitor.h"
#include "utils/HFileEx.h"

namespace {

class AnnouncementsTest : public MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        const gui::Size screen = gui::GetScreenSize();
        work = gui::Rect{0, 20, screen.cx - 60, screen.cy - 40};
        ASSERT_TRUE(guitest::SetWorkArea(work));
        ASSERT_TRUE(guitest::PumpUntil([&] {
            gui::Rect primary;
            return GetPrimaryWorkArea(&primary) && primary.right == work.right && primary.bottom == work.bottom;
        }));
    }
    void TearDown() override {
        TipFrame::SetProcessorLoadSource(nullptr);
        guitest::ClearWorkArea();
        MainFrameFixture::TearDown();
    }
    // The main window out of the way (in the tray), or in front.
    void MainWindowAway() {
        gui::ShowWindow(m_hwnd, gui::SW_HIDE);
        ASSERT_TRUE(guitest::PumpUntil([&] { return gui::GetActiveWindow() != m_hwnd; }));
    }
    void MainWindowInFront() {
        gui::ShowWindow(m_hwnd, gui::SW_SHOW);
        gui::SetForegroundWindow(m_hwnd);
        ASSERT_TRUE(guitest::PumpUntil([&] { return gui::GetActiveWindow() == m_hwnd; }));
    }
    BubbleFrame* Bubble() { return m_frame.GetBubble(); }
    bool BubbleShown() {
        return Bubble() && Bubble()->GetHWND() && gui::IsWindowVisible(Bubble()->GetHWND());
    }
    UIControl* InBubble(const char* cls) { return Bubble()->GetManager().FindControlByClass(cls); }
    bool ClickInBubble(const char* cls) {
        guitest::PumpPending();
        UIControl* c = InBubble(cls);
        if (!c) return false;
        const UIRect box = c->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(gui::GetXWindowId(Bubble()->GetHWND()));
        return guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
               guitest::Click(1);
    }
    std::vector<std::string> OpenedItems() {
        std::vector<std::string> out;
        for (const plat::RecordingShellExecutor::Call& call : m_shell.Calls())
            if (!call.program) out.push_back(call.target);
        return out;
    }
    // The speed the refresh thread would have found, and its message.
    void RefreshWithSpeed(int64_t speed) {
        DownloadTaskDao::GetInstance()->SetTotalSpeed(speed);
        ASSERT_TRUE(plat::PostMessage(m_frame.GetTipFrame()->GetHWND(), TIPFRAME_MSG_REFRESH, 0, 0));
        guitest::PumpPending();
    }
    TipFrame* ShowTipFrameOfADownload() {
        AddTask("lists-small.bin", "slow.bin", "tipframe", kCategoryDownloading, "?rate=2000");
        TipFrame* tip = m_frame.GetTipFrame();
        EXPECT_NE(tip, nullptr);
        if (!tip) return nullptr;
        EXPECT_TRUE(guitest::PumpUntil([&] { return tip->GetHWND() && gui::IsWindowVisible(tip->GetHWND()); }, 60000));
        // From now on the test gives the speeds.
        DownloadTaskDao::GetInstance()->StopAutoRefresh();
        guitest::PumpPending();
        return tip;
    }
    UIControl* InTip(const char* cls) { return m_frame.GetTipFrame()->GetManager().FindControlByClass(cls); }
    bool ClickInTip(const char* cls, int button = 1, int repeat = 1) {
        guitest::PumpPending();
        UIControl* c = InTip(cls);
        if (!c) return false;
        const UIRect box = c->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(gui::GetXWindowId(m_frame.GetTipFrame()->GetHWND()));
        return guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
               guitest::Click(button, repeat);
    }

    gui::Rect work;
};

int g_loadAsked = 0;
int g_load = 10;
int CountedLoad() {
    ++g_loadAsked;
    return g_load;
}

TEST_F(AnnouncementsTest, AFinishInTheBackgroundRaisesTheBubbleAtTheWorkAreasCornerWithItsActions) {
    ASSERT_NO_FATAL_FAILURE(MainWindowAway());
    const DownloadTaskDTO a = AddTask("lists-small.bin", "bubble-a.bin", "bubble");
    ASSERT_TRUE(guitest::PumpUntil([&] { return BubbleShown(); }, 60000));
    const unsigned long xbubble = gui::GetXWindowId(Bubble()->GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xbubble); }));
    const gui::Rect place = guitest::XWindowRect(xbubble);
    EXPECT_EQ(place.left, work.right - BubbleFrame::kWidth);
    EXPECT_EQ(place.top, work.bottom - BubbleFrame::kHeight);
    EXPECT_EQ(place.Width(), BubbleFrame::kWidth);
    EXPECT_EQ(place.Height(), BubbleFrame::kHeight);
    EXPECT_EQ(InBubble("finishedfname")->GetText(), u"bubble-a.bin");
    EXPECT_TRUE(InBubble("downloadfinish")->IsVisible());
    EXPECT_FALSE(InBubble("downloadfailed")->IsVisible());
    EXPECT_EQ(InBubble("openfilebtn_text")->GetText(), u"打开文件");
    guitest::SaveWindowScreenshot("wisp-bubble-finished", xbubble);

    // Open file opens it as a document; open folder shows it in its folder.
    ASSERT_TRUE(ClickInBubble("openfilebtn"));
    const std::string file = a.GetPath() + a.GetFileName();
    ASSERT_TRUE(guitest::PumpUntil([&] { return !OpenedItems().empty(); }));
    EXPECT_EQ(OpenedItems().back(), file);
    ASSERT_TRUE(ClickInBubble("openfolderbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return OpenedItems().size() == 2; }));
    EXPECT_EQ(HFileEx::NormalizeDirPath(OpenedItems().back()), a.GetPath());
    // A moved file: the box says so, nothing is opened, the bubble stays.
    fs::rename(file, file + ".moved");
    ASSERT_TRUE(ClickInBubble("openfilebtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_dialog.Boxes().empty(); }));
    EXPECT_EQ(m_dialog.Boxes().back().text, u"文件不存在，是否重新下载？");
    EXPECT_EQ(OpenedItems().size(), 2u);
    EXPECT_TRUE(BubbleShown());

    // A second finish within the 10 s: the bubble names it and hides after
    // its own show.
    AddTask("lists-small.bin", "bubble-b.bin", "bubble");
    ASSERT_TRUE(guitest::PumpUntil([&] { return InBubble("finishedfname")->GetText() == u"bubble-b.bin"; }));
    EXPECT_TRUE(BubbleShown());
    EXPECT_TRUE(guitest::PumpUntil([&] { return !guitest::IsShownOnScreen(xbubble); }, 60000));
    EXPECT_FALSE(BubbleShown());

    // A cloud backup's task never raises it.
    const std::string batch = TestRoot::Get().Home() + "cloud-task.xml";
    WriteAll(batch, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><item url=\"" +
                        Online().Url("http", "/files/lists-small.bin?n=cloud") +
                        "\" title=\"cloud.bin\" frompage=\"cloudbackup\"/></root>");
    ASSERT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_BATCH_XML, 1, Utf16ToBytes(Utf8ToWString(batch))));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        for (const DownloadTaskDTO& t : DownloadTaskDao::GetInstance()->GetAllTasks())
            if (t.GetFileName() == "cloud.bin" && t.GetCategory() == kCategoryFinished) return true;
        return false;
    }, 60000));
    guitest::PumpPending();
    EXPECT_FALSE(BubbleShown());

    // With the main window in front the tips panel tells it instead.
    ASSERT_NO_FATAL_FAILURE(MainWindowInFront());
    AddTask("lists-small.bin", "bubble-c.bin", "bubble");
    ASSERT_TRUE(guitest::PumpUntil([&] { return Box("downloadtips")->IsVisible(); }));
    EXPECT_EQ(Box("downloadfilename")->GetText(), u"bubble-c.bin");
    EXPECT_FALSE(BubbleShown());
}

TEST_F(AnnouncementsTest, AFailureInTheBackgroundRaisesTheFailedPanelWhoseButtonsRestartAndShowTheTask) {
    ASSERT_NO_FATAL_FAILURE(MainWindowAway());
    WriteAll(Online().FilesDir() + "/bubble-cut.bin", std::string(300000, 'c'));
    const DownloadTaskDTO cut =
        AddTask("bubble-cut.bin", "cut.bin", "bubble-failed", kCategoryDownloading, "?cut=200000");
    ASSERT_TRUE(guitest::PumpUntil([&] { return BubbleShown() && InBubble("downloadfailed")->IsVisible(); }, 60000));
    EXPECT_EQ(InBubble("failedfname")->GetText(), u"cut.bin");
    EXPECT_FALSE(InBubble("downloadfinish")->IsVisible());
    guitest::SaveWindowScreenshot("wisp-bubble-failed", gui::GetXWindowId(Bubble()->GetHWND()));

    // Download again restarts the task; the bubble stays.
    const size_t ranges = Online().RequestsWith("bubble-cut.bin").size();
    ASSERT_TRUE(ClickInBubble("redownloadbtn"));
    EXPECT_TRUE(guitest::PumpUntil([&] { return Online().RequestsWith("bubble-cut.bin").size() > ranges; }, 60000));
    EXPECT_TRUE(BubbleShown());
    // View task: the main window comes forward at that item.
    ASSERT_TRUE(ClickInBubble("viewtastbtn"));
    EXPECT_TRUE(guitest::PumpUntil([&] { return gui::IsWindowVisible(m_hwnd) && gui::GetActiveWindow() == m_hwnd; }));
    // The downloading list comes forward with the task's item: the
    // restarted task resumes where the cut left it and gets the rest, so on
    // a loaded machine it may have moved on into the finished list before
    // the list is first looked at (or still be moving back into the
    // downloading one).
    EXPECT_TRUE(guitest::PumpUntil([&] {
        return Item("download_finishing", cut.id) != nullptr || Item("download_finished", cut.id) != nullptr;
    }, 60000));
    EXPECT_TRUE(Box("download_finishing")->IsVisible());
}

TEST_F(AnnouncementsTest, TheTipFrameShowsTheSpeedAsksTheProcessorOnlyWhenFastAndHintsOnce) {
    // A stored place at the screen's very edge gives way to the default.
    const std::string ini = TestRoot::Get().Root() + "userdata/tipframe_wnd.ini";
    fs::create_directories(TestRoot::Get().Root() + "userdata");
    WriteAll(ini, "[TipFrame]\nLeft=0\nTop=100\nWidth=150\nHeight=40\n");
    TipFrame::SetProcessorLoadSource(CountedLoad);
    g_loadAsked = 0;
    g_load = 10;
    TipFrame* tip = ShowTipFrameOfADownload();
    ASSERT_NE(tip, nullptr);
    const unsigned long xtip = gui::GetXWindowId(tip->GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xtip); }));
    gui::Rect place = guitest::XWindowRect(xtip);
    EXPECT_EQ(place.left, work.right - place.Width() - TipFrame::kDefaultRightGap);
    EXPECT_EQ(place.top, work.top + TipFrame::kDefaultTop);
    TipFramePositionStore stored;
    ASSERT_TRUE(stored.Load(ini)) << ReadAll(ini);
    EXPECT_EQ(stored.GetLeft(), place.left);
    EXPECT_EQ(stored.GetTop(), place.top);

    // The speed text, a long one shortened; an unchanged speed keeps it.
    const struct {
        int64_t speed;
        const char16_t* text;
        bool dynamic;
    } speeds[] = {{2048, u"2.0KB/S", true}, {1048064, u"1023KB/S", true}, {0, nullptr, false}};
    for (const auto& s : speeds) {
        RefreshWithSpeed(s.speed);
        ASSERT_TRUE(guitest::PumpUntil([&] { return InTip("kpgdldynamicpanel")->IsVisible() == s.dynamic; }))
            << s.speed;
        EXPECT_EQ(InTip("kpgdlstaticpanel")->IsVisible(), !s.dynamic);
        if (s.text) {
            EXPECT_EQ(tip->GetSpeedText()->GetText(), s.text) << s.speed;
        }
    }
    // 512000 B/s never asks the processor, 512001 does.
    g_loadAsked = 0;
    RefreshWithSpeed(512000);
    EXPECT_EQ(g_loadAsked, 0);
    RefreshWithSpeed(512001);
    EXPECT_EQ(g_loadAsked, 1);
    EXPECT_FALSE(InTip("cputoomuch")->IsVisible());
    guitest::SaveWindowScreenshot("wisp-tipframe-speed", xtip);

    // Busy: the hint shows once, on the side away from the screen's edge.
    g_load = 80;
    RefreshWithSpeed(600000);
    ASSERT_TRUE(guitest::PumpUntil([&] { return InTip("cputoomuch")->IsVisible(); }));
    EXPECT_FALSE(InTip("cputoomuchright")->IsVisible());
    guitest::PumpPending();
    const gui::Rect hinted = guitest::XWindowRect(xtip);
    EXPECT_LE(hinted.right, gui::GetScreenSize().cx);
    EXPECT_GT(hinted.Width(), place.Width());
    guitest::SaveWindowScreenshot("wisp-tipframe-hint", xtip);
    ASSERT_TRUE(ClickInTip("ignoreset"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !InTip("cputoomuch")->IsVisible(); }));
    const int asked = g_loadAsked;
    RefreshWithSpeed(700000);
    EXPECT_EQ(g_loadAsked, asked);
    EXPECT_FALSE(InTip("cputoomuch")->IsVisible());

    // A right click opens its menu; a double click brings the main window
    // forward.
    ASSERT_TRUE(ClickInTip("tipframe", 3));
    EXPECT_TRUE(guitest::PumpUntil([&] {
        const plat::WindowHandle menu = plat::FindWindow(u"MenuTipFrame", nullptr);
        return menu != 0 && gui::IsWindowVisible(menu);
    }));
    guitest::SaveWindowScreenshot("wisp-tipframe-menu", gui::GetXWindowId(plat::FindWindow(u"MenuTipFrame", nullptr)));
    ASSERT_TRUE(guitest::Xdotool({"key", "Escape"}));
    const plat::WindowHandle menu = plat::FindWindow(u"MenuTipFrame", nullptr);
    if (menu) gui::PostMessage(menu, gui::WM_CLOSE, 1, 0);
    ASSERT_TRUE(guitest::PumpUntil([&] {
        const plat::WindowHandle open = plat::FindWindow(u"MenuTipFrame", nullptr);
        return open == 0 || !gui::IsWindowVisible(open);
    }));
    gui::ShowWindow(m_hwnd, gui::SW_HIDE);
    guitest::PumpPending();
    ASSERT_TRUE(ClickInTip("tipframe", 1, 2));
    EXPECT_TRUE(guitest::PumpUntil([&] { return gui::IsWindowVisible(m_hwnd); }));
}

TEST_F(AnnouncementsTest, TheHintsSetSpeedOpensTheSettingsOnTheBasicTabWithTheLimitOn) {
    TipFrame::SetProcessorLoadSource(CountedLoad);
    g_load = 90;
    TipFrame* tip = ShowTipFrameOfADownload();
    ASSERT_NE(tip, nullptr);
    RefreshWithSpeed(900000);
    ASSERT_TRUE(guitest::PumpUntil([&] { return InTip("cputoomuch")->IsVisible(); }));
    ASSERT_TRUE(ClickInTip("setcpu"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        BasicSetFrame* settings = m_frame.GetSettingsFrame();
        return settings && settings->GetHWND() && gui::IsWindowVisible(settings->GetHWND());
    }));
    EXPECT_TRUE(guitest::PumpUntil([&] {
        const std::string scene = m_frame.GetSettingsFrame()->GetManager().DumpScene();
        return Has(LineOf(scene, "selfdefine_vidio"), "radio_selected");
    })) << LineOf(m_frame.GetSettingsFrame()->GetManager().DumpScene(), "selfdefine_vidio");
    EXPECT_FALSE(InTip("cputoomuch")->IsVisible());
}

}  // namespace
