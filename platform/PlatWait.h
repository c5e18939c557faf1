// Results and constants shared by the waits on threads and processes.
#pragma once

namespace plat {

enum class WaitResult {
    kSignalled,  // the thread or process has ended
    kTimeout,
    kFailed,  // nothing to wait for (no handle) or a system error
};

// Wait without a time limit.
constexpr int kInfinite = -1;
// The exit code reported while a thread or process still runs.
constexpr unsigned int kStillActive = 259;

}  // namespace plat
