// The login operation of the dialog, its attempts on a worker thread, the
// wait animation, the failed attempt's message, the lock-out countdown and
// the close operation.
#include <chrono>
#include <ctime>

#include "KeldoVell/src/dao/Connect24HourDao.h"
#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/KeldoNetworkPromptDlg.h"
#include "KeldoVell/src/dto/LoginRequest.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/MsgLoginMarker.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "ui/HtmlWindow.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kAttemptSource[] = "src/dlg/DlgLoginAttempt.cpp";

// The steady clock does not jump when the system time is set. Cut to 32 bits, the tick wraps after
// about 49.7 days, which does no harm because ticks are compared for equality only, together with
// a sequence number.
uint32_t AttemptTick() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void AttemptSleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// --- the rules ---

int DlgLogin::CountdownSeconds(int64_t elapsedMs) {
    // Zero means no lock-out. A last failure that lies ahead of the current time gives a negative
    // elapsed time and so also ends here.
    if (elapsedMs < 1 || elapsedMs > 4999) return 0;
    // Rounds up to whole seconds, so the result stays within 1 to 5: 1 ms elapsed gives 5998 /
    // 1000 = 5, and 4999 ms gives 1000 / 1000 = 1.
    return static_cast<int>((5000 - elapsedMs + 999) / 1000);
}

// Text up to 320 wide sits at 62. Wider text starts higher: at 46 in the label, or at 52 when the
// detailed error is painted. Only that last case sets *bottom, to 72; a 0 there tells the caller
// to keep its own bottom. The pointer may be null.
int DlgLogin::MessageTop(int textWidth, bool errorShown, int* bottom) {
    if (bottom) *bottom = 0;
    if (textWidth <= 320) return 62;
    if (!errorShown) return 46;
    if (bottom) *bottom = 72;
    return 52;
}

// The lock-out runs out by time alone, as the failure count is not lowered here. With the count at
// its limit and 1500 ms since the last failure the answer is (3500 + 999) / 1000 = 4. Worker
// clears both values after a successful login.
int DlgLogin::CurrentCountdown() const {
    if (m_nFailCount < m_nMaxFailCount) return 0;
    return CountdownSeconds(MsSince1970() - m_llLastFailTime);
}

// --- the login operation ---

void DlgLogin::OnLogin() {
    // 1., 2.
    if (!ReadControls()) return;
    // 3.
    if (m_bLogging) {
        // The login button doubles as the cancel button while an attempt runs, so this call gives
        // the attempt up instead of starting a second one.
        CancelAttempt();
        return;
    }
    // 4.
    if (!m_bAutoLogin && !AskNetworkPrompt()) return;
    // 5.
    StartAttempt();
}

// Copies the controls into the fields and checks that a name and a password are there. A false
// result means the user has already been told by a message box, so the caller just returns.
bool DlgLogin::ReadControls() {
    const gui::WindowHandle hwnd = m_hWnd;
    auto text = [hwnd](int id) {
        std::string t = WideToGbk(gui::GetDlgItemText(hwnd, id));
        return t;
    };
    std::string user = text(IDC_COMBO_USERNAME), password = text(IDC_EDIT_PASSWORD);
    StrTrim(user);
    StrTrim(password);
    const int64_t type = gui::SendDlgItemMessage(hwnd, IDC_COMBO_PROXYTYPE, gui::CB_GETCURSEL, 0, 0);
    {
        // The worker thread reads these fields under the same lock in SaveAfterLogin. Assigning
        // them in one locked block keeps it from seeing a new name with an old password.
        std::lock_guard<std::mutex> g(m_fieldLock);
        m_strUserName = user;
        m_strPassword = password;
        // CB_GETCURSEL answers a negative value when nothing is selected; the first entry, 0, is
        // taken then.
        m_nProxyType = type < 0 ? 0 : static_cast<int32_t>(type);
        m_strProxyAddr = text(IDC_EDIT_PROXYADDR);
        m_nProxyPort = gui::GetDlgItemText(hwnd, IDC_EDIT_PROXYPORT).ToInt(0);
        m_strProxyUser = text(IDC_EDIT_PROXYUSER);
        m_strProxyPassword = text(IDC_EDIT_PROXYPWD);
    }
    m_bErrorShown = false;
    // The name is checked first, so with both boxes blank only the message about the name appears.
    const char16_t* blank = user.empty() ? u"LoginDlg.msgbox.username.blank"
                                         : (password.empty() ? u"LoginDlg.msgbox.inputpassword" : nullptr);
    if (!blank) return true;
    // The field lock is released by now. The dialog's loop runs on under the box, and a handler on
    // this same thread that took the non-recursive mutex again would deadlock.
    RunBox(Text(blank), Text(u"LoginDlg.msgbox.title.passwordverify"));
    return false;
}

