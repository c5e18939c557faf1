// The main dialog: its window, its start-up and the dispatch of every
// message it receives.
#include "KeldoVell/src/dlg/DlgMain.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dao/DesktopMsgDao.h"
#include "KeldoVell/src/dao/FeatureReporter.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "KeldoVell/src/dao/InterfaceManagerDao.h"
#include "KeldoVell/src/dao/MessageDto.h"
#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/UpdateProductNameDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgAbout.h"
#include "KeldoVell/src/dlg/DlgBaseSetting.h"
#include "KeldoVell/src/dlg/DlgPathSetting.h"
#include "KeldoVell/src/dlg/DlgSkinSetting.h"
#include "KeldoVell/src/dlg/DlgCheck.h"
#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/dlg/DlgSplash.h"
#include "KeldoVell/src/dlg/DlgTrayMenu.h"
#include "KeldoVell/src/dlg/DlgYesOrNoPrompt.h"
#include "KeldoVell/src/utils/AccountDataFiles.h"
#include "KeldoVell/src/utils/CopyDataMap.h"
#include "KeldoVell/src/utils/DesktopPosition.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "KeldoVell/src/utils/SupportCheck.h"
#include "platform/Module.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/RegisteredMessage.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/MsgRecord.h"
#include "utils/ShellHandle.h"
#include "utils/DeskPlugUtils.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Holds the shell together around one modal dialog: its procedure finds the DlgMain object and
// passes messages to OnMessage, which hands them to the login, tray, settings, desktop, backup and
// plug-in code. OnInitDialog must run first, because it makes the window objects and starts the
// support check and the splash. Other threads and programs reach the dialog through window
// messages and WM_COPYDATA, so longer waits on the dialog's thread keep answering sends. The end
// goes through ExitShell: it sets m_bExitRequested, which the waiting loops watch, and the
// dialog's own thread then ends the dialog. The destructor waits for the threads before it takes
// the windows down.
std::atomic<DlgMain*> g_mainDialog{nullptr};
// The thread that runs the dialog's handlers.
std::atomic<std::thread::id> g_dialogThread;

constexpr uint32_t kDialogStyle = gui::WS_POPUP | gui::WS_SYSMENU | gui::DS_CENTER | gui::DS_SETFONT | gui::DS_FIXEDSYS;
// Width and height are dialog units, which the dialog's font scales to pixels. Code that needs
// pixels, such as the round corners in OnInitDialog, has to ask for the real window rectangle.
constexpr int kDialogWidthUnits = 522;
constexpr int kDialogHeightUnits = 291;
constexpr int kCornerEllipse = 7;
constexpr uint64_t kServerPageIndex = 1;
constexpr uint64_t kServerPageBulletin = 2;
constexpr uint64_t kWaitTextPlugins = 2;
constexpr uint64_t kLoadStepLibraries = 1;
constexpr uint64_t kLoadStepDirect = 2;
constexpr uint32_t kMsPerHour = 3600000;

const char16_t* const kDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
const char16_t* const kDesktopTitle = u"Keldo Vell Desktop";
const char16_t* const kWispClass = u"KeldoWisp";
const char16_t* const kMsgManagerClass = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";
const char* const kConfigLibraryName = "KeldoHSDll.dll";

// Tells whether the caller may run the dialog's message loop or end the dialog itself. It compares
// with the id stored by Run, AttachWindow or OnInitDialog, so it is meaningful only after one of
// them has run.
bool OnDialogThread() {
    return std::this_thread::get_id() == g_dialogThread;
}
}  // namespace

// A null global falls back to the shared instance, so the methods use m_pGlobal without testing
// it.
DlgMain::DlgMain(plat::NamedMutex* mutex, GlobalFun* global)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()), m_hInstanceMutex(mutex) {}

// Threads are told to stop first, then waited for, and only then are windows destroyed. The waits
// answer sent messages, because a thread blocked in a send to this thread could otherwise never
// return.
DlgMain::~DlgMain() {
    StopSupportCheck();
    m_sessionEnd.Stop();
    EndSplash(true);
    TerminateWatchThread();
    TerminateGuideWaitThread();
    std::vector<HThread::Handle> threads;
    {
        // The handles are collected under the lock but waited for after it is released, so a
        // thread that takes m_threadLock can still finish. Empty handles may be in the list;
        // WaitForReturn counts them as returned.
        std::lock_guard<std::mutex> g(m_threadLock);
        threads.swap(m_stoppedThreads);
        threads.push_back(m_hWatchThread);
        threads.push_back(m_hGuideWaitThread);
        threads.push_back(m_hSupportCheckThread);
    }
    // Null when the window came through AttachWindow, since OnInitDialog is what makes the event.
    if (m_hExitEvent) m_hExitEvent->Set();
    for (const HThread::Handle& t : threads) WaitForReturn(t, -1);
    if (m_pDlgMsgManager && gui::IsWindow(m_pDlgMsgManager->GetHWND())) gui::DestroyWindow(m_pDlgMsgManager->GetHWND());
    MsgTabStore::Release();
    // The windows go before the objects their procedures reach.
    if (m_pDlgTrayMenu && gui::IsWindow(m_pDlgTrayMenu->GetHWND())) gui::DestroyWindow(m_pDlgTrayMenu->GetHWND());
    if (m_pDlgConfirm && gui::IsWindow(m_pDlgConfirm->GetHWND())) gui::DestroyWindow(m_pDlgConfirm->GetHWND());
    // The pointer is cleared only if it still names this object, so a dialog registered later
    // stays registered. A separate variable is needed because compare_exchange_strong writes the
    // value it found into its first argument.
    DlgMain* self = this;
    g_mainDialog.compare_exchange_strong(self, nullptr);
}

// Null until Run or AttachWindow has stored the object, and again after its destructor; callers on
// other threads must test it.
DlgMain* DlgMain::GetInstance() {
    return g_mainDialog.load();
}

bool DlgMain::RegisterWindowClass() {
    return gui::RegisterDialogClass(kClassName);
}

gui::DialogTemplate DlgMain::DialogTemplate(const StdString& title) {
    gui::DialogTemplate t;
    t.style = kDialogStyle;
    t.cx = kDialogWidthUnits;
    t.cy = kDialogHeightUnits;
    t.className = kClassName;
    t.title = title;
    return t;
}

// Blocks until the dialog ends. The stored exit code counts only if ExitShell was called; a dialog
// that ended otherwise, or could not be made, gives 0.
int DlgMain::Run() {
    g_mainDialog = this;
    g_dialogThread = std::this_thread::get_id();
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), DialogTemplate(Text(u"tray.main.dlg.title")),
                                               0, &DialogProc, reinterpret_cast<int64_t>(this));
    if (result == -1) Log::Write(Log::kError, kLogSource, __LINE__, "DlgMain::Run: the main dialog could not be made");
    // From here on RunBox and EndSplash take their branches for a missing window instead of
    // sending to a dead handle.
    m_hWnd = 0;
    return m_bExitRequested ? m_nExitCode.load() : 0;
}

// Takes over an existing window instead of making one with Run. The steps of OnInitDialog are not
// done here, so the window objects may be null, which is why handlers test them before use.
void DlgMain::AttachWindow(gui::WindowHandle hwnd) {
    g_mainDialog = this;
    g_dialogThread = std::this_thread::get_id();
    m_hWnd = hwnd;
    m_pGlobal->SetMainWindow(hwnd);
    m_uTaskbarCreated = gui::RegisterWindowMessage(u"TaskbarCreated");
}

