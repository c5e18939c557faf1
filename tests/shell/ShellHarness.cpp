#include "shell/ShellHarness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/DesktopDialog.h"
#include "platform/MessageEndpoint.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/gui/Window.h"
#include "server/ServerFixture.h"
#include "support/FreePort.h"
#include "support/GuiHarness.h"
#include "utils/LaunchToken.h"
#include "utils/ShellHandle.h"
#include "utils/core/StringConvert.h"

// The spawn call below needs the environment passed explicitly, and POSIX leaves the declaration
// of this variable to the program.
extern char** environ;

namespace shelltest {

namespace fs = std::filesystem;

namespace {

// --- the process table of the program's own -----------------------------

std::vector<std::string> OwnArguments() {
    // Read from /proc because this runs before main, where argv is not at hand. The arguments are
    // separated by zero bytes, so blanks and line breaks inside them survive.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

// Runs the command with its output thrown away; true when it ended with 0.
bool Succeeds(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The casts only fit the C interface, which does not change the strings. The pointers lead
    // into argv, which outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: without a started process there is nothing to wait for, and the status is
    // meaningful only after waitpid has returned this process. A death by signal counts as
    // failure.
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Before main: the program starts again as the program of a process table
// of its own (unshare, with test_own_process_table as its first process).
// The listing of the tests (at build time) stays in the machine's table.
void EnterOwnProcessTable() {
    // The variable survives the exec below and is what stops the program from starting itself
    // again and again.
    const char* state = getenv("KELDO_SHELL_PROCESS_TABLE");
    if (state && *state) return;  // "1": in one already; "0": none wanted
    const std::vector<std::string> args = OwnArguments();
    for (const std::string& a : args) {
        if (a.rfind("--gtest_list_tests", 0) == 0) return;
    }
    char exe[4096];
    // readlink adds no zero byte, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || args.empty()) return;
    exe[n] = '\0';
    std::vector<std::string> argv{"unshare"};
    // Without the system's rights, a user namespace of our own holds the
    // process table; the user stays who they are.
    if (geteuid() != 0) argv.push_back("--map-current-user");
    // --mount-proc gives the new table its own /proc; without it the lookups in this code would
    // still list the machine's processes. --kill-child ends the inner program together with
    // unshare.
    for (const char* a : {"--pid", "--fork", "--mount-proc", "--kill-child"}) argv.push_back(a);
    // Tried with "true" first: once execvp has replaced the program there is no way back, so a
    // refusal by the system has to be noticed before.
    std::vector<std::string> probe = argv;
    probe.push_back("true");
    if (!Succeeds(probe)) {
        fprintf(stderr,
                "shell harness: no process table of its own can be made here (unshare --pid --mount-proc failed): "
                "the tests see every process of the user, other shells too\n");
        setenv("KELDO_SHELL_PROCESS_TABLE", "0", 1);
        return;
    }
    argv.push_back(KELDO_BIN_DIR "/test_own_process_table");
    argv.push_back(exe);
    // The first argument, the name the program was called by, is replaced by the full path in exe.
    // The rest, such as a test filter, is passed on unchanged.
    argv.insert(argv.end(), args.begin() + 1, args.end());
    std::vector<char*> cargs;
    for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
    cargs.push_back(nullptr);
    // Set before the exec so that the new program finds it. When the exec fails, it is set to "0"
    // below.
    setenv("KELDO_SHELL_PROCESS_TABLE", "1", 1);
    // Returns only when it fails.
    execvp(cargs[0], cargs.data());
    fprintf(stderr, "shell harness: unshare cannot be started (error %d): the tests see every process\n", errno);
    setenv("KELDO_SHELL_PROCESS_TABLE", "0", 1);
}

// The initialiser runs before main, so no test has begun when the program is replaced. The comma
// expression is there to give the constant a value; the call is what counts.
const bool g_ownProcessTable = (EnterOwnProcessTable(), true);

// --- the run's layout ------------------------------------------------------

std::string ReadFile(const std::string& path) {
    return ReadAll(path);
}

// A last line without a line break counts, and an empty text has no lines: "a\n\nb" gives "a", ""
// and "b", while "a\n" gives just "a".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Counts without overlap: "aa" is once in "aaa". The part must not be empty, as the search would
// then stay at the same place for ever.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// A file shorter than four bytes fails to read and is no program. The mark is written as two
// strings because the E would otherwise be taken as another digit of the hex number.
bool IsElfFile(const fs::path& path) {
    char magic[4] = {0};
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 4) && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
}

// A program or library as a hard link (a copy where the file system
// refuses one), never a symbolic link: a program finds its folder through
// /proc/self/exe.
void PlaceProgram(const fs::path& from, const fs::path& to) {
    // The old file goes first for two reasons: a link cannot be made over an existing name, and
    // the copy would write into a file that may be a hard link shared with the laid-out
    // installation.
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    // Unlike the link, a copy that fails throws.
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The iterator gives a folder before what is in it, so a target's parent exists when its turn
// comes.
void CopyInstallation(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        // Asked first, because the questions below follow a link and would take it for the folder
        // or file it leads to.
        if (e.is_symlink()) {
            fs::copy_symlink(e.path(), target);
        } else if (e.is_directory()) {
            fs::create_directory(target);
        } else if (e.is_regular_file()) {
            // Programs are shared by link, which saves time and space. Other files are copied,
            // since a test may change them and must not change the laid-out installation.
            if (IsElfFile(e.path()))
                PlaceProgram(e.path(), target);
            else
                fs::copy_file(e.path(), target);
        }
    }
}

// The layout of a program run alone, removed at its end.
TempDir* g_ownLayout = nullptr;

// Registered with atexit, so the folder lasts until the program's end and serves all sessions
// before that.
void RemoveOwnLayout() {
    delete g_ownLayout;
    g_ownLayout = nullptr;
}

std::string LayOutOwnInstallation() {
    g_ownLayout = new TempDir;
    // Registered before the layout is tried, so a half-made one is removed as well.
    std::atexit(RemoveOwnLayout);
    const std::string root = g_ownLayout->Slash() + "root";
    std::string output;
    // Starts as a failure, so it cannot pass for success when the command gives no code. The time
    // limit is 300000 ms, five minutes.
    unsigned int code = 1;
    if (!plat::RunForOutput({KELDO_CMAKE_COMMAND, "-DSRC=" KELDO_SOURCE_DIR, "-DBIN=" KELDO_BIN_DIR, "-DROOT=" + root,
                             "-P", KELDO_SOURCE_DIR "/tests/shell/lay-out-installation.cmake"},
                            300000, &output, &code) ||
        code != 0) {
        fprintf(stderr, "shell harness: the installation could not be laid out:\n%s\n", output.c_str());
        return std::string();
    }
    return root;
}

// --- processes ---------------------------------------------------------

// The fields of /proc/PID/stat after the program's name: [0] is the
// state (field 3 of the line), [1] the parent, [19] the start time in
// clock ticks since the system's start. Empty when the process is gone.
std::vector<std::string> StatOf(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last bracket, since a program's name may hold blanks and brackets itself: in "42 (a) b)
    // S 1" the state is S, two characters behind the last one.
    size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// 0 when the process is gone, which sorts it before those that still run.
unsigned long long StartTimeOf(pid_t pid) {
    const std::vector<std::string> fields = StatOf(pid);
    return fields.size() > 19 ? std::strtoull(fields[19].c_str(), nullptr, 10) : 0;
}

// Keeps the end, where the reason of a failure is likely to stand, and marks that something was
// cut off.
std::string Tail(const std::string& text, size_t bytes) {
    return text.size() <= bytes ? text : "[...]" + text.substr(text.size() - bytes);
}

// --- the X side --------------------------------------------------------

// A regular expression that matches the text only.
std::string ExactPattern(const std::string& text) {
    // Characters with a meaning in a pattern get a backslash, and the ends are fixed: "A (1)"
    // becomes "^A \(1\)$".
    std::string out = "^";
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out + "$";
}

}  // namespace

std::string LaidOutInstallation() {
    // Laid out at most once per program, however many sessions ask. A failure leaves root empty
    // and is not tried again.
    static std::once_flag once;
    static std::string root;
    std::call_once(once, [] {
        // A run of many test programs can share one layout through this variable. It is taken only
        // when KeldoHS is in the folder; otherwise the program makes its own.
        const char* run = getenv("KELDO_SHELL_INSTALLATION");
        if (run && *run && fs::exists(std::string(run) + "/KeldoHS"))
            root = run;
        else
            root = LayOutOwnInstallation();
    });
    return root;
}

// --- Installation ----------------------------------------------------------

Installation::Installation(const std::string& folder) {
    const std::string laidOut = LaidOutInstallation();
    // Both root paths stay empty in this case, which EndEverything takes as nothing to end.
    if (laidOut.empty()) {
        ADD_FAILURE() << "no laid-out installation to copy";
        return;
    }
    EXPECT_FALSE(fs::exists(folder)) << folder;
    // The methods below join paths by plain concatenation and rely on the slash at the end.
    m_root = folder.back() == '/' ? folder : folder + "/";
    CopyInstallation(laidOut, m_root);
    // The system tells the paths of running programs with links resolved, so EndEverything needs
    // the resolved form. The slash keeps a neighbour such as "root2" from counting as inside
    // "root".
    m_realRoot = fs::canonical(m_root).string() + "/";
    // Last, because it writes into the configuration just copied. A port of its own lets several
    // installations run side by side.
    SetPort(FreePort());
}

std::string Installation::Read(const std::string& relative) const {
    return ReadFile(m_root + relative);
}

void Installation::Write(const std::string& relative, const std::string& text) const {
    const std::string path = m_root + relative;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Replaced in one step, so a program that is running reads the old text or the new one and no
    // mixture. A folder that could not be made shows up here as a failed write.
    EXPECT_TRUE(WriteFileAtomic(path, text)) << relative;
}

bool Installation::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(m_root + relative, ec);
}

// Empty when no token can be read.
std::string Installation::Token() const {
    std::string token;
    return ReadLaunchToken(m_root, &token) ? token : std::string();
}

void Installation::SetPort(int port) {
    server_test::SetConfigPort(m_root, port);
    m_port = port;
}

// The port the server announced, which is not taken from the configuration. The last announcement
// counts, so after a restart it is the newest one, and 0 means none so far. atoi stops at the
// closing quote: "'8080'" gives 8080.
int Installation::ServerPort() const {
    const std::string log = Log();
    const std::string prefix = "start http server successfully, port is '";
    size_t at = log.rfind(prefix);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + prefix.size());
}

// May be called again with another choice; it replaces the file on disk and does not touch a
// server that is already running.
void Installation::UseServer(Server server) {
    // Stays null for the three kinds that return before the mode is written. A new kind needs a
    // mode here or a return of its own below.
    const char* mode = nullptr;
    switch (server) {
        case Server::kIgnoresStop: mode = "ignore-stop"; break;
        case Server::kNeverStarts: mode = "never-start"; break;
        case Server::kFailsStart: mode = "start-fail"; break;
        case Server::kRestarts: mode = "restart"; break;
        case Server::kHoldsStart: mode = "hold-start"; break;
        case Server::kReal:
        case Server::kMissing:
        case Server::kGated: break;
    }
    // Clears what an earlier choice left behind, such as an open gate or an old mode. For the
    // missing server this is all there is to do.
    std::error_code ec;
    for (const char* file : {"KeldoHS", "keldohs_double.mode", "KeldoHS.gated", "keldohs_gate.open"})
        fs::remove(m_root + file, ec);
    if (server == Server::kMissing) return;
    if (server == Server::kReal) {
        PlaceProgram(LaidOutInstallation() + "/KeldoHS", m_root + "KeldoHS");
        return;
    }
    if (server == Server::kGated) {
        // The real server waits under another name while the gate takes its place. OpenGate writes
        // the file whose absence is ensured above.
        PlaceProgram(LaidOutInstallation() + "/KeldoHS", m_root + "KeldoHS.gated");
        PlaceProgram(KELDO_BIN_DIR "/test_keldohs_gate", m_root + "KeldoHS");
        return;
    }
    PlaceProgram(KELDO_BIN_DIR "/test_keldohs_double", m_root + "KeldoHS");
    Write("keldohs_double.mode", std::string(mode) + "\n");
}

void Installation::UseProgram(const std::string& program, const std::string& build) const {
    PlaceProgram(std::string(KELDO_BIN_DIR) + "/" + build, m_root + program);
}

void Installation::Remove(const std::string& relative) const {
    std::error_code ec;
    // A file that was not there counts as a failure too, because remove returns false for it.
    EXPECT_TRUE(fs::remove(m_root + relative, ec)) << relative << ": " << ec.message();
}

bool Installation::OpenGate() const {
    return WriteFileAtomic(m_root + "keldohs_gate.open", "open\n");
}

bool Installation::RequestRestart() const {
    const std::vector<pid_t> servers = Running("KeldoHS");
    // Running sorts by start time, so the last one is the newest server. False when none runs.
    return !servers.empty() && kill(servers.back(), SIGUSR1) == 0;
}

std::vector<std::string> Installation::DoubleEvents() const {
    return LinesOf(Read("log/keldohs_double.log"));
}

size_t Installation::DoubleEventCount(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : DoubleEvents()) n += line.rfind(prefix, 0) == 0;
    return n;
}

