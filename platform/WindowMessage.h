// Messages between the programs' windows (see MessageEndpoint.h for what a
// window is here). Post never blocks; Send and SendCopyData wait for the
// window's answer up to a time-out. Handle 0, a window that is gone or a
// peer of another user fail at once with a log line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/MessageEndpoint.h"

namespace plat {

struct WindowMessage;

constexpr int kDefaultSendTimeoutMs = 5000;

bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam);
// result receives the window's answer.
bool SendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result = nullptr,
                 int timeoutMs = kDefaultSendTimeoutMs);
// A copy-data record: code (the message's wParam), dwData and the bytes,
// delivered exactly.
bool SendCopyData(WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes,
                  int64_t* result = nullptr, int timeoutMs = kDefaultSendTimeoutMs);

// Asks a window of another program to come to the front: posts it
// kRaiseWindowMessage, which the window layer answers by showing its window
// and making it the active one. There is no shared z-order to change from
// outside, so the window raises itself.
constexpr uint32_t kRaiseWindowMessage = 0x03FD;
bool RaiseWindow(WindowHandle window);

// The same way for the window calls another program makes on a window of
// this one (gui::ShowWindow, EnableWindow, SetForegroundWindow, SetWindowPos
// on a foreign handle): kWindowCommandMessage, posted, which the window
// layer of the window's owner carries out on the window's own thread (a
// window that is no layer window receives it as a plain message). wParam:
// the command in its low byte, the command's own bits above; lParam: its
// argument. A send of it is carried out the same way and answers the
// call's result.
constexpr uint32_t kWindowCommandMessage = 0x03FC;
enum class WindowCommand : uint8_t {
    kShow = 1,        // lParam: the SW_* command
    kEnable = 2,      // lParam: 1 enable, 0 disable
    kForeground = 3,  // none
    kPosition = 4,    // wParam bits 8-39: insertAfter, 40-63: SWP_* flags; lParam: x, y, cx, cy as 16 bits each
};

// The newest window whose class name and title match (case-insensitive);
// a null pointer matches any. 0 when there is none.
WindowHandle FindWindow(const char16_t* className, const char16_t* title);
bool IsWindow(WindowHandle window);
// A window that is there and on the screen, as its record tells; a window
// whose record tells nothing (a plain message window) counts as visible.
bool IsWindowVisible(WindowHandle window);

// The windows of this process that a message loop of their own thread runs
// (the window layer's windows) take the calls above from a router before
// any socket is tried: a post goes straight into the window's queue, a send
// runs on the window's thread (directly when the caller is that thread).
class LocalWindowRouter {
public:
    enum class Route { kNotMine, kDone, kFailed };
    virtual ~LocalWindowRouter() = default;
    virtual Route Post(WindowHandle window, const WindowMessage& message) = 0;
    virtual Route Send(WindowHandle window, const WindowMessage& message, int64_t* result, int timeoutMs) = 0;
    virtual bool Owns(WindowHandle window) = 0;
};
// One router per process; null removes it. The router must outlive every
// call that may reach it.
void SetLocalWindowRouter(LocalWindowRouter* router);

}  // namespace plat
