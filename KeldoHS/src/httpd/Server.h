// The server's life from start to stop: configuration, the messages to the
// shell window, listening, the self-check, the console loop, and the ways
// the process ends; and its network core: the accept thread, one thread per
// connection with keep-alive up to the configured bound (the connections
// beyond it refused without a thread), the peer check and the dispatch of
// each request to a servlet, a static file or the bare 404.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "utils/RefusedConnections.h"
#include "utils/core/HLock.h"
#include "utils/HSocket.h"
#include "utils/Singleton.h"
#include "utils/core/StdString.h"
#include "utils/task/HThread.h"

class HttpServletRequest;
class HSocketReader;

class Server {
public:
    // Waits of the stop: for the other connections, and for the accept
    // thread once the listen socket is shut down.
    static constexpr int kStopWaitMs = 5000;
    static constexpr int kAcceptStopWaitMs = 2000;
    static constexpr int kCheckTries = 30;
    static constexpr int kCheckSleepMs = 500;
    // Connections beyond the bound kept for the system's own calls (the
    // stop request, the self-check), one request each.
    static constexpr int kReservedConnections = 4;

    // Created on the first call from the two values; later calls ignore them.
    static Server* GetInstance(const std::string& rootFolder = std::string(), uint32_t parentHwnd = 0);

    // The whole life: InitConfig, AnnounceStart, Run, Stop.
    void Start();
    void InitConfig();
    void AnnounceStart();
    void Run();
    void MainLoop();
    bool CheckRunning();
    // Runs once; a second caller (the console and the stop request at the
    // same time) waits for the first, which ends the process.
    void Stop();
    // The stop has begun: work that waits on a request's behalf (the
    // shell's login) gives up so that the stop need not wait for it.
    bool IsStopping() const { return m_bStopping; }
    void PostStartResult(bool failed);
    std::string GetSoftwareNameAndVersion();

    // Connections.
    bool CreateListenSocket();
    bool BindAndListen();
    void StartAcceptThread();
    void AcceptThread(SocketHandle listenSocket);
    // A thread serves the connection while fewer than `bound` are open;
    // false leaves the socket to the caller. The bytes already read from it
    // come first.
    bool AddConnection(SocketHandle s, int bound, const std::string& received = std::string());
    void RemoveConnection(SocketHandle s);
    int GetConnectionCount();
    void ConnectionThread(SocketHandle s, const std::string& received);
    // One request of a connection from the peer at address:port.
    bool HandleRequest(HSocketReader& reader, int requestNumber, const StdString& address, int port);
    // False ends the connection.
    bool Dispatch(HSocketReader& reader, const StdString& head, const char* received, int receivedCount,
                  const StdString& peerAddress, int peerPort);
    // False when the request asks to end the connection after its reply
    // ("Connection: close", or HTTP/1.0 without keep-alive).
    static bool WantsKeepAlive(const HttpServletRequest& request);
    // These two return whether the reply carried its length, so that the
    // connection may serve another request.
    bool ServeServlet(HttpServletRequest& request);
    bool ServeStaticFile(HttpServletRequest& request);

    // Shuts the listen socket down, ends the accept thread and closes the
    // socket; a second call does nothing.
    void StopAccepting();
    // Waits in steps of 10 ms until at most `allowed` connections are open;
    // false when the time ran out first.
    bool WaitForConnections(int allowed, int timeoutMs);

    // The console loop's reading of one line: true when it asks for the stop
    // (its first four bytes are "exit"); false at the end of input in `eof`.
    static bool ReadConsoleCommand(FILE* in, bool& eof);
    // The exact head of the shell's stop request.
    static bool IsStopRequestHead(const StdString& head);
    // The heads of the system's own calls that pass beyond the bound: the
    // stop request and the self-check, as their clients send them.
    static std::vector<std::string> GetSystemCallRequests();
    // A self-check reply counts only when the server answered the page.
    static bool IsRealAnswer(const StdString& reply);
    // Ends the process with status 0 without running static destructors
    // (other threads may still run): the standard streams are flushed and no
    // log line is half written.
    [[noreturn]] static void EndProcess();

    static std::string GetSoftwareVersionText();
    static std::string GetFirstBrowserName();
    std::string GetRootFolder() const { return m_strRootFolder; }

private:
    Server(const std::string& rootFolder, uint32_t parentHwnd);
    ~Server();
    friend class Singleton<Server>;

    [[noreturn]] void StopFromRequest(SocketHandle s);
    void DoStop();
    // Wakes connections that wait for a request so that they end.
    void EndWaitingConnections();

    SocketHandle m_listenSocket = kInvalidSocket;
    std::mutex m_listenMutex;
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bAcceptStop{false};
    std::atomic<bool> m_bStopStarted{false};
    std::mutex m_userAgentMutex;
    StdString m_strLastUserAgent;
    HLock m_connectionLock;
    std::set<SocketHandle> m_setConnections;
    // The most connections open at once since the server was last idle.
    size_t m_nPeakConnections = 0;
    std::map<SocketHandle, HThread::Handle> m_mapConnectionThreads;
    std::string m_strRootFolder;
    uint32_t m_hParentHwnd;
    HThread::Handle m_acceptThread;
    // Connections beyond the bound, answered without a thread each.
    RefusedConnections m_refused;
};
