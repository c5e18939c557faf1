#include "utils/RefusedConnections.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

#include "utils/core/Log.h"

namespace {
const char* const kRefusedSource = "src/utils/RefusedConnections";
using Clock = std::chrono::steady_clock;
// Refusals in a burst are logged together, at most once in this time.
constexpr int64_t kLogEveryMs = 1000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The answer fits an empty socket buffer: sent without waiting, or not at all.
void SendNow(SocketHandle s, const std::string& bytes) {
    ssize_t n;
    do n = send(s, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
}
}  // namespace

struct RefusedConnections::Held {
    SocketHandle s;
    Clock::time_point end;
    std::string received;
    bool answered = false;
};

RefusedConnections::RefusedConnections(std::string refusal, std::vector<std::string> admittedHeads, HandOver handOver)
    : m_refusal(std::move(refusal)), m_admittedHeads(std::move(admittedHeads)), m_handOver(std::move(handOver)) {}

RefusedConnections::~RefusedConnections() {
    Stop();
}

void RefusedConnections::Add(SocketHandle s) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Without the memory to hold it, it is refused here and now.
        try {
            if (!m_bStopped && !m_thread) {
                m_thread = HThread::CreateThread([this]() -> unsigned int {
                    Run();
                    return 0;
                });
            }
            if (!m_bStopped && m_thread) {
                m_incoming.push_back(s);
                s = kInvalidSocket;
            }
        } catch (const std::exception&) {
        }
    }
    if (s != kInvalidSocket) {
        SendNow(s, m_refusal);
        HSocket::CloseSocket(s);
        return;
    }
    m_wake.Set();
}

void RefusedConnections::Stop() {
    HThread::Handle thread;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bStopped = true;
        thread = m_thread;
    }
    m_wake.Set();
    if (thread) HThread::WaitForThread(thread);
    std::lock_guard<std::mutex> g(m_lock);
    for (SocketHandle s : m_incoming) HSocket::CloseSocket(s);
    m_incoming.clear();
}

bool RefusedConnections::MayBeAdmitted(const std::string& received) const {
    for (const std::string& head : m_admittedHeads)
        if (head.compare(0, received.size(), received) == 0) return true;
    return false;
}

bool RefusedConnections::IsAdmitted(const std::string& received) const {
    for (const std::string& head : m_admittedHeads)
        if (received.compare(0, head.size(), head) == 0) return true;
    return false;
}

bool RefusedConnections::Decide(Held& held) {
    if (IsAdmitted(held.received) && m_handOver(held.s, held.received)) return false;
    SendNow(held.s, m_refusal);
    // The peer reads the answer before the close instead of a reset for
    // bytes left unread.
    shutdown(held.s, SHUT_WR);
    held.answered = true;
    held.end = Clock::now() + std::chrono::milliseconds(kLingerMs);
    ++m_nUnlogged;
    return true;
}

void RefusedConnections::Close(const Held& held) {
    if (!held.answered) {
        SendNow(held.s, m_refusal);
        ++m_nUnlogged;
    }
    HSocket::CloseSocket(held.s);
}

void RefusedConnections::LogRefusals(bool force) {
    if (m_nUnlogged == 0) return;
    const int64_t now = NowMs();
    if (!force && now - m_nLastLogMs < kLogEveryMs) return;
    Log::Write(Log::kWarning, kRefusedSource, __LINE__,
               "%d connection(s) refused: the server serves as many connections as its bound", m_nUnlogged);
    m_nUnlogged = 0;
    m_nLastLogMs = now;
}

void RefusedConnections::Run() {
    for (;;) {
        // Out of memory (for a connection's bytes, the poll's list, the
        // hand-over): the connection being decided is refused and closed, or
        // every one held when no single one was, and the loop goes on.
        try {
            if (!Poll()) break;
        } catch (const std::exception& e) {
            for (const Held& h : m_held) Close(h);
            m_held.clear();
            Log::Write(Log::kError, kRefusedSource, __LINE__, "connections refused by an error: %s", e.what());
        }
    }
    for (const Held& h : m_held) HSocket::CloseSocket(h.s);
    m_held.clear();
    LogRefusals(true);
}

bool RefusedConnections::Poll() {
    m_block.resize(HSocket::kRecvBlock + 1);
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_bStopped) return false;
        for (SocketHandle s : m_incoming) {
            // Full: the oldest goes, so that a flood of silent
            // connections cannot keep a system call from being read.
            if (m_held.size() >= kMaxHeld) {
                Close(m_held.front());
                m_held.erase(m_held.begin());
            }
            try {
                m_held.push_back(Held{s, Clock::now() + std::chrono::milliseconds(kHeadWaitMs), std::string()});
            } catch (const std::exception& e) {
                Close(Held{s, {}, {}});
                Log::Write(Log::kError, kRefusedSource, __LINE__, "connection refused by an error: %s", e.what());
            }
        }
        m_incoming.clear();
    }
    m_polled.assign(1, pollfd{m_wake.Descriptor(), POLLIN, 0});
    Clock::time_point next = Clock::time_point::max();
    for (const Held& h : m_held) {
        m_polled.push_back(pollfd{h.s, POLLIN, 0});
        next = std::min(next, h.end);
    }
    int timeoutMs = -1;
    if (!m_held.empty())
        timeoutMs = static_cast<int>(
            std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
    if (m_nUnlogged > 0 && (timeoutMs < 0 || timeoutMs > kLogEveryMs)) timeoutMs = static_cast<int>(kLogEveryMs);
    if (poll(m_polled.data(), m_polled.size(), timeoutMs) < 0 && errno != EINTR) {
        Log::Write(Log::kError, kRefusedSource, __LINE__, "poll error:[%d]", errno);
        HThread::Sleep(50);
    }
    if (m_polled[0].revents) m_wake.Wait(0);
    const Clock::time_point now = Clock::now();
    size_t kept = 0;
    for (size_t i = 0; i < m_held.size(); ++i) {
        Held& h = m_held[i];
        bool keep;
        try {
            keep = Attend(h, m_polled[i + 1].revents != 0, now);
        } catch (const std::exception& e) {
            Close(h);
            keep = false;
            Log::Write(Log::kError, kRefusedSource, __LINE__, "connection refused by an error: %s", e.what());
        }
        if (keep) m_held[kept++] = std::move(h);
    }
    m_held.resize(kept);
    LogRefusals(false);
    return true;
}

bool RefusedConnections::Attend(Held& h, bool readable, std::chrono::steady_clock::time_point now) {
    bool closed = false;
    if (readable) {
        ssize_t n = recv(h.s, m_block.data(), HSocket::kRecvBlock, MSG_DONTWAIT);
        if (n > 0 && !h.answered) h.received.append(m_block.data(), static_cast<size_t>(n));
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    if (!h.answered && (closed || now >= h.end || !MayBeAdmitted(h.received) || IsAdmitted(h.received)) &&
        !Decide(h))
        return false;
    if (h.answered && (closed || now >= h.end)) {
        HSocket::CloseSocket(h.s);
        return false;
    }
    return true;
}
