// KeldoWisp's small functions: the processor meter, file comparison, the
// write test of a folder, key/value look-ups, and the file name checks of
// new tasks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "KeldoWisp/src/utils/FileNameCheck.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;

// One /proc/stat text with known numbers checks the parsing; the live readings at the end can only
// be held to a range, since the load depends on the machine.
TEST(WispUtilsTest, TheProcessorMeterReadsProcStat) {
    uint64_t idle = 0, total = 0;
    ASSERT_TRUE(CpuUsageMeter::ParseStat("cpu  100 5 50 800 20 3 2 1 9 9\ncpu0 1 1 1 1\n", &idle, &total));
    // Idle and iowait are idle; guest time is in user already.
    EXPECT_EQ(idle, 820u);
    // 100 + 5 + 50 + 800 + 20 + 3 + 2 + 1 = 981. Adding the two guest columns would give 999, and
    // the cpu0 line must not be added either.
    EXPECT_EQ(total, 981u);
    EXPECT_FALSE(CpuUsageMeter::ParseStat("intr 1 2 3\n", &idle, &total));
    CpuUsageMeter meter;
    // Twice with no time between: nothing measured.
    meter.GetUsage();
    const int load = meter.GetUsage();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

TEST(WispUtilsTest, SameFileContent) {
    TempDir dir;
    WriteAll(dir / "a", std::string(3000, 'x'));
    WriteAll(dir / "b", std::string(3000, 'x'));
    // Same length as a, with only the last byte different, so neither comparing sizes nor
    // comparing just the beginning is enough.
    WriteAll(dir / "c", std::string(2999, 'x') + "y");
    WriteAll(dir / "e1", "");
    WriteAll(dir / "e2", "");
    EXPECT_TRUE(IsSameFileContent(dir / "a", dir / "a"));
    EXPECT_TRUE(IsSameFileContent(dir / "a", dir / "b"));
    EXPECT_FALSE(IsSameFileContent(dir / "a", dir / "c"));
    EXPECT_TRUE(IsSameFileContent(dir / "e1", dir / "e2"));
    // A file that cannot be found counts as different and is no error.
    EXPECT_FALSE(IsSameFileContent(dir / "a", dir / "missing"));
}

TEST(WispUtilsTest, TheWriteTestLeavesNothingBehind) {
    TempDir dir;
    EXPECT_FALSE(IsReadOnlyFolder(dir.Path()));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    TempDir closed;
    // Declared after closed and so destroyed before it: the lock is gone by the time the TempDir
    // ends.
    ReadOnlyFolder locked(closed.Path());
    if (locked.Ok()) {
        EXPECT_TRUE(IsReadOnlyFolder(closed.Path()));
    }
}

TEST(WispUtilsTest, KeyValueLinesAndLookUps) {
    std::map<StdString, StdString> map;
    // Of a repeated key the first value stays, a value may hold further "=" signs, and lines with
    // an empty key or no "=" are dropped. That leaves taskid, result, unzippath and name, hence
    // the size of 4 below.
    ParseKeyValueLinesW(u"taskid=12\nresult=0\n=x\nnoequals\ntaskid=13\nunzippath=/a=b\nname=手册", map);
    EXPECT_EQ(LookupKeyValue(map, "taskid"), u"12");
    EXPECT_EQ(LookupKeyValue(map, "unzippath"), u"/a=b");
    EXPECT_EQ(LookupKeyValueW(map, u"name"), u"手册");
    EXPECT_EQ(LookupKeyValue(map, "missing"), u"");
    EXPECT_EQ(map.size(), 4u);
    map[u"名字"] = u"v";
    EXPECT_EQ(LookupKeyValue(map, "名字"), u"v");
    // In UTF-8 the capital umlaut is two bytes, so lowering ASCII letters alone would not pass.
    EXPECT_EQ(ToLowerNarrow("ABC Ä def"), "abc ä def");
}

TEST(WispUtilsTest, TheExtensionIsTheLastPartsOwn) {
    // The dot in "v1.2" belongs to a folder and a final dot has nothing after it, so both give an
    // empty extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/dl/Manual.ZIP", "zip"}, {"a.tar.Gz", "gz"}, {"/dl/v1.2/readme", ""}, {"noext", ""}, {"dot.", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LowerExtension(c.first), c.second) << c.first;
}

TEST(FileNameCheckTest, TheRulesThenTheProbe) {
    wisptest::TestRoot::Get();
    // 160 characters is the longest name accepted. The name with a zero byte is built with its
    // length, because a plain literal would end at "a" and pass.
    const std::pair<std::string, FileNameProblem> cases[] = {
        {"manual.kpg", FileNameProblem::kNone},
        {"手册 2.pdf ", FileNameProblem::kNone},
        {std::string(160, 'a'), FileNameProblem::kNone},
        {std::string(161, 'a'), FileNameProblem::kTooLong},
        {"   ", FileNameProblem::kEmpty},
        {"", FileNameProblem::kEmpty},
        {"a:b", FileNameProblem::kBadChars},
        {"a/b", FileNameProblem::kBadChars},
        {"a\\b", FileNameProblem::kBadChars},
        {"a|b", FileNameProblem::kBadChars},
        {"..", FileNameProblem::kBadChars},
        {".", FileNameProblem::kBadChars},
        {std::string("a\0b", 3), FileNameProblem::kBadChars},
        {"a\nb", FileNameProblem::kBadChars},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckTaskFileName(c.first), c.second) << c.first;
    // A file of that name in the temporary folder stays as it is.
    const std::string existing = HFile::GetTempDir() + "kept.txt";
    WriteAll(existing, "mine");
    EXPECT_TRUE(IsValidFileName("kept.txt"));
    EXPECT_EQ(ReadAll(existing), "mine");
    // This name passed in the table above, so a probe file left behind by that check would show
    // here.
    EXPECT_FALSE(HFile::IsPathExist(HFile::GetTempDir() + "manual.kpg"));
    // The name of a task: its own, else the address's, else index.html.
    EXPECT_EQ(TaskFileName("ok.zip", "http://h/x.zip"), "ok.zip");
    EXPECT_EQ(TaskFileName("../../x", "http://h/d/x.zip"), "x.zip");
    EXPECT_EQ(TaskFileName("a:b", "http://h/d/.."), "index.html");
    // The escapes stand for "..", so the address's last part has to be judged after decoding.
    EXPECT_EQ(TaskFileName("", "http://h/d/%2e%2e"), "index.html");
}

}  // namespace
