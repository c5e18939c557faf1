#include "httpd/Server.h"

#include <malloc.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

#include <tinyxml.h>

#include "Init/ConfigService.h"
#include "ameliorate/dao/AmeliorateManage.h"
#include "comparelibrary/service/CmpLibraryService.h"
#include "extend/dao/RereshCGI24HourDao.h"
#include "libraries/service/LibService.h"
#include "upgrade/service/UpgradeService.h"
#include "virtualfolder/dao/ExtractTextDao.h"
#include "httpd/Config.h"
#include "httpd/HttpServlet.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/PluginServletRegistry.h"
#include "httpd/RequestGuard.h"
#include "httpd/Resource.h"
#include "httpd/ServletRegistry.h"
#include "print/PrintTopics.h"
#include "servlet/TopicBrowseServlet.h"
#include "utils/HFile.h"
#include "utils/HSocketReader.h"
#include "utils/InitPluginManager.h"
#include "utils/core/Log.h"
#include "utils/ShellMessages.h"
#include "utils/ShellWindow.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"
#include "utils/XmlLimits.h"

namespace {
const char* const kServerSource = "src/httpd/Server";
const char* const kBanner = "Server is running! Input \"exit\" to exit.\n";
const char* const kCheckPath = "/index.cgi?&checkserver=1";
const char* const kStopRequest = "EXIT_HTTP_SERVER\r\n\r\n";

// The process-wide texts that the usage pages read.
std::mutex g_textMutex;
std::string g_softwareVersion;
std::string g_firstBrowserName;

// The socket that the current thread serves (a connection thread), so the
// stop knows which connection carries its own request.
// Connections open at once beyond which the end of the burst gives the
// allocator's free memory back.
constexpr size_t kBurstConnections = 64;

thread_local SocketHandle t_connectionSocket = kInvalidSocket;

// The extensions a browser shows in place; every other file is offered as
// a download.
bool IsInlineExtension(const StdString& ext) {
    for (const char16_t* e : {u"html", u"htm", u"js", u"css", u"swf", u"ico"})
        if (ext == e) return true;
    return false;
}

// Files the server writes into its web root out of package and document
// content: the printed page (here at an address other than its route's)
// and converted documents. They are package bytes as much as a package's
// own, answered with the same guards.
// The real path of a folder of the installation (the web root, the root
// folder), resolved once: a static answer then looks at the parts of its
// own name only, not at every part of the folders above it again. Were a
// folder later swapped for a link, names would still resolve below the
// path it had, and whatever leads out of that is refused as ever. Empty
// (and asked again next time) when it cannot be resolved.
std::string RealFolder(const std::string& folder) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = known.find(folder);
        if (it != known.end()) return it->second;
    }
    char real[PATH_MAX];
    if (folder.empty() || !realpath(folder.c_str(), real)) return std::string();
    std::lock_guard<std::mutex> guard(lock);
    // Only the few folders of the installation come here.
    if (known.size() >= 16) known.clear();
    return known.emplace(folder, real).first->second;
}

bool HoldsOutsideContent(const std::string& realWebRoot, const std::string& file) {
    if (file == HFile::ResolveUnderReal(realWebRoot, PrintTopics::kPageName)) return true;
    const std::string root = RealFolder(Config::GetInstance()->GetRootPath());
    const std::string converted = root.empty() ? root : HFile::ResolveUnderReal(root, Resource::kOfficeTmp);
    return !converted.empty() && file.compare(0, converted.size() + 1, converted + "/") == 0;
}

[[noreturn]] void WaitForever() {
    for (;;) HThread::Sleep(60 * 60 * 1000);
}
}  // namespace

// Released once at process exit.
static Singleton<Server>::ReleaseAtExit g_serverRelease;

