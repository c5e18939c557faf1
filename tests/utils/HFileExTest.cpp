/*
 * Checks the HFileEx helpers against real temporary folders and fixed text tables. The path rules
 * are pure text and need no disk, while naming, deleting, writing and listing first build a small
 * tree and then compare both the returned value and what is left on disk. The drive and data
 * folder checks depend on process state, namely environment variables and the free space probe, so
 * a test that changes these has to put them back before the next one runs.
 */
#include "utils/HFileEx.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

// The array initialiser makes the calls, so all results exist before the loop compares them.
// Folder forms gain a closing slash, but ToWindowsDirPath leaves the relative "a/b" as it is.
// ResolvePath drops a ".." that would climb above the start: "a/../../x" goes to "a", then
// nothing, then stays at nothing and ends as "x".
TEST(HFileExTest, PathNormalisation) {
    struct Case {
        const char* what;
        std::string got, want;
    } cases[] = {
        {"Normalize backslashes", HFileEx::NormalizeDirPath("C:\\a\\\\b"), "C:/a/b/"},
        {"Normalize empty", HFileEx::NormalizeDirPath(""), ""},
        {"Normalize linux", HFileEx::NormalizeDirPath("/x//y"), "/x/y/"},
        {"Collapse", HFileEx::CollapseSlashes("a\\\\b///c/"), "a/b/c/"},
        {"WindowsDir drive", HFileEx::ToWindowsDirPath("C:/a//b"), "C:/a/b/"},
        {"WindowsDir relative", HFileEx::ToWindowsDirPath("a/b"), "a/b"},
        {"WindowsDir linux", HFileEx::ToWindowsDirPath("/a//b"), "/a/b/"},
        {"Windows drive", HFileEx::ToWindowsPath("C:\\a//b"), "C:/a/b"},
        {"Windows relative", HFileEx::ToWindowsPath("a//b"), "a//b"},
        {"Windows empty", HFileEx::ToWindowsPath(""), ""},
        {"Resolve dotdot", HFileEx::ResolvePath("a/b/../c"), "a/c"},
        {"Resolve leading dotdot", HFileEx::ResolvePath("../x"), "x"},
        {"Resolve above start", HFileEx::ResolvePath("a/../../x"), "x"},
        {"Resolve dot and double", HFileEx::ResolvePath("C:/a/./b//c"), "C:/a/b/c"},
        {"Resolve leading dot", HFileEx::ResolvePath("././x/./y"), "x/y"},
        {"Resolve absolute", HFileEx::ResolvePath("/a/b/../../c"), "/c"},
        {"Resolve stays at root", HFileEx::ResolvePath("/../../etc/passwd"), "/etc/passwd"},
        {"Resolve stays at drive", HFileEx::ResolvePath("C:/../x"), "C:/x"},
        {"Resolve windows form", HFileEx::ResolvePath("d:\\a\\..\\b"), "d:/b"},
        {"Invalid chars", HFileEx::RemoveInvalidNameChars("a:b*c?.txt"), "abc.txt"},
        {"Invalid only", HFileEx::RemoveInvalidNameChars("\\/:*?\"<>|"), ""},
        {"Parent", HFileEx::GetParentDir("C:/a/b//"), "C:/a/"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(HFileEx::NormalizeDirPath(StdString(u"C:\\\x4E2D")), StdString(u"C:/\x4E2D/"));
    EXPECT_EQ(HFileEx::ToWindowsPath(StdString(u"/a//b")), StdString(u"/a/b"));

    // A drive mark counts wherever it stands, so "rel/a:/b" is expected to be absolute. A path of
    // two leading backslashes has neither a drive mark nor a leading forward slash and is expected
    // not to be.
    struct Abs {
        const char* path;
        bool abs;
    } abs[] = {{"C:\\x", true}, {"x:/y", true}, {"rel/a:/b", true}, {"\\\\server\\share", false},
               {"/usr", true},  {"rel", false}, {"", false}};
    for (const auto& a : abs) EXPECT_EQ(HFileEx::IsAbsolutePath(a.path), a.abs) << a.path;
    EXPECT_TRUE(HFileEx::IsAbsolutePath(StdString(u"/x")));
}

// The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar(1).gz", and at the
// very end when the name has no dot. The folder may be passed with or without its closing slash.
TEST(HFileExTest, UniqueFileNames) {
    TempDir dir;
    std::string d = dir.Slash();
    EXPECT_EQ(HFileEx::GetUniqueFileName(dir.Path(), "r.txt"), d + "r.txt");
    WriteAll(d + "r.txt", "");
    WriteAll(d + "r(1).txt", "");
    // "r.txt" and "r(1).txt" are both taken by now, so counting from 1 stops at 2.
    EXPECT_EQ(HFileEx::GetUniqueFileName(dir.Path(), "r.txt"), d + "r(2).txt");
    WriteAll(d + "archive.tar.gz", "");
    EXPECT_EQ(HFileEx::GetUniqueFileName(d, "archive.tar.gz"), d + "archive.tar(1).gz");
    WriteAll(d + "noext", "");
    EXPECT_EQ(HFileEx::GetUniqueFileName(d, "noext"), d + "noext(1)");
    // Only files count as taken.
    fs::create_directories(d + "folder");
    EXPECT_EQ(HFileEx::GetUniqueFileName(d, "folder"), d + "folder");
    EXPECT_EQ(HFileEx::GetUniqueSiblingPath(d + "r.txt"), d + "r(2).txt");
    // The closing slash is dropped before the name is split off. As a folder does not count as
    // taken, the same name comes back without a number.
    EXPECT_EQ(HFileEx::GetUniqueSiblingPath(d + "folder/"), d + "folder");
}

TEST(HFileExTest, DeletePath) {
    TempDir dir, outside;
    WriteAll(outside / "keep", "k");
    EXPECT_FALSE(HFileEx::DeletePath(dir / "none"));
    EXPECT_FALSE(HFileEx::DeletePath(""));
    WriteAll(dir / "f", "x");
    EXPECT_TRUE(HFileEx::DeletePath(dir / "f"));
    EXPECT_FALSE(HFileEx::IsPathExist(dir / "f"));
    fs::create_directories(dir / "t/u");
    WriteAll(dir / "t/u/x", "x");
    EXPECT_TRUE(HFileEx::IsPathExist(dir / "t"));
    EXPECT_TRUE(HFileEx::DeletePath(dir / "t"));
    EXPECT_FALSE(fs::exists(dir / "t"));
    // Deleting the link must remove the link alone. A recursive delete that walked through it
    // would empty the other folder, which the check of "keep" would show.
    fs::create_directory_symlink(outside.Path(), dir / "link");
    EXPECT_TRUE(HFileEx::DeletePath(dir / "link"));
    EXPECT_EQ(ReadAll(outside / "keep"), "k");
}

TEST(HFileExTest, WriteFileCreatesFoldersAndReplacesWhole) {
    LogCapture log;
    TempDir dir;
    std::string path = dir / "a/b/c.txt";
    EXPECT_TRUE(HFileEx::WriteFile(path, "12345", 5));
    EXPECT_EQ(ReadAll(path), "12345");
    // The explicit length keeps the zero byte inside the string, and the text write stops there,
    // leaving two bytes. The file held "12345" before, so writing over it without cutting it would
    // leave "ab345".
    EXPECT_TRUE(HFileEx::WriteTextFile(path, std::string("ab\0cd", 5)));
    EXPECT_EQ(ReadAll(path), "ab");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator()), 1);  // no temporaries left
    EXPECT_FALSE(log.Contains("write file error"));

    // A folder in the way: the write fails, is logged, and the folder stays.
    fs::create_directories(dir / "busy/inner");
    EXPECT_FALSE(HFileEx::WriteTextFile(dir / "busy", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "busy/inner"));
    auto lines = log.Lines();
    // Stops the test here if nothing was logged, since lines[0] is read next. One line in all also
    // means that the two good writes above added none.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[Warning] [src/utils/HFileEx]"), std::string::npos) << lines[0];
    // The slash operator binds tighter than +, so the path is built first and then put between the
    // brackets.
    EXPECT_NE(lines[0].find("} write file error:[" + dir / "busy" + "]"), std::string::npos) << lines[0];
}

