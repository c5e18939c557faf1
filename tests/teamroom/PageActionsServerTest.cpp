// The group space's actions in the real KeldoHS: fixture group, topic and
// navigation files for "alice", `keldomsg listen` as the shell, the online
// double serving the topic documents and a recording xdg-open first in the
// server's PATH. The replies of /TeamRoomaction.cgi and
// /TeamRoomdownaction.cgi offline and online, the shell's settings message,
// a group marked deleted, downloads, and every state-changing action refused
// from another site or a package page with nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "PageMarkup.h"
#include "TeamRoomFiles.h"
#include "download/DownloadFixture.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"

using namespace server_test;
using namespace teamroom_test;

namespace {

const char16_t kShellKey[] = u"SOFTWARE\\Keldo\\KeldoVell\\";

int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The state-changing actions and the servlet of each.
struct Changing {
    const char* path;
    const char* query;
};
const Changing kChangingPageActions[] = {
    {"/TeamRoomaction.cgi", "action=online"},
    {"/TeamRoomaction.cgi", "action=deletegroupdata&groupId=D"},
    {"/TeamRoomaction.cgi", "action=canceldeletegroupdata&groupId=D"},
    {"/TeamRoomaction.cgi", "action=setting"},
    {"/TeamRoomaction.cgi", "action=RefreshData"},
    {"/TeamRoomaction.cgi", "action=startdl&topicId=t1&groupId=G"},
    {"/TeamRoomaction.cgi", "action=pausedl&topicId=t2&groupId=G"},
    {"/TeamRoomaction.cgi", "action=canceldl&topicId=t3&groupId=G"},
    {"/TeamRoomaction.cgi", "action=opentopic&topicId=t3&groupId=G"},
    {"/TeamRoomaction.cgi", "action=opendir&topicId=t3&groupId=G"},
    {"/TeamRoomdownaction.cgi", "action=deletetopic&topicId=t3"},
    {"/TeamRoomdownaction.cgi", "action=opendowntopic&topicId=t3"},
};

class PageActionsServerTest : public ::testing::Test {
protected:
    PageActionsServerTest()
        : xdg_("XDG_CONFIG_HOME", config_.Path().c_str()),
          path_("PATH", (bin_.Path() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str()) {
        InstallPlugin(server_.Root());
        download_test::PlaceLibrary(server_.Root(), "libDownload.so");
        download_test::PlaceLibrary(server_.Root(), "libAccountInfo.so");
        plat::RegistryStore account(config_ / "keldo/accountinfo");
        account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"alice");
        plat::RegistryStore registry(config_ / "keldo/registry");
        registry.SetString(plat::RegRoot::kCurrentUser, kShellKey, u"download", SysToWide(downloads_.Slash()));
        // The desktop's opener: each call's arguments as one line.
        const std::string opener = bin_ / "xdg-open";
        WriteAll(opener, "#!/bin/sh\necho \"$@\" >> '" + (bin_ / "open.log") + "'\n");
        chmod(opener.c_str(), 0755);
        WriteFixture();
    }

    // Group G (t1 ... t3) and D, which the service no longer lists; t2 paused
    // half-way, t3 downloaded.
    void WriteFixture() {
        WriteAll(downloads_ / "done.pdf", "the document");
        // In the XML attribute, "&" as "&amp;".
        const std::string doc = double_.Url("http", "/teamroom/documents/guide.pdf?size=200000&amp;rate=400000");
        WriteAll(Root() + "userdata/teamroomgroup.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport>"
                 "<app id=\"G\" title=\"Group G\"><topic id=\"t1\"/><topic id=\"t2\"/><topic id=\"t3\"/></app>"
                 "<app id=\"D\" title=\"Gone\"><topic id=\"d1\"/></app></oursupport></root>");
        WriteAll(Root() + "userdata/teamroomdata.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport>"
                 "<topic id=\"t1\" title=\"One\" date=\"1700000003\" downloadurl=\"" +
                     doc +
                     "\"/>"
                     "<topic id=\"t2\" title=\"Two\" date=\"1700000002\" downloadurl=\"" +
                     doc +
                     "\" downloadid=\"77\" downstatus=\"pause\"/>"
                     "<topic id=\"t3\" title=\"Three\" date=\"1700000001\" downloadid=\"78\" downstatus=\"complete\" "
                     "downpath=\"" +
                     (downloads_ / "done.pdf") +
                     "\"/>"
                     "<topic id=\"d1\" title=\"Old\"/></oursupport></root>");
        fs::create_directories(Root() + "userdata/alice");
        WriteAll(NaviPath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport><app id=\"G\"/>"
                 "<app id=\"D\" deleted=\"true\"/></oursupport></root>");
    }
    const std::string& Root() const { return server_.Root(); }
    std::string NaviPath() const { return Root() + "userdata/alice/teamroomnavi.xml"; }

