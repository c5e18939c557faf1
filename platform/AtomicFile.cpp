/*
 * Replaces files and folders whole. An AtomicFileWriter takes Open, then Write calls, then Commit
 * or CommitNew: the data gathers in a buffer, goes to an unnamed or temporarily named file in the
 * target's folder, and gets the target's name only in Finish. A failed write is remembered and
 * makes the later steps fail, and errno is carried past the cleanup so that callers can report the
 * cause. ReplaceDirAtomic works apart from the writer and swaps folders by one exchange or by two
 * renames.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatFile.h"

namespace {

// Pieces are gathered up to this size before they go to the file.
constexpr size_t kWriteBuffer = 64 * 1024;

std::atomic<bool> g_exchangeRefused{false};

// An unnamed file in the folder (O_TMPFILE): a writer killed before the file
// is named leaves nothing behind. -1 where the file system has no such files.
int OpenUnnamed(const std::string& dir) {
    return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
}

// Gives the unnamed file a temporary name beside the target.
bool NameUnnamed(int fd, const std::string& path, std::string& tmpName) {
    char proc[64];
    // This entry is a symbolic link to the open file, so linkat below has to follow it, and the
    // descriptor must still be open.
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".tmp%d.%d", static_cast<int>(getpid()), attempt);
        tmpName = path + suffix;
        if (linkat(AT_FDCWD, proc, AT_FDCWD, tmpName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        // A taken name only means another try: after "a.ini.tmp4711.0" comes "a.ini.tmp4711.1", up
        // to 100 names.
        if (errno != EEXIST) return false;
    }
    return false;
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives the current folder.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Makes the renames in the folder durable.
void SyncDir(const std::string& dir) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

std::string WithoutTrailingSlashes(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// lstat does not follow links, so a dangling link still counts as an entry that occupies the name.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

bool AtomicFileWriter::Open(const std::string& path) {
    // Reopening drops an uncommitted file first; otherwise its descriptor and temporary name would
    // be left behind.
    Abandon();
    m_path = path;
    m_dir = FolderOf(path);
    m_failed = false;
    m_errno = 0;
    m_buffer.clear();
    struct stat st {};
    bool hadOld = stat(path.c_str(), &st) == 0;
    m_fd = OpenUnnamed(m_dir);
    m_named = false;
    if (m_fd < 0) {
        // Without unnamed files the file has a name from the start; m_named tells Finish to skip
        // the naming and the cleanup to unlink it.
        m_tmpName = path + ".tmpXXXXXX";
        m_fd = mkostemp(m_tmpName.data(), O_CLOEXEC);
        if (m_fd < 0) return false;
        m_named = true;
    }
    // Keep the old file's permissions when there is one.
    fchmod(m_fd, hadOld ? (st.st_mode & 07777) : 0644);
    return true;
}

bool AtomicFileWriter::SetPermissions(unsigned int mode) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return fchmod(m_fd, static_cast<mode_t>(mode & 07777)) == 0;
}

bool AtomicFileWriter::Flush() {
    if (m_buffer.empty()) return true;
    if (!plat::WriteAllFd(m_fd, m_buffer.data(), m_buffer.size())) {
        m_failed = true;
        m_errno = errno;
        return false;
    }
    m_buffer.clear();
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_failed) {
        errno = m_errno;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // Pieces gather up to 65536 bytes. With 60000 held, a piece of 10000 flushes them and starts
    // the buffer anew; a piece of 100000 flushes them and goes straight to the file, so the order
    // of the bytes is kept.
    if (m_buffer.size() + size <= kWriteBuffer) {
        m_buffer.append(bytes, size);
        return true;
    }
    if (!Flush()) return false;
    if (size <= kWriteBuffer) {
        m_buffer.assign(bytes, size);
        return true;
    }
    if (!plat::WriteAllFd(m_fd, bytes, size)) {
        m_failed = true;
        m_errno = errno;
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    return Finish(true);
}

bool AtomicFileWriter::CommitNew() {
    return Finish(false);
}

// The order matters: a durable file's data is synced before the target's name moves to it, or a
// crash could leave that name on an incomplete file.
bool AtomicFileWriter::Finish(bool replace) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    bool ok = !m_failed && Flush() && (!m_durable || fsync(m_fd) == 0);
    int saved = m_failed ? m_errno : errno;
    if (ok && !m_named) {
        // linkat cannot replace an existing entry, so the file gets a temporary name here and the
        // rename below does the replacing.
        ok = NameUnnamed(m_fd, m_path, m_tmpName);
        m_named = ok;
        saved = errno;
    }
    // A write error may show only at close; an earlier failure keeps its own errno.
    if (close(m_fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    m_fd = -1;
    // A link fails on a name that is taken, where a rename would replace it.
    if (ok && (replace ? rename(m_tmpName.c_str(), m_path.c_str()) : link(m_tmpName.c_str(), m_path.c_str())) != 0) {
        ok = false;
        saved = errno;
    }
    // After link the file has two names; dropping the temporary one leaves the target in place.
    if (ok && !replace) unlink(m_tmpName.c_str());
    if (!ok) {
        if (m_named) unlink(m_tmpName.c_str());
        m_named = false;
        m_buffer.clear();
        errno = saved;
        return false;
    }
    m_named = false;
    if (m_durable) SyncDir(m_dir);
    return true;
}

void AtomicFileWriter::Abandon() {
    if (m_fd < 0) return;
    // The destructor comes through here after a failed Write in WriteFileAtomic, whose caller
    // still wants that errno.
    int saved = errno;
    close(m_fd);
    m_fd = -1;
    if (m_named) unlink(m_tmpName.c_str());
    m_named = false;
    m_buffer.clear();
    errno = saved;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    AtomicFileWriter writer;
    if (!writer.Open(path)) return false;
    // A large text goes to the file in one write, as before.
    return writer.Write(data) && writer.Commit();
}

bool WriteFileAtomic(const std::string& path, const std::string& data, unsigned int mode) {
    AtomicFileWriter writer;
    return writer.Open(path) && writer.SetPermissions(mode) && writer.Write(data) && writer.Commit();
}

bool WriteNewFileAtomic(const std::string& path, const std::string& data, bool durable) {
    AtomicFileWriter writer;
    // Open leaves this setting alone, so it can be made beforehand.
    writer.SetDurable(durable);
    return writer.Open(path) && writer.Write(data) && writer.CommitNew();
}

void SetDirExchangeRefusedForTest(bool refused) {
    g_exchangeRefused = refused;
}

bool ReplaceDirAtomic(const std::string& newDir, const std::string& targetDir) {
    const std::string source = WithoutTrailingSlashes(newDir);
    const std::string target = WithoutTrailingSlashes(targetDir);
    // Built from the trimmed path: "/d/idx/" gives "/d/idx.old" beside the target, not ".old"
    // inside it.
    const std::string aside = target + ".old";
    const std::string parent = FolderOf(target);
    // A swap interrupted after the old folder went aside: put it back, so
    // the target is whole again before anything else happens.
    if (Exists(aside)) {
        // When both exist, the new folder had already taken the target's name and only the old one
        // is left to delete.
        if (!Exists(target) && rename(aside.c_str(), target.c_str()) != 0) return false;
        RemoveTree(aside);
    }
    struct stat st {};
    if (stat(source.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (!Exists(target)) {
        if (rename(source.c_str(), target.c_str()) != 0) return false;
        SyncDir(parent);
        return true;
    }
    if (!g_exchangeRefused) {
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            // The old folder now lies at the source path. The exchange is synced before that
            // folder is deleted.
            SyncDir(parent);
            RemoveTree(source);
            return true;
        }
        // These errors mean the exchange is not supported, and the two renames below take over;
        // another error ends the call with nothing swapped.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    }
    if (rename(target.c_str(), aside.c_str()) != 0) return false;
    if (rename(source.c_str(), target.c_str()) != 0) {
        int saved = errno;
        // The target has no folder at this moment, so the old one goes back before the failure is
        // reported.
        rename(aside.c_str(), target.c_str());
        errno = saved;
        return false;
    }
    SyncDir(parent);
    RemoveTree(aside);
    return true;
}
