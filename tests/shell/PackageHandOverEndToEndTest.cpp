// Packages opened with the real KeldoVell and KeldoHS of a copy of the
// installation. A first start names its package on the server's command
// line and opens the library's page instead of the home page. A second
// start hands its package to the running shell, which shows its wait
// window (dots counting up a second apart) while the server installs it,
// opens the library's page, and lets the start end with 1 only then; a
// start meanwhile ends with 5. A package list opens the import page, and
// a path full of marks reaches the server whole. Replies a real server
// cannot be made to give come from a double on the shell's port: each box
// is a real one, answered with a key.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "platform/DesktopDialog.h"
#include "platform/gui/Dialog.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/KpgFixture.h"
#include "support/ReplyDouble.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

const std::optional<unsigned int> kEnded(0);
const std::optional<unsigned int> kHandedOver(1);
const std::optional<unsigned int> kHandOverBusy(5);

std::string ServerUrl(const Installation& in, const std::string& path) {
    return "http://localhost:" + std::to_string(in.ServerPort()) + path;
}

// The page of a library the server installed.
std::string LibraryPage(const Installation& in, const std::string& id) {
    return ServerUrl(in, "/kpg.cgi?fe=0&lib=" + id + "&v=1.0&homepage=");
}

// The first address the browser got from the index on that starts so.
std::string PageFrom(const ShellSession& session, size_t index, const std::string& start) {
    const std::vector<std::string> urls = session.BrowserUrls();
    for (size_t i = index; i < urls.size(); ++i) {
        if (urls[i].rfind(start, 0) == 0) return urls[i];
    }
    return std::string();
}

std::string Encoded(const std::string& path) {
    return SysText(UrlEncode(SysToWide(path)));
}

// The text control of the wait window: its child right of the icon.
unsigned long WaitText(unsigned long xwait) {
    Display* d = guitest::HarnessDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    unsigned long text = 0;
    if (XQueryTree(d, xwait, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            if (!text || XWindowRect(children[i]).left > XWindowRect(text).left) text = children[i];
        }
    }
    if (children) XFree(children);
    return text;
}

// A shell that has started: its server runs and has ended its start-up
// index work, its home page was opened.
struct RunningShell {
    Program* program = nullptr;
    plat::WindowHandle main = 0;
    pid_t server = 0;
};

RunningShell StartTheShell(ShellSession& session) {
    RunningShell up;
    Installation& in = session.Install();
    in.Remove("KeldoWisp");
    up.program = &session.StartShell();
    up.main = WaitForWindow(kMainDialogClass);
    EXPECT_NE(up.main, 0u) << up.program->Output();
    EXPECT_TRUE(session.WaitForBrowserUrl()) << in.Log();
    // The start's last step: the assistant, which is not installed.
    EXPECT_TRUE(in.WaitForLog("KeldoWisp could not be started")) << in.Log();
    const std::vector<pid_t> servers = in.Running("KeldoHS");
    EXPECT_EQ(servers.size(), 1u);
    if (!servers.empty()) up.server = servers.front();
    EXPECT_TRUE(in.WaitForIndexWork()) << in.Log();
    return up;
}

class ShellPackage : public ::testing::Test {
protected:
    // A package of the fixture's pages with the id, at the path.
    std::string Package(const std::string& path, const std::string& id) {
        EXPECT_EQ(kpg.Build(path, id, "1.0", {"--build-index"}), 0) << path;
        return path;
    }

    ShellSession session;
    Installation& in = session.Install();
    KpgFixture kpg;
};

}  // namespace

// The package of a first start, in a folder with blanks and Chinese
// letters, goes to the server as its fourth argument; the server's import
// reply (copy-data 2039) opens the library's page, which the browser shows,
// and the start opens no home page.
TEST_F(ShellPackage, AFirstStartOpensItsPackagesLibraryInsteadOfTheHomePage) {
    const std::string package = Package(session.Folder() + "书库 资料/指南 one.kpg", "deskguide");
    Program& shell = session.StartShell({package});
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    ASSERT_TRUE(in.WaitForRunning("KeldoHS")) << shell.Output();
    const std::vector<std::string> args = CommandLineOf(in.Running("KeldoHS").front());
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[4], Encoded(fs::canonical(package).string()));

    ASSERT_TRUE(session.WaitForBrowserUrl()) << in.Log();
    // The import's reply may reach the shell before the server logs its port.
    ASSERT_TRUE(in.WaitForLog("start http server successfully")) << in.Log();
    const std::string page = session.BrowserUrls().front();
    EXPECT_EQ(page.rfind(LibraryPage(in, "deskguide"), 0), 0u) << page;
    EXPECT_TRUE(LoadInBrowser(page, "#kpg_rootUL li", "package-first-start-library"));
    // The start goes on past its home page to the desktop, which is not
    // installed: by then it opened nothing more.
    ASSERT_TRUE(in.WaitForLog("Desktop does not exist!")) << in.Log();
    EXPECT_EQ(session.BrowserUrls(), std::vector<std::string>{page});
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), kEnded) << shell.Output();
}

