// The real KeldoHS started from a fixture installation folder, with
// keldomsg as the shell's window. The server exits with 0 on failures too,
// so the checks look at replies, messages and log lines as well.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "support/ScopedEnv.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

using namespace server_test;

namespace {
std::string Text2036(const std::string& version) {
    return "copydata code=2036 dwdata=1 text=\\n" + version;
}

// Ticks of processor time the process used so far.
long CpuTicks(pid_t pid) {
    std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    size_t p = stat.rfind(')');
    if (p == std::string::npos) return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}
}  // namespace

TEST(ServerStart, WrongArgumentsGiveTheirExitCodes) {
    ServerFixture f;
    // Exit codes are 8 bits: -1 arrives as 255, -2 as 254.
    ASSERT_TRUE(f.StartServer({f.Root() + "KeldoHS", kToken, "0", "localhost"}));
    EXPECT_EQ(f.WaitExit(), 255);
    ASSERT_TRUE(f.StartServer({f.Root() + "KeldoHS", "KELDO_VELL_START_TOKEX", "0", "localhost", "0"}));
    EXPECT_EQ(f.WaitExit(), 254);
    // The token is a setting of the installation: once it is changed there,
    // the old value no longer opens the server.
    WriteAll(f.Root() + "launch_token", "OTHER_LAUNCH_TOKEN_XYZ\n");
    ASSERT_TRUE(f.StartServer({f.Root() + "KeldoHS", kToken, "0", "localhost", "0"}));
    EXPECT_EQ(f.WaitExit(), 254);
    // An installation without the setting has no token: no value opens it.
    std::filesystem::remove(f.Root() + "launch_token");
    ASSERT_TRUE(f.StartServer({f.Root() + "KeldoHS", kToken, "0", "localhost", "0"}));
    EXPECT_EQ(f.WaitExit(), 254);
    EXPECT_FALSE(std::filesystem::exists(f.Root() + "log/system.log"));
}

TEST(ServerStart, MessagesToTheShellInOrderAndConsoleExit) {
    ServerFixture f;
    ASSERT_TRUE(f.Start());
    std::vector<std::string> messages;
    int port = f.WaitListening(&messages);
    ASSERT_GT(port, 0);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "send msg=2026 w=" + std::to_string(port) + " l=0");
    EXPECT_EQ(messages[1], Text2036("KeldoVell/V100R001C00"));
    EXPECT_EQ(messages[2], "post msg=2025 w=0 l=0");
    ASSERT_TRUE(f.WaitServing());

    // Three letters and a line feed do not stop it; "exitx" does.
    f.Console("exi\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Get(port, "/index.cgi").find("HTTP/1.1 200 OK"), std::string::npos);
    f.Console("exitx\n");
    EXPECT_EQ(f.WaitExit(), 0);
    EXPECT_TRUE(f.LogHas("server stopped"));
    EXPECT_TRUE(f.LogHas("start http server successfully, port is '" + std::to_string(port) + "'"));
}

TEST(ServerStart, ConsoleExitWord) {
    ServerFixture f;
    ASSERT_GT(f.StartServing(), 0);
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
    EXPECT_TRUE(f.LogHas("server stopped"));
}

TEST(ServerStart, ProgramFoundThroughPathFindsItsHomeFolder) {
    ServerFixture f;
    // argv[0] names no folder: the home folder comes from the program file.
    bool started;
    {
        const char* old = getenv("PATH");
        ScopedEnv path("PATH", (f.Root() + ":" + (old ? old : "")).c_str());
        started = f.Start("0", "KeldoHS");
    }
    ASSERT_TRUE(started);
    int port = f.WaitListening();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitServing());
    EXPECT_NE(Get(port, "/js/keldo.js").find("HTTP/1.1 200 OK"), std::string::npos);
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

TEST(ServerStart, MissingUpgradeXmlStillSends2036) {
    ServerFixture f;
    std::filesystem::remove(f.Root() + "appearance/upgrade.xml");
    ASSERT_TRUE(f.Start());
    std::vector<std::string> messages;
    ASSERT_GT(f.WaitListening(&messages), 0);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], Text2036(""));
    EXPECT_TRUE(f.LogHas("GetSoftwareNameAndVersion: cannnot find upgrade.xml:["));
}

