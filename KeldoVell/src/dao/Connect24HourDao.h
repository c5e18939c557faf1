// The interval re-verification: a thread that probes the verification
// server once, then runs one check of the verifier every interval
// (86400000 ms, or "time.connect.interval" when that is a positive number).
// A login restarts the interval; the shell's end stops the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "KeldoVell/src/dao/ConnectTimer.h"

class GlobalFun;
class TimeConnectDao;

class Connect24HourDao {
public:
    static constexpr int32_t kDefaultIntervalMs = 86400000;

    static Connect24HourDao* GetInstance();
    // The object when it was made, else null (the shell's end makes none).
    static Connect24HourDao* Existing();
    Connect24HourDao(TimeConnectDao* verifier, GlobalFun* global);

    // The interval from the texts.
    void ReadInterval();
    int32_t GetInterval() const { return m_nInterval; }
    // The interval a text gives: a positive number, else the default.
    static int32_t IntervalFromText(const std::string& text, int32_t fallback = kDefaultIntervalMs);
    void Start();
    // A login: the wait starts again with a full interval.
    void Restart();
    void Stop();

private:
    void Run();

    TimeConnectDao* m_pVerifier;
    GlobalFun* m_pGlobal;
    std::atomic<int32_t> m_nInterval{kDefaultIntervalMs};
    ConnectTimer m_timer;
};
