// HFile::ResolveUnder: request and package paths confined to their base
// folder, with symbolic links resolved.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include "utils/HFile.h"

namespace {
std::string Real(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

class ResolveUnderTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(base / "sub dir");
        WriteAll(base / "sub dir/f.txt", "f");
        WriteAll(base / "pkg.zip", "zip");
        fs::create_directories(outside.Path());
        WriteAll(outside / "secret.txt", "s");
        fs::create_directory_symlink(base / "sub dir", base / "alias");
        fs::create_directory_symlink(outside.Path(), base / "out");
        fs::create_symlink(outside / "secret.txt", base / "secret.txt");
        fs::create_symlink(base / "gone", base / "dangling");
        root = Real(base.Path());
    }
    TempDir base, outside;
    std::string root;
};
}  // namespace

TEST_F(ResolveUnderTest, NamesThatWouldLeaveOrCannotBeCheckedAreRefused) {
    for (const std::string& relative :
         {std::string(), std::string("/etc/passwd"), std::string("\\etc"), std::string("C:/x"), std::string(".."),
          std::string("sub dir/../../x"), std::string("sub dir\\..\\..\\x"), std::string("a\0b", 3),
          std::string("out/secret.txt"), std::string("out"), std::string("secret.txt"), std::string("dangling"),
          std::string("dangling/x")}) {
        std::string inside = "stale";
        EXPECT_EQ(HFile::ResolveUnder(base.Path(), relative, &inside), "") << relative;
        EXPECT_EQ(inside, "") << relative;
    }
    EXPECT_EQ(HFile::ResolveUnder(base / "missing", "x"), "");
    EXPECT_EQ(HFile::ResolveUnder("", "x"), "");
}

TEST_F(ResolveUnderTest, PathsInsideAreResolved) {
    struct {
        std::string base;
        const char* relative;
        std::string resolved;
        const char* inside;
    } cases[] = {
        {base.Path(), "sub dir/f.txt", root + "/sub dir/f.txt", "sub dir/f.txt"},
        {base.Slash(), "./sub dir//f.txt", root + "/sub dir/f.txt", "sub dir/f.txt"},
        // A link that stays inside names its target.
        {base.Path(), "alias/f.txt", root + "/sub dir/f.txt", "sub dir/f.txt"},
        // Parts that do not exist yet are kept as written.
        {base.Path(), "sub dir/new/g.txt", root + "/sub dir/new/g.txt", "sub dir/new/g.txt"},
        // A name inside a package file.
        {base / "pkg.zip", "js/a.js", root + "/pkg.zip/js/a.js", "js/a.js"},
        {base.Path(), ".", root, ""},
    };
    for (const auto& c : cases) {
        std::string inside = "stale";
        EXPECT_EQ(HFile::ResolveUnder(c.base, c.relative, &inside), c.resolved) << c.relative;
        EXPECT_EQ(inside, c.inside) << c.relative;
    }
}

// The same confinement for a base resolved once by its caller: every part
// of the name is still looked at, links that lead out are refused.
TEST_F(ResolveUnderTest, AResolvedBaseConfinesTheSame) {
    EXPECT_EQ(HFile::ResolveUnderReal(root, "alias/f.txt"), root + "/sub dir/f.txt");
    EXPECT_EQ(HFile::ResolveUnderReal(root, "sub dir/new/g.txt"), root + "/sub dir/new/g.txt");
    for (const char* relative : {"out/secret.txt", "secret.txt", "dangling", "sub dir/../../x"})
        EXPECT_EQ(HFile::ResolveUnderReal(root, relative), "") << relative;
    // A base that is no real path is not taken for one.
    EXPECT_EQ(HFile::ResolveUnderReal("relative/base", "x"), "");
    EXPECT_EQ(HFile::ResolveUnderReal("", "x"), "");
}
