/*
 * Builds the process-wide object from the program folder and answers questions about paths, texts,
 * the server address and the shell. The constructor fixes the root first, since the log, the texts
 * and most paths hang on it. Later calls combine that root with the registry and the window list
 * to tell which shell is running, to start one, or to compare and write the registered values. The
 * server address and the support name share one mutex; the other members are used without it.
 */
#include "KeldoWisp/src/utils/GlobalResource.h"

#include <unistd.h>

#include "KeldoWisp/src/utils/WispMessages.h"
#include "npKeldoNpapi/BrowserIdentity.h"
#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecutor.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Properties.h"
#include "utils/RegeditUtils.h"
#include "utils/ShellHandle.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/VellWispFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kGlobalResourceSource = "src/utils/GlobalResource";

// A static inside a function, so the string exists at its first use whatever the order in which
// other statics are built.
std::string& ProgramFolderForTest() {
    static std::string folder;
    return folder;
}

// "/" folder form, case folded: how two folders of the shell compare.
std::string FolderKey(const std::string& folder) {
    StdString wide = SysToWide(HFileEx::NormalizeDirPath(folder));
    wide.ToLower();
    return SysText(wide);
}

}  // namespace

GlobalResource* GlobalResource::GetInstance() {
    // Once the object is made, the program folder is not looked up again, so a UseProgramFolder
    // call after that has no effect on it.
    if (GlobalResource* made = Singleton<GlobalResource>::Peek()) return made;
    return Singleton<GlobalResource>::GetInstance(ProgramFolderForTest().empty() ? plat::GetProgramDir()
                                                                                  : ProgramFolderForTest());
}

void GlobalResource::UseProgramFolder(const std::string& folder) {
    ProgramFolderForTest() = folder;
}

GlobalResource::GlobalResource(const std::string& folder) {
    // An unreadable program path leaves the folders relative to the
    // current folder.
    m_root = folder.empty() ? std::string() : HFileEx::NormalizeDirPath(folder);
    // Needs m_root, which the log path and both properties paths start with.
    InitLogAndTexts();
    m_downloadDir = RegeditUtils::GetRegValue(plat::RegRoot::kCurrentUser, kDownloadKey, u"download");
    // Without a folder of the user's choice the tasks go to the desktop's
    // download folder; the registry keeps only what the user chose.
    if (m_downloadDir.IsEmpty()) m_downloadDir = SysToWide(HFile::AppendSlash(plat::GetDownloadFolder()));
}

void GlobalResource::InitLogAndTexts() {
    Log::Init(m_root + "log/", "keldowisp", "system.log");
    // Both files are gathered in a local map and swapped in at the end, so m_texts is filled in
    // one step.
    std::map<StdString, StdString> texts = LoadProperties(m_root + "keldowisp.properties");
    MergeProperties(m_root + "appearance/publicinterface.properties", texts);
    m_texts.swap(texts);
}

StdString GlobalResource::GetText(const StdString& key) const {
    // A find rather than operator[], which would insert an entry for an unknown key and so change
    // the map while other threads read it.
    auto it = m_texts.find(key);
    return it == m_texts.end() ? StdString() : it->second;
}

std::string GlobalResource::GetTextNarrow(const StdString& key) const {
    return SysText(GetText(key));
}

std::string GlobalResource::GetUserForumLanguage() const {
    return GetText(u"keldowisp.userforum.lang") == u"zh_cn" ? "zh_cn" : "en_us";
}

std::string GlobalResource::GetUserDataDir() {
    // The folder is created on the call that fills the member; later calls return the stored path
    // without looking at the disk.
    if (m_userDataDir.empty()) {
        m_userDataDir = m_root + "userdata/keldowisp/";
        HFile::CreateDirs(m_userDataDir);
    }
    return m_userDataDir;
}

// The constructor reads this value at the next start. An empty folder stored here counts there as
// no choice and gives way to the user's download folder.
void GlobalResource::SetDownloadDirectory(const StdString& folder) {
    m_downloadDir = folder;
    RegeditUtils::SetRegValue(kDownloadKey, u"download", folder);
}

int GlobalResource::GetServerPort() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_serverPort;
}

StdString GlobalResource::GetServerHost() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_serverHost;
}

void GlobalResource::SetServerAddress(int port, const StdString& host) {
    // Port and host change under one hold of the lock, so no getter runs between the two
    // assignments.
    std::lock_guard<std::mutex> g(m_lock);
    m_serverPort = port;
    m_serverHost = host;
}

std::string GlobalResource::GetSupportUserName() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_supportUserName;
}

void GlobalResource::SetSupportUserName(const std::string& name) {
    std::lock_guard<std::mutex> g(m_lock);
    m_supportUserName = name;
}

