// Zip archives over libzip: open for reading, create and add files and
// folders, unpack everything, one entry or one entry into memory, and look
// entries up by name. Paths are narrow system text; entry names are the
// bytes stored in the archive.
//
// Entries are read and unpacked by name only when the name stays inside
// the target: an absolute name, a drive name, a ".." part or a symbolic
// link entry is refused and logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip;

class ZipFile {
public:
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
    // Starts a new, empty archive at the path (replacing an old one on
    // Close); false when it cannot be created.
    bool Create(const std::string& path);
    // Stores the file under the entry name (replacing an entry of that name).
    bool AddFile(const std::string& entryName, const std::string& sourcePath);
    // Stores the folder's tree under entryName + "/".
    bool AddFolder(const std::string& entryName, const std::string& folderPath);

    // Unpacks every entry below the folder; refused entries are skipped and
    // make the result false.
    bool UnzipAll(const std::string& targetDir);
    // Unpacks one entry to targetDir + its name.
    bool UnzipFile(const std::string& entryName, const std::string& targetDir);
    bool UnzipToMemory(const std::string& entryName, std::string& out);

    bool IsOpen() const { return m_zip != nullptr; }
    int GetItemCount() const;
    std::vector<std::string> GetItemNames() const;
    // Uncompressed size; -1 when there is no such entry.
    int64_t GetItemSize(const std::string& entryName) const;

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
    bool ExtractTo(int64_t index, const std::string& entryName, const std::string& targetDir);
    static void SplitEntryName(const std::string& entryName, std::string& folder, std::string& file);

    zip* m_zip = nullptr;
    bool m_writable = false;
    std::string m_path;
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
