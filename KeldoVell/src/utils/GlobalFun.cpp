/*
 * Holds the shell's program-wide state and reaches the files and registry values that configure
 * it. The constructor derives the program folder from the module path, and most other paths are
 * built on that folder, so it has to be set before anything is probed or loaded. Some XML settings
 * are cached in members at construction, and their setters change the member first and the file
 * second; others are read from the file at each call. The server host, software name and reported
 * version share one lock, and the launched process has a lock of its own.
 */
#include "KeldoVell/src/utils/GlobalFun.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "KeldoVell/src/utils/FileAssociation.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopDialog.h"
#include "platform/FileRangeLock.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/RegUtils.h"
#include "utils/ShellHandle.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/VellSource.h"
#include "utils/VellWispFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kGlobalFunSource = "src/utils/GlobalFun.cpp";

// The server_host element has to be in the template, because SetCfgServerIP changes an existing
// node and does not add one.
const char* const kTrayXmlTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tray><server_host value=\"\" /></tray>";
// Carries the same defaults that LoadTrayUserCfg assumes when there is no file: prompt on, no last
// path.
const char* const kTrayUserCfgTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config><need_prompt value=\"1\" /><last_path path=\"\" /></config>";
// Head and tail stand around the value of ishide; SaveOneKeyHideDesk puts true or false between
// them.
const char* const kOneKeyHideHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><desktop ishide=\"";
const char* const kOneKeyHideTail = "\" showtips=\"true\"/></root>";

// Holds the association mark as its default value and the permission for the automatic start under
// kAutoRunValue.
const char16_t* const kVellKey = u"Software\\Keldo\\KeldoVell";
const char16_t* const kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char16_t* const kRunValue = u"KeldoVell";
const char16_t* const kAutoRunValue = u"IsAllowedAutoRun";

// The shell's own boxes wait for the user's answer.
const int kShellBoxTimeoutMs = plat::kInfinite;

// The read-only probe gives up after this many names taken by other files.
const int kMaxProbeNames = 10000;

// realpath resolves links and relative parts but needs an existing path. When it fails the text
// comes back unchanged, so the callers still have something to compare or keep.
std::string ResolvedOrSame(const std::string& path) {
    char buf[PATH_MAX + 1];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The root element of a loaded file, or null; a missing file is no error
// worth a line.
TiXmlElement* LoadRoot(Jquery& jq, const std::string& path) {
    // The element is part of the document in jq, so a caller keeps jq alive for as long as it uses
    // the pointer.
    return HFile::IsFileExist(path) && jq.LoadFile(path, true) ? jq.GetRootElement() : nullptr;
}

// The file from its template when it is missing; false when it cannot be made.
bool CreateFromTemplate(const std::string& path, const std::string& xml) {
    // An existing file is left as it is, even when its content is unusable; the caller finds that
    // out when it loads the file.
    if (HFile::IsFileExist(path)) return true;
    HFile::CreateDirs(HFile::GetDirPart(path));
    return WriteFileAtomic(path, xml);
}

// The program of a command line: the quoted part, or the first word.
std::string CommandProgram(const std::string& commandLine) {
    // For example "/opt/a b/web" %1 gives /opt/a b/web, and /opt/web %1 gives /opt/web. Without a
    // closing quote the rest of the text is taken, and an empty command line gives an empty
    // program.
    std::string s = commandLine;
    StrTrim(s);
    if (!s.empty() && s[0] == '"') {
        size_t end = s.find('"', 1);
        return s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return s.substr(0, s.find(' '));
}

// The default library folder LibPath.xml's root names (root may be null),
// the installation's libraries/ when it names none.
std::string DefaultLibraryFolderOf(const TiXmlElement* root, const std::string& folder, bool create) {
    std::string path = root ? Jquery::GetAttr(root->FirstChildElement("library_default_path"), "value") : std::string();
    // An element with an empty value counts like a missing one.
    if (path.empty()) path = HFile::AppendSlash(folder) + "libraries";
    // GetLibraryFolders normalizes the listed folders with the same call, so its set holds a
    // folder once when the list repeats the default one.
    path = HFileEx::NormalizeDirPath(path);
    if (create && !HFile::IsDirExist(path)) HFile::CreateDirs(path);
    return path;
}
}  // namespace

// The local type supplies a constructor without arguments for the singleton, binding the running
// program's path and the default registry. The public constructor stays free for an instance with
// another path or store.
GlobalFun* GlobalFun::GetInstance() {
    struct Program : GlobalFun {
        Program() : GlobalFun(plat::GetProgramPath(), plat::RegistryStore::Default()) {}
    };
    return Singleton<Program>::GetInstance();
}

GlobalFun::GlobalFun(const std::string& modulePath, plat::RegistryStore& registry)
    : m_registry(registry), m_strModulePath(modulePath) {
    InitData();
}

GlobalFun::~GlobalFun() {
    // 0 is a valid descriptor, so only a negative value means that no lock file is held.
    if (m_hLockFile >= 0) close(m_hLockFile);
}

void GlobalFun::InitData() {
    size_t slash = m_strModulePath.rfind('/');
    // The slash is kept so that file names can be appended directly: /opt/k/prog gives /opt/k/. A
    // module path without a slash gives an empty folder, and the paths built on it are then
    // relative to the working directory.
    m_strExeDir = slash == std::string::npos ? std::string() : m_strModulePath.substr(0, slash + 1);
    SetServerHost(u"localhost");
    m_bExeDirReadOnly = ProbeExeDirReadOnly();
    // Only the program of the registered http open command is kept; its arguments are cut off by
    // CommandProgram.
    m_strBrowserPath =
        CommandProgram(SysText(ReadRegString(m_registry, plat::RegRoot::kClassesRoot, u"HTTP\\shell\\open\\command", u"", 1024)));
    LoadOneKeyHideFlag();
    // Each load has its own try block, so a failure in the texts does not keep the tray settings
    // from being read, and a standard exception from either does not leave the constructor.
    try {
        InitResource();
    } catch (const std::exception&) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "InitResource: read file exception");
    }
    try {
        LoadTrayUserCfg();
    } catch (const std::exception&) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "InitData: LoadTrayUserCfg function exception");
    }
}

