// The shell's hidden main dialog: the window every program of the system
// writes to (class "KELDO_VELL_CLASS_NAME"), the owner of the splash, the
// tray icon, the KeldoHS process and the shell's threads. Every message it
// handles answers 0 (WM_ERASEBKGND 1).
//
// Threads: the dialog and its handlers run on the thread of WinMain. The
// splash runs its own loop on a thread of its own; the watch of KeldoHS's
// start, MonitorExit and the wait for the guide are threads of this object
// that reach the dialog by messages only (and the stop sequence, which the
// watch and MonitorExit may run beside the main thread). Every thread is
// stopped and waited for before the object goes; a window thread waits
// while it answers what is sent to it (the other thread may be calling into
// its windows meanwhile).
//
// Ending the shell: "exit the process" is the end of the dialog's loop
// with the exit code (ExitShell), so that WinMain closes the rest and
// returns that code from main; a thread asks the main thread for it.
// Once an end is asked for, no nested loop of the dialog goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeldoVell/src/dlg/LibraryProgress.h"
#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/SessionEndSignals.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Image.h"
#include "platform/gui/NotifyIcon.h"
#include "utils/core/StdString.h"
#include "utils/task/HEvent.h"
#include "utils/task/HThread.h"

class AssoFileHandOver;
class DlgAbout;
class DlgBaseChild;
class DlgBaseSetting;
class DlgPathSetting;
class DlgSkinSetting;
class DlgCheck;
class DlgCloudBackup;
class DlgLogin;
class DlgMsgManager;
class DlgMsgRemind;
class DlgPluginManager;
class DlgSearchBack;
class DlgSplash;
class DlgTrayMenu;
class DlgYesOrNoPrompt;
class GlobalFun;
class MsgRecord;

namespace gui {
class Cursor;
class Font;
}  // namespace gui
namespace plat {
class ChildProcess;
}  // namespace plat

class DlgMain {
public:
    // The source name of the dialog's log lines.
    static constexpr char kLogSource[] = "src/dlg/DlgMain.cpp";
    // Dialog 1800 and its window class.
    static constexpr uint32_t kDialogId = 1800;
    static constexpr char16_t kClassName[] = u"KELDO_VELL_CLASS_NAME";
    // The tray icon's record.
    static constexpr uint32_t kTrayIconId = 100;
    static constexpr uint32_t kIconResource = 100;
    static constexpr int kTrayTipUnits = 126;
    // The timers of the main window: the push request (interval from 2028),
    // the login refresh, and the retry of a tray icon the tray refused.
    static constexpr uint64_t kPushTimer = 2024;
    static constexpr uint64_t kLoginRefreshTimer = 6125;
    static constexpr uint32_t kLoginRefreshMs = 300000;
    static constexpr uint64_t kTrayRetryTimer = 2107;
    static constexpr uint32_t kTrayRetryMs = 100;
    // Failed adds retried by the timer; then the next tray's announcement
    // ("TaskbarCreated") brings the icon.
    static constexpr int kTrayRetries = 10;
    // The supervision of KeldoHS.
    static constexpr int kWatchIntervalMs = 5000;
    static constexpr int kWatchMaxMisses = 6;
    static constexpr int kWatchExitCode = 10;
    static constexpr int kRestartPauseMs = 3000;
    static constexpr int kMaxRestarts = 3;
    static constexpr int kStopWaitMs = 10000;
    static constexpr int kTerminateTries = 3;
    static constexpr int kMonitorExitMs = 15000;
    static constexpr int kMonitorJoinMs = 100;
    // The looks for the small desktop's window after its 5032.
    static constexpr int kDesktopLooks = 15;
    static constexpr int kDesktopLookMs = 500;

    // mutex: the single-instance mutex of WinMain, closed by the stop
    // sequence (may be null). global: the process record, GlobalFun's own
    // when null.
    explicit DlgMain(plat::NamedMutex* mutex, GlobalFun* global = nullptr);
    // Ends and waits for the splash and every thread of the object.
    ~DlgMain();
    DlgMain(const DlgMain&) = delete;
    DlgMain& operator=(const DlgMain&) = delete;

