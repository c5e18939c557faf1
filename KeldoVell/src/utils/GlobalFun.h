// The shell's one process-wide record: where the program lives, the host
// and port of KeldoHS, the handles of the main dialog, the message manager
// and the KeldoHS process, the login and start flags, the shell's texts,
// the shell's small configuration files and registry values, the answers
// to the start-up questions, the requests to KeldoHS and the pages opened
// in the browser.
//
// Paths are narrow system text with "/" separators; the program folder ends
// with "/". Program files have no extension ("KeldoHS", "Upgrade").
//
// Threads: the record is made on the main thread before any other thread.
// Host, port, window handles and the KeldoHS process are written on the
// main thread and read from any thread (each guarded); the files are read
// and written on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "platform/ProcessUtils.h"
#include "platform/gui/Messages.h"
#include "utils/HSocket.h"
#include "utils/VellWispFile.h"
#include "utils/core/StdString.h"

namespace plat {
class ChildProcess;
class RegistryStore;
}  // namespace plat
namespace gui {
class Image;
}  // namespace gui

class GlobalFun {
public:
    // A started companion or server process; null when none was started.
    using ProcessHandle = std::shared_ptr<plat::ChildProcess>;

    // The shell's program file in its program folder.
    static constexpr const char* kProgramName = "KeldoVell";
    // The program's icon resource.
    static constexpr uint32_t kProgramIconId = 100;

    // The record of the running program (program folder from its own
    // path, the user's registry store), made and initialised on first use.
    static GlobalFun* GetInstance();
    // A record of the program at modulePath (its folder is the program
    // folder) over the given registry store, initialised as GetInstance
    // initialises the real one (tests make their own).
    GlobalFun(const std::string& modulePath, plat::RegistryStore& registry);
    ~GlobalFun();
    GlobalFun(const GlobalFun&) = delete;
    GlobalFun& operator=(const GlobalFun&) = delete;

    // --- instance and paths ---
    void SetInstanceHandle(gui::ModuleInstance instance) { m_hInstance = instance; }
    gui::ModuleInstance GetInstanceHandle() const { return m_hInstance; }
    // The program folder, "/" at the end.
    std::string GetExeDir() const { return m_strExeDir; }
    // The program's own file (the folder and its name).
    std::string GetModulePath() const { return m_strModulePath; }
    std::string GetHSPath() const { return m_strExeDir + "KeldoHS"; }
    std::string GetMsgManagerPath() const { return m_strExeDir + "KeldoMsgManager"; }
    std::string GetMiniDesktopPath() const { return m_strExeDir + "plugins/desktop/KeldoMiniDesktop"; }
    std::string GetLargeDesktopPath() const { return m_strExeDir + "plugins/keldodesktop/KeldoDesktop"; }
    std::string GetUpgradeExePath() const { return m_strExeDir + "Upgrade"; }
    bool IsLargeDesktopInstalled() const;
    // <application-data folder>Tavrel/keldovell/userdata/guidefile.dat.
    std::string GetGuideFilePath() const;

    // --- plain state ---
    void SetServerHost(const StdString& host);
    StdString GetServerHost() const;
    void SetHSPort(int port) { m_nHSPort = port; }
    int GetHSPort() const { return m_nHSPort; }
    void SetMainWindow(plat::WindowHandle hwnd) { m_hMainWnd = hwnd; }
    plat::WindowHandle GetMainWindow() const { return m_hMainWnd; }
    void SetMsgManagerWindow(plat::WindowHandle hwnd) { m_hMsgManagerWnd = hwnd; }
    plat::WindowHandle GetMsgManagerWindow() const { return m_hMsgManagerWnd; }
    // The KeldoHS process of the last launch (null when it failed).
    void SetHSProcess(ProcessHandle process);
    ProcessHandle GetHSProcess() const;
    // False until the first SetHSProcess (the state before any launch).
    bool IsHSLaunched() const;
    bool IsExeDirReadOnly() const { return m_bExeDirReadOnly; }
    void SetLoggedIn() { m_bLoggedIn = true; }
    bool IsLoggedIn() const { return m_bLoggedIn; }
    void SetAutoRunStart() { m_bAutoRunStart = true; }
    bool IsAutoRunStart() const { return m_bAutoRunStart; }
    void SetEngineerUser() { m_bEngineerUser = true; }
    bool IsEngineerUser() const { return m_bEngineerUser; }
    // Set by the login once a login of this process took effect (the
    // dialog's, or the one a relogin restart carries once the other
    // programs were told); IsLoggedIn alone is already set at such a start.
    void SetLoginDone() { m_bLoginDone = true; }
    bool IsLoginDone() const { return m_bLoginDone; }
    std::string GetVellSource() const { return m_strVellSource; }
    StdString GetCmdFile() const { return m_strCmdFile; }
    StdString GetNeedPrompt() const { return m_strNeedPrompt; }
    StdString GetLastPath() const { return m_strLastPath; }
    bool IsDesktopHidden() const { return m_bDesktopHidden; }
    // The software name and version KeldoHS reports (copy-data 2036).
    void SetSoftwareInfo(const StdString& name, const StdString& version);
    StdString GetSoftwareName() const;
    StdString GetReportedVersion() const;

