// The server's record of config.xml and appearance/LibPath.xml values.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "utils/HSocket.h"
#include "utils/core/StdString.h"

class MessageBundle;

class SysParam {
public:
    SysParam() = default;
    ~SysParam();
    SysParam(const SysParam&) = delete;
    SysParam& operator=(const SysParam&) = delete;

    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool v) { m_bReadOnly = v; }
    std::string GetLanguage() const { return m_strLanguage; }
    void SetLanguage(const std::string& v) { m_strLanguage = v; }
    std::string GetDocRoot() const { return m_strDocRoot; }
    void SetDocRoot(const std::string& v);
    int GetServerPort() const { return m_nServerPort; }
    void SetServerPort(int v) { m_nServerPort = v; }
    std::string GetLogPath() const { return m_strLogPath; }
    void SetLogPath(const std::string& v);
    std::string GetDbFile() const { return m_strDbFile; }
    void SetDbFile(const std::string& v);
    std::vector<std::string> GetLibraryPaths() const { return m_vtLibraryPaths; }
    void AddLibraryPath(const std::string& v);
    void ClearLibraryPaths() { m_vtLibraryPaths.clear(); }
    StdString GetMailAddr() const { return m_strMailAddr; }
    void SetMailAddr(const StdString& v) { m_strMailAddr = v; }
    StdString GetHelpLibId() const { return m_strHelpLibId; }
    void SetHelpLibId(const StdString& v) { m_strHelpLibId = v; }
    StdString GetHelpLibVersion() const { return m_strHelpLibVersion; }
    void SetHelpLibVersion(const StdString& v) { m_strHelpLibVersion = v; }
    StdString GetShortcutUrl() const { return m_strShortcutUrl; }
    void SetShortcutUrl(const StdString& v) { m_strShortcutUrl = v; }
    std::set<StdString> GetShortcuts() const { return m_setShortcuts; }
    void AddShortcut(const StdString& v) { m_setShortcuts.insert(v); }
    void ClearShortcuts() { m_setShortcuts.clear(); }
    int GetMaxNoteNum() const { return m_nMaxNoteNum; }
    void SetMaxNoteNum(int v) { m_nMaxNoteNum = v; }
    int GetMaxBookmarkNum() const { return m_nMaxBookmarkNum; }
    void SetMaxBookmarkNum(int v) { m_nMaxBookmarkNum = v; }
    // The bundle itself (owned by this record), not a copy; may be null.
    MessageBundle* GetResourceBundle() const { return m_pResourceBundle; }
    void SetResourceBundle(MessageBundle* bundle);
    bool GetSearchType() const { return m_bSearchType; }
    void SetSearchType(bool v) { m_bSearchType = v; }
    std::string GetHostName() const { return m_strHostName; }
    void SetHostName(const std::string& v) { m_strHostName = v; }
    // Read and set by connection threads: atomics.
    bool IsNewPage() const { return m_bNewPage; }
    void SetIsNewPage(bool v) { m_bNewPage = v; }
    int GetOverTimeLibSize() const { return m_nOverTimeLibSize; }
    void SetOverTimeLibSize(int v) { m_nOverTimeLibSize = v; }
    int GetOverTimeDays() const { return m_nOverTimeDays; }
    void SetOverTimeDays(int v) { m_nOverTimeDays = v; }
    std::string GetOldConfigPath() const { return m_strOldConfigPath; }
    void SetOldConfigPath(const std::string& v) { m_strOldConfigPath = v; }
    bool IsNeedTip() const { return m_bNeedTip; }
    void SetIsNeedTip(bool v) { m_bNeedTip = v; }
    // The server's connections (read by its threads): the seconds a request
    // head may take to arrive whole, and how many connections it serves at
    // once. Values outside 1 to the largest leave the value as it is: an
    // hour is long for any head, and beyond 100,000 threads the machine
    // gives out before the bound would.
    static constexpr int kDefaultHeadTimeoutSeconds = HSocket::kHeadTimeoutMs / 1000;
    static constexpr int kLargestHeadTimeoutSeconds = 3600;
    static constexpr int kDefaultMaxConnections = 512;
    static constexpr int kLargestMaxConnections = 100000;
    int GetHeadTimeoutSeconds() const { return m_nHeadTimeoutSeconds; }
    void SetHeadTimeoutSeconds(int v) {
        if (v > 0 && v <= kLargestHeadTimeoutSeconds) m_nHeadTimeoutSeconds = v;
    }
    int GetMaxConnections() const { return m_nMaxConnections; }
    void SetMaxConnections(int v) {
        if (v > 0 && v <= kLargestMaxConnections) m_nMaxConnections = v;
    }

    // The only peer address the server accepts, and its own address.
    static std::string GetServerIp() { return "127.0.0.1"; }
    static StdString GetServerIpW() { return StdString(u"127.0.0.1"); }

    // "\" becomes "/" and one trailing "/" is added when missing.
    static std::string NormalizePath(const std::string& path);

private:
    bool m_bReadOnly = true;
    std::string m_strLanguage;
    std::string m_strDocRoot;
    int m_nServerPort = 0;
    std::string m_strLogPath;
    std::string m_strDbFile;
    std::vector<std::string> m_vtLibraryPaths;
    StdString m_strMailAddr;
    StdString m_strHelpLibId;
    StdString m_strHelpLibVersion;
    StdString m_strShortcutUrl;
    std::set<StdString> m_setShortcuts;
    int m_nMaxNoteNum = 0;
    int m_nMaxBookmarkNum = 0;
    MessageBundle* m_pResourceBundle = nullptr;
    bool m_bSearchType = true;
    std::string m_strHostName = "localhost";
    std::atomic<bool> m_bNewPage{true};
    int m_nOverTimeLibSize = 0;
    int m_nOverTimeDays = 0;
    std::string m_strOldConfigPath;
    std::atomic<bool> m_bNeedTip{true};
    std::atomic<int> m_nHeadTimeoutSeconds{kDefaultHeadTimeoutSeconds};
    std::atomic<int> m_nMaxConnections{kDefaultMaxConnections};
};