TEST(HFileExTest, WriteTestAndDrives) {
    TempDir dir;
    EXPECT_FALSE(HFileEx::IsReadOnlyDir(dir.Path()));
    // A missing folder cannot take a file and so counts as read-only, while the path of a plain
    // file does not.
    EXPECT_TRUE(HFileEx::IsReadOnlyDir(dir / "missing"));
    WriteAll(dir / "file", "");
    EXPECT_FALSE(HFileEx::IsReadOnlyDir(dir / "file"));
    // The single entry is "file" itself, so trying out the folder has left no test file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    std::string best = HFileEx::GetLargestFreeDrive();
    // The answer depends on the machine, so its form is checked and not its value. back() on an
    // empty string is undefined, hence the assertion that stops the test.
    ASSERT_FALSE(best.empty());
    EXPECT_EQ(best.back(), '/');
    EXPECT_TRUE(HFile::IsDirExist(best));
}

TEST(HFileExTest, TheDrivesOfTheDefaultsAreWritableLocalDisks) {
    // Lines as /proc/self/mountinfo has them: the mount point is the fifth
    // field (octal escapes), the options the sixth, the type and source
    // after " - ".
    const std::string mountinfo =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "22 21 0:5 / /proc rw,nosuid - proc proc rw\n"
        "23 21 0:25 / /tmp rw - tmpfs tmpfs rw\n"
        "24 21 8:17 / /srv/big\\040disk rw,noatime shared:5 master:2 - xfs /dev/sdb1 rw\n"
        "25 21 8:33 / /media/cd ro,relatime - iso9660 /dev/sr0 ro\n"
        "26 21 0:40 / /net/share rw - nfs4 server:/export rw\n"
        "27 21 0:41 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
        "28 21 8:1 /var /var rw - ext4 /dev/sda1 rw\n"
        "29 21 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "broken line\n";
    // The memory, process, network and read-only mounts drop out, the second "/" is merged with
    // the first, and the broken line is skipped. \040 is octal for 32, a space. The rows carry
    // none, one or two optional fields before " - ", so the type cannot be found by a fixed
    // position.
    EXPECT_EQ(HFileEx::ListLocalDiskMounts(mountinfo), (std::vector<std::string>{"/", "/srv/big disk/", "/var/"}));
    EXPECT_TRUE(HFileEx::ListLocalDiskMounts("").empty());

    // The home folder stands when it has the most room or ties.
    TempDir home;
    ScopedEnv env("HOME", home.Path().c_str());
    // Every path but "/" reports 1073741824 bytes, so other disks can at best tie with the home
    // folder.
    HFile::SetFreeBytesProbe([](const std::string& path) -> uint64_t { return path == "/" ? 1 : 1u << 30; });
    EXPECT_EQ(HFileEx::GetLargestFreeDrive(), home.Slash());
    // On the file system of "/" the home folder is that file system's
    // place, however the free space changes between two looks.
    struct stat homeStat {}, rootStat {};
    if (stat(home.Path().c_str(), &homeStat) == 0 && stat("/", &rootStat) == 0 && homeStat.st_dev == rootStat.st_dev) {
        // Now "/" claims 2147483648 bytes against 1 for home, yet home must still win because both
        // lie on one file system.
        HFile::SetFreeBytesProbe([](const std::string& path) -> uint64_t { return path == "/" ? 1u << 31 : 1; });
        EXPECT_EQ(HFileEx::GetLargestFreeDrive(), home.Slash());
    }
    // The probe is set through a static call and outlives this test, so it is cleared for those
    // that follow. The checks above do not return early, so this line is reached even when one
    // fails.
    HFile::SetFreeBytesProbe(nullptr);
}