Server::Server(const std::string& rootFolder, uint32_t parentHwnd)
    : m_strRootFolder(rootFolder),
      m_hParentHwnd(parentHwnd),
      m_refused(HttpServletResponse::BuildClosingReply(503, "Service Unavailable", "Retry-After: 1\r\n"),
                GetSystemCallRequests(), [this](SocketHandle s, const std::string& received) {
                    // Both ask for one answer and the end of the connection,
                    // so a place of the reserve is soon free again.
                    const int bound = Config::GetInstance()->GetSysParam().GetMaxConnections() + kReservedConnections;
                    return !m_bStopping && AddConnection(s, bound, received);
                }) {}

Server::~Server() {
    m_acceptThread.reset();
}

Server* Server::GetInstance(const std::string& rootFolder, uint32_t parentHwnd) {
    return Singleton<Server>::GetInstance(rootFolder, parentHwnd);
}

std::string Server::GetSoftwareVersionText() {
    std::lock_guard<std::mutex> g(g_textMutex);
    return g_softwareVersion;
}

std::string Server::GetFirstBrowserName() {
    std::lock_guard<std::mutex> g(g_textMutex);
    return g_firstBrowserName;
}

void Server::Start() {
    InitConfig();
    AnnounceStart();
    Run();
    Stop();
}

void Server::InitConfig() {
    InitPluginManager::GetInstance()->Init(m_strRootFolder);
    Config* config = Config::GetInstance();
    config->SetRootPath(m_strRootFolder);
    config->SetParentHwnd(m_hParentHwnd);
    config->Init();
    std::string temp = config->GetRootPath() + "temp/resources/";
    if (HFile::IsDirExist(temp)) HFile::DeleteDir(temp);
}

void Server::AnnounceStart() {
    std::string version = GetSoftwareNameAndVersion();
    {
        std::lock_guard<std::mutex> g(g_textMutex);
        g_softwareVersion = version;
    }
    SendCopyDataTextToWindow(m_hParentHwnd, StdString(u"\n") + StdString(Utf8ToWString(version)),
                             VELL_CD_SOFTWARE_VERSION);

    Resource* resource = Resource::GetInstance();
    resource->Init();
    // The file is compared with the registry and the library folders, so
    // their load comes first; the answer still reaches the shell before the
    // start result, which then opens no home page of its own.
    std::string startFile = Config::GetInstance()->GetStartFile();
    if (!startFile.empty() && HFile::IsFileExist(startFile)) {
        resource->WaitLibraryLoadPassed();
        SendCopyDataTextToWindow(m_hParentHwnd, LibService::LoadAssoLibFromKpgi(startFile), VELL_CD_PACKAGE_IMPORT);
    }
    RereshCGI24HourDao::GetInstance()->Configure();
}

std::string Server::GetSoftwareNameAndVersion() {
    std::string path = m_strRootFolder + "appearance/upgrade.xml";
    auto fail = [&path](int line, const char* message) {
        Log::Write(Log::kError, kServerSource, line, message, path.c_str());
        return std::string();
    };
    if (!HFile::IsFileExist(path)) return fail(__LINE__, "GetSoftwareNameAndVersion: cannnot find upgrade.xml:[%s]");
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true))
        return fail(__LINE__, "GetSoftwareNameAndVersion: cannnot load upgrade.xml:[%s]");
    TiXmlElement* root = doc.RootElement();
    if (!root) return fail(__LINE__, "GetSoftwareNameAndVersion: cannnot get root in upgrade.xml:[%s]");
    TiXmlElement* software = root->FirstChildElement("software");
    if (!software)
        return fail(__LINE__, "GetSoftwareNameAndVersion: cannnot get child element 'software' in upgrade.xml:[%s]");
    const char* name = software->Attribute("name");
    if (!name)
        return fail(__LINE__, "GetSoftwareNameAndVersion: cannnot get attribute 'software/name' in upgrade.xml:[%s]");
    const char* version = software->Attribute("version");
    if (!version)
        return fail(__LINE__,
                    "GetSoftwareNameAndVersion: cannnot get attribute 'software/version' in upgrade.xml:[%s]");
    return std::string(name) + "/" + version;
}

