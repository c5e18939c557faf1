// The group space following the service: the full refresh (XmlUpdateDao)
// and the incremental app refresh (AppUpdateDao) against the online double,
// their states as the action servlet answers them, the local files they
// take instead, the app list, and both merges while pages are read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "PageTestSupport.h"
#include "ServiceFixture.h"
#include "TeamRoom/dao/ApplistDao.h"
#include "TeamRoom/servlet/TeamRoomActionServlet.h"
#include "TeamRoom/servlet/TeamRoomServlet.h"
#include "searchpages/ServletCall.h"

using namespace teamroom_test;

namespace {

const char* const kSpaceUpdateModel = R"({
  "pagesize": 2, "updatetime": "1700000000000",
  "groups": [
    {"id": "g1", "title": "Group one", "home": "https://support.example/g1", "members": "2",
     "member": [{"id": "m1", "name": "Ann"}, {"id": "m2", "name": "Bob"}],
     "topics": [{"id": "t1", "title": "First", "date": "1700000001"},
                {"id": "t2", "title": "Second", "date": "1700000002"}]},
    {"id": "g2", "title": "Group two", "topics": [{"id": "t3", "title": "Third", "date": "1700000003"}]}]
})";

std::string Action(const std::string& query) {
    return CallServlet<TeamRoomActionServlet>("/TeamRoomaction.cgi?" + query).body;
}

class SpaceUpdateTest : public ServiceTest {
protected:
    SpaceUpdateTest() : ServiceTest(kSpaceUpdateModel) {}
    XmlUpdateDao* Update() { return XmlUpdateDao::GetInstance(); }
    AppUpdateDao* Apps() { return AppUpdateDao::GetInstance(); }
    std::string State(const StdString& appId) { return WideToUtf8(Apps()->GetState(appId)); }
    std::string TopicAttr(const std::string& id, const std::string& name) const {
        return AttrIn(root_ / "userdata/teamroomdata.xml", "topic#" + id, name);
    }
    std::string NaviAttr(const std::string& id, const std::string& name) const {
        return AttrIn(root_ / "userdata/alice/teamroomnavi.xml", "app#" + id, name);
    }
};

TEST_F(SpaceUpdateTest, FullRefreshTakesTheServiceGroupsAndKeepsTheDroppedMarked) {
    StartOnline();
    ASSERT_TRUE(FullRefresh(0));
    EXPECT_TRUE(Update()->IsLastUpdateOk());
    EXPECT_EQ(Requests("/teamroom/space.do?action=teamroom&keldo_lang=en&time=0\""), 1u);
    EXPECT_EQ(Action("action=queryRefresh"), "success");
    // The three files hold the service's groups, members and topics.
    EXPECT_EQ(NaviAttr("g1", "deleted"), "(absent)");
    EXPECT_EQ(NaviAttr("g2", "deleted"), "(absent)");
    EXPECT_EQ(GroupAttr("app#g1", "title"), "Group one");
    EXPECT_EQ(GroupAttr("app#g1 member#m2", "name"), "Bob");
    EXPECT_EQ(TopicAttr("t3", "title"), "Third");
    EXPECT_EQ(Groups()->GetTopicIds(u"g1", u"").size(), 2u);
    EXPECT_EQ(Groups()->GetWaitFlag(), 0);

    // The service no longer lists g2: it stays, marked, and its page asks.
    Control(R"({"drop_group": "g2"})");
    ASSERT_TRUE(FullRefresh(1));
    EXPECT_EQ(NaviAttr("g2", "deleted"), "true");
    EXPECT_EQ(Action("action=isGroupDelete&groupId=g2"), "true");
    EXPECT_EQ(Action("action=isGroupDelete&groupId=g1"), "false");
    EXPECT_EQ(Groups()->GetWaitFlag(), 1);

    // Failures change nothing and answer "failed": no reply, and a reply
    // that is no group list.
    const std::string navi = NaviFile(), groups = GroupFile(), topics = TopicFile();
    Control(R"({"status": 503})");
    ASSERT_TRUE(FullRefresh());
    EXPECT_FALSE(Update()->IsLastUpdateOk());
    EXPECT_EQ(Action("action=queryRefresh"), "failed");
    EXPECT_EQ(NaviFile(), navi);
    EXPECT_EQ(GroupFile(), groups);
    EXPECT_EQ(TopicFile(), topics);
    Control("{}", true);
    WriteAll(double_.FilesDir() + "/page.html", "<html><body>maintenance</body></html>");
    InstallationTexts("oursupport.support_url=" + double_.Url("https", "/teamroom/files/page.html?a=1") + "\n");
    Resource()->Init(SysToWide(root_.Slash()));
    ASSERT_TRUE(FullRefresh());
    EXPECT_FALSE(Update()->IsLastUpdateOk());
    EXPECT_TRUE(log_.Contains("cannot find any app node,Receved teamroom.xml is null:["));
    EXPECT_EQ(NaviFile(), navi);
    EXPECT_EQ(GroupFile(), groups);
    EXPECT_EQ(TopicFile(), topics);
}

