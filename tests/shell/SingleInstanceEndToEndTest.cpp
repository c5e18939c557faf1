// One shell per session, on the real KeldoVell and KeldoHS of a copy of the
// installation: a second start hands its request to the running shell (the
// home page, the desktop brought forward, a package file) and ends with the
// code that says how; two starts at once leave one shell; a start while the
// shell closes waits for its window to go and becomes the shell. The start's
// own questions (a long program folder, the temporary folder) are real boxes
// answered with keys.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/DesktopDialog.h"
#include "platform/MessageEndpoint.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessUtils.h"
#include "platform/gui/Messages.h"
#include "shell/ShellHarness.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

const char* const kSingleInstanceMutex = "KLDO_VELL_PROGRAM_SINGLE_INSTANCE_MUTEX";
const char* const kOpenLibrariesMutex = "KLDO_VELL_PROGRAM_OPEN_LIBRARIES_MUTEX";
// The outside large desktop's window (the small one's is kDesktopClass).
const char16_t* const kLargeDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";
constexpr uint32_t kExitMessage = 3026;

// The exit codes of a start.
const std::optional<unsigned int> kEnded(0);
const std::optional<unsigned int> kHandedOver(1);
const std::optional<unsigned int> kOtherFolder(2);
const std::optional<unsigned int> kNoMainWindow(3);
const std::optional<unsigned int> kHandOverBusy(5);
const std::optional<unsigned int> kDeclined(plat::ExitStatusOf(-2));

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// The home pages the browser was given that the shell asked for from the
// first time on and before the second (its address carries the shell's
// clock in milliseconds).
std::vector<std::string> HomePages(const ShellSession& session, uint64_t fromMs, uint64_t beforeMs = UINT64_MAX) {
    const std::string mark = "/index.cgi?desktime=700&timestamp=";
    std::vector<std::string> pages;
    for (const std::string& url : session.BrowserUrls()) {
        const size_t at = url.find(mark);
        if (at == std::string::npos) continue;
        const uint64_t time = std::strtoull(url.c_str() + at + mark.size(), nullptr, 10);
        if (time >= fromMs && time < beforeMs) pages.push_back(url);
    }
    return pages;
}

// Holds the mutex, as the running shell or a start handing a file over
// holds it; nobody held it before.
::testing::AssertionResult Hold(plat::NamedMutex& mutex, const char* name) {
    bool existed = true;
    if (!mutex.Create(name, &existed)) return ::testing::AssertionFailure() << name << " cannot be made";
    if (existed) return ::testing::AssertionFailure() << name << " was held already";
    return ::testing::AssertionSuccess();
}

// A desktop window of another program: a hidden window of the window
// layer (test_gui_window_host), which tells whether it is shown and active.
class DesktopWindow {
public:
    bool Start(const char16_t* className) {
        if (!m_host.Start({KELDO_BIN_DIR "/test_gui_window_host", "window", WideToUtf8(className),
                           WideToUtf8(kDesktopTitle)}) ||
            !m_host.WaitFor(""))
            return false;
        m_handle = static_cast<plat::WindowHandle>(std::stoul(m_host.Lines().front()));
        return m_handle != 0;
    }
    bool IsVisible() { return (State() & kVisible) != 0; }
    bool WaitUntilShownAndActive() {
        return WaitUntil([&] { return (State() & (kVisible | kActive)) == (kVisible | kActive); });
    }
    bool End() { return m_host.End(false); }

private:
    static constexpr int64_t kVisible = 1;
    static constexpr int64_t kActive = 8;
    int64_t State() {
        int64_t state = 0;
        return Send(m_handle, gui::WM_USER + 1, 0, 0, &state) ? state : 0;
    }

    guitest::LineChild m_host;
    plat::WindowHandle m_handle = 0;
};

