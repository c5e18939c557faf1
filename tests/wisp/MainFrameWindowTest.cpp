// KeldoWisp's main window in the test program, over the real download
// engine and the online double: a download cut short fails, the retry rule
// restarts it once the pause has passed on the tick seam, and it goes on
// with a Range request to its end; messages that carry no block of this
// process are refused; and a window whose layout gave no lists takes no
// copy-data; download again in the repeated-task window brings the main
// window forward within its own click.
#include <gtest/gtest.h>

#include <filesystem>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/RepeatTaskFrame.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispOnline.h"
#include "wisp/WispTestRoot.h"
#include "wisp/WispWindowCase.h"

namespace {

namespace fs = std::filesystem;
using wisptest::Online;
using wisptest::TestRoot;

class MainFrameWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestRoot::Get();
        ASSERT_TRUE(Online().Ready());
        BasicSetDao::GetInstance()->Load();
        wisptest::StartWindowProgram();
    }
    // The window made on this thread with the skin folder given.
    gui::WindowHandle MakeWindow(const std::string& skin) {
        UIResourceCache::GetInstance()->SetFolders(skin);
        const gui::WindowHandle hwnd =
            m_frame.Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, 960, 700);
        EXPECT_NE(hwnd, 0u);
        gui::ShowWindow(hwnd, gui::SW_SHOW);
        return hwnd;
    }
    void TearDown() override { wisptest::EndWindowCase(m_frame, false); }
    static bool AddTask(gui::WindowHandle hwnd, const std::string& url, const std::string& name,
                        const std::string& folder) {
        const std::u16string text = Utf8ToWString(url + "\r\n" + name + "\r\n" + folder + "\r\n" + name + "\r\n");
        return plat::SendCopyData(hwnd, WISP_CD_BROWSER_URLS, 1, Utf16ToBytes(text));
    }

    MainFrame m_frame;
};

// The procedures of the repeated-task window and of the main window, wrapped
// by the case below, and what the wrappers saw: whether the main window
// was asked to come forward, and whether that was within a click of the
// repeated-task window.
gui::WndProc g_repeatProc = nullptr;
gui::WndProc g_mainProc = nullptr;
bool g_inRepeatClick = false;
bool g_brought = false;
bool g_broughtInClick = false;

int64_t WatchRepeatWindow(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message != gui::WM_LBUTTONUP) return gui::CallWindowProc(g_repeatProc, hwnd, message, wParam, lParam);
    g_inRepeatClick = true;
    const int64_t result = gui::CallWindowProc(g_repeatProc, hwnd, message, wParam, lParam);
    g_inRepeatClick = false;
    return result;
}

int64_t WatchMainWindow(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WISP_MSG_BRING_TO_FRONT && !g_brought) {
        g_brought = true;
        g_broughtInClick = g_inRepeatClick;
    }
    return gui::CallWindowProc(g_mainProc, hwnd, message, wParam, lParam);
}

