// What the shell's end-to-end tests stand on: a session of the test's own
// (private HOME, configuration, data, runtime and temporary folders, a
// recording browser, no session bus), an installation folder copied from
// the run's layout of `make root`, the programs started in it with their
// output kept, the tray manager double and a window manager double on the
// test program's own Xvfb (support/GuiHarness.h), waits for the events the
// shell causes, real input through xdotool and screenshots under
// build/gui-screenshots/.
//
// A test program linked with this harness runs as the first program of a
// process table of its own (a PID namespace with its own /proc): every
// process it starts, and every process those start, sees only the
// processes of that program, so the shell's look for other KeldoVell and
// KeldoHS processes meets no shell of a test running beside it nor of a
// person's session, and whatever a test leaves running ends with the test
// program. KELDO_SHELL_PROCESS_TABLE=0 runs it in the machine's table (for
// a debugger); where the system allows no such table, it says so once and
// runs in the machine's table.
//
// Each test makes one ShellSession; its destructor fails the test when a
// program it started wrote a sanitizer's report (a leak at the end of the
// shell, of the server it started), ends every program the test started
// and every process still running from its installation folders, prints
// what they wrote when the test failed, and puts the environment back. Waits run the test thread's window loop and return as
// soon as the event is there; their time limits are generous (a loaded
// machine makes a test slower, never red).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/WindowMessage.h"
#include "platform/gui/GuiTypes.h"
#include "support/TempDir.h"
#include "support/TrayDoubles.h"

namespace shelltest {

// The time limit of a wait for one event.
constexpr int kWaitMs = 60000;
// The time limit of waits that include the shell's own slow paths: the
// server's start, the stop sequence (a 10 s wait for the server, the 15 s
// guard of the shutdown), the watch that gives up after seven polls 5 s
// apart.
constexpr int kLongWaitMs = 180000;

// The shell's main dialog and the desktop windows a second start looks for.
inline constexpr const char16_t* kMainDialogClass = u"KELDO_VELL_CLASS_NAME";
inline constexpr const char16_t* kDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
inline constexpr const char16_t* kSmallDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";
inline constexpr const char16_t* kDesktopTitle = u"Keldo Vell Desktop";
// The title of the shell's message boxes.
inline constexpr const char* kBoxTitle = "Keldo Vell";
// The name the running shell holds (plat::NamedMutex::IsHeld tells).
inline constexpr const char* kInstanceMutex = "KLDO_VELL_PROGRAM_SINGLE_INSTANCE_MUTEX";

// The installation folder of this run that every test copies: the CTest
// set-up step's layout (KELDO_SHELL_INSTALLATION), or, for a program run
// alone, a layout of its own made before its first test.
std::string LaidOutInstallation();

// What KeldoHS is in an installation: the real server, a double of it
// (tests/support/keldohs_double.cpp) that fails one way, or nothing.
enum class Server {
    kReal,
    kIgnoresStop,   // answers nothing to the stop request and must be killed
    kNeverStarts,   // ends at once with 1, never reports its start
    kFailsStart,    // reports its port and a failed start, then obeys the stop request
    kRestarts,      // reports a good start; RequestRestart() makes it ask for a restart and end
    kHoldsStart,    // reports its port, never its start (the splash stays up), obeys the stop request
    kMissing,       // no KeldoHS file
    kGated,         // the real server, which waits to start until OpenGate() (the splash stays up till then)
};

// One installation folder: a copy of the run's layout in a folder of its
// own (programs and libraries hard-linked, every other file copied), with a
// free port of its own in config.xml.
class Installation {
public:
    // Makes the folder (its parents too); it must not exist yet.
    explicit Installation(const std::string& folder);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // The program folder, with its trailing "/".
    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + relative; }
    std::string Read(const std::string& relative) const;
    // Written whole under a temporary name and renamed (its folders made).
    void Write(const std::string& relative, const std::string& text) const;
    bool Exists(const std::string& relative) const;

    // The launch token of launch_token (the first argument of KeldoHS).
    std::string Token() const;
    // server_port of config.xml.
    int Port() const { return m_port; }
    void SetPort(int port);
    // The port the newest server of the installation said it serves on
    // (its log line; another one when the configured port was taken), 0
    // before any did.
    int ServerPort() const;