void Server::Run() {
    HSocket::StartupWSA();
    if (!CreateListenSocket()) {
        Log::Write(Log::kFatal, kServerSource, __LINE__, "create socket error");
        ConfigService::RequestRestart();
    }
    Log::Write(Log::kInfo, kServerSource, __LINE__, "create socket successfully");
    bool listening = BindAndListen();
    if (listening) {
        AmeliorateManage::GetInstance()->BackUpTxtFileConditional();
        // Logged before the shell hears of it: what the shell does next (the
        // browser's first page) comes after this line in the log.
        Log::Write(Log::kInfo, kServerSource, __LINE__, "start http server successfully, port is '%d'",
                   Config::GetInstance()->GetSysParam().GetServerPort());
    }
    PostStartResult(!listening);
    if (listening) MainLoop();
    StopAccepting();
    HSocket::CleanupWSA();
}

void Server::PostStartResult(bool failed) {
    PostMessageToWindow(m_hParentHwnd, WM_VELL_HS_STARTED, failed ? 1 : 0, 0);
}

void Server::MainLoop() {
    StartAcceptThread();
    printf("%s", kBanner);
    fflush(stdout);
    if (!CheckRunning()) {
        Log::Write(Log::kWarning, kServerSource, __LINE__, "check hs state failed ,begin to restart hs");
        ConfigService::IncreasePort();
        ConfigService::RequestRestart();
    }
    for (;;) {
        bool eof = false;
        if (ReadConsoleCommand(stdin, eof)) break;
        if (eof) {
            // No console (the shell starts the server hidden): the stop
            // request or the shell's end finishes the process.
            Log::Write(Log::kInfo, kServerSource, __LINE__, "console input ended, waiting for the stop request");
            WaitForever();
        }
        printf("%s", kBanner);
        fflush(stdout);
    }
    StopAccepting();
}

bool Server::ReadConsoleCommand(FILE* in, bool& eof) {
    eof = false;
    char buf[5] = {0};
    if (!fgets(buf, sizeof buf, in)) {
        eof = true;
        return false;
    }
    size_t length = strlen(buf);
    if (length == 0 || buf[length - 1] != '\n') {
        // The rest of the line is dropped.
        int c;
        while ((c = fgetc(in)) != EOF && c != '\n') {
        }
    }
    return strcmp(buf, "exit") == 0;
}

bool Server::IsRealAnswer(const StdString& reply) {
    // Status 200 only: a bare 404 or an error status means the server does
    // not serve its pages.
    int space = reply.Find(u' ');
    if (space < 0 || !reply.StartsWith(StdString(u"HTTP/"))) return false;
    StdString status = reply.SubString(space + 1, 3);
    int after = space + 4;
    return status == u"200" && (after >= reply.Length() || reply.GetAt(after) == u' ' || reply.GetAt(after) == u'\r');
}

bool Server::CheckRunning() {
    int port = Config::GetInstance()->GetSysParam().GetServerPort();
    bool refusalLogged = false;
    for (int i = 0; i < kCheckTries; ++i) {
        StdString reply = SendRequestToHS(SysParam::GetServerIp(), port, kCheckPath);
        StdString trimmed(reply);
        trimmed.Trim();
        if (!trimmed.IsEmpty()) {
            if (IsRealAnswer(trimmed)) {
                Log::WriteW(Log::kInfo, kServerSource, __LINE__, u"Check HS Running state\r\n %s ", reply.CStr());
                return true;
            }
            if (!refusalLogged) {
                refusalLogged = true;
                int lineEnd = trimmed.Find(u'\r');
                StdString line = lineEnd < 0 ? trimmed : trimmed.SubString(0, lineEnd);
                Log::WriteW(Log::kWarning, kServerSource, __LINE__, u"self-check got no page: [%s]", line.CStr());
            }
        }
        HThread::Sleep(kCheckSleepMs);
    }
    return false;
}

