// Zip archives over libzip: open for reading, create and add files, texts
// and folders, unpack everything, one entry to a named file, one entry into
// memory whole or piece by piece, and look entries up by name. Paths are
// narrow system text; entry names are the bytes stored in the archive.
//
// Entries are read and unpacked by name only when the name stays inside
// the target: an absolute name, a drive name, a ".." part or a symbolic
// link entry is refused and logged.
//
// The bytes an entry unpacks to are counted as they come, never taken from
// the archive's headers: an entry that gives more than its declared size,
// more than kMaxRatio times its stored size once past kRatioFloor, or more
// than the unpacking total the caller set, stops with ZipLimitException
// before the excess is written, and what it wrote is removed. Nothing is
// sized from what the headers declare: reads into memory grow with the
// bytes that come, and an entry that gives fewer or more bytes than its
// headers declare fails when its end is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;
struct zip_file;

// A failed unpacking of one entry; what() is the reason text the package
// reader logs.
class ZipException : public std::runtime_error {
public:
    explicit ZipException(const std::string& reason) : std::runtime_error(reason) {}
    std::string GetReason() const { return what(); }
};

// The refusal of an entry by the bounds on unpacking.
class ZipLimitException : public ZipException {
public:
    using ZipException::ZipException;
};

class ZipFile {
public:
    static constexpr uint64_t kMaxRatio = 200;
    static constexpr uint64_t kRatioFloor = uint64_t(1) << 20;
    // The most a whole entry read into memory may hold.
    static constexpr size_t kMaxMemoryEntry = size_t(64) << 20;
    static constexpr uint64_t kNoLimit = ~uint64_t(0);

    ZipFile() = default;
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // Opens an existing archive for reading; false when it is missing or
    // not a zip archive.
    bool Open(const std::string& path);
    // Ends reading, or writes a created archive (through a temporary file
    // renamed over it). The files added must still exist at this point.
    bool Close();
    // Drops a created archive without writing it (the old file stays), or
    // ends reading.
    void Discard();
    // Starts a new, empty archive at the path (replacing an old one on
    // Close); false when its folder is missing or not writable.
    bool Create(const std::string& path);
    // Stores the file under the entry name (replacing an entry of that name).
    bool AddFile(const std::string& entryName, const std::string& sourcePath);
    // Stores the bytes under the entry name (replacing an entry of that name).
    bool AddData(const std::string& entryName, const std::string& data);
    // Stores the folder's tree under entryName + "/".
    bool AddFolder(const std::string& entryName, const std::string& folderPath);

    // The total bytes the unpacking into files from now on may write
    // (UnzipFile, UnzipAll); kNoLimit by default.
    void SetUnpackLimit(uint64_t bytes) { m_unpackLeft = bytes; }

    // Unpacks every entry below the folder; refused entries are skipped and
    // make the result false. An entry beyond the bounds ends the unpacking
    // there (logged).
    bool UnzipAll(const std::string& targetDir);
    // Writes the entry to the file targetPath (its folders created), through
    // a temporary name beside it and a rename, so the file is the old one or
    // the whole entry, and a link at the target is replaced, never written
    // through. Throws ZipException with the reason on any failure (missing
    // or refused entry, read or write error).
    // An entry beyond the bounds throws ZipLimitException, and the target
    // stays as it was.
    void UnzipFile(const std::string& entryName, const std::string& targetPath);
    // The whole entry; false (out empty, *reason set) when it is missing,
    // refused, unreadable, beyond the bounds or larger than maxBytes.
    bool UnzipToMemory(const std::string& entryName, std::string& out, size_t maxBytes = kMaxMemoryEntry,
                       std::string* reason = nullptr);
    // Reads an entry piece by piece into the caller's buffer: each call puts
    // the next up to size bytes into buffer and their number into filled;
    // true while more of the entry follows, false with its last piece. The
    // first call for an entry, and the first after its last piece, start at
    // its beginning. index is the entry's index from GetFileSize (-1: looked
    // up by name). Throws ZipException when the entry is missing, refused or
    // cannot be read, or gives other bytes than its headers declare (a
    // buffer is never to be sized from them).
    bool UnzipFileToMemory(const std::string& entryName, int index, char* buffer, size_t size, size_t& filled);
    // The entry from its start to its end in pieces of at most pieceBytes,
    // each handed to take(data, size, last) as it unpacks; false when take
    // answered false (reading stops there). Throws as UnzipFileToMemory.
    bool ReadPieces(const std::string& entryName, int index, size_t pieceBytes,
                    const std::function<bool(const char*, size_t, bool)>& take);
    // The whole entry into out, which grows with the bytes as they unpack;
    // false (out empty) when it declares or gives more than maxBytes. Throws
    // as UnzipFileToMemory.
    bool UnzipFileToString(const std::string& entryName, int index, std::string& out, size_t maxBytes);

