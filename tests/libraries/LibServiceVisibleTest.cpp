// appearance/LibVisible.ini: the line format, the reading rules and the
// atomic replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libraries/LibDaoTestSupport.h"
#include "libraries/service/LibService.h"
#include "support/KillLoop.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

class LibVisibleFileTest : public ::testing::Test {
protected:
    std::string File() const { return root / "appearance/LibVisible.ini"; }
    void WriteFile(const std::string& data) const {
        std::filesystem::create_directories(root / "appearance");
        WriteAll(File(), data);
    }
    static std::vector<std::string> Texts(const std::vector<LibVisibleEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(WideToUtf8(e.strLibId) + "|" + WideToUtf8(e.strLibVersion) + "|" + (e.bVisible ? "1" : "0"));
        return out;
    }

    TempDir root;
    ConfigScope scope{root.Slash()};
};

TEST_F(LibVisibleFileTest, SavedLinesAreIdTabVersionTabFlagInListOrderAndReadBack) {
    std::vector<LibVisibleEntry> entries = {{u"lib\u4E2D", u"1.0", true}, {u"a", u"2", false}};
    // The folder is made when it is missing.
    ASSERT_TRUE(LibService::SaveLibVisibleFile(entries));
    EXPECT_EQ(ReadAll(File()), "lib\xE4\xB8\xAD\t1.0\t1\na\t2\t0\n");
    std::vector<LibVisibleEntry> back = {{u"stale", u"x", true}};
    ASSERT_TRUE(LibService::LoadLibVisibleFile(back));
    EXPECT_EQ(Texts(back), Texts(entries));
    // An empty list leaves an empty file.
    ASSERT_TRUE(LibService::SaveLibVisibleFile({}));
    EXPECT_EQ(ReadAll(File()), "");
    ASSERT_TRUE(LibService::LoadLibVisibleFile(back));
    EXPECT_TRUE(back.empty());
}

TEST_F(LibVisibleFileTest, ReadingRules) {
    struct Case {
        const char* file;
        std::vector<std::string> expected;
    } cases[] = {
        // The whole line is trimmed, so blanks after the flag do not count.
        {"a\t1\t1   \n", {"a|1|1"}},
        {"  a\t1\t1\r\n", {"a|1|1"}},
        // Anything but exactly "1" reads as hidden.
        {"a\t1\t2\nb\t1\t11\nc\t1\tyes\nd\t1\t0\n", {"a|1|0", "b|1|0", "c|1|0", "d|1|0"}},
        // A line with a single tab, or none, is skipped; so are empty lines.
        {"a\t1\n\n   \nnotab\nb\t2\t1\n", {"b|2|1"}},
        // A trailing tab goes with the trim: the line has one tab left.
        {"a\t1\t\n", {}},
        // Text after a third tab belongs to the flag.
        {"a\t1\t1\tx\n", {"a|1|0"}},
        // An empty version is kept as it stands; a leading tab goes with
        // the trim, which leaves one tab.
        {"\t1\t1\nb\t\t1\n", {"b||1"}},
        // The last line needs no line feed; CR LF ends lines too.
        {"a\t1\t0\r\nb\t2\t1", {"a|1|0", "b|2|1"}},
    };
    for (const Case& c : cases) {
        WriteFile(c.file);
        std::vector<LibVisibleEntry> entries;
        EXPECT_TRUE(LibService::LoadLibVisibleFile(entries)) << c.file;
        EXPECT_EQ(Texts(entries), c.expected) << c.file;
    }
}

TEST_F(LibVisibleFileTest, LongLineIsOneRecord) {
    std::string id(6000, 'x');
    WriteFile(id + "\t1\t1\n");
    std::vector<LibVisibleEntry> entries;
    ASSERT_TRUE(LibService::LoadLibVisibleFile(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(WideToUtf8(entries[0].strLibId), id);
}

TEST_F(LibVisibleFileTest, MissingFileReadsNoRecords) {
    std::vector<LibVisibleEntry> entries = {{u"stale", u"x", true}};
    EXPECT_FALSE(LibService::LoadLibVisibleFile(entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(LibVisibleFileTest, UnwritableFolderFails) {
    // A file where the folder should be.
    WriteAll(root / "appearance", "not a folder");
    EXPECT_FALSE(LibService::SaveLibVisibleFile({{u"a", u"1", true}}));
}

TEST_F(LibVisibleFileTest, KilledWriterLeavesOldOrNewList) {
    std::vector<LibVisibleEntry> oldList, newList;
    for (int i = 0; i < 200; ++i) {
        StdString id(Utf8ToWString("lib" + std::to_string(i)));
        oldList.push_back({id, u"1.0", true});
        newList.push_back({id, u"2.0", false});
    }
    ASSERT_TRUE(LibService::SaveLibVisibleFile(oldList));
    const std::string oldText = ReadAll(File());
    ASSERT_TRUE(LibService::SaveLibVisibleFile(newList));
    const std::string newText = ReadAll(File());
    for (int round = 0; round < 20; ++round) {
        KillLoopAfter(2000 + round * 700, [&] {
            LibService::SaveLibVisibleFile(oldList);
            LibService::SaveLibVisibleFile(newList);
        });
        std::string text = ReadAll(File());
        ASSERT_TRUE(text == oldText || text == newText) << "round " << round << ": " << text.size() << " bytes";
        std::vector<LibVisibleEntry> entries;
        ASSERT_TRUE(LibService::LoadLibVisibleFile(entries));
        EXPECT_EQ(entries.size(), 200u);
    }
}

}  // namespace