    void Start() {
        ASSERT_TRUE(double_.Ready());
        ASSERT_TRUE(server_.Start());
        port_ = server_.WaitListening();
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.WaitServing());
        ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom web files: 120 of 120 in place"); }, 30000));
        Get(port_, "/TeamRoom.cgi");
    }
    // The shell's login, and the group-space refresh it asks for seen to its
    // end (the actions answer "refreshing" while it runs).
    void Login() {
        std::string reply = Request(port_, "GET /refreshData.cgi?action=online HTTP/1.1\r\n\r\n", kLoginWaitMs);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        ASSERT_TRUE(server_.LogHas("TeamRoom Online Finish"));
        ASSERT_TRUE(Eventually([&] {
            return server_.LogHas("end download oursupport.xml from support") &&
                   Action("action=queryRefresh") != "refreshing";
        }));
    }
    // A request as the page's script sends it: the host and a referer of
    // our own page, then the given head lines.
    std::string Send(const std::string& method, const std::string& path, const std::string& query,
                     const std::string& headers = "", int timeoutMs = 10000) {
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        std::string head = "Host: " + host + "\r\n" + headers;
        if (headers.find("Referer:") == std::string::npos) head += "Referer: http://" + host + "/TeamRoom.cgi\r\n";
        if (method == "GET")
            return Request(port_, "GET " + path + "?" + query + " HTTP/1.1\r\n" + head + "\r\n", timeoutMs);
        return Request(port_,
                       "POST " + path + " HTTP/1.1\r\n" + head +
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(query.size()) + "\r\n\r\n" + query,
                       timeoutMs);
    }
    std::string Action(const std::string& query, const std::string& method = "POST") {
        return BodyOf(Send(method, "/TeamRoomaction.cgi", query));
    }
    std::string Opened() const { return ReadAll(bin_ / "open.log"); }
    // Whether the shell's window gets the message (read up to it).
    bool ShellGot(const std::string& message) {
        for (std::string m = server_.NextMessage(5000); !m.empty(); m = server_.NextMessage(5000))
            if (m == message) return true;
        return false;
    }
    // The start-up work over and the shell's messages up to now read away.
    void Settle() {
        ASSERT_TRUE(server_.WaitInitIndex());
        while (!server_.NextMessage(300).empty()) {
        }
    }
    // The messages the shell gets within a short while.
    std::vector<std::string> LaterMessages() {
        std::vector<std::string> all;
        for (std::string m = server_.NextMessage(500); !m.empty(); m = server_.NextMessage(500)) all.push_back(m);
        return all;
    }

    TempDir config_, bin_, downloads_;
    ScopedEnv xdg_, path_;
    OnlineDouble double_;
    ServerFixture server_;
    int port_ = 0;
};

