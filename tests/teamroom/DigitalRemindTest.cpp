// The unread counters against the online double, with `keldomsg listen` as
// the shell: the first read stamp, the file made again without its stamp
// element, the unread total and the reminder as the shell's window gets
// them, in order, and the installation's reminder texts taken as text.
#include <gtest/gtest.h>

#include "ServiceFixture.h"

using namespace teamroom_test;

namespace {

const char* const kRemindModel = R"({
  "pagesize": 5, "updatetime": "1700000000000",
  "counts": {"bbs": "2", "topic": "1", "msg": "3"},
  "news": {"bbs": [{"id": "b1", "date": "1699999990000", "title": "Post"}]}
})";
const char kFirstStamp[] = "1699740800000";  // the update time less three days
const char kTail[] = "IsOpenTips:1\r\nIsSendToDesktop:0\r\n\r\n";

std::string Total(int total) {
    return "Total-Number:" + std::to_string(total) +
           "\r\nMessage-Type:900008\r\nIsOpenTips:0\r\nIsSendToDesktop:1\r\n\r\n";
}

std::string Reminder(const std::vector<std::string>& lines, const std::string& button = "View") {
    const std::string desc = "You have new messages in your group space.";
    std::string text = "Total-Number:0\r\nMessage-Description:" + desc + "\r\nMessage-Type:900008\r\n";
    if (!button.empty()) text += "Button-Text:" + button + "\r\n";
    text += std::string(kTail) + "Label-Title:" + desc + "\r\nLabel-Number:0\r\nLabel-URL:/tmnews.cgi\r\n";
    for (size_t i = 0; i < lines.size(); ++i) text += "Label-Msg" + std::to_string(i + 1) + ":" + lines[i] + "\r\n";
    return text + "\r\n";
}

