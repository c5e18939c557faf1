// Work of one request spread over a few helper threads the process keeps:
// the highlighted texts of a result page's hits are made side by side, so
// that one search alone does not wait for them one after another.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) ... work(count - 1), each once, on the calling thread and on
// those of the process's helper threads that are free meanwhile (there are
// at most three; none on a machine of one core), and returns when every
// call begun has returned. The calls run in no set order. The first
// exception a call throws is thrown here once every call begun has ended;
// the calls not begun by the time it was caught are left out.
void ParallelFor(size_t count, const std::function<void(size_t)>& work);
