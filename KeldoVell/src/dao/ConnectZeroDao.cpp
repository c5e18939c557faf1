/*
 * Runs a connection check on a thread of its own, first at the next local midnight or after a
 * configured delay. Start hands Run to the timer; Run computes the delay and then alternates
 * between the timer's wait and the verifier's Check until Stop or another signal ends the loop.
 */
#include "KeldoVell/src/dao/ConnectZeroDao.h"

#include <ctime>

#include "KeldoVell/src/dao/Connect24HourDao.h"
#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

namespace {
const int64_t kDayMs = 86400000;
}  // namespace

ConnectZeroDao* ConnectZeroDao::GetInstance() {
    return Singleton<ConnectZeroDao>::GetInstance(TimeConnectDao::GetInstance(), GlobalFun::GetInstance());
}

ConnectZeroDao* ConnectZeroDao::Existing() {
    return Singleton<ConnectZeroDao>::Peek();
}

ConnectZeroDao::ConnectZeroDao(TimeConnectDao* verifier, GlobalFun* global, Clock clock)
    : m_pVerifier(verifier), m_pGlobal(global), m_clock(std::move(clock)) {}

void ConnectZeroDao::ComputeDelay() {
    const auto now = m_clock ? m_clock() : std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // At 23:59:30.250 local time this is 86370250, which leaves 29750 ms of kDayMs as the fallback
    // delay.
    const int64_t sinceMidnight = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + ms;
    m_nInterval = Connect24HourDao::IntervalFromText(WideToGbk(m_pGlobal->GetText(u"time.connect.zero")),
                                                     static_cast<int32_t>(kDayMs - sinceMidnight));
}

void ConnectZeroDao::Start() {
    m_timer.Start([this] { Run(); });
}

void ConnectZeroDao::Stop() {
    m_timer.Stop();
}

void ConnectZeroDao::Run() {
    // Computed once, on the timer's thread and before the first wait; the later waits reuse
    // m_nInterval.
    ComputeDelay();
    while (m_timer.Wait(m_nInterval) == ConnectTimer::Wake::kElapsed) m_pVerifier->Check(m_timer.AbortFlag());
}
