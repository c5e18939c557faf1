/*
 * Repeats a server check at an interval on a thread of its own. Run probes once, takes the
 * interval from the texts and then loops on the timer, whose answer decides between checking,
 * waiting anew and ending. The timer's abort flag goes into each verifier call.
 */
#include "KeldoVell/src/dao/Connect24HourDao.h"

#include <cerrno>
#include <cstdlib>

#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

Connect24HourDao* Connect24HourDao::GetInstance() {
    return Singleton<Connect24HourDao>::GetInstance(TimeConnectDao::GetInstance(), GlobalFun::GetInstance());
}

Connect24HourDao* Connect24HourDao::Existing() {
    return Singleton<Connect24HourDao>::Peek();
}

Connect24HourDao::Connect24HourDao(TimeConnectDao* verifier, GlobalFun* global)
    : m_pVerifier(verifier), m_pGlobal(global) {}

int32_t Connect24HourDao::IntervalFromText(const std::string& text, int32_t fallback) {
    // strtoll alone would take -5 or 12abc, so only digits are let through. With errno showing
    // overflow, 60000 is taken, while 0 and 2147483648 (one above INT32_MAX) give the fallback.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    errno = 0;
    const long long value = strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value <= 0 || value > INT32_MAX) return fallback;
    return static_cast<int32_t>(value);
}

void Connect24HourDao::ReadInterval() {
    m_nInterval = IntervalFromText(WideToGbk(m_pGlobal->GetText(u"time.connect.interval")));
}

void Connect24HourDao::Start() {
    m_timer.Start([this] { Run(); });
}

void Connect24HourDao::Restart() {
    Log::Write(Log::kInfo, "src/dao/Connect24HourDao.cpp", __LINE__, "Connect24HourDao::Restart");
    m_timer.Restart();
}

void Connect24HourDao::Stop() {
    m_timer.Stop();
}

void Connect24HourDao::Run() {
    // 1.
    m_pVerifier->ProbeServer(m_timer.AbortFlag());
    ReadInterval();
    // 2.
    for (;;) {
        switch (m_timer.Wait(m_nInterval)) {
            // The next wait begins only when the check has returned, so its duration adds to the
            // interval.
            case ConnectTimer::Wake::kElapsed: m_pVerifier->Check(m_timer.AbortFlag()); break;
            case ConnectTimer::Wake::kRestart: break;
            case ConnectTimer::Wake::kStop: return;
        }
    }
}
