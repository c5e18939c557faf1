/*
 * Cleans up path text, replaces and copies files in one step, and chooses free names and writable
 * places, building on HFile for the basic disk work. Path functions bring "\" and runs of "/" to a
 * single form first, because the later steps compare and cut the text byte by byte. Content goes
 * through an atomic writer, so a failed write or copy does not touch the target. Questions about
 * mounts parse the text of /proc/self/mountinfo, which is read afresh for each question. The one
 * piece of state kept here between calls is the file system type probe, which replaces statfs
 * while it is set.
 */
#include "utils/HFileEx.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileResource.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {
const char kHFileExSource[] = "src/utils/HFileEx";

// Each pass drops one slash and searches again from the start, so a run of any length shrinks to
// one: "a///b" becomes "a//b", then "a/b". A leading "//" is shortened too.
std::string CollapseDoubleSlashes(std::string p) {
    size_t pos;
    while ((pos = p.find("//")) != std::string::npos) p.erase(pos, 1);
    return p;
}

// "/" or a drive root such as "C:/": nothing lies above it.
bool IsRootText(const std::string& a) {
    if (a == "/") return true;
    // The first "/" must also be the last character, so "C:/" counts as a root while "a/C:/" does
    // not.
    return a.size() >= 2 && a.compare(a.size() - 2, 2, ":/") == 0 && a.find('/') == a.size() - 1;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// A mount point field of mountinfo with its octal escapes ("\040" for a
// blank) decoded.
std::string DecodeMountField(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash without three octal digits after it is no escape and is kept as it stands.
        if (raw[i] == '\\' && i + 3 < raw.size() && IsOctal(raw[i + 1]) && IsOctal(raw[i + 2]) && IsOctal(raw[i + 3])) {
            out.push_back(static_cast<char>(strtol(raw.substr(i + 1, 3).c_str(), nullptr, 8)));
            // Together with the loop's own step this passes all four characters of the escape, so
            // "\040" yields one blank (octal 40 is 32) and its digits are not copied as well.
            i += 3;
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

// Atomic because it may be set while another thread asks; null means that statfs answers.
std::atomic<HFileEx::FsTypeProbe> g_fsTypeProbe{nullptr};

// statfs's f_type of the network file systems.
const long kNetworkFsTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
};
// One number stands for every FUSE file system, so a match here settles nothing yet: IsNetworkPath
// then looks up the type name in mountinfo.
constexpr long kFuseFsType = 0x65735546;

// The file system type mountinfo gives the mount that holds the path (the
// longest mount point it lies under); empty when none is found.
std::string ReadMountInfo() {
    // Read in pieces until nothing comes, since files under /proc do not report their length
    // beforehand. When the file cannot be opened the text stays empty, and the callers simply find
    // no mounts.
    std::string mountinfo;
    if (FILE* f = fopen("/proc/self/mountinfo", "re")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) mountinfo.append(buf, n);
        fclose(f);
    }
    return mountinfo;
}

// Finds the type name of the mount that holds the path. Links are resolved first, because the
// mount that counts is the one behind them; a path that cannot be resolved is compared as written.
// Both sides get a trailing "/", so the mount "/mnt/a" does not claim "/mnt/ab".
std::string MountTypeOf(const std::string& path) {
    const std::string mountinfo = ReadMountInfo();
    char resolved[PATH_MAX];
    const std::string where = HFile::AppendSlash(realpath(path.c_str(), resolved) ? resolved : path.c_str());
    std::string type;
    size_t best = 0;
    for (const std::string& line : SplitStr(mountinfo, "\n")) {
        const std::vector<std::string> f = SplitStr(line, " ");
        // Six fixed fields (0 to 5) are followed by a varying number of optional ones, so the "-"
        // that ends them has to be searched for. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1
        // rw" it is field 7, the type is field 8 and the source field 9.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (f.size() < 6 || dash + 1 >= f.size()) continue;
        const std::string point = HFile::AppendSlash(DecodeMountField(f[4]));
        // The last of equal mount points is the one on top.
        if (StrStartsWith(where, point) && point.size() >= best) {
            best = point.size();
            type = f[dash + 1];
        }
    }
    return type;
}

// ListDir's entries of one kind: folders are the ones ending in "/".
std::vector<std::string> ListEntries(const std::string& dir, const StdString& extList, bool folders) {
    std::vector<std::string> out;
    for (auto& p : HFile::ListDir(dir, false, false, extList))
        if ((p.back() == '/') == folders) out.push_back(std::move(p));
    return out;
}
}  // namespace