    // --- configuration files ---
    // server_host of appearance/tray.xml, trimmed, when it is exactly
    // "localhost" or "127.0.0.1"; else empty with a Warning.
    StdString GetCfgServerIP() const;
    // Writes host into appearance/tray.xml (made from its template first
    // when missing). Every failure is a Warning.
    void SetCfgServerIP(const StdString& host) const;
    // need_prompt ("1"/"0") and last_path of appearance/TrayUserConfigFile.xml
    // (made from its template first when missing); the record follows.
    void SetNeedPrompt(bool prompt);
    void SetLastPath(const StdString& path);
    // The one-key-hide flag and userdata/config_onekeyhidedesk.xml.
    void SetDesktopHidden(bool hidden);
    // language of config.xml; "en_us" when anything is missing.
    std::string GetLanguage() const;
    // id and version of help_lib in config.xml (an absent attribute reads
    // empty); false when the file, its root or the element is missing.
    bool GetHelpInfomation(StdString& id, StdString& version) const;
    // library_default_path of appearance/LibPath.xml; empty when missing.
    std::string GetLibraryDefaultPath() const;
    // That path, else <folder>libraries, with one "/" at the end; created
    // when missing. The second form reads the LibPath.xml of another
    // installation folder, and makes nothing there unless asked.
    std::string GetDefaultLibraryFolder() const;
    static std::string GetDefaultLibraryFolder(const std::string& folder, bool create = false);
    // The default library folder and every library_path of LibPath.xml,
    // each with one "/" at the end.
    void GetLibraryFolders(std::set<std::string>& folders) const;
    // software/version of appearance/upgrade.xml, trimmed; empty when missing.
    StdString GetSoftwareVersion() const;
    // keldovellfile.tmp in the user's private endpoint folder
    // ($XDG_RUNTIME_DIR/keldo/): the package file a second start hands to
    // the running shell. Empty when that folder is not safe to use.
    std::string GetCmdAssoFilePath() const;
    // Replaces the file whole with the path's UTF-16 units (no byte-order
    // mark, no terminator). False, logged, when it cannot be written.
    bool SaveCmdAssoFile(const StdString& path) const;
    // The path the file holds; empty when the file is missing, empty,
    // unreadable or names a path longer than kMaxCmdAssoPathBytes (logged;
    // a longer path is never cut into another one).
    StdString LoadCmdAssoFile() const;
    static constexpr size_t kMaxCmdAssoPathBytes = 4096;

    // --- texts ---
    // The text of a key; empty when no file defines it.
    StdString GetText(const StdString& key) const;
    // tray_<language>.properties, then appearance/publicinterface.properties
    // over it, into the texts.
    void InitResource();

    // --- start-up questions ---
    // The package file of the command-line text: the first quoted or
    // blank-separated part, kept only with the extension ".jar", ".kpg" or
    // ".kpgi" (any case) or without any "."; made absolute and resolved when
    // the file exists.
    void ParseCmdFile(const StdString& commandLine);
    // The program lies inside $TMPDIR (else /tmp).
    bool IsRunFromTempFolder() const;
    // Another program named keldovell (any case) runs from another path
    // (every process of the system is looked at); the second form looks
    // through the given listing.
    bool IsOtherVellRunning() const;
    bool IsOtherVellRunning(const std::vector<plat::ProcessPath>& processes) const;
    // <program folder>KeldoHS runs.
    bool IsHSRunning() const;
    // Shows the notice of experiment.dat when the file exists.
    void ShowExperimentNotice() const;
    // A file-association value of the registry store differs from what this
    // installation would write.
    bool IsAssociationChanged() const;
    // The association mark: <program path>?<software version>.
    bool WriteAssociationMark() const;
    StdString GetAssociationMark() const;
    // from/source of VellSource.xml into the record.
    void LoadVellSourceFile();
    // The program path of the Run value "KeldoVell" (unquoted, trimmed).
    std::string GetAutoRunPath() const;
    // Writes the Run value ("<program path>" KeldoStart) and
    // IsAllowedAutoRun "1"; DisableAutoRun removes the value and writes "0".
    bool EnableAutoRun() const;
    bool DisableAutoRun() const;
    // The Run value "KeldoVell" as it stands; empty when there is none.
    StdString GetAutoRunValue() const;
    // IsAllowedAutoRun (empty when absent) and its write.
    StdString GetAllowedAutoRun() const;
    bool SetAllowedAutoRun(const StdString& value) const;
    // Whether the Run key opens for writing: its autostart folder can be
    // made and written.
    bool CanOpenRunKey() const;
    // The byte range of temp/vell_wisp_file that KeldoWisp locks: held by
    // this record while locked (open-file-description locks, so another
    // open of the file, in this process or another, cannot take it).
    bool LockRunFile();
    bool UnlockRunFile();
    static constexpr int64_t kRunFileLockStart = kVellWispLockStart;
    static constexpr int64_t kRunFileLockLength = kVellWispLockLength;

