// The package hand-over of the main dialog on the test's thread against a
// server double on the shell's port: the request for the file handed over,
// the boxes and pages of each reply (2127 and copy-data 2039), the reply
// of a hand-over that could not talk to the server, the wait window with
// its dots over the hidden dialog, and the hand-over's threads, which all
// end with it, also when the shell ends while its box is open.
#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "MainDialogFixture.h"
#include "platform/WindowMessage.h"
#include "support/Eventually.h"
#include "support/ReplyDouble.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

using shellmain::MainDialogTest;
using shellmain::Until;

namespace {

const char* const kHead = "GET /loadAssoLib.cgi?file=";
const char* const kTail = " HTTP/1.1\r\n\r\n";

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

class AssoFileTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        ASSERT_TRUE(server.IsListening());
        fun->SetHSPort(server.Port());
    }

    // The path in keldovellfile.tmp (none: no file), then 2127 from another
    // thread, as a second start sends it, while this thread runs the
    // dialog's loop; true once the send came back.
    bool HandOver(const std::optional<std::u16string>& path, const std::function<void()>& meanwhile = nullptr) {
        std::error_code ec;
        std::filesystem::remove(fun->GetCmdAssoFilePath(), ec);
        if (path && !fun->SaveCmdAssoFile(StdString(*path))) return false;
        std::atomic<bool> done{false};
        std::thread start([&] {
            gui::SendMessage(hwnd, WM_VELL_LOAD_ASSO_FILE, 0, 0);
            done = true;
        });
        std::thread person;
        if (meanwhile) person = std::thread(meanwhile);
        const bool ended = Until([&] { return done.load(); });
        if (person.joinable()) person.join();
        start.join();
        return ended;
    }

    std::string Page(const std::string& path) const { return "http://localhost:" + std::to_string(server.Port()) + path; }

    ReplyDouble server;
};

}  // namespace

// One hand-over after the other, each with its reply: the box it shows
// (owned by the main window, or the worker's own, system-modal), or the
// page it opens. A reply that cannot be read, or no server, tells of the
// file whatever the hand-over before got.
TEST_F(AssoFileTest, EachReplyShowsItsBoxOrOpensItsPage) {
    const unsigned int owned = plat::kMbOk;
    const unsigned int systemModal = plat::kMbOk | plat::kMbSystemModal;
    const struct {
        const char* name;
        std::optional<std::string> reply;  // the raw answer; none: the server is gone
        const char16_t* box;               // the key of the one box; null: none
        unsigned int style;
        const char* page;  // null: none
    } rows[] = {
        {"version error", ReplyDouble::Ok("version_err=1"), u"tray.main.loadassolib.versionerror", owned, nullptr},
        {"patch error", ReplyDouble::Ok("patch_err=1"), u"tray.main.loadassolib.patcherror", systemModal, nullptr},
        {"empty body", ReplyDouble::Ok(""), u"tray.main.loadassolib.fileerror", systemModal, nullptr},
        {"a library", ReplyDouble::Ok("lib=L1&v=1.0&homepage=a.htm"), nullptr, 0, "/kpg.cgi?fe=0&lib=L1&v=1.0&homepage=a.htm"},
        {"no reply after a library", std::string(), u"tray.main.loadassolib.fileerror", systemModal, nullptr},
        {"a package list", ReplyDouble::Ok("file=%2Fhome%2Fu%2Fl.kpgi"), nullptr, 0,
         "/upgradeList.cgi?action=import&file=%2Fhome%2Fu%2Fl.kpgi"},
        {"no blank line after a package list", "HTTP/1.1 200 OK\r\nlib=L1", u"tray.main.loadassolib.fileerror",
         systemModal, nullptr},
        {"anything else", ReplyDouble::Ok("started"), nullptr, 0, "/initingIndex.cgi"},
        {"the server gone after a page", std::nullopt, u"tray.main.loadassolib.fileerror", systemModal, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.reply)
            server.Push(*row.reply);
        else
            server.Close();
        shell.Clear();
        const size_t before = dialog.Boxes().size();
        ASSERT_TRUE(HandOver(u"/home/u/lib.kpg"));
        const std::vector<plat::ScriptedDesktopDialog::Box> boxes = dialog.Boxes();
        ASSERT_EQ(boxes.size(), before + (row.box ? 1 : 0));
        if (row.box) {
            EXPECT_EQ(boxes.back().text, fun->GetText(row.box));
            EXPECT_EQ(boxes.back().title, fun->GetText(u"tray.hint"));
            EXPECT_EQ(boxes.back().style, row.style);
        }
        const std::vector<std::string> opened = Opened();
        if (row.page)
            EXPECT_EQ(opened, std::vector<std::string>{Page(row.page)});
        else
            EXPECT_TRUE(opened.empty()) << opened.front();
    }
    // An empty body is no reply either.
    EXPECT_EQ(LogCount("[DlgMain::SendAssoFile]: Receive from HS is failed"), 3u);
    EXPECT_EQ(LogCount("[DlgMain::SendAssoFile]: Send request to HS is failed"), 1u);
}