// Working byte by byte is enough, as these ASCII characters never occur inside a multi-byte UTF-8
// character. "a:b?.txt" becomes "ab.txt"; a name made only of such characters becomes empty, which
// the caller has to expect.
std::string HFileEx::RemoveInvalidNameChars(const std::string& name) {
    std::string out;
    for (char c : name) {
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|': break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string HFileEx::GetParentDir(const std::string& path) {
    return HFile::GetParentDir(path);
}

// Narrower than HFile::IsPathExist: an entry that is neither a regular file nor a folder, such as
// a socket or device, gives false.
bool HFileEx::IsPathExist(const std::string& path) {
    return HFile::IsFileExist(path) || HFile::IsDirExist(path);
}

bool HFileEx::WriteFile(const std::string& path, const void* data, size_t count) {
    // Only a path with a folder part has folders to create.
    if (path.find('/') != std::string::npos) {
        std::string dir = HFile::GetDirPart(path);
        // The result is not looked at: if the folder could not be made, the write below fails and
        // is logged there. The part is empty for a file directly under "/".
        if (!dir.empty()) HFile::CreateDirs(dir);
    }
    if (WriteFileAtomic(path, std::string(static_cast<const char*>(data), count))) return true;
    Log::Write(Log::kWarning, kHFileExSource, __LINE__, "write file error:[%s]", path.c_str());
    return false;
}

bool HFileEx::WriteTextFile(const std::string& path, const std::string& text) {
    size_t n = text.find('\0');
    return WriteFile(path, text.data(), n == std::string::npos ? text.size() : n);
}

bool HFileEx::IsAbsolutePath(const StdString& path) {
    return IsAbsolutePath(SysText(path));
}

bool HFileEx::IsAbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    return HFile::ToSlashPath(path).find(":/") != std::string::npos;
}

std::string HFileEx::CollapseSlashes(const std::string& path) {
    return CollapseDoubleSlashes(HFile::ToSlashPath(path));
}

StdString HFileEx::CollapseSlashes(const StdString& path) {
    return SysToWide(CollapseSlashes(SysText(path)));
}

std::string HFileEx::NormalizeDirPath(const std::string& path) {
    // The order matters: backslashes are turned first so that doubled ones are collapsed as well.
    // "C:\a\\b" becomes "C:/a//b", then "C:/a//b/", then "C:/a/b/".
    return CollapseDoubleSlashes(HFile::AppendSlash(HFile::ToSlashPath(path)));
}

StdString HFileEx::NormalizeDirPath(const StdString& path) {
    return SysToWide(NormalizeDirPath(SysText(path)));
}

std::string HFileEx::GetAppDataDir() {
    const std::string data = plat::GetDataHome();
    return data.empty() ? data : NormalizeDirPath(data);
}

bool HFileEx::DeletePath(const std::string& path) {
    // lstat looks at the entry itself, so a link to a folder takes the unlink branch and the
    // folder behind it is kept.
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    HFile::DeleteDir(path);
    // Success is judged by whether the entry is gone, not by what DeleteDir returned.
    return lstat(path.c_str(), &st) != 0;
}

bool HFileEx::KeepAside(const std::string& path, std::string* keptAs) {
    if (path.empty()) return false;
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unreadable-" + stamp;
    // The first try uses the plain stamp, later ones add "-2" up to "-999".
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        // Never over an earlier one kept in the same second.
        bool kept = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0;
        // A file system without the flag: a second name, then the old one
        // dropped (link refuses a taken name as well).
        if (!kept && (errno == EINVAL || errno == ENOSYS))
            kept = link(path.c_str(), candidate.c_str()) == 0 && unlink(path.c_str()) == 0;
        if (kept) {
            if (keptAs) *keptAs = candidate;
            return true;
        }
        // Only a taken name is worth another number; any other error would come back for every
        // candidate. errno still belongs to the last failed call here, so no other call may be put
        // in between.
        if (errno != EEXIST) break;
    }
    Log::Write(Log::kError, kHFileExSource, __LINE__, "the unreadable file [%s] cannot be kept aside, errno %d",
               path.c_str(), errno);
    return false;
}

std::string HFileEx::ResolvePath(const std::string& path) {
    // UTF-8 never has "/" or "." inside a multi-byte character, so the text
    // can be worked on byte by byte.
    std::string t = CollapseDoubleSlashes(HFile::ToSlashPath(path));
    // The "." parts must go before ".." is handled, or a ".." would cancel the "." instead of the
    // folder. "/a/./../b" becomes "/a/../b" and then "/b"; in the other order it would end as
    // "/a/b".
    size_t pos;
    while ((pos = t.find("/./")) != std::string::npos) t.erase(pos, 2);
    while (t.compare(0, 2, "./") == 0) t.erase(0, 2);
    while ((pos = t.find("../")) != std::string::npos) {
        std::string a = t.substr(0, pos), b = t.substr(pos + 3);
        // Cuts the last folder off the part before "../": for "/a/b/../c" the part "/a/b/" becomes
        // "/a/", giving "/a/c". A root is left alone, so "/../x" gives "/x", and with nothing in
        // front the "../" is just dropped.
        if (!a.empty() && a.back() == '/' && !IsRootText(a)) {
            a.pop_back();
            size_t s = a.rfind('/');
            a = s == std::string::npos ? std::string() : a.substr(0, s + 1);
        }
        t = a + b;
    }
    return CollapseDoubleSlashes(t);
}