bool Installation::WaitForDoubleEvent(const std::string& prefix, size_t count, int timeoutMs) const {
    return WaitUntil([&] { return DoubleEventCount(prefix) >= count; }, timeoutMs);
}

std::string Installation::Log() const {
    return Read("log/system.log");
}

size_t Installation::LogCount(const std::string& text) const {
    return Count(Log(), text);
}

// Done when the reply ends in "false". An empty or short reply, as before the server has started,
// just means asking again, and the port is looked up anew each time.
bool Installation::WaitForIndexWork(int timeoutMs) const {
    return WaitUntil(
        [&] {
            const std::string reply = server_test::Get(ServerPort(), "/newDownloadAction.cgi?action=CheckInitIndex");
            return reply.size() >= 5 && reply.compare(reply.size() - 5, 5, "false") == 0;
        },
        timeoutMs);
}

// Counts from the beginning of the log. To wait for a new line, take LogCount first and ask for
// one more: with 2 before, wait for 3.
bool Installation::WaitForLog(const std::string& text, size_t count, int timeoutMs) const {
    return WaitUntil([&] { return LogCount(text) >= count; }, timeoutMs);
}

// The processes that run this file of this installation, oldest first. The shells of other
// installations have other paths and do not count.
std::vector<pid_t> Installation::Running(const std::string& program) const {
    const std::vector<pid_t> found = plat::FindProcessesByPath(m_root + program);
    std::vector<pid_t> pids;
    for (pid_t pid : found) {
        const std::vector<std::string> stat = StatOf(pid);
        // Fewer than two fields mean that the process went away after it was listed. Z has ended
        // but was not yet collected by its parent, and X is dead.
        if (stat.size() < 2 || stat[0] == "Z" || stat[0] == "X") continue;
        // A child the program is starting shows the program's file until
        // its own program replaces it: not a process of the program.
        const pid_t parent = static_cast<pid_t>(std::atol(stat[1].c_str()));
        // The parent is looked for in the full list found, not in pids, so the order in which the
        // processes are listed does not matter.
        if (std::find(found.begin(), found.end(), parent) != found.end()) continue;
        pids.push_back(pid);
    }
    // Callers rely on this order: the newest is the last, as RequestRestart takes it.
    std::sort(pids.begin(), pids.end(), [](pid_t a, pid_t b) { return StartTimeOf(a) < StartTimeOf(b); });
    return pids;
}

