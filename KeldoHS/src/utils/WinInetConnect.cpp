/*
 * Runs HTTP and HTTPS requests over libcurl in separate steps, and with them logs in to and out of
 * a web site that keeps its session in cookies. ConnectToServer prepares a Transfer,
 * SendMessToServer starts it and pumps until the final response head is in, GetHttpHead hands that
 * head out and RecvData pumps on for the body. The transfer advances in the caller's thread,
 * chiefly inside Pump. Connections stay on each object's multi handle, while one cookie store
 * serves the whole process and is read and changed through short-lived handles.
 */
#include "utils/WinInetConnect.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <mutex>
#include <vector>

#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kConnectTimeoutMs = 60000;
// The longest silence allowed between received bytes, not a limit on the whole transfer.
const int kReceiveTimeoutMs = 300000;
// How much of the login reply's body is read, and for how long, to keep
// its connection.
const size_t kLoginBodyReadMax = 64 * 1024;
const int kLoginBodyWaitMs = 200;
// Body bytes held for the reader before the transfer is paused.
const size_t kPauseAt = 1 << 20;
// Appended to "name=" to form a cookie text that deletes. Its date is second 1 of the epoch, which
// StoreCookie sees as set (not 0) and past.
const char kExpired[] = "; path=/; secure; expires = Thu, 01-Jan-1970 00:00:01 GMT";

// Guards the two values below, so a transfer reads them as a pair that was set together.
std::mutex g_timeoutLock;
int g_connectTimeoutMs = kConnectTimeoutMs;
int g_receiveTimeoutMs = kReceiveTimeoutMs;

// Guards the settings below. ReadSupportSetting holds it while reading the file too, so two
// threads cannot fill the map at once.
std::mutex g_supportLock;
std::map<std::string, std::string> g_supportSettings;

// The one cookie store of the process: a libcurl share every transfer joins.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

// libcurl names the kind of data with every call, and each kind has its own mutex. The access mode
// is ignored: readers exclude each other as well.
void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_shareLocks[data].lock();
}
void ShareUnlock(CURL*, curl_lock_data data, void*) {
    g_shareLocks[data].unlock();
}

CURLSH* CookieShare() {
    // The initialisation of a local static runs once even when several threads arrive together.
    // The share is never cleaned up, since a transfer of any object may join it until the process
    // ends.
    static CURLSH* share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURLSH* s = curl_share_init();
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, ShareLock);
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return s;
    }();
    return share;
}

void GetTimeouts(int& connectMs, int& receiveMs) {
    std::lock_guard<std::mutex> g(g_timeoutLock);
    connectMs = g_connectTimeoutMs;
    receiveMs = g_receiveTimeoutMs;
}

std::string Trimmed(std::string s) {
    StrTrim(s);
    return s;
}

// Host names and addresses as they may stand in a URL or a proxy setting:
// nothing that would change what libcurl reads (user info, spaces, paths).
bool IsPlainHost(const std::string& host) {
    // Colons and brackets are refused as well, so neither a host with a port nor a bracketed IPv6
    // address passes.
    if (host.empty()) return false;
    for (char c : host)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// A header name or value that keeps to its own line.
bool IsHeaderText(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

// The parts of a URL: scheme (lower case, empty without "://"), host, port
// (0 when the URL names none or a bad one, -1), path with its "/".
struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    bool found = false;  // the URL holds "//"
};

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    size_t slashes = url.find("//");
    if (slashes == std::string::npos) return parts;
    parts.found = true;
    size_t colon = url.find("://");
    if (colon != std::string::npos && colon + 1 == slashes) parts.scheme = AsciiLower(url.substr(0, colon));
    std::string rest = url.substr(slashes + 2);
    // Only "/" ends the host. In "//host?x=1" the query stays in the host part, which IsPlainHost
    // then refuses.
    size_t slash = rest.find('/');
    parts.host = slash == std::string::npos ? rest : rest.substr(0, slash);
    if (slash != std::string::npos) parts.path = rest.substr(slash);
    // Split at the first colon, so "user:pw@host" becomes the host "user" with a port that is no
    // number, hence -1, and the connection is refused.
    size_t portAt = parts.host.find(':');
    if (portAt != std::string::npos) {
        std::string port = Trimmed(parts.host.substr(portAt + 1));
        parts.host.erase(portAt);
        // The five-digit limit keeps the number small enough to convert. "8080" gives 8080 and
        // "123456" gives -1; the next line turns "0" and "70000" into -1 too, while an empty port
        // stays 0, as if none were named.
        if (!port.empty()) parts.port = StrIsDigits(port) && port.size() <= 5 ? StrToInt(port) : -1;
        if (parts.port == 0 || parts.port > 65535) parts.port = port.empty() ? 0 : -1;
    }
    return parts;
}

// Lines of key=value (UTF-8): trimmed, empty ones and those without a key
// skipped, "#" lines too when asked.
std::map<std::string, std::string> ReadPairs(const std::string& path, bool skipComments) {
    std::map<std::string, std::string> pairs;
    HFile file;
    // A file that cannot be opened looks the same to the caller as one without pairs.
    if (!file.Open(path, "r")) return pairs;
    StdString line;
    while (file.ReadLine(line)) {
        std::string text = Trimmed(WideToUtf8(line));
        if (text.empty() || (skipComments && text[0] == '#')) continue;
        size_t eq = text.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // Only the first "=" divides, so "a=b=c" gives the value "b=c" and URLs with a query
        // survive. emplace keeps the first of two lines with the same key.
        pairs.emplace(Trimmed(text.substr(0, eq)), Trimmed(text.substr(eq + 1)));
    }
    file.Close();
    return pairs;
}

