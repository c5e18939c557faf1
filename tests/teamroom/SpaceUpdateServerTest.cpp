// The group space following the service in the real KeldoHS: the online
// double over HTTPS (the test CA in KELDO_CA_FILE) as the service, the
// shipped texts pointed at it, "alice" in the account store and `keldomsg
// listen` as the shell. The login fetches the group space and the unread
// counts; the refresh action follows a dropped group, waits while the
// service is slow and keeps the files when it fails; a group's page follows
// a topic the service added; the shell gets the unread totals and the
// reminders. With "oursupport.isUpdateLocal" the local files are merged and
// the group space asks the service for nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <tinyxml.h>

#include "ShellRecords.h"
#include "TeamRoomFiles.h"
#include "download/DownloadFixture.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/ScopedEnv.h"
#include "utils/Jquery.h"

using namespace server_test;
using namespace teamroom_test;

namespace {

const char* const kSpaceUpdateServerModel = R"({
  "pagesize": 2, "updatetime": "1700000000000",
  "counts": {"bbs": "2", "topic": "1", "msg": "0"},
  "news": {"bbs": [{"id": "b1", "date": "1699999990000", "title": "Post"}]},
  "groups": [
    {"id": "G1", "title": "Group one", "members": "1", "member": [{"id": "m1", "name": "Ann"}],
     "topics": [{"id": "t1", "title": "First topic", "date": "1700000001"},
                {"id": "t2", "title": "Second topic", "date": "1700000002"}]},
    {"id": "G2", "title": "Group two", "topics": [{"id": "t3", "title": "Third topic", "date": "1700000003"}]}]
})";

std::string Total(int total) {
    return "Total-Number:" + std::to_string(total) +
           "\r\nMessage-Type:900008\r\nIsOpenTips:0\r\nIsSendToDesktop:1\r\n\r\n";
}

class SpaceUpdateServerTest : public ::testing::Test {
protected:
    SpaceUpdateServerTest()
        : double_(ModelArgs(modelDir_)),
          xdg_("XDG_CONFIG_HOME", config_.Path().c_str()),
          ca_("KELDO_CA_FILE", double_.CaFile().c_str()) {
        InstallPlugin(Root());
        download_test::PlaceLibrary(Root(), "libDownload.so");
        download_test::PlaceLibrary(Root(), "libAccountInfo.so");
        server_.PlaceBinary("KeldoIndexProcessor");
        plat::RegistryStore account(config_ / "keldo/accountinfo");
        account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"alice");
        InstallTextsPointedAt(Root(), double_.Url("https", ""));
    }
    static std::vector<std::string> ModelArgs(const TempDir& dir) {
        WriteAll(dir / "model.json", kSpaceUpdateServerModel);
        return {"--teamroom", dir / "model.json"};
    }
    const std::string& Root() const { return server_.Root(); }
    std::string NaviFile() const { return ReadAll(Root() + "userdata/alice/teamroomnavi.xml"); }
    std::string GroupFile() const { return ReadAll(Root() + "userdata/teamroomgroup.xml"); }
    std::string TopicFile() const { return ReadAll(Root() + "userdata/teamroomdata.xml"); }
    std::string NaviAttr(const std::string& id, const std::string& name) const {
        Jquery xml;
        if (!xml.LoadFile(Root() + "userdata/alice/teamroomnavi.xml", true)) return "(no file)";
        std::vector<TiXmlElement*> found = xml.Find("app#" + id);
        if (found.empty()) return "(none)";
        const std::string* value = found[0]->Attribute(name);
        return value ? *value : "(absent)";
    }
    int Count(const std::string& text) const { return download_test::CountOf(server_.Log(), text); }
    // The group space's lines of the server's log, for a failure to tell
    // what the refreshes did.
    std::string TeamRoomLogLines() const {
        std::string out, line;
        std::istringstream in(server_.Log());
        while (std::getline(in, line))
            if (line.find("TeamRoom") != std::string::npos || line.find("oursupport") != std::string::npos)
                out += line + "\n";
        return out;
    }
    size_t Requests(const std::string& text) const { return double_.RequestsWith(text).size(); }

    void Start() {
        ASSERT_TRUE(double_.Ready());
        ASSERT_TRUE(server_.Start());
        port_ = server_.WaitListening(&messages_);
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.WaitServing());
        ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom web files: 120 of 120 in place"); }, 30000));
        Get(port_, "/TeamRoom.cgi");
    }
    // The shell's login, seen to the end of the group-space refresh it asks for.
    void Login() {
        const int updates = Count("end download oursupport.xml from support");
        std::string reply = Request(port_, "GET /refreshData.cgi?action=online HTTP/1.1\r\n\r\n", kLoginWaitMs);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom Online Finish"); }));
        ASSERT_TRUE(Eventually([&] {
            return Count("end download oursupport.xml from support") > updates &&
                   Action("action=queryRefresh") != "refreshing";
        }));
    }
    std::string Action(const std::string& query) {
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        return BodyOf(Request(port_, "POST /TeamRoomaction.cgi HTTP/1.1\r\nHost: " + host + "\r\nReferer: http://" +
                                         host +
                                         "/TeamRoom.cgi\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                         "Content-Length: " +
                                         std::to_string(query.size()) + "\r\n\r\n" + query));
    }
    // The refresh action, polled as the page polls it; its last answer.
    std::string RefreshData() {
        EXPECT_EQ(Action("action=RefreshData"), "");
        std::string state;
        Eventually([&] {
            state = Action("action=queryRefresh");
            return state != "refreshing";
        });
        return state;
    }
    // The group's page opened (which refreshes the group), then its app
    // refresh polled as the page polls it; its last answer.
    std::string OpenedPageRefresh(const std::string& groupId) {
        Get(port_, "/TeamRoom.cgi?groupId=" + groupId);
        std::string state;
        Eventually([&] {
            state = Action("action=queryRefreshApp&groupId=" + groupId);
            return state != "refreshing";
        });
        return state;
    }
    void Control(const std::string& json) {
        const std::string reply = Request(double_.Port("http"),
                                          "POST /teamroom/control HTTP/1.1\r\nContent-Type: application/json\r\n"
                                          "Content-Length: " +
                                              std::to_string(json.size()) + "\r\n\r\n" + json);
        ASSERT_EQ(BodyOf(reply), "ok") << reply;
    }
    // The next message record the shell's window got (the messages read
    // before the start ended first); empty when none comes in time.
    std::string NextRecord() { return NextShellRecord(server_, messages_); }

    TempDir modelDir_, config_;
    OnlineDouble double_;
    ScopedEnv xdg_, ca_;
    ServerFixture server_;
    std::vector<std::string> messages_;
    int port_ = 0;
};