// While the server is held still, the second start's package waits under
// the wait window over the hidden main dialog, whose text gains a dot a
// second; a further start meanwhile ends with 5. Once the server goes on,
// it installs the package, the library's page opens, and the start ends
// with 1. A package list opens the import page; a package whose path holds
// marks is found by the server at that path.
TEST_F(ShellPackage, ASecondStartHandsItsPackageOverUnderTheWaitWindow) {
    const std::string package = Package(session.Folder() + "desk/deskbook.kpg", "deskbook");
    const RunningShell up = StartTheShell(session);
    ASSERT_NE(up.server, 0);
    const unsigned long mainX = XWindowOf(up.main);
    ASSERT_NE(mainX, 0u);
    {
        SCOPED_TRACE("the wait window while the server works");
        ASSERT_EQ(kill(up.server, SIGSTOP), 0);
        const size_t pages = session.BrowserUrls().size();
        Program& second = session.StartShell({package});
        const plat::WindowHandle wait = WaitForWindow(gui::kDialogClassName);
        ASSERT_NE(wait, 0u) << second.Output();
        const unsigned long xwait = XWindowOf(wait);
        ASSERT_TRUE(WaitUntilShown(xwait));
        EXPECT_TRUE(WaitUntilShown(mainX, false));
        // Centred on the main dialog.
        const gui::Rect place = XWindowRect(xwait);
        const gui::Rect owner = XWindowRect(mainX);
        EXPECT_LE(std::abs((place.left + place.right) - (owner.left + owner.right)), 2);
        EXPECT_LE(std::abs((place.top + place.bottom) - (owner.top + owner.bottom)), 2);
        const unsigned long text = WaitText(xwait);
        ASSERT_NE(text, 0u);
        const gui::Rect textPlace = XWindowRect(text);
        // The base text, then one to six dots, then the base again.
        const std::vector<int> seen = WatchTrailingDots(textPlace, 6, 0, [&](int dots) {
            if (dots == 6) Screenshot("package-wait-six-dots", xwait);
            if (dots == 1) Screenshot("package-wait-one-dot", xwait);
        });
        const size_t n = seen.size();
        EXPECT_TRUE(n >= 2 && seen[n - 2] == 6 && seen[n - 1] == 0) << CountsText(seen);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c >= 0 && c <= 6; })) << CountsText(seen);
        Screenshot("package-wait-window", xwait);
        ScreenshotArea("package-wait-screen", gui::Rect{0, 0, 1280, 1024});

        EXPECT_EQ(session.StartShell({package}).WaitExit(), kHandOverBusy);
        EXPECT_TRUE(second.IsRunning());
        EXPECT_EQ(session.BrowserUrls().size(), pages);
        ASSERT_EQ(kill(up.server, SIGCONT), 0);
        EXPECT_EQ(second.WaitExit(), kHandedOver) << second.Output();
        ASSERT_TRUE(session.WaitForBrowserUrl(pages + 1)) << in.Log();
        const std::string page = PageFrom(session, pages, LibraryPage(in, "deskbook"));
        EXPECT_FALSE(page.empty()) << session.BrowserUrls().back();
        EXPECT_TRUE(WaitForNoWindow(gui::kDialogClassName));
        EXPECT_TRUE(LoadInBrowser(page, "#kpg_rootUL li", "package-second-start-library"));
    }
    const std::string list = session.Folder() + "desk/new libraries.kpgi";
    WriteAll(list, "<kpgi/>\n");
    const struct {
        const char* name;
        std::string path;
        std::string page;  // the start of the page it opens
    } rows[] = {
        {"a package list", list,
         ServerUrl(in, "/upgradeList.cgi?action=import&file=" + Encoded(fs::canonical(list).string()))},
        {"a path with marks", Package(session.Folder() + "desk/a&b #c%d+e f.kpg", "marks"), LibraryPage(in, "marks")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t pages = session.BrowserUrls().size();
        EXPECT_EQ(session.StartShell({row.path}).WaitExit(), kHandedOver);
        ASSERT_TRUE(session.WaitForBrowserUrl(pages + 1)) << in.Log();
        EXPECT_EQ(session.BrowserUrls().back().rfind(row.page, 0), 0u) << session.BrowserUrls().back();
    }
    EXPECT_EQ(RunningBoxes(), 0u);
    ASSERT_TRUE(up.program->Signal(SIGTERM));
    EXPECT_EQ(up.program->WaitExit(), kEnded) << up.program->Output();
}

