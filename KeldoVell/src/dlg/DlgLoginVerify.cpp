// One login attempt: the portal logout and login, the portal's failure
// count and validity marks, then the verification request, whose reply head
// says whether name and password were taken. The portal's session cookies
// go with the verification request, so it goes only over HTTPS with the
// certificate checked.
#include <cstdlib>

#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dto/LoginRequest.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "utils/HConnectServer.h"
#include "utils/StrUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/core/Log.h"

namespace {

// Runs one login attempt as a chain on a single connection object: credentials and proxy settings
// are copied, the portal is logged out and in, the response head is searched for its marks, and
// the verification request then goes out over the same object. The stages after the logout return
// a code, and the first one that is not kSuccess ends the attempt and goes back to the caller
// unchanged. ResultTextKey turns such a code into the key of a message. The failure count and the
// expiry mark are kept in members before the verification request starts, so they hold even when
// that request fails.
const char kVerifySource[] = "src/dlg/DlgLoginVerify.cpp";
constexpr uint32_t kVerifyBlockBytes = 1024;

}  // namespace

// Everything is copied under m_fieldLock, so name, password and proxy belong to the same moment
// and the slow network work can run without the lock. With proxy type 0 the request's proxy fields
// are left as constructed.
int32_t DlgLogin::FillLoginRequest(LoginRequest& request) {
    std::lock_guard<std::mutex> g(m_fieldLock);
    request.strUserName = m_strUserName;
    request.strPassword = m_strPassword;
    if (m_nProxyType != 0) {
        request.strProxyAddr = m_strProxyAddr;
        request.nProxyPort = m_nProxyPort;
        request.strProxyUser = m_strProxyUser;
        request.strProxyPassword = m_strProxyPassword;
    }
    return m_nProxyType;
}

uint8_t DlgLogin::VerifyAccountEx() {
    return VerifyAccountExWith(nullptr);
}

uint8_t DlgLogin::VerifyAccountExWith(const std::atomic<bool>* abort) {
    // 1.
    LoginRequest request;
    const int32_t proxyType = FillLoginRequest(request);
    m_bUseProxy = proxyType != 0;
    WinInetConnect conn;
    conn.SetProxy(request.strUserName, request.strPassword, proxyType, request.strProxyAddr, request.nProxyPort,
                  request.strProxyUser, request.strProxyPassword);
    conn.SetAbortFlag(abort);
    // 2.
    conn.LogoutVelgate();
    conn.CloseHandles();
    // 3.
    uint8_t result = conn.LoginVelgate();
    if (result != kSuccess) return result;
    // 4.
    std::string head;
    result = conn.GetHttpHead(head);
    if (result != kSuccess) return result;
    // 5.
    m_nPortalFailCount = -1;
    const size_t count = head.find("failLoginCount=");
    if (count != std::string::npos) {
        // 15 is the length of "failLoginCount=". If the mark is found at 40, from is 55; for
        // "failLoginCount=3;" the semicolon is then at 56 and the number read is "3".
        const size_t from = count + 15;
        const size_t end = head.find(';', from);
        // Without a closing semicolon no count is taken and m_nPortalFailCount stays -1, but the
        // mark's mere presence still clears m_bAccountExpired below.
        if (end != std::string::npos) {
            const int n = atoi(head.substr(from, end - from).c_str());
            m_nPortalFailCount = n;
            m_nFailCount = n;
            m_llLastFailTime = MsSince1970();
        }
        m_bAccountExpired = 0;
    } else {
        m_bAccountExpired = head.find("logFlag=in") == std::string::npos ? 1 : 0;
    }
    // 6.
    conn.CloseHandles();
    result = TimeConnectDao::SendVerifyRequest(conn, m_strVerifyUrl);
    if (result != kSuccess) return result;
    // 7.
    std::string body;
    return GetLoginData(conn, body);
}

uint8_t DlgLogin::GetLoginData(WinInetConnect& conn, std::string& body) {
    // 1. and 3.
    std::string head;
    uint8_t result = TimeConnectDao::CheckVerifyHead(conn, head);
    if (result != kSuccess) return result;
    // 2.
    const std::string length = HConnectServer::GetFieldValue(head, "Content-Length");
    // -1 stands for a reply that gives no length; such a body is read until a read brings zero
    // bytes.
    const long long expected = length.empty() ? -1 : atoll(length.c_str());
    // 4.
    body.clear();
    char block[kVerifyBlockBytes];
    for (;;) {
        uint32_t read = 0;
        result = conn.RecvData(block, kVerifyBlockBytes, read);
        if (result != kSuccess) return result;
        if (read == 0) break;
        body.append(block, read);
        // The size is tested after the append, so the body may pass the limit by up to one block
        // before it is dropped.
        if (body.size() > kMaxVerifyReplyBytes) {
            Log::Write(Log::kError, kVerifySource, __LINE__, "GetLoginData, the reply is larger than %zu bytes",
                       kMaxVerifyReplyBytes);
            body.clear();
            return kSendFailed;
        }
        if (expected >= 0 && static_cast<long long>(body.size()) >= expected) break;
    }
    // The loop is left by break only after a successful read, so this is kSuccess.
    return result;
}

const char16_t* DlgLogin::ResultTextKey(uint8_t code) {
    switch (code) {
        case 3: return u"LgoinDlg.statictext.alarm.err.server";
        case 4: return u"LgoinDlg.statictext.alarm.err.send";
        case 5: return u"LgoinDlg.statictext.alarm.err.create";
        case 6: return u"LgoinDlg.statictext.alarm.err.time";
        case 8: return u"LgoinDlg.statictext.alarm.err.http";
        case 9: return u"LoginDlg.statictext.alarm.err.nameorpassword";
        case 10: return u"LgoinDlg.statictext.alarm.err.mess";
        case 11: return u"LgoinDlg.statictext.alarm.err.server.max";
        case 13: return u"LoginDlg.statictext.alarm.err.proxy.nameorpassword";
        case 15: return u"LoginDlg.statictext.alarm.err.cannot.save.pwd";
        // Codes without a case of their own, such as 7, 12 and 14, get this key, so a caller
        // always has a text to look up.
        default: return u"LgoinDlg.statictext.alarm.err.unkonw";
    }
}