TEST(ServerStart, StartFileSends2039OnlyWhenItExists) {
    {
        ServerFixture f;
        std::string file = f.Root() + "my pkg.kpgi";
        WriteAll(file, "list");
        std::string encoded = file;
        encoded.replace(encoded.find(' '), 1, "%20");
        ASSERT_TRUE(f.Start(encoded));
        std::vector<std::string> messages;
        ASSERT_GT(f.WaitListening(&messages), 0);
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[1], Text2036("KeldoVell/V100R001C00"));
        std::string expected = "file=" + WideToUtf8(UrlEncode(SysToWide(file)));
        EXPECT_EQ(messages[2], "copydata code=2039 dwdata=1 text=" + expected);
        EXPECT_EQ(messages[3], "post msg=2025 w=0 l=0");
    }
    {
        ServerFixture f;
        ASSERT_TRUE(f.Start(f.Root() + "missing.kpgi"));
        std::vector<std::string> messages;
        ASSERT_GT(f.WaitListening(&messages), 0);
        EXPECT_EQ(messages.size(), 3u);
        for (const auto& m : messages) EXPECT_EQ(m.find("code=2039"), std::string::npos) << m;
    }
}

TEST(ServerStart, TakenPortMovesToTheNextOne) {
    int taken = FreePort();
    SocketHandle listening = kInvalidSocket;
    ASSERT_TRUE(HSocket::CreateSocket(listening));
    ASSERT_TRUE(HSocket::Bind(listening, taken));
    ASSERT_TRUE(HSocket::Listen(listening));
    ServerFixture f(taken);
    int port = f.StartServing();
    HSocket::CloseSocket(listening);
    ASSERT_GT(port, taken);
    EXPECT_NE(Get(port, "/index.cgi").find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_TRUE(f.LogHas("port has changed, old is '" + std::to_string(taken) + "'"));
}

TEST(ServerConnections, KeepAliveServesQuickFollowUpsOnly) {
    ServerFixture f;
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    std::string request = "GET /index.cgi HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    ASSERT_TRUE(SendAll(fd, request));
    EXPECT_NE(RecvReply(fd).find("HTTP/1.1 200 OK"), std::string::npos);
    // Right after the reply, and after a pause longer than a client's
    // round trip (the pause is what the test sends): served on the same
    // connection, which the answer says stays for 5 s.
    ASSERT_TRUE(SendAll(fd, request));
    const std::string second = RecvReply(fd);
    EXPECT_NE(second.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(second.find("\r\nKeep-Alive: timeout=5\r\n\r\n"), std::string::npos) << second;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(SendAll(fd, request));
    EXPECT_NE(RecvReply(fd).find("HTTP/1.1 200 OK"), std::string::npos);
    // Idle past its time, the connection is ended by the server.
    bool closed = false;
    EXPECT_EQ(RecvUntilClose(fd, 30000, &closed), "");
    EXPECT_TRUE(closed);
    close(fd);
}

TEST(ServerConnections, UnknownPathsGetTheBare404AndTheConnectionCloses) {
    ServerFixture f;
    // Links in the web root that lead out of it.
    std::filesystem::create_symlink(f.Root() + "config.xml", f.Root() + "doc_root/outside.xml");
    std::filesystem::create_directory_symlink(f.Root(), f.Root() + "doc_root/up");
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    // No file, a missing entry of jscss.zip, paths that would leave the web
    // root or the package.
    for (const char* path :
         {"/nothing.html", "/js/none.js", "/../config.xml", "/%2e%2e/config.xml", "/js/../config.xml",
          "/css/", "/js//etc/passwd", "/outside.xml", "/up/config.xml", "/%75p/config.xml"}) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        SendAll(fd, std::string("GET ") + path + " HTTP/1.1\r\n\r\n");
        bool closed = false;
        EXPECT_EQ(RecvUntilClose(fd, 5000, &closed), "HTTP/1.1 404\r\n\r\n") << path;
        EXPECT_TRUE(closed) << path;
        close(fd);
    }
}

TEST(ServerConnections, StaticFilesAndJsCssEntriesByteForByte) {
    ServerFixture f;
    std::string data(100 * 1024, '\0');
    std::mt19937 rng(7);
    for (auto& c : data) c = static_cast<char>(rng());
    std::filesystem::create_directories(f.Root() + "doc_root/sub dir");
    WriteAll(f.Root() + "doc_root/sub dir/data.bin", data);
    WriteAll(f.Root() + "doc_root/page.html", "<p>page</p>");
    std::filesystem::create_symlink("sub dir/data.bin", f.Root() + "doc_root/alias.bin");
    int port = f.StartServing();
    ASSERT_GT(port, 0);

    // A link that stays in the web root is served under the name asked for.
    for (const char* name : {"sub%20dir/data.bin", "alias.bin"}) {
        std::string reply = Get(port, std::string("/") + name);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n\r\n") + 4),
                  std::string("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"") +
                      HFile::GetFileName(name) +
                      "\"\r\nContent-Length: 102400"
                      "\r\nContent-Type: application/octet-stream;charset=utf-8\r\nKeep-Alive: timeout=5\r\n\r\n");
        EXPECT_TRUE(BodyOf(reply) == data) << name;
    }

    std::string reply = Get(port, "/page.html");
    EXPECT_EQ(reply,
              "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Type: text/html;charset=utf-8\r\n"
              "Keep-Alive: timeout=5\r\n\r\n<p>page</p>");

    struct {
        const char* path;
        const char* file;
        const char* type;
    } entries[] = {
        {"/js/keldo.js?time=1", "js/keldo.js", "application/x-javascript"},
        {"/css/keldo.css", "css/keldo.css", "text/css"},
    };
    for (const auto& e : entries) {
        std::string source = ReadAll(std::string(KELDO_SOURCE_DIR) + "/web/" + e.file);
        reply = Get(port, e.path);
        EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(source.size()) +
                             "\r\nContent-Type: " + e.type + ";charset=utf-8\r\nKeep-Alive: timeout=5\r\n\r\n" + source)
            << e.path;
    }
    // No page lives at "/" (a Referer of the bare origin shows no page of
    // ours): a program and a browser are sent on to the start page with
    // their query.
    for (const std::string& headers : {std::string(), "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"}) {
        EXPECT_EQ(Get(port, "/", headers), "HTTP/1.1 302\r\nLocation: /index.cgi\r\n\r\n") << headers;
        EXPECT_EQ(Get(port, "/?navi=kpg_manage&q=%22a%20b%22", headers),
                  "HTTP/1.1 302\r\nLocation: /index.cgi?navi=kpg_manage&q=%22a%20b%22\r\n\r\n")
            << headers;
    }
    // The start page (the new home page) links its scripts and style sheets
    // with their stamps.
    reply = Get(port, "/index.cgi");
    EXPECT_NE(reply.find("src=\"js/jquery-1.4.2.js?time="), std::string::npos);
    EXPECT_NE(reply.find("href=\"css/new/style.css?time="), std::string::npos);
}