bool Installation::WaitForRunning(const std::string& program, size_t count, int timeoutMs) const {
    return WaitUntil([&] { return Running(program).size() >= count; }, timeoutMs);
}

bool Installation::WaitUntilNoneRuns(const std::string& program, int timeoutMs) const {
    return WaitUntil([&] { return Running(program).empty(); }, timeoutMs);
}

// Finds processes by their path, so it also reaches those the shell started itself and that have
// no Program object.
bool Installation::EndEverything() const {
    if (m_realRoot.empty()) return true;
    auto inside = [this] {
        std::vector<pid_t> pids;
        for (const plat::ProcessPath& p : plat::ListProcessPaths()) {
            // Ended but uncollected processes are left out. They cannot be killed again, and
            // counting them would keep the wait from finishing.
            if (p.path.rfind(m_realRoot, 0) == 0 && IsAlive(p.pid)) pids.push_back(p.pid);
        }
        return pids;
    };
    // Repeats until one look finds nothing: a process started between the look and the kill is
    // caught in the next round.
    return WaitUntil(
        [&] {
            const std::vector<pid_t> pids = inside();
            for (pid_t pid : pids) kill(pid, SIGKILL);
            return pids.empty();
        },
        kProcessEndMs);
}

std::string TrayText(const Installation& in, const char16_t* key) {
    // Read from the installation's own texts, so the tests compare with what this shell shows. An
    // unknown key gives an empty string.
    const std::map<StdString, StdString> texts = ShellHandle::ReadTrayTexts(in.Root());
    const auto it = texts.find(StdString(key));
    return it == texts.end() ? std::string() : WideToUtf8(it->second);
}