// Finds the answer by trying: it creates the first free name, starting at temp0.tmp, and removes
// it again. Any failure other than a name already taken counts as read-only, so a missing folder
// gives true as well.
bool GlobalFun::ProbeExeDirReadOnly() const {
    for (int n = 0; n < kMaxProbeNames; ++n) {
        std::string path = m_strExeDir + "temp" + std::to_string(n) + ".tmp";
        if (HFile::IsFileExist(path)) continue;
        // A new file only: a name something else took meanwhile (or a link)
        // is passed over, never written through.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return true;
        }
        close(fd);
        unlink(path.c_str());
        return false;
    }
    // Every name was taken, so no write was proved and the folder counts as read-only.
    return true;
}

void GlobalFun::LoadOneKeyHideFlag() {
    std::string path = m_strExeDir + "userdata/config_onekeyhidedesk.xml";
    // Without a file the flag keeps the value it had, and nothing is logged; only a file that
    // exists but cannot be loaded is worth a line.
    if (!HFile::IsFileExist(path)) return;
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, path);
    if (!root) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    // Only the exact text true means hidden; a value such as 1 means shown.
    m_bDesktopHidden = Jquery::GetAttr(Jquery::FindFirst(root, "desktop"), "ishide") == "true";
}

void GlobalFun::LoadTrayUserCfg() {
    // The defaults are set first and stand when the file, its root or need_prompt is missing. In
    // that case last_path is not read either, even if the file has one.
    m_strNeedPrompt = u"1";
    m_strLastPath.Clear();
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, m_strExeDir + "appearance/TrayUserConfigFile.xml");
    TiXmlElement* prompt = root ? root->FirstChildElement("need_prompt") : nullptr;
    if (!prompt) return;
    m_strNeedPrompt = Jquery::GetAttrW(prompt, "value");
    m_strLastPath = Jquery::GetAttrW(root->FirstChildElement("last_path"), "path");
}

bool GlobalFun::IsLargeDesktopInstalled() const {
    return HFile::IsFileExist(GetLargeDesktopPath());
}

std::string GlobalFun::GetGuideFilePath() const {
    return HFileEx::GetAppDataDir() + "Tavrel/keldovell/userdata/guidefile.dat";
}

void GlobalFun::SetServerHost(const StdString& host) {
    std::lock_guard<std::mutex> g(m_hostLock);
    m_strServerHost = host;
}

// Returns a copy made under the lock, so the caller's text is not touched by a later
// SetServerHost.
StdString GlobalFun::GetServerHost() const {
    std::lock_guard<std::mutex> g(m_hostLock);
    return m_strServerHost;
}