// The server is replaced by a double on its port. Each reply shows its
// one box, answered as a person does, or opens its page; the start ends
// once the shell is done with it. When the server is gone the user is told
// the file could not be added, although the hand-over before succeeded.
TEST_F(ShellPackage, RepliesOfAServerDoubleShowTheirBoxesOrPages) {
    const std::string package = Package(session.Folder() + "desk/deskbook.kpg", "deskbook");
    const RunningShell up = StartTheShell(session);
    ASSERT_NE(up.server, 0);
    const int port = in.ServerPort();
    ASSERT_EQ(kill(up.server, SIGKILL), 0);
    ASSERT_TRUE(WaitForEnd(up.server));
    // The port, once the system has let it go.
    std::unique_ptr<ReplyDouble> double_;
    ASSERT_TRUE(WaitUntil([&] {
        double_ = std::make_unique<ReplyDouble>(port, "GET /loadAssoLib.cgi?");
        return double_->IsListening();
    }));
    ReplyDouble& server = *double_;
    const struct {
        const char* name;
        std::optional<std::string> body;  // none: the server is gone
        const char16_t* box;              // the key of its one box; null: none
        std::string page;                 // the page it opens; empty: none
    } rows[] = {
        {"version-error", std::string("version_err=1"), u"tray.main.loadassolib.versionerror", ""},
        {"patch-error", std::string("patch_err=1"), u"tray.main.loadassolib.patcherror", ""},
        {"empty-body", std::string(), u"tray.main.loadassolib.fileerror", ""},
        {"package-list", std::string("file=%2Fhome%2Fu%2Flist.kpgi"), nullptr,
         ServerUrl(in, "/upgradeList.cgi?action=import&file=%2Fhome%2Fu%2Flist.kpgi")},
        {"library", std::string("lib=deskbook&v=1.0&homepage="), nullptr, LibraryPage(in, "deskbook")},
        {"server-gone", std::nullopt, u"tray.main.loadassolib.fileerror", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.body)
            server.Push(ReplyDouble::Ok(*row.body));
        else
            server.Close();
        const size_t requests = server.RequestCount();
        const size_t pages = session.BrowserUrls().size();
        Program& start = session.StartShell({package});
        if (row.box) {
            const unsigned long box = WaitForBox(TrayText(in, u"tray.hint"));
            ASSERT_NE(box, 0u) << start.Output() << in.Log();
            EXPECT_EQ(BoxText(box), TrayText(in, row.box));
            Screenshot(std::string("package-reply-") + row.name, box);
            EXPECT_TRUE(start.IsRunning());
            ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
        }
        EXPECT_EQ(start.WaitExit(), kHandedOver) << start.Output();
        // The shell was done with the file when the start ended: no box is
        // left, and no other came.
        EXPECT_TRUE(WaitUntil([] { return RunningBoxes() == 0; }));
        if (!row.page.empty()) {
            ASSERT_TRUE(session.WaitForBrowserUrl(pages + 1)) << in.Log();
            EXPECT_EQ(session.BrowserUrls().back(), row.page);
        } else {
            EXPECT_EQ(session.BrowserUrls().size(), pages);
        }
        EXPECT_EQ(server.RequestCount(), requests + (row.body ? 1 : 0));
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "GET /loadAssoLib.cgi?file=" + Encoded(fs::canonical(package).string()) +
                                    " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(up.program->Signal(SIGTERM));
    EXPECT_EQ(up.program->WaitExit(), kEnded) << up.program->Output();
}
