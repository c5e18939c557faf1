/*
 * Runs HTTP transfers through WinInetConnect and hands the replies out as malloc'd buffers, which
 * Download_DeleteBuff frees. The GET entries go through Fetch and the POST entries call Run
 * directly; Run collects head, body, status and error in a Transfer. The user's configuration and
 * the folders are shared under g_configLock, the module names under g_moduleLock. Each transfer
 * applies the configuration once at its start, so a later change reaches only transfers that begin
 * after it.
 */
#include "Download/Download.h"

#include "Download/DownloadTasks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/Properties.h"
#include "utils/StrUtils.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

namespace {

// Guards g_config, g_bConfigSet and the three folders. It is held only to copy or apply them, not
// during a transfer.
std::mutex g_configLock;

// The module names in the order of their registration: number n is
// entry n - 1.
std::mutex g_moduleLock;
// Names are only added at the end, so a number once given out keeps its name while the library is
// loaded.
std::vector<std::string> g_modules;

// The number of the registered name, -1 when it has none; under
// g_moduleLock.
int KnownModuleId(const std::string& name) {
    // The comparison is exact, so names that differ in case are different modules.
    for (size_t i = 0; i < g_modules.size(); ++i)
        if (g_modules[i] == name) return static_cast<int>(i) + 1;
    return -1;
}
DownloadUserConfig g_config = {};
// Tells a configuration that was given from the zeroed one; without it ApplyUserConfig leaves the
// client's proxy settings alone.
bool g_bConfigSet = false;
// InitDownloadParam's folders, under g_configLock.
std::string g_strProgramFolder, g_strSecondFolder, g_strThirdFolder;

// Where IsEngineer reads its setting, below the program folder.
const char kEngineSettings[] = "appearance/downloadengine.ini";

std::string Field(const char* field, size_t size) {
    // A field filled to its last byte has no zero byte; strnlen then stops at the field's size.
    return std::string(field, strnlen(field, size));
}

// The outcome of one transfer: the head, the body, or why there is none.
struct Transfer {
    // False with an empty error means that a reply came but CheckUrlHead did not accept its head.
    // UrlDirectDownload relies on this to choose between status line and error text.
    bool ok = false;
    std::string head;
    std::string body;
    std::string error;  // the reason when there is no usable reply
    int status = 0;
};

}  // namespace

std::string Download::ModuleName(int32_t moduleId) {
    std::lock_guard<std::mutex> g(g_moduleLock);
    // With three names registered, 1 to 3 are valid; 0, negative and larger numbers give an empty
    // name.
    if (moduleId <= 0 || static_cast<size_t>(moduleId) > g_modules.size()) return std::string();
    return g_modules[static_cast<size_t>(moduleId) - 1];
}

char* Download::HandOut(const std::string& bytes) {
    // The extra byte holds a zero that the reported lengths do not count. It also makes an empty
    // body a real one-byte block, so null means that memory ran out.
    char* p = static_cast<char*>(malloc(bytes.size() + 1));
    if (!p) return nullptr;
    memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    return p;
}

std::string Download::HeadValue(const std::string& head, const std::string& name) {
    for (const std::string& line : SplitStr(head, "\r\n")) {
        size_t colon = line.find(':');
        // The first matching line wins, and only its first colon parts name from value: "X-Kind:
        // a:b" gives "a:b". The status line normally has no colon and is passed over.
        if (colon != std::string::npos && StrEqualsIgnoreCase(line.substr(0, colon), name)) {
            std::string value = line.substr(colon + 1);
            StrTrim(value);
            return value;
        }
    }
    return std::string();
}

void Download::ApplyUserConfig(WinInetConnect& client) {
    std::lock_guard<std::mutex> g(g_configLock);
    // All the fields are read under one lock, so a configuration set at the same moment cannot mix
    // its user with the former proxy.
    if (g_bConfigSet)
        client.SetProxy(Field(g_config.szUserName, sizeof g_config.szUserName),
                        Field(g_config.szPassword, sizeof g_config.szPassword), g_config.nProxyType,
                        Field(g_config.szProxyUrl, sizeof g_config.szProxyUrl), g_config.nProxyPort,
                        Field(g_config.szProxyUserName, sizeof g_config.szProxyUserName),
                        Field(g_config.szProxyPassword, sizeof g_config.szProxyPassword));
}

