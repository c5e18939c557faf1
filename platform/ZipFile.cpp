/*
 * Reads and writes zip archives through libzip, with one archive open at a time, either read-only
 * (Open) or for writing (Create). Added entries are only noted at first; the archive is written by
 * Close, and Discard drops it. Extraction goes through LocateReadable, which refuses names and
 * links that lead out of the target folder, and through an EntryMeter, which holds the unpacked
 * bytes against the declared size, a ratio and a shared budget. UnzipFileToMemory instead keeps an
 * entry open between calls, and whatever closes the archive or starts another read must call
 * EndPiece first.
 */
#include "platform/ZipFile.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/AtomicFile.h"
#include "platform/PlatFile.h"
#include "utils/core/Log.h"

namespace {
const char kZipFileSource[] = "platform/ZipFile";

// The end record of an archive without entries.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Unix systems keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type bits
// 0xA000 mean a symbolic link. Attributes that cannot be read count as no link.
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
    // Reading until zip_fread returns 0 also makes libzip check the entry's checksum, which comes
    // out as a read error.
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

// Whatever was open is closed first, which writes out an archive under creation. A failed Open
// therefore leaves no archive open.
bool ZipFile::Open(const std::string& path) {
    Close();
    int error = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!m_zip) return false;
    m_writable = false;
    m_path = path;
    return true;
}

// False when nothing was open, as well as when writing failed. The piece is ended first because
// its handle belongs to the archive about to go.
bool ZipFile::Close() {
    EndPiece();
    if (!m_zip) return false;
    bool ok = true;
    if (m_writable && zip_get_num_entries(m_zip, 0) > 0) {
        // A failed zip_close leaves the archive open, so it must still be discarded to free it.
        if (zip_close(m_zip) != 0) {
            Log::Write(Log::kError, kZipFileSource, __LINE__, "zip[%s] write failed: %s", m_path.c_str(), zip_strerror(m_zip));
            zip_discard(m_zip);
            ok = false;
        }
    } else {
        zip_discard(m_zip);
        // libzip writes no archive without entries; the empty one is ours.
        if (m_writable && !WriteFileAtomic(m_path, kEmptyArchive)) {
            Log::Write(Log::kError, kZipFileSource, __LINE__, "zip[%s] write failed: %s", m_path.c_str(), strerror(errno));
            ok = false;
        }
    }
    m_zip = nullptr;
    m_writable = false;
    m_path.clear();
    return ok;
}

// Gives up an archive under creation without writing it; the file at its path stays as it was.
void ZipFile::Discard() {
    EndPiece();
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_writable = false;
    m_path.clear();
}

bool ZipFile::Create(const std::string& path) {
    Close();
    // The old archive stays until Close writes the new one in its place.
    std::string dir = path.find('/') == std::string::npos ? std::string(".") : plat::DirPart(path);
    // An empty folder part means that the file lies directly in the root folder.
    if (dir.empty()) dir = "/";
    // These checks bring out early what would otherwise fail only when Close writes the archive.
    if (path.empty() || path.back() == '/' || !plat::IsDir(dir) || access(dir.c_str(), W_OK) != 0) return false;
    int error = 0;
    m_zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_zip) return false;
    m_writable = true;
    m_path = path;
    return true;
}