void GlobalFun::SetHSProcess(ProcessHandle process) {
    std::lock_guard<std::mutex> g(m_processLock);
    // Handle and flag change under one lock, so no reader sees the flag set with the handle still
    // outstanding. The flag says that a launch took place, not that the process still runs;
    // IsHSRunning answers that.
    m_hHSProcess = std::move(process);
    m_bHSLaunched = true;
}

GlobalFun::ProcessHandle GlobalFun::GetHSProcess() const {
    std::lock_guard<std::mutex> g(m_processLock);
    return m_hHSProcess;
}

bool GlobalFun::IsHSLaunched() const {
    std::lock_guard<std::mutex> g(m_processLock);
    return m_bHSLaunched;
}

// Both texts change under one lock, the one that also guards the server host. The getters take it
// separately, so a name and a version fetched by two calls can come from different updates.
void GlobalFun::SetSoftwareInfo(const StdString& name, const StdString& version) {
    std::lock_guard<std::mutex> g(m_hostLock);
    m_strSoftwareName = name;
    m_strReportedVersion = version;
}

StdString GlobalFun::GetSoftwareName() const {
    std::lock_guard<std::mutex> g(m_hostLock);
    return m_strSoftwareName;
}

StdString GlobalFun::GetReportedVersion() const {
    std::lock_guard<std::mutex> g(m_hostLock);
    return m_strReportedVersion;
}

// Accepts only the two local names, after trimming. Any other text, such as myhost, is logged and
// gives an empty result, and so does a missing file, root, element or attribute; each case has its
// own log line.
StdString GlobalFun::GetCfgServerIP() const {
    Jquery jq;
    if (!jq.LoadFile(m_strExeDir + "appearance/tray.xml", true)) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "GetCfgServerIP: load tray.xml failed");
        return StdString();
    }
    TiXmlElement* root = jq.GetRootElement();
    if (!root) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "GetCfgServerIP: get tray.xml root failed");
        return StdString();
    }
    TiXmlElement* host = root->FirstChildElement("server_host");
    if (!host) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "GetCfgServerIP: get tray.xml node 'server_host' failed");
        return StdString();
    }
    const char* value = host->Attribute("value");
    if (!value) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__,
                   "GetCfgServerIP: get tray.xml node 'server_host' attr 'value' failed");
        return StdString();
    }
    StdString ip = Utf8ToStdString(value);
    ip.Trim();
    if (ip == u"127.0.0.1" || ip == u"localhost") return ip;
    Log::Write(Log::kWarning, kGlobalFunSource, __LINE__,
               "GetCfgServerIP: get server ip from tray.xml is both not localhost and 127.0.0.1");
    return StdString();
}

// Writes the host as given, without the check that GetCfgServerIP applies when it reads the value
// back. Each failure is logged and ends the call, and the caller gets no result.
void GlobalFun::SetCfgServerIP(const StdString& host) const {
    std::string path = m_strExeDir + "appearance/tray.xml";
    if (!CreateFromTemplate(path, kTrayXmlTemplate)) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "SetCfgServerIP: tray.xml is not exist, and create it failed");
        return;
    }
    Jquery jq;
    if (!jq.LoadFile(path, true)) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "SetCfgServerIP: load tray.xml failed");
        return;
    }
    TiXmlElement* root = jq.GetRootElement();
    if (!root) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "SetCfgServerIP: get tray.xml root failed");
        return;
    }
    TiXmlElement* node = root->FirstChildElement("server_host");
    if (!node) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "SetCfgServerIP: get tray.xml node 'server_host' failed");
        return;
    }
    Jquery::SetAttrW(node, "value", host);
    HFile::SetWritable(path);
    if (!jq.Save()) Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "SetCfgServerIP: save tray.xml failed");
}

// Loads the file, changes one attribute and saves it, so the other settings survive. The element
// must be a direct child of the root; a file without it is logged and left unchanged, since the
// template is used only when the file is missing.
void GlobalFun::UpdateTrayUserCfg(const char* element, const char* attribute, const std::string& valueUtf8) const {
    std::string path = m_strExeDir + "appearance/TrayUserConfigFile.xml";
    if (!CreateFromTemplate(path, kTrayUserCfgTemplate)) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "create file failed! [%s]", path.c_str());
        return;
    }
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, path);
    TiXmlElement* node = root ? root->FirstChildElement(element) : nullptr;
    if (!node) {
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    Jquery::SetAttr(node, attribute, valueUtf8);
    HFile::SetWritable(path);
    if (!jq.Save()) Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "save file failed! [%s]", path.c_str());
}