void Server::Stop() {
    bool expected = false;
    if (!m_bStopStarted.compare_exchange_strong(expected, true)) {
        // Another thread is stopping the server; it ends the process.
        WaitForever();
    }
    DoStop();
}

void Server::DoStop() {
    m_bStopping = true;
    ExtractTextDao::StopFolderTextTool();
    UpgradeService::Stop();
    CmpLibraryService::StopCompare();
    StopAccepting();
    EndWaitingConnections();
    // The connection that carries the stop request stays open to answer it.
    int allowed = t_connectionSocket != kInvalidSocket ? 1 : 0;
    if (!WaitForConnections(allowed, kStopWaitMs)) {
        // A connection can wait for the global lock that the stop holds: the
        // stop goes on without it.
        Log::Write(Log::kWarning, kServerSource, __LINE__, "stop: %d connection(s) still open after %d ms, stopping anyway",
                   GetConnectionCount() - allowed, kStopWaitMs);
    }
    Resource::GetInstance()->Exit();
    Log::Write(Log::kInfo, kServerSource, __LINE__, "server stopped");
}

void Server::StopFromRequest(SocketHandle s) {
    Log::Write(Log::kInfo, kServerSource, __LINE__, "stop request received, the server stops");
    Config* config = Config::GetInstance();
    config->Lock();
    Stop();
    config->Unlock();
    HSocket::SendText(HttpServletResponse::BuildBareHead(200) + StdString(u"OK"), s);
    shutdown(s, SHUT_WR);
    HSocket::CleanupWSA();
    EndProcess();
}

void Server::EndProcess() {
    Log::EndProcess(0);
}

bool Server::CreateListenSocket() {
    std::lock_guard<std::mutex> g(m_listenMutex);
    return HSocket::CreateSocket(m_listenSocket);
}

bool Server::BindAndListen() {
    int port = Config::GetInstance()->GetSysParam().GetServerPort();
    if (!HSocket::Bind(m_listenSocket, port)) {
        Log::Write(Log::kFatal, kServerSource, __LINE__, "bind port '%d' error", port);
        return false;
    }
    printf("current port is %d\n", port);
    fflush(stdout);
    Log::Write(Log::kInfo, kServerSource, __LINE__, "bind port '%d' successfully", port);
    if (!HSocket::Listen(m_listenSocket)) {
        Log::Write(Log::kFatal, kServerSource, __LINE__, "listen error");
        return false;
    }
    Log::Write(Log::kInfo, kServerSource, __LINE__, "listen port successfully");
    return true;
}

void Server::StartAcceptThread() {
    SocketHandle listenSocket;
    {
        std::lock_guard<std::mutex> g(m_listenMutex);
        listenSocket = m_listenSocket;
    }
    m_acceptThread = HThread::CreateThread([this, listenSocket]() -> unsigned int {
        AcceptThread(listenSocket);
        return 0;
    });
}

void Server::AcceptThread(SocketHandle listenSocket) {
    for (;;) {
        SocketHandle s = kInvalidSocket;
        if (HSocket::Accept(listenSocket, s)) {
            if (m_bStopping || m_bAcceptStop) {
                HSocket::CloseSocket(s);
                continue;
            }
            HSocket::SetNoDelay(s);
            // Beyond the bound, or without a thread to be had: refused
            // without taking one.
            if (!AddConnection(s, Config::GetInstance()->GetSysParam().GetMaxConnections())) m_refused.Add(s);
            continue;
        }
        // StopAccepting shuts the socket down, which makes accept fail.
        if (m_bAcceptStop || HThread::IsTerminateRequested()) return;
        HThread::Sleep(50);
    }
}