// libzip reads the source when Close writes the archive, so the file must stay in place and
// unchanged until then. An entry of the same name is replaced.
bool ZipFile::AddFile(const std::string& entryName, const std::string& sourcePath) {
    // A missing source would only fail at Close and lose the whole archive.
    if (!m_zip || !m_writable || entryName.empty() || !plat::IsFile(sourcePath)) return false;
    zip_source_t* source = zip_source_file_create(sourcePath.c_str(), 0, -1, nullptr);
    if (!source) return false;
    if (zip_file_add(m_zip, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
        // The archive takes over the source only when the add succeeds; after a failure it is
        // still ours to free.
        zip_source_free(source);
        return false;
    }
    return true;
}

// The bytes are copied, so data may change or go away as soon as this returns.
bool ZipFile::AddData(const std::string& entryName, const std::string& data) {
    if (!m_zip || !m_writable || entryName.empty()) return false;
    // libzip keeps the bytes until Close and frees them itself; an empty
    // entry has no bytes (libzip would not free a zero-length buffer).
    void* copy = nullptr;
    if (!data.empty()) {
        copy = malloc(data.size());
        if (!copy) return false;
        memcpy(copy, data.data(), data.size());
    }
    zip_source_t* source = zip_source_buffer(m_zip, copy, data.size(), copy ? 1 : 0);
    if (!source) {
        // No source took the copy over, so it is freed here. After a failed add below, freeing the
        // source frees the copy with it.
        free(copy);
        return false;
    }
    if (zip_file_add(m_zip, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

// Calls itself for subfolders. An empty entryName puts the folder's contents at the top of the
// archive, with no entry for the folder itself. After a failure, what was added so far stays in
// the archive, and the caller decides between Close and Discard.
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
    // false sorts before true, which puts the folders ahead of the files.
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
    // Runs one step past the end so that the last part is checked too. In "a/../b" the second part
    // spans 2 to 4 and is refused, while "a..b" is a single part and passes. Backslashes separate
    // parts as well.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        if (name.compare(start, i - start, "..") == 0 && i - start == 2) return false;
        start = i + 1;
    }
    return true;
}

// Names are compared by their raw stored bytes, with no change of encoding. The result is -1 when
// no archive is open or no entry has the name.
int64_t ZipFile::Locate(const std::string& entryName) const {
    if (!m_zip || entryName.empty()) return -1;
    return zip_name_locate(m_zip, entryName.c_str(), ZIP_FL_ENC_RAW);
}

// Lets a caller's index serve as a shortcut: it is used when the entry there still has the
// expected name, and the readers search by name otherwise.
bool ZipFile::EntryNameIs(int64_t index, const std::string& entryName) const {
    if (!m_zip || index < 0) return false;
    const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    return name && entryName == name;
}

// Gives -1 for a refused entry as for a missing one; callers that must tell them apart ask Locate
// first.
int64_t ZipFile::LocateReadable(const std::string& entryName) const {
    int64_t index = Locate(entryName);
    if (index < 0) return -1;
    if (!IsSafeEntryName(entryName) || IsLinkAttributes(m_zip, static_cast<zip_uint64_t>(index))) {
        Log::Write(Log::kWarning, kZipFileSource, __LINE__, "zip[%s] entry [%s] refused: it would leave its target folder",
                   m_path.c_str(), entryName.c_str());
        return -1;
    }
    return index;
}

ZipFile::EntryMeter ZipFile::MeterFor(int64_t index, uint64_t* budget) const {
    EntryMeter meter;
    // kNoLimit becomes a null budget, so it is not counted down as if it were a real amount.
    meter.budget = budget && *budget != kNoLimit ? budget : nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (m_zip && index >= 0 && zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0) {
        // Sizes are taken over only where libzip marks them valid; Check and Take read a negative
        // value as unknown.
        if (st.valid & ZIP_STAT_SIZE) meter.declared = static_cast<int64_t>(st.size);
        if (st.valid & ZIP_STAT_COMP_SIZE) meter.stored = static_cast<int64_t>(st.comp_size);
    }
    return meter;
}

std::string ZipFile::EntryMeter::Check() const {
    // What the headers declare is refused before a byte is written; what
    // comes is counted all the same.
    if (declared < 0) return "it declares no size";
    // Small entries pass at any ratio. Dividing instead of multiplying cannot overflow, and rounds
    // in the entry's favour: with 10 stored bytes, refusal starts at 11 times kMaxRatio.
    if (static_cast<uint64_t>(declared) > kRatioFloor && stored >= 0 &&
        static_cast<uint64_t>(declared) / kMaxRatio > static_cast<uint64_t>(stored))
        return "it declares " + std::to_string(declared) + " bytes for " + std::to_string(stored) +
               " stored, more than " + std::to_string(kMaxRatio) + " to 1";
    return std::string();
}

// An empty text means no objection, and a missing entry gives one too; whoever reads the entry
// reports that it is missing.
std::string ZipFile::CheckEntryBounds(const std::string& entryName) const {
    const int64_t index = Locate(entryName);
    if (index < 0) return std::string();
    const std::string why = MeterFor(index, nullptr).Check();
    return why.empty() ? why : "entry [" + entryName + "] of [" + m_path + "]: " + why;
}

// Called with each piece before it is used, so bytes past a limit are not kept. The running total
// guards against headers that declare less than the entry unpacks to.
std::string ZipFile::EntryMeter::Take(size_t n) {
    taken += n;
    if (declared < 0 || taken > static_cast<uint64_t>(declared))
        return "it unpacks to more than the " + std::to_string(declared < 0 ? 0 : declared) + " bytes it declares";
    if (taken > kRatioFloor && stored >= 0 && taken / kMaxRatio > static_cast<uint64_t>(stored))
        return "it unpacks to more than " + std::to_string(kMaxRatio) + " times its " + std::to_string(stored) +
               " stored bytes";
    if (budget) {
        // Compared before subtracting, since the unsigned budget would wrap round to a huge value.
        if (n > *budget) return "the package unpacks to more bytes than the space checked for it";
        *budget -= n;
    }
    return std::string();
}

// Returns an empty text on success, otherwise the reason. overLimit tells a broken limit from an
// ordinary failure, such as a full disk. The caller must have an archive open and pass an index
// from LocateReadable.
std::string ZipFile::ExtractTo(int64_t index, const std::string& targetPath, bool& overLimit) {
    overLimit = false;
    std::string dir = plat::DirPart(targetPath);
    if (dir != targetPath && !dir.empty() && !plat::IsDir(dir) && !plat::MakeDirs(dir))
        return "cannot create folder [" + dir + "]: " + strerror(errno);
    zip_file_t* in = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!in) return std::string("cannot open the entry: ") + zip_strerror(m_zip);
    // A temporary name beside the target, renamed over it when complete: an
    // old file or link at the target is replaced, never written through.
    std::string tmp = targetPath + ".unzipXXXXXX";
    // mkostemp replaces the X's in tmp itself, so from here on tmp is the real file name.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        std::string reason = "cannot create [" + tmp + "]: " + strerror(errno);
        zip_fclose(in);
        return reason;
    }
    // mkostemp creates the file for its owner alone; this lets others read it, as with an ordinary
    // file.
    fchmod(fd, 0644);
    // Charged to a copy: an entry refused gives back what it took.
    uint64_t budget = m_unpackLeft;
    // The meter points at the local budget and counts it down as bytes come. Under kNoLimit it
    // stays unchanged and is stored back as it was.
    EntryMeter meter = MeterFor(index, &budget);
    std::string reason = meter.Check();
    overLimit = !reason.empty();
    if (reason.empty() &&
        !ReadEntry(in,
                   [&](const char* data, size_t n) {
                       reason = meter.Take(n);
                       if (!reason.empty()) {
                           overLimit = true;
                           return false;
                       }
                       if (plat::WriteAllFd(fd, data, n)) return true;
                       reason = "cannot write [" + tmp + "]: " + strerror(errno);
                       return false;
                   }) &&
        reason.empty())
        reason = std::string("cannot read the entry: ") + zip_file_strerror(in);
    zip_fclose(in);
    // Closed before the rename because a write error may show up only here; the target must not be
    // replaced by a file that is cut short. An earlier reason is kept.
    if (close(fd) != 0 && reason.empty()) reason = std::string("cannot write [") + tmp + "]: " + strerror(errno);
    if (reason.empty() && rename(tmp.c_str(), targetPath.c_str()) != 0)
        reason = "cannot rename to [" + targetPath + "]: " + strerror(errno);
    if (!reason.empty()) {
        unlink(tmp.c_str());
        return reason;
    }
    // The bytes are charged for good only once the file is in place.
    m_unpackLeft = budget;
    return reason;
}