TEST_F(PageActionsServerTest, OfflineEveryActionButTheOnlineOnesIsNotLogin) {
    Start();
    Settle();
    const std::string navi = ReadAll(NaviPath()), topics = ReadAll(Root() + "userdata/teamroomdata.xml");
    for (const char* query :
         {"action=showdata&timestamp=1", "action=setting", "action=RefreshData", "action=queryRefresh",
          "action=queryRefreshApp&groupId=G", "action=isGroupDelete&groupId=D", "action=deletegroupdata&groupId=D",
          "action=startdl&topicId=t1", "action=opentopic&topicId=t3", "action=nothing", "action="}) {
        EXPECT_EQ(Action(query), "notlogin") << query;
        EXPECT_EQ(Action(query, "GET"), "notlogin") << query;
    }
    EXPECT_EQ(LaterMessages(), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(NaviPath()), navi);
    EXPECT_EQ(ReadAll(Root() + "userdata/teamroomdata.xml"), topics);
    EXPECT_EQ(Opened(), "");
    EXPECT_TRUE(double_.RequestsWith("/teamroom/documents/").empty());
    // The login state is read first: online for the rest of the request.
    EXPECT_EQ(Action("action=online_only"), "");
    EXPECT_EQ(Action("action=queryRefreshApp&groupId=G"), "success_nonewdata");
}

TEST_F(PageActionsServerTest, RepliesOfTheActionsOnline) {
    Start();
    Login();
    const std::string reply = Send("POST", "/TeamRoomaction.cgi", "action=showdata&timestamp=7&groupId=G");
    EXPECT_EQ(download_test::HeaderOf(reply, "Content-Type"), "text/plain;charset=utf-8") << reply.substr(0, 400);
    EXPECT_EQ(download_test::HeaderOf(reply, "X-Content-Type-Options"), "nosniff");
    const std::string body = BodyOf(reply);
    // The stamp, eight equals signs, three tabs, nine equals signs, the list.
    EXPECT_EQ(body.substr(0, 23), std::string("7========\t\t\t=========", 21) + "<d") << body.substr(0, 40);
    EXPECT_EQ(body.substr(1, 20), "\x3D\x3D\x3D\x3D\x3D\x3D\x3D\x3D\x09\x09\x09\x3D\x3D\x3D\x3D\x3D\x3D\x3D\x3D\x3D");
    EXPECT_NE(body.find("requestParam=\"G__1_\""), std::string::npos) << body;
    EXPECT_NE(body.find("taskId=\"t3\""), std::string::npos);
    EXPECT_EQ(Action("action=showdata&timestamp=8&groupId=G", "GET").rfind("8" + kSeparator, 0), 0u);

    // An unknown topic starts nothing and still gets the list.
    EXPECT_EQ(Action("action=startdl&topicId=zz&groupId=G&timestamp=3").rfind("3" + kSeparator, 0), 0u);
    EXPECT_TRUE(double_.RequestsWith("/teamroom/documents/").empty());
    // The refresh states carry no list.
    EXPECT_EQ(Action("action=queryRefresh&topicId=t1&groupId=G&timestamp=4"), "failed");
    EXPECT_EQ(Action("action=queryRefresh&bIsIncrementRefresh=1&groupId=G"), "success");
    EXPECT_EQ(Action("action=queryRefreshApp&groupId=G"), "success_nonewdata");
    EXPECT_EQ(Action("action=RefreshData"), "");
    EXPECT_TRUE(server_.LogHas("TeamRoomService RefreshAll"));
    // The refresh it started fails (the shipped addresses lead nowhere).
    EXPECT_TRUE(Eventually([&] { return Action("action=queryRefresh") == "failed"; }));
    for (const char* query : {"action=nothing", "action=", "action=SHOWDATA&timestamp=1", "timestamp=1"})
        EXPECT_EQ(Action(query), "") << query;

    // The shell opens its settings.
    EXPECT_EQ(Action("action=setting"), "");
    EXPECT_TRUE(ShellGot("post msg=4122 w=0 l=0"));

    // A group the service no longer lists: "true" after its pause.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Action("action=isGroupDelete&groupId=D"), "true");
    EXPECT_GE(MsSince(start), 450);
    EXPECT_EQ(Action("action=isGroupDelete&groupId=G"), "false");
    EXPECT_EQ(Action("action=isGroupDelete&groupId="), "false");
    EXPECT_EQ(Action("action=isGroupDelete&groupId=nope"), "false");
    EXPECT_EQ(Action("action=canceldeletegroupdata&groupId=D"), "gotowrongpage");
    EXPECT_NE(ReadAll(NaviPath()).find("id=\"D\""), std::string::npos);
    EXPECT_EQ(Action("action=deletegroupdata&groupId=G"), "gotowrongpage");
    EXPECT_NE(ReadAll(NaviPath()).find("id=\"G\""), std::string::npos);
    EXPECT_EQ(Action("action=deletegroupdata&groupId=D"), "gotowrongpage");
    EXPECT_EQ(ReadAll(NaviPath()).find("id=\"D\""), std::string::npos) << ReadAll(NaviPath());
    EXPECT_NE(ReadAll(NaviPath()).find("id=\"G\""), std::string::npos);
    EXPECT_EQ(Action("action=isGroupDelete&groupId=D"), "false");
    EXPECT_NE(BodyOf(Get(port_, "/TeamRoom.cgi?groupId=D")).find("You&nbsp;are&nbsp;not"), std::string::npos);

    // The usage events went to the server's usage log, as /postMessage.cgi
    // writes them: type 99, module, function, time, user.
    Action("action=showdata&groupId=G&cgiaction=typeOrderby&timestamp=9");
    const std::string usage = ReadAll(Root() + "log/feature_newtemp.log");
    for (const char* function : {"home", "sort", "attention", "refresh", "filter", "del"})
        EXPECT_NE(usage.find("99\tteamRoom\t" + std::string(function) + "\t"), std::string::npos) << function << "\n"
                                                                                                  << usage;
    EXPECT_NE(usage.find("\talice\r\n"), std::string::npos) << usage;
}