namespace {

Transfer Run(const std::string& url, const StdString& method, const std::string& body, const std::string& headerLines,
             const std::atomic<bool>* abort = nullptr) {
    Transfer result;
    WinInetConnect client;
    Download::ApplyUserConfig(client);
    client.SetAbortFlag(abort);
    client.SetRequest(url, Download::kClientTag, method, body);
    if (client.Connect() != WinInetConnect::kSuccess) {
        result.error = "cannot open the address";
        return result;
    }
    // Lines without a colon or without a name are skipped, while a header the client refuses ends
    // the transfer before the request is sent.
    for (const std::string& line : SplitStr(headerLines, "\r\n")) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        StrTrim(name);
        StrTrim(value);
        if (!name.empty() && !client.AddRequestHeaders(name, value)) {
            result.error = "bad header line";
            return result;
        }
    }
    uint8_t sent = client.SendRequest();
    // The head is asked for only after a successful send. If the send worked but no head came,
    // sent is not kTimeout and the error reads "no reply".
    if (sent != WinInetConnect::kSuccess || client.GetHttpHead(result.head) != WinInetConnect::kSuccess) {
        result.error = sent == WinInetConnect::kTimeout ? "time-out" : "no reply";
        return result;
    }
    size_t sp = result.head.find(' ');
    // In "HTTP/1.1 404 Not Found" atoi starts after the first space and stops at the next one,
    // which gives 404. A head without a space gives 0.
    result.status = sp == std::string::npos ? 0 : atoi(result.head.c_str() + sp + 1);
    char buffer[64 * 1024];
    for (;;) {
        uint32_t n = 0;
        uint8_t rc = client.RecvData(buffer, sizeof buffer, n);
        if (rc != WinInetConnect::kSuccess) {
            // The bytes received so far stay in the body, but ok is still false, so the entries do
            // not hand them out.
            result.error = rc == WinInetConnect::kTimeout ? "time-out" : "reply cut short";
            return result;
        }
        // A successful read of zero bytes is the end of the reply.
        if (n == 0) break;
        // The size is tested before the append, so the body does not grow past the limit; a reply
        // of exactly the limit is accepted.
        if (result.body.size() + n > static_cast<size_t>(Download::kMaxReplyBytes)) {
            result.error = "reply larger than 64 MiB";
            result.body.clear();
            return result;
        }
        result.body.append(buffer, n);
    }
    // This is the one place that sets ok; each earlier return leaves it false. The status is
    // already filled in, so callers can report a refused reply.
    result.ok = HConnectServer::CheckUrlHead(result.head) == HConnectServer::kSuccess;
    return result;
}

std::string StatusLine(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

std::string FileNameOf(const std::string& head, const std::string& url) {
    std::string disposition = Download::HeadValue(head, "Content-Disposition");
    int at = StrFindIgnoreCase(disposition, "filename=");
    if (at >= 0) {
        // The 9 is the length of "filename=". From attachment; filename="a.zip"; size=5 the steps
        // leave the quoted name, then a.zip.
        std::string name = disposition.substr(static_cast<size_t>(at) + 9);
        name = name.substr(0, name.find(';'));
        StrTrim(name);
        // The size test keeps a lone quote mark from counting as both the opening and the closing
        // one.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (!name.empty()) return name;
    }
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slashes = path.find("//");
    // The search for the path begins after the double slash: "//host/x/y.zip?v=1" gives "y.zip".
    // For "//host" there is no later slash and the answer is empty; without this step the host
    // would be taken for the file name.
    size_t hostEnd = path.find('/', slashes == std::string::npos ? 0 : slashes + 2);
    if (hostEnd == std::string::npos) return std::string();
    return path.substr(path.rfind('/') + 1);
}

// The record's URL, or empty when the record holds none that ends in its field.
std::string RecordUrl(const DownloadTaskRecord* record) {
    // When strnlen equals the field's size there is no zero byte in it, and building a string from
    // it would read past the field.
    if (!record || strnlen(record->szUrl, sizeof record->szUrl) == sizeof record->szUrl) return std::string();
    return record->szUrl;
}

bool Fetch(DownloadTaskRecord* record, char** content, int* contentLength, Transfer& transfer,
           const std::atomic<bool>* abort = nullptr) {
    // Both outputs are cleared once they are known to be there, so a caller finds null and 0 after
    // a later failure.
    if (!content || !contentLength) return false;
    *content = nullptr;
    *contentLength = 0;
    std::string url = RecordUrl(record);
    if (url.empty()) {
        transfer.error = "no address";
        return false;
    }
    transfer = Run(url, u"GET", std::string(), std::string(), abort);
    // The body of a refused reply is not handed out, but transfer keeps its head for
    // UrlDirectDownload.
    if (!transfer.ok) return false;
    *content = Download::HandOut(transfer.body);
    if (!*content) return false;
    *contentLength = static_cast<int>(transfer.body.size());
    return true;
}

}  // namespace