// Gives the attempt up without waiting for its thread. The new token makes Worker drop its result,
// the flag cuts its pauses short, and the thread itself stays in m_attemptThreads until
// JoinFinishedThreads collects it.
void DlgLogin::CancelAttempt() {
    NewToken();
    if (m_pAbort) *m_pAbort = true;
    StopAnimation();
    m_bLogging = false;
    InvalidateMessageAndButton();
    gui::SetDlgItemText(m_hWnd, IDC_STATIC_MESSAGE, StdString());
    LockControls(false);
}

// True when the attempt may start.
bool DlgLogin::AskNetworkPrompt() {
    // The name is copied so that the lock is not held while the prompt is open.
    std::string user;
    {
        std::lock_guard<std::mutex> g(m_fieldLock);
        user = m_strUserName;
    }
    // Only the stored word "false" skips the prompt for this user; a stored "true" still asks.
    if (ReadConfirmState(user) == "false") return true;
    if (!m_pPromptDlg) m_pPromptDlg = std::make_unique<KeldoNetworkPromptDlg>(m_hWnd, m_pGlobal);
    // A prompt left without confirming stops the login and writes nothing, so the next try asks
    // again.
    if (!m_pPromptDlg->Show(m_hWnd) || m_pPromptDlg->GetResult() != KeldoNetworkPromptDlg::kConfirmed) return false;
    if (m_pPromptDlg->IsChecked()) {
        // Automatic login needs the remembered password, so both are switched on together, as in
        // Act.
        m_bAutoLogin = true;
        m_bRememberPwd = true;
        WriteConfirmState(user, "true");
        gui::InvalidateRect(m_hWnd, nullptr, false);
    } else {
        WriteConfirmState(user, "false");
    }
    return true;
}

// Starts two threads, the animation and the worker. Each one sets its done flag as its last step,
// which lets JoinFinishedThreads tell finished threads from running ones without blocking.
void DlgLogin::StartAttempt() {
    JoinFinishedThreads(false);
    m_bLogging = true;
    m_bMsgIcon = true;
    m_bBusy = true;
    // An earlier cancel or failure may have left the event set; the new animation would then stop
    // after its first frame. The reset therefore comes before the thread is made.
    m_hAnimStop.Reset();
    auto animDone = std::make_shared<std::atomic<bool>>(false);
    m_attemptThreads.push_back({std::thread([this, animDone] {
                                    AnimationThread();
                                    *animDone = true;
                                }),
                                animDone});
    const gui::WindowHandle label = gui::GetDlgItem(m_hWnd, IDC_STATIC_MESSAGE);
    // The label lies 2 above m_rcMessage.top, here 58 for 60, the same offset that OnSetPwdFocus
    // uses.
    gui::MoveWindow(label, m_rcMessage.left, 58, 340, 40, true);
    m_rcMessage.top = 60;
    gui::SetWindowText(label, Text(u"LoginDlg.statictext.alarm.wait"));
    gui::ShowWindow(label, gui::SW_SHOWNA);
    LockControls(true);
    InvalidateMessageAndButton();
    // Token and abort flag belong to this one attempt and go to the thread by value. When a later
    // attempt replaces m_pAbort, the older thread still holds its own flag.
    const Token token = NewToken();
    m_pAbort = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> abort = m_pAbort;
    m_attemptThreads.push_back({std::thread([this, token, abort, done] {
                                    Worker(token, abort);
                                    *done = true;
                                }),
                                done});
}

// Each call outdates the tokens given out before. The sequence number tells apart two attempts
// begun within the same millisecond.
DlgLogin::Token DlgLogin::NewToken() {
    std::lock_guard<std::mutex> g(m_tokenLock);
    m_dwAttemptTick = AttemptTick();
    m_nAttemptSeq = m_nAttemptSeq + 1;
    return Token{m_dwAttemptTick, m_nAttemptSeq};
}

// The answer holds only for the moment of the call, since the dialog's thread can replace the pair
// at any time. Worker therefore asks again after each of its waits.
bool DlgLogin::IsCurrent(const Token& token) {
    std::lock_guard<std::mutex> g(m_tokenLock);
    return token.tick == m_dwAttemptTick && token.seq == m_nAttemptSeq;
}

