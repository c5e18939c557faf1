// The connections a server does not serve because it serves as many as its
// bound already. They cost no thread: one thread polls them all, reads what
// each sends for a moment, answers it with the refusal and closes it. A
// connection whose bytes begin with one of the heads given (the system's
// own calls, which a flood of other connections must not starve) is handed
// back to the server instead, with all of them; one whose bytes can no
// longer become one is answered at once.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>

#include "utils/HSocket.h"
#include "utils/task/HEvent.h"
#include "utils/task/HThread.h"

class RefusedConnections {
public:
    // A connection held this long without the whole of a head given is
    // refused; a refused one is read off this long, then closed.
    static constexpr int kHeadWaitMs = 2000;
    static constexpr int kLingerMs = 1000;
    // Held at once; beyond, the oldest is answered and closed at once.
    static constexpr size_t kMaxHeld = 256;

    // handOver takes a connection whose bytes began with one of the heads
    // (every byte received given with it); false leaves it to be refused.
    using HandOver = std::function<bool(SocketHandle s, const std::string& received)>;
    RefusedConnections(std::string refusal, std::vector<std::string> admittedHeads, HandOver handOver);
    ~RefusedConnections();
    RefusedConnections(const RefusedConnections&) = delete;
    RefusedConnections& operator=(const RefusedConnections&) = delete;

    // Takes the connection over (its thread starts with the first one).
    void Add(SocketHandle s);
    // Closes every connection held and ends the thread; later ones are
    // closed as they come.
    void Stop();

private:
    struct Held;
    void Run();
    // One round: takes the new connections, waits for bytes or the first
    // deadline, decides. False once stopped.
    bool Poll();
    // Reads what came and decides; false when it is no longer held.
    bool Attend(Held& held, bool readable, std::chrono::steady_clock::time_point now);
    // True when the bytes may still become one of the admitted heads.
    bool MayBeAdmitted(const std::string& received) const;
    // True when they begin with one: what follows its blank line belongs
    // to it (the shell's stop request has a body).
    bool IsAdmitted(const std::string& received) const;
    // Hands it over or answers it; false when it was handed over.
    bool Decide(Held& held);
    // Answers it unless it was, and closes it.
    void Close(const Held& held);
    void LogRefusals(bool force);

    const std::string m_refusal;
    const std::vector<std::string> m_admittedHeads;
    const HandOver m_handOver;
    std::mutex m_lock;
    std::vector<SocketHandle> m_incoming;  // under m_lock
    bool m_bStopped = false;               // under m_lock
    HThread::Handle m_thread;              // under m_lock
    HEvent m_wake{false, false};
    // The poll thread's own: the connections it holds, its poll list and
    // receive block, the refusals not yet logged.
    std::vector<Held> m_held;
    std::vector<pollfd> m_polled;
    std::vector<char> m_block;
    int m_nUnlogged = 0;
    int64_t m_nLastLogMs = 0;
};