void GlobalFun::SetNeedPrompt(bool prompt) {
    // The member changes first and keeps the new value when the file cannot be written. The
    // running shell then follows the choice, while the next start reads what the file holds.
    // SetLastPath works the same way.
    m_strNeedPrompt = prompt ? u"1" : u"0";
    UpdateTrayUserCfg("need_prompt", "value", prompt ? "1" : "0");
}

void GlobalFun::SetLastPath(const StdString& path) {
    m_strLastPath = path;
    UpdateTrayUserCfg("last_path", "path", WideToUtf8(path));
}

void GlobalFun::SetDesktopHidden(bool hidden) {
    m_bDesktopHidden = hidden;
    SaveOneKeyHideDesk(hidden);
}

// A missing file is written whole, with showtips set to true. In an existing file only ishide
// changes, so its showtips value is kept, and a file that cannot be loaded is not replaced.
void GlobalFun::SaveOneKeyHideDesk(bool hidden) const {
    const char* value = hidden ? "true" : "false";
    std::string path = m_strExeDir + "userdata/config_onekeyhidedesk.xml";
    if (!HFile::IsFileExist(path)) {
        HFile::CreateDirs(HFile::GetDirPart(path));
        if (!WriteFileAtomic(path, std::string(kOneKeyHideHead) + value + kOneKeyHideTail))
            Log::Write(Log::kError, kGlobalFunSource, __LINE__, "write file error:[%s]", path.c_str());
        return;
    }
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, path);
    if (!root) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    Jquery::SetAttr(Jquery::FindFirst(root, "desktop"), "ishide", value);
    if (!jq.Save()) Log::Write(Log::kError, kGlobalFunSource, __LINE__, "write file error:[%s]", path.c_str());
}

std::string GlobalFun::GetLanguage() const {
    return ShellHandle::GetLanguage(m_strExeDir);
}

bool GlobalFun::GetHelpInfomation(StdString& id, StdString& version) const {
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, m_strExeDir + "config.xml");
    TiXmlElement* help = root ? root->FirstChildElement("help_lib") : nullptr;
    // Both output texts are left untouched when false is returned.
    if (!help) return false;
    id = Jquery::GetAttrW(help, "id");
    version = Jquery::GetAttrW(help, "version");
    return true;
}

// Gives the value as the file has it, neither normalized nor created, and empty when there is
// none. GetDefaultLibraryFolder is the call that falls back to libraries and makes the folder.
std::string GlobalFun::GetLibraryDefaultPath() const {
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, m_strExeDir + "appearance/LibPath.xml");
    return root ? Jquery::GetAttr(root->FirstChildElement("library_default_path"), "value") : std::string();
}

std::string GlobalFun::GetDefaultLibraryFolder() const {
    return GetDefaultLibraryFolder(m_strExeDir, true);
}

// Needs no instance, so it also serves the folder of another installation; with create false a
// missing library folder is only named, not made.
std::string GlobalFun::GetDefaultLibraryFolder(const std::string& folder, bool create) {
    Jquery jq;
    return DefaultLibraryFolderOf(LoadRoot(jq, HFile::AppendSlash(folder) + "appearance/LibPath.xml"), folder, create);
}

void GlobalFun::GetLibraryFolders(std::set<std::string>& folders) const {
    folders.clear();
    Jquery jq;
    TiXmlElement* root = LoadRoot(jq, m_strExeDir + "appearance/LibPath.xml");
    // Inserted even when LibPath.xml is missing, so the result holds at least this folder. It is
    // created when absent, whereas the listed folders below are only named.
    folders.insert(DefaultLibraryFolderOf(root, m_strExeDir, true));
    TiXmlElement* list = root ? root->FirstChildElement("library_path_list") : nullptr;
    if (!list) return;
    for (TiXmlElement* e = list->FirstChildElement("library_path"); e; e = e->NextSiblingElement("library_path"))
        folders.insert(HFileEx::NormalizeDirPath(Jquery::GetAttr(e, "value")));
}

StdString GlobalFun::GetSoftwareVersion() const {
    return ReadSoftwareVersion(m_strExeDir);
}

