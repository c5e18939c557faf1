// Files written piece by piece and folders swapped in whole: the target is
// always the old complete one or the new complete one, and nothing of a
// failed or killed writer is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "support/KillLoop.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder holding one file "id" with the text and count filler files.
void MakeTree(const std::string& dir, const std::string& id, int count) {
    fs::create_directories(dir);
    WriteAll(dir + "/id", id);
    for (int i = 0; i < count; ++i) WriteAll(dir + "/f" + std::to_string(i), id);
}

struct ExchangeRefused {
    explicit ExchangeRefused(bool refused) { SetDirExchangeRefusedForTest(refused); }
    ~ExchangeRefused() { SetDirExchangeRefusedForTest(false); }
};

}  // namespace

TEST(AtomicFileWriterTest, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir / "list.xml";
    WriteAll(path, "old");
    chmod(path.c_str(), 0600);
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        // Pieces beyond the gathering buffer, and one larger than it.
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(writer.Write("0123456789abcdef0123456789abcdef0123456789"));
        ASSERT_TRUE(writer.Write(std::string(200000, 'x')));
        EXPECT_EQ(ReadAll(path), "old");
        ASSERT_TRUE(writer.Commit());
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_FALSE(writer.Commit());
    }
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.size(), 2000u * 42 + 200000);
    EXPECT_EQ(text.substr(0, 10), "0123456789");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"list.xml"});
}

TEST(AtomicFileWriterTest, DroppedOrAbandonedWriterLeavesNothing) {
    TempDir dir;
    WriteAll(dir / "kept", "old");
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "kept"));
        writer.Write("new");
        writer.Abandon();
        EXPECT_FALSE(writer.Write("more"));
    }
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "never"));
        writer.Write("new");
    }
    EXPECT_EQ(ReadAll(dir / "kept"), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"kept"});
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(dir / "no/such/folder/file"));
    EXPECT_FALSE(writer.Write("x"));
}

TEST(AtomicFileWriterTest, KilledWriterLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::string path = dir / "big";
    const std::string oldText(300000, 'o');
    const std::string newText(300000, 'n');
    for (int delay : {0, 200, 1000, 3000, 10000}) {
        WriteAll(path, oldText);
        KillLoopAfter(delay, [&] {
            AtomicFileWriter writer;
            if (!writer.Open(path)) return;
            for (size_t i = 0; i < newText.size(); i += 1000) writer.Write(newText.data() + i, 1000);
            writer.Commit();
        });
        const std::string text = ReadAll(path);
        EXPECT_TRUE(text == oldText || text == newText) << delay << ": " << text.size();
    }
}

TEST(WriteFileAtomicTest, ReplacesTheWholeFile) {
    TempDir dir;
    WriteAll(dir / "a", "a much longer old text");
    ASSERT_TRUE(WriteFileAtomic(dir / "a", "new"));
    EXPECT_EQ(ReadAll(dir / "a"), "new");
    EXPECT_FALSE(WriteFileAtomic(dir / "missing/a", "new"));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"a"});
}

TEST(WriteFileAtomicTest, ANewFileNeverTakesATakenName) {
    // The same whether it waits for the disk or not.
    for (bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not flushed");
        TempDir dir;
        ASSERT_TRUE(WriteNewFileAtomic(dir / "a", "first", durable));
        EXPECT_EQ(ReadAll(dir / "a"), "first");
        // A file, a folder and a link that leads nowhere all hold their names.
        fs::create_directory(dir / "d");
        fs::create_symlink(dir / "nowhere", dir / "l");
        for (const char* name : {"a", "d", "l"}) {
            errno = 0;
            EXPECT_FALSE(WriteNewFileAtomic(dir / name, "second", durable)) << name;
            EXPECT_EQ(errno, EEXIST) << name;
        }
        EXPECT_EQ(ReadAll(dir / "a"), "first");
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        EXPECT_FALSE(WriteNewFileAtomic(dir / "missing/a", "new", durable));
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a", "d", "l"}));
    }
}

TEST(ReplaceDirAtomicTest, SwapsTheFolderInWhole) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "without exchange" : "exchange");
        ExchangeRefused mode(refused);
        TempDir dir;
        // No target yet: a plain rename.
        MakeTree(dir / "index.new", "A", 3);
        ASSERT_TRUE(ReplaceDirAtomic(dir / "index.new", dir / "index"));
        EXPECT_EQ(ReadAll(dir / "index/id"), "A");
        // A target: replaced, the old folder gone, trailing "/" ignored.
        MakeTree(dir / "index.new", "B", 1);
        ASSERT_TRUE(ReplaceDirAtomic(dir.Slash() + "index.new/", dir.Slash() + "index/"));
        EXPECT_EQ(ReadAll(dir / "index/id"), "B");
        EXPECT_EQ(Names(dir / "index"), (std::vector<std::string>{"f0", "id"}));
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"index"});
        // Nothing to swap in: false, the target as it was.
        EXPECT_FALSE(ReplaceDirAtomic(dir / "index.new", dir / "index"));
        WriteAll(dir / "file", "x");
        EXPECT_FALSE(ReplaceDirAtomic(dir / "file", dir / "index"));
        EXPECT_EQ(ReadAll(dir / "index/id"), "B");
    }
}

TEST(ReplaceDirAtomicTest, NextCallFinishesAnInterruptedSwap) {
    ExchangeRefused mode(true);
    TempDir dir;
    // Interrupted after the old folder went aside: the target is missing.
    MakeTree(dir / "index.old", "A", 2);
    MakeTree(dir / "index.new", "B", 2);
    ASSERT_TRUE(ReplaceDirAtomic(dir / "index.new", dir / "index"));
    EXPECT_EQ(ReadAll(dir / "index/id"), "B");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"index"});
    // Interrupted before the old folder was deleted.
    MakeTree(dir / "index.old", "A", 2);
    MakeTree(dir / "index.new", "C", 2);
    ASSERT_TRUE(ReplaceDirAtomic(dir / "index.new", dir / "index"));
    EXPECT_EQ(ReadAll(dir / "index/id"), "C");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"index"});
}

TEST(ReplaceDirAtomicTest, KilledSwapLeavesTheOldOrTheNewFolder) {
    TempDir dir;
    const std::string target = dir / "index";
    int sawOld = 0, sawNew = 0;
    for (int delay : {0, 100, 300, 1000, 2000, 5000, 20000}) {
        fs::remove_all(target);
        fs::remove_all(dir / "index.new");
        MakeTree(target, "A", 200);
        KillLoopAfter(delay, [&] {
            // Each pass builds its own folder (the caller owns the path) and
            // swaps it in; the target then holds B until the next pass.
            fs::remove_all(dir / "index.new");
            MakeTree(dir / "index.new", "B", 200);
            ReplaceDirAtomic(dir / "index.new", target);
            MakeTree(dir / "index.new", "A", 200);
            ReplaceDirAtomic(dir / "index.new", target);
        });
        const std::string id = ReadAll(target + "/id");
        ASSERT_TRUE(id == "A" || id == "B") << delay;
        (id == "A" ? sawOld : sawNew)++;
        EXPECT_EQ(Names(target).size(), 201u) << delay;
    }
    EXPECT_EQ(sawOld + sawNew, 7);
}
