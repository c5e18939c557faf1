// The update of the outside upgrade program ("Upgrade" in the program
// folder): the version and the seed's address from appearance/upgrade.xml,
// the seed through KeldoHS, and for a newer version the package through
// KeldoHS's download engine into old_version/upgrade/<version>/. Nothing of
// the package is unpacked before its size, MD5 digest and detached
// signature (against appearance/pluginsign.pem) all check; the current
// program and upgrade.xml are zipped into old_version/backup/ first, and
// the new program replaces the old one by a rename, so a running upgrade
// program keeps its file and a crash leaves one whole program.
//
// One object is one run on the calling thread (the login code's worker);
// everything it tells goes to the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/Upgrade.h"
#include "utils/core/StdString.h"

class GlobalFun;
class UpGradeSeedDto;
struct UpgradeInfo;

class CAutoUpgradeDao {
public:
    // Free space the run needs on the program's drive (beyond the reserve).
    static constexpr uint64_t kNeededSpace = 20971520;
    static constexpr int64_t kSecondsPerDay = 86400;
    // What a run found out, for the check window of a forced run.
    enum CheckOutcome { kCheckRunning = 0, kCheckNoUpdate = 1, kCheckSeedError = 2 };

    // forced: the user asked for the check (no reminder period). pause:
    // the waits between looks at the task list, false when the shell
    // stops (a plain sleep when empty).
    explicit CAutoUpgradeDao(bool forced, GlobalFun* global = nullptr, Upgrade::Pause pause = nullptr);
    ~CAutoUpgradeDao();
    CAutoUpgradeDao(const CAutoUpgradeDao&) = delete;
    CAutoUpgradeDao& operator=(const CAutoUpgradeDao&) = delete;

    void UpdateUpgradeProcess();
    // kCheckSeedError when the seed was not fetched or not parsed,
    // kCheckNoUpdate when it offered no newer version, else kCheckRunning.
    int GetCheckOutcome() const { return m_nOutcome; }

    // The reminder rule: now - lastTime, as unsigned 64-bit numbers, is at
    // least loop days.
    static bool IsTimeToRemind(int64_t now, int32_t lastTime, int32_t loop);
    // The version as a folder name ("%", "\", "/", ":", "*", "?", '"', "<",
    // ">", "|" percent-encoded), as UTF-8.
    static std::string GetVersionFolderName(const StdString& version);

private:
    bool GetUpgradeVersionInfo();
    bool GetUpgradeSeed(const std::string& url, std::string& seed);
    bool SeedXmlToDto(const std::string& seed);
    bool CheckVersion();
    bool UpdateUpgrade();
    bool HasEnoughDiskSpace() const;
    bool DownloadNewVersion();
    bool CheckNewVersionFile();
    bool UnzipNewVersionFile();
    bool BackupCurrentVersion();
    bool ReplaceUpgradeProgram();
    bool SetUpgradeVersion(const std::string& file, bool newVersion);
    std::string UpgradeXmlPath() const;

    GlobalFun* m_pGlobal;
    Upgrade::Pause m_pause;
    std::unique_ptr<UpGradeSeedDto> m_pUpGradeSeedDto;
    std::unique_ptr<UpgradeInfo> m_pUpgradeInfo;
    bool m_bForced;
    int m_nOutcome = kCheckRunning;
    // From appearance/upgrade.xml.
    StdString m_strLocalVersion;
    std::string m_strSeedUrl;
    int32_t m_nLastTime = 0;
    int32_t m_nLoop = 0;
};