    // The process-wide main dialog while one runs or is attached.
    static DlgMain* GetInstance();
    // Dialog 1800 of the class registered by WinMain (RegisterWindowClass),
    // modal, no owner, until it ends: the exit code ExitShell was given, 0
    // when the dialog ended otherwise.
    int Run();
    // "KELDO_VELL_CLASS_NAME" as a copy of the dialog class.
    static bool RegisterWindowClass();
    static gui::DialogTemplate DialogTemplate(const StdString& title);

    // The handlers over a window of the caller's instead of dialog 1800:
    // no start-up runs, every message goes through OnMessage (tests).
    void AttachWindow(gui::WindowHandle hwnd);
    // The splash over the attached window, made and run on its thread as
    // the start-up does (its ready message launches KeldoHS).
    void AttachSplash();
    // The splash while it runs, null before and after.
    DlgSplash* GetSplash() const { return m_pSplash.get(); }
    // The dispatch of the dialog procedure: true when handled (answer 0;
    // *answer 1 for WM_ERASEBKGND).
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam, int64_t* answer);

    void SetQuietStart(bool quiet) { m_bQuietStart = quiet; }
    void SetAutoRunStart(bool autoRun) { m_bAutoRunStart = autoRun; }
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    // The end of the shell with the code: the dialog's loop ends; from
    // another thread the main thread is asked.
    void ExitShell(int code);
    bool IsExitRequested() const { return m_bExitRequested; }

    // --- start-up: the dialog's initialisation ---
    void OnInitDialog();

    // --- server supervision ---
    bool LaunchServer();
    void OnSplashReady();
    void OnServerStarted(uint64_t result);
    void RestartServer();
    void StopServer();
    // Stops everything the shell runs; the caller ends the shell then.
    // Once: a second call returns at once.
    void ShutDown();
    // Any thread, also beside another CloseAll: each resource goes once.
    void CloseAll();
    void RestartVell(const StdString& arguments);

    // --- tray icon ---
    void AddTrayIcon();
    void OnTrayNotify(uint64_t id, int64_t mouse);
    bool ActivateDesktop();
    bool IsTrayIconShown() const;

    // --- start continuation ---
    bool ShouldRunGuide(bool force);
    void LaunchGuide(bool force);
    void OnStartContinuation();
    // The first-run condition that makes the start wait for the guide.
    void SetGuidePending(bool pending) { m_bGuidePending = pending; }
    bool IsGuidePending() const { return m_bGuidePending; }
    bool IsServerStarted() const { return m_bServerStarted; }
    bool IsContinuationDone() const { return m_bContinuationDone; }

    // --- main dialog operations ---
    // Whether leaving asks first (DeskPlug, through the basic settings
    // page's library when the page is there).
    bool IsExitConfirmEnabled() const;
    void OnMenuExit();
    void ShowAbout();
    void BringToFront();
    void ShowMessageManager();
    void ApplyServerAddress();
    void HandLibraryFolders(const std::set<StdString>& folders);
    void LaunchLogin(bool ownedByDesktop);
    void LaunchLoginFor(gui::WindowHandle owner);
    void RelaunchLoginFor(gui::WindowHandle owner);
    void LaunchSilentLogin();
    void OpenLogin();
    void StartAutoLogin();
    // The push request's interval (timer 2024), 0 while it is off.
    uint32_t GetPushIntervalMs() const { return m_nPushIntervalMs; }
    // The message reminder, made by the first record that reaches it.
    const DlgMsgRemind* GetMsgRemind() const { return m_pDlgMsgRemind.get(); }

    // --- companion launches ---
    bool LaunchWisp();
    std::string ChooseDesktopProgram();
    void LaunchDesktop(bool convert);
    void CloseCompanionWindows();
    void DropDesktopTopmost();

    // --- package hand-over ---
    // 2127: the file of keldovellfile.tmp to the server under the wait
    // window; returns once the hand-over and its threads have ended.
    void OnLoadAssoFile();
    // The request to the server, the reply kept for the process and, when
    // usable, handled: true when a page was opened. Any thread.
    bool SendAssoFile(const std::string& request);
    // The process's last reply is neither empty nor a patch error.
    static bool IsAssoReplyUsable();
    // The reply's box, or its page (true). Any thread.
    bool HandleAssoReply(gui::WindowHandle owner, const StdString& reply);

    // --- settings window ---
    // The window's pictures of the current skin (or the program's own) and
    // the geometry they make; again after a skin change.
    void LoadSettingsImages();
    // The pages, once (the start continuation); again after a configuration
    // plug-in came or went.
    void BuildSettings();
    void RebuildSettings();
    // The window opened with its pages reloaded; reset: the libraries'
    // pages refreshed and Apply disabled, else Apply enabled.
    void ShowSettings(bool reset);
    // The same at the first navigation item of the key's text (an unknown
    // text opens the window and changes no page).
    void ShowSettingsPage(const char16_t* key, bool reset);
    void SelectSettingsPage(int index);
    // 2130: a page changed a value.
    void MarkSettingsChanged();
    // 4128: a configuration plug-in added (0, 2) or removed (1).
    void OnConfigPlugin(uint64_t wParam, const std::string& name);
    void OnSettingsOk();
    void OnSettingsApply();
    void OnSettingsCancel();
    // The part of Apply after the skin's commit.
    void OnApplication();

    // --- the smaller commands ---
    void SwitchToBigDesktop();
    void SwitchToSmallDesktop();
    bool IsSmallDesktopInUse();
    bool IsBigDesktopInUse();
    void NotifyDesktopEngineer();
    void FeekBack();
    void OpenSupportSettings();
    void OnTimerProc();
    void OnLoginRefreshTimer();
    void OpenLibraryRefresh();
    void ShowUpdateCheckWindow(uint64_t wParam);
    void OnUpdateCheckDone();
    void ShowSearchBox();
    void OpenPluginManager(uint64_t code);
    void SaveServerConfigText(const std::string& text);
    void MarkLoginRequest(uint64_t wParam);
    void Relogin(uint64_t wParam);
    void SendPortToWisp();
    // WM_COPYDATA (wParam 0, dwData code, the narrow text) to KeldoWisp's
    // window when it is there.
    void SendCodeToWisp(uint64_t code, const std::string& text);
    void PostLiftStartLimit();
    void ActivateWisp();
    void OnCloudBackupCommand(uint32_t message, uint64_t wParam, int64_t lParam);
    // 2042: the skin folder in force from now on, previewed in KeldoWisp
    // and taken by the shell's open windows, under the image lock.
    void OnSkinChange(const std::string& folder);

