// A real KeldoHS in a fixture installation folder: install/ copied into a
// private folder with jscss.zip built from web/, the program and its shared
// libraries beside it, a free port in config.xml and `keldomsg listen` as
// the shell's window. Helpers talk HTTP over plain sockets.
#pragma once

#include <csignal>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ZipFile.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace server_test {

namespace fs = std::filesystem;

inline const char* kToken = "KELDO_VELL_START_TOKEN";

using ::FreePort;

// The end of the run of decimal digits at pos (pos itself when there is none).
inline size_t DigitsEnd(const std::string& s, size_t pos) {
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    return pos;
}

// The first "<prefix><digits>" in text: where the digits start, npos if none.
inline size_t FindNumberAfter(const std::string& text, const std::string& prefix, size_t from = 0) {
    for (size_t p = text.find(prefix, from); p != std::string::npos; p = text.find(prefix, p + 1)) {
        size_t digits = p + prefix.size();
        if (DigitsEnd(text, digits) > digits) return digits;
    }
    return std::string::npos;
}

inline int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Everything until the peer closes, or until the time-out (closed = false).
inline std::string RecvUntilClose(int fd, int timeoutMs, bool* closed = nullptr) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (closed) *closed = false;
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return out;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return out;
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            return out;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

// One whole reply with a Content-Length (head and body); empty on failure.
inline std::string RecvReply(int fd, int timeoutMs = 5000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t headEnd = out.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string head = out.substr(0, headEnd);
            size_t digits = FindNumberAfter(head, "Content-Length: ");
            if (digits != std::string::npos) {
                size_t total = headEnd + 4 + std::stoul(head.substr(digits));
                if (out.size() >= total) return out.substr(0, total);
            }
        }
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return std::string();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return std::string();
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// One request on a new connection; the reply until the server closes or
// (keep-alive) the reply is whole.
inline std::string Request(int port, const std::string& request, int timeoutMs = 5000) {
    int fd = Connect(port);
    if (fd < 0) return std::string();
    SendAll(fd, request);
    std::string reply = RecvReply(fd, timeoutMs);
    close(fd);
    return reply;
}

inline std::string Get(int port, const std::string& path, const std::string& headers = "") {
    return Request(port, "GET " + path + " HTTP/1.1\r\n" + headers + "\r\n");
}

// The shell's login telling the server it is online: answered once the
// plug-in loader, a settling second and every plug-in's online step are
// done, which a loaded machine takes long for.
inline std::string GoOnline(int port) {
    return Request(port, "GET /refreshData.cgi?action=online HTTP/1.0\r\n\r\n", 120000);
}

inline std::string BodyOf(const std::string& reply) {
    size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? std::string() : reply.substr(p + 4);
}

// server_port of <root>config.xml.
inline void SetConfigPort(const std::string& root, int port) {
    std::string path = root + "config.xml";
    std::string text = ReadAll(path);
    const std::string prefix = "<server_port value=\"";
    for (size_t digits = FindNumberAfter(text, prefix); digits != std::string::npos;
         digits = FindNumberAfter(text, prefix, digits)) {
        size_t end = DigitsEnd(text, digits);
        if (text.compare(end, 3, "\"/>") == 0) text.replace(digits, end - digits, std::to_string(port));
    }
    WriteAll(path, text);
}

// The fixture installation folder, the shell window and the server process.
class ServerFixture {
public:
    explicit ServerFixture(int port = 0) {
        m_root = m_dir.Slash();
        fs::copy(std::string(KELDO_SOURCE_DIR) + "/install", m_root, fs::copy_options::recursive);
        BuildJsCssZip();
        for (const char* f : {"KeldoHS", "libkeldo_utils.so", "libkeldo_hs.so"}) PlaceBinary(f);
        SetPort(port ? port : FreePort());
    }
    ~ServerFixture() {
        if (m_server.IsRunning()) {
            m_server.Terminate();
            m_server.Wait(2000);
        }
        if (m_stdin >= 0) close(m_stdin);
    }

