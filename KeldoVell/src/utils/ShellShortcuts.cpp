/*
 * Builds Desktop Entry launchers for the shell and keeps the copies in the desktop, menu and Quick
 * Launch folders, along with the start with the session, in line with the user's choices. A
 * launcher begins as a ShellLinkInfo, becomes text in BuildDesktopEntry and reaches the disk
 * through WriteShellLink, which ShortcutInfo uses too. The menu and Quick Launch getters give a
 * path ending in a slash or an empty string, so callers test for empty before adding a file name.
 * The session start rests on GlobalFun's Run value and its allowed flag, which CheckAutoRun
 * reconciles before IsAutoStartEnabled answers.
 */
#include "KeldoVell/src/utils/ShellShortcuts.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "KeldoVell/src/utils/ShortcutInfo.h"
#include "platform/AtomicFile.h"
#include "platform/AutostartEntries.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopDialog.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

// SwitchDesktopShortcut adds ".lnk" to this name and ShortcutInfo turns that ending into
// ".desktop", so it must stay the stem of kShellLinkFile, or the two routes would handle different
// desktop files. The header's extern declaration is what gives both constants external linkage;
// without it a const here would be local to the file.
const char* const kShellLinkName = "Keldo Vell";
const char* const kShellLinkFile = "Keldo Vell.desktop";

namespace {
const char* const kShortcutsSource = "src/utils/ShellShortcuts.cpp";
const char* const kOldDesktopLinkFile = "KeldoVell.exe.desktop";
const char* const kQuickLaunchTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><root shortcuticon=\"1\"></root>";
// Desktops start a launcher on the desktop only when it is executable.
constexpr unsigned int kLinkMode = 0755;

// True for a folder as well as a file. access follows symbolic links, so a link whose target is
// gone counts as missing.
bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Writes the launcher into the folder when it is there; a launcher that
// cannot be written is skipped.
void WriteIntoFolder(const ShellLinkInfo& info, const std::string& folder) {
    if (!HFile::IsDirExist(folder)) return;
    WriteShellLink(info, folder + kShellLinkFile);
}

// The folder must end in a slash, because the name is simply added to it. A missing launcher is
// passed over without a log line.
void DeleteFrom(const std::string& folder) {
    const std::string path = folder + kShellLinkFile;
    if (Exists(path)) unlink(path.c_str());
}
}  // namespace

// The target is joined without a separator, so the folder needs its closing slash; the fallback
// gets one from AppendSlash. Arguments, icon and description stay empty, and BuildDesktopEntry
// then leaves their parts out.
ShellLinkInfo MakeShellLinkInfo(const GlobalFun& global) {
    std::string folder = global.GetExeDir();
    if (folder.empty()) folder = HFile::AppendSlash(plat::GetProgramDir());
    ShellLinkInfo info;
    info.m_strName = u"Keldo Vell";
    info.m_strTarget = SysToWide(folder + GlobalFun::kProgramName);
    info.m_strWorkDir = SysToWide(folder);
    return info;
}

// The command goes through two layers in a fixed order: QuoteExecLine quotes the words for Exec,
// then EscapeKeyFileValue escapes the finished line as a key file value. A desktop undoes them in
// reverse, so swapping them would change the command. On false, *text is left untouched.
bool BuildDesktopEntry(const ShellLinkInfo& info, std::string* text) {
    std::vector<std::string> argv{SysText(info.m_strTarget)};
    if (!info.m_strArguments.IsEmpty()) {
        // The arguments as the command line after the program would give them.
        StdString line(u"x ");
        // The "x" stands where the program name would. Arguments of -a "b c" make the line x -a "b
        // c", and once its first word is dropped below, -a and b c follow the target in argv.
        line.Append(info.m_strArguments);
        std::vector<std::string> args = plat::SplitCommandLineToArgv(line);
        // The test for an empty result keeps begin() + 1 from stepping past the end.
        argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    }
    std::string exec;
    if (argv[0].empty() || !plat::QuoteExecLine(argv, &exec)) return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + plat::EscapeKeyFileValue(SysText(info.m_strName)) +
                        "\nExec=" + plat::EscapeKeyFileValue(exec) + "\n";
    if (!info.m_strWorkDir.IsEmpty()) entry += "Path=" + plat::EscapeKeyFileValue(SysText(info.m_strWorkDir)) + "\n";
    const std::string icon = SysText(info.m_strIconFile);
    // The icon has to be a file on disk at the time of writing; otherwise the key is left out and
    // the desktop picks its own picture.
    if (!icon.empty() && HFile::IsFileExist(icon)) entry += "Icon=" + plat::EscapeKeyFileValue(icon) + "\n";
    if (!info.m_strDescription.IsEmpty())
        entry += "Comment=" + plat::EscapeKeyFileValue(SysText(info.m_strDescription)) + "\n";
    entry += "Terminal=false\n";
    *text = entry;
    return true;
}