    void UseServer(Server server);
    // The file taken out of the installation (the layout's own stays): a
    // shell without that companion, as the tests of its absence need.
    void Remove(const std::string& relative) const;
    // The program file (KeldoVell, ...) replaced by another build of it from
    // the build's bin/ (a test program's name), linked as the layout's are.
    void UseProgram(const std::string& program, const std::string& build) const;
    // A double of UseServer: makes the newest running one send the restart
    // request (copy-data 101 to the shell) and end.
    bool RequestRestart() const;
    // Lets the server of Server::kGated start (and every later start of it).
    bool OpenGate() const;
    // The double's events (keldohs_double.cpp's list), one a line.
    std::vector<std::string> DoubleEvents() const;
    size_t DoubleEventCount(const std::string& prefix) const;
    bool WaitForDoubleEvent(const std::string& prefix, size_t count = 1, int timeoutMs = kLongWaitMs) const;

    // log/system.log (the shell's, the server's and the double's lines).
    std::string Log() const;
    size_t LogCount(const std::string& text) const;
    bool WaitForLog(const std::string& text, size_t count = 1, int timeoutMs = kLongWaitMs) const;
    // True once the newest server has ended its start-up index work (until
    // then it answers a package with its progress page; on a loaded or
    // sanitizer's machine that work can outlast the shell's start).
    bool WaitForIndexWork(int timeoutMs = kLongWaitMs) const;

    // The processes running the installation's program file (KeldoVell,
    // KeldoHS, ...), oldest first; a child one of them is starting (which
    // shows the file until its own program replaces it) is not counted.
    std::vector<pid_t> Running(const std::string& program) const;
    bool WaitForRunning(const std::string& program, size_t count = 1, int timeoutMs = kLongWaitMs) const;
    bool WaitUntilNoneRuns(const std::string& program, int timeoutMs = kLongWaitMs) const;
    // Ends (SIGKILL) every process whose program lies in the folder; true
    // once none is left.
    bool EndEverything() const;

private:
    std::string m_root;
    std::string m_realRoot;
    int m_port = 0;
};

// The installation's text of the shell's message key, as the shell reads it
// (UTF-8; empty when no bundle has the key).
std::string TrayText(const Installation& in, const char16_t* key);

// A program the test started: its output (standard output and error) in a
// file of the session, its exit status once it ends.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // argv[0] is the program's path. environment: "NAME=value" entries over
    // the session's environment ("NAME=" sets it empty). newGroup: the
    // program leads a process group of its own, as a command of a terminal
    // does (SignalGroup reaches it and what it starts in its group).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               bool newGroup, const std::string& outputFile);

    pid_t Pid() const { return m_process.Pid(); }
    const std::vector<std::string>& Argv() const { return m_argv; }
    bool IsRunning();
    // The exit status once it has ended within the time: 8 bits (compare with
    // plat::ExitStatusOf), 128 + the signal that ended it. Empty while it runs.
    std::optional<unsigned int> WaitExit(int timeoutMs = kLongWaitMs);
    bool Signal(int sig);
    // The signal to the program's process group: Ctrl+C at a terminal is
    // SignalGroup(SIGINT).
    bool SignalGroup(int sig);
    // SIGKILL, and waits for the end.
    void Kill();
    std::string Output() const;
    const std::string& OutputFile() const { return m_outputFile; }

private:
    plat::ChildProcess m_process;
    std::vector<std::string> m_argv;
    std::string m_outputFile;
    bool m_group = false;
};

// A window of another program for the shell to find and talk to: keldomsg
// listen with the class, title and answer to sent messages; each message it
// gets is a line ("post msg=M w=W l=L", "send msg=M w=W l=L",
// "copydata code=C dwdata=D text=T" or "... hex=H").
class ListenWindow {
public:
    bool Start(const std::string& className, const std::string& title, int64_t answer = 0);
    plat::WindowHandle Handle() const { return m_handle; }
    // The messages so far.
    std::vector<std::string> Messages();
    size_t Count(const std::string& prefix);
    std::string Last(const std::string& prefix);
    bool WaitFor(const std::string& prefix, size_t count = 1, int timeoutMs = kWaitMs);
    // Ends the program (the window goes with it).
    bool End();

private:
    guitest::LineChild m_child;
    plat::WindowHandle m_handle = 0;
};

// What ListenWindow prints after "dwdata=D " for the bytes of a copy-data
// record: "text=T" when they read as UTF-16, else "hex=H".
std::string ListenedBytes(const std::string& bytes);

