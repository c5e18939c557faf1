// The spelling dictionary of the installation and the English tokens.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <cstdlib>

#include "httpd/Config.h"
#include "platform/AtomicFile.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "search/dao/SpellCheckSearchDao.h"
#include "spell/SpellDictFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

// Exercises the static functions of SpellCheckSearchDao, from single words to whole queries. The
// fixture's tests build a dictionary zip in a temporary root and ask for similar words; the later
// tests split text into terms and correct them against spell folders built here with CLucene. The
// loaded dictionary and the Config root are process-wide, so the fixture resets both around each
// test, and the plain tests that set a root reset it themselves.
class SpellDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::GetInstance()->ResetForTest();
        Config::GetInstance()->SetRootPath(root.Slash());
        HFile::CreateDirs(root / "appearance");
        HFile::CreateDirs(root / "resources");
        // Without this, a dictionary loaded by an earlier test would answer, since a loaded one is
        // not read again.
        SpellCheckSearchDao::ResetDictionaryForTest();
    }
    void TearDown() override {
        SpellCheckSearchDao::ResetDictionaryForTest();
        Config::GetInstance()->ResetForTest();
    }
    void BuildZip(const std::string& words) { BuildSpellDictZip(words, Zip()); }
    std::string Zip() const { return root / "appearance/SpellCheckIndex.zip"; }
    static std::string Similar(const char* word) {
        return WideToUtf8(SpellCheckSearchDao::GetSimilarWords(StdString(Utf8ToWString(word))));
    }

    LogCapture log;
    TempDir root;
};

TEST_F(SpellDictionaryTest, TheBuiltZipAnswersAndIsUnpackedOnlyWhileLoading) {
    BuildZip("installation\nrouter\nswitch\n");
    // The three answers are the nearest word for a misspelling, the word itself when it is known,
    // and an empty string when nothing is close.
    EXPECT_EQ(Similar("instalation"), "installation");
    EXPECT_EQ(Similar("router"), "router");
    EXPECT_EQ(Similar("qqqqqq"), "");
    EXPECT_FALSE(HFile::IsDirExist(root / "resources/SpellCheckIndex"));
    // Loaded once: the zip is not read again.
    std::remove(Zip().c_str());
    // A word not asked before, so the answer has to come from the loaded dictionary and not from
    // an earlier result.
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
    // One line for each call: a failed load is not remembered, which is also why the zip built
    // below is picked up without a reset.
    EXPECT_EQ(lines, 2);
    // The next call tries again.
    BuildZip("installation\n");
    EXPECT_EQ(Similar("instalation"), "installation");
}

// The start-up load: nothing and no line without a shipped zip, the whole
// dictionary with one.
TEST_F(SpellDictionaryTest, LoadedAheadOnlyWhenShipped) {
    EXPECT_FALSE(SpellCheckSearchDao::LoadShippedDictionary());
    // Silent, unlike GetSimilarWords, which logs a missing zip.
    EXPECT_TRUE(log.Lines().empty());
    BuildZip("installation\nrouter\n");
    EXPECT_TRUE(SpellCheckSearchDao::LoadShippedDictionary());
    // With the zip gone, the answers below can only come from what the call above loaded.
    std::remove(Zip().c_str());
    EXPECT_EQ(Similar("instalation"), "installation");
    EXPECT_EQ(Similar("instalation"), "installation");
    EXPECT_EQ(Similar("ruter"), "router");
}

TEST_F(SpellDictionaryTest, AnEntryLeavingTheFolderWritesNothingOutside) {
    BuildZip("installation\n");
    // Appends two entries to the valid zip. Unpacked under resources/SpellCheckIndex,
    // "../outside.txt" would land in resources and "../../evil.txt" in the root, the two places
    // checked below.
    const std::string script =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.writestr('../../evil.txt','x')\n"
        "z.writestr('../outside.txt','x')\nz.close()\n";
    WriteAll(root / "add.py", script);
    ASSERT_EQ(std::system(("python3 " + root / "add.py" + " " + Zip()).c_str()), 0);
    // The stray entries do not spoil the load: the dictionary's own files still answer.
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
    // Positions and lengths refer to the original text, so a replacement can be put back in place:
    // "Routr" fills 0 to 4, and "vlan" starts at 11 after "and" and two spaces. The text is
    // lower-cased, while "and", "or", "not" and the Chinese word give no token.
    const std::vector<std::tuple<int, int, std::string>> expected = {{0, 5, "routr"}, {11, 4, "vlan"}, {26, 3, "cfg"}};
    EXPECT_EQ(got, expected);
    // An empty text counts as all Chinese, and one Latin letter is enough to make the answer
    // false.
    EXPECT_TRUE(SpellCheckSearchDao::IsAllChinese(StdString(u"")));
    EXPECT_FALSE(SpellCheckSearchDao::IsAllChinese(StdString(u"\u8DEFa")));
}

std::vector<std::string> Utf8List(const std::vector<StdString>& list) {
    std::vector<std::string> out;
    for (const StdString& s : list) out.push_back(WideToUtf8(s));
    return out;
}

