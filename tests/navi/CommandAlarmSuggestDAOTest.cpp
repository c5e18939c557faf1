// Search history and suggestions of the command and alarm reference over
// installed fixture libraries: the record file's bytes after each step, the
// paths that must never be opened, concurrent adds, and the suggestions.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "navi/CommandAlarmTestSupport.h"
#include "navi/dao/CommandAlarmSuggestDAO.h"

namespace cmdalarm_test {
namespace {

// Exercises the search history through the DAO and compares the record file's bytes, because the
// file is the state that later calls read back. Commands and alarms have separate files in the
// library's data folder, and a word passes from the caller through normalization to the front of
// the file. Further tests write the file by hand, take the folder away, or add from several
// threads at once. The suggestions at the end read the command and alarm names and not the
// history.
std::vector<std::string> U8List(const std::vector<StdString>& words) {
    std::vector<std::string> out;
    for (const StdString& w : words) out.push_back(U8(w));
    return out;
}

class CommandAlarmSuggestDAOTest : public CommandAlarmTest {
protected:
    // The name is appended directly, so DataFolder has to return a path that ends in a separator.
    std::string CommandFile() const { return DataFolder("CA") + "command_record.ini"; }
    std::string AlarmFile() const { return DataFolder("CA") + "alarm_record.ini"; }
};

TEST_F(CommandAlarmSuggestDAOTest, HistoryFileAfterEachStep) {
    EXPECT_EQ(CommandAlarmSuggestDAO::GetRecordFilePath(u"CA", u"V1", kCommands), CommandFile());
    EXPECT_EQ(CommandAlarmSuggestDAO::GetRecordFilePath(u"CA", u"V1", kAlarms), AlarmFile());
    // The first read creates the file.
    EXPECT_TRUE(CommandAlarmSuggestDAO::GetHistoryRecords(u"CA", u"V1", kCommands).empty());
    // Stops the test if the file is missing, since the byte comparisons below need it. Reading an
    // empty history is enough to create it.
    ASSERT_TRUE(std::filesystem::exists(CommandFile()));
    EXPECT_EQ(ReadAll(CommandFile()), "");

    enum Op { kAdd, kDelete };
    struct Step {
        Op op;
        std::string word;
        // The whole file after the step. The steps share one file, so each expectation includes
        // the effect of those before it and their order cannot be changed. Runs of blanks and line
        // breaks shrink to one blank; a line break kept inside a word would turn it into two
        // records. Deleting normalizes its word as well but needs the full word: "ADD" leaves "ADD
        // USER" in place.
        std::string bytes;
    } steps[] = {
        {kAdd, "ADD  USER", "ADD USER\n"},
        {kAdd, " mod\r\nuser ", "mod user\nADD USER\n"},
        // A repeated word moves to the front, once.
        {kAdd, "ADD USER", "ADD USER\nmod user\n"},
        {kAdd, "", "ADD USER\nmod user\n"},
        {kAdd, "  ", "ADD USER\nmod user\n"},
        // Deleting an absent word leaves the bytes as they were.
        {kDelete, "absent", "ADD USER\nmod user\n"},
        {kDelete, "ADD", "ADD USER\nmod user\n"},
        {kDelete, " mod user ", "ADD USER\n"},
        {kAdd, "\xE5\x91\xBD\xE4\xBB\xA4", "\xE5\x91\xBD\xE4\xBB\xA4\nADD USER\n"},
    };
    for (const Step& s : steps) {
        if (s.op == kAdd)
            CommandAlarmSuggestDAO::AddHistoryRecord(u"CA", u"V1", kCommands, SysToWide(s.word));
        else
            CommandAlarmSuggestDAO::DeleteHistoryRecord(u"CA", u"V1", kCommands, SysToWide(s.word));
        EXPECT_EQ(ReadAll(CommandFile()), s.bytes) << (s.op == kAdd ? "add [" : "delete [") << s.word << "]";
    }
    // The eleventh word drops the oldest.
    std::string expected;
    for (int i = 1; i <= 10; ++i) {
        const std::string word = "W" + std::to_string(i);
        CommandAlarmSuggestDAO::AddHistoryRecord(u"CA", u"V1", kCommands, SysToWide(word));
        // Putting the new word in front mirrors the file's order, newest first. After W10 the
        // expected text runs from W10 down to W1, and the two words left by the steps above have
        // been pushed out.
        expected = word + "\n" + expected;
    }
    EXPECT_EQ(ReadAll(CommandFile()), expected);
    EXPECT_EQ(CommandAlarmSuggestDAO::GetHistoryRecords(u"CA", u"V1", kCommands).size(), 10u);
    // The alarm list keeps its own file.
    EXPECT_FALSE(std::filesystem::exists(AlarmFile()));
    CommandAlarmSuggestDAO::AddHistoryRecord(u"CA", u"V1", kAlarms, u"LINK DOWN");
    EXPECT_EQ(ReadAll(AlarmFile()), "LINK DOWN\n");
    // Adding an alarm word must leave the command file untouched.
    EXPECT_EQ(ReadAll(CommandFile()), expected);
}

TEST_F(CommandAlarmSuggestDAOTest, ReadingTrimsSkipsBlankLinesAndStopsAtTen) {
    // Holds a word with blanks around it and a carriage return, an empty line and a line with only
    // a tab. Together with w3 to w12 there are twelve words, so w11 and w12 fall beyond the limit.
    std::string text = "  first  \r\n\n\t\nsecond\n";
    for (int i = 3; i <= 12; ++i) text += "w" + std::to_string(i) + "\n";
    // Written past the DAO, since adding words through it would normalize them and never produce
    // such a file.
    WriteAll(CommandFile(), text);
    EXPECT_EQ(U8List(CommandAlarmSuggestDAO::ReadRecords(u"CA", u"V1", kCommands)),
              (std::vector<std::string>{"first", "second", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"}));
    // Writing replaces the content: none of the twelve earlier words remains.
    EXPECT_TRUE(CommandAlarmSuggestDAO::WriteRecords(u"CA", u"V1", kCommands, {u"a", u"b"}));
    EXPECT_EQ(ReadAll(CommandFile()), "a\nb\n");
}

TEST_F(CommandAlarmSuggestDAOTest, PathsThatAreNeverOpened) {
    // This is the installed library object, so the paths set on it below are seen by the DAO's own
    // lookup.
    LibraryDTOPtr lib = Lib("NOCMD");
    struct Case {
        std::string stored;
        // The record file goes into the folder of the stored path. Without a folder, or with only
        // the root as folder, the result is empty, which stands for no file.
        std::string path;
    } cases[] = {
        {"", ""},
        {"Info4tools.xml", ""},
        {"/Info4tools.xml", ""},
        {"/some/where/Info4tools.xml", "/some/where/command_record.ini"},
    };
    for (const Case& c : cases) {
        lib->SetCommandAndAlarmPath(c.stored);
        EXPECT_EQ(CommandAlarmSuggestDAO::GetRecordFilePath(u"NOCMD", u"V1", kCommands), c.path) << c.stored;
    }
    // Takes back the last path of the loop, so the calls below meet a library without command
    // data.
    lib->SetCommandAndAlarmPath("");
    EXPECT_EQ(CommandAlarmSuggestDAO::GetRecordFilePath(u"GONE", u"V1", kCommands), "");
    EXPECT_EQ(CommandAlarmSuggestDAO::GetRecordFilePath(u"CA", u"V1", u"getOther"), "");

    // A library without command data: empty history, nothing written or
    // created anywhere, and the Info line.
    EXPECT_TRUE(CommandAlarmSuggestDAO::GetHistoryRecords(u"NOCMD", u"V1", kCommands).empty());
    CommandAlarmSuggestDAO::AddHistoryRecord(u"NOCMD", u"V1", kCommands, u"ADD USER");
    CommandAlarmSuggestDAO::DeleteHistoryRecord(u"NOCMD", u"V1", kCommands, u"ADD USER");
    EXPECT_FALSE(CommandAlarmSuggestDAO::WriteRecords(u"NOCMD", u"V1", kCommands, {u"x"}));
    // The root and the current directory are where a file would land if its name were joined to an
    // empty folder; the fixture tree is searched as well.
    EXPECT_FALSE(std::filesystem::exists("/command_record.ini"));
    EXPECT_FALSE(std::filesystem::exists("command_record.ini"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root()))
        EXPECT_NE(entry.path().filename().string(), "command_record.ini") << entry.path().string();
    const std::vector<std::string> lines = log.Lines();
    const auto infoLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        // The brackets are empty because the path is empty, which singles out this case in the
        // log.
        return line.find("open file:[] failed.") != std::string::npos;
    });
    // The iterator is dereferenced next, so the test must stop here if no line was found.
    ASSERT_NE(infoLine, lines.end()) << log.Text();
    EXPECT_NE(infoLine->find(" [Info] "), std::string::npos) << *infoLine;
}

TEST_F(CommandAlarmSuggestDAOTest, ConcurrentAddsLoseNoWord) {
    // Two old words and eight new ones make exactly the limit of ten, so the limit drops nothing
    // and a smaller count can only come from a lost add.
    ASSERT_TRUE(CommandAlarmSuggestDAO::WriteRecords(u"CA", u"V1", kCommands, {u"old1", u"old2"}));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] {
            // The index is captured by value, because the loop goes on changing its variable while
            // the threads run.
            CommandAlarmSuggestDAO::AddHistoryRecord(u"CA", u"V1", kCommands, SysToWide("thread" + std::to_string(i)));
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> words = U8List(CommandAlarmSuggestDAO::GetHistoryRecords(u"CA", u"V1", kCommands));
    ASSERT_EQ(words.size(), 10u);
    // New words go to the front, so the old ones end up last and in their old order, however the
    // threads interleave.
    EXPECT_EQ(words[8], "old1");
    EXPECT_EQ(words[9], "old2");
    // The order among the eight is up to the scheduler. Sorting makes it comparable, and with one
    // digit each the text order equals the number order.
    std::sort(words.begin(), words.begin() + 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[static_cast<size_t>(i)], "thread" + std::to_string(i));
}

TEST_F(CommandAlarmSuggestDAOTest, Suggestions) {
    struct Case {
        const char16_t* lib;
        const char16_t* action;
        const char16_t* typed;
        // Only names count here: "add  user" gives ADD USER alone, while SearchCommandAlarm also
        // finds SET PASSWD through its format. An earlier match position comes first, and equal
        // positions keep the list order. An empty word suggests nothing instead of everything.
        std::vector<std::string> names;
    } cases[] = {
        // Both start the common USER at 4: list order.
        {u"CA", kCommands, u"user", {"ADD USER", "MOD USER"}},
        // USER at 0 before USER at 4.
        {u"CA", kAlarms, u"user", {"USER INFO", "DSP USER"}},
        {u"CA", kAlarms, u"UsEr", {"USER INFO", "DSP USER"}},
        // The typed word's blanks are normalized.
        {u"CA", kCommands, u"add  user", {"ADD USER"}},
        {u"CA", kCommands, u"", {}},
        {u"CA", u"getOther", u"user", {}},
        {u"GONE", kCommands, u"user", {}},
        {u"NOCMD", kCommands, u"user", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8List(CommandAlarmSuggestDAO::GetInputSuggest(c.lib, u"V1", c.action, c.typed)), c.names)
            << U8(c.typed);
}

}  // namespace
}  // namespace cmdalarm_test