TEST_F(PageActionsServerTest, ADownloadStartedOpenedAndItsFolderShown) {
    Start();
    Login();
    const std::string list = Action("action=startdl&topicId=t1&groupId=G&timestamp=1");
    EXPECT_NE(list.find("taskId=\"t1\""), std::string::npos);
    ASSERT_TRUE(Eventually([&] { return !double_.RequestsWith("/teamroom/documents/guide.pdf").empty(); }, 20000));
    ASSERT_TRUE(Eventually(
        [&] {
            return Action("action=showdata&groupId=G&timestamp=2").find("download_complete\" taskId=\"t1\"") !=
                   std::string::npos;
        },
        30000));
    EXPECT_EQ(ReadAll(downloads_ / "guide.pdf"), DoubleDocumentBytes("guide.pdf", 200000));

    // Open the document and its folder: the desktop's opener gets them.
    EXPECT_NE(Action("action=opentopic&topicId=t1&groupId=G&timestamp=3").find("download_complete\" taskId=\"t1\""),
              std::string::npos);
    EXPECT_NE(Action("action=opendir&topicId=t1&groupId=G&timestamp=4").find("download_complete\" taskId=\"t1\""),
              std::string::npos);
    ASSERT_TRUE(Eventually([&] { return Opened().find(downloads_ / "guide.pdf") != std::string::npos; }));
    ASSERT_TRUE(Eventually([&] {
        const std::string opened = Opened();
        return opened.find(downloads_.Path() + "\n") != std::string::npos ||
               opened.find(downloads_.Slash() + "\n") != std::string::npos;
    })) << Opened();

    // A document gone from the disk loses its download when opened.
    fs::remove(downloads_ / "guide.pdf");
    EXPECT_NE(Action("action=opentopic&topicId=t1&groupId=G&timestamp=5").find("download_init\" taskId=\"t1\""),
              std::string::npos);

    // The downloads page's actions: open, then delete.
    std::string mine = BodyOf(Send("GET", "/TeamRoomdownaction.cgi", "action=showdata&timestamp=9"));
    EXPECT_NE(mine.find("opendowntopic('t3')"), std::string::npos) << mine;
    mine = BodyOf(Send("POST", "/TeamRoomdownaction.cgi", "action=opendowntopic&topicId=t3&timestamp=10"));
    EXPECT_EQ(mine.rfind("10" + kSeparator, 0), 0u);
    ASSERT_TRUE(Eventually([&] { return Opened().find(downloads_ / "done.pdf") != std::string::npos; }));
    mine = BodyOf(Send("POST", "/TeamRoomdownaction.cgi", "action=deletetopic&topicId=t3&timestamp=11"));
    EXPECT_EQ(mine.find("opendowntopic('t3')"), std::string::npos) << mine;
    EXPECT_NE(mine.find("totalNum=\"0\""), std::string::npos);
}

