#include "platform/ZipFile.h"

#include <algorithm>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/AtomicFile.h"
#include "platform/PlatFile.h"
#include "utils/core/Log.h"

namespace {
const char kSource[] = "platform/ZipFile";

// The end record of an archive without entries.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

bool IsLinkAttributes(zip_t* z, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Reads an open entry to its end, handing each piece to put(data, size);
// false on a read error or when put fails.
template <class Put>
bool ReadEntry(zip_file_t* in, Put put) {
    char buf[65536];
    for (;;) {
        zip_int64_t n = zip_fread(in, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!put(buf, static_cast<size_t>(n))) return false;
    }
}
}  // namespace

ZipFile::~ZipFile() {
    Close();
}

bool ZipFile::Open(const std::string& path) {
    Close();
    int error = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!m_zip) return false;
    m_writable = false;
    m_path = path;
    return true;
}

bool ZipFile::Close() {
    if (!m_zip) return false;
    bool ok = true;
    // libzip removes an archive closed without entries; the empty archive
    // written by Create stays instead.
    if (m_writable && zip_get_num_entries(m_zip, 0) > 0) {
        if (zip_close(m_zip) != 0) {
            Log::Write(Log::kError, kSource, __LINE__, "zip[%s] write failed: %s", m_path.c_str(), zip_strerror(m_zip));
            zip_discard(m_zip);
            ok = false;
        }
    } else {
        zip_discard(m_zip);
    }
    m_zip = nullptr;
    m_writable = false;
    m_path.clear();
    return ok;
}

bool ZipFile::Create(const std::string& path) {
    Close();
    if (!WriteFileAtomic(path, kEmptyArchive)) return false;
    int error = 0;
    m_zip = zip_open(path.c_str(), 0, &error);
    if (!m_zip) return false;
    m_writable = true;
    m_path = path;
    return true;
}

bool ZipFile::AddFile(const std::string& entryName, const std::string& sourcePath) {
    // A missing source would only fail at Close and lose the whole archive.
    if (!m_zip || !m_writable || entryName.empty() || !plat::IsFile(sourcePath)) return false;
    zip_source_t* source = zip_source_file_create(sourcePath.c_str(), 0, -1, nullptr);
    if (!source) return false;
    if (zip_file_add(m_zip, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

bool ZipFile::AddFolder(const std::string& entryName, const std::string& folderPath) {
    if (!m_zip || !m_writable || !plat::IsDir(folderPath)) return false;
    std::string prefix = entryName.empty() ? std::string() : plat::AppendSlash(entryName);
    if (!prefix.empty() && zip_name_locate(m_zip, prefix.c_str(), ZIP_FL_ENC_RAW) < 0 &&
        zip_dir_add(m_zip, prefix.c_str(), ZIP_FL_ENC_GUESS) < 0)
        return false;
    // Folders first, then files, each in name order, so an archive of the
    // same folder comes out the same; links are followed as the existence
    // checks follow them, other kinds of entry are left out.
    std::string dir = plat::AppendSlash(folderPath);
    std::vector<std::pair<bool, std::string>> entries;  // (is a file, name)
    if (!plat::ForEachEntry(dir, [&](const std::string& name) {
            if (plat::IsDir(dir + name))
                entries.emplace_back(false, name);
            else if (plat::IsFile(dir + name))
                entries.emplace_back(true, name);
            return true;
        }))
        return false;
    std::sort(entries.begin(), entries.end());
    for (const auto& [isFile, name] : entries) {
        bool ok = isFile ? AddFile(prefix + name, dir + name) : AddFolder(prefix + name, dir + name);
        if (!ok) return false;
    }
    return true;
}

bool ZipFile::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    // A drive name ("C:...") is absolute on the systems archives come from.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        if (name.compare(start, i - start, "..") == 0 && i - start == 2) return false;
        start = i + 1;
    }
    return true;
}

int64_t ZipFile::Locate(const std::string& entryName) const {
    if (!m_zip || entryName.empty()) return -1;
    return zip_name_locate(m_zip, entryName.c_str(), ZIP_FL_ENC_RAW);
}

bool ZipFile::EntryNameIs(int64_t index, const std::string& entryName) const {
    if (!m_zip || index < 0) return false;
    const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    return name && entryName == name;
}

int64_t ZipFile::LocateReadable(const std::string& entryName) const {
    int64_t index = Locate(entryName);
    if (index < 0) return -1;
    if (!IsSafeEntryName(entryName) || IsLinkAttributes(m_zip, static_cast<zip_uint64_t>(index))) {
        Log::Write(Log::kWarning, kSource, __LINE__, "zip[%s] entry [%s] refused: it would leave its target folder",
                   m_path.c_str(), entryName.c_str());
        return -1;
    }
    return index;
}

bool ZipFile::ExtractTo(int64_t index, const std::string& entryName, const std::string& targetDir) {
    std::string target = plat::AppendSlash(targetDir) + plat::SlashPath(entryName);
    if (target.back() == '/') return plat::MakeDirs(target);
    std::string dir = plat::DirPart(target);
    if (!plat::IsDir(dir) && !plat::MakeDirs(dir)) return false;
    zip_file_t* in = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!in) return false;
    // An old file or link at the target is replaced, never written through.
    unlink(target.c_str());
    FILE* out = fopen(target.c_str(), "wb");
    bool ok = out && ReadEntry(in, [out](const char* data, size_t n) { return fwrite(data, 1, n, out) == n; });
    if (out && fclose(out) != 0) ok = false;
    zip_fclose(in);
    return ok;
}

bool ZipFile::UnzipAll(const std::string& targetDir) {
    if (!m_zip || targetDir.empty()) return false;
    bool ok = true;
    zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) {
            ok = false;
            continue;
        }
        int64_t index = LocateReadable(name);
        if (index != i || !ExtractTo(index, name, targetDir)) ok = false;
    }
    return ok;
}

bool ZipFile::UnzipFile(const std::string& entryName, const std::string& targetDir) {
    int64_t index = LocateReadable(entryName);
    return index >= 0 && !targetDir.empty() && ExtractTo(index, entryName, targetDir);
}

bool ZipFile::UnzipToMemory(const std::string& entryName, std::string& out) {
    out.clear();
    int64_t index = LocateReadable(entryName);
    if (index < 0) return false;
    zip_file_t* in = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!in) return false;
    bool ok = ReadEntry(in, [&out](const char* data, size_t n) {
        out.append(data, n);
        return true;
    });
    zip_fclose(in);
    if (!ok) out.clear();
    return ok;
}

int ZipFile::GetItemCount() const {
    return m_zip ? static_cast<int>(zip_get_num_entries(m_zip, 0)) : 0;
}

std::vector<std::string> ZipFile::GetItemNames() const {
    std::vector<std::string> names;
    int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.push_back(name ? name : "");
    }
    return names;
}

int64_t ZipFile::GetItemSize(const std::string& entryName) const {
    return SizeAt(Locate(entryName));
}

int64_t ZipFile::SizeAt(int64_t index) const {
    if (!m_zip || index < 0) return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
    return static_cast<int64_t>(st.size);
}

void ZipFile::SplitEntryName(const std::string& entryName, std::string& folder, std::string& file) {
    size_t slash = entryName.rfind('/');
    folder = slash == std::string::npos ? std::string() : entryName.substr(0, slash + 1);
    file = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
}
