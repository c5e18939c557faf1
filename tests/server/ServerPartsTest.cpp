// The server's pieces called in-process: console lines, the self-check's
// notion of an answer, the entry's argument helpers, the request guard, the
// bounded stop wait and the index thread's hold on the registry archives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "httpd/KeldoHSMain.h"
#include "ServerFixture.h"
#include "httpd/Config.h"
#include "httpd/HttpServlet.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/RequestGuard.h"
#include "httpd/Resource.h"
#include "httpd/Server.h"
#include "httpd/ServletRegistry.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "utils/core/StringConvert.h"

using namespace server_test;

namespace {
std::atomic<bool> g_lockWaitEntered{false};

// Takes the global server lock the way a library addition does.
class LockWaitServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override {
        g_lockWaitEntered = true;
        Config::GetInstance()->Lock();
        Config::GetInstance()->Unlock();
        response.Write(u"added");
    }
};

// The routes of the installation's servlet.ini, with their marks.
void LoadInstalledRoutes() {
    Config::GetInstance()->ResetForTest();
    Config::GetInstance()->SetRootPath(std::string(KELDO_SOURCE_DIR) + "/install/");
    Config::GetInstance()->LoadServletIni();
}
}  // namespace
REGISTER_SERVLET(LockWaitServlet)

TEST(ServerConsole, FirstFourBytesOfALineDecide) {
    struct {
        const char* input;
        std::vector<int> results;  // 1 stop, 0 go on, -1 end of input
    } cases[] = {
        {"exit\n", {1}},
        {"exit", {1}},
        {"exitx and more\nexit\n", {1, 1}},
        {"exi\nexit\n", {0, 1}},
        {"EXIT\n\nexi", {0, 0, 0, -1}},
        {"", {-1}},
    };
    for (const auto& c : cases) {
        FILE* in = tmpfile();
        ASSERT_NE(in, nullptr);
        fputs(c.input, in);
        rewind(in);
        for (size_t i = 0; i < c.results.size(); ++i) {
            bool eof = false;
            bool stop = Server::ReadConsoleCommand(in, eof);
            int got = eof ? -1 : (stop ? 1 : 0);
            EXPECT_EQ(got, c.results[i]) << "input [" << c.input << "] line " << i;
        }
        fclose(in);
    }
}

TEST(ServerCheck, OnlyAPageCountsAsAnAnswer) {
    EXPECT_TRUE(Server::IsRealAnswer(StdString(u"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi")));
    EXPECT_TRUE(Server::IsRealAnswer(StdString(u"HTTP/1.0 200")));
    for (const char16_t* reply : {u"HTTP/1.1 404", u"HTTP/1.1 403\r\n\r\n", u"HTTP/1.1 2000 OK", u"OK", u""})
        EXPECT_FALSE(Server::IsRealAnswer(StdString(reply))) << WideToUtf8(reply);
}

TEST(ServerCheck, StopRequestHeadIsExact) {
    EXPECT_TRUE(Server::IsStopRequestHead(StdString(u"EXIT_HTTP_SERVER\r\n\r\n")));
    for (const char16_t* head : {u"EXIT_HTTP_SERVER HTTP/1.0\r\n\r\n", u"exit_http_server\r\n\r\n",
                                 u"EXIT_HTTP_SERVER\r\nHost: x\r\n\r\n", u"GET /EXIT_HTTP_SERVER HTTP/1.1\r\n\r\n"})
        EXPECT_FALSE(Server::IsStopRequestHead(StdString(head)));
}