// One cookie line of the store ("Netscape" form).
struct StoredCookie {
    // Held without a leading dot; tailmatch says whether hosts below the domain match too.
    std::string domain;
    bool tailmatch = false;
    std::string path;
    bool secure = false;
    // Seconds since the epoch; 0 marks a session cookie, which has no end date.
    long long expires = 0;
    std::string name;
    std::string value;
};

std::vector<StoredCookie> ListCookies() {
    std::vector<StoredCookie> cookies;
    CURLSH* share = CookieShare();  // initialises libcurl first
    // This handle never runs a transfer. Joined to the share, it only gives access to the common
    // store.
    CURL* h = curl_easy_init();
    if (!h) return cookies;
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* it = list; it; it = it->next) {
            // The tab-separated fields are domain, tail match, path, secure, expiry, name and
            // value.
            std::vector<std::string> f = SplitStr(it->data, "\t");
            if (f.size() < 7) continue;
            StoredCookie c;
            c.domain = f[0];
            // libcurl marks HttpOnly cookies with this ten-character prefix in front of the
            // domain; left in place, the domain would match no host.
            if (StrStartsWith(c.domain, "#HttpOnly_")) c.domain.erase(0, 10);
            if (!c.domain.empty() && c.domain[0] == '.') c.domain.erase(0, 1);
            c.tailmatch = f[1] == "TRUE";
            c.path = f[2];
            c.secure = f[3] == "TRUE";
            c.expires = atoll(f[4].c_str());
            c.name = f[5];
            c.value = f[6];
            cookies.push_back(c);
        }
        // The list is a copy made for the caller, who has to free it.
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(h);
    return cookies;
}

bool AddCookieLine(const std::string& line) {
    CURLSH* share = CookieShare();
    CURL* h = curl_easy_init();
    if (!h) return false;
    // The share has to be joined before the cookie line is set, or the line would land in the
    // handle's own store and be lost with it.
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    CURLcode rc = curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(h);
    return rc == CURLE_OK;
}

// Stores a cookie text for url as a browser store would take it from a
// Set-Cookie header: name=value, then path, domain, expires, secure. An
// expired one removes the cookie of that name, whether the server had set
// it for the host alone or for the domain.
bool StoreCookie(const std::string& url, const std::string& text) {
    UrlParts u = SplitUrl(url);
    if (u.host.empty()) return false;
    std::vector<std::string> pieces = SplitStr(text, ";");
    if (pieces.empty()) return false;
    size_t eq = pieces[0].find('=');
    // A text without "=" is taken as a name with an empty value.
    std::string name = Trimmed(eq == std::string::npos ? pieces[0] : pieces[0].substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trimmed(pieces[0].substr(eq + 1));
    // A tab in the name would shift the fields of the tab-separated line built below.
    if (name.empty() || !IsHeaderText(name) || name.find('\t') != std::string::npos) return false;
    std::string path = "/", domain;
    bool secure = false;
    long long expires = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        std::string piece = Trimmed(pieces[i]);
        size_t e = piece.find('=');
        std::string key = AsciiLower(Trimmed(e == std::string::npos ? piece : piece.substr(0, e)));
        std::string v = e == std::string::npos ? std::string() : Trimmed(piece.substr(e + 1));
        if (key == "path" && !v.empty()) path = v;
        if (key == "domain") domain = v;
        if (key == "secure") secure = true;
        if (key == "expires") {
            time_t t = curl_getdate(v.c_str(), nullptr);
            // curl_getdate gives -1 for a date it cannot read, and a stored 0 would mean a session
            // cookie. Both become 1, so such a cookie counts as expired and is deleted.
            expires = t <= 0 ? 1 : static_cast<long long>(t);
        }
    }
    while (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    // Builds the line in the order that ListCookies takes apart. A session cookie id=5 for host h
    // becomes h, FALSE, /, FALSE, 0, id, 5 with tabs between.
    auto line = [&](const std::string& d, bool tail) {
        return d + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" +
               std::to_string(expires) + "\t" + name + "\t" + value;
    };
    // An expiry of 0 is a session cookie and must not count as past.
    bool expired = expires != 0 && expires < static_cast<long long>(time(nullptr));
    if (!expired) return AddCookieLine(domain.empty() ? line(u.host, false) : line(domain, true));
    bool ok = AddCookieLine(line(u.host, false));
    // AddCookieLine stands before ok so that the domain's cookie is removed even when removing the
    // host's failed.
    if (!domain.empty()) ok = AddCookieLine(line(domain, true)) && ok;
    return ok;
}

bool CookieMatches(const StoredCookie& c, const UrlParts& u, long long now) {
    if (c.expires != 0 && c.expires < now) return false;
    std::string host = AsciiLower(u.host), domain = AsciiLower(c.domain);
    bool hostOk = host == domain || (c.tailmatch && host.size() > domain.size() && StrEndsWith(host, "." + domain));
    if (!hostOk) return false;
    if (c.secure && u.scheme != "https") return false;
    // The query is no part of the path to compare, and a URL without a path asks for "/".
    std::string path = u.path.empty() ? "/" : u.path.substr(0, u.path.find('?'));
    return c.path.empty() || StrStartsWith(path, c.path);
}

// Splits a cookie text at ";" into name and value pairs, first name kept.
std::map<std::string, std::string> ParseCookieText(const std::string& text) {
    std::map<std::string, std::string> cookies;
    for (const std::string& piece : SplitStr(text, ";")) {
        size_t eq = piece.find('=');
        if (piece.empty() || eq == std::string::npos || eq == 0) continue;
        std::string name = Trimmed(piece.substr(0, eq));
        if (!name.empty()) cookies.emplace(name, Trimmed(piece.substr(eq + 1)));
    }
    return cookies;
}

// Reads the number after the first space: "HTTP/1.1 200 OK" gives 200, a head without a space 0.
int HeadStatus(const std::string& head) {
    size_t sp = head.find(' ');
    return sp == std::string::npos ? 0 : atoi(head.c_str() + sp + 1);
}

}  // namespace

