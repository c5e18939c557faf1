#include "platform/ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <zip.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ZipForge.h"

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
void WriteTestArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::string& linkName = "") {
    ASSERT_TRUE(WriteRawArchive(path, entries, linkName));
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
    // By index: the count, each name, nothing outside.
    EXPECT_EQ(zip.GetItemCount(), 5);
    EXPECT_EQ(zip.GetZipItemFileName(0), "old.log");
    EXPECT_EQ(zip.GetZipItemFileName(3), "tree/sub/b.txt");
    EXPECT_EQ(zip.GetZipItemFileName(5), "");
    EXPECT_EQ(zip.GetZipItemFileName(-1), "");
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
    EXPECT_EQ(zip.GetZipItemFileName(0), "");
    std::string out;
    EXPECT_FALSE(zip.UnzipToMemory("x", out));
    EXPECT_FALSE(zip.UnzipAll(dir / "t"));
}

TEST(ZipFileTest, HostileEntriesAreRefusedAndLogged) {
    LogCapture log;
    TempDir dir;
    WriteTestArchive(dir / "bad.zip",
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
    WriteTestArchive(dir / "p.zip", {{"index.htm", "12345"}, {"doc/", ""}, {"doc/t.htm", "abc"}, {"doc/u.htm", "uu"}});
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

namespace {
// Names in the folder, sorted: shows that no temporary file stayed behind.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An archive whose stored entry "bad.txt" fails its checksum when read.
void WriteDamagedArchive(const std::string& path, const std::string& content) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_int64_t i = zip_file_add(z, "bad.txt", zip_source_buffer(z, content.data(), content.size(), 0), 0);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(z), 0);
    std::string bytes = ReadAll(path);
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + content.size() - 1] ^= 1;
    WriteAll(path, bytes);
}
}  // namespace

TEST(ZipFileTest, UnzipFileToANamedFile) {
    TempDir dir;
    WriteTestArchive(dir / "p.kpg", {{"resources/navi.xml", "<topics/>"}, {"empty", ""}, {"link", "x"}}, "link");
    ZipFile zip;
    EXPECT_THROW(zip.UnzipFile("resources/navi.xml", dir / "navi.xml"), ZipException);  // nothing open
    ASSERT_TRUE(zip.Open(dir / "p.kpg"));
    EXPECT_TRUE(zip.IsFileExist("resources/navi.xml"));
    EXPECT_FALSE(zip.IsFileExist("navi.xml"));
    EXPECT_FALSE(zip.IsFileExist("resources/"));

    // Folders are made; an old file is replaced; only the file is left.
    zip.UnzipFile("resources/navi.xml", dir / "lib/a/1/navi.xml");
    EXPECT_EQ(ReadAll(dir / "lib/a/1/navi.xml"), "<topics/>");
    WriteAll(dir / "lib/a/1/navi.xml", "an older and longer navigation");
    zip.UnzipFile("resources/navi.xml", dir / "lib/a/1/navi.xml");
    EXPECT_EQ(ReadAll(dir / "lib/a/1/navi.xml"), "<topics/>");
    zip.UnzipFile("empty", dir / "lib/a/1/empty");
    EXPECT_EQ(Names(dir / "lib/a/1"), (std::vector<std::string>{"empty", "navi.xml"}));

    // Each failure has its reason and leaves the target as it was.
    struct Case {
        std::string entry, target, reason;
    } cases[] = {
        {"resources/md5.xml", dir / "lib/a/1/navi.xml", "no entry [resources/md5.xml] in [" + dir / "p.kpg" + "]"},
        {"link", dir / "lib/a/1/navi.xml", "entry [link] of [" + dir / "p.kpg" + "] refused"},
        {"resources/navi.xml", dir / "lib/a/1/navi.xml/x", "cannot create folder [" + dir / "lib/a/1/navi.xml]"},
        {"resources/navi.xml", dir / "lib/a/1/", "no target file for [resources/navi.xml]"},
    };
    for (const auto& c : cases) {
        try {
            zip.UnzipFile(c.entry, c.target);
            ADD_FAILURE() << c.entry << " " << c.target;
        } catch (const ZipException& e) {
            EXPECT_NE(e.GetReason().find(c.reason), std::string::npos) << e.GetReason();
        }
        EXPECT_EQ(ReadAll(dir / "lib/a/1/navi.xml"), "<topics/>");
        EXPECT_EQ(Names(dir / "lib/a/1"), (std::vector<std::string>{"empty", "navi.xml"}));
    }

    // A read error half-way keeps the old file and no temporary one.
    WriteDamagedArchive(dir / "bad.kpg", std::string(5000, 'x'));
    ZipFile bad;
    ASSERT_TRUE(bad.Open(dir / "bad.kpg"));
    fs::create_directories(dir / "t");
    WriteAll(dir / "t/bad.txt", "old");
    EXPECT_THROW(bad.UnzipFile("bad.txt", dir / "t/bad.txt"), ZipException);
    EXPECT_EQ(ReadAll(dir / "t/bad.txt"), "old");
    EXPECT_EQ(Names(dir / "t"), (std::vector<std::string>{"bad.txt"}));
}