    // --- companions ---
    // The outside upgrade program with the arguments; null when it cannot
    // be started.
    ProcessHandle StartUpgradeProcess(const StdString& arguments) const;
    // The registration program with "-r", through the shell executor's
    // program start, which reaps it: false when it cannot be started.
    bool StartRegProcess() const;

    // --- requests to KeldoHS (any thread) ---
    // Connects to the server's host and port (IPv4) and sends the whole
    // request; the open socket is left in s for RecvFromHS. False, logged,
    // with s closed (kInvalidSocket) on failure.
    bool SendRequestToHS(SocketHandle& s, const std::string& request) const;
    // The same to another host name at the server's port.
    bool SendRequestToHS(SocketHandle& s, const std::string& request, const StdString& serverHost) const;
    // Reads the reply in pieces of at most 1023 bytes, each piece followed by
    // a wait of up to 3 s for more (none once the body its Content-Length
    // names is in), closes the socket and gives the body
    // after the first blank line. False when there is no blank line (body
    // then holds everything read) or the body is empty.
    bool RecvFromHS(SocketHandle s, std::string& body) const;
    static constexpr int kRecvPieceBytes = 1023;
    static constexpr int kRecvWaitMs = 3000;
    // KeldoHS answers /index.cgi with a page carrying "Keldo Vell"; the
    // second form asks at another host name (the basic settings page's
    // probe of "localhost" and "127.0.0.1").
    bool CanConnectServer() const;
    bool CanConnectServer(const StdString& host) const;
    // One usage event (the reply is not read).
    void PostFeatureMessage(const StdString& module, const StdString& from) const;

    // --- pages, opened in the browser (ShellHandle::OpenUrl) ---
    // "http://<host>:<port>" + path.
    StdString GetServerUrl(const StdString& path) const;
    void OpenHomePage() const;
    void OpenManageLibPage(const StdString& action) const;
    void OpenAssoLibPage(const StdString& reply) const;
    void OpenUpgradePatchPage() const;
    void OpenServerPage(const StdString& path) const;
    // The help page of help_lib in config.xml; false (Warning) when it
    // cannot be read.
    bool OpenHelpPage() const;
    // What the openers open, for the URL alone.
    StdString GetHomePagePath() const;
    static StdString GetManageLibPagePath(const StdString& action);
    static StdString GetAssoLibPagePath(const StdString& reply);
    static StdString GetHelpPagePath(const StdString& id, const StdString& version);

    // --- other services ---
    // Version order of the plug-in store: a release is newer than its own
    // betas ("1.0" against "1.0beta2"), otherwise code-unit order of the
    // trimmed, lower-cased texts.
    static bool IsNewerVersion(const StdString& a, const StdString& b);
    static bool IsNewerVersion(const std::string& a, const std::string& b);
    // A picture resource of the program (or of the module set as instance
    // handle); null when it is missing or does not decode.
    std::unique_ptr<gui::Image> LoadImageFromResource(const char16_t* type, uint32_t id) const;
    // The program's icon (resource 100) as the window's big and small icon.
    void SetWindowIcon(gui::WindowHandle hwnd) const;

private:
    void InitData();
    bool ProbeExeDirReadOnly() const;
    void LoadOneKeyHideFlag();
    void LoadTrayUserCfg();
    void SaveOneKeyHideDesk(bool hidden) const;
    void UpdateTrayUserCfg(const char* element, const char* attribute, const std::string& valueUtf8) const;
    void OpenPage(const StdString& path) const;

    plat::RegistryStore& m_registry;
    gui::ModuleInstance m_hInstance = nullptr;
    std::string m_strModulePath;
    std::string m_strExeDir;
    mutable std::mutex m_hostLock;
    StdString m_strServerHost;
    std::atomic<int> m_nHSPort{0};
    std::atomic<plat::WindowHandle> m_hMainWnd{0};
    std::atomic<plat::WindowHandle> m_hMsgManagerWnd{0};
    mutable std::mutex m_processLock;
    ProcessHandle m_hHSProcess;
    bool m_bHSLaunched = false;
    bool m_bExeDirReadOnly = false;
    StdString m_strCmdFile;
    std::string m_strBrowserPath;
    StdString m_strNeedPrompt;
    StdString m_strLastPath;
    int m_hLockFile = -1;  // the locked lock file, -1 when none is held
    std::map<StdString, StdString> m_mapText;
    std::atomic<bool> m_bLoggedIn{false};
    bool m_bAutoRunStart = false;
    std::string m_strVellSource;
    std::atomic<bool> m_bLoginDone{false};
    std::atomic<bool> m_bEngineerUser{false};
    bool m_bDesktopHidden = false;
    StdString m_strSoftwareName;
    StdString m_strReportedVersion;
};

// WM_COPYDATA to the window with dwData code and the text's bytes (no
// terminator), wParam 0; false only for a null window.
bool SendCopyDataString(plat::WindowHandle hwnd, uint64_t code, const std::string& text);

// Replaces the value of a key the map already holds; false when it holds
// none.
template <class Map>
bool SetMapValueIfPresent(Map& map, const typename Map::key_type& key, const typename Map::mapped_type& value) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    it->second = value;
    return true;
}
