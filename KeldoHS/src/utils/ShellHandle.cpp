#include "utils/ShellHandle.h"

#include <cerrno>
#include <cstdlib>
#include <tinyxml.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/DesktopEntry.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/ShellExecutor.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"
#include "utils/Properties.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"
#include "utils/XmlLimits.h"

namespace {
const char* const kShellHandleSource = "src/utils/ShellHandle";
// The shell program whose folder holds the tray texts.
const char* const kShellProgram = "KeldoVell";
const char* const kFallbackBrowser = "x-www-browser";
const int kLookupTimeoutMs = 3000;

// An executable ELF file: started as a program. Documents, scripts
// included, are only ever opened with their associated program.
bool IsProgram(const std::string& path) {
    if (!HFile::IsFileExist(path) || access(path.c_str(), X_OK) != 0) return false;
    char magic[4] = {};
    return HFile::ReadToBuffer(path, magic, 4) == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

// A file that could run when opened: a program, a script, or anything marked
// executable (the associated program of such a file may well run it).
bool IsRunnable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    char magic[4] = {};
    size_t n = HFile::ReadToBuffer(path, magic, 4);
    if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
    return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// The Exec line of a desktop entry's main section.
std::string DesktopEntryExec(const std::string& path) {
    plat::DesktopEntry entry;
    return entry.Load(path) ? entry.Get("Exec") : std::string();
}
}  // namespace

ShellHandle* ShellHandle::GetInstance() {
    // Built once even when two first calls meet; kept to the very end, as
    // threads may still use it while the program exits.
    static ShellHandle* instance = [] {
        ShellHandle* s = new ShellHandle;
        s->LoadTexts();
        s->InitDefaultBrowser();
        return s;
    }();
    return instance;
}

StdString ShellHandle::GetText(const StdString& key) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_texts.find(key);
    return it == m_texts.end() ? StdString() : it->second;
}

StdString ShellHandle::GetBrowserCommand() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_browserCommand;
}

bool ShellHandle::RunAndWait(const StdString& commandLine, unsigned int* exitCode) {
    return RunAndWait(plat::SplitCommandLineToArgv(commandLine), exitCode);
}

bool ShellHandle::RunAndWait(const std::vector<std::string>& argv, unsigned int* exitCode) {
    plat::ChildProcess child;
    plat::SpawnOptions options;
    options.idlePriority = true;
    if (!child.Start(argv, options)) {
        Log::Write(Log::kError, kShellHandleSource, __LINE__, "RunAndWait,start program:[%s] failed.errno=[%d]",
                   argv.empty() ? "" : argv[0].c_str(), errno);
        return false;
    }
    child.Wait(plat::kInfinite);
    unsigned int code = 0;
    child.GetExitCode(&code);
    if (exitCode) *exitCode = code;
    child.Terminate(0);  // no effect on a program that has ended
    return true;
}

int ShellHandle::Execute(const std::string& path, const std::string& params) {
    std::string target = Unquote(path);
    plat::ShellExecutor& shell = plat::GetShellExecutor();
    if (IsProgram(target)) {
        std::vector<std::string> args;
        for (const StdString& a : plat::SplitArguments(SysToWide(params))) args.push_back(SysText(a));
        return shell.StartProgram(target, args, HFile::GetExistingParentDir(target));
    }
    return shell.OpenItem(target);
}

int ShellHandle::ShellOpenFile(const std::string& path, const std::string& params) {
    int result = Execute(path, params);
    if (result == plat::kShellNoAssociation || result == plat::kShellAccessDenied) {
        if (plat::GetDesktopDialog().StartOpenWith(Unquote(path))) {
            Log::Write(Log::kInfo, kShellHandleSource, __LINE__,
                       "ShellOpenFile,open file:[%s],strParam:[%s] success. need to select open with program",
                       path.c_str(), params.c_str());
        } else {
            Log::Write(Log::kInfo, kShellHandleSource, __LINE__, "ShellOpenFile,open file:[%s],strParam:[%s] failed.",
                       path.c_str(), params.c_str());
        }
    } else if (result <= 32) {
        Log::Write(Log::kInfo, kShellHandleSource, __LINE__, "ShellOpenFile,open file:[%s],strParam:[%s] failed", path.c_str(),
                   params.c_str());
    }
    return result;
}

