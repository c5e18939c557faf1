/*
 * Turns two trees of plug-in configurations into a work list, and supplies the two operations that
 * carry out its program and copy entries. Prepare runs ScanInstalled, ScanNew and BuildWorkList in
 * that order, and they hand their results on through the member lists; both folders have to be set
 * before it. The mutex is recursive because these methods lock it again while Prepare holds it.
 * RunVersionExe and CopyPluginFolder use no member: they rely on the digests a PackageCheck holds,
 * and the copy goes through an UpdateJournal so that it can be undone.
 */
#include "KeldoVersion/src/PluginUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <tinyxml.h>

#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PackageCheck.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "platform/ChildProcess.h"
#include "platform/FileDigest.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPluginSource = "src/PluginUpdate";

// Sorting makes the walks that use it repeatable, whatever order the file system lists names in. A
// listing error is not passed on to the caller.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    plat::ForEachEntry(folder, [&](const std::string& name) {
        names.push_back(name);
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

// lstat does not follow links, so a link matches neither S_IFDIR nor S_IFREG.
bool LstatIs(const std::string& path, mode_t type) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The tree below source, copied to target (both without a trailing "/").
bool CopyTree(const std::string& source, const std::string& target, UpdateJournal& journal,
              const PackageCheck& check) {
    // The folder has to stand before a file can be written into it; this also carries over folders
    // that are empty in the package.
    if (!journal.CreateDirs(target)) {
        Log::Write(Log::kError, kPluginSource, __LINE__, "CopyPluginFolder: create dir '%s' failed, error %d",
                   target.c_str(), errno);
        return false;
    }
    for (const std::string& name : SortedEntries(source)) {
        const std::string from = source + "/" + name;
        const std::string to = target + "/" + name;
        // A link to a folder is not entered. It falls through to InstallChecked, which does not
        // copy links, and so ends the copy.
        if (LstatIs(from, S_IFDIR)) {
            if (!CopyTree(from, to, journal, check)) return false;
            continue;
        }
        // The check keeps no digest for manifest files, so InstallChecked would refuse them and
        // stop the whole copy.
        if (PackageCheck::IsManifestFile(name)) continue;
        if (!journal.InstallChecked(check, from, to)) {
            Log::Write(Log::kError, kPluginSource, __LINE__,
                       "CopyPluginFolder: copy file from '%s' to '%s' failed. error code is '%d'", from.c_str(),
                       to.c_str(), errno);
            return false;
        }
    }
    return true;
}

}  // namespace

bool AnalyzeXml(const std::string& path, std::string& name, std::string& version, bool& compare) {
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kInfo, kPluginSource, __LINE__, "AnalyzeXml, file:[%s] isn't exist.", path.c_str());
        return false;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) return false;
    const TiXmlElement* root = doc.RootElement();
    // Both attributes are tested before an output is written, so the caller's values are unchanged
    // on false.
    if (!root || !root->Attribute("version") || !root->Attribute("name")) return false;
    name = root->Attribute("name");
    version = root->Attribute("version");
    const char* flag = root->Attribute("bcompareversion");
    // A missing flag, or other text such as "False" or "0", leaves the comparison on.
    compare = !(flag && std::string(flag) == "false");
    return true;
}

PluginUpdate* PluginUpdate::GetInstance() {
    return Singleton<PluginUpdate>::GetInstance();
}

void PluginUpdate::SetPluginDir(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_strPluginDir = folder;
}

void PluginUpdate::SetNewPluginDir(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_strNewPluginDir = folder;
}

std::string PluginUpdate::GetPluginDir() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_strPluginDir;
}

// The order matters: BuildWorkList pairs what the two scans have stored. When ScanNew finds no
// file, the work list stays empty from the clearing above.
bool PluginUpdate::Prepare() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A retry prepares again in the same process.
    m_installed.clear();
    m_new.clear();
    m_work.clear();
    ScanInstalled();
    if (!ScanNew()) return false;
    BuildWorkList();
    return true;
}

void PluginUpdate::ScanInstalled() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<std::string> files;
    FindConfigFiles(m_strPluginDir, kConfigName, files);
    for (const std::string& file : files) {
        InstalledPlugin plugin;
        bool compare = true;
        // A configuration that cannot be used is passed over, and the scan goes on with the next
        // one.
        if (!AnalyzeXml(file, plugin.name, plugin.version, compare)) continue;
        // The folder is where the file was found, at whatever depth, so an update goes to the
        // plug-in's real place even when its folder is not called by the plug-in's name.
        plugin.folder = GetParentDir(file);
        m_installed.push_back(plugin);
    }
}

bool PluginUpdate::ScanNew() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<std::string> files;
    FindConfigFiles(m_strNewPluginDir, kConfigName, files);
    for (const std::string& file : files) {
        NewPlugin plugin;
        if (!AnalyzeXml(file, plugin.name, plugin.version, plugin.compare)) continue;
        const std::string folder = GetParentDir(file);
        const std::string program = folder + "/" + kVersionProgram;
        // The order of the cases is the precedence: a package with its own version program is run,
        // even when its name is that of the list package.
        if (FileExists(program)) {
            plugin.kind = PluginWork::kRunVersionProgram;
            plugin.path = program;
        } else if (plugin.name == kPluginListName) {
            plugin.kind = PluginWork::kReplaceConfig;
            plugin.path = file;
        } else {
            plugin.kind = PluginWork::kCopyOver;
            plugin.path = folder;
        }
        m_new.push_back(plugin);
    }
    // This counts files found, not packages understood. If none of them can be analysed the result
    // is still true, with m_new empty and HasWork false after Prepare.
    return !files.empty();
}