// The parameter is changed as well as returned. Whether the folder could be created is not
// reported, so a caller that depends on it has to check.
StdString HFileEx::EnsureDir(StdString& path) {
    std::string narrow = SysText(path);
    if (!HFile::IsDirExist(narrow)) HFile::CreateDirs(narrow);
    path = SysToWide(narrow);
    return path;
}

std::string HFileEx::GetUniqueFileName(const std::string& dir, const std::string& name) {
    return FirstFreeName(NormalizeDirPath(dir), name, "(%d)", &HFile::IsFileExist);
}

std::string HFileEx::FirstFreeName(const std::string& folder, const std::string& name, const char* markFormat,
                                   bool (*taken)(const std::string& path)) {
    // The parts are joined without a separator, so the folder must already end in "/".
    std::string candidate = folder + name;
    if (!taken(candidate)) return candidate;
    // Only the last extension is split off: "a.tar.gz" gives "a.tar(1).gz" with the format "(%d)".
    // A name without a dot gets the mark at its end.
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    char mark[32];
    for (int n = 1; n <= 299999; ++n) {
        // markFormat has to consume exactly one int, and its result is cut to 31 characters.
        snprintf(mark, sizeof mark, markFormat, n);
        candidate = folder + base + mark + ext;
        if (!taken(candidate)) break;
    }
    return candidate;
}

bool HFileEx::CopyFileAtomic(const std::string& source, const std::string& target, int mode) {
    FILE* in = fopen(source.c_str(), "rb");
    if (!in) return false;
    AtomicFileWriter writer;
    bool ok = writer.Open(target) && (mode < 0 || writer.SetPermissions(static_cast<unsigned int>(mode)));
    char buf[65536];
    while (ok) {
        size_t n = fread(buf, 1, sizeof buf, in);
        if (n > 0 && !writer.Write(buf, n)) ok = false;
        // A short read means the end or an error, and only ferror tells them apart; without that
        // check a half-read source would be committed as a whole copy. A source of exactly 65536
        // bytes takes a second read that returns 0.
        if (n < sizeof buf) {
            if (ferror(in)) ok = false;
            break;
        }
    }
    fclose(in);
    if (!ok) {
        writer.Abandon();
        return false;
    }
    return writer.Commit();
}

std::string HFileEx::GetUniqueSiblingPath(const std::string& path) {
    return GetUniqueFileName(GetParentDir(path), HFile::GetLastDirName(path));
}

std::string HFileEx::ToWindowsPath(const std::string& path) {
    if (path.empty() || !IsAbsolutePath(path)) return path;
    return CollapseSlashes(path);
}

StdString HFileEx::ToWindowsPath(const StdString& path) {
    return SysToWide(ToWindowsPath(SysText(path)));
}

std::string HFileEx::ToWindowsDirPath(const std::string& path) {
    if (path.empty() || !IsAbsolutePath(path)) return path;
    return NormalizeDirPath(path);
}

bool HFileEx::IsReadOnlyDir(const std::string& dir) {
    if (HFile::IsFileExist(dir)) return false;
    // The folder form works for relative folders too.
    std::string test = NormalizeDirPath(dir) + SysText(GetTimeMillisText()) + RandomNumberText() + "readonly_test.tmp";
    // Creating a real file also notices a read-only mount, which permission bits do not show.
    // O_EXCL makes sure that the file deleted below is one created here, and a failure for any
    // reason counts as read-only.
    int fd = open(test.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    close(fd);
    DeletePath(test);
    return false;
}

std::vector<std::string> HFileEx::ListLocalDiskMounts(const std::string& mountinfo) {
    std::vector<std::string> out;
    for (const std::string& line : SplitStr(mountinfo, "\n")) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        const std::vector<std::string> f = SplitStr(line, " ");
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // The source is two fields after the "-", so the line must reach one field further than in
        // MountTypeOf.
        if (f.size() < 6 || dash + 2 >= f.size()) continue;
        const std::string& source = f[dash + 2];
        // A disk's file system comes from a block device; network and
        // memory file systems name no device, and read-only ones take no
        // downloads.
        if (!StrStartsWith(source, "/dev/")) continue;
        bool readOnly = false;
        // Options are compared whole, so one that merely contains "ro" does not mark the mount as
        // read-only.
        for (const std::string& option : SplitStr(f[5], ",")) readOnly = readOnly || option == "ro";
        if (readOnly) continue;
        const std::string point = HFile::AppendSlash(DecodeMountField(f[4]));
        bool seen = false;
        for (const std::string& m : out) seen = seen || m == point;
        if (!seen) out.push_back(point);
    }
    return out;
}