private:
    friend class AssoFileHandOver;

    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

    void OnCopyData(uint64_t code, const gui::CopyDataStruct* data);
    // The settings window's painting and mouse.
    void PaintSettings();
    void OnSettingsLButtonDown(gui::Point p);
    void OnSettingsMouseMove(uint64_t keys, gui::Point p);
    void OnSettingsLButtonUp(gui::Point p);
    // Steps 3 to 7 of OK (Apply's too).
    void SaveSettings();
    void HideSettingsPage(const StdString& text);
    void ShowSettingsPageWindow(const StdString& text);
    // The navigation items of the pages and interfaces, in page order.
    void FillNaviItems();
    void ComputeSettingsGeometry();
    // The settings window's rectangle of the hit test order (close, OK,
    // Cancel, Apply, navigation items) holding the point: 0 close, 1 OK,
    // 2 Cancel, 3 Apply, 4 + k navigation item k; -1 for none.
    int SettingsHit(gui::Point p) const;
    void InvalidateSettingsRect(const gui::Rect& rect);
    void OnMessageRecord(uint64_t code, uint64_t dwData, const std::string& bytes);
    void OnLoadStep(uint64_t kind, int64_t count);
    void CreateMessageManagerWindow();
    void OnDesktopSwitch(bool toBig);
    void SwitchDesktop(bool toBig);
    // The login window launched here to the front (restored, top-most, then
    // not, foreground).
    void BringLoginToFront();
    // The question before the plug-in manager opens: true for yes.
    bool ConfirmPluginManager();
    // Hides the confirmation prompt, which ends its modal loop.
    void EndPrompts();
    void RegisterSmallDesktop();
    void RegisterLargeDesktop(gui::WindowHandle desktop);
    void OnGuideAsksLogin(int64_t lParam);
    void SetPushTimer(uint64_t hours);
    void OnTimer(uint64_t id);
    void OnDestroy();
    void OpenToolUrl(const std::string& text);
    void SendWispSettings();
    void StartSplashThread();
    // Ends the splash's dialog; with wait also waits for its thread and
    // lets the object go.
    void EndSplash(bool wait);
    void StartServerFromSplash();
    void StartWatchThread();
    unsigned int WatchServer(const std::shared_ptr<HEvent>& stop);
    void MonitorExit(const std::shared_ptr<HEvent>& exitEvent);
    void StopWorkers();
    void TerminateWatchThread();
    void TerminateGuideWaitThread();
    unsigned int WaitForGuide(std::shared_ptr<plat::ChildProcess> guide);
    void RemoveTrayIcon();
    void FillTrayRecord();

    // A box on this thread that keeps the dialog's loop running until it is
    // answered (as a box owned by the window does); 0 when the shell's end
    // was asked for meanwhile (the box is closed then).
    int RunBox(const StdString& text, const StdString& caption, unsigned int style);
    // A box with the text of the key, the error number after it.
    void ShowErrorBox(const char16_t* key, int error);
    // Waits on the main thread while answering what is sent to it; false
    // when the shell's end was asked for meanwhile.
    bool Pause(int ms);
    // Waits until the thread's code has returned, at most timeoutMs
    // (negative: no limit), answering sends meanwhile.
    static bool WaitForReturn(const HThread::Handle& thread, int timeoutMs);
    StdString Text(const char16_t* key) const;
    std::string Token() const;

    GlobalFun* m_pGlobal = nullptr;
    gui::WindowHandle m_hWnd = 0;
    plat::NamedMutex* m_hInstanceMutex = nullptr;
    gui::NotifyIconData m_nid;
    std::unique_ptr<gui::Image> m_hTrayIcon;
    std::unique_ptr<gui::Image> m_hBigIcon;
    std::unique_ptr<gui::Image> m_hSmallIcon;
    HThread::Handle m_hWatchThread;
    std::shared_ptr<HEvent> m_hWatchStop;
    LibraryProgress m_progress;
    std::unique_ptr<DlgLogin> m_pDlgLogin;
    std::unique_ptr<DlgSplash> m_pSplash;
    // Joined, not merely waited for: see EndSplash.
    std::thread m_splashThread;
    std::atomic<bool> m_bSplashReturned{false};
    std::unique_ptr<DlgMsgRemind> m_pDlgMsgRemind;
    std::unique_ptr<DlgCheck> m_pDlgCheck;
    std::unique_ptr<DlgAbout> m_pDlgAbout;
    std::unique_ptr<DlgSearchBack> m_pSearchBox;
    std::unique_ptr<DlgCloudBackup> m_pDlgCloudBackup;
    std::unique_ptr<DlgMsgManager> m_pDlgMsgManager;
    std::unique_ptr<DlgPluginManager> m_pDlgPluginManager;
    std::unique_ptr<DlgTrayMenu> m_pDlgTrayMenu;
    std::unique_ptr<DlgYesOrNoPrompt> m_pDlgConfirm;
    bool m_bMiniDesktopPresent = false;
    bool m_bExiting = false;
    bool m_bAutoRunStart = false;
    bool m_bQuietStart = false;
    int m_nRestartCount = 0;
    bool m_bOpenedWithPackage = false;
    bool m_bGuidePending = false;
    std::atomic<bool> m_bContinuationDone{false};  // read by the wait for the guide
    bool m_bServerStarted = false;
    bool m_bShowGuideItem = true;
    bool m_bSplashReady = false;  // the splash sent 2032
    bool m_bSplashEnded = false;
    bool m_bInSplashReady = false;  // the handler of 2032 runs
    std::shared_ptr<plat::ChildProcess> m_hGuideProcess;
    HThread::Handle m_hGuideWaitThread;
    HThread::Handle m_hSupportCheckThread;  // not waited for; stopped as the object goes
    std::shared_ptr<HEvent> m_hExitEvent;
    bool m_bLoginLaunching = false;
    bool m_bAboutOpen = false;
    bool m_bUpdateCheckShown = false;
    uint32_t m_nPushIntervalMs = 0;
    uint32_t m_uTaskbarCreated = 0;
    plat::SessionEndWatcher m_sessionEnd;
    // The windows' pictures while a skin change reloads them.
    std::recursive_mutex m_imageLock;

    // The settings window.
    struct NaviItem {
        int index = 0;
        StdString text;
        gui::Rect rect;
    };
    std::unique_ptr<DlgBaseSetting> m_pBaseSetting;
    std::unique_ptr<DlgPathSetting> m_pPathSetting;
    std::unique_ptr<DlgSkinSetting> m_pSkinSetting;
    std::map<StdString, DlgBaseChild*> m_mapPages;
    std::vector<StdString> m_vtConfigInterfaces;
    std::vector<NaviItem> m_vtNaviItems;
    int m_nCurNaviItem = 0;
    bool m_bApplyEnabled = false;
    bool m_bCloseHover = false;
    bool m_bOkHover = false;
    bool m_bCancelHover = false;
    bool m_bApplyHover = false;
    gui::Point m_ptDown{-1, -1};
    bool m_bSettingsShown = false;
    std::unique_ptr<gui::Image> m_imgSetTitle;
    std::unique_ptr<gui::Image> m_imgSetClose;
    std::unique_ptr<gui::Image> m_imgNaviBkg;
    std::unique_ptr<gui::Image> m_imgNaviMark;
    std::unique_ptr<gui::Image> m_imgButton;
    std::unique_ptr<gui::Image> m_imgButtonDisabled;
    std::unique_ptr<gui::Image> m_imgButtonHover;
    std::unique_ptr<gui::Image> m_imgNaviSelected;
    std::unique_ptr<gui::Image> m_imgSetBackground;
    uint32_t m_naviTextColor = 0;
    std::unique_ptr<gui::Font> m_fontSetting;
    std::unique_ptr<gui::Font> m_fontNaviSelected;
    const gui::Cursor* m_hHandCursor = nullptr;
    gui::Rect m_rcTitle, m_rcClose, m_rcNavi, m_rcPage, m_rcOk, m_rcCancel, m_rcApply;

    // The box the exit question shows while it is open.
    std::shared_ptr<plat::PendingBox> m_openBox;
    // Boxes other threads wait for, closed when the shell ends.
    std::mutex m_boxLock;
    std::vector<std::shared_ptr<plat::PendingBox>> m_threadBoxes;

    // The end of the shell and the stop sequence.
    std::atomic<bool> m_bExitRequested{false};
    std::atomic<int> m_nExitCode{0};
    std::atomic<bool> m_bShutDownStarted{false};
    bool m_bDialogEnded = false;  // the main thread's own
    std::mutex m_threadLock;  // the thread handles that other threads start
    std::vector<HThread::Handle> m_stoppedThreads;
    // Each resource CloseAll releases, claimed by the first who releases it.
    std::atomic<bool> m_bCompanionsClosed{false};
    std::atomic<bool> m_bLoginThreadsClosed{false};
    std::atomic<bool> m_bSearchBoxClosed{false};
    std::atomic<bool> m_bServerStopped{false};
    std::atomic<bool> m_bMutexClosed{false};

    // The tray icon: added (a host holds or held it), wanted again on the
    // next "TaskbarCreated", failed adds in a row, removed for good.
    mutable std::mutex m_trayLock;
    bool m_bTrayAdded = false;
    bool m_bTrayWanted = false;
    bool m_bTrayClosed = false;
    int m_nTrayFailures = 0;
};

// The request for the file's hand-over ("GET /loadAssoLib.cgi?file=" and
// the path URL-encoded), sent by the dialog.
void AddAssociateFile(DlgMain* dialog, const StdString& path);