// Sleeps ms unless the attempt is given up first (false then).
bool DlgLogin::PauseAttempt(const std::atomic<bool>& abort, int ms) {
    // Sleeping in slices of at most 50 ms lets a cancel be noticed soon. The last slice is
    // shortened: 120 ms becomes 50, 50 and 20.
    for (int slept = 0; slept < ms; slept += 50) {
        if (abort) return false;
        AttemptSleep(std::min(50, ms - slept));
    }
    // Catches a cancel that came during the last slice.
    return !abort;
}

// The body of one attempt: it verifies the account, then either records the login and ends the
// dialog, or reports the failure and drives the countdown. It runs beside the dialog's thread, so
// it checks its token before acting on anything that took time.
void DlgLogin::Worker(Token token, std::shared_ptr<std::atomic<bool>> abort) {
    // 1.
    if (!IsCurrent(token)) return;
    // The verification gets a raw pointer to the flag; the shared pointer held by this call keeps
    // the flag alive until it returns.
    const uint8_t result = VerifyAccountExWith(abort.get());
    // Even a successful result is dropped once the user has cancelled: nothing is saved and no
    // login is recorded.
    if (!IsCurrent(token)) {
        Log::Write(Log::kInfo, kAttemptSource, __LINE__, "DlgLogin: the result [%d] of an attempt given up is dropped",
                   result);
        return;
    }
    if (result == kSuccess) {
        // 2.
        Connect24HourDao::GetInstance()->Restart();
        {
            // The re-verification repeats this login.
            LoginRequest record;
            const int32_t proxyType = FillLoginRequest(record);
            TimeConnectDao::GetInstance()->SetLoginRecord(record, proxyType);
        }
        TimeConnectDao::GetInstance()->SetLoggedIn(true);
        CloudBackupManager::GetInstance()->SetLoggedIn();
        MsgLoginMarker::GetInstance()->Set(1);
        // Must come before the branch below, because the restart path returns early and would skip
        // the saving.
        SaveAfterLogin();
        // 3. A second login in this process restarts the shell.
        if (m_pGlobal->IsLoggedIn()) {
            gui::PostMessage(m_hOwner, WM_VELL_RESTART_RELOGIN, 0, 0);
            return;
        }
        // 4.
        m_bLogin = true;
        m_pGlobal->SetLoginDone();
        m_nFailCount = 0;
        m_llLastFailTime = 0;
        // Either branch runs on this thread before EndDialog, so the dialog stays open until that
        // work has returned.
        if (m_bAccountInfoOnly) {
            m_bAccountInfoDone = true;
            RefreshHSAccountInfo();
        } else {
            RunAfterLoginSequence();
        }
        // Set before the dialog ends, because CloseOperation reads it to choose which event to
        // signal.
        m_bSucceeded = true;
        // This thread and the dialog's own can both try to end the dialog. The exchange lets the
        // first one through and turns the other into a no-op.
        if (!m_bEnded.exchange(true)) gui::EndDialog(m_hShowing, gui::IDOK);
        m_hWnd = 0;
        NotifyOtherPrograms();
        return;
    }
    // 5.
    m_hAnimStop.Set();
    // Leaves the animation thread time to stop before the failure is shown. A cancel can fall into
    // this pause, hence the token check after it.
    AttemptSleep(100);
    if (!IsCurrent(token)) return;
    // Sent and not posted, so this thread waits until the dialog has handled the failure.
    // JoinFinishedThreads must therefore answer sends while it waits for workers.
    gui::SendMessage(m_hShowing, WM_LOGIN_FAILED, result, 0);
    const int countdown = CurrentCountdown();
    // The loop only asks for repaints; LoginButtonText works out the number from the time. One
    // round more than the countdown, six for 5, brings the plain button text back after the
    // lock-out ends.
    for (int i = 0; i < countdown + 1 && countdown > 0; ++i) {
        if (!PauseAttempt(*abort, 1000) || !IsCurrent(token)) return;
        gui::InvalidateRect(m_hShowing, &m_rcLogin, false);
    }
}

