// test_keldohs_double: KeldoHS as the shell's tests need it to fail, laid
// into a fixture installation folder as <folder>KeldoHS. It takes the
// server's four arguments as the server does (token, parent window,
// host, start file; a wrong count ends it with -1, a wrong token with -2)
// and reports to the parent window with the server's own messages. How
// it behaves is the first word of <folder>keldohs_double.mode:
//
//   ignore-stop  reports its port (2026) and a good start (2025 with 0) and
//                answers requests with an empty page, but holds the stop
//                request's connection open without answering or ending,
//                and ignores SIGTERM: only being killed ends it
//   never-start  ends with status 1 at once, without a message
//   start-fail   reports its port and a failed start (2025 with 1), then
//                obeys the stop request
//   restart      reports its port and a good start and obeys the stop
//                request; SIGUSR1 makes it send the restart request
//                (copy-data 101) and end, as the server does
//   hold-start   reports its port and never its start (the shell's splash
//                stays), answers requests and obeys the stop request
//
// It listens on 127.0.0.1 on a port of the system's choice. Each event is
// a line of <folder>log/keldohs_double.log:
//   start PID MODE ARGUMENTS...   port N   request HEAD   stop   ignored
//   restart   end
// (HEAD with line ends written as \r and \n).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "platform/ProcessUtils.h"
#include "utils/LaunchToken.h"
#include "utils/ShellMessages.h"
#include "utils/ShellWindow.h"
#include "utils/core/Log.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnRestartSignal(int) {
    const char c = 'r';
    ssize_t ignored = write(g_signalPipe[1], &c, 1);
    (void)ignored;
}

std::string g_record;

void Record(const std::string& line) {
    int fd = open(g_record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

std::string ReadWord(const std::string& path) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return std::string();
    char buf[64] = {0};
    int n = fscanf(f, "%63s", buf);
    fclose(f);
    return n == 1 ? buf : std::string();
}

// A listening socket on 127.0.0.1 and its port; -1 on failure.
int Listen(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// The head of a request (up to its blank line), read for at most a few
// seconds; what came when the peer stops early.
std::string ReadHead(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void Answer(int fd, const std::string& reply) {
    ssize_t ignored = send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return -1;
    const std::string home = plat::GetProgramDir();
    std::string token;
    if (!ReadLaunchToken(home, &token) || token != argv[1]) return -2;
    g_record = home + "log/keldohs_double.log";
    Log::Init(home + "log/", "KeldoHS", "system.log");
    const std::string mode = ReadWord(home + "keldohs_double.mode");
    std::string start = "start " + std::to_string(getpid()) + " " + (mode.empty() ? "?" : mode);
    for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
    Record(start);
    const uint32_t parent = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));

    if (mode == "never-start") {
        Record("end");
        return 1;
    }
    if (mode != "ignore-stop" && mode != "start-fail" && mode != "restart" && mode != "hold-start") {
        fprintf(stderr, "test_keldohs_double: unknown mode [%s] in %skeldohs_double.mode\n", mode.c_str(),
                home.c_str());
        return 3;
    }
    signal(SIGPIPE, SIG_IGN);
    if (mode == "ignore-stop") signal(SIGTERM, SIG_IGN);
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 4;
    if (mode == "restart") signal(SIGUSR1, OnRestartSignal);

    int port = 0;
    int listener = Listen(&port);
    if (listener < 0) return 5;
    Record("port " + std::to_string(port));
    // As the server: the port is sent (and waited for), the result posted.
    SendMessageToWindow(parent, WM_VELL_HS_PORT, static_cast<uint64_t>(port), 0);
    if (mode != "hold-start") PostMessageToWindow(parent, WM_VELL_HS_STARTED, mode == "start-fail" ? 1 : 0, 0);

    std::vector<int> held;  // the stop requests left unanswered
    for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 6;
        }
        if (p[1].revents & POLLIN) {
            char c;
            while (read(g_signalPipe[0], &c, 1) == 1) {
            }
            Record("restart");
            SendCopyDataToWindow(parent, std::string(), VELL_CD_RESTART);
            Record("end");
            return 0;
        }
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::string head = ReadHead(fd);
        Record("request " + Escaped(head));
        if (head.rfind("EXIT_HTTP_SERVER\r\n\r\n", 0) != 0) {
            Answer(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            close(fd);
            continue;
        }
        if (mode == "ignore-stop") {
            Record("ignored");
            held.push_back(fd);
            continue;
        }
        Record("stop");
        Answer(fd, "HTTP/1.1 200\r\n\r\nOK");
        close(fd);
        Record("end");
        return 0;
    }
}