extern "C" {

bool InitDownload(const char* folder) {
    if (folder && *folder) Download::Table().Open(folder);
    return true;
}

void Download_SetUserConfig(const DownloadUserConfig* config) {
    if (!config) return;
    std::lock_guard<std::mutex> g(g_configLock);
    g_config = *config;
    g_bConfigSet = true;
}

void InitDownloadParam(const char* programFolder, const char* second, const char* third) {
    std::lock_guard<std::mutex> g(g_configLock);
    // A null folder becomes an empty text, as a std::string cannot be assigned a null pointer.
    g_strProgramFolder = programFolder ? programFolder : "";
    g_strSecondFolder = second ? second : "";
    g_strThirdFolder = third ? third : "";
}

bool IsEngineer() {
    std::string folder, user;
    {
        // The values are copied and the lock is released before the settings file is read, so
        // transfers about to start do not wait for the disk.
        std::lock_guard<std::mutex> g(g_configLock);
        folder = g_strProgramFolder;
        if (g_bConfigSet) user = Field(g_config.szUserName, sizeof g_config.szUserName);
    }
    if (folder.empty() || user.empty()) return false;
    const PropertiesMap settings = LoadProperties(HFile::AppendSlash(folder) + kEngineSettings);
    auto it = settings.find(StdString(u"engineers"));
    if (it == settings.end()) return false;
    // The list is UTF-8 after the conversion and the configured user is GBK, so each name is
    // converted before the comparison. The list "Ann, bob" matches the user "BOB", since blanks
    // and case do not count.
    for (std::string name : SplitStr(WideToUtf8(it->second), ",")) {
        StrTrim(name);
        if (!name.empty() && StrEqualsIgnoreCase(Utf8ToGbk(name), user)) return true;
    }
    return false;
}

void DestroyDownload() {
    // The tasks are stopped before the lock is taken: ApplyUserConfig needs the same lock, and a
    // transfer that waits for it could not come to its end while it is held here.
    Download::StopAllTasks();
    std::lock_guard<std::mutex> g(g_configLock);
    g_config = DownloadUserConfig();
    g_bConfigSet = false;
}

bool UrlDirectDownloadEx(DownloadTaskRecord* record, char** content, int* contentLength, int, int, int) {
    Transfer transfer;
    return Fetch(record, content, contentLength, transfer);
}

bool UrlDirectDownloadAbortable(DownloadTaskRecord* record, char** content, int* contentLength, int,
                                const std::atomic<bool>* abort) {
    Transfer transfer;
    return Fetch(record, content, contentLength, transfer, abort);
}

bool UrlDirectDownload(DownloadTaskRecord* record, char** content, int* contentLength, char** header,
                       int* headerLength) {
    if (header) *header = nullptr;
    if (headerLength) *headerLength = 0;
    Transfer transfer;
    bool ok = Fetch(record, content, contentLength, transfer);
    // The description is made only when both header pointers are given; the download itself does
    // not depend on them.
    if (!header || !headerLength) return ok;
    std::string text;
    if (ok) {
        text = StatusLine(transfer.head) + "\r\n" +
               "Content-Type=" + Download::HeadValue(transfer.head, "Content-Type") + "\r\n" +
               "Content-Length=" + std::to_string(transfer.body.size()) + "\r\n" +
               "filename=" + FileNameOf(transfer.head, RecordUrl(record)) + "\r\n";
    } else {
        // A refused reply is described by its status line, such as "HTTP/1.1 404 Not Found"; a
        // failed transfer by its reason, such as "error: time-out".
        text =
            transfer.error.empty() && !transfer.head.empty() ? StatusLine(transfer.head) : "error: " + transfer.error;
    }
    // The conversion comes before HandOut so that the reported length counts the GBK bytes the
    // caller receives.
    text = Utf8ToGbk(text);
    *header = Download::HandOut(text);
    if (*header) *headerLength = static_cast<int>(text.size());
    return ok;
}

bool UrlDirectPostDataEx(const char* url, const char* body, int bodyLength, const char* headerLines, char** reply,
                         int* replyLength, int, int* status) {
    if (status) *status = 0;
    if (!reply || !replyLength) return false;
    *reply = nullptr;
    *replyLength = 0;
    // A null body is allowed with length 0; a null body with a positive length is refused before
    // it could be read.
    if (!url || !*url || bodyLength < 0 || (bodyLength > 0 && !body)) return false;
    Transfer transfer = Run(url, u"POST", std::string(body ? body : "", static_cast<size_t>(bodyLength)),
                            headerLines ? headerLines : "");
    // The status is handed over before the test of ok, so a caller can see a 404 although the
    // entry answers false.
    if (status) *status = transfer.status;
    if (!transfer.ok) return false;
    *reply = Download::HandOut(transfer.body);
    if (!*reply) return false;
    *replyLength = static_cast<int>(transfer.body.size());
    return true;
}

bool UrlDirectPostData(const char* url, const char* body, int bodyLength, char** reply, int* replyLength,
                       const char** head, int* status) {
    return UrlDirectPostDataAbortable(url, body, bodyLength, reply, replyLength, head, status, nullptr);
}

bool UrlDirectPostDataAbortable(const char* url, const char* body, int bodyLength, char** reply, int* replyLength,
                                const char** head, int* status, const std::atomic<bool>* abort) {
    // The head stays the engine's: one per thread, until its next post.
    static thread_local std::string t_head;
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
    if (head) *head = nullptr;
    if (status) *status = 0;
    if (!url || !*url || bodyLength < 0 || (bodyLength > 0 && !body)) return false;
    Transfer transfer = Run(url, u"POST", std::string(body ? body : "", static_cast<size_t>(bodyLength)), "", abort);
    // The assignment ends the life of the text an earlier call on this thread handed out. A call
    // refused by the argument test above does not get this far and leaves that text in place.
    t_head = transfer.head;
    // The head is given for a refused or broken-off reply too, as long as one arrived.
    if (head && !t_head.empty()) *head = t_head.c_str();
    if (status) *status = transfer.status;
    if (!transfer.ok) return false;
    // The reply is optional here, unlike in UrlDirectPostDataEx: without a pointer the body is
    // dropped and the answer is still true.
    if (reply) {
        *reply = Download::HandOut(transfer.body);
        if (!*reply) return false;
        if (replyLength) *replyLength = static_cast<int>(transfer.body.size());
    }
    return true;
}

void Download_DeleteBuff(char** buffer) {
    if (!buffer) return;
    // Freeing null does nothing, and the pointer is cleared afterwards, so a second call with the
    // same variable is harmless.
    free(*buffer);
    *buffer = nullptr;
}

int Download_GetModuleId(const char* name) {
    if (!name || !*name) return -1;
    std::lock_guard<std::mutex> g(g_moduleLock);
    return KnownModuleId(name);
}

int Download_AddModule(const char* name) {
    if (!name || !*name) return -1;
    std::lock_guard<std::mutex> g(g_moduleLock);
    // Search and addition happen under one lock, so two threads that add the same name get the
    // same number. KnownModuleId takes no lock itself, because std::mutex cannot be locked twice
    // by one thread.
    const int known = KnownModuleId(name);
    if (known != -1) return known;
    g_modules.push_back(name);
    // The size after the addition is the new entry's number: the first name gets 1.
    return static_cast<int>(g_modules.size());
}
}