TEST(ZipFileTest, PieceReaderFillsTheCallersBuffer) {
    TempDir dir;
    std::string big;
    for (int i = 0; i < 2500; ++i) big += static_cast<char>('a' + i % 26);
    WriteTestArchive(dir / "p.kpg", {{"big.htm", big}, {"small.htm", "12345"}, {"empty.htm", ""}, {"link", "x"}},
                    "link");
    ZipFile zip;
    ASSERT_TRUE(zip.Open(dir / "p.kpg"));
    int index = -2;
    ASSERT_EQ(zip.GetFileSize("big.htm", index), 2500);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(zip.GetFileSize("none.htm", index), -1);
    EXPECT_EQ(index, -1);

    // 1024-byte pieces: two full ones, then the last 452 bytes; a call after
    // the last piece starts again.
    char buf[1024];
    size_t filled = 0;
    std::string read;
    for (bool more : {true, true, false}) {
        EXPECT_EQ(zip.UnzipFileToMemory("big.htm", 0, buf, sizeof buf, filled), more);
        EXPECT_EQ(filled, more ? 1024u : 452u);
        read.append(buf, filled);
    }
    EXPECT_EQ(read, big);
    EXPECT_TRUE(zip.UnzipFileToMemory("big.htm", -1, buf, sizeof buf, filled));
    EXPECT_EQ(std::string(buf, filled), big.substr(0, 1024));

    // Another entry starts at its beginning; an index that names another
    // entry is looked up by name; a buffer of the size (or more) takes all.
    std::vector<char> whole(2501);
    EXPECT_FALSE(zip.UnzipFileToMemory("small.htm", 0, whole.data(), 5, filled));
    EXPECT_EQ(std::string(whole.data(), filled), "12345");
    EXPECT_FALSE(zip.UnzipFileToMemory("big.htm", 0, whole.data(), whole.size(), filled));
    EXPECT_EQ(std::string(whole.data(), filled), big);
    EXPECT_FALSE(zip.UnzipFileToMemory("empty.htm", 2, buf, sizeof buf, filled));
    EXPECT_EQ(filled, 0u);

    // Reopening the archive ends a half-read entry.
    EXPECT_TRUE(zip.UnzipFileToMemory("big.htm", 0, buf, 10, filled));
    ASSERT_TRUE(zip.Open(dir / "p.kpg"));
    EXPECT_TRUE(zip.UnzipFileToMemory("big.htm", 0, buf, 10, filled));
    EXPECT_EQ(std::string(buf, filled), big.substr(0, 10));

    EXPECT_THROW(zip.UnzipFileToMemory("none.htm", -1, buf, sizeof buf, filled), ZipException);
    EXPECT_THROW(zip.UnzipFileToMemory("link", 3, buf, sizeof buf, filled), ZipException);
    WriteDamagedArchive(dir / "bad.kpg", std::string(3000, 'y'));
    ZipFile bad;
    ASSERT_TRUE(bad.Open(dir / "bad.kpg"));
    EXPECT_THROW(
        {
            while (bad.UnzipFileToMemory("bad.txt", 0, buf, sizeof buf, filled)) {
            }
        },
        ZipException);
}

