#include "platform/ZipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <zip.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// The shapes of the package caches the library record keeps.
struct Key {
    uint32_t nDirIndex = 0;
    std::string lpFileName;
    bool operator<(const Key& o) const {
        return nDirIndex != o.nDirIndex ? nDirIndex < o.nDirIndex : lpFileName < o.lpFileName;
    }
};
struct Value {
    int32_t nIndex = 0;
    int32_t nSize = 0;
};
using FolderCache = std::map<std::string, uint32_t>;
using FileCache = std::map<Key, Value>;

// An archive with entries libzip writes as given, links included.
void WriteRawArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::string& linkName = "") {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& e : entries) {
        zip_source_t* s = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
        zip_int64_t i = zip_file_add(z, e.first.c_str(), s, 0);
        ASSERT_GE(i, 0) << e.first;
        if (e.first == linkName)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}
}  // namespace

TEST(ZipFileTest, CreateAddAndReadBack) {
    TempDir dir;
    WriteAll(dir / "old.log", "log text");
    fs::create_directories(dir / "tree/sub");
    WriteAll(dir / "tree/a.txt", "A");
    WriteAll(dir / "tree/sub/b.txt", "BB");

    ZipFile zip;
    ASSERT_TRUE(zip.Create(dir / "out.zip"));
    EXPECT_TRUE(zip.AddFile("old.log", dir / "old.log"));
    EXPECT_FALSE(zip.AddFile("gone.log", dir / "gone.log"));  // refused at once, the archive stays good
    EXPECT_TRUE(zip.AddFolder("tree", dir / "tree"));
    EXPECT_TRUE(zip.Close());
    EXPECT_FALSE(zip.Close());

    ASSERT_TRUE(zip.Open(dir / "out.zip"));
    EXPECT_EQ(zip.GetItemNames(),
              (std::vector<std::string>{"old.log", "tree/", "tree/sub/", "tree/sub/b.txt", "tree/a.txt"}));
    std::string text;
    EXPECT_TRUE(zip.UnzipToMemory("old.log", text));
    EXPECT_EQ(text, "log text");
    EXPECT_FALSE(zip.UnzipToMemory("missing.txt", text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(zip.GetItemSize("tree/sub/b.txt"), 2);
    EXPECT_EQ(zip.GetItemSize("missing.txt"), -1);
    EXPECT_FALSE(zip.AddFile("x", dir / "old.log"));  // opened for reading only

    EXPECT_NO_THROW(zip.UnzipFile("tree/sub/b.txt", dir / "one/b.txt"));
    EXPECT_EQ(ReadAll(dir / "one/b.txt"), "BB");
    EXPECT_THROW(zip.UnzipFile("missing.txt", dir / "one/m.txt"), ZipException);
    EXPECT_TRUE(zip.UnzipAll(dir / "all"));
    EXPECT_EQ(ReadAll(dir / "all/tree/a.txt"), "A");
    EXPECT_EQ(ReadAll(dir / "all/old.log"), "log text");
    EXPECT_TRUE(zip.Close());
}

TEST(ZipFileTest, EmptyBrokenAndMissingArchives) {
    TempDir dir;
    ZipFile zip;
    ASSERT_TRUE(zip.Create(dir / "empty.zip"));
    EXPECT_TRUE(zip.Close());
    ASSERT_TRUE(zip.Open(dir / "empty.zip"));
    EXPECT_EQ(zip.GetItemCount(), 0);
    zip.Close();

    EXPECT_FALSE(zip.Create(dir / "no/such/folder/x.zip"));
    EXPECT_FALSE(zip.Open(dir / "none.zip"));
    EXPECT_FALSE(zip.Open(dir.Path()));
    WriteAll(dir / "text.zip", "this is not an archive");
    EXPECT_FALSE(zip.Open(dir / "text.zip"));
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.GetItemCount(), 0);
    std::string out;
    EXPECT_FALSE(zip.UnzipToMemory("x", out));
    EXPECT_FALSE(zip.UnzipAll(dir / "t"));
}

TEST(ZipFileTest, HostileEntriesAreRefusedAndLogged) {
    LogCapture log;
    TempDir dir;
    WriteRawArchive(dir / "bad.zip",
                    {{"ok.txt", "fine"},
                     {"../evil.txt", "x"},
                     {"/abs.txt", "x"},
                     {"a/../../up.txt", "x"},
                     {"..\\win.txt", "x"},
                     {"C:/drive.txt", "x"},
                     {"link", "/etc/passwd"}},
                    "link");
    fs::create_directories(dir / "target");
    ZipFile zip;
    ASSERT_TRUE(zip.Open(dir / "bad.zip"));
    EXPECT_FALSE(zip.UnzipAll(dir / "target"));
    EXPECT_EQ(ReadAll(dir / "target/ok.txt"), "fine");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir / "target"), fs::recursive_directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    EXPECT_TRUE(log.Contains("zip[" + dir / "bad.zip" + "] entry [../evil.txt] refused"));
    EXPECT_TRUE(log.Contains("entry [link] refused"));
    EXPECT_TRUE(log.Contains("entry [C:/drive.txt] refused"));

    std::string out;
    EXPECT_FALSE(zip.UnzipToMemory("../evil.txt", out));
    EXPECT_FALSE(zip.UnzipToMemory("link", out));
    EXPECT_THROW(zip.UnzipFile("a/../../up.txt", dir / "target/up.txt"), ZipException);
    EXPECT_TRUE(zip.UnzipToMemory("ok.txt", out));
    EXPECT_EQ(out, "fine");

    // A link already in the target is replaced, not written through.
    TempDir outside;
    WriteAll(outside / "victim", "keep");
    fs::remove(dir / "target/ok.txt");
    fs::create_symlink(outside / "victim", dir / "target/ok.txt");
    EXPECT_NO_THROW(zip.UnzipFile("ok.txt", dir / "target/ok.txt"));
    EXPECT_EQ(ReadAll(outside / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "target/ok.txt"));
}