// KeldoHS's reply to the package on its command line: the same boxes, all
// owned by the main window, or the page.
TEST_F(AssoFileTest, TheImportReplyOfTheServersStartIsHandledTheSameWay) {
    const struct {
        std::u16string reply;
        const char16_t* box;
        const char* page;
    } rows[] = {
        {u"lib=書庫&v=2.0&homepage=", nullptr, "/kpg.cgi?fe=0&lib=書庫&v=2.0&homepage="},
        {u"version_err=1", u"tray.main.loadassolib.versionerror", nullptr},
        {u"patch_err=1", u"tray.main.loadassolib.patcherror", nullptr},
        {u"", u"tray.main.loadassolib.fileerror", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(WideToUtf8(StdString(row.reply)));
        shell.Clear();
        const size_t before = dialog.Boxes().size();
        gui::CopyDataStruct data;
        data.dwData = 1;
        data.cbData = static_cast<uint32_t>(row.reply.size() * 2);
        data.lpData = row.reply.data();
        gui::SendMessage(hwnd, gui::WM_COPYDATA, VELL_CD_PACKAGE_IMPORT, reinterpret_cast<int64_t>(&data));
        const std::vector<plat::ScriptedDesktopDialog::Box> boxes = dialog.Boxes();
        ASSERT_EQ(boxes.size(), before + (row.box ? 1 : 0));
        if (row.box) {
            EXPECT_EQ(boxes.back().text, fun->GetText(row.box));
            EXPECT_EQ(boxes.back().style, plat::kMbOk);
        }
        const std::vector<std::string> opened = Opened();
        if (row.page)
            EXPECT_EQ(opened, std::vector<std::string>{Page(row.page)});
        else
            EXPECT_TRUE(opened.empty()) << opened.front();
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The path reaches the server as the one value of "file", whatever marks
// it holds; without keldovellfile.tmp the value is empty and the reply
// decides.
TEST_F(AssoFileTest, TheRequestCarriesThePathAsTheOneFileValue) {
    const struct {
        const char* name;
        std::optional<std::u16string> path;
    } rows[] = {
        {"marks, blanks and Chinese letters", u"/home/u/书库 资料/a&b#c%d+e=f 1.kpg"},
        {"a plain path", u"/home/u/lib.kpg"},
        {"no file handed over", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.Push(ReplyDouble::Ok("lib=L&v=1&homepage="));
        const size_t before = server.RequestCount();
        ASSERT_TRUE(HandOver(row.path));
        ASSERT_EQ(server.RequestCount(), before + 1);
        const std::string request = server.Requests().back();
        ASSERT_EQ(request.rfind(kHead, 0), 0u) << request;
        ASSERT_GE(request.size(), strlen(kHead) + strlen(kTail));
        ASSERT_EQ(request.substr(request.size() - strlen(kTail)), kTail) << request;
        const std::string value = request.substr(strlen(kHead), request.size() - strlen(kHead) - strlen(kTail));
        EXPECT_EQ(value.find_first_of(" &#=\r\n"), std::string::npos) << value;
        EXPECT_EQ(UrlDecode(Utf8ToStdString(value)).Str(), row.path.value_or(u"")) << value;
    }
}

// While the server takes its time: the dialog is hidden, the wait window
// stands centred on it and its text runs through the base and one to six
// dots, a step a second; then the window goes and no thread of the
// hand-over is left.
TEST_F(AssoFileTest, TheWaitWindowCountsItsDotsWhileTheServerWorks) {
    gui::ShowWindow(hwnd, gui::SW_SHOW);
    // A first hand-over, so that what the process starts once is there.
    server.Push(ReplyDouble::Ok("lib=L&v=1&homepage="));
    ASSERT_TRUE(HandOver(u"/home/u/lib.kpg"));
    const size_t threads = ThreadCount();

    const StdString base = fun->GetText(u"tray.wait.hint");
    ASSERT_FALSE(base.IsEmpty());
    server.Hold(true);
    server.Push(ReplyDouble::Ok("lib=L&v=1&homepage="));
    gui::WindowHandle wait = 0;
    bool mainHidden = false;
    gui::Rect waitRect, mainRect;
    std::vector<int> dots;  // each text seen, as the number of dots after the base
    bool allBase = true;
    ASSERT_TRUE(HandOver(u"/home/u/lib.kpg", [&] {
        // Set up once its animation shows the first text.
        Eventually(
            [&] {
                wait = plat::FindWindow(gui::kDialogClassName, nullptr);
                return wait && !gui::GetDlgItemText(wait, 1301).IsEmpty();
            },
            shellmain::kWaitMs);
        if (wait) {
            mainHidden = !gui::IsWindowVisible(hwnd);
            gui::GetWindowRect(wait, &waitRect);
            gui::GetWindowRect(hwnd, &mainRect);
            // Until a whole cycle was seen: six dots, then the base again.
            Eventually(
                [&] {
                    const StdString text = gui::GetDlgItemText(wait, 1301);
                    int n = -1;
                    if (text.StartsWith(base) && text.Length() - base.Length() <= 6 &&
                        text.SubString(base.Length()).Str().find_first_not_of(u'.') == std::u16string::npos)
                        n = text.Length() - base.Length();
                    allBase = allBase && n >= 0;
                    if (n >= 0 && (dots.empty() || dots.back() != n)) dots.push_back(n);
                    for (size_t i = 1; i < dots.size(); ++i) {
                        if (dots[i - 1] == 6 && dots[i] == 0) return true;
                    }
                    return false;
                },
                shellmain::kWaitMs * 2);
        }
        server.Hold(false);
    }));
    ASSERT_NE(wait, 0u);
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(allBase);
    EXPECT_LE(std::abs((waitRect.left + waitRect.right) - (mainRect.left + mainRect.right)), 1);
    EXPECT_LE(std::abs((waitRect.top + waitRect.bottom) - (mainRect.top + mainRect.bottom)), 1);
    EXPECT_LT(waitRect.Width(), mainRect.Width());
    std::string seen;
    for (int n : dots) seen += std::to_string(n) + " ";
    bool cycle = false;
    for (size_t i = 1; i < dots.size(); ++i) cycle = cycle || (dots[i - 1] == 6 && dots[i] == 0);
    EXPECT_TRUE(cycle) << seen;
    EXPECT_FALSE(gui::IsWindow(wait));
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }, shellmain::kWaitMs)) << ThreadCount();
}

// The version box is waited for by the hand-over's routine: the shell's
// end closes it, and the hand-over ends instead of holding the end up.
TEST_F(AssoFileTest, TheShellsEndClosesTheBoxOfAHandOverAndEndsIt) {
    dialog.HoldBoxes(true);
    server.Push(ReplyDouble::Ok("version_err=1"));
    bool boxOpen = false;
    ASSERT_TRUE(HandOver(u"/home/u/lib.kpg", [&] {
        boxOpen = Eventually([&] { return dialog.OpenBoxCount() == 1; }, shellmain::kWaitMs);
        dlg->ExitShell(0);
    }));
    EXPECT_TRUE(boxOpen);
    EXPECT_EQ(dialog.OpenBoxCount(), 0u);
    EXPECT_TRUE(dlg->IsExitRequested());
    // Nothing more after the version box.
    EXPECT_EQ(dialog.Boxes().size(), 1u);
}