TEST(HFileExTest, AppDataFollowsXdg) {
    ScopedEnv data("XDG_DATA_HOME", "/x//data"), home("HOME", nullptr);
    EXPECT_EQ(HFileEx::GetAppDataDir(), "/x/data/");
    data.Set("relative");
    home.Set("/home/u");
    // A relative XDG_DATA_HOME is ignored and the path is built from HOME.
    EXPECT_EQ(HFileEx::GetAppDataDir(), "/home/u/.local/share/");
    data.Set(nullptr);
    home.Set(nullptr);
    EXPECT_EQ(HFileEx::GetAppDataDir(), "");
}

TEST(HFileExTest, ListingsAndEnsureDir) {
    TempDir dir;
    std::string d = dir.Slash();
    fs::create_directories(d + "s10");
    fs::create_directories(d + "s9");
    fs::create_directories(d + ".hid");
    WriteAll(d + "b.pdf", "");
    WriteAll(d + "a.doc", "");
    // Digits compare by value, so s9 comes before s10, which plain text order would reverse. The
    // dot folder is left out.
    EXPECT_EQ(HFileEx::ListSubDirs(d, u""), (std::vector<std::string>{d + "s9/", d + "s10/"}));
    EXPECT_EQ(HFileEx::ListFiles(d, u""), (std::vector<std::string>{d + "a.doc", d + "b.pdf"}));
    EXPECT_EQ(HFileEx::ListFiles(d, u"pdf"), (std::vector<std::string>{d + "b.pdf"}));

    StdString path = SysToWide(d) + u"new/\x4E2D";
    // Both missing levels are made in one call, and the path comes back as given, with no slash
    // added.
    StdString back = HFileEx::EnsureDir(path);
    EXPECT_EQ(back, path);
    // E4 B8 AD is the UTF-8 form of U+4E2D, so this also checks the encoding of the name on disk.
    EXPECT_TRUE(HFile::IsDirExist(d + "new/\xE4\xB8\xAD"));
}
