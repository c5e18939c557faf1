#include "platform/FileRangeLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/types.h>

namespace plat {

namespace {

static_assert(sizeof(off_t) == 8, "range locks need 64-bit offsets");

// The record for the range; false (EINVAL) when it does not fit an off_t.
bool MakeRecord(uint64_t offset, uint64_t length, short type, struct flock* record) {
    const uint64_t largest = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    // The last byte of the range must be an offset too.
    if (offset > largest || (length > 0 && length - 1 > largest - offset)) {
        errno = EINVAL;
        return false;
    }
    memset(record, 0, sizeof *record);  // l_pid must be 0 for description locks
    record->l_type = type;
    record->l_whence = SEEK_SET;
    record->l_start = static_cast<off_t>(offset);
    record->l_len = static_cast<off_t>(length);
    return true;
}

bool SetRecord(int fd, uint64_t offset, uint64_t length, short type, bool wait) {
    struct flock record;
    if (!MakeRecord(offset, length, type, &record)) return false;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &record) == 0) return true;
        if (errno == EINTR) continue;
        // Both answers for "held by another" mean the same here.
        if (errno == EACCES) errno = EAGAIN;
        return false;
    }
}

}  // namespace

bool LockFileRange(int fd, uint64_t offset, uint64_t length, RangeLock kind, bool wait) {
    return SetRecord(fd, offset, length, kind == RangeLock::kExclusive ? F_WRLCK : F_RDLCK, wait);
}

bool UnlockFileRange(int fd, uint64_t offset, uint64_t length) {
    return SetRecord(fd, offset, length, F_UNLCK, false);
}

bool IsFileRangeLockedByOthers(int fd, uint64_t offset, uint64_t length, RangeLock kind, bool* locked) {
    struct flock record;
    if (!MakeRecord(offset, length, kind == RangeLock::kExclusive ? F_WRLCK : F_RDLCK, &record)) return false;
    if (fcntl(fd, F_OFD_GETLK, &record) != 0) return false;
    *locked = record.l_type != F_UNLCK;
    return true;
}

}  // namespace plat