// A request to come forward left in the queue would be carried out after
// what is sent to the window meanwhile: the browser's next batch, whose
// window the main one then covered. So download again brings the main
// window forward while its click is handled.
TEST_F(MainFrameWindowTest, DownloadAgainBringsTheMainWindowForwardWithinItsClick) {
    WriteAll(Online().FilesDir() + "/window-again.bin", "bytes of window-again.bin");
    const std::string url = Online().Url("http", "/files/window-again.bin");
    const gui::WindowHandle hwnd = MakeWindow(TestRoot::Get().Root() + "keldowispskin/");
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(hwnd)); }, 60000));
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    auto tasksOfUrl = [&] {
        size_t n = 0;
        for (const DownloadTaskDTO& t : dao->GetAllTasks()) n += t.GetUrl() == url ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(AddTask(hwnd, url, "window-again.bin", TestRoot::Get().Downloads() + "again/"));
    ASSERT_EQ(tasksOfUrl(), 1u);
    // A page offers it again: a repeat, in the repeated-task window.
    MultiTaskItem item;
    item.url = Utf8ToStdString(url);
    item.fileName = item.proposedName = u"window-again.bin";
    MultiTaskStore* store = MultiTaskStore::GetInstance();
    ASSERT_TRUE(store->SetPageItems({item}));
    store->CheckPageRepeats();
    ASSERT_TRUE(store->HasRepeats());
    gui::SendMessage(hwnd, WISP_MSG_SHOW_PAGE_REPEATS, 0, 0);
    RepeatTaskFrame* repeat = m_frame.GetRepeatTaskFrame();
    ASSERT_TRUE(repeat && repeat->GetHWND());
    const unsigned long xwin = gui::GetXWindowId(repeat->GetHWND());
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin); }, 60000));
    UIControl* button = repeat->GetManager().FindControlByClass("repeatbtn");
    ASSERT_NE(button, nullptr);
    g_brought = g_broughtInClick = false;
    g_repeatProc = gui::SetWindowProc(repeat->GetHWND(), &WatchRepeatWindow);
    g_mainProc = gui::SetWindowProc(hwnd, &WatchMainWindow);
    guitest::PumpPending();
    const UIRect box = button->GetVisibleRect();
    const gui::Point origin = guitest::XWindowOrigin(xwin);
    ASSERT_TRUE(guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2));
    ASSERT_TRUE(guitest::Click(1));
    EXPECT_TRUE(guitest::PumpUntil([&] { return g_brought; }, 60000));
    EXPECT_TRUE(g_broughtInClick);
    EXPECT_FALSE(gui::IsWindowVisible(repeat->GetHWND()));
    EXPECT_EQ(gui::GetActiveWindow(), hwnd);
    EXPECT_EQ(tasksOfUrl(), 2u);
    gui::SetWindowProc(repeat->GetHWND(), g_repeatProc);
    gui::SetWindowProc(hwnd, g_mainProc);
}

TEST_F(MainFrameWindowTest, ACutTransferIsRestartedByTheRetryRuleAndFinishesWithARange) {
    LogCapture log;
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13) % 241);
    WriteAll(Online().FilesDir() + "/window-cut.bin", bytes);
    const gui::WindowHandle hwnd = MakeWindow(TestRoot::Get().Root() + "keldowispskin/");
    ASSERT_NE(m_frame.GetDownloadingList(), nullptr);
    const std::string folder = TestRoot::Get().Downloads() + "retry/";
    ASSERT_TRUE(AddTask(hwnd, Online().Url("http", "/files/window-cut.bin?cut=200000"), "cut.bin", folder));
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    ASSERT_EQ(dao->GetAllTasks().size(), 1u);
    const DownloadTaskDTO task = dao->GetAllTasks().front();
    // Cut short: failed, the retry rule's first look notes the failure.
    auto failureSeen = [&] {
        dao->Lock();
        DownloadTaskDTO* r = dao->FindTaskPtr(task.id);
        const bool seen = r && r->state == kTaskFailed && r->failureTime != 0;
        const int error = r ? r->error : 0;
        dao->Unlock();
        return seen && error == 7;
    };
    ASSERT_TRUE(guitest::PumpUntil(failureSeen, 60000));
    // Its item shows the failure and offers a new download.
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_frame.GetDownloadingList()->FindByClass("redownloadbtn") != nullptr; },
                                   60000));
    UIControl* info = m_frame.GetDownloadingList()->FindByClass("msginfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetText(), u"the transfer ended before the whole file came");
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("wisp-window-failed", gui::GetXWindowId(hwnd));
    const size_t ranges = Online().RequestsWith("Range: bytes=200000-").size();
    // Three minutes later (on the tick seam) the rule restarts it.
    wisp::AdvanceTickCount(180000);
    auto finished = [&] {
        DownloadTaskDTO t;
        return dao->GetTaskById(task.IdText(), &t) && t.GetCategory() == "dl_done";
    };
    ASSERT_TRUE(guitest::PumpUntil(finished, 60000)) << log.Text();
    EXPECT_TRUE(log.Contains("This if [1] times to Restart Task,Task id is [" + task.IdText() + "]")) << log.Text();
    EXPECT_EQ(Online().RequestsWith("Range: bytes=200000-").size(), ranges + 1);
    EXPECT_EQ(ReadAll(folder + "cut.bin"), bytes);
    EXPECT_EQ(ReadAll(folder + "cut.bin.kdtmp"), "");
    guitest::SaveWindowScreenshot("wisp-window-retried", gui::GetXWindowId(hwnd));
}