std::string GlobalFun::GetCmdAssoFilePath() const {
    std::string dir = plat::msgwire::GetEndpointDir();
    // An empty result means there is no endpoint folder, and both SaveCmdAssoFile and
    // LoadCmdAssoFile test for it before touching a file.
    return dir.empty() ? std::string() : dir + "keldovellfile.tmp";
}

bool GlobalFun::SaveCmdAssoFile(const StdString& path) const {
    std::string file = GetCmdAssoFilePath();
    if (file.empty() || !WriteFileAtomic(file, Utf16ToBytes(path.Str()))) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "SaveCmdAssoFile: write file [%s] failed, error %d",
                   file.c_str(), errno);
        return false;
    }
    return true;
}

// Reads back the path that SaveCmdAssoFile left. A missing file gives an empty path without a log
// line; damaged content gives an empty path with one.
StdString GlobalFun::LoadCmdAssoFile() const {
    std::string file = GetCmdAssoFilePath();
    if (file.empty() || !HFile::IsFileExist(file)) return StdString();
    // A path of the platform's longest narrow form holds at most that many
    // UTF-16 units; one unit more shows a longer one.
    const size_t limit = (kMaxCmdAssoPathBytes + 1) * 2;
    std::string bytes(limit, '\0');
    // Cut to the bytes that really came. If the maximum were 10, the buffer would take 22 bytes: a
    // file of 20 bytes is ten units and goes on, while one of 22 or more fills the buffer and is
    // refused below.
    bytes.resize(HFile::ReadToBuffer(file, &bytes[0], limit));
    // A UTF-16 unit has two bytes, so an odd count means a damaged file.
    if (bytes.empty() || bytes.size() % 2 != 0) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "LoadCmdAssoFile: read file exception");
        return StdString();
    }
    StdString path(BytesToUtf16(bytes));
    // The unit count alone is not enough, since one unit can need several bytes in the narrow
    // form. A zero inside the path is refused because C file calls would stop there and open a
    // different name.
    if (bytes.size() == limit || SysText(path).size() > kMaxCmdAssoPathBytes ||
        path.Str().find(u'\0') != std::u16string::npos) {
        Log::Write(Log::kError, kGlobalFunSource, __LINE__, "LoadCmdAssoFile: the path in [%s] is too long or broken",
                   file.c_str());
        return StdString();
    }
    return path;
}

StdString GlobalFun::GetText(const StdString& key) const {
    auto it = m_mapText.find(key);
    // An unknown key gives an empty text and no error, so a missing translation shows as a blank.
    return it == m_mapText.end() ? StdString() : it->second;
}

void GlobalFun::InitResource() {
    m_mapText = ShellHandle::ReadTrayTexts(m_strExeDir);
}

// Takes the file to open from a command line, in steps that can each empty it: the first argument
// is cut out, its extension checked, the path resolved, and the result tested for GBK. An empty
// m_strCmdFile means there is nothing to open.
void GlobalFun::ParseCmdFile(const StdString& commandLine) {
    StdString file(commandLine);
    if (!file.IsEmpty()) {
        if (file.StartsWith(u"\"")) {
            int end = file.Find(u'"', 1);
            // The second number is a length: with the closing quote at 5, the characters 1 to 4
            // are taken, which makes 4. Without a closing quote everything after the first one is
            // taken.
            file = end < 0 ? file.SubString(1) : file.SubString(1, end - 1);
        } else {
            int blank = file.Find(u' ');
            if (blank >= 0) file = file.SubString(0, blank);
        }
    }
    int dot = file.ReverseFind(u'.');
    // The extension is lowered in a copy, so X.KPG passes and keeps its spelling. A text without
    // any dot passes as well.
    if (dot >= 0) {
        StdString ext = file.SubString(dot);
        ext.ToLower();
        if (ext != u".jar" && ext != u".kpg" && ext != u".kpgi") file.Clear();
    }
    // A relative or linked path becomes the full one while the file exists, so a later change of
    // the working directory does not matter.
    if (!file.IsEmpty()) file = SysToWide(ResolvedOrSame(SysText(file)));
    m_strCmdFile = file;
    // The user is told before the path is dropped. The texts come from the map that InitResource
    // filled, so this has to run after construction.
    if (!CanConvertToGbk(m_strCmdFile)) {
        StdString text = GetText(u"tray.main.cmdfile.wrong1");
        text.Append(u"\n").Append(GetText(u"tray.main.cmdfile.wrong2"));
        plat::GetDesktopDialog().ShowMessage(GetText(u"tray.hint"), text, plat::kMbIconInformation, kShellBoxTimeoutMs);
        m_strCmdFile.Clear();
    }
}