// The opens of a file: each look for a window by class reads the records
// of the windows, so a look of a start shows as an open of the record of
// the window it finds.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), IN_OPEN) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool IsWatching() const { return m_fd >= 0; }
    // True at the first open; false once stillThere() fails or the time is
    // up. Waits in short slices and does nothing else, so that the caller
    // acts on the open at once.
    bool WaitForOpen(const std::function<bool()>& stillThere, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) == 1 && ReadEvents() > 0) return true;
            if (!stillThere()) return false;
        }
        return false;
    }
    // The opens seen so far, those still queued included.
    size_t Opens() {
        while (ReadEvents() > 0) {
        }
        return m_opens;
    }

private:
    // Reads what is queued: the number of events, which carry no name (the
    // watch is on a file).
    size_t ReadEvents() {
        char events[4096];
        const ssize_t n = read(m_fd, events, sizeof events);
        if (n <= 0) return 0;
        const size_t count = static_cast<size_t>(n) / sizeof(inotify_event);
        m_opens += count;
        return count;
    }

    int m_fd;
    size_t m_opens = 0;
};

// True once the main thread of the process sleeps (its system call, as
// /proc shows it); false once stillThere() fails or the time is up. Looks
// every millisecond, so that the caller acts on the sleep at once.
bool WaitForSleep(pid_t pid, const std::function<bool()>& stillThere, int timeoutMs) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        long call = -1;
        if (in >> call && (call == SYS_clock_nanosleep || call == SYS_nanosleep)) return true;
        if (!stillThere()) return false;
        poll(nullptr, 0, 1);
    }
    return false;
}