TEST(ServerEntry, ArgumentHelpers) {
    EXPECT_EQ(GetHomeFolder("/opt/keldo/KeldoHS"), "/opt/keldo/");
    EXPECT_EQ(GetHomeFolder("C:\\Keldo\\KeldoHS.exe"), "C:/Keldo/");
    EXPECT_EQ(GetHomeFolder("KeldoHS"), "");
    EXPECT_EQ(GetHomeFolder("/KeldoHS"), "/");

    EXPECT_EQ(ParseDecimalArgument("1234"), 1234u);
    EXPECT_EQ(ParseDecimalArgument("42abc"), 42u);
    EXPECT_EQ(ParseDecimalArgument("abc"), 0u);
    EXPECT_EQ(ParseDecimalArgument(""), 0u);
    EXPECT_EQ(ParseDecimalArgument(nullptr), 0u);
    EXPECT_EQ(ParseDecimalArgument("4000000000"), 4000000000u);

    // No file or an empty first line: no token at all, never one of the
    // program's own.
    TempDir dir;
    std::string token = "untouched";
    EXPECT_FALSE(ReadLaunchToken(dir.Slash(), &token));
    WriteAll(dir / "launch_token", "");
    EXPECT_FALSE(ReadLaunchToken(dir.Slash(), &token));
    WriteAll(dir / "launch_token", " \r\nSECOND_LINE\n");
    EXPECT_FALSE(ReadLaunchToken(dir.Slash(), &token));
    EXPECT_EQ(token, "untouched");
    WriteAll(dir / "launch_token", "ANOTHER_TOKEN_OF_22_CH\r\n");
    EXPECT_TRUE(ReadLaunchToken(dir.Slash(), &token));
    EXPECT_EQ(token, "ANOTHER_TOKEN_OF_22_CH");
    // The installation's file holds the token the tests start servers with.
    EXPECT_TRUE(ReadLaunchToken(std::string(KELDO_SOURCE_DIR) + "/install/", &token));
    EXPECT_EQ(token, server_test::kToken);
}