// Goes on after an ordinary failure and returns false at the end; files already unpacked stay. A
// broken limit stops the run.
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
        // Besides refused entries, this skips duplicates: when entries 0 and 3 share a name, the
        // search finds one of them, and the other is passed over and makes the result false.
        if (index != i) {
            ok = false;
            continue;
        }
        std::string target = plat::AppendSlash(targetDir) + plat::SlashPath(name);
        // A name ending in a slash is a folder and has no bytes to unpack.
        if (target.back() == '/') {
            if (!plat::MakeDirs(target)) ok = false;
            continue;
        }
        bool overLimit = false;
        const std::string reason = ExtractTo(index, target, overLimit);
        if (reason.empty()) continue;
        ok = false;
        if (overLimit) {
            Log::Write(Log::kError, kZipFileSource, __LINE__, "zip[%s] entry [%s] refused: %s", m_path.c_str(), name,
                       reason.c_str());
            break;
        }
    }
    return ok;
}

void ZipFile::UnzipFile(const std::string& entryName, const std::string& targetPath) {
    if (!m_zip) throw ZipException("no archive is open");
    if (targetPath.empty() || targetPath.back() == '/') throw ZipException("no target file for [" + entryName + "]");
    // Asked before LocateReadable so that a missing entry and a refused one get different
    // messages.
    if (Locate(entryName) < 0) throw ZipException("no entry [" + entryName + "] in [" + m_path + "]");
    int64_t index = LocateReadable(entryName);
    if (index < 0) throw ZipException("entry [" + entryName + "] of [" + m_path + "] refused");
    bool overLimit = false;
    std::string reason = ExtractTo(index, targetPath, overLimit);
    if (reason.empty()) return;
    reason = "entry [" + entryName + "] of [" + m_path + "]: " + reason;
    if (overLimit) throw ZipLimitException(reason);
    throw ZipException(reason);
}

