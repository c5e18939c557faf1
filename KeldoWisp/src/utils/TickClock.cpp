#include "KeldoWisp/src/utils/TickClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint64_t> g_advance{0};
}

uint64_t wisp::GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           g_advance.load(std::memory_order_relaxed);
}

void wisp::AdvanceTickCount(uint64_t ms) {
    g_advance.fetch_add(ms, std::memory_order_relaxed);
}