TEST(RequestGuardRules, HostHeader) {
    struct {
        const char16_t* host;
        bool allowed;
    } cases[] = {
        {u"", true},
        {u"localhost:7890", true},
        {u"LOCALHOST:7890", true},
        {u"127.0.0.1:7890", true},
        {u"docs.intra:7890", true},  // the configured host
        {u"localhost:7891", false},
        {u"localhost", false},
        {u"localhost:", false},
        {u"localhost:78x0", false},
        {u"evil.example:7890", false},
        {u"localhost.evil.example:7890", false},
        {u"[::1]:7890", false},
        {u"127.0.0.2:7890", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestGuard::IsAllowedHost(StdString(c.host), "docs.intra", 7890), c.allowed) << WideToUtf8(c.host);
    EXPECT_TRUE(RequestGuard::IsAllowedHost(StdString(u"localhost"), "", 80));
}

TEST(RequestGuardRules, OtherSitesOnStateChangingPaths) {
    LoadInstalledRoutes();
    struct {
        const char* headers;
        bool crossSite;
        bool refused;
    } cases[] = {
        {"", false, false},
        // A browser's request without our page as Referer is refused too.
        {"Sec-Fetch-Site: same-origin\r\n", false, true},
        {"Sec-Fetch-Site: same-origin\r\nReferer: http://localhost:7890/index.cgi\r\n", false, false},
        {"Sec-Fetch-Site: none\r\n", false, false},
        {"Sec-Fetch-Site: cross-site\r\n", true, true},
        {"Origin: http://localhost:7890\r\n", false, false},
        {"Origin: http://127.0.0.1:7890\r\n", false, false},
        {"Origin: http://localhost:8080\r\n", true, true},
        {"Origin: https://localhost:7890\r\n", true, true},
        {"Origin: http://evil.example\r\n", true, true},
        {"Origin: null\r\n", true, true},
        {"Origin: http://localhost:7890/x\r\n", true, true},
        // Twice, whatever the values: which one is read would decide.
        {"Origin: http://localhost:7890\r\nOrigin: http://localhost:7890\r\n", false, true},
        {"Sec-Fetch-Site: none\r\nSEC-FETCH-SITE: none\r\n", false, true},
    };
    for (const auto& c : cases) {
        std::string head = std::string("POST /manageLib.cgi HTTP/1.1\r\n") + c.headers + "\r\n";
        HttpServletRequest request(SysToWide(head), nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        EXPECT_EQ(RequestGuard::IsCrossSite(request, "localhost", 7890), c.crossSite) << c.headers;
        EXPECT_EQ(RequestGuard::Check(request, "localhost", 7890), c.refused ? 403 : 0) << c.headers;
    }
    // Pages that only read are not refused for their origin.
    HttpServletRequest page(StdString(u"GET /index.cgi HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n"), nullptr, 0,
                            kInvalidSocket, StdString(u"127.0.0.1"), 0);
    EXPECT_EQ(RequestGuard::Check(page, "localhost", 7890), 0);
}

// A request with a Host header is a browser's: on a path that changes
// state it must show that one of our pages sent it. A browser without Fetch
// Metadata sends none of the headers for an element that asks for no
// referrer, on any site's page.
TEST(RequestGuardRules, ABrowsersRequestShowsItComesFromOurPage) {
    LoadInstalledRoutes();
    const std::string host = "Host: localhost:7890\r\n";
    struct {
        std::string headers;
        bool refused;
    } cases[] = {
        {host, true},
        {host + "User-Agent: Mozilla/5.0 (Macintosh) Safari/605.1.15\r\n", true},
        {host + "Referer: http://evil.example/page.html\r\n", true},
        {host + "Referer: http://localhost:7891/index.cgi\r\n", true},
        {host + "Referer: https://localhost:7890/index.cgi\r\n", true},
        {host + "Referer: http://localhost:7890/pages/L/1.0/L/1.0/resources/a.html\r\n", true},
        {host + "Origin: http://localhost:7890\r\nReferer: http://127.0.0.1:7890/pages/L/V/L/V/a.html\r\n", true},
        {host + "Sec-Fetch-Site: same-origin\r\n", true},
        {host + "Sec-Fetch-Site: same-site\r\nReferer: http://localhost:7891/index.cgi\r\n", true},
        {host + "Origin: http://localhost:7890/\r\n", true},
        // Our origin alone is what a package page's element with
        // referrerpolicy="origin" (or the page's own referrer policy) sends,
        // whatever the page; no page of ours lives at "/".
        {host + "Referer: http://127.0.0.1:7890\r\n", true},
        {host + "Referer: http://127.0.0.1:7890/\r\n", true},
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890/\r\n", true},
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://localhost:7890\r\n", true},
        {host + "Origin: http://127.0.0.1:7890\r\nReferer: http://127.0.0.1:7890/\r\n", true},
        {host + "Referer: http://127.0.0.1:7890/?lib=L\r\n", true},
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890?lib=L\r\n", true},
        {host + "Referer: HTTP://LOCALHOST:7890/\r\n", true},
        // Routes that answer a package's own bytes outside /pages/.
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890/getTopicSrc.cgi?libid=L&libversion=1.0"
                "&path=resources/a.html\r\n",
         true},
        {host + "Referer: http://127.0.0.1:7890/navi.cgi?libId=L&libVersion=1.0\r\n", true},
        {host + "Referer: http://127.0.0.1:7890/pdfNavi.cgi?libId=L&libVersion=1.0\r\n", true},
        {host + "Referer: http://127.0.0.1:7890/getresource.cgi?module_name=m&url=x\r\n", true},
        // The printed page holds package pages.
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:7890/printtopics.html?time=1\r\n", true},
        {host + "Referer: http://localhost:7890/printtopics.html\r\n", true},
        // Addresses of other hosts that hold ours somewhere.
        {host + "Referer: http://127.0.0.1:7890.evil.example/index.cgi\r\n", true},
        {host + "Referer: http://127.0.0.1:7890@evil.example/index.cgi\r\n", true},
        {host + "Referer: http://evil.example/?http://127.0.0.1:7890/index.cgi\r\n", true},
        {host + "Referer: http://[::1]:7890/index.cgi\r\n", true},
        {host + "Referer: http://localhost/index.cgi\r\n", true},
        // Evidence of our page, with or without Fetch Metadata.
        {host + "Referer: http://localhost:7890/index.cgi\r\n", false},
        {host + "Referer: HTTP://LOCALHOST:7890/index.cgi\r\n", false},
        {host + "Referer: http://127.0.0.1:7890/index.cgi?pages/x\r\n", false},
        {host + "Origin: http://127.0.0.1:7890\r\n", false},
        {host + "Sec-Fetch-Site: same-origin\r\nReferer: http://localhost:7890/kpg.cgi?lib=L\r\n", false},
        // What the user or a program opened in the browser (a typed address,
        // a bookmark, the shell's page openers).
        {host + "Sec-Fetch-Site: none\r\n", false},
        // The system's own programs send no header lines.
        {"", false},
    };
    for (const auto& c : cases) {
        for (const char* method : {"GET", "POST"}) {
            std::string head = std::string(method) + " /noteaction.cgi?action=add HTTP/1.1\r\n" + c.headers + "\r\n";
            HttpServletRequest request(SysToWide(head), nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
            EXPECT_EQ(RequestGuard::Check(request, "localhost", 7890), c.refused ? 403 : 0) << head;
        }
    }
    // A page that only reads needs no evidence.
    HttpServletRequest page(SysToWide("GET /index.cgi HTTP/1.1\r\n" + host + "\r\n"), nullptr, 0, kInvalidSocket,
                            StdString(u"127.0.0.1"), 0);
    EXPECT_EQ(RequestGuard::Check(page, "localhost", 7890), 0);
    Config::GetInstance()->ResetForTest();
}

TEST(RequestGuardRules, TheRefererOfThisServerAndItsPath) {
    struct {
        const char* referer;
        bool ours;
        const char16_t* path;
    } cases[] = {
        {"http://127.0.0.1:7890/pages/a.zip?ft=1&x=/b", true, u"/pages/a.zip"},
        {"http://LOCALHOST:7890/pages/a.zip#/c", true, u"/pages/a.zip"},
        {"http://docs.intra:7890/index.cgi", true, u"/index.cgi"},
        {"http://127.0.0.1:7890", true, u""},
        {"http://127.0.0.1:7890?x=/pages/a.zip", true, u""},
        {"http://127.0.0.1:7890#/pages/a.zip", true, u""},
        // Other addresses, whatever their path.
        {"http://evil.example/pages/a.zip", false, u""},
        {"http://evil.example:7890/pages/a.zip", false, u""},
        {"http://127.0.0.1:7890.evil.example/pages/a.zip", false, u""},
        {"http://127.0.0.1:7890@evil.example/pages/a.zip", false, u""},
        {"http://127.0.0.1:7891/pages/a.zip", false, u""},
        {"https://127.0.0.1:7890/pages/a.zip", false, u""},
        {"/pages/a.zip", false, u""},
        {"", false, u""},
    };
    for (const auto& c : cases) {
        const std::string head = std::string("GET /pages/a.zip HTTP/1.1\r\nReferer: ") + c.referer + "\r\n\r\n";
        HttpServletRequest request(SysToWide(head), nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        StdString path;
        EXPECT_EQ(RequestGuard::GetOwnRefererPath(request, "docs.intra", 7890, path), c.ours) << c.referer;
        EXPECT_EQ(path, StdString(c.path)) << c.referer;
    }
}

TEST(RequestGuardRules, TheDownloadAssistantsMethodsAnswerProgramsOnly) {
    LoadInstalledRoutes();
    const std::string own = "Origin: http://localhost:7890\r\nReferer: http://localhost:7890/upgradeList.cgi\r\n";
    struct {
        std::string request;
        bool refused;
    } cases[] = {
        {"GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL&zipfile=%252fetc%252fpasswd HTTP/1.1\r\n\r\n", false},
        // A browser without Fetch Metadata, asked by any page.
        {"GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL HTTP/1.1\r\nHost: localhost:7890\r\n\r\n", true},
        {"GET /refreshcgi24h.cgi?url=%252FTeamRoomaction.cgi HTTP/1.1\r\nHost: localhost:7890\r\n\r\n", true},
        {"GET /refreshcgi24h.cgi?url=%252FTeamRoomaction.cgi HTTP/1.0\r\n\r\n", false},
        {"GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL HTTP/1.1\r\n" + own + "\r\n", true},
        {"GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL_NONKPG HTTP/1.1\r\nSec-Fetch-Site: none\r\n\r\n", true},
        {"GET /UPGRADELIB.cgi?method=KELDOWISP_TASK_CHANGESTATUS HTTP/1.1\r\nSec-Fetch-Site: same-origin\r\n\r\n", true},
        {"GET /upgradeLib.cgi?method=KELDOWISP%5fTASK%5fDL HTTP/1.1\r\nOrigin: null\r\n\r\n", true},
        {"POST /upgradeLib.cgi HTTP/1.1\r\n" + own +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 24\r\n\r\nmethod=KELDOWISP_TASK_DL",
         true},
        // The page's own methods stay open to our pages.
        {"GET /upgradeLib.cgi?method=getAllLib HTTP/1.1\r\n" + own + "\r\n", false},
        {"GET /upgradeLib.cgi?method=keldowisp_task_dl HTTP/1.1\r\n" + own + "\r\n", false},
    };
    for (const auto& c : cases) {
        const size_t bodyAt = c.request.find("\r\n\r\n") + 4;
        const std::string body = c.request.substr(bodyAt);
        HttpServletRequest request(SysToWide(c.request.substr(0, bodyAt)), body.data(), static_cast<int>(body.size()),
                                   kInvalidSocket, StdString(u"127.0.0.1"), 0);
        EXPECT_EQ(RequestGuard::Check(request, "localhost", 7890), c.refused ? 403 : 0) << c.request;
    }
    Config::GetInstance()->ResetForTest();
}

TEST(RequestGuardRules, TheMarkOfTheRouteDecides) {
    // An entry of servlet.ini that does not say, and plug-in routes.
    TempDir extra;
    WriteAll(extra / "servlet.ini",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><servlets>"
             "<servlet name=\"/unmarked.cgi\" class=\"X\" readonly=\"\" initindex=\"\"/>"
             "<servlet name=\"/reads.cgi\" class=\"X\" changesstate=\"false\"/></servlets>");
    Config::GetInstance()->ResetForTest();
    Config* config = Config::GetInstance();
    config->SetRootPath(extra.Slash());
    config->LoadServletIni();
    config->SetRootPath(std::string(KELDO_SOURCE_DIR) + "/install/");
    config->LoadServletIni();
    RoutingEntry plugin;
    plugin.m_strPath = u"/team.cgi";
    plugin.m_strClassName = u"TeamServlet";
    config->AddPluginRoute(plugin, u"team.dll");
    RoutingEntry pluginPage = plugin;
    pluginPage.m_strPath = u"/teamPage.cgi";
    pluginPage.m_bChangesState = false;
    config->AddPluginRoute(pluginPage, u"team.dll");

    // Every path that was refused to other sites before the marks existed.
    for (const char16_t* path : {u"/postMessage.cgi",
                                 u"/refreshData.cgi",
                                 u"/pluginManager.cgi",
                                 u"/skin.cgi",
                                 u"/upgradeLib.cgi",
                                 u"/manageLib.cgi",
                                 u"/manageSysParam.cgi",
                                 u"/upgradeList.cgi",
                                 u"/upgradeAction.cgi",
                                 u"/upgradeAddLib.cgi",
                                 u"/addnote.cgi",
                                 u"/noteaction.cgi",
                                 u"/newNoteAction.cgi",
                                 u"/markaction.cgi",
                                 u"/addmark.cgi",
                                 u"/shellOpenFile.cgi",
                                 u"/newCollectAction.cgi",
                                 u"/newIcloudActionServlet.cgi",
                                 u"/cloudMessageServlet.cgi",
                                 u"/ActivelyPush.cgi",
                                 u"/loadAssoLib.cgi",
                                 u"/downloadfile.cgi",
                                 u"/delallold.cgi",
                                 u"/unmarked.cgi",
                                 u"/team.cgi",
                                 u"/SearchKey.cgi"})
        EXPECT_TRUE(RequestGuard::IsStateChangingPath(StdString(path))) << WideToUtf8(path);
    for (const char16_t* path : {u"/index.cgi", u"/js/a.js", u"/pages/1/a.html", u"/reads.cgi",
                                 u"/teamPage.cgi", u"/manageLib.cgi/x", u"/nothing.html"})
        EXPECT_FALSE(RequestGuard::IsStateChangingPath(StdString(path))) << WideToUtf8(path);
    Config::GetInstance()->ResetForTest();
}

TEST(ServerStopWait, EndsWhileAConnectionWaitsForTheGlobalLock) {
    LogCapture log;
    TempDir root;
    WriteAll(root / "servlet.ini",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><servlets>"
             "<servlet name=\"/lockwait.cgi\" class=\"LockWaitServlet\" readonly=\"\" initindex=\"\"/></servlets>");
    Config* config = Config::GetInstance();
    config->SetRootPath(root.Slash());
    config->LoadServletIni();
    config->SetPluginLoaderDone();
    int port = FreePort();
    config->GetSysParam().SetServerPort(port);

    Server* server = Server::GetInstance(root.Slash(), 0);
    ASSERT_TRUE(server->CreateListenSocket());
    ASSERT_TRUE(server->BindAndListen());
    server->StartAcceptThread();

    config->Lock();
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    SendAll(fd, "GET /lockwait.cgi HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(Eventually([] { return g_lockWaitEntered.load(); }));
    // The connection cannot end while the lock is held; the wait still does.
    EXPECT_FALSE(server->WaitForConnections(0, 300));
    EXPECT_EQ(server->GetConnectionCount(), 1);
    config->Unlock();
    EXPECT_EQ(BodyOf(RecvReply(fd)), "added");
    close(fd);
    EXPECT_TRUE(server->WaitForConnections(0, 10000));

    // Shutting the listen socket down wakes the accept thread at once.
    server->StopAccepting();
    EXPECT_LT(Connect(port), 0);
    EXPECT_FALSE(log.Contains("accept thread did not end"));
    server->StopAccepting();
}

TEST(ResourceIndexThread, RegistriesCutShortByAStopAreNotSaved) {
    LogCapture log;
    TempDir root;
    Config* config = Config::GetInstance();
    config->SetRootPath(root.Slash());
    Resource* resource = Resource::GetInstance();
    EXPECT_EQ(resource, Resource::GetInstance());

    // Stop asked for before the libraries were loaded.
    config->SetIndexStopRequested(true);
    resource->InitIndexThread();
    EXPECT_FALSE(resource->AreLibrariesLoaded());
    EXPECT_FALSE(config->IsIndexing());
    EXPECT_FALSE(config->IsIndexInitDone());
    resource->Exit();
    EXPECT_TRUE(log.Contains("libraries were not loaded whole, their archives are kept"));

    config->SetIndexStopRequested(false);
    resource->InitIndexThread();
    EXPECT_TRUE(resource->AreLibrariesLoaded());
    EXPECT_TRUE(config->IsIndexInitDone());
    EXPECT_FALSE(config->IsIndexing());
}

TEST(ResourceExit, RemovesTheOfficeFolderInProcess) {
    TempDir root;
    Config::GetInstance()->SetRootPath(root.Slash());
    std::filesystem::create_directories(root / "doc_root/officetmp/a b");
    WriteAll(root / "doc_root/officetmp/a b/x.html", "x");
    WriteAll(root / "doc_root/keep.html", "k");
    Resource::GetInstance()->RemoveOfficeTmp();
    EXPECT_FALSE(std::filesystem::exists(root / "doc_root/officetmp"));
    EXPECT_TRUE(std::filesystem::exists(root / "doc_root/keep.html"));
}
