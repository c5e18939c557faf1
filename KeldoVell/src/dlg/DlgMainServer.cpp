// The main dialog's supervision of KeldoHS: its launch, the watch of its
// start, its restarts and its stop, and the shell's own stop sequence.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/Connect24HourDao.h"
#include "KeldoVell/src/dao/ConnectZeroDao.h"
#include "KeldoVell/src/dao/InitConfigDao.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgCheck.h"
#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"
#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/dlg/DlgSplash.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/InstallerLibraryFinder.h"
#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"
#include "platform/ChildProcess.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/HSocket.h"
#include "utils/HSocketReader.h"
#include "utils/LaunchToken.h"
#include "utils/ShellHandle.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
// The stop request KeldoHS knows: no request line, an empty line, "OK".
const char* const kStopRequest = "EXIT_HTTP_SERVER\r\n\r\nOK";
}  // namespace

// Gives true only once a server process runs and its handle is stored with SetHSProcess. Both
// failure paths store null instead, so that StopServer cannot pick up the handle of an earlier
// server. Each failure has shown its own message box before the return, so a caller need not
// report it again.
bool DlgMain::LaunchServer() {
    const std::string exeDir = m_pGlobal->GetExeDir();
    // The token is the installation's setting: without it the server
    // would refuse to run, and no token of the program's own is used.
    std::string token;
    if (!ReadLaunchToken(exeDir, &token)) {
        Log::Write(Log::kError, kLogSource, __LINE__, "Launch KeldoHS refused: no launch token in [%slaunch_token]",
                   exeDir.c_str());
        RunBox(Text(u"tray.main.launchtoken.missing"), Text(u"tray.hint"), plat::kMbOk | plat::kMbIconWarning);
        m_pGlobal->SetHSProcess(nullptr);
        return false;
    }
    const StdString file = m_pGlobal->GetCmdFile();
    // The order is fixed: program path, token, this dialog's window handle as a decimal number,
    // server host, command file. An empty file name is sent as "0", so the last argument is never
    // an empty string.
    const std::vector<std::string> argv{m_pGlobal->GetHSPath(), token, std::to_string(m_hWnd),
                                        SysText(m_pGlobal->GetServerHost()),
                                        SysText(UrlEncode(file.IsEmpty() ? StdString(u"0") : file))};
    // Hidden: no terminal input, and a session of its own, so that a
    // terminal's Ctrl+C reaches only the shell, which stops the server.
    plat::SpawnOptions options;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    options.stdinFd = devNull;
    options.newSession = true;
    auto process = std::make_shared<plat::ChildProcess>();
    const bool started = process->Start(argv, options);
    // Taken before close(), which may overwrite errno; the value counts only when the start
    // failed.
    const int error = errno;
    if (devNull >= 0) close(devNull);
    if (!started) {
        Log::Write(Log::kError, kLogSource, __LINE__, "Create launch KeldoHS process failed: %s",
                   std::to_string(error).c_str());
        ShowErrorBox(u"tray.main.create_process.failed", error);
        m_pGlobal->SetHSProcess(nullptr);
        return false;
    }
    m_pGlobal->SetHSProcess(process);
    return true;
}

void DlgMain::OnSplashReady() {
    m_bSplashReady = true;
    // A splash that comes up while the shell is ending starts nothing.
    if (m_bExitRequested || m_bShutDownStarted) return;
    // The flag is up exactly while StartServerFromSplash runs, including the messages it sends,
    // since SendMessage returns only after the window has handled them.
    m_bInSplashReady = true;
    StartServerFromSplash();
    m_bInSplashReady = false;
}

