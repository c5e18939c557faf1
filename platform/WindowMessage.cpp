/*
 * Carries messages to windows named by handle, in this process or another one. A post or send is
 * first offered to the router, if one is set. A window the router disclaims is reached through
 * Deliver, which opens a fresh Unix socket connection for one message and, for a send, waits on it
 * for the answer; before that, a send tries a direct call on the window's own thread. The lookups
 * at the end exchange no messages: they read the record files in the endpoint folder and believe a
 * record while its process runs and its socket exists.
 */
#include "platform/WindowMessage.h"

#include <atomic>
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
#include "platform/PlatFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {
// Not owned here; null means that no router serves this process. Atomic because threads may post
// and send while SetLocalWindowRouter changes it.
std::atomic<LocalWindowRouter*> g_router{nullptr};

// Signal 0 delivers nothing and just tests that the process exists; EPERM means it exists but may
// not be signalled by this user. The pid must be positive, since kill takes 0 and negative values
// as groups of processes.
bool ProcessAlive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

bool ReadRecord(const std::string& dir, WindowHandle window, msgwire::WindowRecord* record) {
    char buf[4096];
    size_t n = plat::ReadToBuffer(msgwire::RecordPath(dir, window), buf, sizeof buf);
    return msgwire::ParseRecord(std::string(buf, n), record);
}

// The window's owner runs and its socket is there.
bool IsAlive(const std::string& dir, WindowHandle window, const msgwire::WindowRecord& record) {
    // The pid alone proves too little: the program may have closed this window and run on, or the
    // number may have passed to another process. So the socket file must exist too.
    struct stat st {};
    return ProcessAlive(record.pid) && stat(msgwire::SocketPath(dir, window).c_str(), &st) == 0;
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
    // The array must also hold the ending zero, so a path exactly as long as the array is refused:
    // with Linux's 108 bytes, 107 characters fit.
    if (path.size() >= sizeof addr.sun_path) {
        LOG_ERROR("%s to window [%u] failed: path too long [%s]", op, window, path.c_str());
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so a full queue shows up as EAGAIN in connect instead of stalling a post.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_ERROR("%s to window [%u] failed: socket error %d", op, window, errno);
        return false;
    }
    bool wait = reply != nullptr;
    // One deadline covers connecting, writing and the answer: of 5000 ms, a connect that took 1200
    // leaves about 3800 for the rest.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto remaining = [&] { return msgwire::Remaining(deadline, timeoutMs >= 0); };
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        // Copied at once, because the calls that follow may change errno.
        int err = errno;
        if (err == EINTR) continue;
        // A full queue: a post gives up at once, a send retries until its time-out.
        if (err == EAGAIN && wait && remaining() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // ENOENT: the socket file is gone. ECONNREFUSED: the file is there but nobody listens on
        // it. Both mean that the window no longer exists.
        if (err == ENOENT || err == ECONNREFUSED) {
            LOG_ERROR("%s to window [%u] failed: no such window, msg %u", op, window, frame.msg);
        } else {
            LOG_ERROR("%s to window [%u] failed: connect error %d, msg %u", op, window, err, frame.msg);
        }
        close(fd);
        return false;
    }
    // Checked before the first byte is written, so a process of another user gets nothing of the
    // message.
    uid_t peerUid = 0;
    if (!msgwire::CheckPeer(fd, &peerUid, nullptr)) {
        LOG_ERROR("%s to window [%u] refused: the window belongs to user %u", op, window,
                  static_cast<unsigned>(peerUid));
        close(fd);
        return false;
    }
    // A post fits the empty socket buffer; it never waits for the reader.
    int writeMs = wait ? remaining() : 0;
    // The frame goes first because its size field tells the reader how many data bytes follow. The
    // time left is worked out again for the data, as writing the frame used some of it.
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
        // The caller's reply is set after both the length and the magic number are right, so a
        // broken answer leaves it untouched.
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

// The fields not set here stay zero; SendAndWait fills in dwData and size for sends.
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

// A window sending to itself from its own thread is called directly;
// otherwise the message goes over the window's socket.
bool SendAndWait(const char* op, WindowHandle window, const WindowMessage& m, int64_t* result, int timeoutMs) {
    // The answer is collected in a local, so the caller's result is left alone on failure. A
    // router that reports kFailed owns the window, and its failure is final: the socket is not
    // tried as a second way.
    int64_t answer = 0;
    LocalWindowRouter* router = g_router.load(std::memory_order_acquire);
    LocalWindowRouter::Route route =
        router ? router->Send(window, m, &answer, timeoutMs) : LocalWindowRouter::Route::kNotMine;
    if (route == LocalWindowRouter::Route::kFailed) return false;
    if (route == LocalWindowRouter::Route::kNotMine && !MessageWindow::DispatchOnOwnThread(window, m, &answer)) {
        msgwire::Frame f = MakeFrame(m.copyData ? msgwire::kCopyData : msgwire::kSend, m.msg, m.wParam, m.lParam);
        f.dwData = m.dwData;
        f.size = m.data.size();
        if (!Deliver(op, window, f, m.data, &answer, timeoutMs)) return false;
    }
    if (result) *result = answer;
    return true;
}
}  // namespace