TEST_F(MainFrameWindowTest, BlocksOfNoOneAreRefused) {
    const gui::WindowHandle hwnd = MakeWindow(TestRoot::Get().Root() + "keldowispskin/");
    const size_t pending = wisp::PendingTaskIdBlocks();
    // Numbers another program could post: no block of this process.
    for (uint32_t msg : {WISP_MSG_RESTART_TASK, WISP_MSG_CONTINUE_TASK})
        ASSERT_TRUE(plat::PostMessage(hwnd, msg, 0xDEADBEE0, 0));
    ASSERT_TRUE(plat::PostMessage(hwnd, WISP_MSG_REMOVE_ITEM, 0x1000, 0x2000));
    const uint64_t mine = wisp::MakeTaskIdBlock(42);
    ASSERT_TRUE(plat::PostMessage(hwnd, WISP_MSG_RESTART_TASK, mine, 0));
    // The window's own block is taken (and freed) even for no task.
    ASSERT_TRUE(guitest::PumpUntil([&] { return wisp::PendingTaskIdBlocks() == pending; }, 60000));
    EXPECT_TRUE(gui::IsWindow(hwnd));
}

// The shell sends the folder of its current skin; the settings keep the
// skin's name, whichever form came.
TEST_F(MainFrameWindowTest, TheShellsSkinFolderSetsTheSkinOfItsName) {
    const gui::WindowHandle hwnd = MakeWindow(TestRoot::Get().Root() + "keldowispskin/");
    BasicSetDao* settings = BasicSetDao::GetInstance();
    const std::string before = settings->GetOtherNodeSkin();
    const struct {
        const char* sent;
        const char* kept;
    } rows[] = {{"/opt/keldo/skins/green/", "green"}, {"C:\\keldo\\skins\\blue", "blue"}, {"default", "default"}};
    for (const auto& r : rows) {
        ASSERT_TRUE(plat::SendCopyData(hwnd, 0, WISP_CD_SKIN_SET, r.sent));
        EXPECT_EQ(settings->GetOtherNodeSkin(), r.kept) << r.sent;
    }
    settings->SetOtherNodeSkin(before);
}

TEST_F(MainFrameWindowTest, AWindowWithoutItsListsTakesNoCopyData) {
    TempDir emptySkin;
    const gui::WindowHandle hwnd = MakeWindow(emptySkin.Slash());
    EXPECT_EQ(m_frame.GetDownloadingList(), nullptr);
    Online().Ready();
    int64_t answer = -1;
    const std::string folder = TestRoot::Get().Downloads() + "refused/";
    const std::string line = Online().Url("http", "/files/x") + "\r\nx\r\n" + folder + "\r\nx\r\n";
    for (uint64_t code : {WISP_CD_WEB_TASK, WISP_CD_BROWSER_URLS, WISP_CD_BATCH_XML, WISP_CD_BATCH_FILE,
                          WISP_CD_LIB_TASK, WISP_CD_UNZIP_RESULT, WISP_CD_LIB_LOAD_RESULT, WISP_CD_URL_PARAMS,
                          WISP_CD_LOGIN_NAME, WISP_CD_PUSH_DATA}) {
        ASSERT_TRUE(plat::SendCopyData(hwnd, code, 1, Utf16ToBytes(Utf8ToWString(line)), &answer));
        EXPECT_EQ(answer, 0);
    }
    ASSERT_TRUE(plat::SendCopyData(hwnd, 8080, WISP_CD_SERVER_ADDRESS, "localhost", &answer));
    EXPECT_TRUE(DownloadTaskDao::GetInstance()->GetAllTasks().empty());
    EXPECT_EQ(GlobalResource::GetInstance()->GetServerPort(), 0);
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
