// The journal that makes one update all or nothing. Every change the update
// makes to the installation is written to the journal (and flushed) before
// it is made: a file or folder it replaces or removes is moved aside into
// the journal's folder, a file or folder it creates is noted. A failed
// update undoes the changes in reverse order; a journal left behind by a
// killed run is undone at the next start; a finished update marks the
// journal done and drops it with what was moved aside.
//
// The journal lives in old_version/update-journal/ of the installation: the
// file "journal", one line a change ("dir", "new", "replace" or "remove",
// the path percent-encoded, and for the last two the name it was moved
// aside to in aside/), ended by a line "commit" once the update is done.
#pragma once

#include <string>
#include <vector>

class AtomicFileWriter;
class PackageCheck;

class UpdateJournal {
public:
    // Below the installation folder.
    static constexpr const char* kFolder = "old_version/update-journal/";

    UpdateJournal() = default;
    // An active journal is left as it is: the next start undoes it.
    ~UpdateJournal();
    UpdateJournal(const UpdateJournal&) = delete;
    UpdateJournal& operator=(const UpdateJournal&) = delete;

    // Starts the journal of a run (a journal found there is recovered
    // first); false, logged, when it cannot be written.
    bool Begin(const std::string& installDir);
    bool IsActive() const { return m_fd >= 0; }
    const std::string& GetInstallDir() const { return m_strInstallDir; }

    // Creates the folder and its missing parents, each one noted.
    bool CreateDirs(const std::string& folder);
    // Puts a copy of source at target: the source is read once, through one
    // descriptor that does not follow a link, digested as it is read, and
    // the copy (with the source's permission bits) takes the target's place
    // only when the digest is expectedDigest. The target's folder must
    // exist. False with errno set (EBADMSG: the digest differed) when
    // nothing was put in place.
    bool CopyCheckedFile(const std::string& source, const std::string& target, const std::string& expectedDigest);
    // CopyCheckedFile with the digest the package check found for source;
    // EPERM when the check never read it.
    bool InstallChecked(const PackageCheck& check, const std::string& source, const std::string& target);
    // Puts a file of these bytes and permission bits at target.
    bool WriteFile(const std::string& target, const std::string& data, unsigned int mode);
    // Moves the file or folder aside; true also when there is none.
    bool RemovePath(const std::string& path);

    // Marks the run done, then drops what was moved aside and the journal;
    // false (the journal still active) when the mark cannot be written.
    bool Commit();
    // Undoes every change in reverse order and drops the journal; false
    // (the journal kept for the next start) when a change could not be
    // undone.
    bool RollBack();

    // At the start of the program: a journal marked done is dropped, any
    // other is undone. True when none is left afterwards.
    static bool RecoverLeftOver(const std::string& installDir);

private:
    struct Entry {
        std::string op;
        std::string path;
        std::string aside;
    };

    bool Record(const std::string& op, const std::string& path, const std::string& aside = std::string());
    std::string NextAsideName();
    // Moves the entry at path aside (noted first); false with errno set.
    bool MoveAside(const std::string& op, const std::string& path);
    // The written file takes path's place, the change noted first.
    bool PutInPlace(AtomicFileWriter& writer, const std::string& path);
    void Close();

    static std::string JournalFolder(const std::string& installDir);
    static bool ReadEntries(const std::string& journalPath, std::vector<Entry>& entries, bool& committed,
                            bool& madeOldVersion);
    static bool UndoEntries(const std::string& installDir, const std::vector<Entry>& entries);
    static bool Drop(const std::string& installDir, bool madeOldVersion);

    int m_fd = -1;
    int m_nextAside = 0;
    bool m_madeOldVersion = false;
    std::string m_strInstallDir;
    std::string m_strFolder;
};
