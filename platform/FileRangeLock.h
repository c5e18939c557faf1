// Locks on byte ranges of a file, held by an open file description (the
// open() that made the descriptor), not by the process: two opens of one
// file in one process exclude each other as two processes do, every
// descriptor duplicated from one open shares its locks, and the locks go
// when the last of those descriptors is closed, also when the process is
// killed. The range may lie beyond the end of the file (a range of a file
// used only for its locks); offsets are 64-bit.
//
// The programs that must not run twice at once (the shell and the download
// assistant lock one range of the same file), and the named mutexes, lock
// through these calls.
#pragma once

#include <cstdint>

namespace plat {

enum class RangeLock {
    kShared,     // several holders at once; excludes kExclusive
    kExclusive,  // one holder; excludes both
};

// Takes the lock on length bytes from offset (length 0: from offset on
// without end) for the open file description of fd, replacing in one step
// what that description held on the range (shared becomes exclusive or the
// other way round, nobody else gets in between). The descriptor must be
// open for reading (kShared) or writing (kExclusive). With wait false a
// range another description holds in the way fails at once with errno
// EAGAIN; with wait true the call waits until it is free. False with errno
// set on failure (EINVAL for a range past the largest offset); what the
// description held before is then unchanged.
bool LockFileRange(int fd, uint64_t offset, uint64_t length, RangeLock kind, bool wait);

// Lets go of what the description of fd holds on the range; true also when
// it held nothing there.
bool UnlockFileRange(int fd, uint64_t offset, uint64_t length);

// Whether another open file description holds a lock on the range that a
// lock of this kind would meet (the description of fd itself never
// counts); false with errno set when it cannot be asked.
bool IsFileRangeLockedByOthers(int fd, uint64_t offset, uint64_t length, RangeLock kind, bool* locked);

}  // namespace plat