void Server::StopAccepting() {
    std::lock_guard<std::mutex> g(m_listenMutex);
    if (m_listenSocket == kInvalidSocket) return;
    m_bAcceptStop = true;
    // Closing a listening socket does not wake accept on Linux; shutting
    // it down does.
    shutdown(m_listenSocket, SHUT_RDWR);
    const bool acceptEnded =
        !m_acceptThread || HThread::WaitForThread(m_acceptThread, kAcceptStopWaitMs) != plat::WaitResult::kTimeout;
    // Refusals still under way end; one the accept thread still hands over
    // is closed at once.
    m_refused.Stop();
    if (!acceptEnded) {
        // Still inside accept: the socket stays open under it.
        Log::Write(Log::kWarning, kServerSource, __LINE__, "accept thread did not end in %d ms", kAcceptStopWaitMs);
        HThread::TerminateThread(m_acceptThread);
        return;
    }
    HSocket::CloseSocket(m_listenSocket);
    m_listenSocket = kInvalidSocket;
}

bool Server::AddConnection(SocketHandle s, int bound, const std::string& received) {
    HAutoLock guard(m_connectionLock);
    if (m_setConnections.count(s) || m_setConnections.size() >= static_cast<size_t>(bound)) return false;
    // Without memory for the entries or the thread's body, the socket leaves
    // the set again and goes back to the caller, which refuses it: its place
    // of the bound stays free and nothing throws into the accept or poll
    // thread. Nothing can throw once the thread runs, as the socket is then
    // the thread's.
    try {
        // In the set before the thread runs: its end removes it.
        m_setConnections.insert(s);
        HThread::Handle& thread = m_mapConnectionThreads[s];
        thread = HThread::CreateThread([this, s, received]() -> unsigned int {
            ConnectionThread(s, received);
            return 0;
        });
        if (thread) {
            m_nPeakConnections = std::max(m_nPeakConnections, m_setConnections.size());
            return true;
        }
    } catch (const std::exception& e) {
        Log::Write(Log::kError, kServerSource, __LINE__, "no thread for a connection: %s", e.what());
    }
    m_setConnections.erase(s);
    m_mapConnectionThreads.erase(s);
    return false;
}

void Server::RemoveConnection(SocketHandle s) {
    bool burstEnded = false;
    {
        HAutoLock guard(m_connectionLock);
        if (m_setConnections.erase(s)) HSocket::CloseSocket(s);
        m_mapConnectionThreads.erase(s);
        if (m_setConnections.empty()) {
            burstEnded = m_nPeakConnections > kBurstConnections;
            m_nPeakConnections = 0;
        }
    }
    // Hundreds of connection threads leave free memory in the allocator's
    // arenas after they end; once the server is idle again it goes back to
    // the system instead of staying resident until the next burst.
    if (burstEnded) malloc_trim(0);
}

int Server::GetConnectionCount() {
    HAutoLock guard(m_connectionLock);
    return static_cast<int>(m_setConnections.size());
}

void Server::EndWaitingConnections() {
    HAutoLock guard(m_connectionLock);
    // Readers wake with the end of input; replies still go out.
    for (SocketHandle s : m_setConnections)
        if (s != t_connectionSocket) shutdown(s, SHUT_RD);
}

bool Server::WaitForConnections(int allowed, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (GetConnectionCount() > allowed) {
        if (std::chrono::steady_clock::now() >= end) return false;
        HThread::Sleep(10);
    }
    return true;
}

void Server::ConnectionThread(SocketHandle s, const std::string& received) {
    t_connectionSocket = s;
    try {
        // One reader for the connection's life: what a pipelining client
        // sent after a request waits in it for the next one.
        HSocketReader reader(s);
        reader.Unread(received.data(), received.size());
        // The peer stays the same for the connection's life.
        StdString address;
        int port = 0;
        if (HSocket::GetPeerAddress(s, address, port) && address == SysParam::GetServerIpW()) {
            for (int n = 0; HandleRequest(reader, n, address, port); ++n) {
            }
        }
    } catch (const std::exception& e) {
        Log::Write(Log::kError, kServerSource, __LINE__, "connection ended by an error: %s", e.what());
    } catch (...) {
        Log::Write(Log::kError, kServerSource, __LINE__, "connection ended by an error");
    }
    RemoveConnection(s);
    t_connectionSocket = kInvalidSocket;
}