TEST_F(SpaceUpdateTest, QueuedOnceAndIgnoredWhileRunning) {
    StartOnline();
    TaskListDao& worker = Update()->GetWorkerList();
    BlockingTask& gate = Hold(worker);
    Update()->Refresh(0, "all", StdString());
    Update()->Refresh(1, "all", StdString());
    gate.Open();
    Drain(worker);
    EXPECT_EQ(Requests("/teamroom/space.do"), 1u);

    // A run held inside its merge: the pages and every action wait, and a
    // request meanwhile is dropped.
    {
        HAutoLock hold(Navi()->GetLock());
        Update()->Refresh(0, "all", StdString());
        ASSERT_TRUE(Eventually([&] { return LogCount("teamroom xml update begin") == 2; }));
        EXPECT_TRUE(Update()->IsRunning());
        for (const char* query : {"action=showdata&groupId=g1&timestamp=1", "action=queryRefresh",
                                  "action=isGroupDelete&groupId=g2", "action=RefreshData"})
            EXPECT_EQ(Action(query), "refreshing") << query;
        EXPECT_TRUE(Has(CallServlet<TeamRoomServlet>("/TeamRoom.cgi?groupId=g1").body, "g_isUpdating = \"true\";"));
        Update()->Refresh(1, "all", StdString());
    }
    Drain(worker);
    EXPECT_FALSE(Update()->IsRunning());
    EXPECT_EQ(Requests("/teamroom/space.do"), 2u);
    EXPECT_EQ(Action("action=queryRefresh"), "success");

    // Another type only sets and clears the running flag.
    const size_t runs = LogCount("download oursupport.xml from support");
    Update()->Refresh(0, "app", u"g1");
    Drain(worker);
    EXPECT_EQ(Requests("/teamroom/space.do"), 2u);
    EXPECT_EQ(LogCount("download oursupport.xml from support"), runs);
    EXPECT_FALSE(Update()->IsRunning());
    EXPECT_TRUE(Update()->IsLastUpdateOk());
}

TEST_F(SpaceUpdateTest, AppRefreshStatesFollowTheService) {
    StartOnline();
    ASSERT_TRUE(FullRefresh());
    EXPECT_EQ(State(u"g1"), "success_nonewdata");  // no task

    // Asked twice while the worker is busy: one task, which cannot go yet.
    BlockingTask& gate = Hold(Apps()->GetWorkerList());
    Apps()->Refresh(u"g1");
    Apps()->Refresh(u"g1");
    EXPECT_EQ(State(u"g1"), "refreshing");
    EXPECT_EQ(Action("action=queryRefresh&bIsIncrementRefresh=1&groupId=g1"), "refreshing");
    EXPECT_FALSE(Apps()->Delete(u"g1"));
    EXPECT_TRUE(log_.Contains("task has not finish,cannot be delete,strAppId:g1"));
    gate.Open();
    ASSERT_TRUE(Eventually([&] { return State(u"g1") != "refreshing"; }));
    EXPECT_EQ(State(u"g1"), "success_nonewdata");
    EXPECT_EQ(Requests("/teamroom/incremental.do?type=topic&app=g1\""), 1u);

    // A topic added at the service: the finished task is replaced, the new
    // topic comes, and the action answers it once.
    Control(R"({"add_topic": {"group": "g1", "topic": {"id": "t9", "title": "New one", "date": "1700000009"}}})");
    EXPECT_EQ(AppRefresh(u"g1"), "success_hasdata");
    EXPECT_EQ(Requests("/teamroom/incremental.do?type=topic&app=g1\""), 2u);
    EXPECT_EQ(TopicAttr("t9", "title"), "New one");
    EXPECT_EQ(Groups()->GetTopicIds(u"g1", u"").count(u"t9"), 1u);
    EXPECT_EQ(Action("action=queryRefreshApp&groupId=g1"), "success_hasdata");
    EXPECT_EQ(Action("action=queryRefreshApp&groupId=g1"), "success_nonewdata");
    // An incremental list marks nothing: g2 stays as it was.
    EXPECT_EQ(NaviAttr("g2", "deleted"), "(absent)");

    // A failed fetch: "failed" until the next refresh, the files untouched.
    const std::string navi = NaviFile(), groups = GroupFile(), topics = TopicFile();
    Control(R"({"status": 500})");
    EXPECT_EQ(AppRefresh(u"g1"), "failed");
    EXPECT_EQ(State(u"g1"), "failed");
    EXPECT_EQ(Action("action=queryRefresh&bIsIncrementRefresh=1&groupId=g1"), "failed");
    EXPECT_EQ(NaviFile(), navi);
    EXPECT_EQ(GroupFile(), groups);
    EXPECT_EQ(TopicFile(), topics);

    // An id from a request stays one value of the address.
    Control("{}", true);
    EXPECT_EQ(AppRefresh(u"g1&app=g2#"), "success_nonewdata");
    EXPECT_EQ(Requests("/teamroom/incremental.do?type=topic&app=g1%26app%3Dg2%23\""), 1u);
    EXPECT_TRUE(log_.Contains("cannot find any app node,Receved incremental.xml is null:["));
}