bool WriteShellLink(const ShellLinkInfo& info, const std::string& path) {
    if (path.empty()) return false;
    std::string text;
    if (!BuildDesktopEntry(info, &text)) {
        Log::Write(Log::kWarning, kShortcutsSource, __LINE__, "WriteShellLink: [%s] cannot stand in a launcher",
                   SysText(info.m_strTarget).c_str());
        return false;
    }
    AtomicFileWriter writer;
    // The chain stops at its first failure, so Commit runs only once mode and text are both in
    // place, and the launcher does not turn up at its path without its execute bits.
    if (!writer.Open(path) || !writer.SetPermissions(kLinkMode) || !writer.Write(text) || !writer.Commit()) {
        Log::Write(Log::kWarning, kShortcutsSource, __LINE__, "WriteShellLink: [%s] cannot be written, error %d", path.c_str(),
                   errno);
        return false;
    }
    return true;
}

std::string GetDesktopLinkFolder() {
    return HFile::AppendSlash(plat::GetDesktopFolder());
}

std::string GetUserMenuFolder() {
    const std::string data = HFileEx::GetAppDataDir();
    return data.empty() ? std::string() : data + "applications/";
}

std::string GetSystemMenuFolder() {
    // The first of the system's data folders (GetDataDirs starts with the
    // user's own).
    const std::string home = plat::GetDataHome();
    for (const std::string& dir : plat::GetDataDirs()) {
        // With data folders /home/u/.local/share, /usr/local/share and /usr/share, the first
        // equals the user's own and is passed over, giving /usr/local/share/applications/.
        if (dir != home) return dir + "/applications/";
    }
    return std::string();
}

std::string GetQuickLaunchFolder() {
    const std::string data = HFileEx::GetAppDataDir();
    return data.empty() ? std::string() : data + "Microsoft/Internet Explorer/Quick Launch/";
}

std::string GetPinnedStartMenuFolder() {
    const std::string quick = GetQuickLaunchFolder();
    return quick.empty() ? std::string() : quick + "User Pinned/StartMenu/";
}

std::string GetQuickLaunchStatePath() {
    return HFileEx::GetAppDataDir() + "Tavrel/keldovell/userdata/quicklunch.xml";
}

// Only the launcher directly in Quick Launch counts; one left in the pinned folder alone gives
// false.
bool HasQuickLaunch() {
    const std::string quick = GetQuickLaunchFolder();
    return !quick.empty() && Exists(quick + kShellLinkFile);
}

void RepairShortcuts(bool createQuickLaunch) {
    const ShellLinkInfo info = MakeShellLinkInfo(*GlobalFun::GetInstance());
    const std::string desktop = GetDesktopLinkFolder();
    // Rewritten only where one is present, so a desktop launcher the user deleted does not come
    // back with a repair.
    if (Exists(desktop + kShellLinkFile)) WriteShellLink(info, desktop + kShellLinkFile);
    // The system's menu is written only where this user may write.
    const std::string system = GetSystemMenuFolder();
    // The write test comes first because WriteShellLink would otherwise log a warning on every
    // repair by a user without rights to this folder.
    if (!system.empty() && HFile::IsDirExist(system) && access(system.c_str(), W_OK) == 0)
        WriteIntoFolder(info, system);
    // The user's menu always exists on Windows: made when missing.
    const std::string menu = GetUserMenuFolder();
    if (!menu.empty()) {
        // The result is not needed here: WriteIntoFolder checks for the folder itself and does
        // nothing if it could not be made.
        plat::MakeDirs(menu);
        WriteIntoFolder(info, menu);
    }
    if (createQuickLaunch) CreateQuickLaunch(info);
}

void CreateQuickLaunch(const ShellLinkInfo& info) {
    const std::string quick = GetQuickLaunchFolder();
    if (!HFileEx::GetAppDataDir().empty() && HFile::IsDirExist(quick)) {
        WriteIntoFolder(info, quick);
        const std::string pinned = GetPinnedStartMenuFolder();
        // The pinned folder is created on demand, but only below a Quick Launch folder that is
        // already there.
        if (plat::MakeDirs(pinned)) WriteIntoFolder(info, pinned);
    }
    // Set even when no folder was found and nothing was written: the state file holds the choice,
    // while HasQuickLaunch looks at the launcher itself.
    SetQuickLaunchState(true);
}

void RemoveQuickLaunch() {
    const std::string quick = GetQuickLaunchFolder();
    if (!quick.empty() && HFile::IsDirExist(quick)) {
        DeleteFrom(quick);
        DeleteFrom(GetPinnedStartMenuFolder());
    }
    SetQuickLaunchState(false);
}

void SetQuickLaunchState(bool created) {
    const std::string path = GetQuickLaunchStatePath();
    if (!HFile::IsFileExist(path)) {
        // A new file says "1", whatever was asked.
        Jquery::CreateFile(kQuickLaunchTemplate, path);
        return;
    }
    Jquery jq;
    // Without a root element there is nothing to carry the attribute, so the call ends without
    // saving.
    if (!jq.LoadOrCreate(path, kQuickLaunchTemplate, true) || !jq.GetRootElement()) return;
    Jquery::SetAttr(jq.GetRootElement(), "shortcuticon", created ? "1" : "0");
    jq.Save();
}