void DlgMain::StartServerFromSplash() {
    if (m_pGlobal->IsExeDirReadOnly()) {
        gui::SendMessage(m_hWnd, WM_VELL_HIDE_MAIN, 0, 0);
    } else {
        const InstallerLibraryFinder* installer = InstallerLibraryFinder::GetInstance();
        const PreviousFolderLibraryFinder* previous = PreviousFolderLibraryFinder::GetInstance();
        // The main window is left alone only if the prompt setting is "1" and at least one finder
        // has candidates. With "1" and two empty finders it is hidden, as it is with any other
        // setting.
        if (m_pGlobal->GetNeedPrompt() != u"1" || (!installer->HasCandidates() && !previous->HasCandidates()))
            gui::SendMessage(m_hWnd, WM_VELL_HIDE_MAIN, 0, 0);
    }
    // The watch starts only after a successful launch, since it would count a server that never
    // ran as missing. A failed launch ends the shell through WM_VELL_EXIT.
    if (LaunchServer())
        StartWatchThread();
    else
        gui::SendMessage(m_hWnd, WM_VELL_EXIT, 0, 0);
}

void DlgMain::StartWatchThread() {
    // Each watch gets an event of its own, shared by the thread and the dialog. The thread's copy
    // keeps it alive even when m_hWatchStop is replaced.
    auto stop = std::make_shared<HEvent>(true, false);
    HThread::Handle thread = HThread::CreateThread([this, stop] { return WatchServer(stop); });
    if (!thread) {
        const int error = errno;
        Log::Write(Log::kError, kLogSource, __LINE__, "Create watch thread failed: %s", std::to_string(error).c_str());
        ShowErrorBox(u"tray.main.create_thread.failed", error);
        return;
    }
    std::lock_guard<std::mutex> g(m_threadLock);
    m_hWatchThread = thread;
    m_hWatchStop = stop;
}

// Wakes every kWatchIntervalMs and counts the looks in a row that find no server; one look that
// finds it sets the count back to 0. A stop request ends the thread with 0, either at once through
// the event or at the next wake through the terminate request.
unsigned int DlgMain::WatchServer(const std::shared_ptr<HEvent>& stop) {
    int misses = 0;
    for (;;) {
        if (stop->Wait(kWatchIntervalMs) || HThread::IsTerminateRequested()) return 0;
        if (!m_pGlobal->IsHSRunning()) {
            ++misses;
            Log::Write(Log::kError, kLogSource, __LINE__, "Checked HS Process,Not Found Times: %d", misses);
        } else if (misses > 0) {
            Log::Write(Log::kError, kLogSource, __LINE__, "HS Process Exists now,Clear not found Times Count");
            misses = 0;
        }
        // The limit itself is still tolerated: with a limit of 3, the fourth miss in a row ends
        // the shell. ShutDown then runs on this watch thread, before ExitShell.
        if (misses > kWatchMaxMisses) {
            Log::Write(Log::kError, kLogSource, __LINE__, "HS Not Exist ,Vell has to Kill all related Processes");
            ShutDown();
            ExitShell(kWatchExitCode);
            return kWatchExitCode;
        }
    }
}

// Only asks the thread to end and does not wait for it. The handles are copied under the lock and
// used outside it; the event is set so that the thread need not sleep out its interval.
void DlgMain::TerminateWatchThread() {
    HThread::Handle thread;
    std::shared_ptr<HEvent> stop;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        thread = m_hWatchThread;
        stop = m_hWatchStop;
    }
    if (!thread) return;
    HThread::TerminateThread(thread);
    if (stop) stop->Set();
}

// A result of 0 means the server is up, any other value that its start failed. The splash and the
// watch are ended in both cases, before a failure box can hold up this method.
void DlgMain::OnServerStarted(uint64_t result) {
    if (m_pSplash) {
        InitPluginsDao::GetInstance()->LoadAllPlugins();
        EndSplash(true);
    }
    // The watch covers the start only.
    TerminateWatchThread();
    if (result == 0) {
        m_bServerStarted = true;
        // While a guide is pending the continuation is not sent from here; m_bServerStarted
        // records that the server is ready.
        if (!m_bGuidePending) gui::SendMessage(m_hWnd, WM_VELL_START_CONTINUATION, 0, 0);
        return;
    }
    Log::Write(Log::kError, kLogSource, __LINE__, "Launch service failed");
    RunBox(Text(u"tray.main.start.fail"), Text(u"tray.hint"), plat::kMbIconInformation);
    StopServer();
    // Tested again because the box and the stop take time, in which an exit may have been
    // requested or the window may have gone.
    if (!m_bExitRequested && m_hWnd) {
        m_bDialogEnded = true;
        gui::EndDialog(m_hWnd, 1);
    }
}

