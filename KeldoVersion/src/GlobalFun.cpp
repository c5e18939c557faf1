/*
 * Works out which installation is to be updated from the program's own path, then offers the
 * update steps the operations and texts that depend on it. Init runs once in the constructor and
 * fills the folders first, because the readers of upgrade.xml, the language and config.xml all
 * build their paths from the installation folder. The file list methods and CloseRunningPrograms
 * prepare a run, UpdateStatus and ClearStatusAndPath record how it ended, and RestartKeldoVell
 * starts the shell again. The error texts are guarded by a lock; the other members are read
 * without one, so they have to be settled before workers start.
 */
#include "KeldoVersion/src/GlobalFun.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <tinyxml.h>
#include <vector>

#include "KeldoVersion/src/UpdateJournal.h"
#include "platform/ChildProcess.h"
#include "platform/Module.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/ShellHandle.h"
#include "utils/ShellMessages.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kGlobalSource = "src/GlobalFun";
// Relative to the installation folder, not to the folder the program runs from.
const char* const kUpgradeXml = "appearance/upgrade.xml";

// GlobalFun's constructor is protected; this derived type gives Singleton a public one to call.
struct Instance : GlobalFun {
    explicit Instance(const std::string& programPath) : GlobalFun(programPath) {}
};

// Cuts the last path part off (at the last "/"); empty when none is left.
void CutLastPart(std::string& folder) {
    // "/opt/kv" becomes "/opt", and "/opt" becomes empty, since its only slash is the first
    // character.
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// The document's update element; null when the file is missing, does not
// load or lacks it.
TiXmlElement* LoadUpdateElement(TiXmlDocument& doc, const std::string& path) {
    // The element belongs to doc, so the caller keeps doc alive while using it.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) return nullptr;
    return doc.RootElement()->FirstChildElement("update");
}

// Waits until none of the processes runs any more, up to timeoutMs in all.
void WaitForProcessesToEnd(const std::vector<pid_t>& pids, int timeoutMs) {
    // One deadline serves the whole list: time spent on the first process is no longer there for
    // the next, so several hanging processes together cost timeoutMs and not a multiple of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (pid_t pid : pids) {
        const int pidfd = plat::OpenPidfd(pid);
        // A process that cannot be opened, for instance because it has already ended, is not
        // waited for.
        if (pidfd < 0) continue;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // A pidfd becomes readable when its process ends. A signal that interrupts poll leads
            // back to the loop, which works out the time left anew; the end of the process, a
            // timeout and other errors leave it.
            pollfd p{pidfd, POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            break;
        }
        close(pidfd);
    }
}

// Walks the tree recursively. The folder has to end with "/", since names are appended directly.
void CollectExeFiles(const std::string& folder, std::set<std::string>& out) {
    plat::ForEachEntry(folder, [&](const std::string& name) {
        const std::string path = folder + name;
        struct stat st {};
        // lstat does not follow symbolic links, so a link counts neither as a folder nor as a
        // program; this keeps the walk inside the tree and out of link cycles. An entry that
        // cannot be examined is passed over, and returning true goes on with the next one.
        if (lstat(path.c_str(), &st) != 0) return true;
        if (S_ISDIR(st.st_mode)) {
            if (name != "old_version") CollectExeFiles(path + "/", out);
        } else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
            out.insert(path);
        }
        return true;
    });
}

}  // namespace

GlobalFun* GlobalFun::GetInstance() {
    // Once the object exists, the program path is not looked up again; this also keeps the path
    // given to ResetForProgram in force.
    if (Instance* existing = Singleton<Instance>::Peek()) return existing;
    return Singleton<Instance>::GetInstance(plat::GetProgramPath());
}

void GlobalFun::ResetForProgram(const std::string& programPath) {
    // The old object goes away here, so pointers taken from GetInstance before this call must not
    // be used afterwards.
    Singleton<Instance>::Destroy();
    Singleton<Instance>::GetInstance(programPath);
}

GlobalFun::GlobalFun(const std::string& programPath) {
    Init(programPath);
}

