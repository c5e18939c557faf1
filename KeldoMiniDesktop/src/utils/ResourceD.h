// The desktop's process-wide resources: its folders, the shell's window
// and the server's address from the command line, its texts
// (plugins/desktop/desktop.properties) and the small per-user settings
// (keldodesk.txt under the user's data folder, the one-key-hide tip of
// userdata/config_onekeyhidedesk.xml). Folders are narrow system text with
// "/" separators and a trailing "/".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class ResourceD {
public:
    static ResourceD* GetInstance();
    ResourceD() = default;

    // The installation folder of a program folder: the text up to the last
    // folder named "plugins" in it (a folder of its own, not at the start);
    // false when there is none.
    static bool FindRoot(const std::string& programFolder, std::string* root);

    // The command line parsed again, then the folders (from the program's
    // own file), the log, the texts and the per-user files; false ends the
    // program.
    bool Init(const StdString& commandLine);
    // The same for a program in the given folder (with its trailing "/").
    bool InitAt(const StdString& commandLine, const std::string& programFolder);

    StdString GetString(const StdString& key) const;
    // GetString with every "{0}" replaced by the argument.
    StdString FormatString(const StdString& key, const StdString& argument) const;
    std::string GetProgramFolder() const { return m_strProgramFolder; }
    std::string GetRoot() const { return m_strRoot; }
    std::string GetDataRoot() const { return m_strDataRoot; }
    std::string GetHost() const { return m_strHost; }
    int GetPort() const { return m_nPort; }
    bool IsConvert() const { return m_bConvert; }
    uint32_t GetParentWnd() const { return m_hParentWnd; }
    uint32_t GetMainWnd() const { return m_hMainWnd; }
    void SetMainWnd(uint32_t window) { m_hMainWnd = window; }
    const std::string& GetDeskFile() const { return m_strDeskFile; }

    // A value of keldodesk.txt, empty when it has none.
    StdString GetDeskValue(const StdString& key) const;
    // Sets the value and rewrites keldodesk.txt at once; false when the
    // file could not be written (the value is kept all the same).
    bool SetDeskValue(const StdString& key, const StdString& value);
    // The large desktop program is installed beside this one.
    bool IsBigDesktopInstalled() const;

    bool IsShowHideTip() const { return m_bShowHideTip; }
    void SetShowHideTip(bool show) { m_bShowHideTip = show; }
    // showtips of userdata/config_onekeyhidedesk.xml ("true" shows the
    // tip); a missing file or element leaves it shown.
    void LoadHideTipSetting();
    // Writes showtips; a missing file is made with ishide "false".
    void SaveHideTipSetting();

private:
    std::string GetResourceFile() const;
    std::string HideTipFile() const;
    void RemoveMaintenanceItem();

    uint32_t m_hParentWnd = 0;
    std::string m_strProgramFolder;
    std::string m_strRoot;
    std::string m_strDataRoot;
    std::map<StdString, StdString> m_mapTexts;
    std::string m_strHost;
    int m_nPort = 0;
    bool m_bConvert = false;
    std::string m_strDeskFile;
    mutable std::mutex m_deskLock;
    std::map<StdString, StdString> m_mapDeskValues;
    uint32_t m_hMainWnd = 0;
    bool m_bShowHideTip = true;
};
