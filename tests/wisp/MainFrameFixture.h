// The main window of KeldoWisp in a test program over the real download
// engine and the online double's /files, with KeldoHS a recording double,
// the desktop's opener a recording executor and message boxes scripted:
// what the tests of its lists and of its announcements stand on (real
// clicks and keys through xdotool, the looks read from the scenes).
#pragma once

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/DeleteMsgboxFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/ReDownloadConfirm.h"
#include "KeldoWisp/src/dlg/TaskDetailsFrame.h"
#include "KeldoWisp/src/menu/ListBars.h"
#include "KeldoWisp/src/menu/MenuCommon.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/ChildProcess.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/ReplyDouble.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipForge.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispOnline.h"
#include "wisp/WispTestRoot.h"
#include "wisp/WispWindowCase.h"

namespace {

namespace fs = std::filesystem;
using wisptest::Online;
using wisptest::TestRoot;

// How long one run of a tool may take at most.
constexpr int kToolWaitMs = 60000;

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

// A program of the test's (xdotool) run to its end from any thread
// (the harness's RunTool pumps the calling thread's loop); its output when
// asked.
bool RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr) {
    std::string out;
    unsigned int code = 1;
    if (!plat::RunForOutput(argv, kToolWaitMs, &out, &code) || code != 0) return false;
    if (output) *output = out;
    return true;
}

// The box "x,y,wxh" after " vis=" of a scene line.
gui::Rect BoxOfLine(const std::string& line) {
    const size_t at = line.find(" vis=");
    int x = 0, y = 0, w = 0, h = 0;
    if (at == std::string::npos || sscanf(line.c_str() + at + 5, "%d,%d,%dx%d", &x, &y, &w, &h) != 4) return {};
    return gui::Rect{x, y, x + w, y + h};
}

// Answers the next modal window of the class from a thread of its own
// (the window's thread runs the modal loop): waits until it shows, keeps
// its scene, clicks first the controls of `before` and then `click`.
class ModalAnswer {
public:
    ModalAnswer(std::u16string cls, std::vector<std::string> clicks)
        : m_class(std::move(cls)), m_clicks(std::move(clicks)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~ModalAnswer() { Join(); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Shown() const { return m_shown; }
    const std::string& FirstScene() const { return m_scene; }

private:
    std::string Dump(plat::WindowHandle w) {
        int64_t answer = 0;
        if (!plat::SendMessage(w, UIManager::kDumpSceneMessage, 0, 0, &answer) || answer != 1) return std::string();
        return ReadAll(std::string(getenv(UIManager::kDumpDirVariable)) + "/" + std::to_string(w) + ".scene");
    }
    void Run() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        plat::WindowHandle w = 0;
        while (std::chrono::steady_clock::now() < end) {
            w = plat::FindWindow(m_class.c_str(), nullptr);
            if (w && plat::IsWindowVisible(w)) break;
            w = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!w) return;
        m_shown = true;
        std::string xwin;
        while (std::chrono::steady_clock::now() < end &&
               !RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + WideToUtf8(m_class) + "$"}, &xwin))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        xwin = xwin.substr(0, xwin.find('\n'));
        m_scene = Dump(w);
        std::chrono::steady_clock::time_point lastClick{};
        for (const std::string& cls : m_clicks) {
            // A second click within the double-click time would arrive as
            // a double click, which is no click.
            const auto next = lastClick + std::chrono::milliseconds(gui::GetDoubleClickTime() + 300);
            while (std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const gui::Rect box = BoxOfLine(LineOf(Dump(w), cls));
            const bool clicked = RunProgram({"xdotool", "mousemove", "--window", xwin,
                                             std::to_string((box.left + box.right) / 2),
                                             std::to_string((box.top + box.bottom) / 2), "click", "1"});
            lastClick = std::chrono::steady_clock::now();
            if (!clicked) fprintf(stderr, "modal: the click on %s did not go\n", cls.c_str());
        }
    }
    std::u16string m_class;
    std::vector<std::string> m_clicks;
    std::atomic<bool> m_shown{false};
    std::string m_scene;
    std::thread m_thread;
};

class MainFrameFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestRoot::Get();
        ASSERT_TRUE(Online().Ready());
        static TempDir scenes;
        setenv(UIManager::kDumpDirVariable, scenes.Path().c_str(), 1);
        BasicSetDao::GetInstance()->Load();
        wisptest::StartWindowProgram();
        std::string bytes(20000, 'k');
        WriteAll(Online().FilesDir() + "/lists-small.bin", bytes);
        WriteRawArchive(Online().FilesDir() + "/lists-two.zip", {{"one.kpg", "first"}, {"two.kpg", "second"}});
    }
    void SetUp() override {
        plat::SetShellExecutor(&m_shell);
        plat::SetDesktopDialog(&m_dialog);
        UIResourceCache::GetInstance()->SetFolders(TestRoot::Get().Root() + "keldowispskin/");
        m_hwnd = m_frame.Create(0, u"KeldoWisp", gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_APPWINDOW, 0, 0, 960, 700);
        ASSERT_NE(m_hwnd, 0u);
        gui::ShowWindow(m_hwnd, gui::SW_SHOW);
        m_xwin = gui::GetXWindowId(m_hwnd);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(m_xwin); }, 30000));
        // KeldoHS: a recording double at its address.
        ASSERT_TRUE(plat::SendCopyData(m_hwnd, static_cast<uint64_t>(m_hs.Port()), WISP_CD_SERVER_ADDRESS,
                                       "127.0.0.1"));
    }
    void TearDown() override {
        wisptest::EndWindowCase(m_frame, true);
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }

    UIManager& Manager() { return m_frame.GetManager(); }
    UIControl* Box(const char* cls) { return Manager().FindControlByClass(cls); }
    std::string Scene() { return Manager().DumpScene(); }

    // A task of the online double's file in a folder of the test's,
    // waited for until it is in the category.
    DownloadTaskDTO AddTask(const std::string& file, const std::string& name, const std::string& folderName,
                            const std::string& category = kCategoryFinished, const std::string& query = "") {
        const std::string folder = TestRoot::Get().Downloads() + folderName + "/";
        // Each task an address of its own: the same address again would be
        // a repeat, which the repeated-task window asks about first.
        static int serial = 0;
        const std::string unique = (query.empty() ? "?n=" : query + "&n=") + std::to_string(++serial);
        const std::u16string text = Utf8ToWString(Online().Url("http", "/files/" + file + unique) + "\r\n" + name +
                                                  "\r\n" + folder + "\r\n" + name + "\r\n");
        EXPECT_TRUE(plat::SendCopyData(m_hwnd, WISP_CD_BROWSER_URLS, 1, Utf16ToBytes(text)));
        DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
        DownloadTaskDTO added;
        for (const DownloadTaskDTO& t : dao->GetAllTasks())
            if (t.GetFileName() == name && t.GetPath() == folder) added = t;
        EXPECT_NE(added.id, 0) << name;
        EXPECT_TRUE(guitest::PumpUntil(
            [&] {
                DownloadTaskDTO t;
                return dao->GetTaskById(added.IdText(), &t) && t.GetCategory() == category;
            },
            60000))
            << name;
        dao->GetTaskById(added.IdText(), &added);
        return added;
    }
    // A paused task of a slow download in the downloading list.
    DownloadTaskDTO AddPausedTask(const std::string& name) {
        DownloadTaskDTO task =
            AddTask("lists-small.bin", name, "paused", kCategoryDownloading, "?rate=200");
        DownloadTaskDao::GetInstance()->PauseTask(task.IdText(), false);
        DownloadTaskDao::GetInstance()->GetTaskById(task.IdText(), &task);
        return task;
    }

    UIControl* Item(const char* container, int64_t id) { return m_frame.FindListItem(Box(container), "taskitem", id); }

    // A real click (or right click, or double click) on a control.
    bool ClickOn(UIControl* control, int button = 1, int repeat = 1) {
        if (!control) return false;
        guitest::PumpPending();
        const UIRect box = control->GetVisibleRect();
        const gui::Point origin = guitest::XWindowOrigin(m_xwin);
        return guitest::MoveMouse(origin.x + box.x + box.width / 2, origin.y + box.y + box.height / 2) &&
               guitest::Click(button, repeat);
    }
    void ShowList(const char* tab) {
        ASSERT_TRUE(ClickOn(Box(tab)));
        const char* container = std::string(tab) == "downloadingbtn"        ? "download_finishing"
                                : std::string(tab) == "downloadfinishedbtn" ? "download_finished"
                                                                            : "download_dusbin";
        ASSERT_TRUE(guitest::PumpUntil([&] { return Box(container)->Css("display") != "none"; }));
        guitest::PumpPending();
    }
    void Screenshot(const std::string& name) {
        guitest::PumpPending();
        guitest::SaveWindowScreenshot(name, m_xwin);
    }
    // Every item of the list selected by Ctrl+A.
    void SelectAll(UIControl* list) {
        ASSERT_TRUE(list);
        UIControl* first = list->FindByClass("tasktitle");
        ASSERT_TRUE(ClickOn(first));
        ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+a"}));
        guitest::PumpPending();
    }
    std::vector<std::string> HsRequests(const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& r : m_hs.Requests())
            if (Has(r, part)) found.push_back(r.substr(0, r.find("\r\n")));
        return found;
    }
    static bool Stored(int64_t id, DownloadTaskDTO* out = nullptr) {
        DownloadTaskDTO t;
        const bool found = DownloadTaskDao::GetInstance()->GetTaskById(UInt64ToString(static_cast<uint64_t>(id)), &t);
        if (out) *out = t;
        return found;
    }

    MainFrame m_frame;
    gui::WindowHandle m_hwnd = 0;
    unsigned long m_xwin = 0;
    plat::RecordingShellExecutor m_shell;
    plat::ScriptedDesktopDialog m_dialog;
    ReplyDouble m_hs;
};

}  // namespace