void HFileEx::SetFsTypeProbe(FsTypeProbe probe) {
    g_fsTypeProbe = probe;
}

bool HFileEx::IsNetworkPath(const std::string& path) {
    long type = 0;
    // Loaded once, so the pointer tested is the pointer called even if the probe is reset
    // meanwhile.
    if (FsTypeProbe probe = g_fsTypeProbe.load()) {
        type = probe(path);
    } else {
        struct statfs st {};
        if (statfs(path.c_str(), &st) != 0) return false;
        type = static_cast<long>(st.f_type);
    }
    for (long network : kNetworkFsTypes)
        if (type == network) return true;
    // FUSE carries many kinds: only its network one (sshfs) counts.
    return type == kFuseFsType && MountTypeOf(path) == "fuse.sshfs";
}

bool HFileEx::IsLocalPath(const std::string& path) {
    return !path.empty() && path[0] == '/' && !IsNetworkPath(path);
}

StdString HFileEx::BrowseForFolder(const StdString& title, const StdString& startFolder) {
    return HFile::ChooseFolder(0, title, startFolder);
}

std::string HFileEx::GetLargestFreeDrive() {
    const std::string mountinfo = ReadMountInfo();
    // The home folder first: it wins over the file system that holds it.
    std::vector<std::string> places{HFile::AppendSlash(plat::GetHomeDir())};
    for (std::string& m : ListLocalDiskMounts(mountinfo)) places.push_back(std::move(m));
    std::string best;
    uint64_t bestFree = 0;
    std::vector<dev_t> seen;
    for (const std::string& place : places) {
        struct stat st {};
        if (stat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(place.c_str(), W_OK | X_OK) != 0) continue;
        // One place per file system: the first (the home folder before the
        // mount point that holds it), whatever the free space does between
        // two looks.
        if (std::find(seen.begin(), seen.end(), st.st_dev) != seen.end()) continue;
        // Recorded only after the write test above, so a home folder that cannot be written does
        // not shut out a writable mount point on the same file system.
        seen.push_back(st.st_dev);
        const uint64_t free = HFile::GetFreeBytes(place);
        // The first usable place is taken even with 0 bytes free; after that only strictly more
        // space wins, so the earlier place, the home folder first of all, keeps a tie.
        if (best.empty() || free > bestFree) {
            best = place;
            bestFree = free;
        }
    }
    if (!best.empty()) return best;
    // Nothing writable: the home folder, or "/" for a user without one, so
    // that a default is never a relative path.
    return places.front().empty() ? std::string("/") : places.front();
}

std::vector<std::string> HFileEx::ListSubDirs(const std::string& dir, const StdString& extList) {
    return ListEntries(dir, extList, true);
}

std::vector<std::string> HFileEx::ListFiles(const std::string& dir, const StdString& extList) {
    return ListEntries(dir, extList, false);
}

bool HFileEx::CopyRelease(const plat::Module& module, int resourceId, const std::string& path) {
    const plat::FileResource* resource = plat::FindFileResource(module, resourceId);
    if (!resource) {
        Log::Write(Log::kInfo, kHFileExSource, __LINE__, "HFileEx::CopyRelease, load resource failed.");
        return false;
    }
    // Missing bytes are an error only when the size promises some; an empty resource may have a
    // null pointer.
    if (!resource->data && resource->size > 0) {
        Log::Write(Log::kInfo, kHFileExSource, __LINE__, "HFileEx::CopyRelease, LockResource failed.");
        return false;
    }
    const char* bytes = reinterpret_cast<const char*>(resource->data);
    // Written again only when it changed: every start releases all files.
    if (HFile::GetFileSize(path) == static_cast<int64_t>(resource->size)) {
        std::string old(resource->size, '\0');
        if (HFile::ReadToBuffer(path, &old[0], old.size()) == old.size() &&
            (old.empty() || old.compare(0, old.size(), bytes, resource->size) == 0))
            return true;
    }
    AtomicFileWriter writer;
    if (!writer.Open(path)) return false;  // a folder that cannot take it: skipped
    // Commit runs only after a complete write, so a partial file does not replace the old one.
    if (!writer.Write(bytes, resource->size) || !writer.Commit()) {
        Log::Write(Log::kError, kHFileExSource, __LINE__, "HFileEx::CopyRelease: write file:[%s] error", path.c_str());
        return false;
    }
    return true;
}