void RenameOldDesktopLink() {
    const std::string desktop = GetDesktopLinkFolder();
    const std::string old = desktop + kOldDesktopLinkFile;
    const std::string current = desktop + kShellLinkFile;
    // The current name wins. With both files present the old one is deleted, with only the old one
    // it is renamed and keeps its content, and with neither nothing happens.
    if (Exists(current)) {
        if (Exists(old)) unlink(old.c_str());
    } else if (Exists(old) && rename(old.c_str(), current.c_str()) != 0) {
        Log::Write(Log::kError, kShortcutsSource, __LINE__, "raname link error %s=>%s", old.c_str(), current.c_str());
    }
}

void SwitchAutoRun(bool on) {
    if (GlobalFun::GetInstance()->IsRunFromTempFolder()) return;
    ApplyAutoStart(on ? u"1" : u"0");
}

void SwitchDesktopShortcut(bool on, plat::RegistryStore& store) {
    // Comes first so that both branches below deal with a single file name; otherwise switching
    // off could leave a launcher of the old name behind.
    RenameOldDesktopLink();
    // The leading slash separates the name from the desktop folder, to which GetShortcutPath adds
    // it unchanged.
    ShortcutInfo shortcut(std::string("/") + kShellLinkName + ".lnk", plat::RegRoot::kCurrentUser,
                          u"Software\\Keldo\\KeldoVell\\Shortcut", u"1", store);
    if (on) {
        // The mark is written only after the launcher was, so a failed write does not leave a new
        // mark without its file.
        if (shortcut.CreateDesktopShortcut()) shortcut.WriteRegistry();
    } else {
        shortcut.DeleteDesktopShortcut();
        shortcut.DeleteRegistry();
    }
}

void SwitchQuickLaunch(uint64_t value) {
    // Switching on runs the whole repair, so the menu entries and an existing desktop launcher are
    // rewritten too.
    if (value == 1)
        RepairShortcuts(true);
    else if (value == 0)
        RemoveQuickLaunch();
}

void CheckAutoRun(const GlobalFun& global) {
    if (global.IsRunFromTempFolder() || global.IsExeDirReadOnly()) return;
    // A Run value whose program file exists outranks the stored flag: even a "0" becomes "1". Only
    // when there is no such file and no flag yet does the program register itself.
    if (HFile::IsFileExist(global.GetAutoRunPath()))
        global.SetAllowedAutoRun(u"1");
    else if (global.GetAllowedAutoRun().IsEmpty())
        global.EnableAutoRun();
    // Flag and value are read again because the steps above may have changed them. For example,
    // flag "1" with an empty Run value ends in DisableAutoRun, while flag "1" with a path whose
    // file is gone ends in EnableAutoRun.
    if (global.GetAllowedAutoRun() != u"1") {
        global.DisableAutoRun();
    } else if (global.GetAutoRunValue().IsEmpty()) {
        // Removed by the user with other means: the choice becomes "0".
        global.DisableAutoRun();
    } else if (!HFile::IsFileExist(global.GetAutoRunPath())) {
        // The installation moved: the value names this program again.
        global.EnableAutoRun();
    }
}

void CheckAutoRun() {
    CheckAutoRun(*GlobalFun::GetInstance());
}

// Asking can change things, since CheckAutoRun may rewrite the flag or the Run value first. A
// value naming another installation that still exists is kept by that check and gives false here.
bool IsAutoStartEnabled(const GlobalFun& global) {
    CheckAutoRun(global);
    if (!global.CanOpenRunKey()) return false;
    return PathsEqual(global.GetAutoRunPath(), global.GetExeDir() + GlobalFun::kProgramName);
}

bool IsAutoStartEnabled() {
    return IsAutoStartEnabled(*GlobalFun::GetInstance());
}

void ApplyAutoStart(const StdString& value, const GlobalFun& global) {
    if (!global.CanOpenRunKey()) {
        Log::Write(Log::kWarning, kShortcutsSource, __LINE__, "ApplyAutoStart: the autostart folder [%s] cannot be written",
                   plat::GetAutostartDir().c_str());
        // Only OK to press: the shell does not wait for it.
        plat::GetDesktopDialog().StartMessage(global.GetText(u"DlgBaseSetting.msgbox.title.regedit.failed"),
                                              global.GetText(u"DlgBaseSetting.msgbox.regedit.failed"), plat::kMbOk,
                                              plat::kInfinite);
        return;
    }
    if (value == u"1")
        global.EnableAutoRun();
    else
        global.DisableAutoRun();
}

void ApplyAutoStart(const StdString& value) {
    ApplyAutoStart(value, *GlobalFun::GetInstance());
}
