// The verifier of the re-verification timers: while a user is logged in a
// check repeats the portal login and the verification request with the
// logged-in account (a copy the login worker hands over, kept in memory
// only and wiped at exit); while nobody is, it only probes whether the
// verification server answers. A failed check becomes the usage event
// "online". The verification address ("NotLoginDlg.connetserver.url") must
// be https: the portal's session goes with the request.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "KeldoVell/src/dto/LoginRequest.h"

class GlobalFun;
class WinInetConnect;

class TimeConnectDao {
public:
    static constexpr uint8_t kSuccess = 30;
    static constexpr uint8_t kSendFailed = 4;
    static constexpr uint8_t kNameOrPassword = 9;

    // The process's verifier over GlobalFun's texts and server.
    static TimeConnectDao* GetInstance();
    // The object when it was made, else null (the shell's end makes none).
    static TimeConnectDao* Existing();
    // A verifier over global's texts (the address is read now) and server.
    explicit TimeConnectDao(GlobalFun* global);
    ~TimeConnectDao();

    void SetLoggedIn(bool loggedIn);
    bool IsLoggedIn() const { return m_bLoggedIn; }
    // The logged-in account and its proxy, copied.
    void SetLoginRecord(const LoginRequest& request, int32_t proxyType);
    // Wipes the copy (the shell's end).
    void ClearLoginRecord();

    // One check of a timer; abort (may be null) stops a transfer in flight.
    void Check(const std::atomic<bool>* abort);
    // The portal logout and login and the verification request with the
    // login record; only the reply's head is read (its status and
    // "ErrStr"), so a refused login is a failure. 30 for success.
    uint8_t VerifyAccountEx(const std::atomic<bool>* abort = nullptr);
    // Whether the verification server answers; a failure is the usage event.
    void ProbeServer(const std::atomic<bool>* abort = nullptr);
    // The host part of url (from two characters after its first "/" up to
    // the next "/") and its port (after a ":", else 443); false when the
    // url has no "/" after the host part.
    static bool ProbeTarget(const std::string& url, std::string& host, int& port);
    const std::string& GetVerifyUrl() const { return m_strUrl; }
    // The verification request (GET with its client tag and Accept
    // header) on conn; 4 without sending for an address that is not https.
    static uint8_t SendVerifyRequest(WinInetConnect& conn, const std::string& url);
    // Whether url may carry the portal's session (https); logged when not.
    static bool IsVerifyAddress(const std::string& url);
    // The verification reply's head on conn: its status, then "ErrStr"
    // (a refused name or password, 9).
    static uint8_t CheckVerifyHead(WinInetConnect& conn, std::string& head);

private:
    void ReportFailure() const;

    GlobalFun* m_pGlobal;
    const std::string m_strUrl;
    std::atomic<bool> m_bLoggedIn{false};
    mutable std::mutex m_recordLock;  // the login worker writes, the timers read
    LoginRequest m_request;
    int32_t m_nProxyType = 0;
};
