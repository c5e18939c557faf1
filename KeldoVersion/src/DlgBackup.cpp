/*
 * Packs the installed version into one zip archive, which BackupPhase requires before it converts
 * any data. CollectBackupItems sorts the top-level entries of the installation into two sets;
 * BackupCurrentVersion takes the progress total from their sizes, then adds the files first and
 * the folders second. The functions are static and keep nothing between calls. When the backup
 * returns false, BackupPhase shows the error state and the run ends there.
 */
#include "KeldoVersion/src/DlgBackup.h"

#include <tinyxml.h>

#include <algorithm>
#include <vector>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "platform/PlatFile.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kBackupSource = "src/DlgBackup";
const char* const kUpgradeXmlEntry = "appearance/upgrade.xml";

// The pending mark stays out of the archive: a restored archive would
// otherwise start the update again.
void AddUpgradeXml(ZipFile& zip, const std::string& install) {
    const std::string source = install + kUpgradeXmlEntry;
    const std::string copy = install + "appearance/upgradebak.xml";
    if (!HFileEx::CopyFileAtomic(source, copy, 0644)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "DlgBackup::BackupCurrentVersion: copy file %s to %s fail",
                   source.c_str(), copy.c_str());
        return;
    }
    DlgBackup::ResetBackupStatus(copy);
    // The archive reads what it is given when it is closed: the copy goes in
    // as bytes, so that it can go at once.
    std::string bytes;
    if (plat::ReadWholeFile(copy, bytes)) zip.AddData(kUpgradeXmlEntry, bytes);
    if (!HFileEx::DeletePath(copy))
        Log::Write(Log::kError, kBackupSource, __LINE__, "remove file %s fail!", copy.c_str());
}

}  // namespace

// Edits the file at path in place, so it must be given a copy: on the live upgrade.xml it would
// clear the pending mark itself. Each lookup failure returns false before anything is written. The
// log lines say upgradebak.xml whatever path was passed.
bool DlgBackup::ResetBackupStatus(const std::string& path) {
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot load upgradebak.xml.");
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot find root in upgradebak.xml.");
        return false;
    }
    TiXmlElement* update = root->FirstChildElement("update");
    if (!update) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot find element 'update' in upgradebak.xml.");
        return false;
    }
    // Both attributes change in memory only; the file keeps its old content until SaveFile below.
    // Only the first update element directly under the root is touched.
    update->SetAttribute("status", "0");
    update->SetAttribute("exepath", "");
    if (!Jquery::SaveFile(path, &doc)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot save upgradebak.xml.");
        return false;
    }
    return true;
}

// Adds to the sets without clearing them, so the caller passes empty ones. Being sets, they also
// fix the order of packing: by name, each name once.
void DlgBackup::CollectBackupItems(std::set<std::string>& files, std::set<std::string>& folders) {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    // 1.
    const std::vector<std::string> listed = DlgMain::GetListedPaths("backup", install);
    // 2.
    plat::ForEachEntry(install, [&](const std::string& name) {
        const std::string path = install + name;
        if (HFile::IsDirExist(path)) {
            // 3. A listed path selects the top-level folders whose path
            // holds it.
            const std::string folder = path + "/";
            // The slash added to the folder lets an entry written with one match: with the
            // installation in /opt/k/, the listed path /opt/k/bin/ is found in /opt/k/bin/ but
            // would not be in /opt/k/bin. An empty list selects no folder.
            if (std::any_of(listed.begin(), listed.end(),
                            [&](const std::string& p) { return folder.find(p) != std::string::npos; }))
                folders.insert(name + "/");
        } else if (HFile::IsFileExist(path)) {
            // 4.
            files.insert(name);
        }
        return true;
    });
}