// Fills the buffer with the entry's next bytes and returns true while more remain. A 100-byte
// entry read with a 40-byte buffer gives 40 and 40 with true, then 20 with false. The position is
// kept between calls; asking for another entry starts that one, and a call after the last piece
// starts again from the beginning. With size 0 and bytes left it returns true without progress.
bool ZipFile::UnzipFileToMemory(const std::string& entryName, int index, char* buffer, size_t size, size_t& filled) {
    filled = 0;
    if (!m_zip) throw ZipException("no archive is open");
    int64_t at = index >= 0 && EntryNameIs(index, entryName) ? index : Locate(entryName);
    if (at < 0) throw ZipException("no entry [" + entryName + "] in [" + m_path + "]");
    // The same entry is still open, so reading goes on where it stopped; the checks were made when
    // it was opened.
    if (!m_piece || m_pieceIndex != at) {
        EndPiece();
        if (LocateReadable(entryName) != at)
            throw ZipException("entry [" + entryName + "] of [" + m_path + "] refused");
        int64_t total = SizeAt(at);
        m_piece = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(at), 0);
        if (!m_piece || total < 0) {
            EndPiece();
            throw ZipException("cannot open entry [" + entryName + "] of [" + m_path + "]: " + zip_strerror(m_zip));
        }
        m_pieceIndex = at;
        m_pieceLeft = static_cast<uint64_t>(total);
    }
    // The reason is already copied into a string when EndPiece closes the handle that libzip's
    // text belongs to.
    auto readFailed = [&](const std::string& reason) {
        EndPiece();
        return ZipException("cannot read entry [" + entryName + "] of [" + m_path + "]: " + reason);
    };
    while (filled < size && m_pieceLeft > 0) {
        zip_int64_t n = zip_fread(m_piece, buffer + filled, std::min<uint64_t>(size - filled, m_pieceLeft));
        if (n <= 0) throw readFailed(n < 0 ? zip_file_strerror(m_piece) : "the entry ends early");
        filled += static_cast<size_t>(n);
        m_pieceLeft -= static_cast<uint64_t>(n);
    }
    if (m_pieceLeft > 0) return true;
    // Reading on to the end of the entry checks its checksum, and that it
    // ends where its headers say.
    char extra;
    const zip_int64_t n = zip_fread(m_piece, &extra, 1);
    if (n != 0) throw readFailed(n < 0 ? zip_file_strerror(m_piece) : "it unpacks to more bytes than it declares");
    EndPiece();
    return false;
}

// take gets the bytes, their count and whether this is the last piece; returning false stops the
// reading. The last piece arrives only after the checksum has passed, but earlier ones come before
// that, so their use must be undone if this throws. An empty entry gives one call with 0 bytes.
bool ZipFile::ReadPieces(const std::string& entryName, int index, size_t pieceBytes,
                         const std::function<bool(const char*, size_t, bool)>& take) {
    // From the entry's start, whatever an earlier reader left open.
    EndPiece();
    // At least one byte, or the loop would make no progress.
    std::vector<char> buffer(std::max<size_t>(pieceBytes, 1));
    for (bool more = true; more;) {
        size_t filled = 0;
        more = UnzipFileToMemory(entryName, index, buffer.data(), buffer.size(), filled);
        if (!take(buffer.data(), filled, !more)) {
            EndPiece();
            return false;
        }
    }
    return true;
}

bool ZipFile::UnzipFileToString(const std::string& entryName, int index, std::string& out, size_t maxBytes) {
    out.clear();
    // What the headers declare past the bound is not read at all; what they
    // declare within it sizes nothing.
    const int64_t at = index >= 0 && EntryNameIs(index, entryName) ? index : Locate(entryName);
    // A missing entry has size -1, passes here and makes UnzipFileToMemory throw below. False is
    // thus kept for an entry over the bound.
    if (SizeAt(at) > static_cast<int64_t>(std::min<size_t>(maxBytes, INT64_MAX))) return false;
    // With a bound of 20000 the buffer is first 16384 bytes, then 20001 rather than 32768. Taking
    // one off before the minimum and adding it after keeps the sum from overflowing, even with the
    // largest bound.
    const size_t kFirstPiece = 16 << 10;
    std::string bytes;
    size_t filled = 0;
    EndPiece();
    for (bool more = true; more;) {
        // Room for the next piece, doubling with the bytes that came, up to
        // one byte past the bound.
        if (filled == bytes.size())
            bytes.resize(std::min(maxBytes, std::max(kFirstPiece, filled * 2) - 1) + 1);
        size_t got = 0;
        more = UnzipFileToMemory(entryName, index, &bytes[filled], bytes.size() - filled, got);
        filled += got;
        if (filled > maxBytes) {
            EndPiece();
            return false;
        }
    }
    bytes.resize(filled);
    // The doubling may have left twice the bytes' room; what is kept holds
    // little more than them.
    if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
    // Set at the very end, so out stays empty when the reading fails or throws.
    out = std::move(bytes);
    return true;
}

