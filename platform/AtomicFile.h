// The one way the system replaces a file it keeps (registries, archives,
// lists, configuration): write a temporary file in the same folder, flush it
// to disk, rename it over the old one. A crash leaves the old file or the
// new one, never half of one. Folders built elsewhere (index folders) are
// swapped in whole the same way.
#pragma once

#include <cstddef>
#include <string>

// Replaces path with data. The folder must exist. False (errno set) on any
// failure; the old file is then untouched and no temporary file is left.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// WriteFileAtomic with the new file's permissions given (a file other
// programs read, whatever the old file's were).
bool WriteFileAtomic(const std::string& path, const std::string& data, unsigned int mode);

// WriteFileAtomic for a file that must be new: the whole file appears under
// path only when nothing had that name; false with errno EEXIST when
// something had (it is left as it was), and no temporary file is left.
// durable false: a file handed to another program, which reads it at once,
// and of no use after a crash: it still appears whole, but is not flushed
// to disk.
bool WriteNewFileAtomic(const std::string& path, const std::string& data, bool durable = true);

// WriteFileAtomic for output made piece by piece: the pieces go into an
// unnamed file in the target's folder, and the target is replaced only by
// Commit. A writer that is killed, fails, or is dropped without Commit
// leaves the target as it was (and a missing target missing).
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    // Drops an uncommitted file.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The folder must exist. The new file keeps the old file's permissions,
    // else 0644. False (errno set) when no file can be made there.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // The permission bits the file gets in place of those Open chose (a
    // program's launcher is executable from the moment it is named).
    bool SetPermissions(unsigned int mode);
    // false: Commit names the file whole but does not wait for the disk
    // (see WriteNewFileAtomic).
    void SetDurable(bool durable) { m_durable = durable; }
    // False once any write has failed; the later calls then do nothing and
    // Commit fails.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Flushes the file to disk and renames it over the target. False (errno
    // set) after any failure; the target is then untouched and nothing is
    // left. The writer is closed either way.
    bool Commit();
    // Commit for a new file: the target is named only when nothing has its
    // name (else false with EEXIST, the existing entry untouched).
    bool CommitNew();
    // Drops the file; the target stays as it was.
    void Abandon();

private:
    bool Flush();
    bool Finish(bool replace);

    int m_fd = -1;
    std::string m_path;
    std::string m_dir;
    std::string m_tmpName;  // set when the file had to be made with a name
    bool m_named = false;
    bool m_failed = false;
    bool m_durable = true;
    int m_errno = 0;
    std::string m_buffer;
};

// Puts the finished folder newDir in place of targetDir (same file system)
// so that targetDir names the old complete folder or the new one at every
// moment: the two are exchanged in one step (renameat2 RENAME_EXCHANGE), or
// newDir is renamed when targetDir does not exist; the old folder, then at
// newDir's path, is deleted afterwards. Where the file system refuses the
// exchange, the old folder is renamed aside (targetDir + ".old") first; a
// swap interrupted there is finished by the next call for the same target,
// which puts the old folder back before it swaps. The caller owns newDir's
// path: a killed call can leave the old folder's rest there. Trailing "/"
// are ignored. False (errno set) when nothing was swapped; both folders are
// then as they were.
bool ReplaceDirAtomic(const std::string& newDir, const std::string& targetDir);

// Tests: makes ReplaceDirAtomic behave as on a file system without the
// exchange.
void SetDirExchangeRefusedForTest(bool refused);