bool Server::HandleRequest(HSocketReader& reader, int requestNumber, const StdString& address, int port) {
    const SocketHandle s = reader.GetSocket();
    StdString head;
    std::string body;
    const int headTimeoutMs = static_cast<int>(
        std::min<int64_t>(int64_t{Config::GetInstance()->GetSysParam().GetHeadTimeoutSeconds()} * 1000, INT_MAX));
    if (int status = HSocket::RecvHead(reader, head, body, requestNumber == 0, headTimeoutMs)) {
        // The head is left unread: answered, then read off so the peer
        // gets the answer instead of a reset.
        if (status == 408)
            HSocket::SendBytes(s, HttpServletResponse::BuildClosingReply(408, "Request Timeout"));
        else
            HttpServletResponse::SendBare(s, status);
        HSocket::DrainAndClose(reader);
        return false;
    }
    return Dispatch(reader, head, body.data(), static_cast<int>(body.size()), address, port);
}

bool Server::IsStopRequestHead(const StdString& head) {
    static const StdString stop(Utf8ToWString(kStopRequest));
    return head == stop;
}

std::vector<std::string> Server::GetSystemCallRequests() {
    return {kStopRequest, RequestHeadToHS(kCheckPath)};
}

bool Server::Dispatch(HSocketReader& reader, const StdString& head, const char* received, int receivedCount,
                      const StdString& peerAddress, int peerPort) {
    const SocketHandle s = reader.GetSocket();
    if (head.IsEmpty()) return false;
    if (IsStopRequestHead(head)) StopFromRequest(s);

    HttpServletRequest request(head, received, receivedCount, reader, peerAddress, peerPort);
    if (int status = request.GetErrorStatus()) {
        // A body refused unread is read off after the answer, as a refused head is.
        HttpServletResponse::SendBare(s, status);
        HSocket::DrainAndClose(reader);
        return false;
    }
    // The answer says whether the connection stays: set before any head is built.
    const bool wantsKeepAlive = WantsKeepAlive(request) && !m_bStopping;
    HttpServletResponse::SetConnectionEnd(!wantsKeepAlive ? HttpServletResponse::ConnectionEnd::kClose
                                          : request.GetProtocol() == u"HTTP/1.0"
                                              ? HttpServletResponse::ConnectionEnd::kKeepAliveHttp10
                                              : HttpServletResponse::ConnectionEnd::kKeepAlive);
    struct ConnectionEndReset {
        ~ConnectionEndReset() { HttpServletResponse::SetConnectionEnd(HttpServletResponse::ConnectionEnd::kUnset); }
    } resetEnd;

    {
        std::lock_guard<std::mutex> g(g_textMutex);
        if (g_firstBrowserName.empty()) g_firstBrowserName = WideToUtf8(request.GetBrowserName());
    }

    Config* config = Config::GetInstance();
    SysParam& param = config->GetSysParam();
    if (param.GetShortcuts().count(request.GetPath())) {
        StdString url = param.GetShortcutUrl();
        int cgi = url.Find(u".cgi?");
        if (cgi >= 0) url = url.SubString(0, cgi) + StdString(u".cgi");
        request.SetPath(url);
    }

    StdString path = request.GetPath();
    bool builtIn = config->IsServletPath(path);
    // The guard reads the mark of a plug-in route: the plug-ins are loaded first.
    if (!builtIn && !config->IsPluginLoaderDone()) config->WaitPluginLoader();
    if (int status = RequestGuard::Check(request, param.GetHostName(), param.GetServerPort()))
        return HttpServletResponse::SendBare(s, status);

    bool keepAlive = builtIn || config->IsPluginServletPath(path) ? ServeServlet(request) : ServeStaticFile(request);
    // A body no servlet took would be read as the next request.
    return keepAlive && wantsKeepAlive && request.IsBodyTaken();
}

