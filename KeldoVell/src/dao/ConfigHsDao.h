// The system configuration store: the shell's per-user switches, read once
// at the start into the process's ConfigHsDto, answered from it, written
// when a caller hands new values, and told to KeldoHS where the server acts
// on them (advertisements, the shell's own update).
//
// Files:
//   <user data folder>Tavrel/keldovell/userdata/systemconfig_hs
//       UTF-8 key=value lines ("\n" between them): autostartdestop,
//       openmessagetip, pushAD, openhomepage, createlink, createquicklunch;
//       key and value trimmed, the first line of a key counts. Made with
//       five lines all "1" (no pushAD) when missing; replaced whole
//       (written under a temporary name and renamed), so a crash never
//       leaves a half file in which every switch would read as on.
//   <program folder>appearance/DownloadUserConfigFile.xml
//       root "config"; only its attribute bAutoUpgrade is the store's, the
//       others are the server settings library's (KeldoHSDll) and stay. A
//       file that is not such a file is kept aside (HFileEx::KeepAside)
//       and made again from the template.
// Files of earlier versions in the program's userdata/ (systemconfig_hs,
// guidefile.dat, desktop.ini) move once into the user data folder.
//
// Values sent to KeldoHS are percent-encoded as query values, so that no
// value (a restored backup's among them) can split the request line.
//
// The first-run guide builds the same class. All calls come from one
// thread (the shell's main thread); the store has no lock.
#pragma once

#include <map>
#include <string>

#include "KeldoVell/src/dao/ConfigHsHost.h"
#include "KeldoVell/src/dto/ConfigHsDto.h"
#include "utils/core/StdString.h"

class ConfigHsDao {
public:
    // The process's store over ConfigHsDto::GetInstance(), with the running
    // program's host until SetHost gives the program's own.
    static ConfigHsDao* GetInstance();
    // A store of its own over the host and the record (both outlive it).
    ConfigHsDao(const ConfigHsHost& host, ConfigHsDto& record);
    ConfigHsDao(const ConfigHsDao&) = delete;
    ConfigHsDao& operator=(const ConfigHsDao&) = delete;

    void SetHost(const ConfigHsHost& host) { m_pHost = &host; }
    ConfigHsDto& GetRecord() const { return *m_pRecord; }

    // The start-up load: the moves of the old files, then both files.
    void InitConfigData();
    // The old systemconfig_hs and guidefile.dat; the old desktop.ini. Each
    // old file is copied (whole or not at all) and deleted only after the
    // copy succeeded, so a failed move is tried again at the next start.
    void MoveGuideData();
    void MoveDesktopConfig();

    // Reads systemconfig_hs into the map and the record (written with the
    // default content first when missing); false only when it cannot be
    // opened.
    bool ReadSystemConfig_Desk();
    // The map's switches into the record; pushAD also to KeldoHS.
    void ApplyConfigValues();
    // Replaces systemconfig_hs with the text (narrow system text, written as
    // UTF-8); false, logged, when it cannot be written. The map and the
    // record stay as they are.
    bool SaveBaseSetInfoFromHs(const std::string& text);
    // The path of systemconfig_hs; its folder is made when missing.
    std::string GetSystemConfigDeskFile() const;
    // <program folder>appearance/DownloadUserConfigFile.xml.
    std::string GetDownloadUserConfigFile() const;

    // bAutoUpgrade into the record (the file made first when it is not a
    // configuration file); false when the file cannot be loaded or has no
    // root.
    bool ReadDownloadUserConfig();
    // Writes bAutoUpgrade ("1" or "0") and tells KeldoHS. The callers set
    // the record.
    void SaveAutoUpgrade(bool on);
    // The advertisement switch into the record, then to KeldoHS.
    void SetPushAD(const StdString& value);

    // Whether the record's field is "1".
    bool IsAutoUpgrade() const;
    bool IsAutoStartDesktop() const;
    bool IsOpenMessageTip() const;
    bool IsOpenHomePage() const;
    bool IsCreateLink() const;
    bool IsCreateQuickLaunch() const;
    bool IsPushAD() const;

    // Whether the file exists, loads as XML and has the root element
    // "config"; each failure is logged. These two need nothing but the
    // utilities (ConfigHsDaoFile.cpp): the server settings library links
    // them without the rest of the store.
    static bool IsConfigFile(const std::string& path);
    // Replaces the file (its folder made, a read-only file made writable)
    // with the text's bytes; a failed write is logged.
    static void CreateXMLFile(const std::string& path, const std::string& text);

    // "/postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=<value>";
    // sent whether or not KeldoHS runs.
    void PostAutoUpdateSoftMessageToHS(const StdString& value) const;
    // "/OpenAd.cgi?OpenAd=<value>", only while KeldoHS runs.
    void PostOpenAdMessageToHS(const StdString& value) const;

    // The pairs of the last read of systemconfig_hs.
    const std::map<StdString, StdString>& GetValues() const { return m_mapValues; }

    // The default content of systemconfig_hs and the template of
    // DownloadUserConfigFile.xml.
    static const char* const kDefaultSystemConfig;
    static const char* const kUserConfigTemplate;

private:
    template <class T>
    friend class Singleton;
    ConfigHsDao();

    // The file made from the template when it is not a configuration file;
    // an existing one is kept aside first.
    void EnsureUserConfigFile() const;
    void SendToHS(const std::string& path) const;

    const ConfigHsHost* m_pHost;
    ConfigHsDto* m_pRecord;
    std::map<StdString, StdString> m_mapValues;
};
