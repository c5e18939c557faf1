/*
 * Takes an exclusive byte-range lock on a file in the program's temp folder and returns the open
 * descriptor; the caller holds the lock for as long as it keeps that descriptor.
 */
#include "utils/VellWispFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileRangeLock.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"

int LockVellWispFile(const std::string& programFolder) {
    const std::string dir = programFolder + "temp/";
    if (!HFile::IsDirExist(dir)) HFile::CreateDirs(dir);
    const std::string path = dir + "vell_wisp_file";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Write(Log::kWarning, __FILE__, __LINE__, "LockRunFile: open [%s] failed, error %d", path.c_str(), errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size == 0) plat::WriteAllFd(fd, "lockfile", 8);
    if (!plat::LockFileRange(fd, kVellWispLockStart, kVellWispLockLength, plat::RangeLock::kExclusive, false)) {
        // Without the range the descriptor is no use to the caller, so it must not stay open.
        close(fd);
        return -1;
    }
    return fd;
}