TEST_F(PageActionsServerTest, WithoutAShellWindowSettingPostsNothing) {
    ASSERT_TRUE(double_.Ready());
    ASSERT_TRUE(server_.StartServer({Root() + "KeldoHS", kToken, "0", "localhost", "0"}));
    ASSERT_TRUE(server_.WaitServing(20000));
    ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom web files: 120 of 120 in place"); }, 30000));
    const std::string config = ReadAll(Root() + "config.xml");
    const size_t at = config.find("<server_port value=\"");
    ASSERT_NE(at, std::string::npos);
    port_ = std::stoi(config.substr(at + 20));
    Login();
    EXPECT_EQ(Action("action=setting"), "");
    EXPECT_EQ(Action("action=queryRefreshApp&groupId=G"), "success_nonewdata");
}

TEST_F(PageActionsServerTest, StateChangingActionsRefusedFromOtherSitesAndPackagePages) {
    Start();
    Login();
    // The start-up and login work is over: what changes now is the requests'.
    Settle();
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    const std::string refusals[] = {"Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n",
                                    "Referer: http://" + host + "/pages/L/V/index.html\r\n"};
    const std::vector<std::string> files = {Root() + "userdata/teamroomgroup.xml", Root() + "userdata/teamroomdata.xml",
                                            NaviPath()};
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(ReadAll(f));
    const size_t doubleRequests = double_.Requests().size();
    const int onlineLines = download_test::CountOf(server_.Log(), "TeamRoom Online Finish");
    const int refreshLines = download_test::CountOf(server_.Log(), "TeamRoomService RefreshAll");
    for (const Changing& c : kChangingPageActions) {
        for (const char* method : {"GET", "POST"}) {
            for (const std::string& refusal : refusals) {
                const std::string reply = Send(method, c.path, std::string(c.query) + "&timestamp=1", refusal);
                EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << method << " " << c.path << "?" << c.query << "\n"
                                                              << refusal << reply.substr(0, 200);
            }
        }
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadAll(files[i]), before[i]) << files[i];
    EXPECT_EQ(double_.Requests().size(), doubleRequests);
    EXPECT_EQ(LaterMessages(), std::vector<std::string>{});
    EXPECT_EQ(Opened(), "");
    EXPECT_EQ(download_test::CountOf(server_.Log(), "TeamRoom Online Finish"), onlineLines);
    EXPECT_EQ(download_test::CountOf(server_.Log(), "TeamRoomService RefreshAll"), refreshLines);
    // The states the refused requests would have changed are as they were.
    const std::string list = Action("action=showdata&groupId=G&timestamp=2");
    EXPECT_NE(list.find("download_init\" taskId=\"t1\""), std::string::npos) << list;
    EXPECT_NE(list.find("download_pause\" taskId=\"t2\""), std::string::npos);
    EXPECT_NE(list.find("download_complete\" taskId=\"t3\""), std::string::npos);
    EXPECT_EQ(Action("action=isGroupDelete&groupId=D"), "true");
    // The same requests from the page itself are served.
    EXPECT_EQ(Action("action=setting", "GET"), "");
    EXPECT_TRUE(ShellGot("post msg=4122 w=0 l=0"));
}

}  // namespace
