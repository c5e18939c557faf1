/*
 * Checks the HFile helpers from pure text rules up to whole folder trees. The early tests compare
 * tables of paths, extensions and names, and the later ones build a temporary tree, call HFile and
 * read the outcome back through other means such as std::filesystem. The stream tests also fix the
 * order of calls: reading, writing and closing fail until a file is open. TMPDIR and the desktop
 * dialog are process-wide, so the tests that replace them also restore them.
 */
#include "utils/HFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ScriptedDesktopDialog.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

// 0x300000 bytes, 3145728, are held back. The free space must exceed that reserve, and what lies
// above it must cover the need: 0x300001 leaves 1 byte, enough for 1 but not for 2. With exactly
// 0x300000 free even a need of 0 is refused. The values are unsigned, so subtracting the reserve
// from 0 free bytes would wrap to a huge number.
TEST(HFileTest, FreeSpaceKeepsThreeMegabytesBack) {
    struct Case {
        uint64_t free, needed;
        bool ok;
    } cases[] = {
        {0x300000, 0, false}, {0x300001, 1, true},        {0x300001, 2, false},
        {0, 0, false},        {0x500000, 0x200000, true}, {0x500000, 0x200001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HFile::IsEnoughFreeSpace(c.free, c.needed), c.ok) << c.free << " " << c.needed;
    EXPECT_FALSE(HFile::HasFreeSpace("", 0));
    // A folder that cannot be asked reports 0 bytes, which the reserve then turns into a refusal
    // even for a need of 0.
    EXPECT_EQ(HFile::GetFreeBytes("/no/such/folder"), 0u);
    EXPECT_FALSE(HFile::HasFreeSpace("/no/such/folder", 0));
}

// Only the forward slash separates names here, so "a\\b" is one file name and AppendSlash still
// adds a slash after a backslash. GetParentDir gives nothing for "/a", where the only slash is the
// first character, and GetDirPart returns the whole text when there is no slash.
TEST(HFileTest, PathTextRules) {
    struct Case {
        const char* what;
        std::string got, want;
    } cases[] = {
        {"AppendSlash empty", HFile::AppendSlash(""), ""},
        {"AppendSlash backslash", HFile::AppendSlash("a\\"), "a\\/"},
        {"AppendSlash done", HFile::AppendSlash("a/"), "a/"},
        {"ToSlashPath", HFile::ToSlashPath("C:\\a\\b"), "C:/a/b"},
        {"GetParentDir trailing", HFile::GetParentDir("C:/a/b//"), "C:/a/"},
        {"GetParentDir first char", HFile::GetParentDir("/a"), ""},
        {"GetParentDir none", HFile::GetParentDir("abc"), ""},
        {"GetParentDir backslash is a name", HFile::GetParentDir("/x/a\\b"), "/x/"},
        {"GetDirPart", HFile::GetDirPart("/x/y/z.txt"), "/x/y"},
        {"GetDirPart none", HFile::GetDirPart("z.txt"), "z.txt"},
        {"GetFileName", HFile::GetFileName("/x/y/z.txt"), "z.txt"},
        {"GetFileName backslash", HFile::GetFileName("/x/a\\b"), "a\\b"},
        {"GetLastDirName", HFile::GetLastDirName("/x/y//"), "y"},
        {"GetLastDirName only separators", HFile::GetLastDirName("//"), ""},
        {"GetLastDirName empty", HFile::GetLastDirName(""), ""},
        {"GetNameOrDrive name", HFile::GetNameOrDrive("/x/y"), "y"},
        {"GetNameOrDrive drive", HFile::GetNameOrDrive("C:/"), "C:/"},
        {"GetNameOrDrive folder", HFile::GetNameOrDrive("/x/"), ""},
        {"GetDriveRoot drive", HFile::GetDriveRoot("C:\\x\\y"), "C:"},
        {"GetDriveRoot relative", HFile::GetDriveRoot("x/y"), ""},
        {"GetDriveRoot root", HFile::GetDriveRoot("/"), "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // The dot has to stand after the last slash, so "dir.old/readme" has no extension. A leading
    // dot counts as well, which makes "cfg" the extension of ".cfg", and the letter case is kept.
    struct Ext {
        const char* path;
        const char16_t* ext;
    } exts[] = {{"dir.old/readme", u""}, {"a/.cfg", u"cfg"}, {"a/b.", u""}, {"x.PDF", u"PDF"}, {"a.tar.gz", u"gz"}};
    for (const auto& e : exts) EXPECT_EQ(HFile::GetFileExtFromGbk(e.path), StdString(e.ext)) << e.path;
    // The extension is itself a multi-byte character: E6 96 87 is U+6587. Cutting at the dot must
    // leave its bytes together.
    EXPECT_EQ(HFile::GetFileExtFromUtf8("/d/\xE4\xB8\xAD.\xE6\x96\x87"), StdString(u"\x6587"));
    EXPECT_EQ(HFile::GetFileNameFromUtf8("/d/\xE4\xB8\xAD.txt"), StdString(u"\x4E2D.txt"));
}

TEST(HFileTest, DriveRootOfAnExistingPathIsAMountPoint) {
    TempDir dir;
    std::string root = HFile::GetDriveRoot(dir / "missing/deeper");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root[0], '/');
    EXPECT_TRUE(HFile::IsDirExist(root));
    // The two missing levels do not change the answer, so the lookup has to fall back to the part
    // of the path that exists.
    EXPECT_EQ(HFile::GetDriveRoot(dir.Path()), root);
}

// An empty list accepts every path, even one without an extension. Otherwise a whole entry must
// match in any letter case: "pd" and "df" are parts of "pdf" and are refused, and extra blanks
// around entries do no harm.
TEST(HFileTest, ExtensionList) {
    struct Case {
        const char* path;
        const char16_t* list;
        bool in;
    } cases[] = {
        {"x.pd", u"", true},           {"noext", u"", true},     {"x.PDF", u"pdf", true},     {"x.pd", u"pdf", false},
        {"x.doc", u" pdf doc ", true}, {"noext", u"pdf", false}, {"x.pdf", u"PDF DOC", true}, {"x.df", u"pdf", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HFile::IsExtInList(c.path, c.list), c.in) << c.path;
}

// Runs of digits compare by value and letters without case, so 2 comes before 10 and "a" before
// "B". Ties are then broken to keep the order definite: "x01" goes before "x1" and "A" before "a".
TEST(HFileTest, NaturalOrder) {
    struct Case {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        {u"file2.txt", u"file10.txt", -1},
        {u"a", u"B", -1},
        {u"x01", u"x1", -1},
        {u"x1", u"x01", 1},
        {u"abc", u"abc", 0},
        {u"ab", u"abc", -1},
        {u"9", u"10", -1},
        {u"A", u"a", -1},
    };
    for (const auto& c : cases) {
        int r = HFile::CompareLogical(c.a, c.b);
        // Reduces the result to its sign, since its size is not fixed: 5 gives 1 - 0 = 1, and -3
        // gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << WideToUtf8(c.a) << " " << WideToUtf8(c.b);
    }
}

TEST(HFileTest, CreateDirsMakesEveryMissingLevel) {
    TempDir dir;
    EXPECT_FALSE(HFile::CreateDirs(""));
    EXPECT_TRUE(HFile::CreateDirs(dir / "a/b/c"));
    EXPECT_TRUE(HFile::IsDirExist(dir / "a/b/c"));
    EXPECT_TRUE(HFile::CreateDirs(dir / "a/b/c/"));
    WriteAll(dir / "file", "x");
    // A plain file stands where a folder is needed, so no level can be made below it.
    EXPECT_FALSE(HFile::CreateDirs(dir / "file/sub"));
    EXPECT_FALSE(HFile::IsDirExist(""));
    EXPECT_FALSE(HFile::IsDirExist(dir / "file"));
    EXPECT_TRUE(HFile::IsFileExist(dir / "file"));
    EXPECT_FALSE(HFile::IsFileExist(dir.Path()));
    EXPECT_EQ(HFile::GetFileSize(dir / "file"), 1);
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(HFile::GetFileSize(dir / "none"), -1);
    EXPECT_GT(HFile::GetFileWriteTime(dir / "file"), 0);
    EXPECT_EQ(HFile::GetFileWriteTime(dir / "none"), 0);
    EXPECT_EQ(HFile::GetExistingParentDir(dir / "file"), dir.Slash());
    // The path itself must exist, not just its parent: the folder is there, yet the result is
    // empty.
    EXPECT_EQ(HFile::GetExistingParentDir(dir / "none"), "");
}

// A descriptor's stamp is that of the file it reads, whatever its path names
// later.
TEST(HFileTest, DescriptorStampIsThatOfItsFile) {
    TempDir dir;
    const std::string path = dir / "file";
    WriteAll(path, "old");
    // Opened before the file is replaced, so the descriptor stays bound to the old file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    HFile::FileStamp byPath, byDescriptor;
    ASSERT_TRUE(HFile::GetFileStamp(path, byPath));
    ASSERT_TRUE(HFile::GetFileStamp(fd, byDescriptor));
    EXPECT_TRUE(byPath == byDescriptor);
    WriteAll(dir / "new", "newer");
    // The rename gives the path to the new file in one step, while the old one lives on through
    // the open descriptor. The lengths, 3 and 5 bytes, differ too.
    ASSERT_EQ(rename((dir / "new").c_str(), path.c_str()), 0);
    HFile::FileStamp replaced, still;
    ASSERT_TRUE(HFile::GetFileStamp(path, replaced));
    ASSERT_TRUE(HFile::GetFileStamp(fd, still));
    EXPECT_FALSE(replaced == still);
    EXPECT_TRUE(still == byDescriptor);
    close(fd);
    // Only regular files have a stamp.
    EXPECT_FALSE(HFile::GetFileStamp(-1, still));
    const int folder = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The descriptor is valid, so the refusal here comes from the kind of entry and not from a bad
    // number as with -1.
    EXPECT_FALSE(HFile::GetFileStamp(folder, still));
    close(folder);
}

// Folders come first and end in a slash, then files follow, each group in natural order without
// regard to case. That puts "a.txt" before "B.txt" and "file2.txt" before "file10.txt".
TEST(HFileTest, ListDirOrderAndFilters) {
    TempDir dir;
    for (const char* f : {"file10.txt", "file2.txt", "B.txt", "a.txt", ".hidden.txt", "c.doc"}) WriteAll(dir / f, "x");
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "Sub2");
    fs::create_directories(dir / ".git");
    std::string d = dir.Slash();
    std::vector<std::string> want = {d + "sub/",  d + "Sub2/",     d + "a.txt",     d + "B.txt",
                                     d + "c.doc", d + "file2.txt", d + "file10.txt"};
    EXPECT_EQ(HFile::ListDir(dir.Path(), false, false, u""), want);
    // The extension filter applies to files alone, so both folders stay and just "c.doc" goes.
    want = {d + "sub/", d + "Sub2/", d + "a.txt", d + "B.txt", d + "file2.txt", d + "file10.txt"};
    EXPECT_EQ(HFile::ListDir(d, false, false, u"txt"), want);
    auto all = HFile::ListDir(d, true, true, u"txt");
    // With both flags set the dot entries join in: three folders and five txt files make 8. The
    // first file is then at index 3, and this check guards the indexing below.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], d + ".git/");
    EXPECT_EQ(all[3], d + ".hidden.txt");
    EXPECT_TRUE(HFile::ListDir(dir / "none", false, false, u"").empty());
    EXPECT_TRUE(HFile::ListDir("", false, false, u"").empty());
    // By name "a.txt" would come first, so the closing slash that marks a folder decides. Swapping
    // the arguments must give false, as a sort needs a strict order.
    EXPECT_TRUE(HFile::ComparePaths(d + "sub/", d + "a.txt"));
    EXPECT_FALSE(HFile::ComparePaths(d + "a.txt", d + "sub/"));
}

TEST(HFileTest, TreesCopyCountAndDeleteWithoutFollowingLinks) {
    TempDir dir, outside;
    WriteAll(outside / "keep.txt", "keep");
    fs::create_directories(dir / "src/a/b");
    WriteAll(dir / "src/one.txt", "1");
    WriteAll(dir / "src/a/two.txt", "22");
    WriteAll(dir / "src/a/b/three.txt", "333");
    WriteAll(dir / "src/.dot", "4");
    // The link leads out of the tree and is there for all three operations: counting takes it as
    // one entry, copying makes a new link, and deleting must leave its target alone.
    fs::create_directory_symlink(outside.Path(), dir / "src/a/link");

    EXPECT_EQ(HFile::CountFiles(dir / "src"), 5);  // the link counts as an entry, its target is not walked
    EXPECT_EQ(HFile::CountFiles(""), 0);
    EXPECT_EQ(HFile::CountFiles(dir / "src/one.txt"), 0);

    EXPECT_TRUE(HFile::CopyDir(dir / "src/", dir / "copy/"));
    EXPECT_EQ(ReadAll(dir / "copy/a/b/three.txt"), "333");
    EXPECT_EQ(ReadAll(dir / "copy/.dot"), "4");
    EXPECT_TRUE(fs::is_symlink(dir / "copy/a/link"));
    EXPECT_EQ(fs::read_symlink(dir / "copy/a/link"), outside.Path());
    // A read-only target is replaced.
    WriteAll(dir / "src/one.txt", "new");
    // An ordinary user cannot open a file of mode 0444 for writing, so the copy has to get past
    // the mode of the target.
    chmod((dir / "copy/one.txt").c_str(), 0444);
    // The target tree is already complete this time, so existing folders and the existing link
    // must not make the copy fail.
    EXPECT_TRUE(HFile::CopyDir(dir / "src/", dir / "copy/"));
    EXPECT_EQ(ReadAll(dir / "copy/one.txt"), "new");
    EXPECT_FALSE(HFile::CopyDir("", dir / "x/"));
    EXPECT_FALSE(HFile::CopyDir(dir / "none/", dir / "x/"));

    EXPECT_FALSE(HFile::IsDirEmpty(dir / "src"));
    EXPECT_TRUE(HFile::DeleteDir(dir / "src"));
    EXPECT_FALSE(fs::exists(dir / "src"));
    // The outside file must outlive the deletion of the tree that linked to its folder.
    EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep");
    EXPECT_FALSE(HFile::DeleteDir(dir / "src"));
    EXPECT_FALSE(HFile::DeleteDir(""));

    fs::create_directories(dir / "empty");
    EXPECT_TRUE(HFile::IsDirEmpty(dir / "empty"));
    // Paths with nothing to list, empty or missing, count as empty folders. A true result
    // therefore does not prove that the folder exists.
    EXPECT_TRUE(HFile::IsDirEmpty(""));
    EXPECT_TRUE(HFile::IsDirEmpty(dir / "none"));
    WriteAll(dir / "empty/.h", "");
    EXPECT_FALSE(HFile::IsDirEmpty(dir / "empty"));
}

TEST(HFileTest, CopyFile) {
    TempDir dir;
    std::string big(200000, '\0');
    // The pattern repeats every 256 bytes and takes in every byte value, zero included, so a copy
    // that treated the data as text would be caught. The length is no multiple of 4096, so the
    // last block is a partial one.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteAll(dir / "a", big);
    EXPECT_TRUE(HFile::CopyFile(dir / "a", dir / "b"));
    EXPECT_EQ(ReadAll(dir / "b"), big);
    // Opening the target for writing would cut the source to nothing before it was read, so this
    // case has to be noticed first.
    EXPECT_TRUE(HFile::CopyFile(dir / "a", dir / "a"));  // onto itself: left whole
    EXPECT_EQ(ReadAll(dir / "a"), big);
    EXPECT_FALSE(HFile::CopyFile(dir / "none", dir / "c"));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "c"));
    EXPECT_FALSE(HFile::CopyFile(dir / "a", dir / "no/such/dir/c"));
    EXPECT_FALSE(HFile::CopyFile(dir.Path(), dir / "d"));  // reading a folder fails
}