// One libcurl transfer: its easy handle on the object's multi handle, the
// head as it comes in and the body bytes waiting for RecvData.
struct WinInetConnect::Transfer {
    CURLM* multi = nullptr;  // the object's; a finished transfer leaves its connection there
    CURL* easy = nullptr;
    // libcurl keeps only the pointer to this list, so it has to live as long as the easy handle.
    curl_slist* headers = nullptr;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::string url;
    std::string agent;
    // Also read by libcurl through a bare pointer while it sends, so it must not change once the
    // transfer has started.
    std::string postData;
    bool tunnel = false;  // https through the proxy: the first head is the proxy's
    // Set when the transfer joins the multi handle. From then on headers are refused, and so is a
    // second send.
    bool added = false;
    // Set when libcurl reports the end, and by Pump itself on an abort or a time-out.
    bool done = false;
    bool timedOut = false;
    CURLcode result = CURLE_OK;
    bool paused = false;
    std::string headPart;  // the head being received
    std::string head;      // the last whole head of a final response
    bool headIn = false;
    std::string sentHead;  // the request head as libcurl sent it
    std::string body;
    // Bytes of body before this position have already been given to the reader.
    size_t bodyAt = 0;
    size_t peak = 0;
    // The start of the silence that Pump measures; renewed by arriving bytes, by the sending and
    // by the resuming of a paused transfer.
    Clock::time_point lastByte = Clock::now();
    int receiveMs = kReceiveTimeoutMs;
    // Not owned; null means the transfer cannot be aborted. The flag has to outlive the transfer.
    const std::atomic<bool>* abort = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // The order matters: the easy handle leaves the multi handle before its cleanup, and the
    // header list goes last because the handle points to it.
    ~Transfer() {
        if (multi && easy && added) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    size_t Waiting() const { return body.size() - bodyAt; }

    // libcurl calls this for each header line. The lines collect in headPart until the blank one,
    // where the head is judged to be final or passed over.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        Transfer* t = static_cast<Transfer*>(self);
        size_t n = size * count;
        t->lastByte = Clock::now();
        std::string line(data, n);
        if (StrStartsWith(line, "HTTP/")) t->headPart.clear();
        t->headPart += line;
        if (line != "\r\n" && line != "\n") return n;
        int status = HeadStatus(t->headPart);
        // A 1xx head such as 100 announces another one, so the wait goes on.
        bool interim = status >= 100 && status < 200;
        // The proxy's 2xx answer to CONNECT is no answer of the server and is dropped. A refusal
        // such as 407 is kept, since no other head will follow it.
        bool tunnelOk = t->tunnel && status >= 200 && status < 300;
        // Only the first head can be the proxy's: the next 200 has to count as the server's.
        t->tunnel = false;
        if (!interim && !tunnelOk) {
            t->head = t->headPart;
            t->headIn = true;
        }
        t->headPart.clear();
        // A return other than the full count makes libcurl fail the transfer.
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        Transfer* t = static_cast<Transfer*>(self);
        size_t n = size * count;
        t->lastByte = Clock::now();
        // Tested before the append, so the bytes held can pass the limit by one chunk. A refused
        // chunk is not lost: libcurl delivers it again after the transfer resumes.
        if (t->Waiting() >= kPauseAt) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Cutting off the read part moves all that is left, so it waits until at least half has
        // been read: with 1000 bytes, position 400 leaves the buffer alone and 500 cuts it.
        if (t->bodyAt > 0 && t->bodyAt >= t->body.size() / 2) {
            t->body.erase(0, t->bodyAt);
            t->bodyAt = 0;
        }
        t->body.append(data, n);
        t->peak = std::max(t->peak, t->Waiting());
        return n;
    }