// Does not look at stop requests: BackupPhase tests for one before and after this call, so a
// backup once begun runs to its end or its first failure.
bool DlgBackup::BackupCurrentVersion(DlgMain& window) {
    const GlobalFun* global = GlobalFun::GetInstance();
    const std::string install = global->GetInstallDir();
    // 1.
    global->CloseRunningPrograms();
    // 2.
    const std::string backup = global->GetBackupDir();
    // Failures here are only logged; BackupPhase fills in the general error texts when no reason
    // has been set.
    if (!HFile::IsDirExist(backup) && !HFile::CreateDirs(backup)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot create dir '%s'", backup.c_str());
        return false;
    }
    // 3.
    std::set<std::string> files, folders;
    // Collected once, so that the total and the two loops agree. With 12 files and 5 folders the
    // total is 17, and after the files the window shows 12 / 17, rounded to 71 percent.
    CollectBackupItems(files, folders);
    // 4.
    window.AddProgress(static_cast<int>(files.size() + folders.size()), false);
    // 5. Written under a temporary name: the archive of the same version
    // stays until the new one is complete.
    const std::string archive = backup + GlobalFun::EncodePathChars(Utf8ToWString(global->GetSoftwareVersion())) + ".zip";
    ZipFile zip;
    if (!zip.Create(archive)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot create zip file '%s'", archive.c_str());
        return false;
    }
    try {
        // 6.
        for (const std::string& name : files) {
            Log::Write(Log::kInfo, kBackupSource, __LINE__,
                       "SoftUpdate: ready to backup file. strFolder=[%s], strSubFile=[%s]", install.c_str(),
                       name.c_str());
            // An item can vanish between the listing and this point. That is logged and passed
            // over, and does not fail the backup; its progress step still counts, so the bar can
            // reach 100.
            if (HFile::IsFileExist(install + name)) {
                if (name == kUpgradeXmlEntry)
                    AddUpgradeXml(zip, install);
                else
                    zip.AddFile(name, install + name);
                Log::Write(Log::kInfo, kBackupSource, __LINE__,
                           "SoftUpdate: backup file success. strFolder=[%s], strSubFile=[%s]", install.c_str(),
                           name.c_str());
            } else {
                Log::Write(Log::kInfo, kBackupSource, __LINE__,
                           "SoftUpdate: file is not exist. strFolder=[%s], strSubFile=[%s]", install.c_str(),
                           name.c_str());
            }
            window.AddProgress(1, true);
        }
        // 7.
        for (const std::string& name : folders) {
            Log::Write(Log::kInfo, kBackupSource, __LINE__,
                       "SoftUpdate: ready to backup folder. strFolder=[%s], strSubFolder=[%s]", install.c_str(),
                       name.c_str());
            if (HFile::IsDirExist(install + name)) {
                // The name carries the trailing slash from CollectBackupItems, both as the name in
                // the archive and at the end of the path on disk.
                zip.AddFolder(name, install + name);
                Log::Write(Log::kInfo, kBackupSource, __LINE__,
                           "SoftUpdate: backup folder success. strFolder=[%s], strSubFolder=[%s]", install.c_str(),
                           name.c_str());
            } else {
                Log::Write(Log::kInfo, kBackupSource, __LINE__,
                           "SoftUpdate: folder is not exist. strFolder=[%s], strSubFolder=[%s]", install.c_str(),
                           name.c_str());
            }
            window.AddProgress(1, true);
        }
    } catch (const ZipException& e) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "%s", e.what());
        // One failing item gives up the whole archive. Close is not called on this path, since
        // that is the call that completes the archive.
        zip.Discard();
        return false;
    }
    // 8. An archive that cannot be written whole is not written at all.
    if (!zip.Close()) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "SoftUpdate: cannot write zip file '%s'", archive.c_str());
        return false;
    }
    // Only this line tells that the backup exists. The success lines for single items come before
    // Close, which can still fail.
    Log::Write(Log::kInfo, kBackupSource, __LINE__, "SoftUpdate: backup current version successfully");
    return true;
}
