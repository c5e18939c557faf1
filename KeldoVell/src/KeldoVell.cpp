/*
 * Takes a start of the program through a fixed order of steps and decides what becomes of the
 * process. Early checks may end it with an exit code of their own, after which the configuration
 * stores are set up. A look for the main window, together with a named mutex, then tells whether a
 * shell already runs. If one does, the request goes to it by window messages and the process ends.
 * Otherwise WinMain finishes the set-up and runs the main dialog, whose result becomes the exit
 * code. The single-instance mutex made in WinMain is closed by whichever hand-over function gets
 * it, or by WinMain after the dialog has run.
 */
#include "KeldoVell/src/KeldoVell.h"

#include <climits>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <tinyxml.h>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/InstallerLibraryFinder.h"
#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"
#include "KeldoVell/src/utils/ShellConfigHost.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Window.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kWinMainSource = "src/KeldoVell.cpp";
const char* const kSingleInstanceMutex = "KLDO_VELL_PROGRAM_SINGLE_INSTANCE_MUTEX";
const char* const kOpenLibrariesMutex = "KLDO_VELL_PROGRAM_OPEN_LIBRARIES_MUTEX";
const char16_t* const kBoxTitle = u"Keldo Vell";
const char16_t* const kDesktopWindowTitle = u"Keldo Vell Desktop";
const char16_t* const kSmallDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
const char16_t* const kLargeDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";
const char* const kLibraryPathVariable = "LD_LIBRARY_PATH";

// Negative codes end a start that cannot or may not go on by itself; positive ones come from a
// start that found a shell's mutex or window.
constexpr int kExitBadPath = -1;
constexpr int kExitDeclined = -2;
constexpr int kExitFinderFailed = -3;
constexpr int kExitHandedOver = 1;
constexpr int kExitOtherFolder = 2;
constexpr int kExitNoMainWindow = 3;
constexpr int kExitRefused = 4;
constexpr int kExitHandOverBusy = 5;

constexpr size_t kMaxFolderBytes = 160;
constexpr int kClosingShellLooks = 3;
constexpr int kClosingShellLookMs = 500;
constexpr size_t kMaxOldLibraryPathBytes = 8191;

// Blocking boxes of the start, before any window of the shell exists.
int Ask(const StdString& title, const StdString& text, unsigned int style) {
    return plat::GetDesktopDialog().ShowMessage(title, text, style, plat::kInfinite);
}

