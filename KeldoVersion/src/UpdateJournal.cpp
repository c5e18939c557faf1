/*
 * Makes a run of file changes that can be undone, even when the process was killed halfway. Begin
 * clears up after an earlier run and opens a journal; each change then writes its line to the disk
 * before it is made, and what is replaced or removed is renamed into an aside folder, not deleted.
 * Commit adds a closing mark and drops the journal, while RollBack and RecoverLeftOver read the
 * lines back and undo them from the newest to the oldest. An open m_fd stands for a run in
 * progress, without which Record refuses to work.
 */
#include "KeldoVersion/src/UpdateJournal.h"

#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "KeldoVersion/src/PackageCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FileDigest.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"

namespace {

const char* const kJournalSource = "src/UpdateJournal";
const char* const kJournalFile = "journal";
const char* const kAsideFolder = "aside/";
// What an update writes beside the installation folder (the files of its
// parent that the update of the attached files replaces).
const char* const kAttachNames[] = {"startup", "readme.txt"};

// lstat makes a dangling link count as existing, so it is moved aside like a file and comes back
// on undo.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A link to a folder is not a real folder here: it is handled as a single entry and its target is
// left alone.
bool IsRealDir(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b//" becomes "/a/b", and "/" stays. The slash has to go because lstat on a link with a
// trailing slash looks at the folder behind the link.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// IsJournalPath refuses empty parts, so a path recorded as "a//b" could not be undone later.
// Changes therefore bring their paths into this form before they are recorded.
std::string CollapseDoubleSlashes(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// Blanks and line ends separate the fields and lines of the journal, so they may not appear in a
// path: "my file" is written as "my%20file". The percent sign is encoded too, which keeps decoding
// unambiguous.
std::string EncodeJournalPath(const std::string& path) {
    std::string out;
    // unsigned matters: as negative values the bytes of UTF-8 letters would count as below the
    // blank and be encoded.
    for (unsigned char c : path) {
        if (c == '%' || c <= ' ' || c == 0x7f) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool DecodeJournalPath(const std::string& text, std::string& path) {
    path.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        // Two characters must follow the sign: in "a%2" it stands at 1, and 1 + 2 reaches the size
        // 3, so the text is refused.
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
        // "%20" gives 2 * 16 + 0 = 32, the blank. The two digits are then skipped here, and the
        // sign by the loop.
        path += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return true;
}

// A path the journal may name: inside the installation folder without a
// "." or ".." part, or one of the attached files beside it.
bool IsJournalPath(const std::string& installDir, const std::string& path) {
    const std::string root = HFile::AppendSlash(installDir);
    // A decoded "%00" would end the path early for the system calls, which would then act on
    // another path than the one tested here.
    if (path.find('\0') != std::string::npos) return false;
    const std::string parent = HFile::GetParentDir(root);
    // Only direct children of the parent folder qualify, and only by the exact names in
    // kAttachNames.
    if (!parent.empty() && HFile::GetDirPart(path) + "/" == parent) {
        const std::string name = HFile::GetFileName(path);
        for (const char* attach : kAttachNames)
            if (name == attach) return true;
    }
    // root ends in "/", so with "/opt/app/" the neighbour "/opt/app2/x" does not pass. The
    // installation folder itself is refused as well, since something must follow the root.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    const std::string inside = path.substr(root.size());
    size_t start = 0;
    // The "<=" lets a trailing slash show up as an empty last part: "a/" yields "a" and then "",
    // and is refused.
    while (start <= inside.size()) {
        size_t end = inside.find('/', start);
        if (end == std::string::npos) end = inside.size();
        const std::string part = inside.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The temporary names an atomic replacement of path gives its new file
// before the rename: a run ended between the two leaves one behind.
bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    // There must be at least one character on each side of the first dot; a second dot fails the
    // digit test below.
    if (dot != std::string::npos && dot > 0 && dot + 1 < rest.size()) {
        bool digits = true;
        for (size_t i = 0; i < rest.size(); ++i)
            if (i != dot && !isdigit(static_cast<unsigned char>(rest[i]))) digits = false;
        if (digits) return true;
    }
    if (rest.size() != 6) return false;
    for (char c : rest)
        if (!isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

void RemoveTemporariesOf(const std::string& path) {
    const std::string dir = HFile::GetDirPart(path);
    const std::string base = HFile::GetFileName(path);
    // The names are collected first and removed afterwards, so the folder does not change while it
    // is being listed.
    std::vector<std::string> strays;
    plat::ForEachEntry(dir, [&](const std::string& name) {
        if (IsTemporaryNameOf(name, base)) strays.push_back(dir + "/" + name);
        return true;
    });
    for (const std::string& stray : strays) unlink(stray.c_str());
}

bool RenameBack(const std::string& aside, const std::string& path) {
    // rename replaces a file by a file in one step, so the path is cleared first only when a
    // folder is involved, which rename could not replace or be put over in general.
    if (Exists(path) && (IsRealDir(path) || IsRealDir(aside)) && !HFileEx::DeletePath(path)) return false;
    return rename(aside.c_str(), path.c_str()) == 0;
}

// A step that finds nothing to undo counts as success. Recovery can itself be interrupted and
// started again, and then meets entries that were already undone.
bool UndoEntry(const std::string& journalFolder, const std::string& op, const std::string& path,
               const std::string& aside) {
    if (op == "dir") {
        if (!IsRealDir(path)) return true;
        // rmdir is enough for an empty folder. Otherwise the folder goes with its contents, since
        // it was not there before the run.
        return rmdir(path.c_str()) == 0 || HFileEx::DeletePath(path);
    }
    RemoveTemporariesOf(path);
    // Nothing stood at this path before the run, so deleting it restores the old state.
    if (op == "new") return !Exists(path) || HFileEx::DeletePath(path);
    // replace and remove: what was moved aside goes back; when it is not
    // there, the move never happened or was undone already.
    const std::string from = journalFolder + kAsideFolder + aside;
    return !Exists(from) || RenameBack(from, path);
}

// The path as the system reaches it: its folder with links resolved, and
// its last part.
std::string ReachedPath(const std::string& path) {
    const std::string plain = WithoutTrailingSlash(HFileEx::ResolvePath(path));
    char real[PATH_MAX];
    const std::string dir = HFile::GetDirPart(plain);
    // When the folder cannot be resolved, for instance because it does not exist yet, the
    // unresolved path is used for the comparison.
    if (dir.empty() || dir == plain || !realpath(dir.c_str(), real)) return plain;
    // The last part stays unresolved because rename acts on a link itself, not on what it points
    // to.
    return std::string(real) + "/" + HFile::GetFileName(plain);
}

// Whether a change of path would change the journal's own folder, or a
// folder that holds it: the run could not be undone any more.
bool TouchesJournal(const std::string& journalFolder, const std::string& path) {
    char real[PATH_MAX];
    const std::string folder = WithoutTrailingSlash(journalFolder);
    const std::string journal = realpath(folder.c_str(), real) ? std::string(real) : folder;
    const std::string reached = ReachedPath(path);
    // The character after the common start must be a slash: for the journal "/a/j" the path
    // "/a/j/x" lies inside, "/a/jx" does not.
    const bool inside = reached.compare(0, journal.size(), journal) == 0 &&
                        (reached.size() == journal.size() || reached[journal.size()] == '/');
    // The slash is added for the same reason: "/a" holds "/a/j", while "/a" does not hold "/ab/j".
    const bool holds = journal.compare(0, reached.size() + 1, reached + "/") == 0;
    return inside || holds;
}

bool WriteAll(int fd, const std::string& text) {
    return plat::WriteAllFd(fd, text.data(), text.size());
}

}  // namespace

// Closes the file and neither commits nor undoes. A run left open this way is rolled back by the
// next RecoverLeftOver.
UpdateJournal::~UpdateJournal() {
    Close();
}

void UpdateJournal::Close() {
    if (m_fd >= 0) close(m_fd);
    // Reset so that a second Close, such as the destructor's, does not close a number that may
    // belong to another file by then.
    m_fd = -1;
}

std::string UpdateJournal::JournalFolder(const std::string& installDir) {
    return HFile::AppendSlash(installDir) + kFolder;
}

bool UpdateJournal::Begin(const std::string& installDir) {
    Close();
    // Has to come first: opening with O_TRUNC below would wipe the lines of a killed run, and with
    // them the way to undo it. If that run cannot be undone, no new one starts.
    if (!RecoverLeftOver(installDir)) return false;
    m_strInstallDir = HFile::AppendSlash(installDir);
    m_strFolder = JournalFolder(installDir);
    m_nextAside = 0;
    const std::string oldVersion = m_strInstallDir + "old_version";
    // Asked before CreateDirs, which may create this folder on the way to the journal's own.
    m_madeOldVersion = !HFile::IsDirExist(oldVersion);
    if (!HFile::CreateDirs(m_strFolder + kAsideFolder)) {
        Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: cannot create the update journal [%s]",
                   m_strFolder.c_str());
        return false;
    }
    const std::string file = m_strFolder + kJournalFile;
    m_fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    // The flag is written into the journal because a later process may have to do the cleaning up,
    // and it has nothing but this file to go by.
    if (m_fd < 0 || !Record("begin", m_madeOldVersion ? "made-old-version" : "-")) {
        Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: cannot write the update journal [%s]",
                   file.c_str());
        Close();
        // No change has been made yet, so the journal can be dropped without undoing anything.
        Drop(m_strInstallDir, m_madeOldVersion);
        return false;
    }
    return true;
}

bool UpdateJournal::Record(const std::string& op, const std::string& path, const std::string& aside) {
    // errno is set on the refusals because callers such as CopyTree log it as the reason.
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // begin and commit carry a word in place of a path, so there is nothing to compare for them.
    if (op != "begin" && op != "commit" && TouchesJournal(m_strFolder, path)) {
        errno = EPERM;
        return false;
    }
    // A replaced file "/i/a b" with the aside name 3 gives the line "replace /i/a%20b 3".
    std::string line = op + " " + EncodeJournalPath(path);
    if (!aside.empty()) line += " " + aside;
    line += "\n";
    // The line is on the disk before the change it tells of is made.
    return WriteAll(m_fd, line) && fdatasync(m_fd) == 0;
}

std::string UpdateJournal::NextAsideName() {
    // Begin resets the counter, so the names run "1", "2" and so on within a run. Files of the
    // same name from different folders cannot collide in the aside folder.
    return std::to_string(++m_nextAside);
}

bool UpdateJournal::MoveAside(const std::string& op, const std::string& path) {
    const std::string aside = NextAsideName();
    const std::string target = CollapseDoubleSlashes(WithoutTrailingSlash(path));
    // If the rename below fails, its line remains for a move that never happened. That does no
    // harm: UndoEntry finds nothing under the aside name and passes on.
    if (!Record(op, target, aside)) return false;
    return rename(target.c_str(), (m_strFolder + kAsideFolder + aside).c_str()) == 0;
}

bool UpdateJournal::CreateDirs(const std::string& folder) {
    const std::string target = CollapseDoubleSlashes(WithoutTrailingSlash(folder));
    if (target.empty()) return false;
    if (HFile::IsDirExist(target)) return true;
    std::vector<std::string> missing;
    // Climbs until a level exists. For "/a/b/c" with only "/a" present, missing holds "/a/b/c" and
    // then "/a/b".
    for (std::string level = target; !level.empty() && !Exists(level); level = HFile::GetDirPart(level)) {
        missing.push_back(level);
        if (level.find('/') == std::string::npos) break;
    }
    // Backwards, so parents are made and recorded before their children; the undo, running the
    // other way, then removes the children first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!Record("dir", *it)) return false;
        // A folder that appeared in the meantime is accepted. Whether it really is a folder is
        // settled by the last test below.
        if (mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return HFile::IsDirExist(target);
}

// Expects a writer whose new file is complete. The old file is moved aside before Commit puts the
// new one there, so the path is briefly empty; a run ended in that gap is repaired from the line
// that MoveAside wrote.
bool UpdateJournal::PutInPlace(AtomicFileWriter& writer, const std::string& path) {
    const bool replaces = Exists(path);
    if (replaces ? !MoveAside("replace", path) : !Record("new", path)) {
        // Saved because Abandon may change errno before the caller reads it.
        const int error = errno;
        writer.Abandon();
        errno = error;
        return false;
    }
    return writer.Commit();
}

bool UpdateJournal::CopyCheckedFile(const std::string& source, const std::string& target,
                                    const std::string& expectedDigest) {
    const int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Tested on the open descriptor, so the file that is tested is the file that is copied.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    const std::string path = CollapseDoubleSlashes(target);
    AtomicFileWriter writer;
    if (!writer.Open(path)) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    std::string digest;
    // Digest and copy come from a single pass: the bytes compared with the expected digest are
    // those handed to the writer, not those of a second read.
    const bool read = plat::DigestDescriptor(fd, "SHA256", digest,
                                             [&](const char* data, size_t size) { return writer.Write(data, size); });
    const int readError = errno;
    close(fd);
    if (!read) {
        writer.Abandon();
        errno = readError;
        return false;
    }
    // Up to here the target is untouched, so a wrong digest costs only the temporary file.
    if (digest != expectedDigest) {
        writer.Abandon();
        errno = EBADMSG;
        return false;
    }
    // The mask drops the file type from st_mode and keeps the permission bits with the set-id and
    // sticky bits.
    if (!writer.SetPermissions(st.st_mode & 07777)) return false;
    return PutInPlace(writer, path);
}

bool UpdateJournal::InstallChecked(const PackageCheck& check, const std::string& source, const std::string& target) {
    std::string digest;
    // A source without a checked digest is refused before it is opened.
    if (!check.GetCheckedDigest(source, digest)) {
        errno = EPERM;
        return false;
    }
    return CopyCheckedFile(source, target, digest);
}

// For content made in memory. There is no source digest to compare, but the file takes the same
// recorded way into place.
bool UpdateJournal::WriteFile(const std::string& target, const std::string& data, unsigned int mode) {
    const std::string path = CollapseDoubleSlashes(target);
    AtomicFileWriter writer;
    if (!writer.Open(path) || !writer.Write(data) || !writer.SetPermissions(mode)) return false;
    return PutInPlace(writer, path);
}

bool UpdateJournal::RemovePath(const std::string& path) {
    const std::string target = CollapseDoubleSlashes(WithoutTrailingSlash(path));
    // Nothing there means nothing to do, and no line is written.
    if (!Exists(target)) return true;
    // A folder moves with all its contents in one rename, so one line is enough to bring the whole
    // tree back.
    return MoveAside("remove", target);
}

bool UpdateJournal::Commit() {
    if (m_fd < 0) return false;
    // This line is the turning point: a run killed before it is on the disk is undone, one killed
    // after it is only cleaned up. On failure the journal stays open, so RollBack is still
    // possible.
    if (!Record("commit", "-")) {
        Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: cannot mark the update journal done");
        return false;
    }
    Close();
    // The run is done from here on; what is left to drop, the next start
    // drops.
    Drop(m_strInstallDir, m_madeOldVersion);
    return true;
}

bool UpdateJournal::RollBack() {
    // Without an open run there is nothing to undo, which counts as success. This also holds after
    // Commit.
    if (m_fd < 0) return true;
    Close();
    // Goes the same way as after a kill, from the lines on the disk, so there is one undo for both
    // cases.
    return RecoverLeftOver(m_strInstallDir);
}

bool UpdateJournal::Drop(const std::string& installDir, bool madeOldVersion) {
    const bool dropped = HFileEx::DeletePath(JournalFolder(installDir));
    if (!dropped)
        Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: cannot remove the update journal [%s]",
                   JournalFolder(installDir).c_str());
    // An old_version the journal made for itself goes with it when empty.
    if (madeOldVersion) rmdir((HFile::AppendSlash(installDir) + "old_version").c_str());
    return dropped;
}

bool UpdateJournal::ReadEntries(const std::string& journalPath, std::vector<Entry>& entries, bool& committed,
                                bool& madeOldVersion) {
    entries.clear();
    committed = false;
    madeOldVersion = false;
    std::string text;
    if (!plat::ReadWholeFile(journalPath, text)) return false;
    size_t start = 0;
    // A last line without its line end was cut by the end of the run: the
    // change it was to tell of was never made.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const size_t blank = line.find(' ');
        // A complete line without a blank makes the whole journal unreadable, and RecoverLeftOver
        // then undoes nothing and keeps it.
        if (blank == std::string::npos) return false;
        Entry e;
        e.op = line.substr(0, blank);
        std::string rest = line.substr(blank + 1);
        // Encoded paths hold no blank, so a second one can only start the aside name: "replace
        // /i/a%20b 3" splits into "replace", "/i/a%20b" and "3".
        const size_t second = rest.find(' ');
        if (second != std::string::npos) {
            e.aside = rest.substr(second + 1);
            rest.resize(second);
        }
        if (e.op == "commit") {
            committed = true;
            continue;
        }
        if (e.op == "begin") {
            madeOldVersion = rest == "made-old-version";
            continue;
        }
        if (!DecodeJournalPath(rest, e.path)) return false;
        entries.push_back(e);
    }
    return true;
}

bool UpdateJournal::UndoEntries(const std::string& installDir, const std::vector<Entry>& entries) {
    const std::string folder = JournalFolder(installDir);
    bool undone = true;
    // Newest first: a new file goes before the folder made for it, and a path replaced twice ends
    // with its oldest content.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const bool known = it->op == "dir" || it->op == "new" || it->op == "replace" || it->op == "remove";
        // dir and new may come without an aside name; replace and remove need one. It must be a
        // plain file name, so that it cannot point out of the aside folder.
        const bool asideOk = it->aside.empty() ? (it->op == "dir" || it->op == "new")
                                               : HFile::IsPlainFileName(it->aside);
        if (!known || !asideOk || !IsJournalPath(installDir, it->path)) {
            Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: journal line [%s %s] refused",
                       it->op.c_str(), it->path.c_str());
            // The other entries are still undone, but the false result makes RecoverLeftOver keep
            // the journal.
            undone = false;
            continue;
        }
        if (!UndoEntry(folder, it->op, it->path, it->aside)) {
            Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: cannot undo [%s %s], error %d",
                       it->op.c_str(), it->path.c_str(), errno);
            undone = false;
        }
    }
    return undone;
}

bool UpdateJournal::RecoverLeftOver(const std::string& installDir) {
    const std::string folder = JournalFolder(installDir);
    // No journal folder means that no run was left behind.
    if (!Exists(WithoutTrailingSlash(folder))) return true;
    std::vector<Entry> entries;
    bool committed = false, madeOldVersion = false;
    const std::string file = folder + kJournalFile;
    if (!Exists(file)) {
        // Ended while the journal was being started: nothing was changed.
        return Drop(installDir, false);
    }
    if (!ReadEntries(file, entries, committed, madeOldVersion)) {
        Log::Write(Log::kError, kJournalSource, __LINE__, "SoftUpdate: the update journal [%s] cannot be read",
                   file.c_str());
        return false;
    }
    // The changes are complete and wanted, so only the journal and the files moved aside have to
    // go.
    if (committed) {
        Log::Write(Log::kInfo, kJournalSource, __LINE__, "SoftUpdate: finishing the update journal [%s]",
                   file.c_str());
        return Drop(installDir, madeOldVersion);
    }
    Log::Write(Log::kInfo, kJournalSource, __LINE__, "SoftUpdate: rolling back %d changes of the update journal [%s]",
               static_cast<int>(entries.size()), file.c_str());
    // After a failed undo the aside folder may hold the only copy of a replaced file, so nothing
    // is dropped and a later call can try again.
    if (!UndoEntries(installDir, entries)) return false;
    return Drop(installDir, madeOldVersion);
}