bool GlobalFun::IsRunFromTempFolder() const {
    // Both sides are resolved, so a temporary folder reached through a link still matches. The
    // slash at the end of the temporary folder keeps /tmpfiles from counting as inside /tmp.
    std::string module = HFile::AppendSlash(ResolvedOrSame(m_strExeDir)) + plat::FileName(m_strModulePath);
    std::string temp = HFile::AppendSlash(ResolvedOrSame(HFile::GetTempDir()));
    return StrStartsWithIgnoreCase(module, temp);
}

bool GlobalFun::IsOtherVellRunning() const {
    return IsOtherVellRunning(plat::ListProcessPaths());
}

bool GlobalFun::IsOtherVellRunning(const std::vector<plat::ProcessPath>& processes) const {
    // The own program is left out by its full path. A process counts when its file name is the
    // same in any letter case but its path differs, so a second start from this folder is not
    // another shell.
    std::string own = ResolvedOrSame(m_strExeDir + kProgramName);
    for (const plat::ProcessPath& p : processes) {
        if (p.path != own && StrEqualsIgnoreCase(plat::FileName(p.path), kProgramName)) return true;
    }
    return false;
}

bool GlobalFun::IsHSRunning() const {
    // Asks the process list by program path and not the stored handle, so it also finds a process
    // that this shell did not launch.
    return !plat::FindProcessesByPath(GetHSPath()).empty();
}

// The value of Title becomes the caption and the value of any other key the text, the last one
// winning; lines without an equals sign are skipped. The box appears whenever the file exists,
// even if nothing could be read from it.
void GlobalFun::ShowExperimentNotice() const {
    std::string path = m_strExeDir + "experiment.dat";
    if (!HFile::IsFileExist(path)) return;
    StdString caption, text;
    HFile file;
    if (file.Open(path, "rb")) {
        StdString line;
        while (file.ReadLine(line)) {
            while (line.EndsWith(u"\n") || line.EndsWith(u"\r")) line = line.SubString(0, line.Length() - 1);
            int eq = line.Find(u'=');
            if (line.IsEmpty() || eq < 0) continue;
            StdString value = line.SubString(eq + 1);
            value.Trim();
            if (line.SubString(0, eq) == u"Title")
                caption = value;
            else
                text = value;
        }
        file.Close();
    }
    plat::GetDesktopDialog().ShowMessage(caption, text, plat::kMbIconInformation, kShellBoxTimeoutMs);
}

bool GlobalFun::IsAssociationChanged() const {
    // The table is built for the current folder and version, so moving the program or upgrading it
    // counts as a change. The first differing row decides; letter case is ignored.
    for (const AssociationValue& row : GetAssociationValues(m_strExeDir, GetSoftwareVersion())) {
        if (!ReadRegString(m_registry, row.root, row.key, u"").EqualsIgnoreCase(row.value)) return true;
    }
    return false;
}

StdString GlobalFun::GetAssociationMark() const {
    // The leading colons are needed: without them the name would find this member, which hides the
    // free function and takes no arguments.
    return ::GetAssociationMark(m_strExeDir, GetSoftwareVersion());
}

bool GlobalFun::WriteAssociationMark() const {
    // An empty value name means the key's default value. Key and text are those of the last row of
    // GetAssociationValues, which IsAssociationChanged compares.
    return m_registry.SetString(plat::RegRoot::kCurrentUser, kVellKey, u"", GetAssociationMark());
}

void GlobalFun::LoadVellSourceFile() {
    ReadVellSource(m_strExeDir, m_strVellSource);
}

std::string GlobalFun::GetAutoRunPath() const {
    return CommandProgram(SysText(GetAutoRunValue()));
}