// The standard analyzer (no "paoding/" in the root) keeps a run of Chinese
// characters as one term and yields a lone character as a single one.
TEST(SpellCorrectTermsTest, RunsOfSingleChineseCharactersBecomePinyin) {
    TempDir root;
    Config::GetInstance()->ResetForTest();
    Config::GetInstance()->SetRootPath(root.Slash());
    struct Case {
        const char* text;
        // Both lists run in parallel. user keeps the terms as the analyzer gave them, and correct
        // holds what is looked up: two characters written together stay as they are, but separated
        // by a space they become "lu" and "you".
        std::vector<std::string> user, correct;
    } cases[] = {
        {"", {}, {}},
        {"Router vlan", {"router", "vlan"}, {"router", "vlan"}},
        {"\xE8\xB7\xAF\xE7\x94\xB1", {"\xE8\xB7\xAF\xE7\x94\xB1"}, {"\xE8\xB7\xAF\xE7\x94\xB1"}},
        {"router \xE8\xB7\xAF", {"router", "\xE8\xB7\xAF"}, {"router", "lu"}},
        {"\xE8\xB7\xAF \xE7\x94\xB1", {"\xE8\xB7\xAF", "\xE7\x94\xB1"}, {"lu", "you"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<StdString> user, correct;
        SpellCheckSearchDao::SplitCorrectTerms(StdString(Utf8ToWString(c.text)), user, correct);
        EXPECT_EQ(Utf8List(user), c.user);
        EXPECT_EQ(Utf8List(correct), c.correct);
    }
    Config::GetInstance()->ResetForTest();
}

// A spell folder of the words (one a line) as the worker builds it; the
// word list is written to wordsFile first.
void WriteSpellFolder(const std::string& folder, const std::string& wordsFile, const std::string& words) {
    WriteAll(wordsFile, words);
    lucene::store::FSDirectory* dir = lucene::store::FSDirectory::getDirectory(folder.c_str());
    searchcore::SpellCorrect builder(dir);
    searchcore::PlainTextDictionary list(wordsFile);
    lucene::analysis::standard::StandardAnalyzer analyzer;
    builder.IndexDictionary(list, &analyzer, folder);
    // Closed before the reference from getDirectory is given up, so the finished index can be
    // opened, or its folder moved, by the caller.
    dir->close();
    _CLDECDELETE(dir);
}

TEST(SpellCorrectWordsTest, CorrectionsOverTheSpellFoldersOfAScope) {
    TempDir root;
    Config::GetInstance()->ResetForTest();
    Config::GetInstance()->SetRootPath(root.Slash());
    // A library's spell folder as the worker builds it.
    const std::string spell = root / "lib/spellChecker";
    HFile::CreateDirs(spell);
    WriteSpellFolder(spell, root / "words", "router\ninstallation\ntitles\n\xE8\xB7\xAF\xE7\x94\xB1\n");
    // The second folder does not exist; it must add nothing and must not stop the first from
    // answering.
    const SearchPathMap paths = {{StdString(u"lib 1.0"), spell}, {StdString(u"gone 1.0"), root / "gone/spellChecker"}};
    struct Case {
        const char* text;
        // The result is escaped for a URL: a space becomes %20, a colon %3a and a Chinese
        // character %u with its four hex digits. The word list holds "titles" so that "title" has
        // a close neighbour it could wrongly be changed to.
        const char* corrected;
    } cases[] = {
        {"ruoter instalation", "router%20installation"},
        {"title:ruoter", "title%3arouter"},            // the field name is never corrected
        {"\xE8\xB7\xAF\xE6\xB2\xB9", "%u8def%u7531"},  // compared by its pinyin
        {"router", "router"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StdString text(Utf8ToWString(c.text));
        std::vector<StdString> user, correct;
        SpellCheckSearchDao::SplitCorrectTerms(text, user, correct);
        EXPECT_EQ(WideToUtf8(SpellCheckSearchDao::GetCorrectWords(paths, text, user, correct)), c.corrected);
    }
    std::vector<StdString> user{StdString(u"ruoter")}, correct{StdString(u"ruoter")};
    // With no spell folder in the scope there is nothing to correct from, and the answer is empty
    // rather than the text itself.
    EXPECT_EQ(WideToUtf8(SpellCheckSearchDao::GetCorrectWords({}, StdString(u"ruoter"), user, correct)), "");
    // A spell folder replaced with other words answers from them, not from
    // the answers kept for the folder it replaced.
    const std::string next = root / "lib/spellChecker.new";
    HFile::CreateDirs(next);
    WriteSpellFolder(next, root / "words", "rooter\n");
    // The new folder takes over the old path, so paths stays valid while the words behind it
    // change. Answers kept by path alone would still give "router" here.
    ASSERT_TRUE(ReplaceDirAtomic(next, spell));
    EXPECT_EQ(WideToUtf8(SpellCheckSearchDao::GetCorrectWords(paths, StdString(u"ruoter"), user, correct)), "rooter");
    EXPECT_EQ(WideToUtf8(SpellCheckSearchDao::GetCorrectWords(paths, StdString(u""), {}, {})), "");
    Config::GetInstance()->ResetForTest();
}

}  // namespace