TEST(ZipFileTest, SafeEntryNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},   {"a/b/c.txt", true}, {"a/..b/c", true},   {"a..", true},   {"dir/", true},
        {"", false},       {"/a", false},       {"\\a", false},      {"..", false},   {"../a", false},
        {"a/../b", false}, {"a/..", false},     {"a\\..\\b", false}, {"C:/a", false}, {"c:a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipFile::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(ZipFileTest, SizeLookUpFillsTheCaches) {
    TempDir dir;
    WriteRawArchive(dir / "p.zip", {{"index.htm", "12345"}, {"doc/", ""}, {"doc/t.htm", "abc"}, {"doc/u.htm", "uu"}});
    ZipFile zip;
    ASSERT_TRUE(zip.Open(dir / "p.zip"));
    FolderCache folders;
    FileCache files;
    int index = -2;
    EXPECT_EQ(zip.GetFileSize("doc/t.htm", index, folders, files), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(folders, (FolderCache{{"doc/", 0}}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first.nDirIndex, 0u);
    EXPECT_EQ(files.begin()->first.lpFileName, "t.htm");
    EXPECT_EQ(files.begin()->second.nIndex, 2);
    EXPECT_EQ(files.begin()->second.nSize, 3);

    EXPECT_EQ(zip.GetFileSize("index.htm", index, folders, files), 5);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(folders, (FolderCache{{"", 1}, {"doc/", 0}}));
    EXPECT_EQ(zip.GetFileSize("doc/u.htm", index, folders, files), 2);
    EXPECT_EQ(folders.size(), 2u);
    EXPECT_EQ(files.size(), 3u);

    // A cached entry is answered from the cache ...
    files[Key{0, "t.htm"}].nSize = 999;
    EXPECT_EQ(zip.GetFileSize("doc/t.htm", index, folders, files), 999);
    // ... unless its index names another entry, which is then corrected.
    files[Key{0, "t.htm"}] = Value{3, 7};
    EXPECT_EQ(zip.GetFileSize("doc/t.htm", index, folders, files), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(files[(Key{0, "t.htm"})].nIndex, 2);

    EXPECT_EQ(zip.GetFileSize("doc/none.htm", index, folders, files), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(zip.GetFileSize("none/x.htm", index, folders, files), -1);
    EXPECT_EQ(folders.size(), 2u);
    EXPECT_EQ(files.size(), 3u);

    // Closed: the caches alone answer.
    zip.Close();
    EXPECT_EQ(zip.GetFileSize("doc/u.htm", index, folders, files), 2);
    EXPECT_EQ(zip.GetFileSize("doc/none.htm", index, folders, files), -1);
}
