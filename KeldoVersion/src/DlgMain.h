// The update program's run without its window: the state and progress the
// window shows, the record of files that failed, and the work of the two
// phases (backup, then update). The window draws from this record and is
// told to repaint through Redraw and to end through EndOk; without a
// window (the tests, a child that runs the engine) both do nothing.
//
// The phases: BackupPhase checks every package of the run, closes the
// programs, writes the backup and converts the data; UpdatePhase installs
// the plug-ins and program files through the update journal, all or
// nothing, and restarts the shell. A failure of either leaves the error
// state with its texts, and the pending mark cleared.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeldoVersion/src/PackageCheck.h"
#include "KeldoVersion/src/PluginUpdate.h"
#include "KeldoVersion/src/UpdateJournal.h"

enum UpdateWindowState { kStateBackup = 0, kStateUpdate = 1, kStateError = 2 };

class DlgMain {
public:
    DlgMain();
    virtual ~DlgMain();
    DlgMain(const DlgMain&) = delete;
    DlgMain& operator=(const DlgMain&) = delete;

    // --- what the window shows ---
    UpdateWindowState GetState() const { return m_state.load(); }
    void SetState(UpdateWindowState state);
    // add false: a new total (1 for 0), nothing done; add true: count more
    // steps done. The percent shown is rounded and never above 100; the
    // window repaints at most every 200 ms, and at 100 %.
    virtual void AddProgress(int count, bool add);
    int GetShownPercent() const { return m_nShownPercent.load(); }
    int GetTotalSteps() const { return m_nTotal.load(); }
    int GetDoneSteps() const { return m_nDone.load(); }
    void ResetProgress();
    // The files that failed, in the order they failed: program files by
    // their path relative to the program folder, plug-ins by their source,
    // package files by their path.
    void AddFailedFile(const std::string& path);
    std::vector<std::string> GetFailedFiles() const;
    void ClearFailedFiles();

    // --- the phases ---
    // The start of a run: failed files and error texts cleared; the
    // packages checked; the backup; the data conversion. On success the
    // state is update.
    bool BackupPhase();
    // The update; on success the shell is started again and the window ends.
    bool UpdatePhase();

    // Every package of the run checked against the installation's key.
    bool VerifyPackages();
    const PackageCheck& GetPackageCheck() const { return m_check; }

    // --- the update (DlgMainUpdate.cpp) ---
    bool UpdateFiles();
    bool DoUpdate();
    static bool IsSoftwareUpdate();
    bool CopyProgramFiles();
    void CollectUpdateFiles(std::set<std::string>& candidates);
    static bool CollectFolder(const std::string& root, const std::string& prefix,
                              const std::vector<std::string>& excluded, std::set<std::string>& candidates);
    static void AddUpdateCandidate(const std::string& fullPath, const std::string& relativePath,
                                   const std::vector<std::string>& excluded, std::set<std::string>& candidates);
    bool RunPluginUpdates();
    void RemoveOldPlugins();
    void RemoveOldVersions();
    void RemoveOldBackups();
    bool RemoveSubFoldersExcept(const std::string& folder, const std::set<std::string>& keep);
    bool UpdateAttachFiles();
    void DeleteAfterUpgrade();
    // folder + entry for each entry of the section that exists.
    static std::vector<std::string> GetListedPaths(const std::string& section, const std::string& folder);
    // The error page of a failed update: its texts, the log line, the
    // pending mark cleared, the error state.
    void ReportUpdateFailure();

protected:
    // The window repaints; nothing without one.
    virtual void Redraw() {}
    // The window ends with OK; nothing without one.
    virtual void EndOk() {}

private:
    static bool HasUpdateAttachFiles(std::string& sourceParent);

    std::atomic<UpdateWindowState> m_state{kStateBackup};
    std::atomic<int> m_nTotal{1};
    std::atomic<int> m_nDone{0};
    std::atomic<int> m_nShownPercent{0};
    std::chrono::steady_clock::time_point m_lastRepaint;
    std::chrono::steady_clock::time_point m_lastChange;
    mutable std::mutex m_failedLock;
    std::vector<std::string> m_failedFiles;
    PackageCheck m_check;
    UpdateJournal m_journal;
    std::vector<PluginWork> m_pluginWork;
};

// Copies one file (or makes the parent of one folder) of the package into
// the installation through the journal.
bool SoftUpdateCopyFile(const std::string& destination, const std::string& source, UpdateJournal& journal,
                        const PackageCheck& check);
