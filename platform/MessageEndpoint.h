// The per-user places and wire format behind window messages. A window
// handle is a decimal 32-bit id; the window is a Unix-domain stream socket
// named by that id in the user's endpoint folder, beside a small record
// "<id>.win" (owner pid, class name, title) through which windows are found
// by class and title. Every connection carries one message.
//
// The folder is $XDG_RUNTIME_DIR/keldo/, or /tmp/keldo-<uid>/ when that
// variable is unset; it must be a real folder owned by the user with mode
// 0700, so no other user can reach or plant a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace plat {

using WindowHandle = uint32_t;

// The window message that carries a copy-data record.
constexpr uint32_t kWmCopyData = 0x004A;

namespace msgwire {

constexpr uint32_t kMagic = 0x47534D4B;       // "KMSG"
constexpr uint32_t kReplyMagic = 0x50524D4B;  // "KMRP"
enum Kind : uint32_t { kPost = 1, kSend = 2, kCopyData = 3 };
// Refuses absurd copy-data sizes before allocating.
constexpr uint64_t kMaxData = 64ull << 20;
// A peer has this long between the pieces of one message.
constexpr int kReadIdleMs = 2000;

struct Frame {
    uint32_t magic;
    uint32_t kind;
    uint32_t msg;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
    uint64_t dwData;
    uint64_t size;  // copy-data bytes that follow
};
static_assert(sizeof(Frame) == 48, "wire frame layout");

struct Reply {
    uint32_t magic;
    uint32_t status;  // 0 handled
    int64_t result;
};
static_assert(sizeof(Reply) == 16, "wire reply layout");

// The endpoint folder, created and checked; empty (logged) when it is not
// safe to use.
std::string GetEndpointDir();
std::string SocketPath(const std::string& dir, WindowHandle handle);
std::string RecordPath(const std::string& dir, WindowHandle handle);

// Only peers of the same user may exchange messages.
bool IsPeerAllowed(uid_t peerUid, uid_t selfUid);
// The uid this process accepts as peer (its own, unless a test sets another).
uid_t AllowedPeerUid();
void SetAllowedPeerUidForTesting(uid_t uid);
void ResetAllowedPeerUidForTesting();
// Reads the peer's credentials and applies IsPeerAllowed.
bool CheckPeer(int fd, uid_t* peerUid, pid_t* peerPid);

// Whole reads (idleMs limits each wait) and writes (idleMs limits the whole
// write); milliseconds, negative for none. False on time-out, error or end
// of stream.
bool ReadFull(int fd, void* buf, size_t size, int idleMs);
bool WriteFull(int fd, const void* buf, size_t size, int idleMs);
// Milliseconds left until the deadline (0 once passed), or -1 without one.
int Remaining(std::chrono::steady_clock::time_point deadline, bool hasDeadline);

// A text on one line: "\\", line feed and carriage return escaped.
std::string EscapeLine(const std::string& s);
std::string UnescapeLine(const std::string& s);

// Window record: owner pid, class name, title (UTF-8) and, for windows
// that show on the screen, whether they are visible.
struct WindowRecord {
    pid_t pid = 0;
    std::string className;
    std::string title;
    // A window without a view (a plain message window) tells nothing.
    bool visibilityKnown = false;
    bool visible = false;
};
std::string FormatRecord(const WindowRecord& record);
bool ParseRecord(const std::string& text, WindowRecord* record);

}  // namespace msgwire
}  // namespace plat
