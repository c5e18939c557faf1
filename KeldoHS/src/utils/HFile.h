// Narrow-path file and folder helpers, plus a small owner of one file
// stream for reading text line by line and writing UTF-8 text.
//
// Paths are narrow system text (UTF-8 on Linux) with "/" separators. A "\"
// is an ordinary character of a Linux name: only ToSlashPath (and the
// operations documented as using it) turns Windows-form input into "/"
// form. Operations report failure through their results and never log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class HFile {
public:
    HFile() = default;
    // Closes a stream its user forgot to close.
    ~HFile();
    HFile(const HFile&) = delete;
    HFile& operator=(const HFile&) = delete;

    // --- existence, size and time ---
    static bool IsFileExist(const std::string& path);          // a regular file (links followed)
    static bool IsDirExist(const std::string& path);           // false for an empty path
    static bool IsPathExist(const std::string& path);          // any kind of entry (links followed)
    static bool IsLink(const std::string& path);               // a symbolic link itself (trailing "/" ignored)
    static int64_t GetFileSize(const std::string& path);       // -1 when unreadable
    static int64_t GetFileWriteTime(const std::string& path);  // seconds since 1970 UTC, 0 when missing
    // What a file's content was read from: a file rewritten within the same
    // second still differs in nanoseconds or size, a file put in its place
    // in its identity.
    struct FileStamp {
        int64_t seconds = 0;
        long nanoseconds = 0;
        int64_t size = -1;
        uint64_t device = 0, inode = 0;
        bool operator==(const FileStamp& o) const {
            return seconds == o.seconds && nanoseconds == o.nanoseconds && size == o.size && device == o.device &&
                   inode == o.inode;
        }
    };
    // The stamp of a regular file (links followed); false for anything else.
    static bool GetFileStamp(const std::string& path, FileStamp& stamp);
    // The stamp of the open file: what is read through the descriptor,
    // whatever the path names meanwhile.
    static bool GetFileStamp(int fd, FileStamp& stamp);
    // Total free bytes of the file system holding the path (statvfs: free
    // blocks times fragment size, not the caller's quota); 0 on failure.
    static uint64_t GetFreeBytes(const std::string& path);
    // Test seam: while set, GetFreeBytes answers through the probe instead
    // of the file system (null puts the file system back).
    using FreeBytesProbe = uint64_t (*)(const std::string& path);
    static void SetFreeBytesProbe(FreeBytesProbe probe);
    // True when, after keeping 3 MB back, the file system of the path has
    // room for the needed bytes. False for an empty path.
    static bool HasFreeSpace(const std::string& path, uint64_t needed);
    // The reserve rule of HasFreeSpace on a known free count.
    static bool IsEnoughFreeSpace(uint64_t freeBytes, uint64_t needed);
    static constexpr uint64_t kFreeSpaceReserve = 0x300000;
    // Whole file below 2 GB read and tested with IsUtf8Text up to the first
    // zero byte.
    static bool IsUtf8File(const std::string& path);
    // Adds the owner's write permission (clears a read-only mark); every
    // other permission bit stays, so a private 0600 file is never widened.
    // False when the entry is missing or its mode cannot be changed.
    static bool SetWritable(const std::string& path);

    // --- folders and trees ---
    static bool MakeDir(const std::string& path);  // one folder
    // Creates the folder and every missing parent; true when it exists after.
    static bool CreateDirs(const std::string& path);
    static bool CopyFile(const std::string& source, const std::string& target);
    // Both folders end with "/". A symbolic link inside the tree is copied as
    // a link, never followed.
    static bool CopyDir(const std::string& source, const std::string& target);
    // Deletes the folder with its whole tree. Symbolic links are removed as
    // links; what they point to is left alone.
    static bool DeleteDir(const std::string& dir);
    static bool IsDirEmpty(const std::string& dir);
    static int CountFiles(const std::string& dir);
    // Bytes of the regular files directly in the folder (links followed, no
    // sub-folders); 0 for a missing folder.
    static uint64_t GetDirSize(const std::string& dir);
    // Sorted full paths: folders (with a trailing "/") before files, each
    // group in natural order. Hidden entries are dot-files; Linux has no
    // system attribute, so includeSystem changes nothing. extList is a
    // space-separated list of extensions without dots (empty: all files).
    static std::vector<std::string> ListDir(const std::string& dir, bool includeSystem, bool includeHidden,
                                            const StdString& extList);
    static bool IsExtInList(const std::string& path, const StdString& extList);
    // Listing order: a folder before a file, else natural order.
    static bool ComparePaths(const std::string& a, const std::string& b);
    // Natural order (digit runs compared as numbers, letters case-blind);
    // texts equal in that order are told apart by ordinal order, so only
    // identical texts give 0.
    static int CompareLogical(const StdString& a, const StdString& b);
    // $TMPDIR (when absolute) or /tmp, with a trailing "/".
    static std::string GetTempDir();
    // The folder the user chose in the desktop's folder chooser, made
    // absolute and checked to exist; empty when cancelled, timed out or not a
    // folder. A byte of a name that is no UTF-8 text comes as the lone
    // surrogate U+DC00 + byte (CanConvertToGbk refuses it). The owner
    // window plays no part here.
    static StdString ChooseFolder(uint32_t ownerWindow, const StdString& title, const StdString& initialFolder);
    // How long the chooser waits for the user.
    static constexpr int kChooseFolderTimeoutMs = 5 * 60 * 1000;

    // --- path text (nothing touches the disk unless stated) ---
    static std::string ToSlashPath(const std::string& path);  // every "\" to "/"
    static std::string AppendSlash(const std::string& path);
    static std::string GetDirPart(const std::string& path);   // before the last "/"
    static std::string GetFileName(const std::string& path);  // after the last "/"
    // Trailing "/" removed, then up to and including the last "/"; empty when
    // none is left or it is the first character.
    static std::string GetParentDir(const std::string& path);
    static std::string GetExistingParentDir(const std::string& path);  // checks the disk
    static std::string GetLastDirName(const std::string& path);
    static std::string GetNameOrDrive(const std::string& path);
    // The mount point of an absolute path ("/" or e.g. "/mnt/data"; checks
    // the disk for the deepest existing part); for the Windows drive form the
    // drive ("C:"); empty for a relative path.
    static std::string GetDriveRoot(const std::string& path);
    // Narrow paths are system text (UTF-8 on Linux), so both decode UTF-8.
    static StdString GetFileExtFromGbk(const std::string& path);
    static StdString GetFileExtFromUtf8(const std::string& path);
    static StdString GetFileNameFromUtf8(const std::string& path);

    // --- confinement ---
    // The path that `relative` names under the folder `base`, with symbolic
    // links resolved, when it stays inside `base` (base itself included);
    // empty otherwise. Every path built from request or package input goes
    // through here. `relative` is already decoded; an empty, absolute or
    // drive name, a NUL or a ".." part is refused before the disk is asked.
    // Parts that do not exist are kept as written, so a name inside a
    // package file ("jscss.zip" as base) is confined the same way; a link
    // that leads nowhere is refused (a later write would go through it).
    // `inside` receives the part below the resolved base ("/"-separated).
    static std::string ResolveUnder(const std::string& base, const std::string& relative,
                                    std::string* inside = nullptr);
    // The same for a base that is a real path already (absolute, without
    // links, "." or ".." parts, as realpath gives it): for a caller that
    // resolves its own folder once and then many names below it.
    static std::string ResolveUnderReal(const std::string& realBase, const std::string& relative,
                                        std::string* inside = nullptr);
    // A name that stands for one entry of a folder: not empty, "." or "..",
    // and without "/", "\" or NUL.
    static bool IsPlainFileName(const std::string& name);

    // --- file content and the stream owner ---
    static size_t ReadToBuffer(const std::string& path, char* buffer, size_t count);
    bool Open(const std::string& path, const char* mode);
    // One line of at most 4095 bytes (line feed kept when it fits), decoded
    // from UTF-8; false at end of file, on a read error or with no stream.
    bool ReadLine(StdString& out);
    // The text as UTF-8 without terminator; bytes written.
    size_t WriteString(const StdString& text);
    // Closes and forgets the stream; false when none is held.
    bool Close();

private:
    FILE* m_fp = nullptr;
};

// Whether a wide path can be used in narrow form. Narrow paths are UTF-8
// on Linux, which holds every character; only a lone surrogate cannot be
// written.
bool CanConvertToGbk(const StdString& text);