class DigitalRemindTest : public ServiceTest {
protected:
    DigitalRemindTest() : ServiceTest(kRemindModel) {}
    DigitalRemindDao* Remind() { return DigitalRemindDao::GetInstance(); }
    std::string RemindFile() const { return root_ / "userdata/alice/digitalremind.xml"; }
    std::string PreRemindFile() const { return root_ / "userdata/alice/teamroompreremind.xml"; }
    void WriteStamp(const std::string& date) {
        fs::create_directories(root_ / "userdata/alice");
        WriteAll(RemindFile(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><readstamp date=\"" + date + "\" /></root>");
    }
    // The messages the shell got up to the unread total of the sentinel
    // (none of the code's own totals is that large).
    std::vector<std::string> RecordsUpToSentinel() {
        const int sentinel = 424242;
        Remind()->SendUnreadTotal(sentinel);
        std::vector<std::string> records;
        for (std::string r = NextRecord(); !r.empty() && r != Total(sentinel); r = NextRecord()) records.push_back(r);
        return records;
    }
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ / "temp/teamroom", ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(DigitalRemindTest, FirstStampIsThreeDaysBeforeTheNewestForumPost) {
    Start();
    struct Case {
        const char* updateTime;
        const char* stored;
        const char* stamp;
    } cases[] = {
        {"1700000000000", "", kFirstStamp},
        {"1700000000000", "0", kFirstStamp},
        {"1700000000000", "-5", kFirstStamp},
        {"1700000000000", "12x", kFirstStamp},
        {"1700000000000", "1699000000000", "1699000000000"},  // a stamp stays
        {"259199999", "", ""},                                // less than three days: no stamp
        {"259200000", "", "0"},
        {"17000x0000000", "", ""},  // no time stamp: no subtraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.updateTime) + " / " + c.stored);
        Control(std::string("{\"updatetime\": \"") + c.updateTime + "\"}");
        WriteStamp(c.stored);
        EXPECT_TRUE(Remind()->Init());
        EXPECT_EQ(Remind()->GetReadStamp(), c.stamp);
        EXPECT_EQ(AttrIn(RemindFile(), "readstamp", "date"), c.stamp);
        EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    }
    EXPECT_EQ(Requests("/teamroom/bbs.do?stamp=-1&type=bbs\""), 7u);

    // A file without its stamp element is made again and used at once.
    Control("{\"updatetime\": \"1700000000000\"}");
    WriteAll(RemindFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><other date=\"5\"/></root>");
    EXPECT_TRUE(Remind()->Init());
    EXPECT_TRUE(log_.Contains("cannot find any date node,recreate file [" + RemindFile() + "]"));
    EXPECT_EQ(AttrIn(RemindFile(), "readstamp", "date"), kFirstStamp);
    EXPECT_EQ(Remind()->GetReadStamp(), kFirstStamp);

    // Only digits are stored or handed out.
    EXPECT_FALSE(Remind()->SetReadStamp("1&x=2"));
    EXPECT_EQ(AttrIn(RemindFile(), "readstamp", "date"), kFirstStamp);
    EXPECT_TRUE(Remind()->SetReadStamp("1700000000001"));
    EXPECT_EQ(Remind()->GetReadStamp(), "1700000000001");
    EXPECT_EQ(DigitalRemindDao::GetUpdateTime(root_ / "nothing.xml"), "");
}

TEST_F(DigitalRemindTest, TotalAlwaysReminderOnlyWhenTheCountsChange) {
    Start();
    WriteStamp(kFirstStamp);
    ASSERT_TRUE(Remind()->Init());
    Remind()->Refresh();
    Remind()->Refresh();  // the same counts
    Control(R"({"counts": {"bbs": "0", "topic": "0", "msg": "0"}})");
    Remind()->Refresh();
    Control(R"({"counts": {"bbs": "0", "topic": "5", "msg": "0"}})");
    Remind()->Refresh();
    Control(R"({"updatetime": "1700000000009"})");  // only the forum's time moved on
    Remind()->Refresh();
    EXPECT_EQ(RecordsUpToSentinel(),
              (std::vector<std::string>{
                  Total(6), Reminder({"New forum posts: 2", "New documents: 1", "New letters: 3"}), Total(6), Total(0),
                  Total(5), Reminder({"New documents: 5"}), Total(5), Reminder({"New documents: 5"})}));
    EXPECT_EQ(Requests(std::string("/teamroom/bbscount.do?stamp=") + kFirstStamp + "\""), 5u);
    EXPECT_EQ(Requests(std::string("/teamroom/remind.do?stamp=") + kFirstStamp + "&type=bbs,topic,msg\""), 5u);
    // The last counts are kept for the next refresh; nothing is left over.
    EXPECT_EQ(AttrIn(PreRemindFile(), "bbs", "count"), "0");
    EXPECT_EQ(AttrIn(PreRemindFile(), "bbs", "updatetime"), "1700000000009");
    EXPECT_EQ(AttrIn(PreRemindFile(), "topic", "count"), "5");
    EXPECT_EQ(AttrIn(PreRemindFile(), "msg", "count"), "0");
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(DigitalRemindTest, InstallationTextsAreWrittenAsTheyStand) {
    InstallationTexts(
        "teamroom.message.remind.bbs=%s posts: %d then %d %n %x%%\n"
        "teamroom.message.remind.doc=%s%s%s%s\n"
        "teamroom.message.remind.btntext=\n");
    Start();
    WriteStamp(kFirstStamp);
    ASSERT_TRUE(Remind()->Init());
    Remind()->Refresh();
    EXPECT_EQ(RecordsUpToSentinel(),
              (std::vector<std::string>{Total(6),
                                        Reminder({"%s posts: 2 then %d %n %x%%", "%s%s%s%s", "New letters: 3"}, "")}));
}

TEST_F(DigitalRemindTest, WhatAFailureLeavesOut) {
    Start();
    // No stamp to be had: nothing is asked for.
    Control(R"({"updatetime": "1"})");
    WriteStamp("");
    ASSERT_TRUE(Remind()->Init());
    EXPECT_EQ(Remind()->GetReadStamp(), "");
    Remind()->Refresh();
    EXPECT_EQ(Requests("/teamroom/bbscount.do"), 0u);

    // The forum count fails: no total, no reminder. The documents and
    // letters fail: their counts are 0.
    Control(R"({"updatetime": "1700000000000"})");
    WriteStamp(kFirstStamp);
    ASSERT_TRUE(Remind()->Init());
    Control(R"({"json": "broken"})");
    Remind()->Refresh();
    Control(R"({"fail_page": 0})", true);
    Remind()->Refresh();
    EXPECT_EQ(RecordsUpToSentinel(), (std::vector<std::string>{Total(2), Reminder({"New forum posts: 2"})}));
    EXPECT_EQ(Requests("/teamroom/bbscount.do"), 2u);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

}  // namespace