bool GlobalFun::EnableAutoRun() const {
    // "<program>" KeldoStart. A program path with a double quote has no
    // command line (Linux allows one in a name, Windows never): no value
    // then, rather than one that starts something else.
    StdString command;
    // The path and KeldoStart go in as separate arguments, so the quoting is left to
    // JoinCommandLine.
    bool done = plat::JoinCommandLine({SysToWide(m_strExeDir + kProgramName), u"KeldoStart"}, &command);
    if (!done)
        Log::Write(Log::kWarning, kGlobalFunSource, __LINE__, "EnableAutoRun: [%s] cannot stand in a command line",
                   m_strExeDir.c_str());
    // The Run value is written only when a command could be built; otherwise the value already
    // there stays.
    done = done && m_registry.SetString(plat::RegRoot::kCurrentUser, kRunKey, kRunValue, command);
    // The permission has to be the left operand: it is then written even when the Run value
    // failed, and the result is true only if both succeeded.
    return m_registry.SetString(plat::RegRoot::kCurrentUser, kVellKey, kAutoRunValue, u"1") && done;
}

bool GlobalFun::DisableAutoRun() const {
    // The outcome of the deletion is not part of the result, which speaks only for the permission;
    // a Run value that was not there is thus no failure.
    m_registry.DeleteValue(plat::RegRoot::kCurrentUser, kRunKey, kRunValue);
    return m_registry.SetString(plat::RegRoot::kCurrentUser, kVellKey, kAutoRunValue, u"0");
}

StdString GlobalFun::GetAutoRunValue() const {
    return ReadRegString(m_registry, plat::RegRoot::kCurrentUser, kRunKey, kRunValue);
}

StdString GlobalFun::GetAllowedAutoRun() const {
    return ReadRegString(m_registry, plat::RegRoot::kCurrentUser, kVellKey, kAutoRunValue);
}

bool GlobalFun::SetAllowedAutoRun(const StdString& value) const {
    return m_registry.SetString(plat::RegRoot::kCurrentUser, kVellKey, kAutoRunValue, value);
}

bool GlobalFun::CanOpenRunKey() const {
    // The test is the creation itself, so the call can leave a new key behind and is not a pure
    // query.
    return m_registry.CreateKey(plat::RegRoot::kCurrentUser, kRunKey);
}

bool GlobalFun::LockRunFile() {
    const int fd = LockVellWispFile(m_strExeDir);
    // On failure the member keeps the descriptor it had.
    if (fd < 0) return false;
    if (m_hLockFile >= 0) close(m_hLockFile);
    m_hLockFile = fd;
    return true;
}

bool GlobalFun::UnlockRunFile() {
    if (m_hLockFile < 0) return false;
    // When the unlocking fails the descriptor stays in the member, so the call can be repeated and
    // the destructor still closes it.
    if (!plat::UnlockFileRange(m_hLockFile, kRunFileLockStart, kRunFileLockLength)) return false;
    close(m_hLockFile);
    // Reset after the close, since the system may hand the same number to another file, which the
    // destructor would then close.
    m_hLockFile = -1;
    return true;
}

bool GlobalFun::IsNewerVersion(const StdString& a, const StdString& b) {
    return IsNewerVersionText(a, b);
}

bool GlobalFun::IsNewerVersion(const std::string& a, const std::string& b) {
    return IsNewerVersionText(a, b);
}

std::unique_ptr<gui::Image> GlobalFun::LoadImageFromResource(const char16_t* type, uint32_t id) const {
    return ImageUtils::LoadResImage(type, m_hInstance, id, false);
}

void GlobalFun::SetWindowIcon(gui::WindowHandle hwnd) const {
    // Made once: the windows keep pointing to them.
    static std::unique_ptr<gui::Image> bigIcon, smallIcon;
    // An icon that could not be loaded stays null and is tried again for the next window; the
    // other size is set regardless.
    if (!bigIcon) bigIcon = gui::LoadIconResource(m_hInstance, kProgramIconId, 32, 32);
    if (!smallIcon) smallIcon = gui::LoadIconResource(m_hInstance, kProgramIconId, 16, 16);
    if (bigIcon)
        gui::SendMessage(hwnd, gui::WM_SETICON, gui::ICON_BIG, static_cast<int64_t>(reinterpret_cast<intptr_t>(bigIcon.get())));
    if (smallIcon)
        gui::SendMessage(hwnd, gui::WM_SETICON, gui::ICON_SMALL,
                         static_cast<int64_t>(reinterpret_cast<intptr_t>(smallIcon.get())));
}

// True says only that there was a window to send to; the receiver's answer is not passed on.
bool SendCopyDataString(plat::WindowHandle hwnd, uint64_t code, const std::string& text) {
    if (!hwnd) return false;
    plat::SendCopyData(hwnd, 0, code, text);
    return true;
}