void DlgLogin::SaveAfterLogin() {
    UserDataRecord user;
    ProxyData proxy;
    {
        std::lock_guard<std::mutex> g(m_fieldLock);
        user.strUserName = m_strUserName;
        user.strPassword = m_strPassword;
        // Without a proxy in use, the record is saved with its default values and not with what
        // the proxy controls hold.
        if (m_bUseProxy) {
            proxy.nType = m_nProxyType;
            proxy.strAddress = m_strProxyAddr;
            proxy.nPort = m_nProxyPort;
            proxy.strUserName = m_strProxyUser;
            proxy.strPassword = m_strProxyPassword;
        }
    }
    user.bRememberPwd = m_bRememberPwd;
    user.bAutoLogin = m_bAutoLogin;
    user.llLastUse = static_cast<int64_t>(time(nullptr));
    // The library decides what it keeps of the passwords.
    UserUtils::SaveUserData(user);
    UserUtils::SaveProxyData(proxy);
    Log::Write(Log::kInfo, kAttemptSource, __LINE__, "DlgLogin: the account and the proxy settings were saved");
}

// --- the wait animation ---

void DlgLogin::AnimationThread() {
    const int frames = gui::GetImageFrameCount(m_imgWait.get());
    // A picture without frames ends the thread at once, which also keeps the modulo below from
    // dividing by zero.
    if (frames == 0) return;
    const std::vector<int>& delays = m_imgWait->FrameDelays();
    m_bWaitShown = true;
    for (int frame = 0;; frame = (frame + 1) % frames) {
        m_nWaitFrame = frame;
        gui::InvalidateRect(m_hShowing, nullptr, false);
        const int delay = static_cast<size_t>(frame) < delays.size() ? delays[static_cast<size_t>(frame)] : 0;
        // The wait for the stop event is also the frame's pause. A delay is multiplied by 10 to
        // get milliseconds, so 8 gives 80 ms; a missing or zero delay gives 100 ms.
        if (m_hAnimStop.Wait(delay > 0 ? delay * 10 : 100)) break;
    }
    // Cleared before the last repaint request, so that this paint leaves the picture out.
    m_bWaitShown = false;
    gui::InvalidateRect(m_hShowing, nullptr, false);
}

// Signals the thread and gives it 100 ms instead of joining it; the caller is held up that long.
// JoinFinishedThreads does the join later.
void DlgLogin::StopAnimation() {
    m_hAnimStop.Set();
    AttemptSleep(100);
}

// --- a failed attempt ---

void DlgLogin::OnSetPwdFocus(uint8_t code) {
    Log::Write(Log::kInfo, kAttemptSource, __LINE__, "DlgLogin: the attempt failed with [%d]", code);
    // 1. The dialog is idle again: the next Enter starts an attempt.
    m_bBusy = false;
    m_bLogging = false;
    gui::EnableWindow(gui::GetDlgItem(m_hWnd, IDC_COMBO_USERNAME), true);
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_PASSWORD, gui::EM_SETREADONLY, 0, 0);
    // Invalidates the message's old place before m_rcMessage moves below. The second call further
    // down covers the new place.
    InvalidateMessageAndButton();
    ApplyProxyRules();
    const gui::WindowHandle label = gui::GetDlgItem(m_hWnd, IDC_STATIC_MESSAGE);
    gui::ShowWindow(label, gui::SW_HIDE);
    // 2.
    const StdString text = Text(ResultTextKey(code));
    // Compares the resulting texts and not the codes, so each code that leads to this text gets
    // the detailed message.
    if (text == Text(u"LoginDlg.statictext.alarm.err.nameorpassword")) m_bErrorShown = true;
    // 3.
    const gui::Canvas& measure = gui::MeasuringCanvas();
    const int width = static_cast<int>(measure.MeasureText(text, *m_labelFont).width);
    int bottom = 0;
    m_rcMessage.top = MessageTop(width, m_bErrorShown, &bottom);
    if (bottom) m_rcMessage.bottom = bottom;
    gui::MoveWindow(label, m_rcMessage.left, m_rcMessage.top - 2, 340, 40, true);
    // 4.
    if (!m_bErrorShown) {
        // The label is used only when the detailed message is not painted; otherwise it stays
        // hidden and PaintDetailedMessage draws text and link in its place.
        gui::SetWindowText(label, text);
        gui::ShowWindow(label, gui::SW_SHOWNA);
    }
    InvalidateMessageAndButton();
    // 5.
    if (!gui::SetFocus(gui::GetDlgItem(m_hWnd, IDC_EDIT_PASSWORD)))
        Log::Write(Log::kError, kAttemptSource, __LINE__, "DlgLogin::OnSetPwdFocus: SetFocus returns NULL");
}