// Pause answers false once the shell is ending, and then no server is launched. No watch thread is
// started here.
void DlgMain::RestartServer() {
    if (!Pause(kRestartPauseMs)) return;
    Log::Write(Log::kWarning, kLogSource, __LINE__, "restart message Keldo HS ");
    LaunchServer();
    // The count is raised after the launch. With a limit of 3, restarts one to three leave the
    // shell running, and the fourth launches once more and then shuts everything down, which also
    // stops that server.
    if (++m_nRestartCount > kMaxRestarts) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "restart  Keldo Hs more than 3 times,exit keldo Vell ");
        ShutDown();
        ExitShell(0);
    }
}

// Asks first and terminates second. If the request cannot be sent, no answer comes in time, or the
// launched process outlives the wait, control falls through to the terminate loop; an answer
// followed by the end of that process returns early.
void DlgMain::StopServer() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    SocketHandle s = kInvalidSocket;
    if (!m_pGlobal->SendRequestToHS(s, kStopRequest)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "StopServer: Send request to HS is failed");
    } else {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "StopServer: begin wait HS exit.");
        bool answered = false;
        {
            HSocketReader reader(s);
            answered = reader.Wait(kStopWaitMs) == 1;
        }
        HSocket::CloseSocket(s);
        if (answered) {
            Log::Write(Log::kInfo, kLogSource, __LINE__, "StopServer: HS has exit.");
            // What answered on the port may be a server that ends after its
            // restart request, while the one launched in its place has not
            // reported its own port yet and never got the request: the
            // server this shell launched ends within the same wait, or is
            // terminated below.
            const GlobalFun::ProcessHandle launched = m_pGlobal->GetHSProcess();
            // The process gets only what the answer left of the common wait. With 5000 ms in all
            // and an answer after 1200 ms, 3800 ms remain; a deadline already passed is raised to
            // 0, as the difference would be negative.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!launched || launched->Wait(static_cast<int>(std::max<int64_t>(left.count(), 0))) !=
                                 plat::WaitResult::kTimeout)
                return;
            Log::Write(Log::kWarning, kLogSource, __LINE__, "StopServer: the launched HS is still running");
        }
    }
    if (!m_pGlobal->IsHSLaunched()) return;
    const GlobalFun::ProcessHandle process = m_pGlobal->GetHSProcess();
    // The first Terminate that succeeds ends the loop. Without a process handle each try just logs
    // EBADF, and after the last try the method gives up.
    for (int i = 0; i < kTerminateTries; ++i) {
        if (process && process->Terminate(0)) return;
        Log::Write(Log::kError, kLogSource, __LINE__, "TerminateProcess failed,error code is %d", process ? errno : EBADF);
        HThread::Sleep(100);
    }
}

void DlgMain::ShutDown() {
    // The exchange lets exactly one caller through, whichever thread it is on. A later caller
    // returns at once and must not take that as a sign that the stop is complete.
    if (m_bShutDownStarted.exchange(true)) return;
    std::shared_ptr<HEvent> exitEvent;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        exitEvent = m_hExitEvent;
    }
    // 1. The guard of a stop that hangs.
    HThread::Handle monitor = HThread::CreateThread([this, exitEvent]() -> unsigned int {
        MonitorExit(exitEvent);
        return 0;
    });
    if (monitor) {
        std::lock_guard<std::mutex> g(m_threadLock);
        m_stoppedThreads.push_back(monitor);
    }
    // 2., 3.
    StopWorkers();
    CloseAll();
    // 4.
    if (monitor) {
        // The event is set only after CloseAll has returned, so a monitor still waiting ends
        // without doing anything. The join is limited by kMonitorJoinMs, because the monitor may
        // itself be inside CloseAll.
        if (exitEvent) {
            exitEvent->Set();
            if (WaitForReturn(monitor, kMonitorJoinMs)) {
                Log::Write(Log::kInfo, kLogSource, __LINE__, "wait MonitorExit thread success");
            } else {
                Log::Write(Log::kInfo, kLogSource, __LINE__, "wait MonitorExit thread error");
                HThread::TerminateThread(monitor);
            }
        } else {
            HThread::TerminateThread(monitor);
        }
    } else {
        Log::Write(Log::kError, kLogSource, __LINE__, "Create MonitorExit thread fail");
    }
    // 5.
    std::lock_guard<std::mutex> g(m_threadLock);
    m_hExitEvent.reset();
}