// Later steps rely on earlier ones: the backup folder, both XML readers and the language all need
// m_strInstallDir. A file that is missing or does not load leaves its members at their defaults
// and does not stop the start.
void GlobalFun::Init(const std::string& programPath) {
    // 1.
    const size_t lastSlash = programPath.rfind('/');
    m_strProgramDir = lastSlash == std::string::npos ? std::string() : programPath.substr(0, lastSlash + 1);
    // 2. A program inside an update package
    // (<install>/old_version/<folder>/files/Keldo Vell/bin/) updates the
    // installation that holds old_version.
    std::string install = m_strProgramDir;
    // Without its final slash the path loses a real folder at each cut; otherwise the first cut
    // would remove only the slash.
    if (!install.empty()) install.pop_back();
    const int oldVersion = StrReverseFind(programPath, "old_version");
    const int files = StrReverseFind(programPath, "files");
    // The last "old_version" has to come before the last "files", the order they have in a package
    // path.
    const bool inPackage = StrFind(programPath, "old_version") > 0 && StrFind(programPath, "files") > 0 &&
                           oldVersion < files;
    if (inPackage) {
        // From /opt/kv/old_version/5.1/files/Keldo Vell/bin/ five cuts (bin, Keldo Vell, files,
        // 5.1, old_version) leave /opt/kv. From /opt/kv/old_version/5.1/files/ three cuts leave
        // the same folder.
        const int parts = StrEndsWithIgnoreCase(m_strProgramDir, "files/Keldo Vell/bin/") ? 5 : 3;
        for (int i = 0; i < parts && !install.empty(); ++i) CutLastPart(install);
    }
    // An empty path stays empty; adding the slash regardless would turn it into the root folder.
    if (!install.empty()) install += "/";
    m_strInstallDir = install;
    // 3.
    m_strBackupDir = m_strInstallDir + "old_version/backup/";
    // 4.
    try {
        InitTexts();
    } catch (...) {
        // The window then shows empty texts.
    }
    // 5.
    ReadUpgradeXml();
    // 6.
    m_strLanguage = ShellHandle::GetLanguage(m_strInstallDir);
    ReadVersionProgramTimeout();
}

void GlobalFun::InitTexts() {
    struct Text {
        const char16_t* key;
        const char16_t* english;
        const char16_t* chinese;
    };
    static const Text kTexts[] = {
        {u"upgrade.main.dlg.title", u"Keldo Vell Updating", u"Keldo Vell 更新"},
        {u"upgrade.backup.dlg.hint.des", u"Backuping the current version...", u"正在备份当前版本..."},
        {u"upgrade.backup.error.reason", u"An unexpected error occurred when backuping the current version.",
         u"备份当前版本时发生异常错误。"},
        {u"upgrade.backup.error.suggest", u"Please try later.", u"请稍后重试。"},
        {u"upgrade.update.dlg.hint.des", u"Updating files, and the program will be restarted after updating...",
         u"正在更新文件，更新成功后将立即重启..."},
        {u"upgrade.update.error.reason", u"An unexpected error occurred when updating some files",
         u"部分文件更新时发生异常错误。"},
        {u"upgrade.update.error.suggest1", u"Please Update these files manually from path \"", u"请手工从目录“"},
        {u"upgrade.update.error.suggest2", u"\": ", u"”中更新以下文件："},
        {u"upgrade.error.dlg.reason", u"Reason: ", u"错误原因："},
        {u"upgrade.error.dlg.suggestion", u"Suggestion: ", u"处理建议："},
        {u"upgrade.error.dlg.btn.ok", u"Retry", u"重试"},
        {u"upgrade.error.dlg.btn.cancel", u"Cancel", u"取消"},
    };
    // Each row fills both tables under the same key, so a text cannot be present in one language
    // only.
    for (const Text& t : kTexts) {
        m_mapEnglish[t.key] = t.english;
        m_mapChinese[t.key] = t.chinese;
    }
}