TEST(ServerSafety, HostAndSiteChecks) {
    ServerFixture f;
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    // The index progress page stands in for /manageLib.cgi until the start-up
    // index work ends.
    ASSERT_TRUE(f.WaitInitIndex());
    std::string p = std::to_string(port);
    struct {
        std::string path;
        std::string headers;
        std::string start;
    } cases[] = {
        {"/index.cgi", "", "HTTP/1.1 200 OK"},
        {"/index.cgi", "Host: localhost:" + p + "\r\n", "HTTP/1.1 200 OK"},
        {"/index.cgi", "Host: 127.0.0.1:" + p + "\r\n", "HTTP/1.1 200 OK"},
        {"/index.cgi", "Host: evil.example:" + p + "\r\n", "HTTP/1.1 403\r\n\r\n"},
        {"/index.cgi", "Host: localhost:1\r\n", "HTTP/1.1 403\r\n\r\n"},
        {"/index.cgi", "Host: localhost\r\n", "HTTP/1.1 403\r\n\r\n"},
        // Reading pages from another site's links stays possible.
        {"/index.cgi", "Origin: http://evil.example\r\n", "HTTP/1.1 200 OK"},
        {"/manageLib.cgi", "Origin: http://evil.example\r\n", "HTTP/1.1 403\r\n\r\n"},
        {"/addnote.cgi", "Sec-Fetch-Site: cross-site\r\n", "HTTP/1.1 403\r\n\r\n"},
        {"/addnote.cgi", "Origin: null\r\n", "HTTP/1.1 403\r\n\r\n"},
        // A second Origin or Sec-Fetch-Site would decide what the first allowed.
        {"/manageLib.cgi",
         "Origin: http://localhost:" + p + "\r\nOrigin: http://evil.example\r\nReferer: http://localhost:" + p +
             "/index.cgi\r\n",
         "HTTP/1.1 403\r\n\r\n"},
        {"/manageLib.cgi",
         "Sec-Fetch-Site: same-origin\r\nsec-fetch-site: cross-site\r\nReferer: http://localhost:" + p +
             "/index.cgi\r\n",
         "HTTP/1.1 403\r\n\r\n"},
        // A browser's request on a path that changes state shows our page,
        // or what the user opened himself; nothing else does.
        {"/manageLib.cgi", "Host: localhost:" + p + "\r\n", "HTTP/1.1 403\r\n\r\n"},
        {"/manageLib.cgi", "Host: localhost:" + p + "\r\nReferer: http://evil.example/\r\n", "HTTP/1.1 403\r\n\r\n"},
        // Our origin alone, what referrerpolicy="origin" leaves of any page's
        // address, and a route that answers package bytes show no page of ours.
        {"/manageLib.cgi",
         "Host: localhost:" + p + "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + p + "/\r\n",
         "HTTP/1.1 403\r\n\r\n"},
        {"/manageLib.cgi",
         "Host: localhost:" + p + "\r\nOrigin: http://localhost:" + p + "\r\nReferer: http://localhost:" + p + "\r\n",
         "HTTP/1.1 403\r\n\r\n"},
        {"/manageLib.cgi",
         "Host: localhost:" + p + "\r\nReferer: http://127.0.0.1:" + p + "/getTopicSrc.cgi?libid=L&path=a.html\r\n",
         "HTTP/1.1 403\r\n\r\n"},
        {"/manageLib.cgi", "Host: localhost:" + p + "\r\nOrigin: http://localhost:" + p + "\r\n", "HTTP/1.1 200 OK"},
        {"/manageLib.cgi", "Host: localhost:" + p + "\r\nReferer: http://127.0.0.1:" + p + "/newindex.cgi\r\n",
         "HTTP/1.1 200 OK"},
        {"/manageLib.cgi", "Host: localhost:" + p + "\r\nSec-Fetch-Site: none\r\n", "HTTP/1.1 200 OK"},
        // Two Host lines, in either order, are a bad request.
        {"/index.cgi", "Host: localhost:" + p + "\r\nHost: evil.example:" + p + "\r\n", "HTTP/1.1 400\r\n\r\n"},
        {"/index.cgi", "Host: evil.example:" + p + "\r\nHost: localhost:" + p + "\r\n", "HTTP/1.1 400\r\n\r\n"},
        {"/manageLib.cgi",
         "Host: 127.0.0.1:" + p + "\r\nhost: 127.0.0.1:" + p + "\r\nReferer: http://127.0.0.1:" + p + "/index.cgi\r\n",
         "HTTP/1.1 400\r\n\r\n"},
        // A NUL in the path, written or encoded once or twice, is a bad request.
        {"/pages/L/V/L/V/resources/index.html%00.txt", "", "HTTP/1.1 400\r\n\r\n"},
        {"/index.cgi%2500", "", "HTTP/1.1 400\r\n\r\n"},
        {"/css/common.css%252500.html", "", "HTTP/1.1 400\r\n\r\n"},
        // Own origin: passes the check.
        {"/manageLib.cgi",
         "Origin: http://localhost:" + p + "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://localhost:" + p +
             "/index.cgi\r\n",
         "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        SendAll(fd, "GET " + c.path + " HTTP/1.1\r\n" + c.headers + "\r\n");
        std::string reply = RecvReply(fd);
        close(fd);
        EXPECT_EQ(reply.substr(0, c.start.size()), c.start) << c.path << " " << c.headers;
    }
    EXPECT_TRUE(f.LogHas("request for foreign host [evil.example:" + p + "] refused"));
    EXPECT_TRUE(f.LogHas("request of another site refused: [/manageLib.cgi] origin [http://evil.example]"));
    EXPECT_TRUE(f.LogHas("request with a repeated Origin or Sec-Fetch-Site refused: [/manageLib.cgi]"));
    EXPECT_TRUE(f.LogHas("request path with a NUL refused: [/index.cgi%2500]"));
    EXPECT_TRUE(f.LogHas("request of a page not ours refused: [/manageLib.cgi] referer [] origin []"));
    EXPECT_TRUE(f.LogHas("request of a page not ours refused: [/manageLib.cgi] referer [http://127.0.0.1:" + p + "/]"));
    EXPECT_TRUE(f.LogHas("request with two Host lines refused"));
}

// The system's own programs call the server with a request line alone,
// without the Host header every browser sends: they pass on the paths that
// change state, and the same request of a browser that shows none of our
// pages is refused.
TEST(ServerSafety, TheProgramsOwnCallsPass) {
    ServerFixture f;
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    // Through the one client of the plug-ins, the refresher and the desktop
    // programs (HTTP/1.0).
    const char* const http10[] = {
        "/postMessage.cgi?message=feature2&module=teamroom&fun=open",  // the group-space plug-in
        "/refreshcgi24h.cgi?url=%252FTeamRoomaction.cgi",              // its refresh
        "/upgradeLib.cgi?method=KELDOWISP_TASK_CHANGESTATUS&taskid=1&status=pause&downloadurl=x",  // KeldoWisp
        "/postMessage.cgi?message=feature&module=m&from=f",  // the shell's usage event
        "/OpenAd.cgi?OpenAd=1",                              // its settings
    };
    // Written as HTTP/1.1 request lines: the server's own registration of a
    // downloaded package and the shell's quick search and package hand-over.
    const char* const http11[] = {
        "/upgradeAddLib.cgi?file=none.kpg",
        "/SearchKey.cgi?actionType=query&querykey=x",
        "/loadAssoLib.cgi?file=none.kpg",
    };
    const std::string browser = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const char* path : http10) {
        const std::string reply = WideToUtf8(SendRequestToHS("127.0.0.1", port, path));
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << path << ": " << reply.substr(0, 200);
        EXPECT_EQ(Get(port, path, browser), "HTTP/1.1 403\r\n\r\n") << path;
    }
    for (const char* path : http11) {
        const std::string reply = Request(port, std::string("GET ") + path + " HTTP/1.1\r\n\r\n", 30000);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << path << ": " << reply.substr(0, 200);
        EXPECT_EQ(Get(port, path, browser), "HTTP/1.1 403\r\n\r\n") << path;
    }
}