int ShellHandle::ShellOpenFile(const StdString& path, const StdString& params) {
    return ShellOpenFile(SysText(path), SysText(params));
}

int ShellHandle::ShellOpenFileAsGbk(const StdString& path, const StdString& params) {
    return ShellOpenFile(path, params);
}

int ShellHandle::OpenDesktopEntry(const std::string& file, const std::string& folder) {
    plat::DesktopEntry entry;
    if (!entry.Load(file)) return plat::kShellNoAssociation;
    const std::string type = entry.Get("Type");
    const std::string workDir = entry.Get("Path").empty() ? folder : entry.Get("Path");
    plat::ShellExecutor& shell = plat::GetShellExecutor();
    if (type == "Application") {
        std::vector<std::string> argv;
        if (!entry.GetExecArgv(&argv)) return plat::kShellNoAssociation;
        const std::string program = plat::FindProgramOnPath(argv[0]);
        if (program.empty()) return plat::kShellFileNotFound;
        return shell.StartProgram(program, std::vector<std::string>(argv.begin() + 1, argv.end()), workDir);
    }
    if (type == "Link") {
        const std::string url = entry.Get("URL");
        if (StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://")) {
            // The browser, or the boxes that say it could not open the page.
            OpenUrl(SysToWide(url));
            return plat::kShellOk;
        }
        if (StrStartsWithIgnoreCase(url, "file:")) return shell.OpenItem(url, workDir);
    }
    // Other kinds of entries, and other addresses, are not run.
    return plat::kShellNoAssociation;
}

bool ShellHandle::ShellOpenLinkFile(const StdString& path) {
    const std::string file = SysText(path);
    const std::string folder = HFile::GetParentDir(HFile::ToSlashPath(file));
    int result = plat::kShellFileNotFound;
    if (HFile::IsPathExist(file)) {
        result = StrEndsWithIgnoreCase(file, ".desktop") ? OpenDesktopEntry(file, folder)
                                                      : plat::GetShellExecutor().OpenItem(file, folder);
    }
    if (result > 32) return true;
    Log::Write(Log::kInfo, kShellHandleSource, __LINE__, "ShellOpenLinkFile link file:[\"%s\"],Last Error is %d",
               file.c_str(), result);
    return false;
}

int ShellHandle::ShellOpenFileW(const StdString& path, int, const StdString& params) {
    int result = Execute(SysText(path), SysText(params));
    if (result <= 32) {
        Log::WriteW(Log::kInfo, kShellHandleSource, __LINE__, u"ShellOpenFile,file:[%s],strParam:[%s]", path.CStr(),
                    params.CStr());
    }
    return result;
}

int ShellHandle::OpenDocumentOnly(const StdString& path) {
    std::string target = SysText(path);
    if (IsRunnable(target)) {
        Log::WriteW(Log::kError, kShellHandleSource, __LINE__, u"OpenDocumentOnly,refused executable file:[%s]", path.CStr());
        return plat::kShellAccessDenied;
    }
    int result = plat::GetShellExecutor().OpenItem(target);
    if (result <= 32) {
        Log::WriteW(Log::kInfo, kShellHandleSource, __LINE__, u"OpenDocumentOnly,open file:[%s] failed:[%d]", path.CStr(),
                    result);
    }
    return result;
}

void ShellHandle::ShellSelectFile(const StdString& path) {
    std::string file = SysText(HFileEx::CollapseSlashes(path));
    std::string folder = HFile::GetParentDir(file);
    if (folder.empty()) folder = file;
    if (plat::GetShellExecutor().OpenItem(folder) <= 32) {
        Log::WriteW(Log::kInfo, kShellHandleSource, __LINE__, u"ShellSelectFile link file:[%s]", path.CStr());
    }
}

void ShellHandle::ShellSelectFile(const std::string& path) {
    ShellSelectFile(SysToWide(path));
}