// Takes two independent values: the package folder from the update element and the version from
// the software element. If either is absent, its member stays empty and the other is still read.
void GlobalFun::ReadUpgradeXml() {
    const std::string path = m_strInstallDir + kUpgradeXml;
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) return;
    const TiXmlElement* update = doc.RootElement()->FirstChildElement("update");
    if (update && update->Attribute("exepath"))
        m_strUpdateFolderName = ExtractBetween("old_version", update->Attribute("exepath"), "files");
    const TiXmlElement* software = doc.RootElement()->FirstChildElement("software");
    if (software && software->Attribute("version")) m_strSoftwareVersion = software->Attribute("version");
}

void GlobalFun::ReadVersionProgramTimeout() {
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, m_strInstallDir + "config.xml", true) || !doc.RootElement()) return;
    const TiXmlElement* setting = doc.RootElement()->FirstChildElement("version_program_timeout");
    const char* value = setting ? setting->Attribute("value") : nullptr;
    const int seconds = value ? StrToInt(value) : 0;
    // Accepts 1 second to 24 hours; the upper bound gives 86,400,000 milliseconds, which fits an
    // int. A missing, zero, negative or larger value keeps the default.
    if (seconds > 0 && seconds <= 24 * 3600) m_nVersionProgramTimeoutMs = seconds * 1000;
}

StdString GlobalFun::GetErrorReason() const {
    // The copy to be returned is made while the lock is held, so a worker that sets a new text
    // cannot change it halfway. Reason and suggestion are locked separately, so a reader may get a
    // new reason beside an older suggestion.
    std::lock_guard<std::mutex> g(m_errorLock);
    return m_strErrorReason;
}

StdString GlobalFun::GetErrorSuggestion() const {
    std::lock_guard<std::mutex> g(m_errorLock);
    return m_strErrorSuggestion;
}

void GlobalFun::SetErrorReason(const StdString& reason) {
    std::lock_guard<std::mutex> g(m_errorLock);
    m_strErrorReason = reason;
}

void GlobalFun::SetErrorSuggestion(const StdString& suggestion) {
    std::lock_guard<std::mutex> g(m_errorLock);
    m_strErrorSuggestion = suggestion;
}

StdString GlobalFun::GetText(const StdString& key) const {
    const std::map<StdString, StdString>& table = m_strLanguage == "zh_cn" ? m_mapChinese : m_mapEnglish;
    auto it = table.find(key);
    return it == table.end() ? StdString() : it->second;
}

// What is backed up or deleted lies in the installation; the entries of other sections are
// relative to the folder this program runs from.
std::string GlobalFun::SectionBase(const std::string& section) const {
    return section == "backup" || section == "delafterupgrade" ? m_strInstallDir : m_strProgramDir;
}

// Reads the lines of one section and adds to the set without clearing it, so lists can be gathered
// over several calls. The result tells whether the set has entries, including those it held
// before.
bool GlobalFun::LoadFileList(std::set<std::string>& entries, const std::string& section) const {
    // 1.
    if (m_strProgramDir.empty()) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "GlobalFun::LoadFileList: The KeldoVersion exec path is empty!");
        return false;
    }
    // 2.
    const std::string path = m_strProgramDir + "appearance/filelist.ini";
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kWarning, kGlobalSource, __LINE__, "GlobalFun::LoadFileList: The file list is not exist!");
        return false;
    }
    HFile file;
    if (!file.Open(path, "rb")) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "GlobalFun::LoadFileList: open file is error![%s]",
                   path.c_str());
        return false;
    }
    // 3.
    const std::string base = SectionBase(section);
    const StdString header = Utf8ToWString("[" + section + "]");
    bool inside = false;
    StdString line;
    while (file.ReadLine(line)) {
        line.Trim();
        if (line.IsEmpty() || line.StartsWith(u"#")) continue;
        if (!inside) {
            // The whole trimmed line has to equal the header, including case. Lines before it are
            // skipped.
            inside = line == header;
            continue;
        }
        // Reading stops at the next header, so a second section of the same name further down is
        // not read.
        if (line.StartsWith(u"[")) break;
        std::string entry = HFile::ToSlashPath(SysText(line));
        // An entry names something inside its folder, never the folder
        // itself or anything beside it: a deletion entry of "../.." would
        // otherwise delete outside the installation.
        const std::string resolved = HFile::ResolveUnder(base, entry);
        if (resolved.empty() || resolved == HFile::ResolveUnder(base, ".")) {
            Log::Write(Log::kWarning, kGlobalSource, __LINE__,
                       "GlobalFun::LoadFileList: entry [%s] of section [%s] leaves its folder, dropped", entry.c_str(),
                       section.c_str());
            continue;
        }
        entries.insert(entry);
    }
    file.Close();
    return !entries.empty();
}