// The object's address arrives as the lParam of WM_INITDIALOG and is kept in DWLP_USER for later
// messages. Messages that come before WM_INITDIALOG find no object there and are left to the
// default handling.
int64_t DlgMain::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) {
        auto* self = reinterpret_cast<DlgMain*>(lParam);
        gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
        self->m_hWnd = hwnd;
        self->m_pGlobal->SetMainWindow(hwnd);
        self->OnInitDialog();
        return 0;
    }
    auto* self = reinterpret_cast<DlgMain*>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER));
    if (!self) return 0;
    int64_t answer = 0;
    if (!self->OnMessage(message, wParam, lParam, &answer)) return 0;
    // A dialog procedure's return value says only whether the message was handled. The real result
    // has to be stored in DWLP_MSGRESULT, or the sender would not get the answer set by OnMessage.
    gui::SetWindowLongPtr(hwnd, gui::DWLP_MSGRESULT, answer);
    return 1;
}

// Can be called from any thread and more than once. The exchange lets only the first call set the
// code: ExitShell(0) followed by ExitShell(5) leaves 0. Later calls still close boxes and push the
// dialog towards its end.
void DlgMain::ExitShell(int code) {
    bool first = !m_bExitRequested.exchange(true);
    if (first) m_nExitCode = code;
    {
        std::lock_guard<std::mutex> g(m_boxLock);
        for (const std::shared_ptr<plat::PendingBox>& box : m_threadBoxes) box->Close();
    }
    if (!m_hWnd) return;
    if (OnDialogThread()) {
        // The box and the prompts are closed before EndDialog because their loops run inside the
        // dialog's loop and have to unwind first.
        if (m_openBox) m_openBox->Close();
        EndPrompts();
        // An open login dialog runs its loop inside this dialog's: it ends
        // first, so that this one can.
        if (m_pDlgLogin) m_pDlgLogin->Close();
        EndSplash(false);
        // Set before EndDialog, so that messages still arriving do not make OnMessage end the
        // dialog a second time.
        m_bDialogEnded = true;
        gui::EndDialog(m_hWnd, m_nExitCode);
    } else {
        // Any message makes the main thread end the dialog (OnMessage).
        gui::PostMessage(m_hWnd, gui::WM_NULL, 0, 0);
    }
}

StdString DlgMain::Text(const char16_t* key) const {
    return m_pGlobal->GetText(key);
}