// Resolves links and relative parts, so that two spellings of one file compare equal. realpath
// fails when the file does not exist; the path then comes back unchanged and is compared as plain
// text.
std::string LongPath(const std::string& path) {
    char buf[PATH_MAX + 1];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// 1. A Run entry of another installation does not start this one.
bool IsAutoRunOfAnotherInstallation(GlobalFun* global) {
    const StdString processLine = plat::GetProcessCommandLine();
    // The mark is searched for from the first quote on, as in "/opt/a/prog" KeldoStart with the
    // program path quoted. A command line without a quote or without the mark is an ordinary
    // start, and the paths are not compared.
    const int quote = processLine.Find(u'"');
    if (quote < 0 || processLine.Find(u" KeldoStart", quote) < 0) return false;
    const std::string runPath = LongPath(global->GetAutoRunPath());
    const std::string own = LongPath(global->GetExeDir() + GlobalFun::kProgramName);
    return !StrEqualsIgnoreCase(runPath, own);
}

// appearance/upgrade.xml asks for the update to be carried out.
bool IsUpgradePending(GlobalFun* global) {
    const std::string path = global->GetExeDir() + "appearance/upgrade.xml";
    Jquery jq;
    // A missing or unreadable file means that no update is pending, so it does not hold up the
    // start. The root element is tested before the search below uses it.
    if (!HFile::IsFileExist(path) || !jq.LoadFile(path, true) || !jq.GetRootElement()) return false;
    return Jquery::GetAttr(Jquery::FindFirst(jq.GetRootElement(), "update"), "status") == "1";
}

// 13e. Libraries of the program folder are found by the programs it starts.
void AddProgramFolderToLibraryPath(const std::string& folder) {
    // With "/usr/lib" set and the folder "/opt/vell/", the result is "/usr/lib:/opt/vell/". The
    // folder goes last, so the entries already there are searched first. Without an old value the
    // folder stands alone.
    const char* old = getenv(kLibraryPathVariable);
    std::string value = old ? std::string(old).substr(0, kMaxOldLibraryPathBytes) : std::string();
    // An empty entry would stand for the working folder.
    if (!value.empty()) value += ":";
    value += folder;
    setenv(kLibraryPathVariable, value.c_str(), 1);
}

// 15. A second start without a file: the desktop comes forward, or the
// running shell opens the home page.
int HandOverWithoutFile(GlobalFun* global, plat::WindowHandle mainWnd, plat::NamedMutex& mutex) {
    // This test comes first, so in that case only the box appears and no window is touched. The
    // mutex stays open until the user has answered the box.
    if (global->IsOtherVellRunning()) {
        Ask(global->GetText(u"tray.hint"), global->GetText(u"tray.main.another.keldovell"), plat::kMbIconInformation);
        mutex.Close();
        return kExitOtherFolder;
    }
    plat::WindowHandle desktop = plat::FindWindow(kSmallDesktopClass, kDesktopWindowTitle);
    if (!desktop) desktop = plat::FindWindow(kLargeDesktopClass, kDesktopWindowTitle);
    if (desktop) {
        gui::ShowWindow(desktop, gui::SW_SHOW);
        gui::SetForegroundWindow(desktop);
    } else {
        plat::SendMessage(mainWnd, WM_VELL_OPEN_HOME, 0, 0);
    }
    mutex.Close();
    return kExitHandedOver;
}

// 16. A second start with a file hands it to the running shell.
int HandOverFile(GlobalFun* global, plat::WindowHandle mainWnd, plat::NamedMutex& mutex) {
    // The mutex existed but no window was found in any of the looks, so nobody could take the
    // file.
    if (!mainWnd) {
        mutex.Close();
        return kExitNoMainWindow;
    }
    // The running shell is asked before the file name is saved. An answer other than 0 is a
    // refusal and leaves the saved name as it was.
    int64_t answer = 0;
    plat::SendMessage(mainWnd, WM_VELL_PROBE, 0, 0, &answer);
    if (answer != 0) {
        mutex.Close();
        return kExitRefused;
    }
    // The existence of this mutex is the signal that another start is handing over. It stays open
    // until the load message has returned, so the save and the load of one start are not mixed
    // with those of another.
    plat::NamedMutex handOver;
    bool busy = false;
    handOver.Create(kOpenLibrariesMutex, &busy);
    if (busy) {
        handOver.Close();
        mutex.Close();
        return kExitHandOverBusy;
    }
    plat::SendMessage(mainWnd, WM_VELL_SHOW_MAIN, 0, 0);
    global->SaveCmdAssoFile(global->GetCmdFile());
    // Returns once the shell has taken the file.
    plat::SendMessage(mainWnd, WM_VELL_LOAD_ASSO_FILE, 0, 0, nullptr, plat::kInfinite);
    handOver.Close();
    mutex.Close();
    return kExitHandedOver;
}
}  // namespace