void DlgLogin::LockControls(bool locked) {
    gui::EnableWindow(gui::GetDlgItem(m_hWnd, IDC_COMBO_USERNAME), !locked);
    // Read-only and not disabled: a read-only edit box can keep the keyboard focus, a disabled one
    // cannot.
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_PASSWORD, gui::EM_SETREADONLY, locked ? 1 : 0, 0);
    for (int id : {IDC_COMBO_PROXYTYPE, IDC_EDIT_PROXYADDR, IDC_EDIT_PROXYPORT, IDC_EDIT_PROXYUSER, IDC_EDIT_PROXYPWD})
        gui::EnableWindow(gui::GetDlgItem(m_hWnd, id), !locked);
}

void DlgLogin::InvalidateMessageAndButton() {
    // The margin of 20 takes in the message icon, which OnPaint draws 16 to the left of the
    // rectangle.
    const gui::Rect message{m_rcMessage.left - 20, m_rcMessage.top - 2, m_rcMessage.right + 20,
                            m_rcMessage.bottom + 2};
    gui::InvalidateRect(m_hWnd, &message, false);
    gui::InvalidateRect(m_hWnd, &m_rcLogin, false);
}

// --- closing ---

void DlgLogin::CloseOperation() {
    // A second close does nothing, so the steps below, with their joins and pauses, run once.
    if (m_bClosedOnce) return;
    m_bClosedOnce = true;
    // 1.
    m_bErrorShown = false;
    if (m_autoLoginThread.joinable()) m_autoLoginThread.join();
    {
        std::lock_guard<std::mutex> g(m_tokenLock);
        // Outdates the running attempt's token without beginning a new one.
        m_dwAttemptTick = 0;
    }
    if (m_pAbort) *m_pAbort = true;
    StopAnimation();
    m_bBusy = false;
    m_bLogging = false;
    m_bCloseHover = false;
    // 2.
    EndDialogOnce(0);
    // 3.
    if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
        gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 1, 0);
    // 4.
    if (m_bSignalOnClose.exchange(false)) {
        // The waiting side learns from the event chosen here whether the dialog ended with a login
        // or was just closed. m_bSucceeded is therefore reset only afterwards.
        plat::NamedEvent& event = m_bSucceeded ? m_hLoginEvent : m_hCloseEvent;
        if (!event.Set()) Log::Write(Log::kError, kAttemptSource, __LINE__, "Set event [%s] failed", event.Name().c_str());
    }
    m_bSucceeded = false;
}

// The exchange comes first in the condition, so the dialog counts as ended even if no window was
// showing; later calls then do nothing.
void DlgLogin::EndDialogOnce(int64_t result) {
    if (!m_bEnded.exchange(true) && m_hShowing) gui::EndDialog(m_hShowing, result);
}

// A message box over the dialog, while the dialog's loop runs on.
int DlgLogin::RunBox(const StdString& text, const StdString& caption) {
    return RunBoxOverWindow(m_hWnd, caption, text, plat::kMbOk | plat::kMbIconWarning | plat::kMbTopmost);
}

// With all false it collects only the threads that are already done and does not wait for the
// others. With all true it first waits for every one of them, and the loop then empties the list.
void DlgLogin::JoinFinishedThreads(bool all) {
    if (all) {
        // A worker may be sending to this thread's dialog: answer it.
        gui::WaitWhileAnsweringSends([this] {
            for (const AttemptThread& t : m_attemptThreads)
                if (!*t.done) return false;
            return true;
        });
    }
    for (auto it = m_attemptThreads.begin(); it != m_attemptThreads.end();) {
        if (!*it->done) {
            ++it;
            continue;
        }
        // The done flag is the thread's last step, so this join returns almost at once. It may not
        // be left out: destroying a joinable std::thread terminates the program.
        if (it->thread.joinable()) it->thread.join();
        it = m_attemptThreads.erase(it);
    }
}

void DlgLogin::StopWorkers() {
    {
        std::lock_guard<std::mutex> g(m_tokenLock);
        m_dwAttemptTick = 0;
    }
    if (m_pAbort) *m_pAbort = true;
    // AnimationThread leaves its loop only through this event. Without it the wait for all threads
    // below would not end.
    m_hAnimStop.Set();
    if (m_autoLoginThread.joinable()) m_autoLoginThread.join();
    JoinFinishedThreads(true);
    // The attempts are over, so no job starts after this.
    StopJobs();
}
