// The shell's requests to KeldoHS and the server pages it opens in the
// browser.
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HSocket.h"
#include "utils/HSocketReader.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kRequestsSource = "src/utils/GlobalFun.cpp";
// Only OpenHelpPage logs under this path; the other functions here log under kRequestsSource.
const char* const kDialogSource = "src/dlg/DlgMain.cpp";
// Every page of KeldoHS carries the product title.
const char* const kProductTitle = "Keldo Vell";

// The head is in, and as many body bytes as its Content-Length names:
// KeldoHS keeps an HTTP/1.1 connection open after such a reply, and the
// wait for its silence would add 3 s to every request.
bool ReplyIsWhole(const std::string& reply) {
    const size_t blank = reply.find("\r\n\r\n");
    if (blank == std::string::npos) return false;
    std::string length;
    // The substring keeps the "\r\n" that ends the last header line, so a Content-Length in last
    // place is still a complete line. Without that header a reply never counts as whole, and
    // RecvFromHS reads on until the connection closes or falls silent.
    if (!HSocket::GetHeaderValue(reply.substr(0, blank + 2), "Content-Length", length)) return false;
    // The subtraction cannot wrap, because the blank line was found and so blank + 4 is at most
    // the size. With "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", blank is 34 and
    // the size 43: 43 - 38 = 5 bytes are in, and the reply is whole.
    return reply.size() - (blank + 4) >= static_cast<uint64_t>(HSocket::ParseLength(length));
}
}  // namespace

bool GlobalFun::SendRequestToHS(SocketHandle& s, const std::string& request) const {
    return SendRequestToHS(s, request, GetServerHost());
}

// On true the connected socket belongs to the caller, who closes it or hands it to RecvFromHS,
// which does. On false it is already closed and s is kInvalidSocket, so the caller has nothing to
// release.
bool GlobalFun::SendRequestToHS(SocketHandle& s, const std::string& request, const StdString& serverHost) const {
    const std::string host = SysText(serverHost);
    const int port = GetHSPort();
    // SOCK_CLOEXEC keeps programs the shell starts meanwhile from inheriting the connection and
    // holding it open.
    s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Log::Write(Log::kWarning, kRequestsSource, __LINE__, "SendRequestToHS: socket error, err:[%d]", errno);
        s = kInvalidSocket;
        return false;
    }
    if (!HSocket::Connect(s, host, port)) {
        // The error is logged before CloseSocket, which could change errno; the send failure below
        // keeps the same order.
        Log::Write(Log::kWarning, kRequestsSource, __LINE__, "SendRequestToHS: connect error:[%d]", errno);
        HSocket::CloseSocket(s);
        s = kInvalidSocket;
        return false;
    }
    if (!HSocket::SendBytes(s, request)) {
        Log::Write(Log::kWarning, kRequestsSource, __LINE__, "SendRequestToHS: send error:[%d]", errno);
        HSocket::CloseSocket(s);
        s = kInvalidSocket;
        return false;
    }
    return true;
}

// Takes over the socket and closes it on every path, so the caller must not use or close its
// handle afterwards. On true, body is the reply without its head; without a blank line it still
// holds the raw text received, and the result is false.
bool GlobalFun::RecvFromHS(SocketHandle s, std::string& body) const {
    body.clear();
    {
        // The inner block ends the reader's life before CloseSocket closes the descriptor it reads
        // from.
        HSocketReader reader(s);
        char piece[kRecvPieceBytes + 1];
        for (;;) {
            int n = reader.Read(piece, kRecvPieceBytes);
            if (n <= 0) {
                Log::Write(Log::kInfo, kRequestsSource, __LINE__, "RecvFromHS, recv error code is %d",
                           n < 0 ? reader.GetLastError() : 0);
                break;
            }
            // Each piece counts as a narrow text: up to its first zero byte.
            body.append(piece, strnlen(piece, static_cast<size_t>(n)));
            if (ReplyIsWhole(body)) break;
            // Silence or a failed wait only ends the reading. If the head and at least one body
            // byte are in by then, the function still returns true, so a body may be shorter than
            // its Content-Length.
            if (reader.Wait(kRecvWaitMs) != 1) break;
        }
    }
    HSocket::CloseSocket(s);
    size_t blank = body.find("\r\n\r\n");
    if (blank == std::string::npos) {
        Log::Write(Log::kInfo, kRequestsSource, __LINE__, "RecvFromHS, can't find body:[%s]", body.c_str());
        return false;
    }
    body.erase(0, blank + 4);
    if (body.empty()) {
        Log::Write(Log::kInfo, kRequestsSource, __LINE__, "RecvFromHS, recv body is null.");
        return false;
    }
    return true;
}