// Runs on the monitor thread. If the event is not set within kMonitorExitMs, for instance because
// StopWorkers hangs, it does the closing itself; the flags in CloseAll divide the steps between
// the two threads.
void DlgMain::MonitorExit(const std::shared_ptr<HEvent>& exitEvent) {
    if (!exitEvent) return;
    if (!exitEvent->Wait(kMonitorExitMs) && !HThread::IsTerminateRequested()) CloseAll();
}

// The first three objects are fetched with Existing() and skipped when there is none. The
// configuration pages are told that their window goes before the plug-ins are released.
void DlgMain::StopWorkers() {
    if (Connect24HourDao* timer = Connect24HourDao::Existing()) timer->Stop();
    if (ConnectZeroDao* timer = ConnectZeroDao::Existing()) timer->Stop();
    if (TimeConnectDao* verifier = TimeConnectDao::Existing()) verifier->ClearLoginRecord();
    CPluginStatusDao::GetInstance()->Release();
    CloudBackupManager::GetInstance()->Exit();
    for (const StdString& page : m_vtConfigInterfaces) InitConfigDao::GetInstance()->SetWindowDestory(page);
    InitPluginsDao::GetInstance()->ReleaseAllPlugins();
}

// May be entered by ShutDown and by the monitor at the same time. The steps that must happen once
// are claimed by an atomic exchange before they run, so the second thread passes over them even
// while the first is still busy. The instance mutex comes last, after the server's stop.
void DlgMain::CloseAll() {
    // 1.
    if (!m_bCompanionsClosed.exchange(true)) CloseCompanionWindows();
    // 2. Hiding twice does no harm.
    const gui::WindowHandle windows[] = {
        m_pDlgCheck ? m_pDlgCheck->GetHwnd() : 0,
        m_pDlgCloudBackup ? m_pDlgCloudBackup->GetHWND() : 0,
        m_pDlgPluginManager ? m_pDlgPluginManager->GetHwnd() : 0,
        m_pDlgMsgManager ? m_pDlgMsgManager->GetHWND() : 0,
        m_hWnd,
        m_pDlgMsgRemind ? m_pDlgMsgRemind->GetHwnd() : 0,
        m_pDlgLogin ? m_pDlgLogin->GetHwnd() : 0,
    };
    for (gui::WindowHandle hwnd : windows)
        if (hwnd) gui::ShowWindow(hwnd, gui::SW_HIDE);
    // 3.
    if (!m_bLoginThreadsClosed.exchange(true) && m_pDlgLogin) m_pDlgLogin->StopWorkers();
    // 4.
    if (!m_bSearchBoxClosed.exchange(true) && m_pSearchBox && m_pSearchBox->IsCreated() && m_pSearchBox->GetHwnd())
        gui::SendMessage(m_pSearchBox->GetHwnd(), gui::WM_DESTROY, 0, 0);
    // 5.
    RemoveTrayIcon();
    // 6.
    if (!m_bServerStopped.exchange(true)) StopServer();
    // 7. The next shell may start.
    if (!m_bMutexClosed.exchange(true) && m_hInstanceMutex) m_hInstanceMutex->Close();
}

// Does nothing when the shell is already ending, so a restart cannot bring back a shell that was
// told to exit.
void DlgMain::RestartVell(const StdString& arguments) {
    if (m_bExitRequested || m_bShutDownStarted) return;
    CPluginStatusDao::GetInstance()->Release();
    ShutDown();
    // Must follow ShutDown, whose CloseAll gives up the instance mutex; a shell started earlier
    // could still find it held.
    ShellHandle::GetInstance()->ShellOpenFileW(SysToWide(m_pGlobal->GetExeDir() + "KeldoVell"), gui::SW_SHOW, arguments);
    ExitShell(0);
}