TEST(ServerStop, RawStopRequestAnswersAndEnds) {
    ServerFixture f;
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    // Anything more on the first line makes it an ordinary request.
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER HTTP/1.0\r\n\r\n"), "HTTP/1.1 404\r\n\r\n");
    EXPECT_TRUE(f.IsRunning());
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\n", 10000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(), 0);
    EXPECT_TRUE(f.LogHas("stop request received"));
    EXPECT_TRUE(f.LogHas("server stopped"));
}

TEST(ServerStop, ManyOpenConnectionsAndAStopRequest) {
    ServerFixture f;
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        // Half ask for a page, half wait for their first request.
        if (i % 2) SendAll(fd, "GET /index.cgi HTTP/1.1\r\n\r\n");
        fds.push_back(fd);
    }
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\n", 20000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(), 0);
    // Connections waiting for a request were woken, not waited out.
    EXPECT_FALSE(f.LogHas("still open after"));
    // Every connection was answered or closed: none is left hanging.
    for (size_t i = 0; i < fds.size(); ++i) {
        bool closed = false;
        std::string reply = RecvUntilClose(fds[i], 5000, &closed);
        EXPECT_TRUE(closed) << i;
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 200 OK", 0) == 0) << i;
        close(fds[i]);
    }
}

// A stop that comes while the start-up still loads what the first search
// needs ends that loading at its next step rather than waiting for it:
// here the analyzer's word list, millions of words that take seconds.
TEST(ServerStop, AStopDuringTheStartUpWarmingEndsIt) {
    ServerFixture f;
    std::string words;
    const int kWords = 3000000;
    words.reserve(static_cast<size_t>(kWords) * 15);
    for (int i = 0; i < kWords; ++i) {
        // Three distinct Han characters of U+4E00..U+9FFF per word.
        for (int n = i, c = 0; c < 3; ++c, n /= 20000) {
            const unsigned cp = 0x4E00u + static_cast<unsigned>(n % 20000);
            words += static_cast<char>(0xE0 | (cp >> 12));
            words += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            words += static_cast<char>(0x80 | (cp & 0x3F));
        }
        words += " 3 n\n";
    }
    fs::create_directories(f.Root() + "paoding/dic");
    WriteAll(f.Root() + "paoding/dic/dict.txt", words);
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    // The start-up index work is over for the shell while the warming goes on.
    EXPECT_TRUE(Eventually(
        [&] { return BodyOf(Get(port, "/newDownloadAction.cgi?action=CheckInitIndex")) == "false"; }, 60000));
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\n", 120000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(120000), 0);
    EXPECT_TRUE(f.LogHas("start-up warming cut short by the stop")) << f.Log();
    EXPECT_TRUE(f.LogHas("its reading was stopped")) << f.Log();
    EXPECT_FALSE(f.LogHas("init PaodingAnalyzer successfully"));
}