    // Only the request heads: no other verbose output goes anywhere.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        // Each head replaces the one before, so through a tunnel the request's own head takes the
        // place of the CONNECT.
        if (type == CURLINFO_HEADER_OUT) static_cast<Transfer*>(self)->sentHead.assign(data, size);
        return 0;
    }

    // Runs the transfer until ready() holds, it ends, or no byte came for
    // the receive time-out.
    template <class Ready>
    void Pump(Ready ready) {
        while (!done && !ready()) {
            // Looked at once a round. A round waits at most 100 ms in the poll below, so an abort
            // is seen soon even on a silent connection.
            if (abort && abort->load()) {
                done = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                return;
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            // The end of a transfer is reported only through these messages, so they are read
            // until none is left.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            // A paused transfer moves only when its reader takes bytes.
            if (done || ready() || paused) return;
            // Counts from the last received byte, so a long download may go on while bytes keep
            // coming. Time spent sending a request without any answer counts as silence.
            if (Clock::now() - lastByte > std::chrono::milliseconds(receiveMs)) {
                done = true;
                timedOut = true;
                result = CURLE_OPERATION_TIMEDOUT;
                return;
            }
            // Sleeps until a socket is ready or 100 ms have gone, so the abort flag, the time-out
            // and conditions that depend on the clock are tested again.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
};

WinInetConnect::WinInetConnect() {
    m_strOldCookieFile = HConnectServer::GetProgramFolder() + "userdata/oldCookiesUrlInfo.ini";
}

WinInetConnect::~WinInetConnect() {
    // The transfer has to leave the multi handle before that handle is cleaned up.
    CloseHandles();
    if (m_multi) curl_multi_cleanup(m_multi);
}

void WinInetConnect::SetProxy(const std::string& userName, const std::string& password, int32_t proxyType,
                              const std::string& proxyUrl, int32_t proxyPort, const std::string& proxyUserName,
                              const std::string& proxyPassword) {
    // Only stored here, and used from the next ConnectToServer on. This first pair is the site
    // login that PostVelgateLogin sends, not the proxy's.
    m_settings.strUserName = userName;
    m_settings.strPassword = password;
    m_settings.nProxyType = proxyType;
    m_settings.strProxyUrl = proxyUrl;
    m_settings.nProxyPort = proxyPort;
    m_settings.strProxyUserName = proxyUserName;
    m_settings.strProxyPassword = proxyPassword;
}

void WinInetConnect::SetRequest(const std::string& url, const std::string& clientTag, const StdString& method,
                                const std::string& formData) {
    m_request.strUrl = url;
    m_request.strClientTag = clientTag;
    m_request.strMethod = method;
    m_request.strData = formData;
    // The URL's own scheme decides: an https address never goes in clear.
    bool https = SplitUrl(url).scheme == "https";
    m_request.strScheme = https ? u"HTTPS" : u"HTTP";
    // Only a default: ConnectToServer prefers a port named in the URL.
    m_request.nPort = https ? 443 : 80;
}

uint8_t WinInetConnect::Connect() {
    return ConnectToServer(m_request);
}

// Nothing goes over the network yet. This checks the request and sets up the handle; libcurl
// connects when SendMessToServer starts the transfer, so connection errors appear there.
uint8_t WinInetConnect::ConnectToServer(const WinInetRequest& request) {
    UrlParts url = SplitUrl(request.strUrl);
    if (request.strUrl.empty()) {
        LOG_ERROR("ConnectToServer, The request Url is empty!");
        return kFailure;
    }
    // Either side can ask for TLS, so an "http" URL with the scheme HTTPS goes out encrypted.
    bool tls = request.strScheme == u"HTTPS" || url.scheme == "https";
    if ((request.strScheme != u"HTTP" && request.strScheme != u"HTTPS") ||
        (!url.scheme.empty() && url.scheme != "http" && url.scheme != "https")) {
        LOG_ERROR("ConnectToServer, HTTP type error!");
        return kFailure;
    }
    // A bad port in the URL is -1, not 0, so it is kept and refused by the range check below
    // instead of being replaced by the default.
    int port = url.port != 0 ? url.port : request.nPort;
    std::string agent = HConnectServer::GetUserAgent(request.strClientTag);

    // Types 1 and 2 both go through an HTTP proxy; every other value connects directly.
    bool viaProxy = m_settings.nProxyType == 1 || m_settings.nProxyType == 2;
    std::string proxy;
    if (viaProxy) {
        proxy = m_settings.strProxyUrl + ":" + std::to_string(m_settings.nProxyPort);
        LOG_INFO("ConnectToServer, proxy ip and port:[%s]", proxy.c_str());
        // Runs before the test for names without a dot, so bad proxy settings fail the request
        // even for a host that would be reached directly.
        if (!IsPlainHost(m_settings.strProxyUrl) || m_settings.nProxyPort <= 0 || m_settings.nProxyPort > 65535) {
            LOG_WARN("ConnectToServer, Internet open error[%d].", 0);
            return kFailure;
        }
        // Names without a dot are on the local network: they go direct.
        if (url.host.find('.') == std::string::npos) viaProxy = false;
    }

    // Ends the previous transfer. The refusals above return before this, so they leave it as it
    // was.
    CloseHandles();
    auto t = std::make_unique<Transfer>();
    t->abort = m_pAbort;
    // Made once and kept from request to request, because the multi handle holds the connections
    // that can be used again.
    if (!m_multi) m_multi = curl_multi_init();
    t->multi = m_multi;
    if (t->multi) {
        CookieShare();
        t->easy = curl_easy_init();
    }
    if (!t->multi || !t->easy) {
        LOG_WARN("ConnectToServer, Internet open error[%d].", 0);
        return kFailure;
    }
    if (!IsPlainHost(url.host) || port <= 0 || port > 65535) {
        LOG_WARN("ConnectToServer, No Session, host:[%s], port:[%d], err:[%d]", url.host.c_str(), port, 0);
        m_transfer = std::move(t);
        return kFailure;
    }
    t->url = (tls ? "https://" : "http://") + url.host + ":" + std::to_string(port) +
             (url.path.empty() ? std::string("/") : url.path);
    t->agent = agent;
    t->tunnel = tls && viaProxy;
    CURL* e = t->easy;
    CURLcode rc = curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirect comes back to the caller as a head to judge, and is not followed here.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // curl_easy_setopt takes variable arguments and reads a long for such options, hence the casts
    // and the L suffixes.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps libcurl from using signals for its time-outs, which does not go together with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up (aborted or timed out) while its name lookup is
    // still under way leaves the lookup to libcurl's resolver thread instead
    // of waiting for it: a slow name server (seconds) would hold the caller,
    // a worker being stopped among them.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, CookieShare());
    // An empty cookie file turns libcurl's cookie handling on (no file read).
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, t->agent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The certificate has to name the host as well. A refusal shows up as a failed send without a
    // head.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Tests put their own CA in place of the system's store.
    if (const char* ca = getenv("KELDO_CA_FILE")) {
        curl_easy_setopt(e, CURLOPT_CAINFO, ca);
        curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    // Never a proxy from the environment; credentials never in the URL.
    curl_easy_setopt(e, CURLOPT_PROXY, viaProxy ? ("http://" + proxy).c_str() : "");
    if (viaProxy) curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // The head of a tunnel's transfer starts with the proxy's answer to its
    // CONNECT: such a transfer has a connection of its own, never kept.
    if (t->tunnel) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    // Also runs when a dotless host is reached directly; with the proxy set to empty the
    // credentials are not used then.
    if (m_settings.nProxyType != 0) {
        if (!m_settings.strProxyUserName.empty()) {
            LOG_INFO("Proxy Username:[%s]", "***");
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, m_settings.strProxyUserName.c_str());
        }
        if (!m_settings.strProxyPassword.empty())
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, m_settings.strProxyPassword.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    // The callbacks keep this bare pointer. It stays right when t moves into m_transfer below,
    // since the move changes the owner and not the address.
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, t.get());
    // OnDebug is called only in verbose mode, and sentHead is filled nowhere else.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    m_transfer = std::move(t);
    if (rc != CURLE_OK) {
        LOG_WARN("ConnectToServer, No Request, type:[%s], urlWithoutHost:[%s], err:[%d]",
                 WideToUtf8(request.strMethod).c_str(), url.path.c_str(), static_cast<int>(rc));
        return kFailure;
    }
    // The mark belongs to the headers of one transfer, and the new one has none yet.
    m_bCustomContentType = false;
    m_request = request;
    return kSuccess;
}

bool WinInetConnect::AddRequestHeaders(const std::string& name, const std::string& value) {
    // Headers belong to a transfer, so ConnectToServer has to come first.
    if (!m_transfer || !m_transfer->easy) return false;
    return AddHeader(name, value);
}

bool WinInetConnect::AddHeader(const std::string& name, const std::string& value) {
    std::string trimmed = Trimmed(name);
    // A colon would end the name early, and a line break would begin another header. Once the
    // transfer has started its header list is fixed, so late additions are refused.
    if (trimmed.empty() || trimmed.find(':') != std::string::npos || !IsHeaderText(trimmed) || !IsHeaderText(value) ||
        m_transfer->added) {
        LOG_ERROR("Add Request Headers fail![%d]", 0);
        return false;
    }
    auto& list = m_transfer->extraHeaders;
    // A header given again replaces the earlier one, whatever its case, so it does not go out
    // twice.
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& h) { return StrEqualsIgnoreCase(h.first, trimmed); }),
        list.end());
    list.emplace_back(trimmed, value);
    if (StrStartsWithIgnoreCase(trimmed, "content-type")) m_bCustomContentType = true;
    return true;
}

