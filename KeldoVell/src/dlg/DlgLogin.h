// The login to the maker's online services: one object per process, made
// by the main dialog with its own window and kept until it goes. Its window
// is a modal dialog (template 1600) painted by the object itself: the
// background, the buttons and the check boxes are pictures (the skin's
// "Login", "LoginProxy" and "BtnClose" when it has them, else the
// program's own), the labels transparent statics. It offers the remembered
// accounts with their remember-password and automatic-login boxes, a proxy
// panel with three proxy kinds, links to register, to a forgotten password
// and to the proxy help, a lock-out countdown after too many failed portal
// logins, and a silent mode that never shows the window until the main
// dialog does.
//
// One attempt runs on a worker thread: a portal logout and login, then a
// verification request (VerifyAccountEx). Success (30) saves the account
// and the proxy settings in the account library, ends the dialog and runs
// the after-login steps; any other code is shown as a message. Enter while
// an attempt runs cancels it; every start and cancel takes a new attempt
// token, and a worker whose token is no longer current drops its result.
// Closing stops waiting for an attempt (the connection's abort flag).
//
// Threads: the dialog runs on the thread that calls ShowModal (the main
// dialog's). The automatic-login thread only decides and asks that thread
// to run the login operation (a posted message): the prompt and the boxes
// belong there. The worker and the wait animation run on threads of their
// own; the fields they write are atomics, or taken under m_fieldLock.
//
// The named events "check_login_mutex" and "check_close_mutex" are made by
// the constructor; when the main dialog asked for it (SetSignalOnClose) the
// close sets one of them: the login event after a successful login, the
// close event otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeldoVell/src/dto/ProxyData.h"
#include "KeldoVell/src/dto/UserDataRecord.h"
#include "platform/NamedEvent.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"
#include "utils/task/HEvent.h"
#include "utils/task/HThread.h"

class GlobalFun;
class KeldoNetworkPromptDlg;
class WinInetConnect;
struct LoginRequest;
namespace gui {
class Canvas;
class Cursor;
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

class DlgLogin {
public:
    // The controls of the dialog.
    enum ControlId : int {
        IDC_COMBO_USERNAME = 1604,
        IDC_EDIT_PASSWORD = 1612,
        IDC_STATIC_ACCOUNT = 1618,
        IDC_STATIC_PASSWORD = 1619,
        IDC_STATIC_REGISTER = 1603,
        IDC_STATIC_FORGETPWD = 1606,
        IDC_STATIC_REMEMBERPWD = 1130,
        IDC_STATIC_AUTOLOGIN = 1131,
        IDC_STATIC_NETSETTING = 1626,
        IDC_STATIC_HOWSET = 1136,
        IDC_STATIC_MESSAGE = 1627,
        IDC_COMBO_PROXYTYPE = 1605,
        IDC_EDIT_PROXYADDR = 1613,
        IDC_EDIT_PROXYPORT = 1614,
        IDC_EDIT_PROXYUSER = 1615,
        IDC_EDIT_PROXYPWD = 1616,
        IDC_STATIC_HTTPTYPE = 1621,
        IDC_STATIC_ADDRESS = 1623,
        IDC_STATIC_PORT = 1622,
        IDC_STATIC_PROXYUSER = 1624,
        IDC_STATIC_PROXYPWD = 1625,
        IDC_BUTTON_UNUSED = 1611,
        IDC_GROUP_UNUSED = 1620,
        IDC_STATIC_UNUSED1 = 1116,
        IDC_STATIC_UNUSED2 = 1117,
    };
    static constexpr int kDialogId = 1600;
    // The worker's failed attempt (wParam the result code).
    static constexpr uint32_t WM_LOGIN_FAILED = 2324;
    // The automatic-login thread asks for the login operation.
    static constexpr uint32_t WM_LOGIN_AUTO = 0x0400 + 2325;
    // The online result codes.
    static constexpr uint8_t kSuccess = 30;
    static constexpr uint8_t kSendFailed = 4;
    static constexpr uint8_t kNameOrPassword = 9;
    // The verification reply the project keeps at most.
    static constexpr size_t kMaxVerifyReplyBytes = 64u << 20;

