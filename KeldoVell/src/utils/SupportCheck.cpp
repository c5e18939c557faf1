/*
 * Fetches a small XML document from the portal on a background thread and posts a message to the
 * main window when it names a login address other than the one in use. CheckSupportUrl runs the
 * steps in turn: DownloadVelgateUrl fills the body, ParseVelgateUrl takes the address out, and an
 * empty result from either ends the check. One stop flag serves the whole process: it is cleared
 * at each start, handed to the connection as its abort flag and read once more before posting.
 * Since checks share it, an earlier one must be over before the next begins.
 */
#include "KeldoVell/src/utils/SupportCheck.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "KeldoVell/src/dlg/DlgMain.h"
#include "platform/gui/MessageLoop.h"
#include "utils/HConnectServer.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

constexpr char kSupportCheckSource[] = "src/utils/SupportCheck.cpp";
// The reads of the body, as the portal has always been read.
constexpr uint32_t kReadBlock = 1023;

std::atomic<bool> g_bSupportCheckStop{false};

void LogError(int line, const char* text) {
    Log::Write(Log::kError, kSupportCheckSource, line, "%s", text);
}

// Trimming makes a field of blanks count as empty in the callers' tests.
std::string HeadField(const std::string& head, const std::string& name) {
    std::string value = HConnectServer::GetFieldValue(head, name);
    StrTrim(value);
    return value;
}

}  // namespace

HThread::Handle StartSupportCheck(DlgMain* dlg) {
    const gui::WindowHandle window = dlg ? dlg->GetHwnd() : 0;
    // A dialog before this one has stopped and waited for its check.
    g_bSupportCheckStop = false;
    // The thread gets a copy of the window handle and a flag with static lifetime, so it does not
    // touch the dialog object.
    HThread::Handle thread = HThread::CreateThread([window]() -> unsigned int {
        CheckSupportUrl(window, &g_bSupportCheckStop);
        return 0;
    });
    if (!thread)
        Log::Write(Log::kError, kSupportCheckSource, __LINE__, "Create check support thread failed: %s",
                   std::to_string(errno).c_str());
    return thread;
}

void StopSupportCheck() {
    g_bSupportCheckStop = true;
}

void CheckSupportUrl(gui::WindowHandle mainWindow, const std::atomic<bool>* stop) {
    // The login address in use: the configured one, else the portal's
    // default the login itself takes.
    const std::string loginUrl = WinInetConnect::GetLoginVelgateUrl();
    const std::string documentUrl = WinInetConnect::ReadSupportSetting("downloadLoginUrl");
    std::string body;
    if (!DownloadVelgateUrl(documentUrl, body, stop) || body.empty()) return;
    const std::string address = ParseVelgateUrl(body);
    if (address.empty()) return;
    // Only letter case is forgiven; a closing slash on one side alone makes the addresses differ.
    if (StrEqualsIgnoreCase(address, loginUrl)) {
        Log::Write(Log::kInfo, kSupportCheckSource, __LINE__, "CheckSupportUrl, the portal names the login address in use");
        return;
    }
    Log::Write(Log::kInfo, kSupportCheckSource, __LINE__, "CheckSupportUrl, the portal names another login address:[%s]",
               address.c_str());
    // The transfer may have finished before the stop came, so the flag is read again to keep a
    // closing window from getting the message.
    if (!(stop && stop->load())) gui::PostMessage(mainWindow, WM_VELL_PORTAL_CHANGED, 0, 0);
}

