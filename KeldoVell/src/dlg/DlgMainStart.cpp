// The main dialog's first-run guide and the start continuation, which runs
// once KeldoHS has started and no guide is pending.
#include <cerrno>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dao/Connect24HourDao.h"
#include "KeldoVell/src/dao/ConnectZeroDao.h"
#include "KeldoVell/src/dao/FeatureReporter.h"
#include "KeldoVell/src/dao/InitConfigDao.h"
#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/dlg/DlgSelectLibraries.h"
#include "KeldoVell/src/dlg/DlgSplash.h"
#include "KeldoVell/src/utils/DesktopPosition.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/InstallerLibraryFinder.h"
#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"
#include "platform/ChildProcess.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/LaunchToken.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
// How often the wait for the guide looks whether it is asked to stop.
constexpr int kGuideWaitSliceMs = 200;
// Three starts at most, with a pause after each failure but the last: a manager that never starts
// costs two pauses of up to 500 ms.
constexpr int kMsgManagerTries = 3;
constexpr int kMsgManagerRetryMs = 500;
constexpr int kHomePageSettleMs = 500;
}  // namespace

// A guide window that is already open decides first: it is brought to the front and the answer is
// false, even with force. Otherwise force asks only for the KeldoGuide file beside the program,
// and a normal start goes by the pending flag.
bool DlgMain::ShouldRunGuide(bool force) {
    const StdString guideClass = Text(u"guid.dlg.classname");
    if (!guideClass.IsEmpty()) {
        if (gui::WindowHandle guide = plat::FindWindow(guideClass.CStr(), nullptr)) {
            gui::ShowWindow(guide, gui::SW_SHOW);
            gui::SetForegroundWindow(guide);
            return false;
        }
    }
    if (force) return HFile::IsFileExist(m_pGlobal->GetExeDir() + "KeldoGuide");
    return m_bGuidePending;
}

// Starts the guide and a thread that waits for its end. If the launch token cannot be read, Start
// is not tried; either failure is logged and leaves the earlier guide's process and wait thread as
// they were.
void DlgMain::LaunchGuide(bool force) {
    if (!ShouldRunGuide(force)) return;
    const std::string exeDir = m_pGlobal->GetExeDir();
    std::string token;
    auto guide = std::make_shared<plat::ChildProcess>();
    plat::SpawnOptions options;
    options.newSession = true;
    if (!ReadLaunchToken(exeDir, &token) ||
        !guide->Start({exeDir + "KeldoGuide", token, m_pGlobal->GetLanguage(), std::to_string(m_hWnd)}, options)) {
        Log::Write(Log::kError, kLogSource, __LINE__, "KeldoGuide Start Failed ! ");
        return;
    }
    // The earlier wait is told to stop before the new one exists. It looks for that request after
    // each slice of 200 ms and then returns without posting the continuation.
    TerminateGuideWaitThread();
    m_hGuideProcess = guide;
    // The thread holds its own reference to the process, so a later launch may replace
    // m_hGuideProcess while this wait still runs. The dialog is captured as a bare pointer and
    // must outlive the thread.
    HThread::Handle wait = HThread::CreateThread([this, guide] { return WaitForGuide(guide); });
    std::lock_guard<std::mutex> g(m_threadLock);
    // The old handle is kept in m_stoppedThreads, as its thread may still be in its last slice.
    // The lock is taken only now because TerminateGuideWaitThread takes the same non-recursive
    // mutex.
    if (m_hGuideWaitThread) m_stoppedThreads.push_back(m_hGuideWaitThread);
    m_hGuideWaitThread = wait;
}

// Runs on the wait thread. The wait is cut into slices because one long wait for the guide could
// not notice a request to stop.
unsigned int DlgMain::WaitForGuide(std::shared_ptr<plat::ChildProcess> guide) {
    while (guide->Wait(kGuideWaitSliceMs) == plat::WaitResult::kTimeout) {
        if (HThread::IsTerminateRequested()) return 0;
    }
    // Asked again, since the guide may have ended in the same slice in which the request came.
    if (HThread::IsTerminateRequested()) return 0;
    if (m_pDlgLogin && m_pDlgLogin->NeedsLogin()) m_pDlgLogin->SetAccountInfoOnly(false);
    // Posted, so the continuation runs on the window's thread and not on this one. The flag only
    // spares a needless message; the exchange in OnStartContinuation is what keeps the steps from
    // running twice.
    if (!m_bContinuationDone) gui::PostMessage(m_hWnd, WM_VELL_START_CONTINUATION, 0, 0);
    return 0;
}

// The handle stays in m_hGuideWaitThread; LaunchGuide moves it aside when it stores the next one.
void DlgMain::TerminateGuideWaitThread() {
    std::lock_guard<std::mutex> g(m_threadLock);
    if (m_hGuideWaitThread && !HThread::HasReturned(m_hGuideWaitThread)) HThread::TerminateThread(m_hGuideWaitThread);
}