    const std::string& Root() const { return m_root; }
    // A built program or library into the root: a hard link where the file
    // system allows it, else a copy; never a symbolic link (a program finds
    // its folder through /proc/self/exe).
    void PlaceBinary(const std::string& name) {
        std::string from = std::string(KELDO_BIN_DIR) + "/" + name;
        std::string to = m_root + name;
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
    std::string Log() const { return ReadAll(m_root + "log/system.log"); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    void SetPort(int port) { SetConfigPort(m_root, port); }

    // The value of an element of config.xml that holds one ("<name value=...").
    void SetConfigValue(const std::string& name, const std::string& value) {
        std::string path = m_root + "config.xml";
        std::string text = ReadAll(path);
        const std::string prefix = "<" + name + " value=\"";
        size_t start = text.find(prefix);
        ASSERT_NE(start, std::string::npos) << name;
        start += prefix.size();
        text.replace(start, text.find('"', start) - start, value);
        WriteAll(path, text);
    }

    // Starts the shell window, then the server with its four arguments;
    // program: how argv[0] names it (default: its path).
    bool Start(const std::string& startFile = "0", const std::string& program = "") {
        if (!m_window.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"})) return false;
        m_hwnd = m_window.ReadLine();
        if (m_hwnd.empty()) return false;
        m_argv = {program.empty() ? m_root + "KeldoHS" : program, kToken, m_hwnd, "localhost", startFile};
        std::vector<std::string> argv = m_launcher;
        argv.insert(argv.end(), m_argv.begin(), m_argv.end());
        return StartServer(argv);
    }

    // Arguments in front of the server's own (a program that runs it), for
    // the next Start.
    void SetLauncher(const std::vector<std::string>& launcher) { m_launcher = launcher; }

    // The start file (fourth argument) of the next Restart; "0" for none.
    void SetStartFile(const std::string& startFile) {
        if (m_argv.size() == 5) m_argv[4] = startFile;
    }

    // The server again, with the arguments and the shell window of Start
    // (after it ended).
    bool Restart() {
        if (m_stdin >= 0) close(m_stdin);
        m_stdin = -1;
        return StartServer(m_argv);
    }
    int RestartServing() {
        if (!Restart()) return 0;
        int port = WaitListening();
        return port && WaitServing() ? port : 0;
    }
    // Ends the server at once (SIGKILL).
    void Kill() {
        m_server.Terminate();
        m_server.Wait(kProcessEndMs);
    }

    // Everything the servers of this fixture wrote to standard output.
    std::string Stdout() const { return ReadAll(m_outDir / "stdout.txt"); }
    // Waits until the index-initialisation thread has ended count times
    // ("init index successfully" on standard output).
    bool WaitInitIndex(size_t count = 1, int timeoutMs = 60000) {
        return Eventually(
            [&] {
                const std::string out = Stdout();
                size_t n = 0;
                for (size_t p = out.find(kInitIndexDone); p != std::string::npos; p = out.find(kInitIndexDone, p + 1))
                    ++n;
                return n >= count;
            },
            timeoutMs);
    }
    static constexpr const char* kInitIndexDone = "init index successfully";

    bool StartServer(const std::vector<std::string>& argv) {
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        int out = open((m_outDir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        plat::SpawnOptions options;
        options.stdinFd = in[0];
        options.stdoutFd = out;
        options.workDir = m_workDir;
        rlimit limit{};
        const bool cores = m_keepCores && getrlimit(RLIMIT_CORE, &limit) == 0;
        if (cores) {
            // A core named by a relative pattern lands in the server's working folder.
            if (options.workDir.empty()) options.workDir = m_outDir.Path();
            rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &raised);
        }
        m_started = std::filesystem::file_time_type::clock::now();
        bool ok = m_server.Start(argv, options);
        if (cores) setrlimit(RLIMIT_CORE, &limit);
        close(in[0]);
        close(out);
        m_stdin = in[1];
        return ok;
    }

    // The working folder of the servers started from now on (a relative
    // program path of Start is found from there); empty: the test's own.
    void SetWorkDir(const std::string& folder) { m_workDir = folder; }
    // The servers started from now on may leave a core dump when they crash:
    // the core size limit is raised to the hard limit, and a server without
    // a working folder of SetWorkDir runs in a folder of its own (the
    // system's core pattern stays as it is).
    void KeepCores() { m_keepCores = true; }
    // After a crash of a server started with KeepCores: copies its core to
    // test-logs/cores/ of the build folder and says where, or says why there
    // is none.
    std::string SaveCore(const std::string& name) const {
        std::string pattern = ReadAll("/proc/sys/kernel/core_pattern");
        while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == ' ')) pattern.pop_back();
        if (!pattern.empty() && pattern[0] == '|')
            return "no core kept: the system hands cores to " + pattern.substr(1) + " (look there)";
        rlimit limit{};
        if (getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == 0)
            return "no core kept: the hard limit of core sizes is 0";
        const fs::path named = pattern.empty() ? fs::path("core") : fs::path(pattern);
        const std::string workDir = m_workDir.empty() ? m_outDir.Path() : m_workDir;
        const fs::path folder = named.is_absolute() ? named.parent_path() : fs::path(workDir);
        const std::string name0 = named.filename().string();
        const std::string prefix = name0.substr(0, name0.find('%'));
        const std::string pid = std::to_string(m_server.Pid());
        fs::path core;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string file = e.path().filename().string();
            if (!e.is_regular_file(ec) || file.rfind(prefix, 0) != 0 || e.last_write_time(ec) < m_started) continue;
            // A pattern with the process id names this server's core only.
            if (name0.find("%p") != std::string::npos && file.find(pid) == std::string::npos) continue;
            if (core.empty() || e.last_write_time(ec) > fs::last_write_time(core, ec)) core = e.path();
        }
        if (core.empty()) return "no core found in " + folder.string() + " (core pattern \"" + pattern + "\")";
        const std::string bin = fs::weakly_canonical(KELDO_BIN_DIR).string();
        const fs::path kept = fs::path(bin).parent_path() / "test-logs" / "cores" / (name + "-" + pid + ".core");
        fs::create_directories(kept.parent_path(), ec);
        fs::copy_file(core, kept, fs::copy_options::overwrite_existing, ec);
        if (ec) return "the core " + core.string() + " could not be copied: " + ec.message();
        return "core kept: " + kept.string() + " (gdb -ex 'set solib-search-path " + bin + "' " + bin + "/KeldoHS " +
               kept.string() + ")";
    }

    // The messages the shell window got up to a marker posted now: whatever
    // the server sent before its last answer came is among them.
    std::vector<std::string> ShellMessagesSoFar() {
        plat::ChildProcess post;
        EXPECT_TRUE(post.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "post", m_hwnd, "9999", "0", "0"}));
        post.Wait(60000);
        std::vector<std::string> lines;
        for (;;) {
            std::string line = NextMessage(60000);
            if (line.empty() || line == "post msg=9999 w=0 l=0") break;
            lines.push_back(line);
        }
        return lines;
    }

    // The next message the shell window got, as keldomsg prints it.
    std::string NextMessage(int timeoutMs = 10000) { return m_window.ReadLine(timeoutMs); }
    // The shell window's handle (after Start).
    const std::string& ShellHandle() const { return m_hwnd; }
    // Ends the shell window's program at once, as a shell that dies does.
    void EndShellWindow() {
        m_window.proc.Terminate();
        m_window.proc.Wait(60000);
    }

    // Reads the start messages up to 2025 (at most maxMessages) and gives
    // the port of 2026. The library load's progress messages (2029) may come
    // before 2025, as many as its steps, so the bound is generous.
    int WaitListening(std::vector<std::string>* messages = nullptr, int maxMessages = 1000) {
        int port = 0;
        for (int i = 0; i < maxMessages; ++i) {
            // The start messages are due: a slow start only takes longer.
            std::string m = NextMessage(120000);
            if (m.empty()) break;
            if (messages) messages->push_back(m);
            const std::string prefix = "send msg=2026 w=";
            size_t end = DigitsEnd(m, prefix.size());
            if (m.rfind(prefix, 0) == 0 && end > prefix.size() && m.compare(end, std::string::npos, " l=0") == 0)
                port = std::stoi(m.substr(prefix.size()));
            if (m.rfind("post msg=2025 ", 0) == 0) return port;
        }
        return 0;
    }

    // Waits until the self-check passed (so requests are answered).
    bool WaitServing(int timeoutMs = 10000) {
        return Eventually([this] { return LogHas("Check HS Running state"); }, timeoutMs);
    }

    // Starts and waits until it serves; the port, 0 on failure.
    int StartServing(const std::string& startFile = "0") {
        if (!Start(startFile)) return 0;
        int port = WaitListening();
        return port && WaitServing() ? port : 0;
    }

    // A server that has ended already makes this a failed write, not a
    // SIGPIPE that would end the test before it says what the server did.
    void Console(const std::string& text) {
        signal(SIGPIPE, SIG_IGN);
        if (write(m_stdin, text.data(), text.size()) < 0) ADD_FAILURE() << "the server's console is closed: the server has ended";
    }
    void CloseConsole() {
        close(m_stdin);
        m_stdin = -1;
    }

    // The exit status once the server ended within the time; -1 otherwise.
    int WaitExit(int timeoutMs = 15000) {
        if (m_server.Wait(timeoutMs) != plat::WaitResult::kSignalled) return -1;
        unsigned int code = 0;
        m_server.GetExitCode(&code);
        return static_cast<int>(code);
    }
    bool IsRunning() { return m_server.IsRunning(); }
    pid_t Pid() const { return m_server.Pid(); }

private:
    void BuildJsCssZip() {
        std::string web = std::string(KELDO_SOURCE_DIR) + "/web/";
        ZipFile zip;
        ASSERT_TRUE(zip.Create(m_root + "jscss.zip"));
        for (auto& e : fs::recursive_directory_iterator(web)) {
            if (!e.is_regular_file()) continue;
            ASSERT_TRUE(zip.AddFile(fs::relative(e.path(), web).string(), e.path().string()));
        }
        ASSERT_TRUE(zip.Close());
    }

    TempDir m_dir;
    TempDir m_outDir;
    std::string m_workDir;
    bool m_keepCores = false;
    std::filesystem::file_time_type m_started;
    std::vector<std::string> m_argv;
    std::vector<std::string> m_launcher;
    std::string m_root;
    PipedChild m_window;
    std::string m_hwnd;
    plat::ChildProcess m_server;
    int m_stdin = -1;
};

}  // namespace server_test
