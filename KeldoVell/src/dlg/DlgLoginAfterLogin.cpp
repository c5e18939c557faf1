// What the shell tells the rest of the system after a login: the account
// library's support states, the desktop window and the message host (the
// account by copy-data), KeldoHS (raw requests, the periodic messages), the
// configuration plug-ins, and the three after-login jobs. An automatic
// start at the session's start ("KeldoStart") with an automatic-login
// account tells KeldoHS only that the user is online and leaves the rest to
// the main dialog's 6125 timer. A login already in force when the shell
// starts (a relogin restart) is told the same way, without the dialog.
// Copy-data texts are the system code page's (UTF-8) without a terminator.
#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "utils/DownloadUtils.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kAfterLoginSource[] = "src/dlg/DlgLoginAfterLogin.cpp";
const char16_t kMsgManagerWindowClass[] = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";
const int kMsgManagerLooks = 3;
const int kMsgManagerLookMs = 500;
// Copy-data of the desktop window and the message host.
const uint64_t kDesktopLoginUser = 1;
const uint64_t kMsgManagerLogin = 2224;
const uint64_t kMsgManagerAccount = 6130;
const uint32_t kMsgManagerRefresh = 2240;
const char kEnterpriseSource[] = "enterprise";

// The account library's current account, as copy-data carries it.
std::string CurrentUserText() {
    return GbkToUtf8(UserUtils::GetCurUserName());
}

}  // namespace

// --- the sequence -------------------------------------------------------------

bool DlgLogin::IsDeferredStart() {
    std::string user;
    {
        std::lock_guard<std::mutex> g(m_fieldLock);
        user = m_strUserName;
    }
    return m_pGlobal->IsAutoRunStart() && UserUtils::GetAutoLoginByName(user);
}

void DlgLogin::RunAfterLoginSequence() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RunAfterLoginSequence");
    // 1.
    UserUtils::SaveSupportLoginNameState(UserUtils::GetCurUserName(), 1);
    UserUtils::SaveSingleSupportProxyState(UserUtils::GetProxyUrl(), UserUtils::GetProxyPort(), 1);
    // 2.
    SendLoginToDesktop();
    // 3.
    InitPluginsDao::GetInstance()->InitAllPluginsOnline();
    // 4.
    RefreshAfterLogin();
    // 5.
    gui::SendMessage(m_hOwner, WM_VELL_LOGGED_IN, 0, 0);
    gui::SendMessage(m_hOwner, WM_VELL_LOGGED_IN_AGAIN, 0, 0);
    // 6.
    if (!m_pGlobal->IsRunFromTempFolder() && !m_pGlobal->IsExeDirReadOnly())
        CPluginStatusDao::GetInstance()->RefreshAfterLogin();
}

void DlgLogin::RefreshAfterLogin() {
    if (IsDeferredStart()) {
        RefreshHSOnlineOnly();
        gui::PostMessage(m_hOwner, WM_VELL_LOGIN_REFRESH, 0, 0);
    } else {
        RefreshHSData();
        StartAfterLoginJobs();
    }
}

void DlgLogin::StartAfterLoginJobs() {
    UpdateProductName();
    UpdateUpgrade();
    UpdatePubilcInterface();
}

void DlgLogin::RunRefreshSteps() {
    StartAfterLoginJobs();
    NotifyOtherPrograms(true);
}

void DlgLogin::NotifyOtherPrograms(bool fromTimer) {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::NotifyOtherPrograms");
    if (m_bAccountInfoOnly) return;
    // Right after an automatic start's login the timer does this later.
    if (!fromTimer && IsDeferredStart()) return;
    SendLoginToMsgManager();
    SendOnlineToMsgManager();
    CheckEngineer();
}

void DlgLogin::SendLoginToDesktop() {
    if (!IsLogin()) {
        Log::Write(Log::kWarning, kAfterLoginSource, __LINE__, "Not login in yet");
        return;
    }
    const std::string user = CurrentUserText();
    const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
    if (!desktop) {
        Log::Write(Log::kWarning, kAfterLoginSource, __LINE__, "NO Desktop Window after Login");
        return;
    }
    plat::SendCopyData(desktop, 0, kDesktopLoginUser, user);
    plat::RaiseWindow(desktop);
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "Send Message To Desktop:%s", user.c_str());
}

