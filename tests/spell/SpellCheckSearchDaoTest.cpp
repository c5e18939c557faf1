// The spelling dictionary of the installation and the English tokens.
#include <gtest/gtest.h>

#include <cstdlib>

#include "httpd/Config.h"
#include "platform/ChildProcess.h"
#include "search/dao/SpellCheckSearchDao.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

class SpellDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::GetInstance()->ResetForTest();
        Config::GetInstance()->SetRootPath(root.Slash());
        HFile::CreateDirs(root / "appearance");
        HFile::CreateDirs(root / "resources");
        SpellCheckSearchDao::ResetDictionaryForTest();
    }
    void TearDown() override {
        SpellCheckSearchDao::ResetDictionaryForTest();
        Config::GetInstance()->ResetForTest();
    }
    void BuildZip(const std::string& words) {
        WriteAll(root / "words", words);
        std::string out;
        unsigned int code = 1;
        ASSERT_TRUE(plat::RunForOutput({std::string(KELDO_BIN_DIR) + "/spelldictbuild", root / "words", Zip()}, 60000,
                                       &out, &code));
        ASSERT_EQ(code, 0u) << out;
    }
    std::string Zip() const { return root / "appearance/SpellCheckIndex.zip"; }
    static std::string Similar(const char* word) {
        return WideToUtf8(SpellCheckSearchDao::GetSimilarWords(StdString(Utf8ToWString(word))));
    }

    LogCapture log;
    TempDir root;
};

}  // namespace

TEST_F(SpellDictionaryTest, TheBuiltZipAnswersAndIsUnpackedOnlyWhileLoading) {
    BuildZip("installation\nrouter\nswitch\n");
    EXPECT_EQ(Similar("instalation"), "installation");
    EXPECT_EQ(Similar("router"), "router");
    EXPECT_EQ(Similar("qqqqqq"), "");
    EXPECT_FALSE(HFile::IsDirExist(root / "resources/SpellCheckIndex"));
    // Loaded once: the zip is not read again.
    std::remove(Zip().c_str());
    EXPECT_EQ(Similar("swich"), "switch");
}

TEST_F(SpellDictionaryTest, AMissingZipAnswersEmptyAndLogsOnEveryCall) {
    EXPECT_EQ(Similar("instalation"), "");
    EXPECT_EQ(Similar("instalation"), "");
    int lines = 0;
    for (const std::string& line : log.Lines())
        if (line.find("init Spell Check index failed, file 'appearance/SpellCheckIndex.zip' is not exist") !=
            std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 2);
    // The next call tries again.
    BuildZip("installation\n");
    EXPECT_EQ(Similar("instalation"), "installation");
}

TEST_F(SpellDictionaryTest, AnEntryLeavingTheFolderWritesNothingOutside) {
    BuildZip("installation\n");
    const std::string script =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.writestr('../../evil.txt','x')\n"
        "z.writestr('../outside.txt','x')\nz.close()\n";
    WriteAll(root / "add.py", script);
    ASSERT_EQ(std::system(("python3 " + root / "add.py" + " " + Zip()).c_str()), 0);
    EXPECT_EQ(Similar("instalation"), "installation");
    EXPECT_FALSE(HFile::IsFileExist(root / "evil.txt"));
    EXPECT_FALSE(HFile::IsFileExist(root / "resources/outside.txt"));
    EXPECT_FALSE(HFile::IsDirExist(root / "resources/SpellCheckIndex"));
}

TEST(SpellEnglishTokensTest, AsciiTokensWithTheirSpans) {
    std::vector<TextReplacement> tokens;
    SpellCheckSearchDao::GetEnglishTokens(StdString(u"Routr and  vlan or \u8DEF\u7531 not cfg"), tokens);
    std::vector<std::tuple<int, int, std::string>> got;
    for (const TextReplacement& t : tokens) got.emplace_back(t.position, t.length, WideToUtf8(t.text));
    const std::vector<std::tuple<int, int, std::string>> expected = {{0, 5, "routr"}, {11, 4, "vlan"}, {26, 3, "cfg"}};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(SpellCheckSearchDao::IsAllChinese(StdString(u"")));
    EXPECT_FALSE(SpellCheckSearchDao::IsAllChinese(StdString(u"\u8DEFa")));
}
