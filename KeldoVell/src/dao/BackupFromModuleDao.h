// The worker that makes one cloud backup: it asks each chosen module
// (desktop items and the shell's configuration through the main window,
// collections and home-page libraries through KeldoHS) to write its data
// into a file, packs those files into one zip archive without folders in
// <program folder>temp/cloudbackup/upload/<backup name>, uploads it to the
// cloud data service and reports 2126 "backupSuccess" or "backupFailed"
// (11045 with an empty text when the desktop program is not there).
//
// Safety: the backup name must be a plain file name and the upload address
// https before anything is touched; a module file is packed, and deleted
// afterwards, only when it lies in the installation folder or the shell's
// per-user data folder (<application data>Tavrel/keldovell/), and every
// member must load as XML within the document bounds.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/BackupActionDao.h"

class BackupFromModuleDao : public BackupActionDao {
public:
    // Module results: -1 no answer yet, 0 success, 1 failure; the desktop
    // also kDesktopAbsent.
    static constexpr int kNoAnswer = -1;
    static constexpr int kDesktopAbsent = 3;

    // "url", "hwnd", "vellHwnd", "backupname", "strHome", "strCollect",
    // "strConfig", "strDesktop" (each part included when "1"), in this
    // order; false, nothing changed, at the first missing key.
    bool SetParam(const ParamMap& params) override;
    // The answers of the main window (1579, 1582) for the running backup.
    void SetDesktopResult(int result, const std::string& path);
    void SetConfigResult(int result, const std::string& path);
    void Run() override;

    // The folder the archives are made in, "/" at the end.
    std::string UploadFolder() const;
    // "support", or "support-e" for the enterprise edition.
    std::string GetVellType() const;

private:
    struct Job;

    // A main window's answer for the current run's module.
    void SetAnswer(int module, int result, const std::string& path);
    bool WaitForModules(Job& job);
    void NotifyModules(Job& job);
    // A servlet's upload reply into a module's result and path.
    void AskServer(const char* path, const char* logAsk, const char* logFailed, std::atomic<int>& result,
                   std::string& file);
    static bool AnyModuleFailed(const Job& job);
    static bool AllModulesDone(const Job& job);
    void ResetModules(Job& job);
    // The module paths, each confined (empty when none), or false when one
    // lies outside the allowed folders.
    bool ConfinedModuleFiles(const Job& job, std::string files[4]) const;
    bool CheckModuleFiles(const std::string files[4]) const;
    bool ZipUploadModuleFile(const std::string& archive, const std::string files[4]);
    std::string BuildUploadUrl(const Job& job) const;
    void NotifyResult(const Job& job, int code);
};