void DlgLogin::SendLoginToMsgManager() {
    if (!IsLogin()) {
        Log::Write(Log::kWarning, kAfterLoginSource, __LINE__, "Not login in yet");
        return;
    }
    const std::string text = SysText(m_pGlobal->GetServerHost()) + ":" + std::to_string(m_pGlobal->GetHSPort());
    for (int look = 1; look <= kMsgManagerLooks; ++look) {
        if (const plat::WindowHandle manager = plat::FindWindow(kMsgManagerWindowClass, nullptr)) {
            plat::SendCopyData(manager, 0, kMsgManagerLogin, text);
            RegisterPeriodicMessage(kMsgManagerRefresh);
            return;
        }
        if (look < kMsgManagerLooks && !JobPause(kMsgManagerLookMs)) return;
    }
    Log::Write(Log::kWarning, kAfterLoginSource, __LINE__, "DlgLogin::SendLoginToMsgManager, no message manager window after login");
}

void DlgLogin::SendOnlineToMsgManager() {
    if (const plat::WindowHandle manager = plat::FindWindow(kMsgManagerWindowClass, nullptr))
        plat::SendCopyData(manager, 0, kMsgManagerAccount, CurrentUserText());
}

void DlgLogin::CheckEngineer() {
    if (m_pGlobal->GetVellSource() == kEnterpriseSource || !DownloadUtils::IsEngineer()) return;
    m_pGlobal->SetEngineerUser();
    if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
        gui::PostMessage(desktop, WM_DESKTOP_ENGINEER, 0, 0);
}

// --- requests to KeldoHS --------------------------------------------------------

bool DlgLogin::SendRawRequest(const std::string& path, const char* failLine) {
    SocketHandle s = kInvalidSocket;
    const bool sent = m_pGlobal->SendRequestToHS(s, "GET " + path + " HTTP/1.0\r\n\r\n");
    // The reply is not read.
    if (s != kInvalidSocket) HSocket::CloseSocket(s);
    if (!sent) Log::Write(Log::kError, kAfterLoginSource, __LINE__, "%s", failLine);
    return sent;
}

bool DlgLogin::RefreshHSData() {
    return SendRawRequest("/refreshData.cgi?action=online", "[DlgLogin::RefreshHSData]: Send request to HS is failed");
}

bool DlgLogin::RefreshHSOnlineOnly() {
    return SendRawRequest("/refreshData.cgi?action=online_only", "RefreshHSOnlineOnly: Send request to HS is failed");
}

bool DlgLogin::RefreshHSAccountInfo() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RefreshHSAccountInfo");
    return SendRawRequest("/refreshData.cgi?action=getinfo",
                          "[DlgLogin::RefreshHSAccountInfo]: Send request to HS is failed");
}

bool DlgLogin::RefreshHSProductName() {
    return SendRawRequest("/upgradeAction.cgi?action=updateproductname",
                          "[DlgLogin::RefreshHSData]: Send request to HS is failed");
}

void DlgLogin::RegisterPeriodicMessage(uint32_t message) {
    const std::string path = "/refreshcgi24h.cgi?mesge=" + std::to_string(message) +
                             "&hwnd=" + std::to_string(m_hOwner) + "&wparam=&lparam=";
    SocketHandle s = kInvalidSocket;
    if (m_pGlobal->SendRequestToHS(s, "GET " + path + " HTTP/1.0\r\n\r\n")) HSocket::CloseSocket(s);
}

// A login already in force when the shell starts (the restart of a new
// login): the other programs hear of it as after a login in the dialog.
void DlgLogin::RunAfterLoginSteps() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RunAfterLoginSteps");
    m_pGlobal->SetLoginDone();
    NotifyOtherPrograms();
}

void DlgLogin::RunBackgroundSteps() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RunBackgroundSteps");
    RefreshAfterLogin();
}