uint8_t WinInetConnect::SendRequest() {
    // The whole body: an uploaded file (a zip archive) holds zero bytes.
    return SendMessToServer(m_request, m_request.strData.data(), m_request.strData.size());
}

uint8_t WinInetConnect::SendMessToServer(const WinInetRequest& request, const char* body, size_t length) {
    Transfer* t = m_transfer.get();
    // One transfer serves one send: another request needs a new ConnectToServer first.
    if (!t || !t->easy || t->added) {
        LOG_INFO("SendMessToServer, The request ojbect is NULL!");
        return kFailure;
    }
    if (request.strScheme != u"HTTPS" && request.strScheme != u"HTTP") {
        LOG_ERROR("SendMessToServer, HTTP type error!");
        return kFailure;
    }
    std::string method = WideToUtf8(request.strMethod);
    // Letters only, because the method goes into the request line as it stands.
    bool methodOk = !method.empty() && std::all_of(method.begin(), method.end(),
                                                   [](char c) { return isalpha(static_cast<unsigned char>(c)) != 0; });
    if (!methodOk) {
        LOG_ERROR("SendMessToServer, send request data:[%s], error:[%d]", HConnectServer::MaskSecrets(body).c_str(), 0);
        return kFailure;
    }
    bool post = StrEqualsIgnoreCase(method, "POST");
    CURL* e = t->easy;
    if (post && !m_bCustomContentType)
        t->extraHeaders.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // libcurl asks for deflate and undoes it for RecvData.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "deflate");
    int connectMs = 0, receiveMs = 0;
    GetTimeouts(connectMs, receiveMs);
    // libcurl's own limit for making the connection; the receive time-out is watched by Pump.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    t->receiveMs = receiveMs;

    // A name with nothing after the colon removes a header libcurl would add by itself, here the
    // one that makes a larger POST wait for a go-ahead.
    t->headers = curl_slist_append(t->headers, "Expect:");
    // A body under another method gets no content type of libcurl's.
    if (!post && !m_bCustomContentType) t->headers = curl_slist_append(t->headers, "Content-Type:");
    // libcurl sends a header with an empty value only when it is written with a semicolon: X-A
    // without a value becomes "X-A;", with the value 1 "X-A: 1".
    for (const auto& h : t->extraHeaders)
        t->headers = curl_slist_append(t->headers, (h.first + (h.second.empty() ? ";" : ": " + h.second)).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (StrEqualsIgnoreCase(method, "HEAD")) {
        // Tells libcurl that no body follows the head, or it would wait for one.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (post || length > 0) {
        // The copy keeps the bytes alive, as libcurl does not copy POSTFIELDS. The size is set
        // explicitly, so zero bytes inside the body do not end it.
        t->postData.assign(body, length);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postData.c_str());
    }
    // Setting a body turns the request into a POST, so GET or HEAD with a body has to name its
    // method again. A plain GET or HEAD needs no custom name, while other methods need it with or
    // without a body.
    if (!post && !StrEqualsIgnoreCase(method, "GET") && !StrEqualsIgnoreCase(method, "HEAD"))
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    else if (!post && length > 0)
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());

    // The transfer may have been prepared long before, and that time must not count as silence.
    t->lastByte = Clock::now();
    t->added = curl_multi_add_handle(t->multi, e) == CURLM_OK;
    // Stops at the final head. Body bytes that arrived with it wait in body for RecvData.
    if (t->added) t->Pump([t] { return t->headIn; });

    if (!t->sentHead.empty())
        LOG_INFO("SendMessToServer, Send Head:\r\n%s", HConnectServer::MaskSecrets(t->sentHead).c_str());
    else
        LOG_ERROR("SendMessToServer, get send head err:[%d], size:[%d]", 0, 0);
    // A final head is success whatever its status code; judging the status is left to the caller.
    if (t->headIn) return kSuccess;
    // -1 marks a transfer that could not be started, as it has no result of libcurl's.
    int error = t->added ? static_cast<int>(t->result) : -1;
    LOG_ERROR("SendMessToServer, send request data:[%s], error:[%d]", HConnectServer::MaskSecrets(body).c_str(), error);
    if (t->error[0]) LOG_ERROR("SendMessToServer, reason:[%s]", HConnectServer::MaskSecrets(t->error).c_str());
    // Covers both limits: the silence found by Pump and libcurl's connect time-out.
    return t->timedOut || t->result == CURLE_OPERATION_TIMEDOUT ? kTimeout : kFailure;
}

