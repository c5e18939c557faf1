// The midnight re-verification: a thread whose first check falls on the
// next local midnight (or after "time.connect.zero" ms when that is a
// positive number) and that then checks again after the same delay each
// time. Any signal ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "KeldoVell/src/dao/ConnectTimer.h"

class GlobalFun;
class TimeConnectDao;

class ConnectZeroDao {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static ConnectZeroDao* GetInstance();
    // The object when it was made, else null (the shell's end makes none).
    static ConnectZeroDao* Existing();
    // clock: where the delay reads the time (the system's when empty).
    ConnectZeroDao(TimeConnectDao* verifier, GlobalFun* global, Clock clock = Clock());

    // The delay to the next local midnight, or the configured one.
    void ComputeDelay();
    int32_t GetInterval() const { return m_nInterval; }
    void Start();
    void Stop();

private:
    void Run();

    TimeConnectDao* m_pVerifier;
    GlobalFun* m_pGlobal;
    Clock m_clock;
    std::atomic<int32_t> m_nInterval{86400000};
    ConnectTimer m_timer;
};
