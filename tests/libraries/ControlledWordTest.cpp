// The controlled words of the installation: reading the word file, its
// replacement from a package with the version file beside it (read again
// after a restart), and a killed replacement.
#include "libraries/dao/ControlledWord.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "libraries/LibManageTestSupport.h"
#include "platform/ZipFile.h"
#include "support/KillLoop.h"

namespace {

// A restart of the process as far as the word set goes.
void Restart() {
    Singleton<ControlledWord>::Destroy();
}

std::string WordsOf(const ControlledWord::WordMap& words) {
    std::string out;
    for (const auto& w : words) out += "[" + WideToUtf8(w.first) + "|" + WideToUtf8(w.second) + "]";
    return out;
}

class ControlledWordTest : public LibManageTest {
protected:
    void SetUp() override {
        LibManageTest::SetUp();
        Restart();
    }
    void TearDown() override {
        Restart();
        LibManageTest::TearDown();
    }
    static ControlledWord* Words() { return ControlledWord::GetInstance(); }
    std::string WordFile() const { return root / "resources/controlledword.txt"; }
    std::string VersionFile() const { return root / "resources/controlledword.version"; }

    // A zip holding only the word file.
    std::string WordZip(const std::string& name, const std::string& words) const {
        std::string path = root / ("zips/" + name + ".zip");
        std::filesystem::create_directories(root / "zips");
        ZipFile zip;
        EXPECT_TRUE(zip.Create(path));
        EXPECT_TRUE(zip.AddData("resources/controlledword.txt", words));
        EXPECT_TRUE(zip.Close());
        return path;
    }
};

TEST_F(ControlledWordTest, LinesOfTheWordFile) {
    std::filesystem::create_directories(root / "resources");
    EXPECT_EQ(Words()->GetFilePath(), WordFile());
    // No file: nothing, and the next call looks again.
    EXPECT_EQ(WordsOf(Words()->GetWordMap()), "");
    WriteAll(WordFile(),
             "  word = replacement  \r\n"  // only the line's ends are trimmed
             "word =second\n"              // a repeated word keeps its first line
             "no equal sign\n"
             "\n"
             "x==y\n"  // the first "=" splits
             "k=\n"
             "\xEF\xBB\xBF"
             "bom=1\n");  // a byte-order mark is part of the word
    EXPECT_EQ(WordsOf(Words()->GetWordMap()),
              "[k|][word | replacement][x|=y][\xEF\xBB\xBF"
              "bom|1]");

    // Loaded words stay until they are cleared.
    WriteAll(WordFile(), "new=words\n");
    EXPECT_EQ(WordsOf(Words()->GetWordMap()).find("new"), std::string::npos);
    Words()->Clear();
    EXPECT_EQ(WordsOf(Words()->GetWordMap()), "[new|words]");
}

TEST_F(ControlledWordTest, UnpackingFailuresLeaveBothFiles) {
    std::filesystem::create_directories(root / "resources");
    WriteAll(WordFile(), "old=1\n");
    WriteAll(VersionFile(), "5");
    Restart();
    EXPECT_EQ(Words()->GetVersion(), u"5");
    Words()->SetVersion(u"6");

    const std::string notZip = root / "not.zip";
    WriteAll(notZip, "plain text");
    EXPECT_FALSE(Words()->UnzipControlledWordFile(notZip));
    EXPECT_TRUE(log.Contains("UnzipControlledWordFile, [" + notZip + "] is not a normal zipfile."));

    ZipFile zip;
    const std::string empty = root / "empty.zip";
    ASSERT_TRUE(zip.Create(empty));
    ASSERT_TRUE(zip.AddData("resources/other.txt", "x"));
    ASSERT_TRUE(zip.Close());
    EXPECT_FALSE(Words()->UnzipControlledWordFile(empty));
    EXPECT_TRUE(
        log.Contains("UnzipControlledWordFile, unpacking failed. Reason:[no entry "
                     "[resources/controlledword.txt]]; Path:[" +
                     empty + "] "))
        << log.Text();
    EXPECT_EQ(ReadAll(WordFile()), "old=1\n");
    EXPECT_EQ(ReadAll(VersionFile()), "5");

    EXPECT_TRUE(Words()->UnzipControlledWordFile(WordZip("w", "new=2\n")));
    EXPECT_EQ(ReadAll(WordFile()), "new=2\n");
    EXPECT_EQ(ReadAll(VersionFile()), "6");

    // A version whose word file is gone names nothing.
    std::filesystem::remove(WordFile());
    Restart();
    EXPECT_EQ(Words()->GetVersion(), u"");
}

// The number n of a "w=n" word file or of a version "v<n>"; -1 when the
// file is missing, -2 when it holds anything else.
int NumberIn(const std::string& path, const std::string& prefix, const std::string& suffix) {
    if (!std::filesystem::exists(path)) return -1;
    std::string text = ReadAll(path);
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() < prefix.size() + suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -2;
    std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -2;
    return std::stoi(digits);
}

TEST_F(ControlledWordTest, KilledReplacementLeavesWholeFilesAndNoNewerVersion) {
    std::filesystem::create_directories(root / "resources");
    // Twelve kills spread over the first replacements; under a sanitizer a
    // replacement can take longer than all of them, so later rounds wait
    // longer until the child has got through one.
    // A round killed before its first version write leaves the version of the
    // round before (none at first), which is still not ahead of the words.
    int lastVersion = -1;
    for (int round = 0; round < 12 || (round < 17 && NumberIn(WordFile(), "w=", "\n") <= 0); ++round) {
        int n = std::max(NumberIn(WordFile(), "w=", "\n"), 0);
        // A replacement takes some milliseconds (each file is flushed).
        const int delayUs = round < 12 ? 20000 + round * 15000 : 200000 << (round - 12);
        KillLoopAfter(delayUs, [&] {
            ++n;
            char version[16];
            std::snprintf(version, sizeof version, "v%06d", n);
            const std::string package = WordZip("k", "w=" + std::to_string(n) + "\n");
            Words()->SetVersion(StdString(Utf8ToWString(version)));
            Words()->UnzipControlledWordFile(package);
            Words()->Clear();
        });
        const int words = NumberIn(WordFile(), "w=", "\n");
        const int version = NumberIn(VersionFile(), "v", "");
        ASSERT_NE(words, -2) << round;
        ASSERT_NE(version, -2) << round;
        // The version file follows the word file and is never ahead of it.
        if (words == -1) {
            EXPECT_EQ(version, -1) << round;
        } else {
            EXPECT_TRUE(version <= words && (version == words || version == words - 1 || version == lastVersion))
                << round << ": words " << words << ", version " << version;
        }
        lastVersion = version;
    }
    // The child got through some replacements.
    EXPECT_GT(NumberIn(WordFile(), "w=", "\n"), 0);
}

}  // namespace