TEST(ZipFileTest, CreatedArchiveReplacesTheOldOneOnlyOnClose) {
    TempDir dir;
    WriteTestArchive(dir / "p.kpg", {{"old.txt", "old"}});
    ZipFile zip;
    ASSERT_TRUE(zip.Create(dir / "p.kpg"));
    EXPECT_TRUE(zip.AddData("profile.xml", "<profile/>"));
    EXPECT_TRUE(zip.AddData("empty", ""));
    EXPECT_FALSE(zip.AddData("", "x"));
    ZipFile reader;
    ASSERT_TRUE(reader.Open(dir / "p.kpg"));
    EXPECT_EQ(reader.GetItemNames(), std::vector<std::string>{"old.txt"});
    zip.Discard();
    ASSERT_TRUE(reader.Open(dir / "p.kpg"));
    EXPECT_EQ(reader.GetItemNames(), std::vector<std::string>{"old.txt"});

    ASSERT_TRUE(zip.Create(dir / "p.kpg"));
    EXPECT_TRUE(zip.AddData("profile.xml", "<profile/>"));
    EXPECT_TRUE(zip.AddData("empty", ""));
    EXPECT_TRUE(zip.Close());
    ASSERT_TRUE(reader.Open(dir / "p.kpg"));
    EXPECT_EQ(reader.GetItemNames(), (std::vector<std::string>{"profile.xml", "empty"}));
    std::string text;
    EXPECT_TRUE(reader.UnzipToMemory("profile.xml", text));
    EXPECT_EQ(text, "<profile/>");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"p.kpg"});
}

namespace {
// The names below the folder, recursively (temporary files included).
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// Bytes are counted as they unpack: an entry that gives more than its
// headers declare, one that declares far more than it stores, or a total
// beyond the caller's limit stops before the excess is written and leaves
// no file behind; reads into memory stop the same way and at their bound.
TEST(ZipFileTest, UnpackingBoundsHoldWhateverTheHeadersSay) {
    LogCapture log;
    TempDir dir;
    uint32_t crc = 0;
    const uint64_t zeros = uint64_t(64) << 20;
    const std::string bomb = DeflatedZeros(zeros, crc);
    // The headers tell the truth: 64 MiB from some 64 KB, refused at once.
    ForgedEntry honest{"honest.bin", 8, bomb, crc, zeros};
    // The headers lie: 1000 bytes declared for the same stream.
    ForgedEntry liar{"liar.bin", 8, bomb, crc, 1000};
    ForgedEntry small{"small.txt", 0, "0123456789", 0, 10};
    small.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(small.data.data()), 10));
    ASSERT_TRUE(WriteForgedZip(dir / "b.zip", {honest, liar, small}));

    ZipFile zip;
    ASSERT_TRUE(zip.Open(dir / "b.zip"));
    EXPECT_NE(zip.CheckEntryBounds("honest.bin").find("more than 200 to 1"), std::string::npos);
    EXPECT_EQ(zip.CheckEntryBounds("liar.bin"), "");
    for (const char* entry : {"honest.bin", "liar.bin"}) {
        try {
            zip.UnzipFile(entry, dir / (std::string("out/") + entry));
            ADD_FAILURE() << entry << " unpacked";
        } catch (const ZipLimitException& e) {
            const std::string why = e.what();
            EXPECT_NE(why.find(entry), std::string::npos) << why;
            EXPECT_NE(why.find(entry == std::string("liar.bin") ? "more than the 1000 bytes it declares"
                                                                : "more than 200 to 1"),
                      std::string::npos)
                << why;
        }
        std::string text, reason;
        EXPECT_FALSE(zip.UnzipToMemory(entry, text, ZipFile::kMaxMemoryEntry, &reason)) << entry;
        EXPECT_TRUE(text.empty());
        EXPECT_FALSE(reason.empty());
    }
    // Nothing of either stayed, not even a temporary file.
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{});
    EXPECT_FALSE(zip.UnzipAll(dir / "all"));
    EXPECT_TRUE(log.Contains("zip[" + dir / "b.zip" + "] entry [honest.bin] refused")) << log.Text();
    EXPECT_EQ(Listing(dir / "all"), std::vector<std::string>{});

    // The total the caller allows: 10 bytes fit once, not twice.
    zip.SetUnpackLimit(15);
    EXPECT_NO_THROW(zip.UnzipFile("small.txt", dir / "one.txt"));
    EXPECT_THROW(zip.UnzipFile("small.txt", dir / "two.txt"), ZipLimitException);
    EXPECT_FALSE(fs::exists(dir / "two.txt"));
    zip.SetUnpackLimit(ZipFile::kNoLimit);
    EXPECT_NO_THROW(zip.UnzipFile("small.txt", dir / "two.txt"));

    std::string text, reason;
    EXPECT_FALSE(zip.UnzipToMemory("small.txt", text, 9, &reason));
    EXPECT_NE(reason.find("more than the 9"), std::string::npos) << reason;
    EXPECT_TRUE(zip.UnzipToMemory("small.txt", text, 10));
    EXPECT_EQ(text, "0123456789");
}