uint8_t WinInetConnect::GetHttpHead(std::string& head) {
    Transfer* t = m_transfer.get();
    if (!t || !t->easy) return kFailure;
    if (!t->headIn) {
        LOG_ERROR("GetHttpHead, recv head err:[%d], size:[%d]", static_cast<int>(t->result), 0);
        return kFailure;
    }
    head = t->head;
    return kSuccess;
}

// Hands out up to count bytes and runs the transfer only when none are waiting. For a count above
// 0, success with bytesRead 0 means the body has ended.
uint8_t WinInetConnect::RecvData(char* buffer, uint32_t count, uint32_t& bytesRead) {
    bytesRead = 0;
    Transfer* t = m_transfer.get();
    if (!buffer || !t || !t->easy || !t->added) return kFailure;
    if (count == 0) return kSuccess;
    if (t->Waiting() == 0) t->Pump([t] { return t->Waiting() > 0; });
    size_t n = std::min<size_t>(count, t->Waiting());
    if (n > 0) {
        memcpy(buffer, t->body.data() + t->bodyAt, n);
        t->bodyAt += n;
        bytesRead = static_cast<uint32_t>(n);
        // The mark is cleared before curl_easy_pause, because that call may deliver the held chunk
        // to OnBody at once, and OnBody may set it again.
        if (t->paused && t->Waiting() < kPauseAt) {
            t->paused = false;
            // The pause was the reader's doing, so it must not count as silence of the server.
            t->lastByte = Clock::now();
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
        }
        return kSuccess;
    }
    // Reached only when nothing is left to hand out, so bytes received before an error still reach
    // the reader first.
    if (t->result == CURLE_OK) return kSuccess;
    LOG_ERROR("RecvData, err:[%d]", static_cast<int>(t->result));
    if (t->error[0]) LOG_ERROR("RecvData, reason:[%s]", HConnectServer::MaskSecrets(t->error).c_str());
    return t->timedOut || t->result == CURLE_OPERATION_TIMEDOUT ? kTimeout : kFailure;
}

void WinInetConnect::CloseHandles() {
    // Drops the body bytes not yet read. The multi handle stays, and with it a connection whose
    // transfer had finished.
    m_transfer.reset();
}

size_t WinInetConnect::GetPeakBufferedBytes() const {
    return m_transfer ? m_transfer->peak : 0;
}

uint8_t WinInetConnect::LoginVelgate() {
    std::string oldUrl, oldData;
    // Clears what an earlier login left on disk: its cookies are expired in the store, then the
    // file is deleted so this happens once. Without the file both texts are empty and nothing is
    // expired.
    ReadOldCookieInfo(oldUrl, oldData);
    ExpireCookieData(oldUrl, oldData);
    if (HFile::IsPathExist(m_strOldCookieFile)) HFileEx::DeletePath(m_strOldCookieFile);

    std::string url = ReadSupportSetting("loginVelgateUrl");
    if (url.empty()) {
        url = GetLoginVelgateUrl();
        LOG_INFO("LoginVelgate, Get Login Velgate url is empty!default url:[%s]", url.c_str());
    }
    return PostVelgateLogin(url);
}