TEST(HFileTest, StreamReadsLinesOfAtMost4095Bytes) {
    TempDir dir;
    std::string line(5000, 'x');
    WriteAll(dir / "t", line + "\n\xE4\xB8\xAD\n");
    HFile f;
    StdString out;
    // No file is open yet, so each of the three calls must report failure: false, 0 bytes and
    // false.
    EXPECT_FALSE(f.ReadLine(out));
    EXPECT_EQ(f.WriteString(u"x"), 0u);
    EXPECT_FALSE(f.Close());
    ASSERT_TRUE(f.Open(dir / "t", "r"));
    ASSERT_TRUE(f.ReadLine(out));
    EXPECT_EQ(out.Length(), 4095);
    ASSERT_TRUE(f.ReadLine(out));
    // The long line comes in two pieces: 5000 - 4095 = 905 characters remain, and the newline is
    // kept as a sign that the line has ended.
    EXPECT_EQ(out, StdString(std::u16string(905, u'x') + u"\n"));
    ASSERT_TRUE(f.ReadLine(out));
    EXPECT_EQ(out, StdString(u"\x4E2D\n"));
    EXPECT_FALSE(f.ReadLine(out));
    // At the end of the file the output is cleared, so the previous line cannot be taken for a new
    // one.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());

    ASSERT_TRUE(f.Open(dir / "w", "w"));
    // The count is in UTF-8 bytes, 3 for U+4E2D and 1 for "a", not in the 2 characters passed. The
    // literal is split because a hex escape takes every hex digit after it and would swallow the
    // "a".
    EXPECT_EQ(f.WriteString(u"\x4E2D"
                            u"a"),
              4u);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadAll(dir / "w"),
              "\xE4\xB8\xAD"
              "a");
    EXPECT_FALSE(f.Open(dir / "none", "r"));

    char buf[8];
    EXPECT_EQ(HFile::ReadToBuffer(dir / "w", buf, sizeof buf), 4u);
    EXPECT_EQ(HFile::ReadToBuffer(dir / "none", buf, sizeof buf), 0u);
}