bool GlobalFun::LoadCommonList(std::set<std::string>& entries) const {
    // Clearing first makes the result speak for this section alone.
    entries.clear();
    return LoadFileList(entries, "common");
}

bool GlobalFun::LoadDelAfterUpgradeList(std::set<std::string>& entries) const {
    entries.clear();
    return LoadFileList(entries, "delafterupgrade");
}

// The elements are checked before the first attribute is changed, and the changes stay in memory
// until the journal writes them, so a failed check leaves the file as it was.
bool GlobalFun::UpdateStatus(UpdateJournal& journal) const {
    const std::string path = m_strInstallDir + kUpgradeXml;
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "SoftUpdate: upgrade.xml is not exist on update status");
        return false;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "SoftUpdate: cannot load upgrade.xml on update status");
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "SoftUpdate: cannot find root in upgrade.xml on update status");
        return false;
    }
    if (!root->FirstChildElement("software")) {
        Log::Write(Log::kError, kGlobalSource, __LINE__,
                   "SoftUpdate: cannot find element 'software' in upgrade.xml on update status");
        return false;
    }
    TiXmlElement* update = root->FirstChildElement("update");
    if (!update) {
        Log::Write(Log::kError, kGlobalSource, __LINE__,
                   "SoftUpdate: cannot find element 'update' in upgrade.xml on update status");
        return false;
    }
    update->SetAttribute("last_time", "0");
    update->SetAttribute("status", "0");
    update->SetAttribute("exepath", "");
    // The new file is writable by its owner whatever the old one was.
    struct stat st {};
    // Keeps the permission bits of the old file and adds write access for the owner: 0444 becomes
    // 0644. If the file cannot be examined, 0644 is used.
    const unsigned int mode = stat(path.c_str(), &st) == 0 ? ((st.st_mode & 07777) | S_IWUSR) : 0644;
    std::string text;
    if (!Jquery::PrintDocument(&doc, text) || !journal.WriteFile(path, text, mode)) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "SoftUpdate: cannot save upgrade.xml on update status");
        return false;
    }
    Log::Write(Log::kInfo, kGlobalSource, __LINE__, "SoftUpdate: update status successfully");
    return true;
}

// Unlike UpdateStatus it leaves last_time alone and saves directly, without a journal. With no
// update element there is nothing to clear, and a failed save is only logged.
void GlobalFun::ClearStatusAndPath() const {
    const std::string path = m_strInstallDir + kUpgradeXml;
    TiXmlDocument doc;
    TiXmlElement* update = LoadUpdateElement(doc, path);
    if (!update) return;
    update->SetAttribute("status", "0");
    update->SetAttribute("exepath", "");
    // Has to come before the save, as the file may be read-only.
    HFile::SetWritable(path);
    if (!Jquery::SaveFile(path, &doc))
        Log::Write(Log::kError, kGlobalSource, __LINE__, "GlobalFun::ClearStatusAndPath: cannot save file [%s]",
                   path.c_str());
}