    bool IsFileExist(const std::string& entryName) const { return Locate(entryName) >= 0; }
    // Empty when what the entry's headers declare is within the bounds on
    // unpacking (or there is no such entry), else the reason.
    std::string CheckEntryBounds(const std::string& entryName) const;

    bool IsOpen() const { return m_zip != nullptr; }
    int GetItemCount() const;
    // The name of the entry at the index (0 to GetItemCount() - 1) as
    // stored; empty for an index outside the archive.
    std::string GetZipItemFileName(int index) const;
    std::vector<std::string> GetItemNames() const;
    // Uncompressed size; -1 when there is no such entry.
    int64_t GetItemSize(const std::string& entryName) const;
    // Size and index of an entry; both -1 when there is no such entry.
    int64_t GetFileSize(const std::string& entryName, int& index) const;

    // Size and index of an entry, through the two caches its caller keeps
    // (they outlive this object and are archived with the library):
    //   folders: folder path inside the archive ("" or ending in "/") ->
    //            folder index;
    //   files:   key {nDirIndex, lpFileName} -> value {nIndex, nSize}.
    // A cached entry is used when it still names the same entry; an entry
    // found in the archive is recorded in both caches. -1 (index -1) when
    // the entry does not exist.
    template <class FolderCache, class FileCache>
    int64_t GetFileSize(const std::string& entryName, int& index, FolderCache& folders, FileCache& files);

    // False for names that would leave the folder they are unpacked into.
    static bool IsSafeEntryName(const std::string& name);

private:
    int64_t Locate(const std::string& entryName) const;
    bool EntryNameIs(int64_t index, const std::string& entryName) const;
    // Uncompressed size of the entry at the index; -1 when unknown.
    int64_t SizeAt(int64_t index) const;
    // The entry's index when it may be read, else -1 (missing or refused,
    // refusals logged).
    int64_t LocateReadable(const std::string& entryName) const;
    // Writes the entry at the index to the file through a temporary name;
    // an empty text, or the reason it failed (overLimit: by the bounds).
    std::string ExtractTo(int64_t index, const std::string& targetPath, bool& overLimit);
    // The bytes counted against the entry's bounds: the declared and the
    // stored size, and the budget to charge (none when null).
    struct EntryMeter {
        int64_t declared = -1;
        int64_t stored = -1;
        uint64_t* budget = nullptr;
        uint64_t taken = 0;
        // Empty while what the headers declare is within the bounds.
        std::string Check() const;
        // Empty while n more bytes stay within the bounds.
        std::string Take(size_t n);
    };
    EntryMeter MeterFor(int64_t index, uint64_t* budget) const;
    void EndPiece();
    static void SplitEntryName(const std::string& entryName, std::string& folder, std::string& file);

    zip* m_zip = nullptr;
    bool m_writable = false;
    std::string m_path;
    // The entry being read piece by piece.
    zip_file* m_piece = nullptr;
    int64_t m_pieceIndex = -1;
    uint64_t m_pieceLeft = 0;
    uint64_t m_unpackLeft = kNoLimit;
};

template <class FolderCache, class FileCache>
int64_t ZipFile::GetFileSize(const std::string& entryName, int& index, FolderCache& folders, FileCache& files) {
    std::string folder, file;
    SplitEntryName(entryName, folder, file);
    typename FileCache::key_type key{};
    key.lpFileName = file;
    auto f = folders.find(folder);
    if (f != folders.end()) {
        key.nDirIndex = f->second;
        auto it = files.find(key);
        if (it != files.end() && (!m_zip || EntryNameIs(it->second.nIndex, entryName))) {
            index = static_cast<int>(it->second.nIndex);
            return static_cast<int64_t>(it->second.nSize);
        }
    }
    int64_t found = Locate(entryName);
    int64_t size = SizeAt(found);
    if (found < 0 || size < 0) {
        index = -1;
        return -1;
    }
    if (f == folders.end()) {
        // A new folder gets the next unused index.
        typename FolderCache::mapped_type next = 0;
        for (const auto& entry : folders)
            if (entry.second >= next) next = entry.second + 1;
        f = folders.emplace(folder, next).first;
    }
    key.nDirIndex = f->second;
    typename FileCache::mapped_type value{};
    value.nIndex = static_cast<decltype(value.nIndex)>(found);
    value.nSize = static_cast<decltype(value.nSize)>(size);
    files[key] = value;
    index = static_cast<int>(found);
    return size;
}
