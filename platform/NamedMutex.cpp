#include "platform/NamedMutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileRangeLock.h"
#include "platform/MessageEndpoint.h"
#include "utils/core/Log.h"

namespace plat {

namespace {

const char kSuffix[] = ".mutex";
constexpr size_t kMaxFileName = 255;
// The byte every handle locks.
constexpr uint64_t kHandleByte = 0;
// A creation that keeps meeting files the last holder removes gives up.
constexpr int kMaxAttempts = 100;

bool IsPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A regular file of this user (a link is never followed: O_NOFOLLOW).
bool IsOurFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// The descriptor's file is the one the path names now.
bool IsStillNamed(int fd, const std::string& path) {
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int OpenMutexFile(const std::string& path, bool create) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (!IsOurFile(fd)) {
        LOG_ERROR("mutex file [%s] is no file of this user", path.c_str());
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

std::string MutexPath(const std::string& name) {
    const std::string file = NamedMutex::FileName(name);
    if (file.empty()) {
        LOG_ERROR("mutex name [%s] refused", name.c_str());
        return std::string();
    }
    const std::string dir = msgwire::GetEndpointDir();
    return dir.empty() ? std::string() : dir + file;
}

}  // namespace

NamedMutex::~NamedMutex() {
    Close();
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept {
    *this = std::move(other);
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        Close();
        m_alreadyExisted = other.m_alreadyExisted;
        m_name = std::move(other.m_name);
        m_path = std::move(other.m_path);
        m_fd = other.m_fd.exchange(-1);
    }
    return *this;
}

std::string NamedMutex::FileName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsPlain(c) || (c == '.' && i > 0)) {
            file.push_back(static_cast<char>(c));
        } else {
            file.push_back('%');
            file.push_back(kHex[c >> 4]);
            file.push_back(kHex[c & 15]);
        }
    }
    if (file.empty() || file.size() + sizeof kSuffix - 1 > kMaxFileName) return std::string();
    return file + kSuffix;
}

bool NamedMutex::Create(const std::string& name, bool* alreadyExisted) {
    Close();
    const std::string path = MutexPath(name);
    if (path.empty()) return false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int fd = OpenMutexFile(path, true);
        if (fd < 0) {
            LOG_ERROR("mutex [%s] cannot be opened, error %d", path.c_str(), errno);
            return false;
        }
        // The exclusive probe and its change into the handle's shared lock
        // are one lock each: between them nobody else gets the byte, so of
        // two creators only one probe succeeds. A probe that fails meets a
        // handle, a creator in its probe, or the last holder removing the file.
        bool existed = false;
        bool locked = LockFileRange(fd, kHandleByte, 1, RangeLock::kExclusive, false);
        if (locked) {
            locked = LockFileRange(fd, kHandleByte, 1, RangeLock::kShared, false);
        } else if (errno == EAGAIN) {
            existed = true;
            locked = LockFileRange(fd, kHandleByte, 1, RangeLock::kShared, true);
        }
        if (!locked) {
            LOG_ERROR("mutex [%s] cannot be locked, error %d", path.c_str(), errno);
            close(fd);
            return false;
        }
        // The last holder removes the file under its exclusive lock: a lock
        // taken on a file no longer named is worth nothing, so start again.
        if (!IsStillNamed(fd, path)) {
            close(fd);
            continue;
        }
        m_alreadyExisted = existed;
        m_name = name;
        m_path = path;
        m_fd = fd;
        if (alreadyExisted) *alreadyExisted = existed;
        return true;
    }
    LOG_ERROR("mutex [%s] keeps being removed while it is opened", path.c_str());
    return false;
}

void NamedMutex::Close() {
    const int fd = m_fd.exchange(-1);
    if (fd < 0) return;
    // The exclusive lock is had only when no other handle is open; holding
    // it, the file is removed before anybody else can lock it.
    if (LockFileRange(fd, kHandleByte, 1, RangeLock::kExclusive, false) && IsStillNamed(fd, m_path))
        unlink(m_path.c_str());
    close(fd);
}

bool NamedMutex::IsHeld(const std::string& name) {
    const std::string path = MutexPath(name);
    if (path.empty()) return false;
    const int fd = OpenMutexFile(path, false);
    if (fd < 0) return false;
    bool locked = false;
    const bool asked = IsFileRangeLockedByOthers(fd, kHandleByte, 1, RangeLock::kExclusive, &locked);
    close(fd);
    return asked && locked;
}

}  // namespace plat