// --- Program ---------------------------------------------------------------

Program::~Program() {
    Kill();
}

bool Program::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    bool newGroup, const std::string& outputFile) {
    m_argv = argv;
    m_outputFile = outputFile;
    m_group = newGroup;
    // Opened to append, with both output streams sharing it, so lines stay in the order they were
    // written. The close-on-exec flag keeps the original descriptors out of the child.
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    plat::SpawnOptions options;
    options.stdinFd = in;
    options.stdoutFd = out;
    options.stderrFd = out;
    options.newGroup = newGroup;
    options.environment = environment;
    // Nothing is started when one of the files could not be opened.
    const bool started = out >= 0 && in >= 0 && m_process.Start(argv, options);
    // Closed here whether or not the start succeeded.
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    return started;
}

bool Program::IsRunning() {
    return m_process.IsStarted() && m_process.IsRunning();
}

// Empty in three cases: never started, still running when the time is up, or ended without a code
// to be had. With a time of 0 it asks for the code of a program that has already ended.
std::optional<unsigned int> Program::WaitExit(int timeoutMs) {
    if (!m_process.IsStarted() || !WaitUntil([this] { return !m_process.IsRunning(); }, timeoutMs))
        return std::nullopt;
    unsigned int code = 0;
    if (!m_process.GetExitCode(&code)) return std::nullopt;
    return code;
}

bool Program::Signal(int sig) {
    return IsRunning() && kill(m_process.Pid(), sig) == 0;
}

bool Program::SignalGroup(int sig) {
    // A negative number addresses the whole group. It needs newGroup at the start, since otherwise
    // no group carries this program's id.
    return m_group && IsRunning() && kill(-m_process.Pid(), sig) == 0;
}

// Does nothing for a program that has ended or was never started, so the session and the
// destructor may both call it.
void Program::Kill() {
    if (!IsRunning()) return;
    if (m_group)
        m_process.TerminateGroup();
    else
        m_process.Terminate();
    // Waits for the end, so that the caller finds the program gone and not just told to go.
    m_process.Wait(kProcessEndMs);
}

std::string Program::Output() const {
    return ReadFile(m_outputFile);
}

// --- ListenWindow ------------------------------------------------------