class ShellSession {
public:
    // The session's folders and environment, and its installation (in
    // Folder() + "root/", the real KeldoHS). The test process itself takes
    // the session's environment, so plat::FindWindow, NamedMutex and the
    // message calls of the test meet the shell's.
    ShellSession();
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // The session's folder, with "/": home/, config/, runtime/, tmp/, root/.
    const std::string& Folder() const { return m_folder; }
    std::string Home() const { return m_folder + "home"; }
    std::string ConfigHome() const { return m_folder + "config"; }
    std::string DataHome() const { return m_folder + "home/.local/share"; }
    std::string RuntimeDir() const { return m_folder + "runtime"; }
    // $TMPDIR of the session (the installation is outside it).
    std::string TempFolder() const { return m_folder + "tmp"; }
    // The first folder of $XDG_DATA_DIRS: the session's system-wide data.
    std::string SystemDataHome() const { return m_folder + "share"; }
    // The server's folder of downloaded documents that are no packages
    // (registry value "nonkpgdocpath"), with "/": without it the server
    // would put them on the machine's largest disk.
    std::string DocumentFolder() const { return m_folder + "documents/"; }

    Installation& Install() { return *m_installations.front(); }
    // One more installation folder (another folder's copy, one under
    // TempFolder(), one with a long path), ended with the session.
    Installation& AddInstallation(const std::string& folder);

    // Starts <installation>KeldoVell with the arguments (the text after the
    // program name is their join); the first installation by default.
    Program& StartShell(const std::vector<std::string>& args = {}, const std::vector<std::string>& environment = {},
                        Installation* installation = nullptr);
    // scripts/run-shell on the installation, in a process group of its own
    // as a terminal starts it (Ctrl+C: SignalGroup(SIGINT)).
    Program& StartRunShell(const std::vector<std::string>& environment = {}, Installation* installation = nullptr);
    Program& StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                          bool newGroup = false);

    // The tray manager double (traymanager_double.cpp's lines: "ready OWNER
    // STRIP", "dock ICON VERSION FLAGS", "undock ICON", ...), started with
    // the options and ready; null when it could not start. A second start
    // ends the first one first.
    guitest::LineChild* StartTray(const std::vector<std::string>& options = {});
    guitest::LineChild* Tray() { return m_tray.get(); }
    // Ends it (SIGTERM, or SIGKILL as a crashed tray): the icons lose their tray.
    bool EndTray(bool crash = false);
    // The X window of the newest icon docked in the tray double once count
    // icons docked in all; 0 when they did not.
    unsigned long WaitForDockedIcon(size_t count = 1, int timeoutMs = kLongWaitMs);
    // The tray double's strip (for a screenshot), 0 without a tray.
    unsigned long TrayStrip();
    // Debian's trayer instead (a real X tray; docking lines are not written).
    guitest::LineChild* StartTrayer();

    // The window manager double of the window tests (ready; "active XID
    // SOURCE" for each activation request).
    guitest::LineChild* StartWindowManager();
    // Debian's openbox, a real window manager (ready once it manages the
    // screen); null when it could not start.
    guitest::LineChild* StartOpenbox();

    // A keldomsg listen window of the class and title, ended with the session.
    ListenWindow& Listen(const std::string& className, const std::string& title = "", int64_t answer = 0);

    // The addresses the browser was given so far, one each, in order.
    std::vector<std::string> BrowserUrls() const;
    bool WaitForBrowserUrl(size_t count = 1, int timeoutMs = kLongWaitMs) const;

    // Sets (null: removes) a variable of the environment the programs of
    // the session get; the session's end puts the old value back.
    void SetEnvironment(const char* name, const char* value);
    // The programs of the session record their allocations with the
    // sanitizer's fast unwinder, which the test program's window code does
    // without (fast_unwind_on_malloc=0, tests/CMakeLists.txt): the full one
    // makes every search of the real server under the shell many times
    // slower. For a test whose programs the session ends (they tell no
    // leaks) or whose leaks the suppressions match by library.
    void UseFastUnwinderForPrograms();

private:
    void ExpectNoSanitizerReport();
    void PrintWhatRan();

    TempDir m_dir;
    std::string m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnvironment;
    std::vector<std::unique_ptr<Installation>> m_installations;
    std::vector<std::unique_ptr<Program>> m_programs;
    std::vector<std::unique_ptr<ListenWindow>> m_listeners;
    std::unique_ptr<guitest::LineChild> m_tray;
    std::unique_ptr<guitest::LineChild> m_trayer;
    std::unique_ptr<guitest::LineChild> m_windowManager;
};

// --- windows of the shell, found and talked to -------------------------

// The newest window of the class (and title, when given) once it exists;
// 0 when none came within the time.
plat::WindowHandle WaitForWindow(const char16_t* className, const char16_t* title = nullptr,
                                 int timeoutMs = kLongWaitMs);