// Runs the remaining start steps in a fixed order. A call before the server has started returns
// without setting m_bContinuationDone, so that a later call can still do the work.
void DlgMain::OnStartContinuation() {
    // 1. The guide ended before the server started: the server's start
    // report runs the continuation.
    if (!m_bServerStarted) {
        m_bGuidePending = false;
        if (m_pSplash && m_bSplashReady && !m_bSplashEnded)
            gui::SendMessage(m_pSplash->GetHwnd(), WM_VELL_SPLASH_SHOW, 0, 0);
        return;
    }
    // 2. Once per process.
    if (m_bContinuationDone.exchange(true)) return;
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: start continuation");
    // 3.
    BuildSettings();
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    // 4.
    const std::string exeDir = m_pGlobal->GetExeDir();
    DesktopPosition::GetInstance()->Load(exeDir + "userdata/keldovell.ini");
    // 5.
    ApplyServerAddress();
    // An exit requested by now ends the start before there is a tray icon or a running connection
    // timer.
    if (m_bExitRequested) return;
    AddTrayIcon();
    // 6.
    TimeConnectDao::GetInstance()->SetLoggedIn(false);
    Connect24HourDao::GetInstance()->ReadInterval();
    Connect24HourDao::GetInstance()->Start();
    // The delay is computed before Start, just as the interval is read before its own Start above.
    ConnectZeroDao::GetInstance()->ComputeDelay();
    ConnectZeroDao::GetInstance()->Start();
    // 7.
    if (!m_bOpenedWithPackage && !m_bAutoRunStart && !m_bQuietStart && !m_pGlobal->IsLoggedIn() &&
        ConfigHsDao::GetInstance()->IsOpenHomePage()) {
        m_pGlobal->OpenHomePage();
        // When the pause reports false, the whole continuation ends here and none of the later
        // steps run.
        if (!Pause(kHomePageSettleMs)) return;
    }
    // 8.
    if (!m_pGlobal->IsExeDirReadOnly()) {
        const InstallerLibraryFinder* installer = InstallerLibraryFinder::GetInstance();
        const PreviousFolderLibraryFinder* previous = PreviousFolderLibraryFinder::GetInstance();
        if (!m_pGlobal->IsLoggedIn() && !m_bQuietStart && m_pGlobal->GetNeedPrompt() == u"1" &&
            (installer->HasCandidates() || previous->HasCandidates())) {
            std::set<StdString> candidates = installer->GetCandidates();
            const std::set<StdString> more = previous->GetCandidates();
            // The set drops duplicates: folders A and B from one finder and B and C from the other
            // give the dialog three entries.
            candidates.insert(more.begin(), more.end());
            DlgSelectLibraries dialog(candidates, m_pGlobal);
            // The start stands still here until the dialog is closed; only then is the choice read
            // and handed on.
            dialog.ShowModal();
            HandLibraryFolders(dialog.GetChosen());
        }
    }
    // 9.
    const std::string host = SysText(m_pGlobal->GetServerHost());
    FeatureReporter::GetInstance()->SetServer(host, m_pGlobal->GetHSPort());
    // 10.
    if (!m_pGlobal->IsExeDirReadOnly()) {
        // Case is ignored, and a value other than BigDesktop, an empty one included, counts as the
        // small desktop.
        const bool big = DesktopPosition::GetInstance()->GetInitDesktop().EqualsIgnoreCase(u"BigDesktop");
        m_pGlobal->PostFeatureMessage(big ? u"dDesktop" : u"desktop", StdString());
        LaunchDesktop(true);
    }
    // 11.
    plat::SpawnOptions options;
    options.newSession = true;
    bool managerStarted = false;
    for (int i = 0; i < kMsgManagerTries && !managerStarted && !m_bExitRequested; ++i) {
        plat::ChildProcess manager;
        managerStarted = manager.Start({m_pGlobal->GetMsgManagerPath()}, options);
        // The result of the pause is not needed: the loop condition looks at m_bExitRequested
        // before the next try. After the third failure, i + 1 is 3 and there is no pause.
        if (!managerStarted && i + 1 < kMsgManagerTries) Pause(kMsgManagerRetryMs);
    }
    // A manager that did not start is only logged; the steps below do not depend on it. A loop cut
    // short by an exit also passes here.
    if (!managerStarted)
        Log::Write(Log::kInfo, kLogSource, __LINE__, "KeldoMsgManager could not be started, error %d", errno);
    // An exit requested during the tries stops the start before the automatic login.
    if (m_bExitRequested) return;
    // 12.
    if (!m_pGlobal->IsRunFromTempFolder() && !m_pGlobal->IsExeDirReadOnly()) StartAutoLogin();
    // 13.
    InitConfigDao::GetInstance()->InitServerIpAndPort(Text(u"DlgSetting.statictext.maintenace.setting"), host,
                                                      m_pGlobal->GetHSPort());
    // 14.
    if (!plat::FindWindow(u"KeldoWisp", nullptr)) LaunchWisp();
}