// The release store pairs with the acquire loads, so a thread that sees the pointer also sees the
// router fully set up.
void SetLocalWindowRouter(LocalWindowRouter* router) {
    g_router.store(router, std::memory_order_release);
}

// True means that the message was queued or written, not that the window has handled it. The null
// reply and the zero time-out make Deliver return without waiting.
bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (LocalWindowRouter* router = g_router.load(std::memory_order_acquire)) {
        WindowMessage m;
        m.msg = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        m.senderPid = getpid();
        LocalWindowRouter::Route route = router->Post(window, m);
        if (route != LocalWindowRouter::Route::kNotMine) return route == LocalWindowRouter::Route::kDone;
    }
    return Deliver("PostMessage", window, MakeFrame(msgwire::kPost, msg, wParam, lParam), std::string(), nullptr, 0);
}

bool SendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result, int timeoutMs) {
    WindowMessage m;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.sent = true;
    return SendAndWait("SendMessage", window, m, result, timeoutMs);
}

bool SendCopyData(WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes, int64_t* result,
                  int timeoutMs) {
    WindowMessage m;
    m.msg = kWmCopyData;
    m.wParam = code;
    m.sent = true;
    m.copyData = true;
    m.dwData = dwData;
    m.data = bytes;
    return SendAndWait("SendCopyData", window, m, result, timeoutMs);
}

// Success says that the request was posted, not that the window has come to the front.
bool RaiseWindow(WindowHandle window) {
    return PostMessage(window, kRaiseWindowMessage, 0, 0);
}

WindowHandle FindWindow(const char16_t* className, const char16_t* title) {
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) return 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    WindowHandle best = 0;
    struct timespec bestTime {};
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        unsigned long id = strtoul(e->d_name, &end, 10);
        // "1234.win" gives id 1234 with end at ".win"; other files in the folder fail the
        // comparison. Id 0 is no window, and a number past 32 bits would be cut to a wrong handle
        // by the cast.
        if (id == 0 || id > 0xFFFFFFFFul || strcmp(end, ".win") != 0) continue;
        WindowHandle window = static_cast<WindowHandle>(id);
        msgwire::WindowRecord record;
        if (!ReadRecord(dir, window, &record)) continue;
        if (!IsAlive(dir, window, record)) {
            // Left behind by a program that ended without closing its window.
            unlink(msgwire::SocketPath(dir, window).c_str());
            unlink(msgwire::RecordPath(dir, window).c_str());
            continue;
        }
        if (!Matches(className, record.className) || !Matches(title, record.title)) continue;
        struct stat rst {};
        if (stat(msgwire::RecordPath(dir, window).c_str(), &rst) != 0) continue;
        // Newest goes by the record file's modification time, seconds first and nanoseconds on a
        // tie, so rewriting a record makes its window count as newer. With equal times the one
        // read first stays.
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
    // A window the router owns is confirmed without reading its record.
    if (LocalWindowRouter* router = g_router.load(std::memory_order_acquire)) {
        if (router->Owns(window)) return true;
    }
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) return false;
    msgwire::WindowRecord record;
    return ReadRecord(dir, window, &record) && IsAlive(dir, window, record);
}

bool IsWindowVisible(WindowHandle window) {
    if (window == 0) return false;
    std::string dir = msgwire::GetEndpointDir();
    if (dir.empty()) return false;
    msgwire::WindowRecord record;
    if (!ReadRecord(dir, window, &record) || !IsAlive(dir, window, record)) return false;
    return !record.visibilityKnown || record.visible;
}

}  // namespace plat
