// The connections a server does not serve because it serves as many as its
// bound already. They cost no thread: one thread polls them all, reads what
// each sends for a moment, answers it with the refusal and closes it. A
// connection whose bytes are exactly one of the heads given (the system's
// own calls, which a flood of other connections must not starve) is handed
// back to the server instead; one whose bytes can no longer become one is
// answered at once.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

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

    // handOver takes a connection whose bytes were one of the heads (the
    // bytes given with it); false leaves it to be refused.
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
    // True when the bytes may still become one of the admitted heads.
    bool MayBeAdmitted(const std::string& received) const;
    bool IsAdmitted(const std::string& received) const;
    // Hands it over or answers it; false when it was handed over.
    bool Decide(Held& held);
    void LogRefusals(bool force);

    const std::string m_refusal;
    const std::vector<std::string> m_admittedHeads;
    const HandOver m_handOver;
    std::mutex m_lock;
    std::vector<SocketHandle> m_incoming;  // under m_lock
    bool m_bStopped = false;               // under m_lock
    HThread::Handle m_thread;              // under m_lock
    HEvent m_wake{false, false};
    // The refusals not yet logged (the poll thread's own).
    int m_nUnlogged = 0;
    int64_t m_nLastLogMs = 0;
};