std::string ListenedBytes(const std::string& bytes) {
    // Builds what the listener prints for these bytes, and has to change with it. An even,
    // non-empty number is shown as UTF-16 text, the rest in hex: "abc" gives "hex=616263", no
    // bytes give "hex=".
    if (!bytes.empty() && bytes.size() % 2 == 0) {
        const std::u16string units(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        return "text=" + plat::msgwire::EscapeLine(WStringToUtf8(units));
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex = "hex=";
    for (char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        // The upper four bits first, then the lower: 0x2f becomes "2f".
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

bool ListenWindow::Start(const std::string& className, const std::string& title, int64_t answer) {
    std::vector<std::string> argv{KELDO_BIN_DIR "/keldomsg", "listen", "--class", className};
    if (!title.empty()) argv.insert(argv.end(), {"--title", title});
    argv.insert(argv.end(), {"--answer", std::to_string(answer)});
    // The empty prefix matches whatever line comes first. That line is the window's handle and
    // also the sign that the window exists, so a message sent after Start has someone to receive
    // it.
    if (!m_child.Start(argv) || !m_child.WaitFor("", 1, kWaitMs)) return false;
    // A line that is no number gives 0, which is reported as a failed start.
    m_handle = static_cast<plat::WindowHandle>(std::strtoul(m_child.Lines().front().c_str(), nullptr, 10));
    return m_handle != 0;
}

std::vector<std::string> ListenWindow::Messages() {
    const std::vector<std::string>& lines = m_child.Lines();
    // Without the first line, which is the handle and not a message.
    return lines.empty() ? lines : std::vector<std::string>(lines.begin() + 1, lines.end());
}

size_t ListenWindow::Count(const std::string& prefix) {
    return m_child.Count(prefix);
}

std::string ListenWindow::Last(const std::string& prefix) {
    return m_child.Last(prefix);
}

bool ListenWindow::WaitFor(const std::string& prefix, size_t count, int timeoutMs) {
    return m_child.WaitFor(prefix, count, timeoutMs);
}

bool ListenWindow::End() {
    // A listener that has already ended counts as ended well.
    return !m_child.proc.IsRunning() || m_child.End(false);
}

// --- ShellSession ------------------------------------------------------

void ShellSession::SetEnvironment(const char* name, const char* value) {
    // The old value is copied before the change, as setenv may make the pointer invalid. One entry
    // is added per call, also for a name that was set before.
    const char* old = getenv(name);
    m_savedEnvironment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Call it before the programs are started, since they take the environment as it is at their
// start. Without the setting in ASAN_OPTIONS nothing changes.
void ShellSession::UseFastUnwinderForPrograms() {
    const char* options = getenv("ASAN_OPTIONS");
    if (!options) return;
    // Empty entries between the colons are allowed.
    std::string fast = options;
    const std::string slow = "fast_unwind_on_malloc=0";
    // Only the setting is cut out: "a=1:fast_unwind_on_malloc=0:b=2" becomes "a=1::b=2".
    for (size_t at = fast.find(slow); at != std::string::npos; at = fast.find(slow)) fast.erase(at, slow.size());
    if (fast != options) SetEnvironment("ASAN_OPTIONS", fast.c_str());
}

// The order counts: the layout is made while TMPDIR still names the machine's folder, then the
// folders, then the environment, and the installation last.
ShellSession::ShellSession() : m_folder(m_dir.Slash()) {
    // A program run alone lays out its installation now, in the machine's
    // temporary folder, not in the session's (which goes with the session).
    LaidOutInstallation();
    for (const char* d : {"home/.local/share/applications", "home/.cache", "config", "tmp", "out", "share/applications"})
        fs::create_directories(m_folder + d);
    // Open to its owner alone, as the rules for XDG_RUNTIME_DIR demand.
    mkdir(RuntimeDir().c_str(), 0700);
    // Set in the test's own process, so whatever it starts inherits the values, and so does what
    // those programs start in turn.
    SetEnvironment("HOME", Home().c_str());
    SetEnvironment("XDG_CONFIG_HOME", ConfigHome().c_str());
    SetEnvironment("XDG_DATA_HOME", DataHome().c_str());
    SetEnvironment("XDG_CACHE_HOME", (Home() + "/.cache").c_str());
    SetEnvironment("XDG_RUNTIME_DIR", RuntimeDir().c_str());
    SetEnvironment("TMPDIR", TempFolder().c_str());
    // The system's data folders, the session's own first: the shell writes
    // its system-wide menu entry there, never into the machine's.
    SetEnvironment("XDG_DATA_DIRS", (SystemDataHome() + ":/usr/local/share:/usr/share").c_str());
    // No desktop of the machine's: no session bus (the tray is the X one of
    // the test), no desktop's own handlers for xdg-open.
    SetEnvironment("DBUS_SESSION_BUS_ADDRESS", "");
    // Removed rather than set to an empty value; the destructor brings back those that existed.
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "MATE_DESKTOP_SESSION_ID"})
        SetEnvironment(desktop, nullptr);
    // The browser records what it is given: as $BROWSER, and as the
    // session's handler of web addresses, so that xdg-open reaches it too.
    const std::string browser = KELDO_SOURCE_DIR "/tests/support/recording-browser";
    SetEnvironment("BROWSER", browser.c_str());
    SetEnvironment("KELDO_BROWSER_RECORD", (m_folder + "browser.txt").c_str());
    WriteAll(DataHome() + "/applications/keldo-recording-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" + browser +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;text/html;\n");
    WriteAll(ConfigHome() + "/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/http=keldo-recording-browser.desktop\n"
             "x-scheme-handler/https=keldo-recording-browser.desktop\nx-scheme-handler/mailto=keldo-recording-browser.desktop\n"
             "text/html=keldo-recording-browser.desktop\n");
    // Under the session's configuration folder, and written before a shell can start and read it.
    plat::RegistryStore registry(ConfigHome() + "/keldo/registry");
    EXPECT_TRUE(registry.SetString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Keldo\\KeldoVell\\", u"nonkpgdocpath",
                                   SysToWide(DocumentFolder())));
    m_installations.push_back(std::make_unique<Installation>(m_folder + "root"));
}

// Reports are looked for and printed while the state is still as the test left it. Then the
// programs end, what they left running follows, and the environment comes last because ending the
// helpers may still use it.
ShellSession::~ShellSession() {
    ExpectNoSanitizerReport();
    if (::testing::Test::HasFailure()) PrintWhatRan();
    for (auto& p : m_programs) p->Kill();
    // The server and other processes begun by the shell are not in m_programs, so they are ended
    // by their folder.
    for (auto& i : m_installations) EXPECT_TRUE(i->EndEverything()) << i->Root();
    for (auto& l : m_listeners) l->End();
    for (auto* child : {m_tray.get(), m_trayer.get(), m_windowManager.get()}) {
        if (child && child->proc.IsRunning()) child->End(false);
    }
    // Backwards, so that a name set twice ends with the value it had before the first change.
    for (auto it = m_savedEnvironment.rbegin(); it != m_savedEnvironment.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ShellSession::ExpectNoSanitizerReport() {
    // A program that ended wrote its reports (leaks are told at the exit);
    // one still running is killed below and tells nothing.
    for (auto& p : m_programs) {
        // Skipped because its output is not complete yet.
        if (p->IsRunning()) continue;
        const std::string output = p->Output();
        for (const char* mark : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "WARNING: ThreadSanitizer",
                                 " runtime error: "}) {
            const size_t at = output.find(mark);
            // From the mark on and at most 4000 characters, enough for the first report without
            // flooding the test's output.
            if (at != std::string::npos)
                ADD_FAILURE() << p->Argv().front() << " wrote a sanitizer's report:\n" << output.substr(at, 4000);
        }
    }
}

// Called when a test has failed, before the programs are killed, so "running" tells which of them
// were still up.
void ShellSession::PrintWhatRan() {
    std::string report = "--- what the session ran (" + m_folder + ")\n";
    for (auto& p : m_programs) {
        std::string argv;
        for (const std::string& a : p->Argv()) argv += " " + a;
        // How it ended tells a kill (128 + the signal) or a second start
        // handing over from a stop.
        std::string state = "running";
        if (!p->IsRunning()) {
            const std::optional<unsigned int> status = p->WaitExit(0);
            state = status ? "ended with " + std::to_string(*status) : "ended";
        }
        report += "program" + argv + " [" + state + "], output:\n" + Tail(p->Output(), 4000) + "\n";
    }
    for (auto& i : m_installations) {
        report += "log/system.log of " + i->Root() + ":\n" + Tail(i->Log(), 8000) + "\n";
        if (i->Exists("log/keldohs_double.log")) report += "KeldoHS double:\n" + i->Read("log/keldohs_double.log");
    }
    report += "browser:\n" + ReadFile(m_folder + "browser.txt");
    if (m_tray) report += "tray:\n" + m_tray->All();
    // Written in one call, so that other output is less likely to fall in between, and flushed at
    // once.
    fprintf(stdout, "%s--- end of what the session ran\n", report.c_str());
    fflush(stdout);
}

Installation& ShellSession::AddInstallation(const std::string& folder) {
    m_installations.push_back(std::make_unique<Installation>(folder));
    return *m_installations.back();
}

Program& ShellSession::StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                    bool newGroup) {
    auto program = std::make_unique<Program>();
    const std::string name = argv.empty() ? "program" : fs::path(argv[0]).filename().string();
    // The number keeps two runs of one program apart: the first shell writes to
    // "out/1-KeldoVell.txt", a second one to "out/2-KeldoVell.txt".
    const std::string output = m_folder + "out/" + std::to_string(m_programs.size() + 1) + "-" + name + ".txt";
    EXPECT_TRUE(!argv.empty() && program->Start(argv, environment, newGroup, output)) << (argv.empty() ? "" : argv[0]);
    // Added even when the start failed, so the caller gets a usable object that is simply not
    // running. The reference stays valid when the list grows, because the list holds pointers.
    m_programs.push_back(std::move(program));
    return *m_programs.back();
}

Program& ShellSession::StartShell(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                                  Installation* installation) {
    // No installation given means the session's own.
    std::vector<std::string> argv{(installation ? installation : &Install())->Root() + "KeldoVell"};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartProgram(argv, environment);
}

Program& ShellSession::StartRunShell(const std::vector<std::string>& environment, Installation* installation) {
    // In a group of its own, as the script has children: signals and Kill can then reach them
    // together with the script.
    return StartProgram({KELDO_SOURCE_DIR "/scripts/run-shell", (installation ? installation : &Install())->Root()},
                        environment, true);
}

guitest::LineChild* ShellSession::StartTray(const std::vector<std::string>& options) {
    // A tray that is still running is ended first, so there is one at a time, and its lines begin
    // anew with the next one.
    if (m_tray && m_tray->proc.IsRunning()) m_tray->End(false);
    m_tray = guitest::StartTrayManager(options);
    return m_tray.get();
}

bool ShellSession::EndTray(bool crash) {
    return m_tray && m_tray->End(crash);
}

unsigned long ShellSession::WaitForDockedIcon(size_t count, int timeoutMs) {
    // The count includes icons docked since this tray started, and the newest is returned. 0 means
    // no tray or no icon in time.
    if (!m_tray || !m_tray->WaitFor("dock ", count, timeoutMs)) return 0;
    return guitest::WindowOfLine(m_tray->Last("dock "));
}

unsigned long ShellSession::TrayStrip() {
    if (!m_tray) return 0;
    // The window is the last word of the tray's ready line. 0 as long as there is no such line.
    const std::string ready = m_tray->Last("ready ");
    return ready.empty() ? 0 : guitest::WindowOfLine(ready.substr(ready.rfind(' ')));
}

guitest::LineChild* ShellSession::StartTrayer() {
    m_trayer = std::make_unique<guitest::LineChild>();
    // Dropped again when it did not start, so a null result tells the caller.
    if (!guitest::StartTrayer(m_trayer.get())) m_trayer.reset();
    return m_trayer.get();
}

guitest::LineChild* ShellSession::StartOpenbox() {
    m_windowManager = std::make_unique<guitest::LineChild>();
    // Its own configuration folder is the session's: Debian's defaults.
    const auto managed = [] {
        // A window manager sets this property on the root window once it is in charge. The started
        // process alone would not show that it manages windows yet.
        const std::vector<unsigned long> check =
            guitest::ReadCardinals(DefaultRootWindow(guitest::HarnessDisplay()), "_NET_SUPPORTING_WM_CHECK");
        return !check.empty() && check.front() != 0;
    };
    if (!m_windowManager->Start({"openbox", "--sm-disable"}) || !WaitUntil(managed, kWaitMs)) m_windowManager.reset();
    return m_windowManager.get();
}

guitest::LineChild* ShellSession::StartWindowManager() {
    // Shares its place with openbox: starting one gives up the object of the other.
    m_windowManager = std::make_unique<guitest::LineChild>();
    if (!m_windowManager->Start({KELDO_BIN_DIR "/test_gui_window_host", "wm"}) ||
        !m_windowManager->WaitFor("ready", 1, kWaitMs))
        m_windowManager.reset();
    return m_windowManager.get();
}

ListenWindow& ShellSession::Listen(const std::string& className, const std::string& title, int64_t answer) {
    // The session keeps the listener, and the reference stays valid when further ones are added. A
    // failed start is recorded and the object is returned all the same.
    m_listeners.push_back(std::make_unique<ListenWindow>());
    EXPECT_TRUE(m_listeners.back()->Start(className, title, answer)) << "keldomsg listen --class " << className;
    return *m_listeners.back();
}

std::vector<std::string> ShellSession::BrowserUrls() const {
    return LinesOf(ReadFile(m_folder + "browser.txt"));
}

bool ShellSession::WaitForBrowserUrl(size_t count, int timeoutMs) const {
    return WaitUntil([&] { return BrowserUrls().size() >= count; }, timeoutMs);
}

// --- windows and messages --------------------------------------------------

plat::WindowHandle WaitForWindow(const char16_t* className, const char16_t* title, int timeoutMs) {
    plat::WindowHandle found = 0;
    WaitUntil(
        [&] {
            found = plat::FindWindow(className, title);
            return found != 0;
        },
        timeoutMs);
    return found;
}

bool WaitForNoWindow(const char16_t* className, const char16_t* title, int timeoutMs) {
    return WaitUntil([&] { return plat::FindWindow(className, title) == 0; }, timeoutMs);
}

bool Post(plat::WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
    return plat::PostMessage(window, msg, wParam, lParam);
}

bool Send(plat::WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result, int timeoutMs) {
    return plat::SendMessage(window, msg, wParam, lParam, result, timeoutMs);
}

bool SendCopyData(plat::WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes,
                  int64_t* result, int timeoutMs) {
    return plat::SendCopyData(window, code, dwData, bytes, result, timeoutMs);
}

bool SendCopyDataText(plat::WindowHandle window, uint64_t code, uint64_t dwData, const std::u16string& text,
                      int64_t* result, int timeoutMs) {
    // The length is counted in bytes and no end mark is added: "ab" is sent as 4 bytes.
    return SendCopyData(window, code, dwData,
                        std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)),
                        result, timeoutMs);
}

std::string Keldomsg(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> argv{KELDO_BIN_DIR "/keldomsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    unsigned int code = 0;
    const bool ended = plat::RunForOutput(argv, kWaitMs, &out, &code);
    // -1 tells that the program did not end in time, which no exit code can be mistaken for.
    if (status) *status = ended ? static_cast<int>(code) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// --- the X side --------------------------------------------------------

std::vector<unsigned long> XWindowsWithProperty(const char* property) {
    return guitest::XWindowsWithProperty(property);
}

unsigned long XWindowOf(plat::WindowHandle window, int timeoutMs) {
    return guitest::XWindowOfHandle(window, timeoutMs);
}

gui::Rect XWindowRect(unsigned long xwin) {
    return guitest::XWindowRect(xwin);
}

bool IsShown(unsigned long xwin) {
    return guitest::IsShownOnScreen(xwin);
}

// With shown set to false it waits for the window to disappear.
bool WaitUntilShown(unsigned long xwin, bool shown, int timeoutMs) {
    return WaitUntil([&] { return IsShown(xwin) == shown; }, timeoutMs);
}

bool ClickAt(unsigned long xwin, int x, int y, int button) {
    const gui::Rect r = XWindowRect(xwin);
    // A width of 0 means that there is no such window, and the mouse then stays where it is.
    return r.Width() > 0 && guitest::MoveMouse(r.left + x, r.top + y) && guitest::Click(button);
}

bool ClickWindow(unsigned long xwin, int button, int repeat) {
    const gui::Rect r = XWindowRect(xwin);
    return r.Width() > 0 && guitest::MoveMouse(r.left + r.Width() / 2, r.top + r.Height() / 2) &&
           guitest::Click(button, repeat);
}

bool HoverWindow(unsigned long xwin) {
    const gui::Rect r = XWindowRect(xwin);
    return r.Width() > 0 && guitest::MoveMouse(r.left + r.Width() / 2, r.top + r.Height() / 2);
}

// True when at least two colours are on the screen in the window's area: a window just mapped and
// still plain gives false. It tells that something was painted, not that the painting is finished.
bool ShowsPainting(unsigned long xwin) {
    const gui::Rect r = XWindowRect(xwin);
    if (r.Width() <= 0) return false;
    const std::vector<uint32_t> pixels = guitest::ScreenPixels(r);
    return std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels.front(); });
}

// Tells how many dots end the text in the control, read from the screen. -1 means nothing to read,
// either no pixels or no dark ones, and 0 a text that does not end in dots.
int TrailingDots(const gui::Rect& control) {
    const std::vector<uint32_t> pixels = guitest::ScreenPixels(control);
    if (pixels.empty()) return -1;
    auto ink = [&](int x, int y) {
        // The pixels come row by row: in a control 100 wide, (5, 2) is number 205.
        const uint32_t p = pixels[static_cast<size_t>(y * control.Width() + x)];
        // Dark in all three colours: (150, 150, 150) counts as ink, (200, 0, 0) does not.
        return ((p >> 16) & 0xFF) < 160 && ((p >> 8) & 0xFF) < 160 && (p & 0xFF) < 160;
    };
    // The marks: runs of columns with ink, each with the rows it covers.
    struct Mark {
        int top, bottom;
    };
    std::vector<Mark> marks;
    bool inMark = false;
    for (int x = 0; x < control.Width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < control.Height(); ++y) {
            if (!ink(x, y)) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        // A column without ink ends the mark, so the dots must have at least one empty column
        // between them to be counted one by one.
        if (top < 0) {
            inMark = false;
            continue;
        }
        // A mark begins with its first column; the lines below widen it by the rows of the
        // following ones.
        if (!inMark) marks.push_back(Mark{top, bottom});
        marks.back().top = std::min(marks.back().top, top);
        marks.back().bottom = std::max(marks.back().bottom, bottom);
        inMark = true;
    }
    if (marks.empty()) return -1;
    int dots = 0;
    // Counted from the right while a mark is at most 3 rows high. Rows 10 to 11 differ by 1 and
    // make a dot; a letter from row 2 to 11 differs by 9 and ends the count.
    for (auto it = marks.rbegin(); it != marks.rend() && it->bottom - it->top < 3; ++it) ++dots;
    return dots;
}

// Collects the numbers of dots as they change, until last is directly followed by first. With last
// 3 and first 1, the list 1 2 3 1 ends the watch.
std::vector<int> WatchTrailingDots(const gui::Rect& control, int last, int first,
                                   const std::function<void(int)>& onCount, int timeoutMs) {
    std::vector<int> seen;
    WaitUntil(
        [&] {
            const int dots = TrailingDots(control);
            // A moment without text and a number seen in the look before are passed over, so the
            // list holds changes and not looks.
            if (dots < 0 || (!seen.empty() && seen.back() == dots)) return false;
            seen.push_back(dots);
            // Called in the middle of the watch, so a slow function can make it miss a change.
            if (onCount) onCount(dots);
            return seen.size() >= 2 && seen[seen.size() - 2] == last && dots == first;
        },
        timeoutMs);
    // Returned also when the time ran out; the caller has to judge by the list whether the round
    // was completed.
    return seen;
}

std::string CountsText(const std::vector<int>& counts) {
    std::string text;
    for (int n : counts) text += std::to_string(n) + " ";
    return text;
}

std::string Screenshot(const std::string& name, unsigned long xwin) {
    return guitest::SaveWindowScreenshot("shell-" + name, xwin);
}

std::string ScreenshotArea(const std::string& name, const gui::Rect& area) {
    return guitest::SaveScreenshot("shell-" + name, area);
}

unsigned long WaitForBox(const std::string& title, int timeoutMs) {
    // The search takes a pattern, so the title is escaped and fixed at both ends. A window whose
    // title merely contains it is not taken for the box.
    return guitest::WaitForVisibleWindowNamed(ExactPattern(title), timeoutMs);
}

bool AnswerBox(unsigned long box, int answer) {
    // Answers other than Yes and No press Return, which takes the box's default button.
    const char* key = answer == plat::kIdYes ? "alt+y" : answer == plat::kIdNo ? "alt+n" : "Return";
    // The key goes to the window that has the focus, so the focus is set first and --sync waits
    // until it has arrived.
    return guitest::Xdotool({"windowfocus", "--sync", std::to_string(box)}) && guitest::Xdotool({"key", key});
}

// Taken from the command line of the process that shows the box, not from the screen. Empty when
// the window names no process or the process was given no text.
std::string BoxText(unsigned long box) {
    const std::vector<unsigned long> pid = guitest::ReadCardinals(box, "_NET_WM_PID");
    if (pid.empty()) return std::string();
    const std::string option = "--text=";
    for (const std::string& a : CommandLineOf(static_cast<pid_t>(pid.front()))) {
        if (a.rfind(option, 0) == 0) return a.substr(option.size());
    }
    return std::string();
}

size_t RunningBoxes() {
    size_t n = 0;
    for (const plat::ProcessPath& p : plat::ListProcessPaths()) {
        const size_t slash = p.path.rfind('/');
        // Compares the last part of the path: in "/usr/bin/zenity" the slash is at 8 and the
        // comparison starts at 9. A path without a slash is compared whole. A box that has ended
        // but is not yet collected does not count.
        n += p.path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "zenity") == 0 &&
             IsAlive(p.pid);
    }
    return n;
}