// Whether the process is stopped (SIGSTOP), as /proc shows it.
bool IsStopped(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// Whether a KeldoHS of the installation runs for the main window (its
// second argument).
bool ServesWindow(const Installation& in, plat::WindowHandle main) {
    for (pid_t pid : in.Running("KeldoHS")) {
        const std::vector<std::string> args = CommandLineOf(pid);
        if (args.size() > 2 && args[2] == std::to_string(main)) return true;
    }
    return false;
}

// A folder under the parent whose path, with its closing "/", is that many
// bytes, as the shell reads its own folder (without links).
std::string FolderOfLength(const std::string& parent, size_t bytes) {
    const std::string base = fs::canonical(parent).string() + "/";
    EXPECT_GT(bytes, base.size() + 1);
    return base + std::string(bytes - base.size() - 1, 'p');
}

TEST(ShellSingleInstance, SecondStartsHandTheirRequestToTheRunningShell) {
    ShellSession session;
    Installation& in = session.Install();
    const std::string package = in.Path("libraries/keldo_reader_guide.kpg");
    ASSERT_TRUE(in.Exists("libraries/keldo_reader_guide.kpg"));
    ASSERT_NE(session.StartTray(), nullptr);
    {
        SCOPED_TRACE("a file while the mutex is held and no main window exists");
        plat::NamedMutex held;
        ASSERT_TRUE(Hold(held, kSingleInstanceMutex));
        EXPECT_EQ(session.StartShell({package}).WaitExit(), kNoMainWindow);
    }

    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    ASSERT_NE(session.WaitForDockedIcon(), 0u) << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << shell.Output();
    const std::string homePage = "http://localhost:" + std::to_string(in.ServerPort()) + "/index.cgi?";
    in.Write("log/notes.txt", "not a package\n");

    // Without a file: a desktop window is brought forward, the small one
    // before the large one; without one the shell opens the home page.
    const uint64_t desktopsFrom = NowMs();
    DesktopWindow small, large;
    ASSERT_TRUE(small.Start(kDesktopClass));
    ASSERT_TRUE(large.Start(kLargeDesktopClass));
    {
        SCOPED_TRACE("both desktops");
        EXPECT_EQ(session.StartShell().WaitExit(), kHandedOver);
        EXPECT_TRUE(small.WaitUntilShownAndActive());
        EXPECT_FALSE(large.IsVisible());
    }
    {
        SCOPED_TRACE("the large desktop alone");
        ASSERT_TRUE(small.End());
        EXPECT_EQ(session.StartShell().WaitExit(), kHandedOver);
        EXPECT_TRUE(large.WaitUntilShownAndActive());
        ASSERT_TRUE(large.End());
    }
    const uint64_t desktopsUntil = NowMs();
    const struct {
        const char* name;
        std::vector<std::string> args;
    } homeRows[] = {
        {"no file", {}},
        {"a file of a kind the shell does not open", {in.Path("config.xml")}},
        {"a text file", {in.Path("log/notes.txt")}},
    };
    for (const auto& row : homeRows) {
        SCOPED_TRACE(row.name);
        const uint64_t from = NowMs();
        EXPECT_EQ(session.StartShell(row.args).WaitExit(), kHandedOver);
        ASSERT_TRUE(WaitUntil([&] { return !HomePages(session, from).empty(); }, kLongWaitMs));
        const std::vector<std::string> pages = HomePages(session, from);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages.front().rfind(homePage, 0), 0u) << pages.front();
    }
    EXPECT_EQ(HomePages(session, desktopsFrom, desktopsUntil), std::vector<std::string>());

    // Before the main dialog shows: a box is found by its title, which the
    // main dialog shares.
    {
        SCOPED_TRACE("a copy in another folder");
        Installation& other = session.AddInstallation(session.Folder() + "other");
        Program& start = session.StartShell({}, {}, &other);
        const unsigned long box = WaitForBox(TrayText(other, u"tray.hint"));
        ASSERT_NE(box, 0u) << start.Output();
        EXPECT_EQ(BoxText(box), TrayText(other, u"tray.main.another.keldovell"));
        Screenshot("single-instance-another-folder", box);
        ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
        EXPECT_EQ(start.WaitExit(), kOtherFolder);
        EXPECT_TRUE(shell.IsRunning());
    }

    // With a package: the shell brings its main dialog forward and takes
    // the file, unless another start is handing one over.
    const unsigned long mainX = XWindowOf(main);
    ASSERT_NE(mainX, 0u);
    {
        SCOPED_TRACE("another start is handing a file over");
        plat::NamedMutex handing;
        ASSERT_TRUE(Hold(handing, kOpenLibrariesMutex));
        EXPECT_EQ(session.StartShell({package}).WaitExit(), kHandOverBusy);
        EXPECT_FALSE(IsShown(mainX));
    }
    {
        SCOPED_TRACE("a package");
        const size_t pagesBefore = session.BrowserUrls().size();
        EXPECT_EQ(session.StartShell({package}).WaitExit(), kHandedOver);
        // 2126 shows the main dialog, 2127 hides it again while the shell
        // hands the package to the server, which knows the library: its
        // page opens.
        ASSERT_TRUE(session.WaitForBrowserUrl(pagesBefore + 1)) << in.Log();
        const std::string page = session.BrowserUrls().back();
        EXPECT_EQ(page.rfind("http://localhost:" + std::to_string(in.ServerPort()) + "/kpg.cgi?fe=0&lib=", 0), 0u)
            << page;
        EXPECT_TRUE(WaitUntilShown(mainX, false));
    }

    // The shell closes: its stop waits for the server, which is held still,
    // so its window and mutex stay meanwhile.
    const std::vector<pid_t> servers = in.Running("KeldoHS");
    ASSERT_EQ(servers.size(), 1u);
    const pid_t server = servers.front();
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    ASSERT_TRUE(Post(main, kExitMessage));
    ASSERT_TRUE(in.WaitForLog("StopServer: begin wait HS exit.")) << in.Log();
    OpenWatch looks(plat::msgwire::RecordPath(plat::msgwire::GetEndpointDir(), main));
    ASSERT_TRUE(looks.IsWatching());
    Program& next = session.StartShell();
    // The new start's first look finds the closing shell's window, and it
    // waits before it looks again. It is held in that wait, as a slow
    // machine would hold it, until the closing shell has gone; its next
    // look then finds no window.
    const auto bothRun = [&] { return shell.IsRunning() && next.IsRunning(); };
    const bool seen = looks.WaitForOpen(bothRun, kLongWaitMs) && WaitForSleep(next.Pid(), bothRun, kLongWaitMs);
    if (seen) {
        ASSERT_EQ(kill(next.Pid(), SIGSTOP), 0);
        ASSERT_TRUE(WaitUntil([&] { return IsStopped(next.Pid()); }));
    } else if (!next.IsRunning()) {
        // A test thread held up for longer than the start's looks (a busy
        // machine) sees them only afterwards: every look was made, and the
        // start handed over to the closing shell, as it should once its
        // looks are done. Fewer looks: the start did not wait.
        ASSERT_GE(looks.Opens(), 3u) << "the new start did not wait for the closing shell:\n" << next.Output();
        GTEST_SKIP() << "the machine was too slow to hold the new start between its looks";
    } else {
        printf("the closing shell went before the new start looked for its window: the wait is not shown\n");
    }
    ASSERT_EQ(kill(server, SIGCONT), 0);
    EXPECT_EQ(shell.WaitExit(), kEnded) << shell.Output();
    EXPECT_TRUE(WaitForEnd(server));
    if (seen) {
        ASSERT_EQ(kill(next.Pid(), SIGCONT), 0);
    }
    const plat::WindowHandle nextMain = WaitForWindow(kMainDialogClass);
    ASSERT_NE(nextMain, 0u) << next.Output();
    EXPECT_NE(nextMain, main);
    EXPECT_TRUE(WaitUntil([&] { return ServesWindow(in, nextMain); }, kLongWaitMs)) << in.Log();
    EXPECT_EQ(in.Running("KeldoVell"), std::vector<pid_t>{next.Pid()});
    ASSERT_TRUE(next.Signal(SIGTERM));
    EXPECT_EQ(next.WaitExit(), kEnded) << next.Output();
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
}