std::string GlobalResource::GetRunningVellDir() const {
    // The window is tested first because a registry value can outlast the shell that wrote it.
    if (!plat::FindWindow(kVellClassName, nullptr)) return std::string();
    const StdString value = RegeditUtils::GetRegValue(plat::RegRoot::kCurrentUser, kVellKey, u"");
    const int mark = value.Find(u'?');
    if (mark < 0) return std::string();
    // With the value "/opt/keldo/KeldoVell?x" the part before the mark is "/opt/keldo/KeldoVell",
    // and its parent folder is the result.
    return GetParentDir(SysText(value.SubString(0, mark)));
}

bool GlobalResource::LaunchVell() const {
    const std::string program = m_root + "KeldoVell";
    // A result of 32 or less counts as failure, the convention of ShellExecute on Windows.
    if (plat::GetShellExecutor().StartProgram(program, {"quietstart"}, std::string()) > 32) return true;
    Log::Write(Log::kWarning, kGlobalResourceSource, __LINE__, "launch KeldoVell.exe failed,%s", program.c_str());
    return false;
}

// An empty running folder means no shell window, or one whose registry value has no "?"; both are
// handled as no shell, so this must be settled before the folders are compared. With the root
// "/opt/a/", a shell in "/opt/b/" gives 2. A start that succeeds gives 0 at once, without waiting
// for the shell's window.
int GlobalResource::CheckVellInstallation(bool startShell) const {
    const std::string running = GetRunningVellDir();
    if (running.empty() && !startShell) {
        Log::Write(Log::kInfo, kGlobalResourceSource, __LINE__,
                   "the shell that started KeldoWisp has gone, no shell is started");
        return 1;
    }
    if (running.empty()) return LaunchVell() ? 0 : 1;
    if (FolderKey(running) == FolderKey(m_root)) return 0;
    Log::Write(Log::kWarning, kGlobalResourceSource, __LINE__,
               "different vell.ext exist,dirrent vell dir is %s,current vell dir is %s", running.c_str(),
               m_root.c_str());
    return 2;
}

bool GlobalResource::LockVellWispFile() {
    // The leading :: is needed to reach the free function, which the member of the same name hides
    // here. A failed call leaves m_lockFile as it was.
    const int fd = ::LockVellWispFile(m_root);
    if (fd < 0) return false;
    // The first open keeps its lock until the process ends.
    m_lockFile = fd;
    return true;
}

std::string GlobalResource::GetWispAppDataDir() const {
    return HFileEx::GetAppDataDir() + "Tavrel/keldowisp/";
}

std::string GlobalResource::GetWispProxyDataFile() const {
    return HFileEx::GetAppDataDir() + "Tavrel/keldowisp/userdata/keldowispproxydata4";
}

std::string GlobalResource::GetVellProxyDataFile() const {
    return HFileEx::GetAppDataDir() + "Tavrel/keldovell/userdata/" + "proxyData_4";
}

std::string GlobalResource::WispProgramPath() const {
    return m_root + "KeldoWisp";
}

bool GlobalResource::CheckBrowserPlugins() const {
    struct Expected {
        plat::RegRoot root;
        const char16_t* key;
        const char16_t* name;
        StdString value;
    };
    // The last two entries are the values RegisterWispPath writes. Key, name and value must stay
    // the same in both places, or this check reports a difference right after registering.
    const Expected values[] = {
        {plat::RegRoot::kClassesRoot, kActiveXProgId, u"", StdString(kActiveXControlName)},
        {plat::RegRoot::kLocalMachine, kNpapiPluginKey, kNpapiPluginPathValue,
         SysToWide(GetWispAppDataDir() + kNpapiPluginFileName)},
        {plat::RegRoot::kCurrentUser, kVellKey, u"downloadexe_path", SysToWide(WispProgramPath())},
        {plat::RegRoot::kCurrentUser, kVellKey, u"keldowisp_version", GetText(u"keldowisp.version.value")},
    };
    for (const Expected& e : values) {
        // The first difference ends the search with true, so true means that the registration
        // needs renewing. Letter case does not count as a difference.
        if (!RegeditUtils::GetRegValue(e.root, e.key, e.name).EqualsIgnoreCase(e.value)) return true;
    }
    return false;
}

void GlobalResource::RegisterWispPath() const {
    RegeditUtils::SetRegValue(kVellKey, u"downloadexe_path", SysToWide(WispProgramPath()));
    RegeditUtils::SetRegValue(kVellKey, u"keldowisp_version", GetText(u"keldowisp.version.value"));
}

void GlobalResource::OpenUrlWithAutoLogin(const std::string& url) const {
    // Read once, so the range test and the address built below use the same port. With the initial
    // port 0 the address is opened directly.
    const int port = GetServerPort();
    StdString address = SysToWide(url);
    if (port > 0 && port < 65535) {
        StdString base;
        base.Format(u"http://%s:%s", GetServerHost().CStr(), DecimalText(port).CStr());
        // Encoded twice, so the address is still encoded after the query has been decoded once:
        // "&" becomes "%26" and then "%2526", and cannot split the query.
        address = base + u"/loginSupport.cgi?action=AutoLogin&url=" + UrlEncode(UrlEncode(SysToWide(url)));
    }
    ShellHandle::GetInstance()->OpenUrl(address);
}
