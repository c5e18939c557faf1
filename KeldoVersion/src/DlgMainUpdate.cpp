// The update phase: the plug-in work, the copy of the package's program
// files, and the clean-up of what they replace, all through the update
// journal. The first copy that fails stops the copying and every change of
// the run is undone; the clean-up runs only once every copy went through.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PluginUpdate.h"
#include "platform/Module.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kUpdateSource = "src/DlgMainUpdate";
// Relative to the package's program folder as well as to the install folder. CopyProgramFiles
// passes over it in its loop and installs it at the end.
const char* const kPackageUpgradeXml = "appearance/upgrade.xml";

// The names are gathered before the caller sees any, so it can remove entries while it walks the
// list, and sorting makes the order independent of the file system's. A caller that leaves
// "listed" null cannot tell a folder that failed to list from an empty one.
std::vector<std::string> SortedNames(const std::string& folder, bool* listed = nullptr) {
    std::vector<std::string> names;
    const bool ok = plat::ForEachEntry(folder, [&](const std::string& name) {
        names.push_back(name);
        return true;
    });
    if (listed) *listed = ok;
    std::sort(names.begin(), names.end());
    return names;
}

// lstat does not follow links, so a link is seen as a link and not as its target. The mask drops
// the permission bits, which lets the result be compared with S_IFREG or S_IFDIR directly. 0
// stands for any failure of lstat, a missing path included.
mode_t LstatType(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The part of the destination before its last "/".
std::string ParentOf(const std::string& path) {
    // "a/b/c.txt" gives "a/b", but "a/b/" also gives "a/b", so a folder's path must lose its
    // trailing slash before its parent is asked for. A path without a slash gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The source's own type decides what happens: a regular file is installed, a folder only gets its
// parent made, a missing source counts as done, and anything else is refused. False makes
// CopyProgramFiles stop, which ends in the roll-back.
bool SoftUpdateCopyFile(const std::string& destination, const std::string& source, UpdateJournal& journal,
                        const PackageCheck& check) {
    const mode_t type = LstatType(source);
    if (type == S_IFREG) {
        bool ok = true;
        if (!journal.CreateDirs(ParentOf(destination))) {
            Log::Write(Log::kError, kUpdateSource, __LINE__, "SoftUpdateCopyFile: create dir '%s' failed",
                       destination.c_str());
            // The install below is still tried, so that its failure is logged too, but the result
            // stays false whatever it gives.
            ok = false;
        }
        if (!journal.InstallChecked(check, source, destination)) {
            Log::Write(Log::kError, kUpdateSource, __LINE__,
                       "SoftUpdateCopyFile: copy file from '%s' to '%s' failed. error code is '%d'", source.c_str(),
                       destination.c_str(), errno);
            ok = false;
        }
        return ok;
    }
    // Trailing slashes are cut first: "/app/skins/" becomes "/app/skins", whose parent is "/app".
    // Uncut, the parent would be the folder itself. A package folder with nothing in it is
    // therefore not created here.
    if (type == S_IFDIR) {
        // The folder itself is made when something inside it is copied.
        if (!journal.CreateDirs(ParentOf(destination.substr(0, destination.find_last_not_of('/') + 1)))) {
            Log::Write(Log::kError, kUpdateSource, __LINE__, "SoftUpdateCopyFile: create dir '%s' failed",
                       destination.c_str());
            return false;
        }
        return true;
    }
    if (type != 0) {
        // A link or a special file is never installed.
        Log::Write(Log::kError, kUpdateSource, __LINE__,
                   "SoftUpdateCopyFile: copy file from '%s' to '%s' failed. Source is no file", source.c_str(),
                   destination.c_str());
        return false;
    }
    Log::Write(Log::kInfo, kUpdateSource, __LINE__,
               "SoftUpdate: copy file from '%s' to '%s' failed. Source file is not exist", source.c_str(),
               destination.c_str());
    // Success on purpose of the flow: type 0 ends here, so a candidate that is gone by the time of
    // its copy does not undo the whole update.
    return true;
}

// Folder and entry are joined as they are, so the slash between them must come from one of the
// two. Entries that do not exist are dropped: of "a.ini" and "b.ini" with only the first on disk,
// one path comes back.
std::vector<std::string> DlgMain::GetListedPaths(const std::string& section, const std::string& folder) {
    std::set<std::string> entries;
    GlobalFun::GetInstance()->LoadFileList(entries, section);
    std::vector<std::string> paths;
    for (const std::string& entry : entries)
        if (HFile::IsPathExist(folder + entry)) paths.push_back(folder + entry);
    return paths;
}

// Asked between two files or plug-in jobs, so one already begun is finished first. The callers
// turn true into their own false, and UpdateFiles asks IsStopRequested again to tell a stop from a
// failure.
bool DlgMain::StoppedBeforeNextFile() const {
    if (!IsStopRequested()) return false;
    Log::Write(Log::kInfo, kUpdateSource, __LINE__, "SoftUpdate: the update is stopped, its changes are undone");
    return true;
}

// When both folders are the same, the source and destination of a program file would be one path,
// so only plug-in work is left to do. The strings are compared as they are: both getters must
// spell a folder alike, down to the trailing slash.
bool DlgMain::IsSoftwareUpdate() {
    const GlobalFun* global = GlobalFun::GetInstance();
    return global->GetProgramDir() != global->GetInstallDir();
}

// Begin comes before the first change and Commit after the last, since roll-back relies on the
// journal that each step is handed. False means a stop as well as a failure; only a failure is
// reported.
bool DlgMain::UpdateFiles() {
    const GlobalFun* global = GlobalFun::GetInstance();
    if (!m_journal.Begin(global->GetInstallDir())) {
        // DoUpdate has not run yet, so there is nothing to roll back, and the journal's folder is
        // what gets named as the failed file.
        AddFailedFile(global->GetInstallDir() + UpdateJournal::kFolder);
        ReportUpdateFailure();
        return false;
    }
    if (!DoUpdate()) {
        if (!m_journal.RollBack())
            Log::Write(Log::kError, kUpdateSource, __LINE__, "SoftUpdate: the update is undone at the next start");
        // A stopped run has not failed: the installation is the old one
        // again, and the update is still pending for the next start.
        if (!IsStopRequested()) ReportUpdateFailure();
        return false;
    }
    // Its result is not the update's.
    global->UpdateStatus(m_journal);
    // Must stay ahead of Commit: its removals go through the journal and can then be undone if the
    // commit fails.
    DeleteAfterUpgrade();
    if (!m_journal.Commit()) {
        m_journal.RollBack();
        ReportUpdateFailure();
        return false;
    }
    return true;
}

// Counts the work, does the plug-ins, then the program files, and cleans up last. A false from
// either copying step leaves before the clean-up, so the old plug-ins and versions are still there
// when UpdateFiles rolls back.
bool DlgMain::DoUpdate() {
    GlobalFun* global = GlobalFun::GetInstance();
    const std::string install = global->GetInstallDir();
    const bool software = IsSoftwareUpdate();
    // 1.
    std::set<std::string> common;
    global->LoadCommonList(common);
    // The listed files count only when program files will be copied. With 120 listed files and 3
    // plug-in jobs the total is 123; without a software update it is 3.
    int total = software ? static_cast<int>(common.size()) : 0;
    // 2.
    PluginUpdate* plugins = PluginUpdate::GetInstance();
    plugins->SetPluginDir(install + "plugins");
    plugins->SetNewPluginDir(install + "old_version/plugin");
    plugins->Prepare();
    // Kept in a member because RunPluginUpdates works through it and RemoveOldPlugins later reads
    // which packages were used. Without work it is set to empty, so no earlier list can linger.
    m_pluginWork = plugins->HasWork() ? plugins->GetWorkList() : std::vector<PluginWork>();
    total += static_cast<int>(m_pluginWork.size());
    // 3.
    if (total == 0) {
        Log::Write(Log::kError, kUpdateSource, __LINE__, "No updated files.");
        // Having nothing to do is a success, so UpdateFiles still goes on to the status, the
        // deletions and the commit.
        return true;
    }
    // 4.
    AddProgress(total, false);
    bool cleaned = false;
    // 5.
    if (!m_pluginWork.empty()) {
        if (!RunPluginUpdates()) return false;
        cleaned = true;
    }
    // 6.
    if (software) {
        // Going first, it cannot take away a file that CopyProgramFiles has just put in place. It
        // gets the journal, as the copy may still fail after it.
        global->DeleteObsoleteFiles(m_journal);
        if (!CopyProgramFiles()) return false;
        cleaned = true;
    }
    // Every copy went through: what the new files replace goes now.
    if (!m_pluginWork.empty()) {
        Log::Write(Log::kInfo, kUpdateSource, __LINE__, "Start Remove Old Plugins");
        RemoveOldPlugins();
    }
    if (software) {
        Log::Write(Log::kInfo, kUpdateSource, __LINE__, "Start Remove Old Version");
        RemoveOldVersions();
        UpdateAttachFiles();
    }
    // 7.
    if (cleaned) {
        Log::Write(Log::kInfo, kUpdateSource, __LINE__, "Start Remove Old Backup");
        RemoveOldBackups();
    }
    return true;
}

// The test looks for the excluded path anywhere in the full path. CollectFolder passes folders
// with a trailing slash, so an excluded "/new/skins/" matches the folder "/new/skins/" itself as
// well as "/new/skins/a.png".
void DlgMain::AddUpdateCandidate(const std::string& fullPath, const std::string& relativePath,
                                 const std::vector<std::string>& excluded, std::set<std::string>& candidates) {
    // An excluded folder excludes everything below it.
    for (const std::string& path : excluded)
        if (fullPath.find(path) != std::string::npos) return;
    // The relative form is stored, without a slash at the end even for a folder, so that
    // CopyProgramFiles can put it behind both the source and the destination folder.
    candidates.insert(relativePath);
}

// The root must end in a slash and the prefix must not. From root "/new/" with an empty prefix,
// the folder "skins" is entered as "/new/skins/" with prefix "skins", and its "a.png" is stored as
// "skins/a.png". The first folder that cannot be listed ends the walk with false; what was found
// before stays in the set.
bool DlgMain::CollectFolder(const std::string& root, const std::string& prefix,
                            const std::vector<std::string>& excluded, std::set<std::string>& candidates) {
    if (root.empty()) return false;
    bool listed = false;
    const std::vector<std::string> names = SortedNames(root, &listed);
    if (!listed) return false;
    const std::string p = prefix.empty() ? std::string() : prefix + "/";
    for (const std::string& name : names) {
        if (PackageCheck::IsManifestFile(name)) continue;
        // A link to a folder is not S_IFDIR here, so it is not entered, which also rules out link
        // loops. It becomes a plain candidate, which SoftUpdateCopyFile refuses.
        if (LstatType(root + name) == S_IFDIR) {
            AddUpdateCandidate(root + name + "/", p + name, excluded, candidates);
            // An excluded folder is walked too, but each path below it contains the excluded one
            // and is turned away by AddUpdateCandidate.
            if (!CollectFolder(root + name + "/", p + name, excluded, candidates)) return false;
        } else {
            AddUpdateCandidate(root + name, p + name, excluded, candidates);
        }
    }
    return true;
}

void DlgMain::CollectUpdateFiles(std::set<std::string>& candidates) {
    const std::string program = GlobalFun::GetInstance()->GetProgramDir();
    // 1.
    const std::vector<std::string> excluded = GetListedPaths("noupdate", program);
    // 2.
    candidates.clear();
    CollectFolder(HFile::AppendSlash(program), std::string(), excluded, candidates);
}

// The set is sorted, so a folder such as "skins" comes before "skins/a.png". Whatever false stands
// for, a stop or a failed copy, nothing is undone here; that is left to UpdateFiles.
bool DlgMain::CopyProgramFiles() {
    const GlobalFun* global = GlobalFun::GetInstance();
    // 1.
    std::set<std::string> candidates;
    CollectUpdateFiles(candidates);
    const std::string source = global->GetProgramDir();
    const std::string destination = global->GetInstallDir();
    // 2. The first file that cannot be copied stops the copying.
    for (const std::string& r : candidates) {
        if (r == kPackageUpgradeXml) continue;
        // Not asked again after the loop: once the other files are in, a stop no longer keeps the
        // status file from following them.
        if (StoppedBeforeNextFile()) return false;
        if (!SoftUpdateCopyFile(destination + r, source + r, m_journal, m_check)) {
            AddFailedFile(r);
            return false;
        }
        AddProgress(1, true);
    }
    // 3. The new version's status file comes last, once everything else is
    // in place.
    if (candidates.count(kPackageUpgradeXml) &&
        !SoftUpdateCopyFile(destination + kPackageUpgradeXml, source + kPackageUpgradeXml, m_journal, m_check)) {
        AddFailedFile(kPackageUpgradeXml);
        return false;
    }
    // 4.
    return true;
}

// Runs the jobs in list order and ends at the first that fails or at a stop. The journal covers
// the copies, so UpdateFiles can undo the jobs done before that point, except for what a version
// program changed.
bool DlgMain::RunPluginUpdates() {
    const GlobalFun* global = GlobalFun::GetInstance();
    for (const PluginWork& work : m_pluginWork) {
        if (StoppedBeforeNextFile()) return false;
        bool done = true;
        switch (work.kind) {
            case PluginWork::kReplaceConfig:
                done = m_journal.InstallChecked(m_check, work.source, work.target);
                if (!done)
                    Log::Write(Log::kError, kUpdateSource, __LINE__,
                               "RunPluginUpdates: copy file from '%s' to '%s' failed. error code is '%d'",
                               work.source.c_str(), work.target.c_str(), errno);
                break;
            case PluginWork::kRunVersionProgram:
                // What the program changes is its own business: it cannot
                // be undone with the rest.
                done = PluginUpdate::RunVersionExe(work.source, m_check, global->GetVersionProgramTimeoutMs());
                break;
            default:
                done = PluginUpdate::CopyPluginFolder(work, m_journal, m_check);
                break;
        }
        if (!done) {
            AddFailedFile(work.source);
            return false;
        }
        AddProgress(1, true);
    }
    // Reached only after each job succeeded. A failed removal is logged and does not fail the
    // update.
    const std::string feature = global->GetInstallDir() + plat::Module::FileNameOf("feature.dll");
    if (HFile::IsFileExist(feature) && !m_journal.RemovePath(feature))
        Log::Write(Log::kError, kUpdateSource, __LINE__, "remove file %s fail!", feature.c_str());
    return true;
}

// Looks only at the direct children and compares bare names, so "keep" must hold names and not
// paths. The result tells whether the folder could be listed, not whether the removals worked.
bool DlgMain::RemoveSubFoldersExcept(const std::string& folder, const std::set<std::string>& keep) {
    if (!HFile::IsDirExist(folder)) return false;
    bool listed = false;
    const std::vector<std::string> names = SortedNames(folder, &listed);
    for (const std::string& name : names) {
        const std::string path = HFile::AppendSlash(folder) + name;
        // Files and links stay, whatever their names.
        if (LstatType(path) != S_IFDIR || keep.count(name)) continue;
        Log::Write(Log::kInfo, kUpdateSource, __LINE__, "Try Remove Directory %s", path.c_str());
        m_journal.RemovePath(path);
    }
    return listed;
}

void DlgMain::RemoveOldPlugins() {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    // The package folders of old_version/plugin/<package>/files/... that
    // this run used stay; the name is taken after the whole folder name, so
    // that a plug-in whose name holds "plugin" keeps its package too.
    std::set<std::string> keep;
    for (const PluginWork& work : m_pluginWork) {
        const std::string name = GlobalFun::ExtractBetween("old_version/plugin", work.source, "files");
        if (!name.empty()) keep.insert(name);
    }
    const std::string folder = install + "old_version/plugin/";
    // An empty "keep" means no package in use could be named, and then every package folder would
    // go, so nothing is removed.
    if (!keep.empty() && HFile::IsDirExist(folder)) RemoveSubFoldersExcept(folder, keep);
}

void DlgMain::RemoveOldVersions() {
    const GlobalFun* global = GlobalFun::GetInstance();
    const std::string install = global->GetInstallDir();
    const std::string current = global->GetUpdateFolderName();
    // Without a folder for the current version there is nothing to measure the others against, so
    // all of them stay.
    if (!HFile::IsDirExist(install + "old_version") || !HFile::IsDirExist(install + "old_version/" + current)) return;
    // The journal of this run stays until the run ends.
    const std::string journal = HFile::GetLastDirName(UpdateJournal::kFolder);
    // With "1.0" and "2.0" present and "2.0" current, only "1.0" goes. The journal's folder has to
    // be kept because the roll-back still needs it should Commit fail.
    RemoveSubFoldersExcept(install + "old_version/", {"backup", "plugin", current, journal});
}

// Older backups go only when the current version's own archive exists, so the clean-up does not
// leave the user without one. The archive's name has to be built just as it was when written, or
// the test below fails and nothing is removed.
void DlgMain::RemoveOldBackups() {
    const GlobalFun* global = GlobalFun::GetInstance();
    const std::string backup = global->GetBackupDir();
    const std::string name = GlobalFun::EncodePathChars(Utf8ToWString(global->GetSoftwareVersion())) + ".zip";
    if (!HFile::IsDirExist(backup) || !HFile::IsFileExist(backup + name)) return;
    for (const std::string& entry : SortedNames(backup)) {
        const std::string path = backup + entry;
        // Folders are left alone; any other entry but the current archive goes, whatever its
        // extension.
        if (entry == name || LstatType(path) == S_IFDIR) continue;
        if (!m_journal.RemovePath(path))
            Log::Write(Log::kError, kUpdateSource, __LINE__, "Remove File %s failed.", path.c_str());
    }
}

// Brings over the files that lie one level above the program folder, and only for a package laid
// out as the two tests below demand. DoUpdate ignores the result, so false just means nothing was
// attached.
bool DlgMain::UpdateAttachFiles() {
    const GlobalFun* global = GlobalFun::GetInstance();
    const std::string program = global->GetProgramDir();
    const std::string install = global->GetInstallDir();
    // 1.
    if (!StrEndsWithIgnoreCase(program, "files/Keldo Vell/bin/")) {
        Log::Write(Log::kWarning, kUpdateSource, __LINE__,
                   "UpdateAttachFiles: Is not exist directory:[files/Keldo Vell/bin/]");
        return false;
    }
    // 2.
    if (program.find("old_version") == std::string::npos) {
        Log::Write(Log::kWarning, kUpdateSource, __LINE__, "UpdateAttachFiles: Is not exist string[%s]",
                   "old_version");
        return false;
    }
    // 3.
    const std::string sourceParent = HFile::GetParentDir(program);
    if (sourceParent.empty()) {
        Log::Write(Log::kWarning, kUpdateSource, __LINE__, "UpdateAttachFiles: It's root directory.");
        return false;
    }
    Log::Write(Log::kInfo, kUpdateSource, __LINE__, "UpdateAttachFiles:strSrcFolderParent: [%s]",
               sourceParent.c_str());
    // 4. Each file only as the package check read it; results ignored.
    const std::string readme = sourceParent + "readme.txt";
    const std::string destinationParent = HFile::GetParentDir(install);
    if (destinationParent.empty()) {
        m_journal.InstallChecked(m_check, readme, install + "readme.txt");
        return true;
    }
    Log::Write(Log::kInfo, kUpdateSource, __LINE__, "UpdateAttachFiles:strDstFolderParent: [%s]",
               destinationParent.c_str());
    // "startup" is replaced only where one already stands, and the readme then goes beside it.
    // Otherwise "startup" is not installed and the readme goes into the install folder.
    if (HFile::IsFileExist(destinationParent + "startup")) {
        m_journal.InstallChecked(m_check, sourceParent + "startup", destinationParent + "startup");
        m_journal.InstallChecked(m_check, readme, destinationParent + "readme.txt");
    } else {
        m_journal.InstallChecked(m_check, readme, install + "readme.txt");
    }
    return true;
}

// Results are ignored, so an entry that cannot be removed does not fail an update whose copies all
// went through.
void DlgMain::DeleteAfterUpgrade() {
    const GlobalFun* global = GlobalFun::GetInstance();
    std::set<std::string> entries;
    global->LoadDelAfterUpgradeList(entries);
    for (const std::string& entry : entries) m_journal.RemovePath(global->GetInstallDir() + entry);
}