void ShellHandle::OpenUrl(const StdString& url) {
    if (url.StartsWith(u"-")) {
        Log::WriteW(Log::kError, kShellHandleSource, __LINE__, u"OpenUrl,refused address:[%s]", url.CStr());
        return;
    }
    std::string target = SysText(url);
    plat::ShellExecutor& shell = plat::GetShellExecutor();
    StdString browser = GetBrowserCommand();
    if (!browser.IsEmpty() && shell.StartProgram(SysText(browser), {target}, std::string()) > 32) return;
    if (shell.OpenItem(target) > 32) return;

    plat::DesktopDialog& dialog = plat::GetDesktopDialog();
    StdString title = GetText(u"tray.hint");
    StdString text = GetText(u"tray.main.openurl.wrong1");
    text.Append(u"\n").Append(GetText(u"tray.main.openurl.wrong2"));
    dialog.ShowMessage(title, text, plat::kMbIconInformation, plat::kDialogTimeoutMs);

    std::string fallback = plat::FindProgramOnPath(kFallbackBrowser);
    if (!fallback.empty() && shell.StartProgram(fallback, {target}, std::string()) > 32) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_browserCommand = SysToWide(fallback);
        return;
    }
    StdString last = GetText(u"tray.main.openurl.wrong.ie");
    last.Append(u" \"").Append(url).Append(u"\" ").Append(GetText(u"tray.main.openurl.wrong.ie.end"));
    dialog.ShowMessage(title, last, plat::kMbIconInformation, plat::kDialogTimeoutMs);
}

StdString ShellHandle::ExtractExePath(const StdString& commandLine) {
    StdString s(commandLine);
    s.Trim();
    StdString program;
    if (s.StartsWith(u"\"")) {
        int end = s.Find(u'"', 1);
        program = end < 0 ? s.SubString(1) : s.SubString(1, end - 1);
    } else {
        int blank = s.Find(u' ');
        program = blank < 0 ? s : s.SubString(0, blank);
    }
    std::string found = plat::FindProgramOnPath(SysText(program));
    return found.empty() ? StdString() : SysToWide(found);
}

StdString ShellHandle::FindDesktopBrowser() const {
    std::string out;
    unsigned int code = 1;
    if (!plat::RunForOutput({"xdg-settings", "get", "default-web-browser"}, kLookupTimeoutMs, &out, &code) ||
        code != 0) {
        return StdString();
    }
    StrTrim(out);
    if (out.empty() || out.find('/') != std::string::npos) return StdString();
    for (const std::string& d : plat::GetDataDirs()) {
        std::string exec = DesktopEntryExec(HFile::AppendSlash(d) + "applications/" + out);
        if (!exec.empty()) return ExtractExePath(SysToWide(exec));
    }
    return StdString();
}

void ShellHandle::InitDefaultBrowser() {
    StdString command;
    const char* env = getenv("BROWSER");
    if (env && *env) {
        std::string first = env;
        first = first.substr(0, first.find(':'));
        command = ExtractExePath(SysToWide(first));
    }
    if (command.IsEmpty()) command = FindDesktopBrowser();
    if (command.IsEmpty()) command = ExtractExePath(SysToWide(kFallbackBrowser));
    std::lock_guard<std::mutex> g(m_mutex);
    m_browserCommand = command;
}

std::string ShellHandle::GetLanguage(const std::string& folder) {
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, folder + "config.xml", true)) return "en_us";
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* language = root ? root->FirstChildElement("language") : nullptr;
    const char* value = language ? language->Attribute("value") : nullptr;
    return value ? value : "en_us";
}

void ShellHandle::LoadTexts() {
    LoadTexts(plat::GetProgramDir());
}

void ShellHandle::LoadTexts(const std::string& startDir) {
    std::string folder = HFile::AppendSlash(startDir);
    while (!HFile::IsFileExist(folder + kShellProgram)) {
        std::string parent = HFile::GetExistingParentDir(folder);
        if (parent.empty() || !HFile::IsDirExist(parent)) break;
        folder = parent;
    }
    PropertiesMap texts = ReadTrayTexts(folder);
    std::lock_guard<std::mutex> g(m_mutex);
    m_texts.swap(texts);
}

std::map<StdString, StdString> ShellHandle::ReadTrayTexts(const std::string& folder) {
    std::string dir = HFile::AppendSlash(folder);
    PropertiesMap texts = LoadProperties(dir + "tray_" + GetLanguage(dir) + ".properties");
    MergeProperties(dir + "appearance/publicinterface.properties", texts);
    return texts;
}
