// The worker that restores one cloud backup: it downloads the archive into
// <program folder>temp/cloudbackup/download/, unzips it there (entries
// confined to the folder, the bytes bounded by the folder's free space),
// hands the folder to every module (the desktop items and the shell's
// configuration through the main window, collections and home-page
// libraries through KeldoHS), waits for the main window's answers, and
// reports 2125 with the combined outcome's word. The archive and the
// folder are gone at the end of every run.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/BackupActionDao.h"

class RecoveryToModuleDao : public BackupActionDao {
public:
    static constexpr int kNoAnswer = -1;

    // "url" (the record's URLDownload), "hwnd", "backupname"; false,
    // nothing changed, at the first missing key.
    bool SetParam(const ParamMap& params) override;
    // The main window's answers (1580, 1584) for the running recovery.
    void SetDesktopResult(int code);
    void SetConfigResult(int result);
    int GetDesktopResult() const { return m_nLastDesktopResult; }
    void Run() override;

    // The folder the archive is downloaded and unzipped into, "/" at the end.
    std::string DownloadFolder() const;
    // The word 2125 carries for an outcome code.
    static const char* OutcomeText(int outcome);
    // -1 when a part has not answered; 1 when one failed (desktop 32, any
    // other part not 0); else the desktop's code with 1 made 0.
    static int CombineResults(int desktop, int config, int collect, int home);

private:
    struct Job;

    int RecoverFromZip(Job& job, const std::string& archive);
    bool UnzipRecoveryFile(const std::string& archive, const std::string& folder);
    int HandOverToModules(Job& job, const std::string& folder);
    // A servlet's restore reply into a module's result.
    void AskServer(const std::string& request, const char* logText, const std::string& folder,
                   std::atomic<int>& result);

    std::atomic<int> m_nLastDesktopResult{kNoAnswer};
};
