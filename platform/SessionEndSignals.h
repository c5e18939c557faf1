// The end of the desktop session and the terminal's stop keys (SIGTERM,
// SIGHUP, SIGINT) as events a program handles in its own time, on a thread
// it chooses, instead of being ended where it stands. The signal handler
// only writes the signal's number into a pipe (nothing else is safe in a
// signal handler); the program reads the pipe: a thread of the watcher
// below, or its own loop polling SessionEndSignalFd.
//
// The signals are caught, not blocked: programs started afterwards get the
// default actions (a caught signal's handler is reset by exec), so a child
// such as the server still ends by SIGTERM. A signal the program was
// started to ignore (nohup's SIGHUP) stays ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "platform/MessageEndpoint.h"

namespace plat {

// Catches the three signals (once; again after UninstallSessionEndSignals).
// False (logged) when the pipe cannot be made; the signals then keep their
// actions.
bool InstallSessionEndSignals();
// Gives the three signals the actions they had before again. Signals caught
// before stay in the pipe to be taken.
void UninstallSessionEndSignals();
// Readable while a caught signal waits to be taken; -1 before the first
// install.
int SessionEndSignalFd();
// Takes the oldest caught signal without waiting: its number, 0 when none
// waits. Signals that arrive faster than they are taken may be merged.
int TakeSessionEndSignal();

// Runs a handler for each of the three signals on a thread of its own.
// Only one watcher (or one loop of the program's) may take the signals.
class SessionEndWatcher {
public:
    using Handler = std::function<void(int signal)>;

    SessionEndWatcher() = default;
    // Stop.
    ~SessionEndWatcher();
    SessionEndWatcher(const SessionEndWatcher&) = delete;
    SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

    // Catches the signals and starts the thread, which calls the handler
    // with each signal's number, one after the other. False when it runs
    // already or the signals cannot be caught.
    bool Start(Handler handler);
    // Start with a handler that posts message (wParam the signal's number,
    // lParam 0) to the window: its own thread then does what the message
    // does, as for the same message from anywhere else.
    bool StartPosting(WindowHandle window, uint32_t message);
    // Ends the thread (a handler that runs is finished first) and gives the
    // signals their earlier actions again. Not from inside the handler.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void Loop();

    Handler m_handler;
    int m_stopFds[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace plat