TEST(HFileTest, Utf8FileAndConvertibleText) {
    TempDir dir;
    WriteAll(dir / "u", "ab\xE4\xB8\xAD");
    // D6 opens a two-byte UTF-8 sequence, but D0 cannot continue one, so this text is not UTF-8.
    WriteAll(dir / "g", "ab\xD6\xD0\xCE\xC4");
    WriteAll(dir / "z", std::string("ab\0\xD6\xD0", 5));  // only the part before the zero counts
    EXPECT_TRUE(HFile::IsUtf8File(dir / "u"));
    EXPECT_FALSE(HFile::IsUtf8File(dir / "g"));
    EXPECT_TRUE(HFile::IsUtf8File(dir / "z"));
    EXPECT_FALSE(HFile::IsUtf8File(dir / "none"));

    EXPECT_TRUE(CanConvertToGbk(u"abc\x4E2D"));
    // A full surrogate pair passes. A high half at the end of the text or a low half with none
    // before it is refused.
    EXPECT_TRUE(CanConvertToGbk(u"\xD83D\xDE00"));
    EXPECT_FALSE(CanConvertToGbk(StdString(std::u16string(1, u'\xD83D'))));
    EXPECT_FALSE(CanConvertToGbk(StdString(std::u16string(1, u'\xDE00') + u"a")));
}

