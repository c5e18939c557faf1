/*
 * Checks at a timer's call that the account or at least the verification server still answers.
 * Check picks the path by the login flag: VerifyAccountEx goes through portal logout, portal login
 * and the verification request, while ProbeServer sends one request without the account. Both
 * judge the reply by its head, and a failure is posted as a feature message unless the abort flag
 * is set. The address is fixed at construction; the login record is shared with the login worker
 * and is touched only under m_recordLock.
 */
#include "KeldoVell/src/dao/TimeConnectDao.h"

#include <cstdlib>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "utils/HConnectServer.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kTimeConnectSource[] = "src/dao/TimeConnectDao.cpp";
const char kVerifyClientTag[] = "VellLogin 1.0";
const char kVerifyAccept[] = "text/html, application/xhtml+xml, application/xml";
const int kHttpsPort = 443;

}  // namespace

TimeConnectDao* TimeConnectDao::GetInstance() {
    return Singleton<TimeConnectDao>::GetInstance(GlobalFun::GetInstance());
}

TimeConnectDao* TimeConnectDao::Existing() {
    return Singleton<TimeConnectDao>::Peek();
}

// global must not be null: its text is read in the initializer list. A later change of the message
// text does not reach this object, as m_strUrl is const.
TimeConnectDao::TimeConnectDao(GlobalFun* global)
    : m_pGlobal(global), m_strUrl(WideToGbk(global->GetText(u"NotLoginDlg.connetserver.url"))) {}

TimeConnectDao::~TimeConnectDao() {
    ClearLoginRecord();
}

void TimeConnectDao::SetLoggedIn(bool loggedIn) {
    m_bLoggedIn = loggedIn;
    Log::Write(Log::kInfo, kTimeConnectSource, __LINE__, "TimeConnectDao::SetLoggedIn [%d]", loggedIn ? 1 : 0);
}

void TimeConnectDao::SetLoginRecord(const LoginRequest& request, int32_t proxyType) {
    // All fields change under one lock, so a check gets name, password and proxy of the same login
    // and not a mix of two.
    std::lock_guard<std::mutex> g(m_recordLock);
    m_request.strUserName = request.strUserName;
    m_request.strPassword = request.strPassword;
    m_request.strProxyAddr = request.strProxyAddr;
    m_request.nProxyPort = request.nProxyPort;
    m_request.strProxyUser = request.strProxyUser;
    m_request.strProxyPassword = request.strProxyPassword;
    m_nProxyType = proxyType;
}

void TimeConnectDao::ClearLoginRecord() {
    std::lock_guard<std::mutex> g(m_recordLock);
    LoginRequest::Wipe(m_request.strUserName);
    LoginRequest::Wipe(m_request.strPassword);
    LoginRequest::Wipe(m_request.strProxyAddr);
    m_request.nProxyPort = 80;
    LoginRequest::Wipe(m_request.strProxyUser);
    LoginRequest::Wipe(m_request.strProxyPassword);
    m_nProxyType = 0;
}

void TimeConnectDao::ReportFailure() const {
    m_pGlobal->PostFeatureMessage(u"online", u"");
}

void TimeConnectDao::Check(const std::atomic<bool>* abort) {
    // The flag is read once per check; a login or logout during the check takes effect at the next
    // one. The result is compared with kSuccess because success is 30, not 0 or true.
    if (IsLoggedIn()) {
        // A check stopped at the shell's end is no failure of the account.
        if (VerifyAccountEx(abort) != kSuccess && !(abort && *abort)) ReportFailure();
    } else {
        ProbeServer(abort);
    }
}

bool TimeConnectDao::IsVerifyAddress(const std::string& url) {
    if (IsHttpsAddress(url)) return true;
    // The portal's session would go with it in the clear.
    Log::Write(Log::kError, kTimeConnectSource, __LINE__, "VerifyAccountEx: the verification address [%s] is not https",
               url.c_str());
    return false;
}

uint8_t TimeConnectDao::SendVerifyRequest(WinInetConnect& conn, const std::string& url) {
    // VerifyAccountEx has already tested its address, but this method is public and static, so
    // other callers can bring an address of their own.
    if (!IsVerifyAddress(url)) return kSendFailed;
    conn.SetRequest(url, kVerifyClientTag, u"GET", std::string());
    const uint8_t result = conn.Connect();
    if (result != kSuccess) return result;
    // The header needs the request that Connect has set up and must be on it before SendRequest,
    // so it can be added only between the two.
    if (!conn.AddRequestHeaders("Accept", kVerifyAccept)) {
        Log::Write(Log::kError, kTimeConnectSource, __LINE__, "VerifyAccountEx: add http request accepty error!");
        return kSendFailed;
    }
    return conn.SendRequest();
}