bool Server::WantsKeepAlive(const HttpServletRequest& request) {
    // The client says it sends nothing more: end now instead of waiting
    // for another request.
    StdString connection = request.GetHeader(u"Connection");
    connection.ToLower();
    if (connection.Find(u"close") >= 0) return false;
    return request.GetProtocol() != u"HTTP/1.0" || connection.Find(u"keep-alive") >= 0;
}

bool Server::ServeServlet(HttpServletRequest& request) {
    StdString agent = request.GetUserAgent();
    {
        std::lock_guard<std::mutex> g(m_userAgentMutex);
        if (agent != m_strLastUserAgent) {
            m_strLastUserAgent = agent;
            Log::WriteW(Log::kInfo, kServerSource, __LINE__, u"User-Agent: %s", agent.CStr());
        }
    }
    SocketHandle s = request.GetSocket();
    Config* config = Config::GetInstance();
    StdString path = request.GetPath();
    StdString className = config->GetServletClass(path);
    bool plugin = false;
    if (className.IsEmpty()) {
        // Raises the use count of a plug-in class; released below once the
        // servlet is gone, so its plug-in is not unloaded under it.
        className = config->GetPluginServletClass(path);
        plugin = !className.IsEmpty();
    }
    if (className.IsEmpty()) return HttpServletResponse::SendBare(s, 404);
    struct PluginRelease {
        const StdString* name;
        ~PluginRelease() {
            if (name) PluginServletRegistry::GetInstance()->Release(*name);
        }
    } release{plugin ? &className : nullptr};

    std::unique_ptr<HttpServlet> servlet;
    if (plugin) servlet.reset(PluginServletRegistry::GetInstance()->Create(className));
    // Built-in classes, also the read-only and index substitutes of a plug-in path.
    if (!servlet) servlet = ServletRegistry::Create(className);
    if (!servlet) return HttpServletResponse::SendBare(s, 404);

    return servlet->Respond(request);
}

bool Server::ServeStaticFile(HttpServletRequest& request) {
    SocketHandle s = request.GetSocket();
    StdString path = request.GetPath();
    const std::string base = RealFolder(m_strRootFolder + Config::GetInstance()->GetSysParam().GetDocRoot());
    if (base.empty()) return HttpServletResponse::SendBare(s, 404);
    // The path as written, then decoded; both must stay below the web root.
    const std::string candidates[] = {SysText(path), SysText(UrlDecode(path))};
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& c = candidates[i];
        // A path the decoding leaves as it is resolves as the first one did.
        if (i == 1 && c == candidates[0])
            files[i] = files[0];
        else if (c.size() >= 2 && c[0] == '/')
            files[i] = HFile::ResolveUnderReal(base, c.substr(1));
        if (files[i].empty()) return HttpServletResponse::SendBare(s, 404);
    }
    StdString ext = HFile::GetFileExtFromUtf8(candidates[0]);
    for (int i = 0; i < 2; ++i) {
        if (!HFile::IsFileExist(files[i])) continue;
        // A download keeps the name it was asked for, not a link's target.
        StdString name;
        if (!IsInlineExtension(ext)) {
            name = HFile::GetFileNameFromUtf8(candidates[i]);
            if (request.GetBrowserType() == 0) name = UrlEncodeFileName(name);
        }
        const StdString guards = HoldsOutsideContent(base, files[i])
                                     ? TopicBrowseServlet::GetBytesGuardHeaders(HttpServletResponse::GetMimeTypeOf(ext))
                                     : StdString();
        return HttpServletResponse::SendFile(s, files[i], ext, name, guards);
    }
    return HttpServletResponse::SendBare(s, 404);
}
