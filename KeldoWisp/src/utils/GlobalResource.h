// KeldoWisp's process-wide resource: where the program is installed and
// every folder and file derived from it, the texts of keldowisp.properties,
// the log, the address of KeldoHS once the shell handed it over, the
// registry values shared with the shell and the browser plug-ins, and the
// check that the shell runs from the same folder. Paths are narrow system
// text (UTF-8) with "/" separators; folders end with "/".
//
// Built on the main thread at start-up; the refresh thread reads the texts
// and the paths, and reads and sets the server address and the support
// account name, which a small lock guards.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class GlobalResource {
public:
    // The one object; the first call builds it (folder, log, texts,
    // download folder).
    static GlobalResource* GetInstance();
    // Test seam: the program folder the first GetInstance takes in place of
    // the running program's (an installation laid out for a test).
    static void UseProgramFolder(const std::string& folder);

    // The program folder with its trailing "/".
    const std::string& GetRootPath() const { return m_root; }
    // The text of the key; empty when it is unknown.
    StdString GetText(const StdString& key) const;
    std::string GetTextNarrow(const StdString& key) const;
    // Tests: the text of a key in place of the installed one, set before
    // any other thread reads the texts.
    void SetTextForTest(const StdString& key, const StdString& text) { m_texts[key] = text; }
    // "zh_cn" when keldowisp.userforum.lang is exactly that, else "en_us".
    std::string GetUserForumLanguage() const;
    // root + "userdata/keldowisp/", made with its parents on the first call.
    std::string GetUserDataDir();

    // The folder new tasks are saved in when the settings name none: the
    // registry value "download", else the user's download folder.
    StdString GetDownloadDirectory() const { return m_downloadDir; }
    // Kept here and written to the registry value "download".
    void SetDownloadDirectory(const StdString& folder);

    // KeldoHS's address: port 0 and "localhost" until the shell sent it.
    int GetServerPort() const;
    StdString GetServerHost() const;
    void SetServerAddress(int port, const StdString& host);
    // The online-support account name, set once per run by the task store.
    std::string GetSupportUserName() const;
    void SetSupportUserName(const std::string& name);

    // The folder of the running shell (the registry's program path before
    // "?"), empty when no shell window is there or the value has no "?".
    std::string GetRunningVellDir() const;
    // root + "KeldoVell" with "quietstart", no shell; true when it started.
    bool LaunchVell() const;
    // 0: a shell runs from this folder, or none ran and one was started;
    // 1: the start failed, or none ran and startShell was false (logged);
    // 2: a shell runs from another folder.
    int CheckVellInstallation(bool startShell = true) const;
    // The lock of temp/vell_wisp_file (VellWispFile.h) on a new open of the
    // file, kept while the process runs: a second call fails while the
    // first open holds it.
    bool LockVellWispFile();

    std::string GetWispAppDataDir() const;
    std::string GetWispProxyDataFile() const;
    std::string GetVellProxyDataFile() const;

    // True when one of the four registry values the browser plug-ins'
    // registration writes differs from what it must be.
    bool CheckBrowserPlugins() const;
    // "downloadexe_path" and "keldowisp_version" under the shell's key.
    void RegisterWispPath() const;
    // Through KeldoHS's sign-in page when its address is known.
    void OpenUrlWithAutoLogin(const std::string& url) const;

    // The shell's key (the browser registration's marks are in
    // npKeldoNpapi/BrowserIdentity.h).
    static constexpr const char16_t* kVellKey = u"Software\\Keldo\\KeldoVell";
    static constexpr const char16_t* kDownloadKey = u"SOFTWARE\\Keldo\\KeldoVell\\";

private:
    explicit GlobalResource(const std::string& folder);
    template <class T>
    friend class Singleton;
    void InitLogAndTexts();
    // The program path of the browser plug-ins' values.
    std::string WispProgramPath() const;

    std::string m_root;
    std::string m_userDataDir;
    int m_lockFile = -1;
    std::map<StdString, StdString> m_texts;
    StdString m_downloadDir;
    mutable std::mutex m_lock;
    std::string m_supportUserName;
    int m_serverPort = 0;
    StdString m_serverHost = u"localhost";
};

// --- the unit's free functions ---

// argv[0] under "path", argv[1] under "batch", then pairs key, value (an
// empty value for a key without one); a later key replaces an earlier one.
void BuildArgumentMap(int argc, const std::vector<StdString>& argv, std::map<StdString, StdString>& map);
// "%.1fGB", "%.1fMB", "%.1fKB" or "%.0fB" in units of 1024.
std::string FormatFileSize(uint64_t bytes);
// The file name an address gives (before the first of ?;<>@![%^*(), after
// the last "/"; "index.html" for none); empty for an address that
// CheckDownloadUrl refuses.
StdString GetFileNameFromUrl(const std::string& url);
// An http or https address with more than its scheme; else false with the
// text of the reason.
bool CheckDownloadUrl(const std::string& url, StdString* error);
// The longest start of the text shorter than limit bytes, whole characters.
std::string TruncateToByteLength(const std::string& text, size_t limit);
// Seconds since 1970 as decimal text.
std::string GetCurrentTimeText();
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);
// The icon key of a file: the extension given, else the path's in lower
// case; "default" for none, and for a key that is longer than 16 or holds
// anything but letters, digits, "_" and "-" (the key names a sample file
// under temp/). The sample file's icon goes into the toolkit's icon cache.
std::string GetFileIconKey(const std::string& path, const std::string& extension);