std::string WinInetConnect::GetLoginVelgateUrl() {
    // Asked here again because this method can be called without LoginVelgate; a configured
    // address wins over the one built from the host.
    std::string url = ReadSupportSetting("loginVelgateUrl");
    if (!url.empty()) return url;
    std::string host = ReadSupportSetting("velgateHost");
    // A host that never resolves: no password leaves until one is set.
    if (host.empty()) host = "velgate.invalid";
    return "https://" + host + "/velgate/login.do?actionFlag=loginAuthenticate";
}

void WinInetConnect::LogoutVelgate() {
    std::string url = ReadSupportSetting("logoutVelgateUrl");
    if (url.empty()) {
        // Both settings may be empty; ConnectToServer then refuses the request and the failure is
        // logged below.
        url = ReadSupportSetting("logoutVelgateDefaultUrl");
        LOG_INFO("LogoutVelgate, Get Logout Velgate url is empty!default url:[%s]", url.c_str());
    }
    WinInetRequest request;
    request.strMethod = u"GET";
    request.nPort = 443;
    request.strScheme = u"HTTPS";
    request.strClientTag = "velgate";
    request.strUrl = url;
    const uint8_t connected = ConnectToServer(request);
    // Takes over the connect code when nothing was sent, so the log line below shows the step that
    // failed.
    const uint8_t sent = connected == kSuccess ? SendMessToServer(request, "", 0) : connected;
    // The client connects as it sends: a connection it could not make (its
    // certificate refused too) is the connect step's failure.
    if (connected != kSuccess || (sent != kSuccess && IsConnectFailure())) {
        LOG_ERROR("LogoutVelgate, Logout Velgate ConnectToServer Error code:%d", sent);
        return;
    }
    if (sent != kSuccess) {
        LOG_ERROR("LogoutVelgate, Logout Velgate SendMessToServer Error code:%d", sent);
        return;
    }
    std::string head;
    uint8_t rc = GetHttpHead(head);
    if (rc != kSuccess) {
        LOG_ERROR("LogoutVelgate, Logout Velgate GetHttpHead Error code:%d", rc);
        return;
    }
    LOG_INFO("LogoutVelgate, Logout Velgate response head:\r\n%s", HConnectServer::MaskSecrets(head).c_str());
    // Redirects are not followed, so one arrives here as the answer and counts as a successful
    // logout.
    rc = HConnectServer::CheckUrlHead(head);
    if (rc != HConnectServer::kSuccess && rc != HConnectServer::kRedirect)
        LOG_ERROR("LogoutVelgate, Logout Velgate CheckUrlHead Error code:%d", rc);
}

bool WinInetConnect::IsConnectFailure() const {
    const Transfer* t = m_transfer.get();
    if (!t || !t->easy || !t->added || t->headIn) return false;
    // Until the request can go out (connection and TLS handshake made) no
    // time is counted before the transfer.
    curl_off_t pretransfer = 0;
    return curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer == 0;
}

uint8_t WinInetConnect::PostVelgateLogin(const std::string& url) {
    // The pair comes from SetProxy, which therefore has to be called before a login.
    if (m_settings.strUserName.empty() || m_settings.strPassword.empty()) {
        LOG_ERROR("LoginVelgate, User name or passwd is empty!");
        return kFailure;
    }
    std::string form;
    // From GBK to wide text, percent-encoded, and back to narrow: AppendFormField joins its values
    // as they are, so a "&" in a password has to be encoded before.
    AppendFormField(form, "uid", WideToGbk(UrlEncode(GbkToWString(m_settings.strUserName))));
    AppendFormField(form, "password", WideToGbk(UrlEncode(GbkToWString(m_settings.strPassword))));
    LOG_INFO("LoginVelgate, Username:[%s]", "***");

    WinInetRequest request;
    request.strMethod = u"POST";
    request.nPort = 443;
    request.strData = form;
    request.strUrl = url;
    request.strScheme = u"HTTPS";
    request.strClientTag = "velgate";

    // Has to come before the sending, or cookies of an earlier session would go out with the new
    // login.
    ExpireAllCookies(url);
    // The added Domain makes StoreCookie remove these two cookies in both forms, for the host
    // alone and for the cookie domain.
    std::string suffix = std::string(kExpired) + "; Domain=" + CookieDomain(url);
    for (const char* name : {"failLoginCount", "logFlag"})
        if (!StoreCookie(url, std::string(name) + "=" + suffix))
            LOG_ERROR("LoginVelgate, set cookie error! key:[%s],errno:[%d]", name, 0);

    if (ConnectToServer(request) != kSuccess) {
        LOG_ERROR("ConnectToServer failed:%s", url.c_str());
        return kFailure;
    }
    // Headers fit only between connecting and sending.
    if (!AddRequestHeaders("Accept", "text/html, application/xhtml+xml, application/xml")) {
        LOG_ERROR("LoginVelgate: add http request accepty error!");
        return kFailure;
    }
    // A time-out becomes a plain failure here, unlike the code GetHttpHead passes on.
    if (SendMessToServer(request, form.c_str(), form.size()) != kSuccess) {
        LOG_ERROR("SendMessToServer failed:%s", url.c_str());
        return kFailure;
    }
    std::string head;
    uint8_t rc = GetHttpHead(head);
    if (rc != kSuccess) return rc;
    LOG_INFO("LoginVelgate, Login Velgate response head:\r\n%s", HConnectServer::MaskSecrets(head).c_str());
    // The login's cookies came with the head; the body is not needed, but a
    // short one that follows at once is read to its end so that the request
    // after the login can go on the same connection.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kLoginBodyWaitMs);
    Transfer* t = m_transfer.get();
    // Ends with the body, beyond 64 KiB or after about 200 ms. How it ends does not matter,
    // because the login is judged by the head alone.
    t->Pump([t, until] { return t->body.size() > kLoginBodyReadMax || Clock::now() > until; });
    return HConnectServer::CheckUrlHead(head);
}

