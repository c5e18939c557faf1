// The HTTP and HTTPS client of the online services (over libcurl): one
// object carries one request at a time from connection to the last byte of
// the reply, through the user's proxy when one is set. Calling order:
// SetProxy; SetRequest; Connect; AddRequestHeaders (optional); SendRequest,
// which returns once the reply head is in; GetHttpHead; RecvData until it
// reads 0 bytes. An object keeps the connection of a reply read to its end
// for its next request to the same server (as long as the object lives).
// Every object of the process shares one cookie store, so the portal login
// (LoginVelgate) carries over to the requests that follow, on its object
// or another. Results: 30 success, 4 failure, 6 time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "utils/WinInetRequest.h"
#include "utils/WinInetSettings.h"

class WinInetConnect {
public:
    enum : uint8_t { kSuccess = 30, kFailure = 4, kTimeout = 6 };

    WinInetConnect();
    ~WinInetConnect();
    WinInetConnect(const WinInetConnect&) = delete;
    WinInetConnect& operator=(const WinInetConnect&) = delete;

    void SetProxy(const std::string& userName, const std::string& password, int32_t proxyType,
                  const std::string& proxyUrl, int32_t proxyPort, const std::string& proxyUserName,
                  const std::string& proxyPassword);
    // Scheme and default port come from the URL: https gives "HTTPS" and
    // 443, anything else "HTTP" and 80.
    void SetRequest(const std::string& url, const std::string& clientTag, const StdString& method,
                    const std::string& formData);
    uint8_t Connect();
    // False when no request is open or the header text is unusable.
    bool AddRequestHeaders(const std::string& name, const std::string& value);
    uint8_t SendRequest();
    // The raw head of the last response (status line first, CR LF lines,
    // an empty line at the end); a proxy's refusal of a tunnel counts.
    uint8_t GetHttpHead(std::string& head);
    // The next part of the body, at most count bytes; 0 bytes read with 30
    // means the body is complete.
    uint8_t RecvData(char* buffer, uint32_t count, uint32_t& bytesRead);
    void CloseHandles();

    uint8_t LoginVelgate();
    // The portal's login address: loginVelgateUrl of appearance/support.ini,
    // else https://<velgateHost>/velgate/login.do?actionFlag=loginAuthenticate
    // (velgate.invalid when velgateHost is unset too, a host that never
    // resolves).
    static std::string GetLoginVelgateUrl();
    // The portal's logout: a GET of logoutVelgateUrl (else the
    // installation's logoutVelgateDefaultUrl) on this object, over HTTPS
    // with the certificate checked; a 2xx or 302 reply ends quietly,
    // everything else is logged ("LogoutVelgate, Logout Velgate ... Error
    // code:%d"; a connection that could not be made, its certificate
    // refused included, as the connect step's failure).
    void LogoutVelgate();
    // Whether the last SendRequest failed before the request could go out:
    // no connection, or its TLS handshake (the certificate check) failed.
    bool IsConnectFailure() const;

    // Cookie expiry in the process-wide store.
    bool ExpireAllCookies(const std::string& url);
    void ExpireCookies(const std::map<std::string, std::string>& cookies, const std::string& url);
    bool ExpireCookieData(const std::string& url, const std::string& cookieData);
    // The cookies the store would send to url, "name=value" joined by "; ".
    static std::string GetCookies(const std::string& url);

    // A value of appearance/support.ini (cached for the process); empty
    // when the file or the key is missing.
    static std::string ReadSupportSetting(const std::string& key);
    // Tests only: forgets the cached settings.
    static void ClearSupportSettingsForTest();
    // Tests only: shorter connect and receive time-outs (0 restores).
    static void SetTimeoutsForTest(int connectMs, int receiveMs);

    const WinInetSettings& GetSettings() const { return m_settings; }
    const WinInetRequest& GetRequest() const { return m_request; }
    // The most body bytes held at once waiting for RecvData.
    size_t GetPeakBufferedBytes() const;
    // Once the flag turns true, a waiting SendRequest or RecvData gives up
    // within 100 ms (as a failure), so another thread can stop a transfer.
    // Taken by the next Connect; the flag must outlive the transfer.
    void SetAbortFlag(const std::atomic<bool>* flag) { m_pAbort = flag; }

private:
    struct Transfer;

    uint8_t ConnectToServer(const WinInetRequest& request);
    uint8_t SendMessToServer(const WinInetRequest& request, const char* body, size_t length);
    uint8_t PostVelgateLogin(const std::string& url);
    bool AddHeader(const std::string& name, const std::string& value);
    void ReadOldCookieInfo(std::string& url, std::string& cookieData) const;
    static std::string CookieDomain(const std::string& loginUrl);

    std::unique_ptr<Transfer> m_transfer;
    // The connections of the object's finished transfers.
    void* m_multi = nullptr;
    WinInetSettings m_settings;
    WinInetRequest m_request;
    WinInetRequest m_requestSpare;
    bool m_bCustomContentType = false;
    std::string m_strOldCookieFile;
    const std::atomic<bool>* m_pAbort = nullptr;
};

// Appends key=value to a form ("&" between fields); nothing for an empty key.
void AppendFormField(std::string& form, const std::string& key, const std::string& value);
