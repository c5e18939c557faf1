// The owner-write mark and the any-entry existence check of HFile.
#include "utils/HFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {
// The failure value lies above the 07777 mask, so it can never equal a mode that a test expects.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 01000000;
    return st.st_mode & 07777;
}
}  // namespace

// The expected result is the old mode with 0200 added: 0444 becomes 0644, and 04555 becomes 04755
// with its set-user-ID bit kept.
TEST(HFileModeTest, SetWritableAddsOnlyTheOwnersWriteBit) {
    TempDir dir;
    struct Case {
        mode_t before, after;
    } cases[] = {
        {0444, 0644}, {0400, 0600}, {0600, 0600}, {0000, 0200},   {0555, 0755},
        {0640, 0640}, {0440, 0640}, {0755, 0755}, {04555, 04755},
    };
    for (const auto& c : cases) {
        // to_string writes the mode in decimal, so 0444 gives "f292". Each row has a different
        // starting mode and therefore its own file.
        std::string file = dir / ("f" + std::to_string(c.before));
        WriteAll(file, "x");
        // The content is written first, because a mode such as 0444 would stop an ordinary user
        // from opening the file for writing.
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        EXPECT_TRUE(HFile::SetWritable(file)) << std::oct << c.before;
        EXPECT_EQ(ModeOf(file), c.after) << std::oct << c.before;
    }
    std::string folder = dir / "ro";
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    EXPECT_TRUE(HFile::SetWritable(folder));
    EXPECT_EQ(ModeOf(folder), 0755u);

    EXPECT_FALSE(HFile::SetWritable(dir / "missing"));
    EXPECT_FALSE(HFile::SetWritable(""));
}

TEST(HFileModeTest, PathExistsForEveryKindOfEntry) {
    TempDir dir;
    WriteAll(dir / "file", "x");
    // Opening a fifo for reading can block until a writer comes, so existence has to be found
    // without opening the entry.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(HFile::IsPathExist(dir / "file"));
    EXPECT_TRUE(HFile::IsPathExist(dir.Path()));
    EXPECT_TRUE(HFile::IsPathExist(dir / "fifo"));
    EXPECT_TRUE(HFile::IsPathExist(dir / "link"));
    EXPECT_FALSE(HFile::IsPathExist(dir / "dangling"));  // links are followed
    EXPECT_FALSE(HFile::IsPathExist(dir / "missing"));
    EXPECT_FALSE(HFile::IsPathExist(""));
}