// Shows a message box and returns its answer, or 0 when the shell's end closes it before the
// dialog's own loop has one. On another thread, or without a window, the caller simply blocks. On
// the dialog's thread a nested message loop runs, so other handlers can run before this returns
// and callers must check the state again afterwards.
int DlgMain::RunBox(const StdString& text, const StdString& caption, unsigned int style) {
    std::shared_ptr<plat::PendingBox> box =
        plat::GetDesktopDialog().StartMessage(caption, text, style, plat::kInfinite);
    if (!OnDialogThread() || !m_hWnd) {
        // Closed by the shell's end, which would otherwise wait for it.
        {
            std::lock_guard<std::mutex> g(m_boxLock);
            m_threadBoxes.push_back(box);
        }
        // The flag is read after the box is listed, while ExitShell sets the flag before it closes
        // the listed boxes. Whichever thread comes first, one of the two closes this box; testing
        // the flag before listing could leave the wait below without an end.
        if (m_bExitRequested) box->Close();
        int answer = 0;
        box->Wait(plat::kInfinite, &answer);
        std::lock_guard<std::mutex> g(m_boxLock);
        m_threadBoxes.erase(std::find(m_threadBoxes.begin(), m_threadBoxes.end(), box));
        return answer;
    }
    // The handle is copied so that the callback, which runs on another thread, does not reach into
    // this object.
    const gui::WindowHandle hwnd = m_hWnd;
    // The box ends on a thread of its own: a message wakes this loop.
    box->OnDone([hwnd] { gui::PostMessage(hwnd, gui::WM_NULL, 0, 0); });
    // Boxes can nest, since a message handled in the loop below may open another. m_openBox names
    // the innermost one, and the outer one is put back when this loop ends.
    std::shared_ptr<plat::PendingBox> outer = m_openBox;
    m_openBox = box;
    gui::Msg msg;
    while (!box->IsDone() && !m_bExitRequested) {
        if (!gui::GetMessage(&msg)) {
            // A false GetMessage means the quit message was taken out of the queue. It is posted
            // again so that the loops further out end as well.
            gui::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Keyboard input meant for the dialog, such as Tab, is consumed here; only the rest goes
        // through translation and dispatch.
        if (!gui::IsDialogMessage(m_hWnd, msg)) {
            gui::TranslateMessage(msg);
            gui::DispatchMessage(msg);
        }
    }
    m_openBox = outer;
    // Still open here means the loop was left because of the shell's end or a quit message, so
    // there is no answer to report.
    if (!box->IsDone()) {
        box->Close();
        return 0;
    }
    return box->Answer();
}

void DlgMain::ShowErrorBox(const char16_t* key, int error) {
    StdString text = Text(key);
    text.Append(DecimalText(error));
    RunBox(text, Text(u"tray.hint"), plat::kMbOk);
}

// Waits up to ms milliseconds while sent messages are answered, and stops early when the shell is
// asked to end. False means the shell is ending, and the callers then return without going on.
bool DlgMain::Pause(int ms) {
    gui::WaitWhileAnsweringSends([this] { return m_bExitRequested.load(); }, ms);
    return !m_bExitRequested;
}

// A missing handle counts as returned. The destructor passes -1 to wait without a time limit.
bool DlgMain::WaitForReturn(const HThread::Handle& thread, int timeoutMs) {
    if (!thread) return true;
    return gui::WaitWhileAnsweringSends([&thread] { return HThread::HasReturned(thread); }, timeoutMs);
}

// Order matters here: the exit event and the window objects exist before the threads that may send
// to this dialog are started, and the account library is opened before the login code needs it.
void DlgMain::OnInitDialog() {
    g_dialogThread = std::this_thread::get_id();
    m_uTaskbarCreated = gui::RegisterWindowMessage(u"TaskbarCreated");
    // 1. The event the stop sequence signals to MonitorExit.
    m_hExitEvent = std::make_shared<HEvent>(true, false);
    // 2. Title and icons.
    gui::SetWindowText(m_hWnd, Text(u"tray.main.dlg.title"));
    const gui::ModuleInstance instance = m_pGlobal->GetInstanceHandle();
    // WM_SETICON passes bare handles, so the members must hold the icons for as long as the window
    // shows them.
    m_hBigIcon = gui::LoadIconResource(instance, kIconResource, 32, 32);
    m_hSmallIcon = gui::LoadIconResource(instance, kIconResource, 16, 16);
    if (m_hBigIcon)
        gui::SendMessage(m_hWnd, gui::WM_SETICON, gui::ICON_BIG, reinterpret_cast<int64_t>(m_hBigIcon.get()));
    if (m_hSmallIcon)
        gui::SendMessage(m_hWnd, gui::WM_SETICON, gui::ICON_SMALL, reinterpret_cast<int64_t>(m_hSmallIcon.get()));
    // 3. The window objects.
    m_pSplash = std::make_unique<DlgSplash>(m_hWnd, m_pGlobal);
    m_pDlgLogin = std::make_unique<DlgLogin>(m_hWnd, m_pGlobal);
    m_pDlgMsgRemind = std::make_unique<DlgMsgRemind>(m_hWnd, m_pGlobal);
    m_pDlgCheck = std::make_unique<DlgCheck>(m_hWnd, m_pGlobal);
    m_pSearchBox = std::make_unique<DlgSearchBack>(m_pGlobal);
    m_pDlgCloudBackup = std::make_unique<DlgCloudBackup>(m_hWnd, m_pGlobal);
    m_pDlgMsgManager = std::make_unique<DlgMsgManager>(m_pGlobal);
    m_pDlgPluginManager = std::make_unique<DlgPluginManager>(m_hWnd, m_pGlobal);
    // 4. The search box is made hidden; the hot key and 2112 show it.
    m_pSearchBox->Create();
    // 5. The account data, then the account library.
    const std::string exeDir = m_pGlobal->GetExeDir();
    // The files are checked before UserUtils::Init, which then opens the library on data already
    // looked at.
    CheckAccountDataFiles(exeDir);
    UserUtils::Init(exeDir);
    // 6.
    if (m_pGlobal->LockRunFile()) UserUtils::ClearAllSupportState();
    // 7.
    m_hSupportCheckThread = StartSupportCheck(this);
    // The support check is already running on its own thread at this point, so what it sends to
    // this dialog waits until a later step answers sends or the set-up is over.
    LoadSettingsImages();
    CheckAutoRun(*m_pGlobal);
    // 8.
    m_bMiniDesktopPresent = HFile::IsFileExist(m_pGlobal->GetMiniDesktopPath());
    // 9.
    if (m_pGlobal->IsLoggedIn() || m_bQuietStart) m_pSplash->SetHidden();
    // The session's end and the terminal's stop keys stop the shell as 3026 does.
    m_sessionEnd.StartPosting(m_hWnd, WM_VELL_EXIT);
    // 10.
    StartSplashThread();
    // 11.
    if (!m_pGlobal->IsRunFromTempFolder() && !m_pGlobal->IsExeDirReadOnly() && !m_bQuietStart &&
        !m_pGlobal->IsDesktopHidden())
        LaunchGuide(false);
    // 12.
    if (DownloadUtils::InitLibFromDLL(exeDir))
        DownloadUtils::InitDownloadParam(exeDir, exeDir + "skins", exeDir + "skins/");
    CPluginStatusDao::GetInstance()->Init(m_hWnd);
    CloudBackupManager::GetInstance()->Init(m_hWnd, m_pGlobal);
    RepairShortcuts(HasQuickLaunch());
    // 13. Round corners.
    gui::Rect rect;
    if (gui::GetWindowRect(m_hWnd, &rect)) {
        // A window region counts from the window's own corner, not the screen's. A window from x
        // 100 to 883 therefore gets a region from 0 to 783.
        gui::Region region = gui::CreateRoundRectRgn(0, 0, rect.right - rect.left, rect.bottom - rect.top,
                                                     kCornerEllipse, kCornerEllipse);
        gui::SetWindowRgn(m_hWnd, &region, true);
    }
}

// Gives a dialog that did not go through OnInitDialog its splash object and thread. No earlier
// splash thread may still be attached, for the reason given at StartSplashThread.
void DlgMain::AttachSplash() {
    m_pSplash = std::make_unique<DlgSplash>(m_hWnd, m_pGlobal);
    StartSplashThread();
}

// m_splashThread must not be joinable on entry, because assigning over a std::thread that still
// has a thread calls std::terminate.
void DlgMain::StartSplashThread() {
    // The thread works on a plain pointer, so the splash object has to outlive it. EndSplash keeps
    // to this by joining before it resets m_pSplash.
    DlgSplash* splash = m_pSplash.get();
    const gui::WindowHandle hwnd = m_hWnd;
    // Cleared before the thread starts; clearing it afterwards could wipe out the mark of a splash
    // that returned at once, and EndSplash would wait forever.
    m_bSplashReturned = false;
    try {
        m_splashThread = std::thread([this, splash, hwnd] {
            gui::ShowWindow(hwnd, gui::SW_HIDE);
            splash->Run();
            m_bSplashReturned = true;
        });
    } catch (const std::system_error& e) {
        // After a failed start m_splashThread stays unjoinable, so EndSplash skips its waits and
        // just drops the object.
        const int error = e.code().value();
        Log::Write(Log::kError, kLogSource, __LINE__, "Create _thread_start  failed: %s", std::to_string(error).c_str());
        ShowErrorBox(u"tray.main.create_thread.failed", error);
    }
}

// Works in two stages. The first ends the splash's dialog, once only; the second, with wait true,
// joins the thread and deletes the object. ExitShell and OnMessage call it with false so as not to
// block in a handler until the thread is gone, and the destructor finishes the job with true.
void DlgMain::EndSplash(bool wait) {
    if (!m_pSplash) return;
    if (m_splashThread.joinable() && !m_bSplashEnded) {
        // The splash can be ended once it is set up: its 2032, which this
        // wait answers, says so.
        if (m_hWnd)
            gui::WaitWhileAnsweringSends([this] { return m_bSplashReady || m_bSplashReturned; }, -1);
        else
            // The main window is gone: the splash's 2032 finds no one.
            gui::WaitWhileAnsweringSends(
                [this] { return gui::IsWindow(m_pSplash->GetHwnd()) || m_bSplashReturned; }, -1);
        // The splash may have returned by itself during the wait, and then there is no window left
        // to end.
        if (gui::IsWindow(m_pSplash->GetHwnd())) gui::EndDialog(m_pSplash->GetHwnd(), 1);
        m_bSplashEnded = true;
    }
    // Not from inside the splash's 2032: its thread waits for that answer.
    if (!wait || m_bInSplashReady) return;
    // Its return answering what it sends meanwhile, then its end: the
    // thread's window state (its X connection) goes at the thread's exit,
    // which must not meet the end of the process.
    if (m_splashThread.joinable()) {
        gui::WaitWhileAnsweringSends([this] { return m_bSplashReturned.load(); }, -1);
        m_splashThread.join();
    }
    m_pSplash.reset();
}

// Returns true when the message is handled, with its result in answer, and false to leave it to
// the default dialog handling. Since boxes and modal dialogs run loops inside handlers, it can be
// entered again before an earlier call has returned.
bool DlgMain::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam, int64_t* answer) {
    *answer = 0;
    // An end asked for by another thread: this thread ends the dialog.
    if (m_bExitRequested && !m_bDialogEnded && m_hWnd && OnDialogThread()) {
        EndPrompts();
        EndSplash(false);
        m_bDialogEnded = true;
        gui::EndDialog(m_hWnd, m_nExitCode);
    }
    // The system broadcasts this message when the taskbar is made anew and its icons are lost. The
    // test for a nonzero id is needed because WM_NULL is 0 and would otherwise match an id that is
    // not registered yet.
    if (m_uTaskbarCreated && message == m_uTaskbarCreated) {
        {
            // The block limits the lock to the two fields, so it is not held while AddTrayIcon
            // runs.
            std::lock_guard<std::mutex> g(m_trayLock);
            if (!m_bTrayWanted) return true;
            m_nTrayFailures = 0;
        }
        AddTrayIcon();
        return true;
    }
    // 1 says the background is already erased, so the system does not fill it before WM_PAINT
    // draws, which would flicker.
    if (message == gui::WM_ERASEBKGND) {
        *answer = 1;
        return true;
    }
    switch (message) {
        case gui::WM_DESTROY: OnDestroy(); return true;
        case gui::WM_PAINT: PaintSettings(); return true;
        case gui::WM_NOTIFY: {
            // The header is a pointer: only a page of this process sends one.
            const auto* header = reinterpret_cast<const gui::NmHdr*>(lParam);
            // The origin is tested before header->code is read. An address from another process
            // means nothing here, and reading through it could crash the shell.
            if (header && !gui::IsMessageFromOtherProgram() && header->code == 1) OnSettingsOk();
            return true;
        }
        case gui::WM_LBUTTONDOWN: OnSettingsLButtonDown({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return true;
        case gui::WM_LBUTTONUP: OnSettingsLButtonUp({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return true;
        case gui::WM_MOUSEMOVE:
            OnSettingsMouseMove(wParam, {gui::GetXLParam(lParam), gui::GetYLParam(lParam)});
            return true;
        // Closing only hides the window and the shell runs on; the dialog itself ends through
        // ExitShell.
        case gui::WM_CLOSE: gui::ShowWindow(m_hWnd, gui::SW_HIDE); return true;
        case gui::WM_COPYDATA: OnCopyData(wParam, reinterpret_cast<const gui::CopyDataStruct*>(lParam)); return true;
        case gui::WM_HELP: m_pGlobal->OpenHelpPage(); return true;
        case gui::WM_TIMER: OnTimer(wParam); return true;
        default: break;
    }
    // Unlisted system messages go to the default handling. From WM_USER on, the return value is
    // true even for a number without a case, and its answer stays 0.
    if (message < gui::WM_USER) return false;
    switch (message) {
        case WM_VELL_WISP_STARTED: PostLiftStartLimit(); break;
        case WM_VELL_CLOUD_TEXT:
        case WM_VELL_CLOUD_RESULT:
        case WM_VELL_CLOUD_EXPORTED:
        case WM_VELL_CLOUD_IMPORTED: CloudBackupManager::GetInstance()->OnMessage(message, wParam, lParam); break;
        case WM_VELL_CLOUD_EXPORT:
        case WM_VELL_CLOUD_IMPORT:
        case WM_VELL_CLOUD_ICONS_BACKUP:
        case WM_VELL_CLOUD_ICONS_RESTORE: OnCloudBackupCommand(message, wParam, lParam); break;
        case WM_VELL_MENU_UPGRADE:
            // Without a login the upgrade check is not started; the login window opens instead,
            // and the user has to choose the command again or rely on the login's own steps.
            if (m_pDlgLogin) {
                if (m_pDlgLogin->IsLogin())
                    m_pDlgLogin->StartUpgradeCheck();
                else
                    OpenLogin();
            }
            break;
        case WM_VELL_MENU_LIB_UPGRADE: m_pGlobal->OpenUpgradePatchPage(); break;
        case WM_VELL_MENU_WISP:
        case WM_VELL_ACTIVATE_WISP: ActivateWisp(); break;
        case WM_VELL_MENU_CLOUD:
        case WM_VELL_DESKTOP_CLOUD:
            m_pGlobal->PostFeatureMessage(u"cloudbackup", u"show");
            if (m_pDlgCloudBackup) m_pDlgCloudBackup->ShowCloudBackup();
            break;
        case WM_VELL_MENU_GUIDE: LaunchGuide(true); break;
        case WM_VELL_MENU_SETTINGS:
        case WM_VELL_DESKTOP_SETTINGS:
            m_bSettingsShown = true;
            ShowSettings(true);
            break;
        case WM_VELL_MENU_FEEDBACK:
        case WM_VELL_DESKTOP_FEEDBACK: FeekBack(); break;
        case WM_VELL_MENU_HOME_LOCALHOST:
        case WM_VELL_MENU_HOME: {
            // The chosen host goes to the configuration and to memory before the page is opened,
            // so that both agree on it.
            const StdString host = message == WM_VELL_MENU_HOME ? u"127.0.0.1" : u"localhost";
            m_pGlobal->SetCfgServerIP(host);
            m_pGlobal->SetServerHost(host);
            m_pGlobal->OpenHomePage();
            break;
        }
        case WM_VELL_MENU_ABOUT: ShowAbout(); break;
        case WM_VELL_MENU_HELP: m_pGlobal->OpenHelpPage(); break;
        case WM_VELL_MENU_EXIT:
        case WM_VELL_DESKTOP_EXIT: OnMenuExit(); break;
        case WM_VELL_MENU_LOGIN: OpenLogin(); break;
        case WM_VELL_HS_STARTED: OnServerStarted(wParam); break;
        case WM_VELL_HS_PORT:
            m_pGlobal->SetHSPort(static_cast<int>(wParam));
            SendPortToWisp();
            CreateMessageManagerWindow();
            break;
        case WM_VELL_PUSH_INTERVAL: SetPushTimer(wParam); break;
        case WM_VELL_LOAD_STEP: OnLoadStep(wParam, lParam); break;
        case WM_VELL_LOAD_TOTAL:
            // 1 is the value of kLoadStepLibraries: this total belongs to the counts that
            // OnLoadStep later passes to m_progress.
            if (wParam == 1) m_progress.SetTotal(static_cast<int>(lParam));
            break;
        case WM_VELL_LOAD_STAGE:
            if (m_pSplash)
                m_pSplash->SetWaitTextKey(wParam == kWaitTextPlugins ? u"tray.plugin.wait.hint" : u"tray.library.wait.hint");
            break;
        case WM_VELL_SPLASH_READY: OnSplashReady(); break;
        case WM_VELL_SHOW_SEARCH_BOX: ShowSearchBox(); break;
        case WM_VELL_OPEN_PLUGIN_MANAGER: OpenPluginManager(wParam); break;
        case WM_VELL_TRAY: OnTrayNotify(wParam, lParam); break;
        // wParam 0 shows the window and any other value hides it. Restoring comes before showing,
        // because the hiding branch minimizes the window first.
        case WM_VELL_SHOW_MAIN:
            if (wParam == 0) {
                gui::SetForegroundWindow(m_hWnd);
                gui::ShowWindow(m_hWnd, gui::SW_RESTORE);
                gui::ShowWindow(m_hWnd, gui::SW_SHOW);
            } else {
                gui::ShowWindow(m_hWnd, gui::SW_MINIMIZE);
                gui::ShowWindow(m_hWnd, gui::SW_HIDE);
            }
            break;
        case WM_VELL_LOAD_ASSO_FILE: OnLoadAssoFile(); break;
        case WM_VELL_OPEN_HOME: m_pGlobal->OpenHomePage(); break;
        case WM_VELL_PROBE: break;
        case WM_VELL_SETTINGS_CHANGED: MarkSettingsChanged(); break;
        case WM_VELL_LOGGED_IN:
        case WM_VELL_LOGGED_IN_AGAIN: break;
        case WM_VELL_SEND_WISP_SETTINGS: SendWispSettings(); break;
        case WM_VELL_TO_BIG_DESKTOP: SwitchToBigDesktop(); break;
        case WM_VELL_TO_SMALL_DESKTOP: SwitchToSmallDesktop(); break;
        case WM_VELL_PLUGIN_DELETED:
            CPluginStatusDao::GetInstance()->UpdateAfterTask(DecimalText(static_cast<int64_t>(wParam)), 1, StdString());
            m_pGlobal->PostFeatureMessage(u"pluginManager_delete", DecimalText(static_cast<int64_t>(wParam)));
            break;
        case WM_VELL_PLUGIN_REFRESH: CPluginStatusDao::GetInstance()->StartRefresh(); break;
        // The download stands first in the condition, so it runs whether or not anyone is logged
        // in; the login state decides only about refreshing the names.
        case WM_VELL_PRODUCT_NAMES:
            // The main window waits: each file has its time limit.
            if (CUpdateProductNameDao(m_pGlobal).DownloadNewVersionFileEx() && m_pDlgLogin && m_pDlgLogin->IsLogin())
                m_pDlgLogin->RefreshHSProductName();
            break;
        case WM_VELL_MSGMANAGER_FORWARD:
            if (gui::WindowHandle manager = plat::FindWindow(kMsgManagerClass, nullptr))
                plat::SendCopyData(manager, 0, MSGMANAGER_CD_FORWARD, std::string());
            break;
        case WM_VELL_OPEN_DESKTOP: ActivateDesktop(); break;
        case WM_VELL_SWITCH_AUTORUN: SwitchAutoRun(wParam == 1); break;
        case WM_VELL_SWITCH_DESKTOP_LINK: SwitchDesktopShortcut(wParam != 0); break;
        case WM_VELL_SUPPORT_SETTINGS: OpenSupportSettings(); break;
        case WM_VELL_SWITCH_QUICK_LAUNCH: SwitchQuickLaunch(wParam); break;
        case WM_VELL_HIDE_MAIN: gui::ShowWindow(m_hWnd, gui::SW_HIDE); break;
        // Stops the shell without the question that OnMenuExit asks. The session's end, which
        // OnInitDialog has posted as this message, arrives here too.
        case WM_VELL_EXIT:
            ShutDown();
            ExitShell(0);
            break;
        case WM_VELL_OPEN_SERVER_PAGE:
            if (wParam == kServerPageIndex)
                m_pGlobal->OpenServerPage(u"/index.cgi");
            else if (wParam == kServerPageBulletin)
                m_pGlobal->OpenServerPage(u"/supportBulletin.cgi");
            break;
        case WM_VELL_LOGIN:
            MarkLoginRequest(wParam);
            if (wParam == VELL_LOGIN_FOR_REQUESTER)
                RelaunchLoginFor(static_cast<gui::WindowHandle>(lParam));
            else
                OpenLogin();
            break;
        // HandLibraryFolders posts this with wParam 1, which makes the second argument of
        // ShowSettingsPage false; other values make it true.
        case WM_VELL_OPEN_SETTINGS:
            m_bSettingsShown = true;
            ShowSettingsPage(u"DlgSetting.statictext.document.supervise", wParam != 1);
            break;
        case WM_VELL_LAUNCH_LOGIN: LaunchLogin(true); break;
        case WM_VELL_LOGIN_TO_DESKTOP:
            if (m_pDlgLogin) m_pDlgLogin->SendLoginToDesktop();
            break;
        case WM_VELL_RELOGIN: Relogin(wParam); break;
        case WM_VELL_RESTART_RELOGIN: RestartVell(u"ReloginRestart"); break;
        case WM_VELL_RESTART: RestartVell(StdString()); break;
        case WM_VELL_PATH_SETTINGS:
        case WM_VELL_PATH_SETTINGS_PAGE:
            m_bSettingsShown = true;
            ShowSettingsPage(u"DlgSetting.statictext.path.setting", true);
            break;
        case WM_VELL_SKIN_SETTINGS_PAGE:
            m_bSettingsShown = true;
            ShowSettingsPage(u"DlgSetting.statictext.skin.setting", true);
            break;
        case WM_VELL_CONFIG_PLUGIN:
            // lParam points to the plug-in's name only in a send of the
            // shell's own plug-in store; another program's number is none.
            if (gui::IsMessageFromOtherProgram() || !lParam) {
                Log::Write(Log::kWarning, kLogSource, __LINE__,
                           "DlgMain: 4128 [%llu] from another program ignored", static_cast<unsigned long long>(wParam));
                break;
            }
            // The name is copied up to its zero byte before the call, so the handler does not
            // depend on the sender's buffer.
            OnConfigPlugin(wParam, std::string(reinterpret_cast<const char*>(lParam)));
            break;
        case WM_VELL_UPDATE_CHECK: ShowUpdateCheckWindow(wParam); break;
        case WM_VELL_UPDATE_CHECK_DONE: OnUpdateCheckDone(); break;
        case WM_VELL_UPDATE_CHECK_STATE:
            if (m_pDlgCheck) m_pDlgCheck->SetState(static_cast<int>(wParam));
            break;
        case WM_VELL_PORTAL_CHANGED:
            RunBox(Text(u"tray.main.checklogin.url"), Text(u"tray.hint"), plat::kMbTopmost | plat::kMbIconWarning);
            break;
        case WM_VELL_START_CONTINUATION: OnStartContinuation(); break;
        case WM_VELL_GUIDE_ASKS_LOGIN: OnGuideAsksLogin(lParam); break;
        case WM_VELL_USE_BIG_DESKTOP: OnDesktopSwitch(true); break;
        case WM_VELL_USE_SMALL_DESKTOP: OnDesktopSwitch(false); break;
        case WM_VELL_SMALL_DESKTOP_UP: RegisterSmallDesktop(); break;
        case WM_VELL_BIG_DESKTOP_UP: RegisterLargeDesktop(static_cast<gui::WindowHandle>(lParam)); break;
        case WM_VELL_PLUGIN_UPGRADE_DONE:
            if (m_pDlgPluginManager) m_pDlgPluginManager->StartCompleteUpgrade();
            break;
        // Setting a timer whose id is already running restarts it, so several of these messages in
        // quick succession lead to one refresh, counted from the last of them.
        case WM_VELL_LOGIN_REFRESH: gui::SetTimer(m_hWnd, kLoginRefreshTimer, kLoginRefreshMs); break;
        case WM_VELL_LIBRARY_REFRESH: OpenLibraryRefresh(); break;
        case WM_VELL_CLOUD_BACKUP_VIEW:
        case WM_VELL_CLOUD_RECOVERY_VIEW:
            if (m_pDlgCloudBackup) {
                m_pDlgCloudBackup->ShowCloudBackup();
                if (message == WM_VELL_CLOUD_RECOVERY_VIEW)
                    m_pDlgCloudBackup->ShowRecoveryPage();
                else
                    m_pDlgCloudBackup->ShowBackupPage();
            }
            break;
        // Only a user who is not logged in and has no new message is sent to the login. Otherwise
        // the manager opens, and a running desktop is told about it.
        case WM_VELL_DESKTOP_MESSAGES:
            m_pGlobal->PostFeatureMessage(u"msgmanager", u"show");
            if (m_pDlgMsgManager && !m_pDlgMsgManager->HasNewMessage() && !m_pGlobal->IsLoggedIn()) {
                gui::SendMessage(m_hWnd, WM_VELL_LOGIN, 0, 0);
            } else {
                ShowMessageManager();
                if (gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
                    gui::SendMessage(desktop, WM_DESKTOP_MESSAGES_OPENED, 0, 0);
            }
            break;
        case WM_VELL_DESKTOP_ONEKEYHIDE:
            // The desktop is told if it runs, but the hidden state is kept either way, so
            // StartAutoLogin can read it without a desktop.
            if (gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
                gui::SendMessage(desktop, WM_DESKTOP_ONEKEYHIDE, 0, 0);
            m_pGlobal->SetDesktopHidden(true);
            break;
        default: break;
    }
    return true;
}

// Takes a record in up to three passes: by the code in wParam, by the kind in dwData, and, if the
// first pass did not know the code, as a reminder or other text. The second pass also runs for
// known codes, so one record can have two effects.
void DlgMain::OnCopyData(uint64_t code, const gui::CopyDataStruct* data) {
    if (!data) return;
    // The length comes from cbData, so zero bytes inside the data are kept, as UTF-16 text needs.
    // A null lpData becomes an empty string.
    const std::string bytes(static_cast<const char*>(data->lpData) ? static_cast<const char*>(data->lpData) : "",
                            data->lpData ? data->cbData : 0);
    // 1. By the code.
    bool handled = true;
    switch (code) {
        case VELL_CD_UPGRADE_TIMES: {
            CopyDataMap map;
            ParseCopyDataMap(*data, map);
            // The configuration library's entry when it is loaded.
            if (plat::Module* library = InitPluginsDao::GetInstance()->GetModuleByName(kConfigLibraryName)) {
                if (auto save = library->Get<SaveUpgradeAndPushTimeFunc>("SaveUpgradeAndPushTime"))
                    save(WideToGbk(GetMapValue(map, "tmLastUpgradeTime")),
                         WideToGbk(GetMapValue(map, "tmLastPushTime")));
            }
            break;
        }
        case VELL_CD_RESTART: RestartServer(); break;
        case VELL_CD_CLEAR_DOC_CONFIG:
            if (plat::Module* library = InitPluginsDao::GetInstance()->GetModuleByName(kConfigLibraryName)) {
                // The value is turned round: the text "true" saves false, and anything else, an
                // empty text included, saves true.
                if (auto save = library->Get<SaveClearDocConfigFunc>("SaveClearDocConfig")) save(bytes != "true");
            }
            break;
        case VELL_CD_OPEN_TOOL_URL: OpenToolUrl(bytes); break;
        case VELL_CD_SKIN_PREVIEW: OnSkinChange(bytes); break;
        case VELL_CD_MSGMANAGER_FOREGROUND:
            if (m_pDlgMsgRemind && m_pDlgMsgManager && m_pDlgMsgManager->GetHWND())
                m_pDlgMsgRemind->StartFlash(gui::GetActiveWindow() == m_pDlgMsgManager->GetHWND());
            break;
        default: handled = false; break;
    }
    // A handler above may have let other messages run, and one of them may have asked for the end;
    // no new work is begun then.
    if (m_bExitRequested) return;
    // 2. By the record kind, for every record.
    if (data->dwData == VELL_RECORD_DESKTOP_TEXT3 || data->dwData == VELL_RECORD_DESKTOP_TEXT2) {
        if (!bytes.empty())
            DesktopMsgDao::GetInstance()->AddOneMsg(bytes, data->dwData == VELL_RECORD_DESKTOP_TEXT3
                                                               ? MessageDto::kTargetAnyDesktop
                                                               : MessageDto::kTargetNotSmallDesktop);
    } else if (data->dwData == VELL_RECORD_INTERFACE) {
        if (!bytes.empty()) {
            InterfaceManagerDao* interfaces = InterfaceManagerDao::GetInstance();
            InterfaceManagerDao::AddOneInterface(interfaces->GetInterfaceList(), bytes);
        }
    }
    if (handled) return;
    // 3. The reminder's and the rest.
    if (!m_pDlgMsgRemind) m_pDlgMsgRemind = std::make_unique<DlgMsgRemind>(m_hWnd, m_pGlobal);
    // UTF-16 units take two bytes, so an odd last byte is cut off: 7 bytes give 7 / 2 * 2 = 6,
    // which is three units.
    const StdString text(BytesToUtf16(bytes.substr(0, bytes.size() / 2 * 2)));
    switch (code) {
        case VELL_CD_SOFTWARE_VERSION: {
            std::vector<StdString> lines = SplitString(text, u"\n");
            // The name and the version are the first two lines. A shorter text changes nothing,
            // and further lines are ignored.
            if (lines.size() >= 2) {
                m_pGlobal->SetSoftwareInfo(lines[0], lines[1]);
                Log::Write(Log::kInfo, kLogSource, __LINE__, "set software [%s] version [%s] in memory",
                           SysText(lines[0]).c_str(), SysText(lines[1]).c_str());
            }
            break;
        }
        case VELL_CD_PACKAGE_IMPORT: m_bOpenedWithPackage = HandleAssoReply(m_hWnd, text); break;
        // The guide's options are UTF-16; the file is the store's narrow text.
        case VELL_COPYDATA_GUIDE_OPTIONS: SaveServerConfigText(SysText(text)); break;
        default: OnMessageRecord(code, data->dwData, bytes); break;
    }
}

// Offers the record to the reminder first and then, if it is marked for the desktop, passes it
// there. m_pDlgMsgRemind must exist, which OnCopyData sees to before calling.
void DlgMain::OnMessageRecord(uint64_t code, uint64_t dwData, const std::string& bytes) {
    const MsgRecord record(StdString(BytesToUtf16(bytes.substr(0, bytes.size() / 2 * 2))));
    // A type that is no number is none of the reminder's.
    if (!record.IsTypeZero())
        m_pDlgMsgRemind->TakeMessageRecord(record, code, ConfigHsDao::GetInstance()->IsOpenMessageTip(),
                                           m_pDlgMsgManager ? m_pDlgMsgManager->GetHWND() : 0);
    if (dwData != VELL_RECORD_DESKTOP_MESSAGE || !record.IsSendToDesktop()) return;
    // A known desktop window gets the original bytes straight away. Without one the record goes to
    // DesktopMsgDao, so it is not lost while no desktop runs.
    if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
        plat::SendCopyData(desktop, code, dwData, bytes);
    else
        DesktopMsgDao::GetInstance()->AddOneMsg(code, dwData, bytes);
}

// Two kinds of progress reach the splash. Direct steps advance it by the given count, while
// library counts go through m_progress, which turns them into an advance and says when loading is
// nearly done. Other kinds are ignored.
void DlgMain::OnLoadStep(uint64_t kind, int64_t count) {
    if (!m_pSplash) return;
    if (kind == kLoadStepDirect) {
        m_pSplash->Advance(static_cast<int>(count));
    } else if (kind == kLoadStepLibraries) {
        const LibraryProgress::Step step = m_progress.OnLoaded(static_cast<int>(count));
        if (step.nearlyDone) m_pSplash->SetNearlyDone();
        m_pSplash->Advance(step.advance);
    }
}

void DlgMain::CreateMessageManagerWindow() {
    // A restarted KeldoHS reports its port again: one window is enough.
    if (m_pDlgMsgManager) m_pDlgMsgManager->CreateHidden();
}

void DlgMain::ShowMessageManager() {
    if (m_pDlgMsgManager) m_pDlgMsgManager->ShowManager();
    if (m_pDlgMsgRemind) m_pDlgMsgRemind->OnManagerOpened();
}

void DlgMain::BringToFront() {
    // Going topmost and back lifts the window above the others without keeping it there. The zeros
    // for place and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

// The old desktop's message store is stopped and its window forgotten before the new one is
// launched, so nothing more is sent to the old handle. The new desktop reports itself with its own
// message, and RegisterSmallDesktop or RegisterLargeDesktop starts the store again.
void DlgMain::OnDesktopSwitch(bool toBig) {
    if (m_pDlgPluginManager) m_pDlgPluginManager->CloseWindow();
    if (toBig)
        m_pGlobal->PostFeatureMessage(u"dDesktop", u"desktop");
    else
        m_pGlobal->PostFeatureMessage(u"desktop", u"dDesktop");
    DesktopMsgDao::GetInstance()->Exit();
    DesktopWindowInfo::GetInstance()->Reset();
    DesktopPosition* position = DesktopPosition::GetInstance();
    position->Load(m_pGlobal->GetExeDir() + "userdata/keldovell.ini");
    // The choice is saved before the launch, so it is already in the file when the new desktop
    // starts.
    position->SetInitDesktop(toBig ? u"BigDesktop" : u"Desktop");
    position->Save();
    LaunchDesktop(toBig);
}

// Looks for the desktop window up to kDesktopLooks times, kDesktopLookMs apart, since the window
// may not be findable yet. If it is not found, the login data and the notice below are still sent;
// only a shell that is ending stops earlier.
void DlgMain::RegisterSmallDesktop() {
    gui::WindowHandle desktop = 0;
    for (int i = 0; i < kDesktopLooks; ++i) {
        desktop = plat::FindWindow(kDesktopClass, kDesktopTitle);
        if (desktop) break;
        if (!Pause(kDesktopLookMs)) return;
        Log::Write(Log::kWarning, kLogSource, __LINE__, "cannot find desktop window,retry time count %d", i);
    }
    if (desktop) {
        DesktopWindowInfo::GetInstance()->SetDesktop(desktop);
        DesktopMsgDao::GetInstance()->Start();
    }
    if (m_pDlgLogin) m_pDlgLogin->SendLoginToDesktop();
    NotifyDesktopEngineer();
}

void DlgMain::RegisterLargeDesktop(gui::WindowHandle desktop) {
    // Without a main window the handle is not recorded and the message store is not started, but
    // the login is still passed on.
    if (m_hWnd) {
        DesktopWindowInfo::GetInstance()->SetKeldoDesktop(desktop);
        DesktopMsgDao::GetInstance()->Start();
    }
    if (m_pDlgLogin) m_pDlgLogin->SendLoginToDesktop();
    NotifyDesktopEngineer();
}

void DlgMain::OnGuideAsksLogin(int64_t lParam) {
    const StdString guideClass = Text(u"guid.dlg.classname");
    if (guideClass.IsEmpty()) return;
    // The answer is posted, so this handler does not wait for the guide. The guide gets its own
    // lParam back unchanged, with 1 in wParam for logged in and 0 for not.
    if (gui::WindowHandle guide = plat::FindWindow(guideClass.CStr(), nullptr))
        gui::PostMessage(guide, WM_VELL_GUIDE_LOGIN_STATE, m_pGlobal->IsLoggedIn() ? 1 : 0, lParam);
}

void DlgMain::BringLoginToFront() {
    const gui::WindowHandle login = m_pDlgLogin ? m_pDlgLogin->GetHwnd() : 0;
    if (!login) return;
    gui::ShowWindow(login, gui::SW_RESTORE);
    gui::SetWindowPos(login, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetWindowPos(login, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(login);
}

// m_bLoginLaunching stays set for as long as ShowModal runs. Its loop can bring a second request
// into this method, which then only raises the open window and must leave the flag alone.
void DlgMain::LaunchLogin(bool ownedByDesktop) {
    if (m_bLoginLaunching) {
        // The login window launched here is open: to the front with it.
        BringLoginToFront();
        return;
    }
    if (m_pDlgLogin) {
        m_bLoginLaunching = true;
        const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
        if (desktop) gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 0, 0);
        m_pDlgLogin->SetSilent(false);
        // The desktop becomes the owner only if that is asked for and its window is known;
        // otherwise the login has no owner.
        m_pDlgLogin->ShowModal(ownedByDesktop && desktop ? desktop : 0);
    } else {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "LaunchLogin, already login.");
    }
    m_bLoginLaunching = false;
}

// Unlike LaunchLogin, this does not test m_bLoginLaunching; RelaunchLoginFor closes an open login
// before it comes here. SetSignalOnClose must precede ShowModal, which returns only when the login
// is over.
void DlgMain::LaunchLoginFor(gui::WindowHandle owner) {
    if (m_pDlgLogin) {
        m_bLoginLaunching = true;
        if (gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
            gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 0, 0);
        m_pDlgLogin->SetSilent(false);
        m_pDlgLogin->SetSignalOnClose();
        m_pDlgLogin->ShowModal(owner);
    } else {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "LaunchLogin, already login.");
    }
    m_bLoginLaunching = false;
}

void DlgMain::RelaunchLoginFor(gui::WindowHandle owner) {
    if (m_pDlgLogin && m_pDlgLogin->GetHwnd()) {
        m_pDlgLogin->Close();
        // False means the shell began to end during the pause, and no new login may open then.
        if (!Pause(100)) return;
    }
    LaunchLoginFor(owner);
}

void DlgMain::LaunchSilentLogin() {
    if (m_pDlgLogin) {
        m_bLoginLaunching = true;
        const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
        if (desktop) gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 0, 0);
        // The silent mark stays on the login object, which is why the other two launch methods set
        // it back to false before showing it.
        m_pDlgLogin->SetSilent(true);
        m_pDlgLogin->ShowModal(desktop);
    } else {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "LaunchLogin, already login.");
    }
    m_bLoginLaunching = false;
}

void DlgMain::OpenLogin() {
    if (m_pDlgLogin && m_pDlgLogin->IsLogin()) m_pGlobal->SetLoggedIn();
    LaunchLogin(true);
}

// Picks one of four ways: with no login needed, the steps after a login run at once; without
// automatic login, the start limit is lifted; a quiet start or hidden desktop logs in silently;
// otherwise the login window opens.
void DlgMain::StartAutoLogin() {
    if (m_pDlgLogin && !m_pDlgLogin->NeedsLogin()) {
        m_pDlgLogin->RunAfterLoginSteps();
        // The thread uses a plain pointer to the login object. It stays valid because the handle
        // goes into m_stoppedThreads below, and the destructor waits for those threads before the
        // members are destroyed.
        DlgLogin* login = m_pDlgLogin.get();
        HThread::Handle steps = HThread::CreateThread([login]() -> unsigned int {
            login->RunBackgroundSteps();
            return 0;
        });
        std::lock_guard<std::mutex> g(m_threadLock);
        // An empty handle means that no thread was started, so there is nothing to wait for later.
        if (steps) m_stoppedThreads.push_back(steps);
        return;
    }
    const std::string user = UserUtils::GetCurUserName();
    if (!UserUtils::GetAutoLoginByName(user)) {
        PostLiftStartLimit();
    } else if (m_bQuietStart || m_pGlobal->IsDesktopHidden()) {
        LaunchSilentLogin();
        OnUpdateCheckDone();
    } else {
        OpenLogin();
    }
}

void DlgMain::ShowAbout() {
    // ShowModal runs a message loop, so the menu command can arrive again while the window is
    // open. Without this test the object would be replaced, and destroyed, while its own ShowModal
    // is still running.
    if (m_bAboutOpen && m_pDlgAbout) return;
    m_bAboutOpen = true;
    m_pDlgAbout = std::make_unique<DlgAbout>(m_hWnd, m_pGlobal);
    m_pDlgAbout->ShowModal();
    m_bAboutOpen = false;
}

// The settings page answers once it exists. Before that, the value is read through a library
// loaded just for this call.
bool DlgMain::IsExitConfirmEnabled() const {
    if (const DlgBaseSetting* page = DlgBaseSetting::GetInstance()) return page->IsExitConfirmEnabled();
    // Before the settings pages are made: the program's own DeskPlug.
    plat::Module deskPlug;
    DlgBaseSetting::LoadDeskPlug(m_pGlobal->GetExeDir(), deskPlug);
    return DeskPlugUtils::IsExitConfirmEnabled(deskPlug);
}

// The first test ignores the command once the end has begun, and m_bExiting covers the time of the
// question. Each way out after that must reset m_bExiting, or the menu's exit would only try to
// raise a box that is no longer there.
void DlgMain::OnMenuExit() {
    if (m_bExitRequested || m_bShutDownStarted) return;
    const StdString caption = Text(u"tray.hint");
    if (m_bExiting) {
        // The question is open: to the front with its box.
        gui::ActivateWindowByTitle(caption);
        return;
    }
    m_bExiting = true;
    const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
    // The desktop takes no input while the question is open. The branch for a refusal has to
    // enable it again.
    if (desktop) gui::EnableWindow(desktop, false);
    if (IsExitConfirmEnabled()) {
        const int answer = RunBox(Text(u"tray.main.exit.query"), caption,
                                  plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2 |
                                      plat::kMbSetForeground | plat::kMbTopmost);
        // The box runs a message loop, so the shell may have been told to stop by another route
        // meanwhile; that route finishes the work and this one steps back.
        if (m_bExitRequested || m_bShutDownStarted) {
            m_bExiting = false;
            return;
        }
        // Any answer but Yes keeps the shell running, including the 0 that RunBox gives for a box
        // closed without an answer.
        if (answer != plat::kIdYes) {
            if (desktop) {
                gui::EnableWindow(desktop, true);
                gui::SendMessage(desktop, WM_DESKTOP_SHOW, 0, 0);
            }
            m_bExiting = false;
            return;
        }
    }
    // Reached only when the exit is certain, since the run file is locked in OnInitDialog and must
    // stay so after a refusal. The logout is reported before ShutDown starts to take things down.
    m_pGlobal->UnlockRunFile();
    FeatureReporter::GetInstance()->Send(u"logout", u"logout");
    ShutDown();
    m_bExiting = false;
    ExitShell(0);
}

void DlgMain::ApplyServerAddress() {
    if (!Pause(100)) return;
    StdString host = m_pGlobal->GetCfgServerIP();
    if (host.IsEmpty()) {
        host = m_pGlobal->CanConnectServer() ? u"localhost" : u"127.0.0.1";
        m_pGlobal->SetCfgServerIP(host);
        Log::Write(Log::kInfo, kLogSource, __LINE__, "write server ip [%s] to tray.xml", SysText(host).c_str());
    }
    m_pGlobal->SetServerHost(host);
    Log::Write(Log::kInfo, kLogSource, __LINE__, "set server ip [%s] in memory", SysText(host).c_str());
}

void DlgMain::HandLibraryFolders(const std::set<StdString>& folders) {
    if (folders.empty()) return;
    std::string joined;
    // Each folder name is followed by a newline, the last one too: folders a and b give "a",
    // newline, "b", newline.
    for (const StdString& folder : folders) joined += WideToGbk(folder) + "\n";
    if (plat::Module* library = InitPluginsDao::GetInstance()->GetModuleByName(kConfigLibraryName)) {
        if (auto hand = library->Get<SetPathDataFunc>("SetPathData"))
            hand(WideToGbk(Text(u"DlgSetting.statictext.document.supervise")), joined, m_hWnd);
        else
            Log::Write(Log::kError, kLogSource, __LINE__, "GetProcAddress [Init] failed, LastError is [%d]", errno);
    } else {
        Log::Write(Log::kError, kLogSource, __LINE__, "Init KeldoHSDll failed, LastError is [%d]", errno);
    }
    MarkSettingsChanged();
    // Posted rather than sent, so this method returns before the settings page opens. The settings
    // are marked as changed and the page opens even when the library could not take the folders.
    gui::PostMessage(m_hWnd, WM_VELL_OPEN_SETTINGS, 1, 0);
}

// Sets the interval of the push request in hours; 0 stops the timer. The old timer is ended first,
// so no path leaves it running with a former interval.
void DlgMain::SetPushTimer(uint64_t hours) {
    gui::KillTimer(m_hWnd, kPushTimer);
    // The interval is 32 bits of milliseconds: a longer one waits as long
    // as a timer can instead of wrapping round to a short one.
    const uint64_t limit = UINT32_MAX;
    // The limit is tested before multiplying. 4294967295 / 3600000 is 1193, so 1193 hours give
    // 4294800000 ms, which still fits, while 1194 hours take the limit itself. 2 hours give
    // 7200000 ms.
    m_nPushIntervalMs = static_cast<uint32_t>(hours > limit / kMsPerHour ? limit : hours * kMsPerHour);
    if (m_nPushIntervalMs) {
        gui::SetTimer(m_hWnd, kPushTimer, m_nPushIntervalMs);
        Log::Write(Log::kInfo, kLogSource, __LINE__, "push request timer set to [%u] ms", m_nPushIntervalMs);
    } else {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "push request timer stopped");
    }
}

void DlgMain::OnTimer(uint64_t id) {
    switch (id) {
        case kPushTimer: OnTimerProc(); break;
        case kLoginRefreshTimer: OnLoginRefreshTimer(); break;
        // A failed attempt to add the tray icon is repeated from here by the same method that
        // first tried it.
        case kTrayRetryTimer: AddTrayIcon(); break;
        default: break;
    }
}

// Runs while the window handle is still valid. The two threads are ended here already, before the
// account library opened in OnInitDialog is released; the destructor asks for their end again for
// a dialog that never came this way.
void DlgMain::OnDestroy() {
    TerminateWatchThread();
    TerminateGuideWaitThread();
    gui::KillTimer(m_hWnd, kLoginRefreshTimer);
    if (m_pDlgAbout) m_pDlgAbout->Destroy();
    UserUtils::Release();
}

// The text is GBK of the form name#address. Fewer than two pieces are ignored, and only the piece
// straight after the first # is used as the address.
void DlgMain::OpenToolUrl(const std::string& text) {
    const std::vector<StdString> pieces = SplitString(StdString(GbkToWString(text)), u"#");
    if (pieces.size() < 2) return;
    // The name serves only to choose the feature report, which is sent before the address is
    // tested. An unknown name sends no report, but its address is still opened.
    const StdString& name = pieces[0];
    if (name == u"Enterprise Tool Store" || name == u"企业工具store")
        FeatureReporter::GetInstance()->Send(u"eToolStore", u"tip");
    else if (name == u"Tool Store" || name == u"工具store")
        FeatureReporter::GetInstance()->Send(u"toolStore", u"tip");
    // A message never makes the desktop open a local program or file.
    std::string host;
    if (!HConnectServer::GetUrlHost(WideToUtf8(pieces[1]), host)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "OpenToolUrl: not an http or https address, not opened: [%s]",
                   SysText(pieces[1]).c_str());
        return;
    }
    ShellHandle::GetInstance()->OpenUrl(pieces[1]);
}

void DlgMain::SendWispSettings() {
    const gui::WindowHandle wisp = plat::FindWindow(kWispClass, nullptr);
    if (!wisp) return;
    // The two parts of the server's address travel in one record: the port as the code and the
    // host as the data. The skin folder follows in a second record with code 0.
    plat::SendCopyData(wisp, static_cast<uint64_t>(m_pGlobal->GetHSPort()), WISP_CD_SERVER_ADDRESS,
                       SysText(m_pGlobal->GetServerHost()));
    plat::SendCopyData(wisp, 0, WISP_CD_SKIN_SET, SkinConfigDao::GetInstance()->GetCurSkinFolder());
}
