#include "platform/WindowMessage.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/MessageWindow.h"
#include "utils/Log.h"
#include "utils/StringConvert.h"

namespace plat {

namespace {
using Clock = std::chrono::steady_clock;

bool ProcessAlive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

bool ReadRecord(const std::string& dir, WindowHandle window, msgwire::WindowRecord* record) {
    std::string path = msgwire::RecordPath(dir, window);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    return msgwire::ParseRecord(std::string(buf, n), record);
}

// One message over one connection; the answer is read when reply is set.
bool Deliver(const char* op, WindowHandle window, const msgwire::Frame& frame, const std::string& data, int64_t* reply,
             int timeoutMs) {
    if (window == 0) {
        LOG_ERROR("%s failed: window handle is 0, msg %u", op, frame.msg);
        return false;
    }
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) {
        LOG_ERROR("%s to window [%u] failed: no message folder", op, window);
        return false;
    }
    std::string path = msgwire::SocketPath(dir, window);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        LOG_ERROR("%s to window [%u] failed: path too long [%s]", op, window, path.c_str());
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_ERROR("%s to window [%u] failed: socket error %d", op, window, errno);
        return false;
    }
    bool wait = reply != nullptr;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto remaining = [&] {
        if (timeoutMs < 0) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        int err = errno;
        if (err == EINTR) continue;
        // A full queue: a post gives up at once, a send retries until its time-out.
        if (err == EAGAIN && wait && remaining() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (err == ENOENT || err == ECONNREFUSED) {
            LOG_ERROR("%s to window [%u] failed: no such window, msg %u", op, window, frame.msg);
        } else {
            LOG_ERROR("%s to window [%u] failed: connect error %d, msg %u", op, window, err, frame.msg);
        }
        close(fd);
        return false;
    }
    uid_t peerUid = 0;
    if (!msgwire::CheckPeer(fd, &peerUid, nullptr)) {
        LOG_ERROR("%s to window [%u] refused: the window belongs to user %u", op, window,
                  static_cast<unsigned>(peerUid));
        close(fd);
        return false;
    }
    // A post fits the empty socket buffer; it never waits for the reader.
    int writeMs = wait ? remaining() : 0;
    bool ok = msgwire::WriteFull(fd, &frame, sizeof frame, writeMs) &&
              (data.empty() || msgwire::WriteFull(fd, data.data(), data.size(), wait ? remaining() : 0));
    if (!ok) {
        LOG_ERROR("%s to window [%u] failed: cannot write the message, error %d", op, window, errno);
        close(fd);
        return false;
    }
    if (wait) {
        msgwire::Reply r{};
        int left = remaining();
        if (!msgwire::ReadFull(fd, &r, sizeof r, left) || r.magic != msgwire::kReplyMagic) {
            if (timeoutMs >= 0 && remaining() == 0) {
                LOG_ERROR("%s to window [%u] failed: no answer within %d ms, msg %u", op, window, timeoutMs, frame.msg);
            } else {
                LOG_ERROR("%s to window [%u] failed: the window closed without answer, msg %u", op, window, frame.msg);
            }
            close(fd);
            return false;
        }
        *reply = r.result;
    }
    close(fd);
    return true;
}

msgwire::Frame MakeFrame(uint32_t kind, uint32_t msg, uint64_t wParam, int64_t lParam) {
    msgwire::Frame f{};
    f.magic = msgwire::kMagic;
    f.kind = kind;
    f.msg = msg;
    f.wParam = wParam;
    f.lParam = lParam;
    return f;
}

bool Matches(const char16_t* wanted, const std::string& actualUtf8) {
    if (!wanted) return true;
    return StdString(wanted).EqualsIgnoreCase(SysToWide(actualUtf8));
}
}  // namespace

bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
    return Deliver("PostMessage", window, MakeFrame(msgwire::kPost, msg, wParam, lParam), std::string(), nullptr, 0);
}

bool SendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result, int timeoutMs) {
    WindowMessage local;
    local.msg = msg;
    local.wParam = wParam;
    local.lParam = lParam;
    local.sent = true;
    int64_t answer = 0;
    // A window sending to itself from its own thread is called directly.
    if (!MessageWindow::DispatchOnOwnThread(window, local, &answer)) {
        if (!Deliver("SendMessage", window, MakeFrame(msgwire::kSend, msg, wParam, lParam), std::string(), &answer,
                     timeoutMs)) {
            return false;
        }
    }
    if (result) *result = answer;
    return true;
}

bool SendCopyData(WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes, int64_t* result,
                  int timeoutMs) {
    WindowMessage local;
    local.msg = kWmCopyData;
    local.wParam = code;
    local.sent = true;
    local.copyData = true;
    local.dwData = dwData;
    local.data = bytes;
    int64_t answer = 0;
    if (!MessageWindow::DispatchOnOwnThread(window, local, &answer)) {
        msgwire::Frame f = MakeFrame(msgwire::kCopyData, kWmCopyData, code, 0);
        f.dwData = dwData;
        f.size = bytes.size();
        if (!Deliver("SendCopyData", window, f, bytes, &answer, timeoutMs)) return false;
    }
    if (result) *result = answer;
    return true;
}

WindowHandle FindWindow(const char16_t* className, const char16_t* title) {
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) return 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    WindowHandle best = 0;
    struct timespec bestTime {};
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".win") != 0) continue;
        char* end = nullptr;
        unsigned long id = strtoul(name.c_str(), &end, 10);
        if (id == 0 || id > 0xFFFFFFFFul || std::string(end) != ".win") continue;
        WindowHandle window = static_cast<WindowHandle>(id);
        msgwire::WindowRecord record;
        if (!ReadRecord(dir, window, &record)) continue;
        struct stat st {};
        if (!ProcessAlive(record.pid) || stat(msgwire::SocketPath(dir, window).c_str(), &st) != 0) {
            // Left behind by a program that ended without closing its window.
            unlink(msgwire::SocketPath(dir, window).c_str());
            unlink(msgwire::RecordPath(dir, window).c_str());
            continue;
        }
        if (!Matches(className, record.className) || !Matches(title, record.title)) continue;
        struct stat rst {};
        if (stat(msgwire::RecordPath(dir, window).c_str(), &rst) != 0) continue;
        if (!best || rst.st_mtim.tv_sec > bestTime.tv_sec ||
            (rst.st_mtim.tv_sec == bestTime.tv_sec && rst.st_mtim.tv_nsec > bestTime.tv_nsec)) {
            best = window;
            bestTime = rst.st_mtim;
        }
    }
    closedir(d);
    return best;
}

bool IsWindow(WindowHandle window) {
    if (window == 0) return false;
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) return false;
    msgwire::WindowRecord record;
    struct stat st {};
    return ReadRecord(dir, window, &record) && ProcessAlive(record.pid) &&
           stat(msgwire::SocketPath(dir, window).c_str(), &st) == 0;
}

}  // namespace plat