// Asks first and kills later: SIGKILL gives a program no chance to save or to stop its children,
// so the shell first gets its time to do both.
void GlobalFun::CloseRunningPrograms() const {
    // 1.
    if (plat::WindowHandle shell = plat::FindWindow(kShellWindowClass, nullptr))
        plat::PostMessage(shell, WM_VELL_EXIT, 0, 0);
    // 2. The shell stops what it started and exits; it is given the time
    // it needs, up to the bound, before the rest is ended.
    std::vector<pid_t> shells;
    // Processes of other users are left out, as waiting for them would only use up the time.
    for (pid_t pid : plat::FindProcessesByPath(m_strInstallDir + "KeldoVell"))
        if (plat::IsProcessOfThisUser(pid)) shells.push_back(pid);
    WaitForProcessesToEnd(shells, kShellExitWaitMs);
    // 3. and 4.
    const pid_t self = getpid();
    // Folders named old_version are not searched, so programs inside update packages are not ended
    // here. The name test below spares KeldoVersion elsewhere in the installation, and the
    // comparison with self covers this process under another file name.
    for (const std::string& program : FindExeFiles()) {
        if (HFile::GetFileName(program) == "KeldoVersion") continue;
        for (pid_t pid : plat::FindProcessesByPath(program)) {
            if (pid == self) continue;
            // Only a process of this user that still runs this program.
            if (plat::SignalProcessOfProgram(pid, program, SIGKILL) > 0)
                Log::Write(Log::kInfo, kGlobalSource, __LINE__, "SoftUpdate: ended [%s], process %d", program.c_str(),
                           static_cast<int>(pid));
        }
    }
}

std::set<std::string> GlobalFun::FindExeFiles() const {
    std::set<std::string> programs;
    // With an empty folder the names would be taken relative to the current directory, so nothing
    // is searched.
    if (!m_strInstallDir.empty()) CollectExeFiles(m_strInstallDir, programs);
    return programs;
}

bool GlobalFun::RestartKeldoVell() const {
    plat::ChildProcess shell;
    plat::SpawnOptions options;
    // The shell outlives this program and its terminal.
    options.newSession = true;
    if (!shell.Start({m_strInstallDir + "KeldoVell"}, options)) {
        Log::Write(Log::kError, kGlobalSource, __LINE__, "SoftUpdate: cannot start [%sKeldoVell], error %d",
                   m_strInstallDir.c_str(), errno);
        return false;
    }
    // Lets go of the child before the local object is destroyed on return, as the shell is to run
    // on by itself.
    shell.Release();
    return true;
}

// The removals go through the journal, and their results are not checked here. The first one
// applies to the Chinese installation only.
void GlobalFun::DeleteObsoleteFiles(UpdateJournal& journal) const {
    if (m_strLanguage == "zh_cn") journal.RemovePath(m_strInstallDir + "paoding");
    const std::string desktop = m_strInstallDir + "plugins/desktop/";
    journal.RemovePath(desktop + plat::Module::FileNameOf("DeskPlug.dll"));
    journal.RemovePath(desktop + "deskplug.properties");
    if (HFile::IsFileExist(desktop + "Desktop")) journal.RemovePath(desktop + "Desktop");
}

std::string GlobalFun::EncodePathChars(const StdString& text) {
    // "%" has to stay first: "a:b" becomes "a%3Ab", but if "%" were replaced after ":", the new
    // percent sign would be encoded again, giving "a%253Ab".
    static const std::pair<const char16_t*, const char16_t*> kCodes[] = {
        {u"%", u"%25"},  {u"\\", u"%5C"}, {u"/", u"%2F"},  {u":", u"%3A"}, {u"*", u"%2A"},
        {u"?", u"%3F"}, {u"\"", u"%22"}, {u"<", u"%3C"}, {u">", u"%3E"}, {u"|", u"%7C"},
    };
    StdString out(text);
    for (const auto& code : kCodes) out.ReplaceAll(code.first, code.second);
    return SysText(out);
}

bool GlobalFun::IsNewerVersion(const StdString& a, const StdString& b) {
    return IsNewerVersionText(a, b);
}

// For "old_version/5.1/files/x" the start marker is at 0 and the end marker at 16; from is 0 + 11
// + 1 = 12 and to is 15, which gives "5.1". The character beside each marker is dropped without a
// look at what it is.
std::string GlobalFun::ExtractBetween(const std::string& start, const std::string& text, const std::string& end) {
    const int i = StrReverseFind(text, start);
    if (i < 0) return std::string();
    const int n = StrFind(text, end, i + 1);
    // A missing end marker gives -1 and so ends here as well.
    if (n < i) return std::string();
    const int from = i + static_cast<int>(start.size()) + 1;
    const int to = n - 1;
    // In "old_version/files" from is 12 and to is 11, so markers with nothing between them give an
    // empty text.
    return to > from ? text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)) : std::string();
}
