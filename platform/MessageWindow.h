// A window that receives messages: it owns an endpoint in the user's
// message folder and a thread that handles the messages one at a time, in
// the order they arrive, like a window procedure. Messages from peers of
// another user are refused and logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

#include "platform/MessageEndpoint.h"
#include "utils/core/StdString.h"

namespace plat {

struct WindowMessage {
    uint32_t msg = 0;
    uint64_t wParam = 0;  // for copy-data: its code
    int64_t lParam = 0;
    bool sent = false;  // the sender waits for the answer
    bool copyData = false;
    uint64_t dwData = 0;
    std::string data;  // copy-data bytes
    pid_t senderPid = 0;
};

class MessageWindow {
public:
    // The answer to a sent message; ignored for posted ones.
    using Handler = std::function<int64_t(const WindowMessage&)>;

    MessageWindow() = default;
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Creates the endpoint and starts the message thread. False (logged)
    // when the folder or the socket cannot be made.
    bool Create(const StdString& className, const StdString& title, Handler handler);
    // Stops the thread and removes the endpoint; messages not yet handled
    // are dropped (their senders fail).
    void Destroy();
    // Takes the window out of the folder and the local table at once (no
    // new message reaches it); Destroy still stops the thread.
    void Unpublish();
    WindowHandle Handle() const { return m_handle; }
    bool SetTitle(const StdString& title);
    // Publishes whether the window this endpoint stands for is on the
    // screen (plat::IsWindowVisible); before Create it sets what Create
    // publishes. A window that never calls it counts as visible.
    bool SetVisible(bool visible);

    // Calls the handler directly when the caller runs on the thread of the
    // local window it addresses (a window sending to itself); false
    // otherwise.
    static bool DispatchOnOwnThread(WindowHandle window, const WindowMessage& message, int64_t* result);

private:
    void Loop();
    void HandleConnection(int fd);
    bool WriteRecord();

    WindowHandle m_handle = 0;
    std::string m_dir;
    StdString m_className;
    StdString m_title;
    bool m_visibilityKnown = false;
    bool m_visible = false;
    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// A handle of the message-window id space held without an endpoint. The
// window layer's child windows, reached only inside their process, take
// their handles from here, so that one handle names one window on the
// machine; a message to one from another process fails as for a window
// that is gone.
class ReservedHandle {
public:
    ReservedHandle() = default;
    ~ReservedHandle() { Release(); }
    ReservedHandle(const ReservedHandle&) = delete;
    ReservedHandle& operator=(const ReservedHandle&) = delete;

    // A new handle; false (logged) when the folder or the socket cannot be
    // made. A handle held already is kept.
    bool Reserve();
    void Release();
    WindowHandle Handle() const { return m_handle; }

private:
    WindowHandle m_handle = 0;
    int m_fd = -1;
    std::string m_path;
};

}  // namespace plat