bool LoadInBrowser(const std::string& url, const std::string& selector, const std::string& name) {
    const std::string folder = std::string(KELDO_BIN_DIR) + "/../gui-screenshots";
    fs::create_directories(folder);
    std::string output;
    unsigned int code = 1;
    const bool ended = plat::RunForOutput(
        {KELDO_SOURCE_DIR "/scripts/screenshot", url, folder + "/shell-" + name + ".png", "--wait", selector},
        kLongWaitMs, &output, &code);
    // Printed here because the caller gets just true or false.
    if (!ended || code != 0) printf("scripts/screenshot %s: status %u\n%s\n", url.c_str(), code, output.c_str());
    return ended && code == 0;
}

// --- processes ---------------------------------------------------------

std::vector<std::string> CommandLineOf(pid_t pid) {
    std::vector<std::string> args;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

// A process that has ended but was not collected by its parent counts as gone, though a signal to
// it would still succeed. The state is the letter two characters behind the last bracket, as in
// StatOf.
bool IsAlive(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

void ExpectStopsOnSigterm(Program& shell) {
    // ASSERT leaves this function only, not the test that called it.
    ASSERT_TRUE(shell.Signal(SIGTERM));
    // A clean stop means code 0. A shell killed by the signal, or one still running when the time
    // is up, fails here with its output.
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
}

// Works for processes the test did not start itself, such as a shell that restarted, because it
// looks in /proc instead of waiting for a child.
bool WaitForEnd(pid_t pid, int timeoutMs) {
    return WaitUntil([&] { return !IsAlive(pid); }, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return guitest::PumpUntil(done, timeoutMs);
}

}  // namespace shelltest