uint8_t TimeConnectDao::VerifyAccountEx(const std::atomic<bool>* abort) {
    // Nothing goes out, the portal login neither, for an address that is not https.
    if (!IsVerifyAddress(m_strUrl)) return kSendFailed;
    // 1. Each check its own connection object, with a copy of the record.
    WinInetConnect conn;
    {
        // The lock covers just the handing over to conn. Held over the transfers below, it would
        // make SetLoginRecord and ClearLoginRecord wait for the network.
        std::lock_guard<std::mutex> g(m_recordLock);
        conn.SetProxy(m_request.strUserName, m_request.strPassword, m_nProxyType, m_request.strProxyAddr,
                      m_request.nProxyPort, m_request.strProxyUser, m_request.strProxyPassword);
    }
    conn.SetAbortFlag(abort);
    // 2.
    conn.LogoutVelgate();
    // The logout's outcome is not looked at: it only clears the way for a fresh login, whose
    // result decides. The handles are closed so that the login starts on new ones, and once more
    // before the verification request.
    conn.CloseHandles();
    // 3.
    uint8_t result = conn.LoginVelgate();
    if (result != kSuccess) return result;
    // 4.
    conn.CloseHandles();
    result = SendVerifyRequest(conn, m_strUrl);
    if (result != kSuccess) return result;
    // Without the head a refused login would pass for a verified one.
    std::string head;
    return CheckVerifyHead(conn, head);
}

uint8_t TimeConnectDao::CheckVerifyHead(WinInetConnect& conn, std::string& head) {
    // Three tests in order, the first failure being the result: the head was received, its status
    // is accepted, and it names no error. head keeps what was read, so a caller can look at it
    // afterwards.
    uint8_t result = conn.GetHttpHead(head);
    if (result != kSuccess) return result;
    result = HConnectServer::CheckUrlHead(head);
    if (result != kSuccess) return result;
    // "ErrStr: " with nothing after it names no error.
    std::string error = HConnectServer::GetFieldValue(head, "ErrStr");
    StrTrim(error);
    if (!error.empty()) {
        // The server's text goes through MaskSecrets, since it may repeat parts of the login and
        // the log is a plain record.
        Log::Write(Log::kError, kTimeConnectSource, __LINE__, "GetLoginData, User name or password error:szReturn=[%s]",
                   HConnectServer::MaskSecrets(error).c_str());
        return kNameOrPassword;
    }
    return kSuccess;
}

bool TimeConnectDao::ProbeTarget(const std::string& url, std::string& host, int& port) {
    const size_t slash = url.find('/');
    // The second test keeps the start of the host within the text: "a/" has its slash at 1, and 1
    // + 2 is beyond its size of 2.
    if (slash == std::string::npos || slash + 2 > url.size()) return false;
    const size_t from = slash + 2;
    const size_t end = url.find('/', from);
    if (end == std::string::npos) return false;
    host = url.substr(from, end - from);
    const size_t colon = host.find(':');
    port = colon == std::string::npos ? kHttpsPort : atoi(host.c_str() + colon + 1);
    return true;
}

void TimeConnectDao::ProbeServer(const std::atomic<bool>* abort) {
    // 1. and 2.
    std::string host;
    int port = 0;
    // Serves as a test of the address's form; the request below is made from m_strUrl itself. An
    // address of another form ends the probe without an event, whereas one that is not https is
    // reported.
    if (!ProbeTarget(m_strUrl, host, port)) return;
    if (!IsHttpsAddress(m_strUrl)) {
        Log::Write(Log::kError, kTimeConnectSource, __LINE__, "ProbeServer: the verification address [%s] is not https",
                   m_strUrl.c_str());
        ReportFailure();
        return;
    }
    // 3. Without proxy settings; the port is the address's own or 443.
    WinInetConnect conn;
    conn.SetAbortFlag(abort);
    conn.SetRequest(m_strUrl, std::string(), u"GET", std::string());
    uint8_t result = conn.Connect();
    // Each step runs only after the success of the one before, so result holds the first failure.
    // The lock is not needed here, as the login record is not used.
    if (result == kSuccess) result = conn.SendRequest();
    std::string head;
    if (result == kSuccess) result = conn.GetHttpHead(head);
    if (result == kSuccess) result = HConnectServer::CheckUrlHead(head);
    if (result != kSuccess && !(abort && *abort)) ReportFailure();
}