TEST_F(SpaceUpdateTest, LocalFilesAreMergedAndNothingIsFetched) {
    InstallationTexts("oursupport.isUpdateLocal=true\n");
    StartOnline();
    fs::create_directories(root_ / "plugins/teamroom/tmp");
    WriteAll(XmlUpdateDao::GetFilePath(), StoreText("<app id=\"L\" title=\"Local\"><topic id=\"l1\"/></app>"));
    ASSERT_TRUE(FullRefresh());
    EXPECT_TRUE(Update()->IsLastUpdateOk());
    EXPECT_TRUE(Navi()->HasGroup(u"L"));
    EXPECT_EQ(GroupAttr("app#L", "title"), "Local");

    WriteAll(AppUpdateTask::GetFilePath(),
             StoreText("<app id=\"L\" title=\"Local\"><topic id=\"l1\"/><topic id=\"l2\" title=\"Two\"/></app>"));
    EXPECT_EQ(AppRefresh(u"L"), "success_hasdata");
    EXPECT_EQ(TopicAttr("l2", "title"), "Two");
    // No file in place: nothing new.
    fs::remove(AppUpdateTask::GetFilePath());
    EXPECT_EQ(AppRefresh(u"L"), "success_nonewdata");
    EXPECT_EQ(Requests("/teamroom/"), 0u);
}

TEST(ApplistDaoTest, ParseFindAndClear) {
    LogCapture log;
    TempDir dir;
    WriteAll(dir / "news.xml",
             "<root><applist><app id=\"a1\" title=\"One\" home=\"https://h/1\"/><app id=\"a2\"/>"
             "<app id=\"a1\" title=\"Again\"/></applist></root>");
    WriteAll(dir / "none.xml", "<root><memberlist/></root>");
    ApplistDao* apps = ApplistDao::GetInstance();
    apps->Clear();
    Jquery xml;
    ASSERT_TRUE(xml.LoadFile(dir / "none.xml", true));
    EXPECT_FALSE(apps->Parse(xml));
    EXPECT_TRUE(log.Contains("cannot find any app node"));
    ASSERT_TRUE(xml.LoadFile(dir / "news.xml", true));
    EXPECT_TRUE(apps->Parse(xml));
    EXPECT_EQ(apps->Count(), 2u);
    // A repeated id takes the later values, missing ones empty.
    ASSERT_NE(apps->Find("a1"), nullptr);
    EXPECT_EQ(apps->Find("a1")->GetTitle(), StdString(u"Again"));
    EXPECT_EQ(apps->Find("a1")->GetHome(), "");
    EXPECT_EQ(apps->Find("A1"), nullptr);
    apps->Clear();
    EXPECT_EQ(apps->Count(), 0u);
    EXPECT_EQ(apps->Find("a2"), nullptr);
}

// Both merges while the group's pages and actions are read and the page
// queues app refreshes: every thread ends, and the last merge holds.
TEST_F(SpaceUpdateTest, BothMergesWhilePagesAreRead) {
    StartOnline();
    ASSERT_TRUE(FullRefresh());
    std::atomic<bool> merging{true};
    const int rounds = 6;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int r = 0; r < rounds; ++r) {
            Control("{\"add_topic\": {\"group\": \"g1\", \"topic\": {\"id\": \"n" + std::to_string(r) +
                    "\", \"date\": \"17000001" + std::to_string(r) + "0\"}}}");
            if (r % 2)
                EXPECT_TRUE(FullRefresh());
            else
                EXPECT_NE(AppRefresh(u"g1"), "failed");
        }
        merging = false;
    });
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&, reader] {
            for (int i = 0; merging; ++i) {
                const std::string group = (i + reader) % 2 ? "g1" : "g2";
                CallServlet<TeamRoomServlet>("/TeamRoom.cgi?groupId=" + group + (reader ? "" : "&isAutoRefresh=false"));
                Action("action=showdata&timestamp=1&groupId=" + group);
                Action("action=queryRefreshApp&groupId=" + group);
                Action("action=queryRefresh&bIsIncrementRefresh=1&groupId=" + group);
                Groups()->GetAppList();
                usleep(1000);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(FullRefresh());
    EXPECT_EQ(Groups()->GetTopicIds(u"g1", u"").size(), 2u + rounds);
    Release();
    EXPECT_FALSE(log_.Contains("cannot Exit thread normally"));
}

}  // namespace
