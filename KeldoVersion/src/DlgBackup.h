// The backup of the installed version before anything is replaced: the
// programs of the installation are closed, then one zip archive of the
// installation's top-level files and of the top-level folders that the
// backup section of appearance/filelist.ini points into is written to
// old_version/backup/, named for the installed version. The archive is
// written under a temporary name and takes its name only when complete.
#pragma once

#include <set>
#include <string>

class DlgMain;

class DlgBackup {
public:
    // The whole step; the window takes the progress.
    static bool BackupCurrentVersion(DlgMain& window);
    // Top-level file names, and top-level folder names with a trailing "/".
    static void CollectBackupItems(std::set<std::string>& files, std::set<std::string>& folders);
    // status "0" and an empty exepath in the copy's update element.
    static bool ResetBackupStatus(const std::string& path);
};
