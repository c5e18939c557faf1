// A folder made read-only while the object lives: nothing in it can be
// added, renamed or removed. Permissions do not bind the superuser, so for
// it the folder is made immutable instead. Ok() is false when neither can
// be done here (a file system without the flag).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : m_folder(folder) {
        if (geteuid() == 0) {
            m_immutable = SetImmutable(true);
            m_ok = m_immutable;
        } else {
            m_ok = chmod(folder.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyFolder() {
        if (m_immutable) SetImmutable(false);
        if (geteuid() != 0) chmod(m_folder.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool SetImmutable(bool on) const {
        const int fd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    std::string m_folder;
    bool m_immutable = false;
    bool m_ok = false;
};