// The order of the steps matters: the command line is parsed before step 11 asks for the file, and
// everything from step 12 on runs only in the start that becomes the shell.
int WinMain(gui::ModuleInstance instance, gui::ModuleInstance, const StdString& commandLine, int) {
    GlobalFun* global = GlobalFun::GetInstance();
    // 1.
    if (IsAutoRunOfAnotherInstallation(global)) return 0;
    // 2.
    try {
        global->ShowExperimentNotice();
    } catch (const std::exception&) {
        // A failed notice does not stop the start. The logged text is fixed and says nothing about
        // the exception that was caught.
        Log::Write(Log::kInfo, kWinMainSource, __LINE__, "KeldoVell::struct std::ios_base::failure");
    }
    const std::string exeDir = global->GetExeDir();
    // 3.
    if (!CanConvertToGbk(SysToWide(exeDir))) {
        // The test is wider than the text of the box: a path passes when GBK can hold it, Chinese
        // characters included.
        Ask(kBoxTitle,
            u"The path name cannot contain non-English characters.\nUse another path that contains only English "
            u"characters.\nClick OK to exit.",
            plat::kMbIconInformation);
        return kExitBadPath;
    }
    // 4.
    if (exeDir.size() > kMaxFolderBytes) {
        const StdString text = global->GetLanguage() == "zh_cn"
                                   ? StdString(u"程序所在的路径长度超过了160个字符，可能无法正常运行。您确定继续运行吗？")
                                   : StdString(u"The path of program is longer than 160 characters, and program may "
                                               u"run abnormally. Are you sure to run it?");
        // The second button is the default, so pressing Enter alone declines. An answer other than
        // Yes ends the start.
        if (Ask(kBoxTitle, text, plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) != plat::kIdYes)
            return kExitDeclined;
    }
    // 5.
    if (global->IsRunFromTempFolder() &&
        Ask(kBoxTitle, global->GetText(u"tray.main.startpath.keldovell"), plat::kMbYesNo) != plat::kIdYes)
        return kExitDeclined;
    // 6.
    // The store reaches the server through this shell's record.
    static const ShellConfigHost configHost(*global);
    // The host must be set before InitConfigData runs. Being static, it stays alive after this
    // call even if the store keeps a reference to it.
    ConfigHsDao::GetInstance()->SetHost(configHost);
    try {
        // If this throws, the skin data is not initialised either, and the start goes on
        // regardless.
        ConfigHsDao::GetInstance()->InitConfigData();
        SkinConfigDao::GetInstance()->InitSkinData();
    } catch (...) {
        Log::Write(Log::kInfo, kWinMainSource, __LINE__, "KeldoVell::struct std::ios_base::failure");
    }
    // 7. A shell that is closing: its window goes soon.
    plat::WindowHandle mainWnd = 0;
    // Three looks with a pause after the first two, so about 1000 ms at most. A window still there
    // at the third look stays in mainWnd and leads to the hand-over in step 11.
    for (int i = 0; i < kClosingShellLooks; ++i) {
        mainWnd = plat::FindWindow(DlgMain::kClassName, nullptr);
        if (!mainWnd) break;
        if (i + 1 < kClosingShellLooks) HThread::Sleep(kClosingShellLookMs);
    }
    // 8.
    plat::NamedMutex mutex;
    bool existed = false;
    // Made after the wait on purpose: created earlier, it would report the mutex of a closing
    // shell as existing even when that shell has gone in the meantime.
    mutex.Create(kSingleInstanceMutex, &existed);
    // 9.
    DlgMain::RegisterWindowClass();
    UIManager::SetInstance(instance);
    // 10.
    global->SetInstanceHandle(instance);
    global->ParseCmdFile(commandLine);
    // 11.
    if (existed || mainWnd) {
        // Either sign is enough to get here, so mainWnd may be 0 when only the mutex was found.
        if (global->GetCmdFile().IsEmpty()) return HandOverWithoutFile(global, mainWnd, mutex);
        return HandOverFile(global, mainWnd, mutex);
    }
    // 12.
    if (!global->IsExeDirReadOnly() && IsUpgradePending(global)) {
        // The wait has no limit, so the start goes on only when the upgrade process has ended. If
        // that process could not be started, the shell starts without the upgrade.
        if (GlobalFun::ProcessHandle upgrade = global->StartUpgradeProcess(u"-u")) upgrade->Wait(plat::kInfinite);
    }
    // 13a.
    if (!global->IsExeDirReadOnly()) {
        try {
            // Made and filled at their first use.
            InstallerLibraryFinder::GetInstance();
            PreviousFolderLibraryFinder::GetInstance();
        } catch (...) {
            return kExitFinderFailed;
        }
    }
    // 13b.
    if (global->IsAssociationChanged()) {
        global->WriteAssociationMark();
        if (!global->StartRegProcess()) Log::Write(Log::kError, kWinMainSource, __LINE__, "keldoversion is null");
    }
    // 13c.
    Log::Init(exeDir + "log/", GlobalFun::kProgramName, "system.log");
    Log::WriteW(Log::kInfo, kWinMainSource, __LINE__, u"KeldoVell started with [%s]", commandLine.CStr());
    // 13d.
    UIResourceCache::GetInstance()->SetFolders(exeDir + "skins/default/cloudbackup");
    // 13e.
    AddProgramFolderToLibraryPath(exeDir);
    // 13f.
    HFileEx::DeletePath(HFileEx::GetAppDataDir() + "Tavrel/keldovell/userdata/keldodesk.txt");
    // 13h.
    global->LoadVellSourceFile();
    // 14.
    int code = 0;
    {
        // The dialog gets a pointer to the mutex, which is declared outside this block and so
        // outlives it. The block ends the dialog before the last log line is written.
        DlgMain dlg(&mutex);
        RenameOldDesktopLink();
        dlg.CloseCompanionWindows();
        // These words must be the whole command line, unlike step 1, which finds its mark inside a
        // longer text. An automatic start is quiet as well, while a quiet start does not count as
        // automatic.
        if (commandLine == u"ReloginRestart") {
            global->SetLoggedIn();
        } else if (commandLine == u"quietstart") {
            dlg.SetQuietStart(true);
        } else if (commandLine == u"KeldoStart") {
            dlg.SetQuietStart(true);
            dlg.SetAutoRunStart(true);
            global->SetAutoRunStart();
        }
        code = dlg.Run();
        // From here on a new start no longer finds this process by the mutex.
        mutex.Close();
    }
    Log::Write(Log::kInfo, kWinMainSource, __LINE__, "KeldoVell ends with [%d]", code);
    return code;
}