// A false return leaves body empty. A true one can do so as well, for example with a
// Content-Length of 0, which is why CheckSupportUrl tests the body too.
bool DownloadVelgateUrl(const std::string& address, std::string& body, const std::atomic<bool>* stop) {
    body.clear();
    if (address.empty()) {
        LogError(__LINE__, "DownloadVelgateUrl, Param Error");
        return false;
    }
    ProxyRecord proxy;
    UserUtils::GetProxyRecord(proxy);
    WinInetConnect client;
    client.SetProxy("", "", proxy.nType, proxy.strAddress, proxy.nPort, proxy.strUserName, proxy.strPassword);
    client.SetAbortFlag(stop);
    client.SetRequest(address, "Velgate", u"GET", "");
    if (client.Connect() != WinInetConnect::kSuccess) {
        LogError(__LINE__, "DownloadVelgateUrl: Connect server fail!");
        return false;
    }
    if (!client.AddRequestHeaders("Accept", "text/html, application/xhtml+xml, application/xml")) {
        LogError(__LINE__, "DownloadVelgateUrl: add http request accepty error!");
        return false;
    }
    if (client.SendRequest() != WinInetConnect::kSuccess) {
        LogError(__LINE__, "DownloadVelgateUrl: Send message to server fail!");
        return false;
    }
    std::string head;
    if (client.GetHttpHead(head) != WinInetConnect::kSuccess) {
        LogError(__LINE__, "DownloadVelgateUrl: Get message head fail!");
        return false;
    }
    if (HConnectServer::CheckUrlHead(head) != HConnectServer::kSuccess) {
        LogError(__LINE__, "DownloadVelgateUrl: Check Url Head fail!");
        return false;
    }
    const std::string length = HeadField(head, "Content-Length");
    const std::string error = HeadField(head, "ErrStr");
    // The server can report its own error in this field, so a head that passed CheckUrlHead may
    // still mean failure.
    if (!error.empty()) {
        Log::Write(Log::kError, kSupportCheckSource, __LINE__, "DownloadVelgateUrl, Url error code:szReturn=[%s]", error.c_str());
        return false;
    }
    // The expected length when the head gives one; never more than the
    // bound, which a longer document exceeds.
    size_t expected = kMaxDocumentBytes + 1;
    if (!length.empty()) {
        // Text without leading digits gives 0, so nothing is read. A number too large for the type
        // gives its maximum, which the next test refuses.
        const unsigned long long declared = strtoull(length.c_str(), nullptr, 10);
        if (declared > kMaxDocumentBytes) {
            Log::Write(Log::kError, kSupportCheckSource, __LINE__,
                       "DownloadVelgateUrl: the document of [%llu] bytes is larger than [%zu], not read", declared,
                       kMaxDocumentBytes);
            return false;
        }
        expected = static_cast<size_t>(declared);
    }
    char block[kReadBlock];
    while (body.size() < expected) {
        uint32_t read = 0;
        // Each request is capped by what is still expected. For 2000 declared bytes, a full first
        // block of 1023 leaves 977 to ask for, so body does not grow past the declared length.
        const size_t left = expected - body.size();
        if (client.RecvData(block, left < kReadBlock ? static_cast<uint32_t>(left) : kReadBlock, read) !=
                WinInetConnect::kSuccess ||
            read == 0)
            break;
        body.append(block, read);
    }
    if (body.size() > kMaxDocumentBytes) {
        Log::Write(Log::kError, kSupportCheckSource, __LINE__, "DownloadVelgateUrl: the document is larger than [%zu] bytes, not read",
                   kMaxDocumentBytes);
        body.clear();
        return false;
    }
    return true;
}

std::string ParseVelgateUrl(const std::string& body) {
    if (body.empty()) {
        LogError(__LINE__, "ParseVelgateUrl: Param Error");
        return std::string();
    }
    try {
        TiXmlDocument doc;
        if (!XmlLimits::ParseDocument(doc, body, true, "the portal URL document")) {
            LogError(__LINE__, "ParseVelgateUrl: cannnot parse xml memory string");
            return std::string();
        }
        const TiXmlElement* root = doc.RootElement();
        if (!root) {
            LogError(__LINE__, "ParseVelgateUrl: cannnot get root in xml memory string");
            return std::string();
        }
        // Comments and text before the first element are skipped, and later elements are not
        // looked at.
        const TiXmlElement* first = root->FirstChildElement();
        if (!first) {
            LogError(__LINE__, "ParseVelgateUrl: cannnot get first element in xml memory string");
            return std::string();
        }
        const char* url = first->Attribute("url");
        if (!url) {
            LogError(__LINE__, "ParseVelgateUrl: cannnot get attribute in xml memory string");
            return std::string();
        }
        // The attribute's text belongs to doc; the returned string is a copy made before doc is
        // destroyed.
        return url;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as no address, so the check ends quietly.
        return std::string();
    }
}
