#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatFile.h"

namespace {
// An unnamed file in the folder (O_TMPFILE): a writer killed before the file
// is named leaves nothing behind. -1 where the file system has no such files.
int OpenUnnamed(const std::string& dir) {
    return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
}

// Gives the unnamed file a temporary name beside the target.
bool NameUnnamed(int fd, const std::string& path, std::string& tmpName) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".tmp%d.%d", static_cast<int>(getpid()), attempt);
        tmpName = path + suffix;
        if (linkat(AT_FDCWD, proc, AT_FDCWD, tmpName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}
}  // namespace

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    bool hadOld = stat(path.c_str(), &st) == 0;
    std::string tmpl;
    bool named = false;
    int fd = OpenUnnamed(dir);
    if (fd < 0) {
        tmpl = path + ".tmpXXXXXX";
        fd = mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return false;
        named = true;
    }
    // Keep the old file's permissions when there is one.
    fchmod(fd, hadOld ? (st.st_mode & 07777) : 0644);
    bool ok = plat::WriteAllFd(fd, data.data(), data.size()) && fsync(fd) == 0;
    if (ok && !named) {
        ok = NameUnnamed(fd, path, tmpl);
        named = ok;
    }
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        if (named) unlink(tmpl.c_str());
        errno = saved;
        return false;
    }
    // Make the rename itself durable.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}