// True once no window of the class (and title) is left.
bool WaitForNoWindow(const char16_t* className, const char16_t* title = nullptr, int timeoutMs = kLongWaitMs);

// Messages to a window of the shell from the test, as another program's.
bool Post(plat::WindowHandle window, uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0);
// The answer in *result; timeoutMs as plat::SendMessage (-1: no limit).
bool Send(plat::WindowHandle window, uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0,
          int64_t* result = nullptr, int timeoutMs = kWaitMs);
// WM_COPYDATA with wParam code, the record's dwData and its bytes exactly
// (a narrow text as the server sends it: dwData = code).
bool SendCopyData(plat::WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes,
                  int64_t* result = nullptr, int timeoutMs = kWaitMs);
// The same with the UTF-16 units of a text (no terminator).
bool SendCopyDataText(plat::WindowHandle window, uint64_t code, uint64_t dwData, const std::u16string& text,
                      int64_t* result = nullptr, int timeoutMs = kWaitMs);
// keldomsg with the arguments, as a program of its own that ends after
// one message; its output without the line end, and its status
// (0 done, 1 the message or window failed, 2 wrong usage).
std::string Keldomsg(const std::vector<std::string>& args, int* status = nullptr);

// --- the X side --------------------------------------------------------

// The X window of a window of the window layer (of any process), found by
// the handle it carries; 0 when it did not appear within the time.
unsigned long XWindowOf(plat::WindowHandle window, int timeoutMs = kWaitMs);
// Every window of the screen's tree that carries the X property.
std::vector<unsigned long> XWindowsWithProperty(const char* property);
// An X window's place on the screen (0 size when it is gone).
gui::Rect XWindowRect(unsigned long xwin);
// Whether the X window is mapped and all its ancestors are.
bool IsShown(unsigned long xwin);
bool WaitUntilShown(unsigned long xwin, bool shown = true, int timeoutMs = kWaitMs);
// Real input at the window's centre (or at a point inside it).
bool ClickWindow(unsigned long xwin, int button = 1, int repeat = 1);
bool HoverWindow(unsigned long xwin);
bool ClickAt(unsigned long xwin, int x, int y, int button = 1);
// Whether the window shows more than one colour on the screen: painted,
// not bare.
bool ShowsPainting(unsigned long xwin);
// The dots at the end of the text a static control shows on the screen
// (the dark marks after its last letter that are only a few pixels high);
// -1 when the control shows no text.
int TrailingDots(const gui::Rect& control);
// Watches them until the count `last` is followed by `first` (the dots
// starting again) or the time is up: each new count in order; onCount
// runs at each (a screenshot).
std::vector<int> WatchTrailingDots(const gui::Rect& control, int last, int first,
                                   const std::function<void(int)>& onCount = nullptr, int timeoutMs = kLongWaitMs);
// The counts as text, for a failure's message.
std::string CountsText(const std::vector<int>& counts);
// build/gui-screenshots/shell-<name>.png of the window (with its
// children) or of a screen area; the path.
std::string Screenshot(const std::string& name, unsigned long xwin);
std::string ScreenshotArea(const std::string& name, const gui::Rect& area);

// A desktop message box (a zenity window) shown with the title; its X
// window once it is on the screen, 0 when none came.
unsigned long WaitForBox(const std::string& title = kBoxTitle, int timeoutMs = kLongWaitMs);
// Answers it with keys as a person does: plat::kIdYes (Alt+Y), plat::kIdNo
// (Alt+N) or plat::kIdOk (Return).
bool AnswerBox(unsigned long box, int answer);
// The text a box shows (its program's --text), empty when it is gone.
std::string BoxText(unsigned long box);
// The desktop message boxes (zenity programs) still running.
size_t RunningBoxes();

// Headless Chromium (scripts/screenshot) loads the address and waits for
// an element of the CSS selector; its screenshot is
// build/gui-screenshots/shell-<name>.png. True when the page came and had
// the element.
bool LoadInBrowser(const std::string& url, const std::string& selector, const std::string& name);

// --- processes ---------------------------------------------------------

// The arguments of a running process (its argv), empty when it is gone.
std::vector<std::string> CommandLineOf(pid_t pid);
// Whether the process exists and has not ended (a zombie counts as ended).
bool IsAlive(pid_t pid);
bool WaitForEnd(pid_t pid, int timeoutMs = kLongWaitMs);

// SIGTERM to a running shell, which must end with 0 (the test fails
// with its output otherwise).
void ExpectStopsOnSigterm(Program& shell);

// Runs the test thread's window loop until done() holds or the time is
// up; done()'s last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

}  // namespace shelltest