void PluginUpdate::BuildWorkList() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (const NewPlugin& n : m_new) {
        // 1.
        PluginWork work;
        work.kind = n.kind;
        work.source = n.path;
        // Names are compared exactly. If two installed plug-ins share one, the first in the order
        // of FindConfigFiles is taken.
        auto installed = std::find_if(m_installed.begin(), m_installed.end(),
                                      [&](const InstalledPlugin& i) { return i.name == n.name; });
        if (installed != m_installed.end()) {
            work.target = installed->folder;
            // The comparison applies to whichever kind of work is planned, version programs
            // included. It is skipped when the package switched it off or no installed plug-in has
            // its name.
            if (n.compare && !GlobalFun::IsNewerVersion(Utf8ToWString(n.version), Utf8ToWString(installed->version)))
                continue;
        }
        // 2.
        if (work.kind == PluginWork::kReplaceConfig) {
            // Replaces the folder that the pairing may have put there: the list configuration has
            // one fixed place directly in the plug-in folder.
            work.target = m_strPluginDir + "/" + kConfigName;
        } else if (work.kind == PluginWork::kCopyOver && installed == m_installed.end()) {
            // The name becomes a folder of plugins/: one plain name, or nothing.
            if (!HFile::IsPlainFileName(n.name)) {
                Log::Write(Log::kWarning, kPluginSource, __LINE__,
                           "PluginUpdate: the plug-in name [%s] of [%s] is no folder name, package skipped",
                           n.name.c_str(), n.path.c_str());
                continue;
            }
            // Same copying as kCopyOver, but into a folder named after the plug-in, which CopyTree
            // creates if needed.
            work.kind = PluginWork::kInstallNew;
            work.target = m_strPluginDir + "/" + n.name;
        } else if (work.kind == PluginWork::kRunVersionProgram) {
            // The pairing may have set a folder here; the program is given no target.
            work.target.clear();
        }
        // 3.
        m_work.push_back(work);
    }
}

bool PluginUpdate::HasWork() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return !m_work.empty();
}

std::vector<PluginWork> PluginUpdate::GetWorkList() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The caller gets a copy, so it can work through the list without the lock while the member
    // changes.
    return m_work;
}

// Adds to out without clearing it, which lets the recursion collect into one list.
void PluginUpdate::FindConfigFiles(const std::string& folder, const std::string& name, std::vector<std::string>& out) {
    for (const std::string& entry : SortedEntries(folder)) {
        const std::string path = folder + "/" + entry;
        if (LstatIs(path, S_IFDIR))
            FindConfigFiles(path, name, out);
        else if (LstatIs(path, S_IFREG) && StrEqualsIgnoreCase(entry, name))
            out.push_back(path);
    }
}

std::string PluginUpdate::GetParentDir(const std::string& path) {
    return HFile::GetDirPart(path);
}

bool PluginUpdate::FileExists(const std::string& path) {
    return HFile::IsFileExist(path);
}

bool PluginUpdate::RunVersionExe(const std::string& path, const PackageCheck& check, int timeoutMs) {
    // The program runs only as the package check read it.
    std::string checked, now;
    // The program is digested again right before the start. A path that was never checked, a file
    // that cannot be read and changed bytes all give false here, and nothing is started.
    if (!check.GetCheckedDigest(path, checked) || !plat::DigestFile(path, "SHA256", now) || now != checked) {
        Log::Write(Log::kError, kPluginSource, __LINE__, "PluginUpdate: [%s] is not the program the check read",
                   path.c_str());
        return false;
    }
    plat::ChildProcess child;
    plat::SpawnOptions options;
    // Its own group lets TerminateGroup below reach the processes the program has started, as far
    // as they stayed in that group.
    options.newGroup = true;
    if (!child.Start({path}, options)) {
        Log::Write(Log::kWarning, kPluginSource, __LINE__, "CreateProcess failed ");
        // A program that cannot be started is logged and counts as handled, so the result does not
        // tell whether it ran.
        return true;
    }
    if (child.Wait(timeoutMs) == plat::WaitResult::kTimeout) {
        Log::Write(Log::kError, kPluginSource, __LINE__, "wait time out ");
        child.TerminateGroup();
        // Waits without a limit for the ended program, so that it is gone and collected before the
        // caller goes on.
        child.Wait(plat::kInfinite);
    }
    return true;
}

// Files that exist in the target but not in the package stay where they are: this copies over a
// folder, it does not mirror it.
bool PluginUpdate::CopyPluginFolder(const PluginWork& work, UpdateJournal& journal, const PackageCheck& check) {
    return CopyTree(work.source, work.target, journal, check);
}
