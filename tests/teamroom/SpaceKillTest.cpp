// A process SIGKILLed while the unread counters replace their files, and
// while the group-space refresh merges a list: every file it writes is
// whole afterwards (it loads, and is one of the versions written), and the
// kills fell after files had been replaced.
#include <gtest/gtest.h>

#include <set>

#include "ServiceFixture.h"
#include "platform/AtomicFile.h"
#include "support/KillLoop.h"

using namespace teamroom_test;

namespace {

const char* const kSpaceKillModel = R"({
  "pagesize": 5, "updatetime": "1700000000000",
  "counts": {"bbs": "2", "topic": "1", "msg": "3"}
})";

class SpaceKillTest : public ServiceTest {
protected:
    SpaceKillTest() : ServiceTest(kSpaceKillModel) {}
    // The stores alone, no workers: the killed child only writes. No shell
    // either: a killed sender would leave its message half read.
    void SetUp() override {
        ServiceTest::SetUp();
        Resource()->SetLanguageAndWindow("en_us", 0);
    }
    void Online() {
        Resource()->Init(SysToWide(root_.Slash()));
        Resource()->SetOnline("alice");
    }
    void TearDown() override {
        Resource()->SetOffline();
        ServiceTest::TearDown();
    }
    // The number of "app" elements the file holds; -1 when it does not load.
    static int Apps(const std::string& path) {
        Jquery xml;
        return xml.LoadFile(path, true) ? static_cast<int>(xml.Find("oursupport>app").size()) : -1;
    }
};

TEST_F(SpaceKillTest, ReminderFilesWholeAtEveryKill) {
#if defined(__SANITIZE_THREAD__)
    // The killed child asks the service, whose client starts threads; a
    // child forked from a process with threads cannot start any under
    // ThreadSanitizer. The plain and address-checked runs cover it.
    GTEST_SKIP() << "a forked child cannot start threads under ThreadSanitizer";
#endif
    Online();
    const std::string remind = root_ / "userdata/alice/digitalremind.xml";
    const std::string last = root_ / "userdata/alice/teamroompreremind.xml";
    DigitalRemindDao* counters = DigitalRemindDao::GetInstance();
    ASSERT_TRUE(counters->Init());
    counters->Refresh();
    ASSERT_EQ(AttrIn(last, "bbs", "count"), "2");
    const HeldInode held(last);
    const ino_t first = held.Inode();
    std::set<ino_t> seen;
    for (int round = 0; round < 12; ++round) {
        KillLoopAfterFirstPass(round * 25000, [&] {
            counters->SetReadStamp(round % 2 ? "1699740800000" : "1699740800001");
            counters->Refresh();
        });
        SCOPED_TRACE(round);
        ASSERT_EQ(AttrIn(last, "bbs", "count"), "2");
        ASSERT_EQ(AttrIn(last, "topic", "count"), "1");
        ASSERT_EQ(AttrIn(last, "msg", "count"), "3");
        const std::string stamp = AttrIn(remind, "readstamp", "date");
        ASSERT_TRUE(stamp == "1699740800000" || stamp == "1699740800001") << stamp;
        seen.insert(InodeOf(last));
    }
    EXPECT_TRUE(seen.size() > 1 || !seen.count(first));
}

TEST_F(SpaceKillTest, StoreFilesWholeAtEveryKillDuringAMerge) {
    InstallationTexts("oursupport.isUpdateLocal=true\n");
    Online();
    // Two full lists: 300 groups of 4 topics, then their first 200 with 6.
    auto list = [](int groups, int topics) {
        std::string apps;
        for (int g = 0; g < groups; ++g) {
            apps += "<app id=\"g" + std::to_string(g) + "\" title=\"Group " + std::to_string(g) + "\">";
            for (int t = 0; t < topics; ++t)
                apps += "<topic id=\"g" + std::to_string(g) + "t" + std::to_string(t) + "\" title=\"" +
                        std::string(30, static_cast<char>('a' + t)) + "\"/>";
            apps += "</app>";
        }
        return StoreText(apps);
    };
    const std::string a = list(300, 4), b = list(200, 6);
    fs::create_directories(root_ / "plugins/teamroom/tmp");
    const std::string received = XmlUpdateDao::GetFilePath();
    XmlUpdateDao* update = XmlUpdateDao::GetInstance();
    ASSERT_TRUE(Groups()->LoadFile());
    ASSERT_TRUE(Data()->LoadFile());
    Navi()->Load();
    update->Refresh(0, "all", StdString());  // the type; no worker runs it here
    WriteFileAtomic(received, a);
    update->Run();
    ASSERT_TRUE(update->IsLastUpdateOk());
    const std::string navi = root_ / "userdata/alice/teamroomnavi.xml";
    const std::string groups = root_ / "userdata/teamroomgroup.xml";
    const std::string topics = root_ / "userdata/teamroomdata.xml";
    const HeldInode held(groups);
    const ino_t first = held.Inode();
    std::set<ino_t> seen;
    for (int round = 0; round < 12; ++round) {
        KillLoopAfterFirstPass(round * 40000, [&] {
            WriteFileAtomic(received, b);
            update->Run();
            WriteFileAtomic(received, a);
            update->Run();
        });
        SCOPED_TRACE(round);
        // The navigation file keeps every group it had (the dropped ones
        // marked), so does the group file; the topic file loads whole.
        ASSERT_EQ(Apps(navi), 300);
        ASSERT_EQ(Apps(groups), 300);
        Jquery data;
        ASSERT_TRUE(data.LoadFile(topics, true));
        ASSERT_GE(data.Find("oursupport>topic").size(), 1200u);
        seen.insert(InodeOf(groups));
    }
    EXPECT_TRUE(seen.size() > 1 || !seen.count(first));
}

}  // namespace