// Reads that keep or hand on an entry take its size from the bytes that
// come: pieces until its true end, a buffer that grows with them, and an
// entry whose bytes disagree with its headers fails with its name.
TEST(ZipFileTest, ReadsGoByTheBytesThatComeNotTheDeclaredSize) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 70000; ++i) text += static_cast<char>('a' + i % 26);
    const std::string six = "forged";
    const uint32_t sixCrc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(six.data()), 6));
    const uint32_t textCrc =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    ASSERT_TRUE(WriteForgedZip(dir / "f.zip", {{"text.txt", 0, text, textCrc, text.size()},
                                               {"early.txt", 0, six, sixCrc, 4000000000u},
                                               {"within.txt", 0, six, sixCrc, 1000},
                                               {"short.txt", 0, six, sixCrc, 3}}));
    ZipFile zip;
    ASSERT_TRUE(zip.Open(dir / "f.zip"));

    // Pieces to the end, the last one marked; a reader that stops leaves
    // the next one its start, as does a piece reader left half-way.
    size_t filled = 0;
    char buf[10];
    EXPECT_TRUE(zip.UnzipFileToMemory("text.txt", -1, buf, sizeof buf, filled));
    std::string read;
    int lasts = 0;
    EXPECT_TRUE(zip.ReadPieces("text.txt", -1, 32768, [&](const char* data, size_t n, bool last) {
        read.append(data, n);
        lasts += last;
        return true;
    }));
    EXPECT_EQ(read, text);
    EXPECT_EQ(lasts, 1);
    EXPECT_FALSE(zip.ReadPieces("text.txt", -1, 100, [](const char*, size_t, bool) { return false; }));
    EXPECT_TRUE(zip.UnzipFileToMemory("text.txt", -1, buf, sizeof buf, filled));
    EXPECT_EQ(std::string(buf, filled), text.substr(0, 10));

    // Whole: exactly its bytes, in a buffer not much larger; past the bound
    // by its bytes or by its headers, nothing.
    std::string out = "old";
    ASSERT_TRUE(zip.UnzipFileToString("text.txt", -1, out, text.size()));
    EXPECT_EQ(out, text);
    EXPECT_LE(out.capacity(), text.size() + text.size() / 8);
    EXPECT_FALSE(zip.UnzipFileToString("text.txt", -1, out, text.size() - 1));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(zip.UnzipFileToString("early.txt", -1, out, ZipFile::kMaxMemoryEntry));

    // Bytes that disagree with the headers, read in pieces or whole.
    const struct {
        const char* entry;
        const char* why;
    } lies[] = {
        {"early.txt", "cannot read entry [early.txt]"},
        {"within.txt", "cannot read entry [within.txt]"},
        {"short.txt", "it unpacks to more bytes than it declares"},
    };
    for (const auto& lie : lies) {
        try {
            zip.ReadPieces(lie.entry, -1, 1 << 16, [](const char*, size_t, bool) { return true; });
            ADD_FAILURE() << lie.entry << " read in pieces";
        } catch (const ZipException& e) {
            EXPECT_NE(std::string(e.what()).find(lie.why), std::string::npos) << e.what();
        }
        EXPECT_THROW(zip.UnzipFileToString(lie.entry, -1, out, SIZE_MAX), ZipException) << lie.entry;
        EXPECT_TRUE(out.empty());
    }
}