// May be called with nothing open. Resetting the index makes the next UnzipFileToMemory open its
// entry afresh.
void ZipFile::EndPiece() {
    if (m_piece) zip_fclose(m_piece);
    m_piece = nullptr;
    m_pieceIndex = -1;
    m_pieceLeft = 0;
}

// Unlike the piecewise readers, this reports failure by its result and reason instead of throwing.
// It opens a handle of its own, so a piece in progress is not disturbed, and with no budget given
// it charges nothing to m_unpackLeft.
bool ZipFile::UnzipToMemory(const std::string& entryName, std::string& out, size_t maxBytes, std::string* reason) {
    out.clear();
    // Clears out so that a failure halfway leaves no partial bytes with the caller.
    auto fail = [&](const std::string& why) {
        out.clear();
        if (reason) *reason = why;
        return false;
    };
    if (Locate(entryName) < 0) return fail("no entry [" + entryName + "] in [" + m_path + "]");
    int64_t index = LocateReadable(entryName);
    if (index < 0) return fail("entry [" + entryName + "] of [" + m_path + "] refused");
    EntryMeter meter = MeterFor(index, nullptr);
    const std::string declared = meter.Check();
    if (!declared.empty()) return fail("entry [" + entryName + "] of [" + m_path + "]: " + declared);
    if (meter.declared > static_cast<int64_t>(maxBytes))
        return fail("entry [" + entryName + "] declares " + std::to_string(meter.declared) + " bytes, more than the " +
                    std::to_string(maxBytes) + " read whole");
    zip_file_t* in = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!in) return fail("cannot open entry [" + entryName + "]");
    std::string why;
    // Both limits are tested before the append, so out does not grow past maxBytes even when the
    // headers understate the size.
    bool ok = ReadEntry(in, [&](const char* data, size_t n) {
        why = meter.Take(n);
        if (why.empty() && out.size() + n > maxBytes)
            why = "more than the " + std::to_string(maxBytes) + " bytes read whole";
        if (!why.empty()) return false;
        out.append(data, n);
        return true;
    });
    if (!ok && why.empty()) why = std::string("cannot read the entry: ") + zip_file_strerror(in);
    zip_fclose(in);
    if (!ok) return fail("entry [" + entryName + "] of [" + m_path + "]: " + why);
    return true;
}

int ZipFile::GetItemCount() const {
    return m_zip ? static_cast<int>(zip_get_num_entries(m_zip, 0)) : 0;
}

std::string ZipFile::GetZipItemFileName(int index) const {
    if (index < 0 || index >= GetItemCount()) return std::string();
    const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    return name ? name : "";
}

// Positions in the list are the entries' indexes, so an unreadable name keeps its place as an
// empty text.
std::vector<std::string> ZipFile::GetItemNames() const {
    std::vector<std::string> names;
    int count = GetItemCount();
    for (int i = 0; i < count; ++i) names.push_back(GetZipItemFileName(i));
    return names;
}

int64_t ZipFile::GetItemSize(const std::string& entryName) const {
    return SizeAt(Locate(entryName));
}

// The index can be handed to the readers as their shortcut; -1 makes them search by name.
int64_t ZipFile::GetFileSize(const std::string& entryName, int& index) const {
    int64_t found = Locate(entryName);
    int64_t size = SizeAt(found);
    index = size < 0 ? -1 : static_cast<int>(found);
    return size;
}

// -1 stands for no archive, no such entry or a size that libzip does not know.
int64_t ZipFile::SizeAt(int64_t index) const {
    if (!m_zip || index < 0) return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
    return static_cast<int64_t>(st.size);
}

// The folder keeps its slash, so folder and file joined give the name again: "a/b/c.txt" becomes
// "a/b/" and "c.txt", while "a/" leaves the file empty.
void ZipFile::SplitEntryName(const std::string& entryName, std::string& folder, std::string& file) {
    size_t slash = entryName.rfind('/');
    folder = slash == std::string::npos ? std::string() : entryName.substr(0, slash + 1);
    file = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
}