bool GlobalFun::CanConnectServer() const {
    return CanConnectServer(GetServerHost());
}

// A connection alone does not count: the reply needs a body that holds the product title, so
// another server listening on the same port gives false.
bool GlobalFun::CanConnectServer(const StdString& host) const {
    SocketHandle s = kInvalidSocket;
    // KeldoHS keeps an HTTP/1.1 connection open after its reply: asked to
    // close it, the read ends with the reply instead of 3 s of silence
    // later, which would hold up the shell's start.
    if (!SendRequestToHS(s, "GET /index.cgi HTTP/1.1\r\nConnection: close\r\n\r\n", host)) {
        Log::Write(Log::kInfo, kRequestsSource, __LINE__, "CanConnectServer, send request to HS failed.");
        return false;
    }
    std::string body;
    if (!RecvFromHS(s, body)) {
        Log::Write(Log::kInfo, kRequestsSource, __LINE__, "CanConnectServer, recv from HS failed.");
        return false;
    }
    if (body.find(kProductTitle) != std::string::npos) return true;
    Log::Write(Log::kWarning, kRequestsSource, __LINE__,
               "CanConnectServer: cannot find 'Keldo Vell' in strRecv, strRecv is: %s", body.c_str());
    return false;
}

// The leading "::" in the call picks the free function; without it the member functions of the
// same name would hide it. Its result is dropped, so the caller does not learn of a failed post.
void GlobalFun::PostFeatureMessage(const StdString& module, const StdString& from) const {
    StdString path(u"/postMessage.cgi?message=feature&module=");
    path.Append(module).Append(u"&from=").Append(from);
    ::SendRequestToHS(SysText(GetServerHost()), GetHSPort(), SysText(path));
}

// The path follows the port directly, so it has to bring its own leading "/".
StdString GlobalFun::GetServerUrl(const StdString& path) const {
    StdString url(u"http://");
    url.Append(GetServerHost()).Append(u":").Append(DecimalText(GetHSPort())).Append(path);
    return url;
}

void GlobalFun::OpenPage(const StdString& path) const {
    ShellHandle::GetInstance()->OpenUrl(GetServerUrl(path));
}

StdString GlobalFun::GetHomePagePath() const {
    StdString path(u"/index.cgi?desktime=700&timestamp=");
    return path.Append(GetTimeMillisText());
}

StdString GlobalFun::GetManageLibPagePath(const StdString& action) {
    StdString path(u"/manageLib.cgi");
    if (!action.IsEmpty()) path.Append(u"?fe=0&action=").Append(action);
    return path;
}

// A "lib=" reply is passed on whole as the query, while "file=" loses its first five characters
// because the new query names the parameter itself: "file=a.kpg" ends as "&file=a.kpg". An empty
// reply opens the package page with no library named, and any other reply the initialising page.
StdString GlobalFun::GetAssoLibPagePath(const StdString& reply) {
    if (reply.IsEmpty() || reply.StartsWithIgnoreCase(u"lib=")) return StdString(u"/kpg.cgi?fe=0&").Append(reply);
    if (reply.StartsWithIgnoreCase(u"file="))
        return StdString(u"/upgradeList.cgi?action=import&file=").Append(reply.SubString(5));
    return StdString(u"/initingIndex.cgi");
}

// Both values are escaped so that a "&" or "=" inside them cannot start another parameter.
StdString GlobalFun::GetHelpPagePath(const StdString& id, const StdString& version) {
    StdString path(u"/kpg.cgi?fe=0&lib=");
    return path.Append(Escape(id)).Append(u"&v=").Append(Escape(version)).Append(u"&homepage=");
}

void GlobalFun::OpenHomePage() const {
    OpenPage(GetHomePagePath());
}

void GlobalFun::OpenManageLibPage(const StdString& action) const {
    OpenPage(GetManageLibPagePath(action));
}

void GlobalFun::OpenAssoLibPage(const StdString& reply) const {
    OpenPage(GetAssoLibPagePath(reply));
}

void GlobalFun::OpenUpgradePatchPage() const {
    OpenPage(u"/upgradeList.cgi?action=upgradePatch&desktime=700");
}

void GlobalFun::OpenServerPage(const StdString& path) const {
    OpenPage(path);
}

// Nothing is opened when the help information cannot be read; the caller gets false.
bool GlobalFun::OpenHelpPage() const {
    StdString id, version;
    if (!GetHelpInfomation(id, version)) {
        Log::Write(Log::kWarning, kDialogSource, __LINE__, "DlgMain: read HelpInfomation failed");
        return false;
    }
    OpenPage(GetHelpPagePath(id, version));
    return true;
}