TEST_F(SpaceUpdateServerTest, LoginRefreshAndPagesFollowTheService) {
    Start();
    // At start: an unread total of 0.
    EXPECT_EQ(NextRecord(), Total(0));
    Login();
    EXPECT_EQ(Requests("/teamroom/space.do?action=teamroom&keldo_lang=en&time=0\""), 1u) << TeamRoomLogLines();
    EXPECT_EQ(NaviAttr("G1", "deleted"), "(absent)");
    EXPECT_EQ(NaviAttr("G2", "deleted"), "(absent)");
    EXPECT_NE(GroupFile().find("title=\"Group one\""), std::string::npos);
    EXPECT_NE(TopicFile().find("title=\"Third topic\""), std::string::npos);
    std::string page = BodyOf(Get(port_, "/TeamRoom.cgi?groupId=G1&isAutoRefresh=false"));
    EXPECT_NE(page.find("Group&nbsp;one"), std::string::npos) << page.substr(0, 3000);
    EXPECT_NE(page.find("Second&nbsp;topic"), std::string::npos);
    // The counts since three days before the newest post, and the reminder.
    EXPECT_EQ(Requests("/teamroom/bbscount.do?stamp=1699740800000\""), 1u);
    EXPECT_EQ(NextRecord(), Total(3));
    const std::string reminder = NextRecord();
    EXPECT_NE(reminder.find("Label-URL:/tmnews.cgi\r\nLabel-Msg1:New forum posts: 2\r\n"
                            "Label-Msg2:New documents: 1\r\n\r\n"),
              std::string::npos)
        << reminder;
    EXPECT_NE(reminder.find("IsOpenTips:1\r\nIsSendToDesktop:0\r\n"), std::string::npos) << reminder;

    // The service drops G2: the refresh marks it and its page asks.
    Control(R"({"drop_group": "G2"})");
    EXPECT_EQ(RefreshData(), "success");
    EXPECT_EQ(NaviAttr("G2", "deleted"), "true");
    EXPECT_EQ(Action("action=isGroupDelete&groupId=G2"), "true");
    EXPECT_EQ(NextRecord(), Total(3));  // the same counts: no reminder

    // A slow service: every action answers "refreshing" until it replies.
    Control(R"({"space_hold": "1", "counts": {"bbs": "0", "topic": "0", "msg": "0"}})");
    EXPECT_EQ(Action("action=RefreshData"), "");
    EXPECT_TRUE(Eventually([&] { return Action("action=queryRefresh") == "refreshing"; }));
    for (const char* query : {"action=showdata&groupId=G1&timestamp=1", "action=isGroupDelete&groupId=G2",
                              "action=queryRefreshApp&groupId=G1", "action=RefreshData"})
        EXPECT_EQ(Action(query), "refreshing") << query;
    EXPECT_NE(BodyOf(Get(port_, "/TeamRoom.cgi?groupId=G1&isAutoRefresh=false")).find("g_isUpdating = \"true\";"),
              std::string::npos);
    Control(R"({"space_hold": null})");
    EXPECT_TRUE(Eventually([&] { return Action("action=queryRefresh") == "success"; }));
    EXPECT_EQ(NextRecord(), Total(0));

    // A failed fetch answers "failed" and changes no file.
    const std::string navi = NaviFile(), groups = GroupFile(), topics = TopicFile();
    Control(R"({"status": 503})");
    EXPECT_EQ(RefreshData(), "failed");
    EXPECT_EQ(NaviFile(), navi);
    EXPECT_EQ(GroupFile(), groups);
    EXPECT_EQ(TopicFile(), topics);
    Get(double_.Port("http"), "/teamroom/control?reset=1");

    // The service adds a topic to G1: opening its page refreshes it.
    Control(R"({"add_topic": {"group": "G1", "topic": {"id": "t9", "title": "Added topic", "date": "1700000009"}},
                "counts": {"bbs": "0", "topic": "4", "msg": "0"}})");
    EXPECT_EQ(OpenedPageRefresh("G1"), "success_hasdata");
    EXPECT_EQ(Requests("/teamroom/incremental.do?type=topic&app=G1\""), 1u);
    page = BodyOf(Get(port_, "/TeamRoom.cgi?groupId=G1&isAutoRefresh=false"));
    EXPECT_NE(page.find("Added&nbsp;topic"), std::string::npos);

    // The counts changed: the total, then a reminder of the documents alone.
    EXPECT_EQ(RefreshData(), "success");
    EXPECT_EQ(NextRecord(), Total(4));
    EXPECT_NE(NextRecord().find("Label-Msg1:New documents: 4\r\n\r\n"), std::string::npos);
}