    // owner: the shell's main window; global: the texts and folders (null
    // takes GlobalFun's own).
    explicit DlgLogin(gui::WindowHandle owner, GlobalFun* global = nullptr);
    ~DlgLogin();
    DlgLogin(const DlgLogin&) = delete;
    DlgLogin& operator=(const DlgLogin&) = delete;

    // Posts 4126 (wParam 0) to the owner, runs the dialog modally over it
    // (null allowed), then posts 4127 to it; returns when the dialog ends.
    void ShowModal(gui::WindowHandle owner);
    // A login succeeded in this process, or the shell counts one (an earlier
    // login before a restart for a new login).
    bool IsLogin() const;
    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }
    void SetSignalOnClose() { m_bSignalOnClose = true; }
    void SetAccountInfoOnly(bool accountInfoOnly) { m_bAccountInfoOnly = accountInfoOnly; }
    // True while no login succeeded in this process (GlobalFun's flag) and
    // no account-info-only login did; otherwise the login is taken as made
    // (IsLogin), the failure count cleared, and false.
    bool NeedsLogin();
    // The close operation (a no-op without a window).
    void Close();
    // The dialog window while it exists, else 0.
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    // One login attempt with the typed fields: the portal logout and login,
    // then the verification request. 30 for success, else a failure code.
    uint8_t VerifyAccountEx();
    // The verification reply on conn: its head checked, "ErrStr", then the
    // body (at most kMaxVerifyReplyBytes) read into body.
    static uint8_t GetLoginData(WinInetConnect& conn, std::string& body);
    // Waits for the threads the dialog started (the shell's end).
    void StopWorkers();
    // The skin changed: its three pictures and the text colour are read
    // again, and an open dialog is redrawn (on the dialog's thread).
    void OnSkinChanged();

    // --- rules of the dialog, for its tests ---
    // The text key of a result code.
    static const char16_t* ResultTextKey(uint8_t code);
    // The lock-out's seconds e milliseconds after the portal's failure
    // report: ceil((5000 - e) / 1000) for 1 <= e <= 4999, else 0.
    static int CountdownSeconds(int64_t elapsedMs);
    // The message rectangle's top for a text of that width in the label
    // font (and its bottom, 0 when none is set).
    static int MessageTop(int textWidth, bool errorShown, int* bottom = nullptr);
    // The desktop proxy's text after the "http=" rule.
    static std::string ApplyHttpRule(const std::string& proxy);
    // Tests only: the typed fields VerifyAccountEx takes (narrow account
    // library text) and the verification address of the texts.
    void SetTypedForTest(const std::string& user, const std::string& password, int proxyType,
                         const std::string& proxyAddr, int proxyPort, const std::string& proxyUser,
                         const std::string& proxyPassword);
    // What the dialog showed at a paint: the login button's text, the
    // detailed message as its text is written (a backslash and an n at each
    // line break) and its link, and the message label's text while the
    // label is shown. The observer (the tests' host program) is called on
    // the dialog's thread after each paint of a dialog that is not silent.
    struct ShownTexts {
        StdString button;
        StdString detail;
        StdString link;
        StdString message;
    };
    void SetShownObserver(std::function<void(const ShownTexts&)> observer) { m_shownObserver = std::move(observer); }
    int GetPortalFailCount() const { return m_nPortalFailCount; }
    int GetFailCount() const { return m_nFailCount; }
    int64_t GetLastFailTime() const { return m_llLastFailTime; }
    bool IsAccountExpired() const { return m_bAccountExpired != 0; }
    bool IsUseProxy() const { return m_bUseProxy; }