TEST(HFileTest, TempDirFollowsTmpdir) {
    ScopedEnv tmpdir("TMPDIR", "/var/tmp");
    EXPECT_EQ(HFile::GetTempDir(), "/var/tmp/");
    tmpdir.Set("relative");
    // A relative TMPDIR is ignored in favour of "/tmp/", as the result must not depend on the
    // working folder.
    EXPECT_EQ(HFile::GetTempDir(), "/tmp/");
}

TEST(HFileChooseFolder, ChosenFolderIsCheckedAndMadeAbsolute) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    plat::ScriptedDesktopDialog dialog;
    // The dialog is a local object reached through a global pointer, so the pointer has to be
    // cleared before the test ends.
    plat::SetDesktopDialog(&dialog);
    // The three answers are used up in this order, one for each ChooseFolder call below.
    dialog.PushFolder(dir / "sub/../sub");
    dialog.PushFolder(dir / "missing");
    dialog.PushFolder("");  // cancelled
    // The expected path is made canonical, as the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(HFile::ChooseFolder(0, u"Choose", SysToWide(dir.Path())),
              SysToWide(std::filesystem::canonical(dir / "sub").string()));
    // A folder that does not exist gives the same empty result as the cancelled dialog after it,
    // so a caller has one case to handle.
    EXPECT_TRUE(HFile::ChooseFolder(0, u"Choose", u"").IsEmpty());
    EXPECT_TRUE(HFile::ChooseFolder(0, u"Choose", u"").IsEmpty());
    EXPECT_EQ(dialog.FolderRequests().front(), dir.Path());
    plat::SetDesktopDialog(nullptr);
}