TEST(ShellSingleInstance, TwoStartsAtTheSameMomentLeaveOneShell) {
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& first = session.StartShell();
    Program& second = session.StartShell();
    ASSERT_TRUE(WaitUntil([&] { return !first.IsRunning() || !second.IsRunning(); }, kLongWaitMs));
    Program& handedOver = first.IsRunning() ? second : first;
    Program& shell = &handedOver == &first ? second : first;
    EXPECT_EQ(handedOver.WaitExit(), kHandedOver) << handedOver.Output();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    ASSERT_NE(session.WaitForDockedIcon(), 0u) << shell.Output();
    EXPECT_TRUE(WaitUntil([&] { return ServesWindow(in, main); }, kLongWaitMs)) << in.Log();
    EXPECT_EQ(in.Running("KeldoVell"), std::vector<pid_t>{shell.Pid()});
    EXPECT_EQ(in.Running("KeldoHS").size(), 1u);
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), kEnded) << shell.Output();
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
}

// Each start meets the mutex of a running shell (held by the test), so a
// start that passes the questions ends at once as a second start.
TEST(ShellStartUpRefusals, ALongProgramFolderAndTheTemporaryFolderAsk) {
    ShellSession session;
    plat::NamedMutex held;
    ASSERT_TRUE(Hold(held, kSingleInstanceMutex));
    const std::string longPath =
        "The path of program is longer than 160 characters, and program may run abnormally. Are you sure to run it?";
    const struct {
        const char* name;
        const char* shot;
        std::string folder;
        const char16_t* key;  // of the question's text; null: the start asks nothing
        int answer;
        std::optional<unsigned int> exit;
    } rows[] = {
        {"160 bytes", "160", FolderOfLength(session.Folder(), 160), nullptr, 0, kHandedOver},
        // No is the question's default button.
        {"161 bytes", "long-folder", FolderOfLength(session.Folder(), 161), u"", plat::kIdOk, kDeclined},
        {"the temporary folder", "temporary-folder", session.TempFolder() + "/keldovell", u"tray.main.startpath.keldovell", plat::kIdNo,
         kDeclined},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Installation& in = session.AddInstallation(row.folder);
        Program& start = session.StartShell({}, {}, &in);
        if (row.key) {
            const unsigned long box = WaitForBox();
            ASSERT_NE(box, 0u) << start.Output();
            EXPECT_EQ(BoxText(box), *row.key ? TrayText(in, row.key) : longPath);
            Screenshot(std::string("startup-question-") + row.shot, box);
            ASSERT_TRUE(AnswerBox(box, row.answer));
        }
        EXPECT_EQ(start.WaitExit(), row.exit) << start.Output();
    }
}

}  // namespace