    // --- the steps after a login and the server's refreshes ---
    // The account name to the desktop window (copy-data 1), which comes to
    // the front; logged when there is no login or no desktop.
    void SendLoginToDesktop();
    // One raw request to KeldoHS each (the reply is not read): true when it
    // was sent.
    bool RefreshHSProductName();
    bool RefreshHSData();
    bool RefreshHSOnlineOnly();
    bool RefreshHSAccountInfo();
    // The user's upgrade check while logged in.
    void StartUpgradeCheck();
    // A login in force at the shell's start: the other programs told (the
    // message host, the engineer check) and the login-done mark set, on the
    // main dialog's thread; then, on a thread of its own, KeldoHS told and
    // the after-login jobs started (an automatic start's deferral kept).
    void RunAfterLoginSteps();
    void RunBackgroundSteps();
    // The deferred part after an automatic start (the main dialog's 6125
    // timer, after RefreshHSData): the three jobs and the other programs told.
    void RunRefreshSteps();
    void MarkModalDone();
    // The three jobs, one thread each; a job whose thread still runs is not
    // started again.
    void UpdateProductName();
    void UpdateUpgrade();
    void UpdatePubilcInterface();
    // Downloads url through the download engine into folder as
    // downloadName and turns its item elements into the lines of
    // targetName there ("name=URL\n", written whole); false when the task
    // is lost or fails (its file deleted). A download that is no XML leaves
    // the target as it was (true).
    bool RequestServerData(const std::string& url, const std::string& folder, const std::string& downloadName,
                           const std::string& targetName);
    // The lines of the item list's items (outside input: items that would
    // add lines of their own, or whose URL is no http or https address,
    // are left out and logged); false when the text is no XML.
    static bool ItemLines(const std::string& xml, std::string& lines);
    // The account's confirmation of the network prompt (loginstate.xml).
    std::string ReadConfirmState(const std::string& user) const;
    void WriteConfirmState(const std::string& user, const std::string& state) const;
    // Tests only: the update run of the upgrade program (forced flag in,
    // result out) in place of the real one.
    void SetAutoUpgradeForTest(std::function<bool(bool)> run) { m_autoUpgradeForTest = std::move(run); }
    void SetManualUpgradeCheck(bool manual) { m_bManualUpgradeCheck = manual; }
    void SetNoUpgradeRestart(bool noRestart) { m_bNoUpgradeRestart = noRestart; }

private:
    enum class Area { kNone, kRegister, kForgetPwd, kHowSet, kClose, kLogin, kNetToggle, kRemember, kAutoLogin, kLink };
    struct Token {
        uint32_t tick = 0;
        int32_t seq = 0;
    };

    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    static gui::DialogTemplate Template(const StdString& title);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);

    // DlgLogin.cpp: start, layout, pictures.
    void OnInitDialog();
    void LoadImages();
    void LoadSkinImages();
    void PlaceControls();
    void SetRegion();
    void FitLabelToText(int id);
    StdString Text(const char16_t* key) const;
    std::string SysText(const StdString& text) const;
    void AutoLoginThread();

    // DlgLoginAttempt.cpp: the login operation and its worker.
    void OnLogin();
    bool ReadControls();
    void CancelAttempt();
    bool AskNetworkPrompt();
    void StartAttempt();
    Token NewToken();
    bool IsCurrent(const Token& token);
    void Worker(Token token, std::shared_ptr<std::atomic<bool>> abort);
    uint8_t VerifyAccountExWith(const std::atomic<bool>* abort);
    // The typed account and proxy; the proxy type is the result.
    int32_t FillLoginRequest(LoginRequest& request);
    bool PauseAttempt(const std::atomic<bool>& abort, int ms);
    void SaveAfterLogin();
    void AnimationThread();
    void StopAnimation();
    void OnSetPwdFocus(uint8_t code);
    int CurrentCountdown() const;
    void CloseOperation();
    void EndDialogOnce(int64_t result);
    int RunBox(const StdString& text, const StdString& caption);
    void LockControls(bool locked);
    void JoinFinishedThreads(bool all);

    // DlgLoginAccounts.cpp: accounts and proxy settings.
    void ReadAccountsAndProxy();
    void InitUserControl();
    void UserUI();
    void LoadAccount(const std::string& name);
    void FillProxyPanel();
    void OnNetSeting();
    void ApplyProxyRules();
    void OnProxyTypeChanged();
    std::string ReadRegedit();

    // DlgLoginPaint.cpp: painting, colours, the mouse.
    void OnPaint();
    void PaintLoginButton(gui::Canvas& canvas);
    void PaintDetailedMessage(gui::Canvas& canvas);
    StdString LoginButtonText();
    int64_t OnCtlColorStatic(uint64_t wParam, int64_t lParam);
    Area AreaAt(gui::Point client) const;
    gui::Rect ControlRect(int id) const;
    gui::Rect CheckArea(bool autoLogin) const;
    gui::Rect NetToggleRect() const;
    void OnMouseMove(gui::Point client);
    void OnLButtonDown(gui::Point client);
    void OnLButtonUp(gui::Point client);
    bool OnSetCursor();
    void Act(Area area);
    void OpenProxyHelp();
    void OpenLink(const StdString& url);
    void InvalidateCheckBoxes();
    void InvalidateMessageAndButton();

    // DlgLoginAfterLogin.cpp: the steps after a login.
    void RunAfterLoginSequence();
    // KeldoHS told of the login and the three jobs started, or for an
    // automatic start only the online state and the rest left to 6125.
    void RefreshAfterLogin();
    void StartAfterLoginJobs();
    // fromTimer: the deferred call of an automatic start.
    void NotifyOtherPrograms(bool fromTimer = false);
    bool IsDeferredStart();
    void SendLoginToMsgManager();
    void SendOnlineToMsgManager();
    void CheckEngineer();
    bool SendRawRequest(const std::string& path, const char* failLine);
    void RegisterPeriodicMessage(uint32_t message);
    // DlgLoginJobs.cpp: the three jobs.
    void UpdateProductNameProc();
    void MonitorUpgradeDlg();
    void UpgradeAutoUpProc();
    void UpdatePubilcInterfaceProc();
    bool IsUpgradeRunning() const;
    static bool IsUpgradeWindowOpen();
    // Sleeps ms unless the shell's end comes first (false then).
    bool JobPause(int ms);
    void StopJobs();

    // --- in the order of the system's record ---
    std::atomic<uint32_t> m_dwAttemptTick{0};
    std::atomic<int32_t> m_nAttemptSeq{0};
    HEvent m_hAnimStop{true, false};
    std::atomic<bool> m_bNoUpgradeRestart{false};
    int32_t m_nMaxFailCount = 5;
    std::atomic<int32_t> m_nFailCount{0};
    std::atomic<int64_t> m_llLastFailTime{0};
    std::atomic<int32_t> m_nPortalFailCount{-1};
    std::atomic<int32_t> m_bAccountExpired{0};
    std::atomic<gui::WindowHandle> m_hWnd{0};
    gui::WindowHandle m_hOwner = 0;
    bool m_bProxyPanel = false;
    std::vector<std::string> m_vtUserNames;
    UserDataRecord m_userData;
    ProxyData m_proxyData;
    int32_t m_nWidth = 0;
    int32_t m_nHeightSmall = 0;
    int32_t m_nHeightLarge = 0;
    // The typed fields (narrow account library text), under m_fieldLock:
    // the worker reads them.
    std::string m_strUserName;
    std::string m_strPassword;
    int32_t m_nProxyType = 0;
    std::string m_strProxyAddr;
    int32_t m_nProxyPort = 80;
    std::string m_strProxyUser;
    std::string m_strProxyPassword;
    std::atomic<bool> m_bLogin{false};
    std::atomic<bool> m_bUseProxy{false};
    std::atomic<bool> m_bSilent{false};
    std::string m_strVerifyUrl;
    std::atomic<bool> m_bLogging{false};
    std::atomic<bool> m_bMsgIcon{false};
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bAutoLogin{false};
    std::atomic<bool> m_bRememberPwd{false};
    bool m_bCloseHover = false;
    bool m_bLoginHover = false;
    std::atomic<bool> m_bAccountInfoOnly{false};
    std::atomic<bool> m_bAccountInfoDone{false};
    std::atomic<bool> m_bManualUpgradeCheck{false};
    std::atomic<bool> m_bErrorShown{false};
    plat::NamedEvent m_hLoginEvent;
    plat::NamedEvent m_hCloseEvent;
    std::atomic<bool> m_bSignalOnClose{false};
    std::unique_ptr<KeldoNetworkPromptDlg> m_pPromptDlg;
    std::atomic<bool> m_bSucceeded{false};
    // Fonts, colours and the hand cursor.
    std::unique_ptr<gui::Font> m_labelFont;    // 12 pixels
    std::unique_ptr<gui::Font> m_messageFont;  // 13 pixels, the detailed message
    std::unique_ptr<gui::Font> m_linkFont;     // 13 pixels, underlined
    gui::Color m_penColor;
    gui::Color m_brushColor;
    const gui::Cursor* m_hHandCursor = nullptr;
    gui::Color m_textColor;
    // Pictures.
    std::unique_ptr<gui::Image> m_imgBack;
    std::unique_ptr<gui::Image> m_imgBackProxy;
    std::unique_ptr<gui::Image> m_imgClose;
    std::unique_ptr<gui::Image> m_imgLogin;
    std::unique_ptr<gui::Image> m_imgLoginBusy;
    std::unique_ptr<gui::Image> m_imgLoginHover;
    std::unique_ptr<gui::Image> m_imgCheckOn;
    std::unique_ptr<gui::Image> m_imgCheckOff;
    std::unique_ptr<gui::Image> m_imgNetOpen;
    std::unique_ptr<gui::Image> m_imgNetClosed;
    std::unique_ptr<gui::Image> m_imgMsgIcon;
    std::unique_ptr<gui::Image> m_imgWait;  // the wait animation's frames
    std::atomic<int> m_nWaitFrame{0};
    std::atomic<bool> m_bWaitShown{false};
    // Threads: the automatic login of this showing; the workers and
    // animations of the attempts, each with its end mark.
    std::thread m_autoLoginThread;
    struct AttemptThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<AttemptThread> m_attemptThreads;
    std::shared_ptr<std::atomic<bool>> m_pAbort;  // the running attempt's
    // Rectangles (client pixels).
    gui::Rect m_rcClose;
    gui::Rect m_rcLogin;
    gui::Rect m_rcMessage;
    gui::Rect m_rcMessageLink;
    Area m_pressed = Area::kNone;

    GlobalFun* m_pGlobal;
    std::mutex m_fieldLock;
    std::mutex m_tokenLock;
    // The window of this showing: m_hWnd goes with a successful login
    // before the window does.
    std::atomic<gui::WindowHandle> m_hShowing{0};
    std::atomic<bool> m_bEnded{true};  // this showing's dialog has ended
    bool m_bClosedOnce = true;  // this showing's close operation ran
    ShownTexts m_shown;
    std::function<void(const ShownTexts&)> m_shownObserver;
    // The job threads (each checked through its handle), their lock and
    // the shell's end that stops their waits.
    std::mutex m_jobLock;
    HThread::Handle m_hUpgradeThread;
    HThread::Handle m_hProductNameThread;
    HThread::Handle m_hMonitorThread;
    HThread::Handle m_hPublicThread;
    HEvent m_hJobStop{true, false};
    std::function<bool(bool)> m_autoUpgradeForTest;
};