TEST(ServerStop, EndOfConsoleInputWaitsWithoutSpinning) {
    ServerFixture f;
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    f.CloseConsole();
    ASSERT_TRUE(Eventually([&] { return f.LogHas("console input ended"); }, 10000));
    long before = CpuTicks(f.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long after = CpuTicks(f.Pid());
    // A loop re-reading the closed input would burn the whole half second.
    EXPECT_LT(after - before, 20);
    EXPECT_NE(Get(port, "/index.cgi").find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\n", 10000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(), 0);
}

// 50 keep-alive clients for 30 s, each pausing up to a quarter of a second
// between its requests (the pauses are the load, as a person's browser
// makes it): no request goes unanswered. The server closed connections
// idle for 100 ms without a word, and clients lost the requests they sent
// into the closing connection.
TEST(ServerLoad, FiftyKeepAliveClientsLoseNoRequest) {
    ServerFixture f;
    WriteAll(f.Root() + "doc_root/page.html", "<p>page</p>");
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    std::atomic<int> lost{0}, answered{0}, closedByServer{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::thread> clients;
    for (int c = 0; c < 50; ++c) {
        clients.emplace_back([&, c]() {
            std::mt19937 random(static_cast<unsigned>(c));
            int fd = Connect(port);
            const std::string request = std::string("GET ") + (c % 2 ? "/page.html" : "/index.cgi") +
                                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
            while (std::chrono::steady_clock::now() < end) {
                if (fd < 0) fd = Connect(port);
                const std::string reply = fd >= 0 && SendAll(fd, request) ? RecvReply(fd, 30000) : std::string();
                if (reply.empty()) {
                    ++lost;
                } else {
                    ++answered;
                }
                if (reply.empty() || reply.find("\r\nConnection: close\r\n") != std::string::npos) {
                    if (!reply.empty()) ++closedByServer;
                    if (fd >= 0) close(fd);
                    fd = -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 250));
            }
            if (fd >= 0) close(fd);
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_GT(answered.load(), 1000);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(closedByServer.load(), 0);
}
