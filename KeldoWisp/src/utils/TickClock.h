// KeldoWisp's tick count: milliseconds of the monotonic clock as a 64-bit
// number, so it never wraps. Tests move it forward (the retry rule's pauses
// are minutes long) without waiting.
#pragma once

#include <cstdint>

namespace wisp {

uint64_t GetTickCount();
// Test seam: every later GetTickCount reads this many milliseconds more.
void AdvanceTickCount(uint64_t ms);
// Test seam: while frozen the count moves by AdvanceTickCount alone, so a
// test's steps are exactly its own and never the time a loaded machine
// took between them; thawed, it follows the clock again (and never goes
// back).
void FreezeTickCount(bool frozen);

}  // namespace wisp
