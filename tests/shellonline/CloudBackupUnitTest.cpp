// The cloud backup's pure rules: the upload reply of KeldoHS's servlets as
// the workers split it, the backup list's order and reading, and the
// recovery's combined outcome and its words.
#include <gtest/gtest.h>

#include "KeldoVell/src/dao/BackupNameListDao.h"
#include "KeldoVell/src/dao/RecoveryToModuleDao.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

// The head ends with the blank line that parts it from a body, and each case appends its own body.
// The stated length of 30 stays the same whatever is appended.
const char kHead[] = "HTTP/1.1 200\r\nContent-Length: 30\r\nContent-Type: text/html;charset=UTF-8\r\n\r\n";

// Pins where each piece must stand: with the pieces swapped, the reply counts as parsed but
// neither output changes, so a piece is not searched for by its name. When the parse fails, both
// outputs keep what the caller put there.
TEST(CloudBackupRules, UploadRepliesAsTheWorkersSplitThem) {
    const struct {
        const char* name;
        std::string reply;
        bool parsed;
        int state;         // after the parse; 7 is the value it started with
        std::string path;  // "keep" is the value it started with
    } cases[] = {
        {"a head with a body of state 2", std::string(kHead) + ",uploadstate=2,filepath=C:/a.xml", true, 2, "C:/a.xml"},
        {"the body alone", ",uploadstate=2,filepath=C:/a.xml", false, 7, "keep"},
        {"a head without a path piece", std::string(kHead) + ",uploadstate=0", false, 7, "keep"},
        {"a path with a comma is cut there", std::string(kHead) + ",uploadstate=0,filepath=/tmp/a,b.xml", true, 0,
         "/tmp/a"},
        {"an empty path keeps the old one", std::string(kHead) + ",uploadstate=0,filepath=", true, 0, "keep"},
        {"no state piece", std::string(kHead) + ",state=0,filepath=/x.xml", true, 7, "/x.xml"},
        {"pieces in the other order", std::string(kHead) + ",filepath=/x.xml,uploadstate=1", true, 7, "keep"},
        {"an empty reply", "", false, 7, "keep"},
    };
    // One worker takes every reply in turn, so a result must not depend on the reply before it.
    BackupNameListDao worker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start anew for each case with values no reply carries. An output the parser
        // left alone can so be told from one it wrote.
        int state = 7;
        std::string path = "keep";
        EXPECT_EQ(worker.ParseUploadReply(c.reply, state, path), c.parsed);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(path, c.path);
    }
}

TEST(CloudBackupRules, TheListIsReadDecodedAndSortedNewestFirst) {
    TempDir dir;
    const std::string file = dir.Slash() + "backnamelist.xml";
    // The first list has six items, but "b%20one" and "b+one" both decode to "b one", which leaves
    // five records. The item under another element and the one in the second list must not be
    // counted.
    WriteAll(file,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><other><item value=\"ignored\"/></other>"
             "<backupname>"
             "<item value=\"b%20one\" lastupdatetime=\"2024-01-02 10:00\" vellversion=\"V1\" "
             "URLDownload=\"https://s/d?b\" URLDelete=\"https://s/x?b\"/>"
             "<item value=\"c+two\" lastupdatetime=\"2024-03-01 08:00\"/>"
             "<item value=\"b+one\" lastupdatetime=\"1999-01-01 00:00\"/>"
             "<item value=\"z\"/><item value=\"a\"/>"
             "<item value=\"%E4%B8%AD\" lastupdatetime=\"2024-01-02 10:00\"/>"
             "</backupname><backupname><item value=\"second list\"/></backupname></root>");
    BackupNameListDao::RecordMap records;
    BackupNameListDao::ParseNameList(file, records);
    ASSERT_EQ(records.size(), 5u);
    // The first of two equal decoded names wins.
    const CloudBackupRecord& b = records.at("b one");
    // The later item of the same name is dated 1999, so this date shows which of the two was kept.
    EXPECT_EQ(b.strLastUpdateTime, "2024-01-02 10:00");
    EXPECT_EQ(b.strVellVersion, "V1");
    EXPECT_EQ(b.strUrlDownload, "https://s/d?b");
    EXPECT_EQ(b.strUrlDelete, "https://s/x?b");
    std::vector<std::string> order;
    // "c two" of March comes first. "b one" and the Chinese name share one time, and the byte 0x62
    // sorts before 0xE4. "a" and "z" have no time and come last.
    for (const CloudBackupRecord& r : BackupNameListDao::SortedList(records)) order.push_back(r.strBackupName);
    // Newest first; equal times and the undated ones in name order.
    EXPECT_EQ(order, (std::vector<std::string>{"c two", "b one", "\xE4\xB8\xAD", "a", "z"}));

    // A file that is not XML, or without a list: no records.
    for (const char* text : {"", "not xml <", "<root><item value=\"x\"/></root>"}) {
        // The map still holds the five records when the first bad file is read, so the check also
        // shows that the reading empties it.
        WriteAll(file, text);
        BackupNameListDao::ParseNameList(file, records);
        EXPECT_TRUE(records.empty()) << text;
    }
}

// The desktop says success with 1, the other three with 0. A -1 gives -1 and another failing part
// gives 1, even where the desktop alone would ask for an upgrade check: 8, 0, 1, 0 ends as 1.
TEST(CloudBackupRules, TheRecoveryOutcomeOfTheFourAnswers) {
    const struct {
        int desktop, config, collect, home;
        int outcome;
        const char* word;
    } cases[] = {
        {1, 0, 0, 0, 0, "recoverySuccess"},
        {2, 0, 0, 0, 2, "recoveryRestart"},
        {8, 0, 0, 0, 8, "recoveryCheckUpgrade"},
        {16, 0, 0, 0, 16, "recoveryRestartImmediately"},
        {32, 0, 0, 0, 1, "recoveryFailed"},
        {8, 0, 1, 0, 1, "recoveryFailed"},
        {1, 1, 0, 0, 1, "recoveryFailed"},
        {1, 0, 0, 1, 1, "recoveryFailed"},
        // A collection the servlet could not read answers 2.
        {8, 0, 2, 0, 1, "recoveryFailed"},
        {-1, 0, 0, 0, -1, "recoveryFailed"},
        {1, 0, -1, 0, -1, "recoveryFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop << " " << c.config << " " << c.collect << " " << c.home);
        const int outcome = RecoveryToModuleDao::CombineResults(c.desktop, c.config, c.collect, c.home);
        EXPECT_EQ(outcome, c.outcome);
        // The outcomes 1 and -1 stay different numbers but share the word "recoveryFailed".
        EXPECT_STREQ(RecoveryToModuleDao::OutcomeText(outcome), c.word);
    }
}

}  // namespace