TEST_F(SpaceUpdateServerTest, LocalFilesAreMergedWithoutTheService) {
    fs::create_directories(Root() + "appearance");
    WriteAll(Root() + "appearance/publicinterface.properties", "oursupport.isUpdateLocal=true\n");
    fs::create_directories(Root() + "plugins/teamroom/tmp");
    WriteAll(Root() + "plugins/teamroom/tmp/teamroom.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport><app id=\"L\" title=\"Local group\">"
             "<topic id=\"l1\" title=\"Local topic\" date=\"1700000001\"/></app></oursupport></root>");
    Start();
    Login();
    EXPECT_EQ(NaviAttr("L", "deleted"), "(absent)");
    // Whatever lies there is every app's incremental file: the refresh the
    // first page asked for (of no group) is over first.
    EXPECT_TRUE(Eventually([&] { return Action("action=queryRefreshApp&groupId=") != "refreshing"; }));
    WriteAll(Root() + "plugins/teamroom/tmp/incremental.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport><app id=\"L\" title=\"Local group\">"
             "<topic id=\"l1\"/><topic id=\"l2\" title=\"Local addition\" date=\"1700000002\"/></app>"
             "</oursupport></root>");
    EXPECT_EQ(OpenedPageRefresh("L"), "success_hasdata");
    const std::string page = BodyOf(Get(port_, "/TeamRoom.cgi?groupId=L&isAutoRefresh=false"));
    EXPECT_NE(page.find("Local&nbsp;addition"), std::string::npos);
    EXPECT_EQ(RefreshData(), "success");
    EXPECT_EQ(Requests("/teamroom/space.do"), 0u);
    EXPECT_EQ(Requests("/teamroom/incremental.do"), 0u);
}

}  // namespace