std::string WinInetConnect::CookieDomain(const std::string& loginUrl) {
    std::string domain = ReadSupportSetting("velgateCookieDomain");
    // Without a setting the cookies are taken to belong to the login host itself.
    return domain.empty() ? SplitUrl(loginUrl).host : domain;
}

bool WinInetConnect::ExpireAllCookies(const std::string& url) {
    if (url.empty()) return false;
    UrlParts u = SplitUrl(url);
    if (u.host.empty()) {
        LOG_INFO("Set All Cookies Expire faied,the  Error code is [%d]", 0);
        return false;
    }
    // Only cookies that would be sent to this URL are listed, so those of other hosts in the
    // common store stay.
    ExpireCookies(ParseCookieText(GetCookies(url)), url);
    return true;
}

void WinInetConnect::ExpireCookies(const std::map<std::string, std::string>& cookies, const std::string& url) {
    if (cookies.empty()) LOG_INFO("No Cookie information,the url is [%s]", url.c_str());
    for (const auto& c : cookies) {
        if (c.first.empty()) continue;
        // The text names no Domain, so it addresses the cookie of the URL's own host at the path
        // "/".
        if (!StoreCookie(url, c.first + "=" + kExpired))
            LOG_ERROR("set cookie error! key:[%s],errno:[%d]", c.first.c_str(), 0);
    }
}

bool WinInetConnect::ExpireCookieData(const std::string& url, const std::string& cookieData) {
    if (url.empty() || cookieData.empty()) return false;
    // When no login address is configured and no cookie domain either, Domain stays empty and
    // StoreCookie deals with the host of url alone.
    std::string suffix = std::string(kExpired) + "; Domain=" + CookieDomain(ReadSupportSetting("loginVelgateUrl"));
    for (const std::string& piece : SplitStr(cookieData, ";")) {
        size_t eq = piece.find('=');
        std::string name = Trimmed(eq == std::string::npos ? piece : piece.substr(0, eq));
        if (name.empty()) continue;
        // The piece keeps its old value; the past date in the suffix is what makes it a deletion.
        if (!StoreCookie(url, piece + suffix)) LOG_ERROR("set cookie error! key:[%s],errno:[%d]", name.c_str(), 0);
    }
    return true;
}

// Gives the matching cookies in the form of a Cookie header, such as "a=1; b=2", which
// ParseCookieText can take apart again.
std::string WinInetConnect::GetCookies(const std::string& url) {
    UrlParts u = SplitUrl(url);
    std::string text;
    long long now = static_cast<long long>(time(nullptr));
    for (const StoredCookie& c : ListCookies()) {
        if (!CookieMatches(c, u, now)) continue;
        if (!text.empty()) text += "; ";
        text += c.name + "=" + c.value;
    }
    return text;
}

void WinInetConnect::ReadOldCookieInfo(std::string& url, std::string& cookieData) const {
    std::map<std::string, std::string> pairs = ReadPairs(m_strOldCookieFile, false);
    // The index operator yields an empty text for a missing key, which ExpireCookieData takes as
    // nothing to do.
    url = pairs["downloadLoginOldCookiesUrl"];
    cookieData = pairs["downloadLoginOldCookieData"];
}

std::string WinInetConnect::ReadSupportSetting(const std::string& key) {
    std::lock_guard<std::mutex> g(g_supportLock);
    auto it = g_supportSettings.find(key);
    // A key once read is answered from memory, even if the file changes later. An unknown key
    // makes the file be read again at each call, and insert leaves the values already held as they
    // are.
    if (it != g_supportSettings.end()) return it->second;
    for (auto& pair : ReadPairs(HConnectServer::GetProgramFolder() + "appearance/support.ini", true))
        g_supportSettings.insert(pair);
    it = g_supportSettings.find(key);
    // A missing key and an empty value look the same, and callers treat both as not set.
    return it == g_supportSettings.end() ? std::string() : it->second;
}

void WinInetConnect::ClearSupportSettingsForTest() {
    std::lock_guard<std::mutex> g(g_supportLock);
    // The next ReadSupportSetting then reads the file afresh.
    g_supportSettings.clear();
}

void WinInetConnect::SetTimeoutsForTest(int connectMs, int receiveMs) {
    std::lock_guard<std::mutex> g(g_timeoutLock);
    // A value of 0 or below brings the default back. Transfers already sent keep the limits they
    // took when they started.
    g_connectTimeoutMs = connectMs > 0 ? connectMs : kConnectTimeoutMs;
    g_receiveTimeoutMs = receiveMs > 0 ? receiveMs : kReceiveTimeoutMs;
}

void AppendFormField(std::string& form, const std::string& key, const std::string& value) {
    // Neither key nor value is encoded here, so the caller does that first. Adding uid=a to an
    // empty form and then password=b gives "uid=a&password=b".
    if (key.empty()) return;
    if (!form.empty()) form += "&";
    form += key + "=" + value;
}
