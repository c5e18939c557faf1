// Waits for what another thread or process does: asks `done` every few
// milliseconds until it holds or the time runs out, and gives its last
// answer, so that the test asserts on the state, never on the time taken.
// Every wait gets at least a minute: a loaded machine may make a test
// slower, never red, and a wait that holds returns as soon as it does.
#pragma once

#include <chrono>
#include <thread>

// How long a test waits for a process it killed to be reaped: the kill
// always ends it, but on a loaded machine the system may take seconds to
// tear down a large (sanitized) process; the wait returns at its end.
constexpr int kProcessEndMs = 60000;

template <class Done>
bool Eventually(Done done, int timeoutMs = 5000) {
    constexpr int kLeastMs = 60000;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < kLeastMs ? kLeastMs : timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}
