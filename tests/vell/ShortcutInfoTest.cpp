// The desktop shortcut record: the launcher in the desktop folder that the
// user-dirs file names, the bound on the name, a delete of nothing, and the
// registry mark written and deleted under its own key alone.
#include "KeldoVell/src/utils/ShortcutInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopEntry.h"
#include "support/LogCapture.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

// Record gives this key to each ShortcutInfo. Contents lists it between its parent and two probes:
// a key below it and a sibling whose name merely begins the same.
const char16_t* const kMarkKey = u"Software\\Keldo\\KeldoVell\\Shortcut";

// The folders and the registry come from the base VellTestFolders, so they exist before the
// members here and before SetUp fills them.
class ShortcutInfoTest : public ::testing::Test, protected VellTestFolders {
protected:
    void SetUp() override {
        // The folder is not called Desktop, so a launcher found in it shows that the place was
        // read from the user-dirs file and not assumed.
        desktop = home.Slash() + "Schreibtisch";
        fs::create_directories(desktop);
        WriteAll(config / "user-dirs.dirs", "# the user's folders\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        WriteAll(dir / "KeldoVell", "");
    }
    ShortcutInfo Record(const std::string& name) {
        return ShortcutInfo(name, plat::RegRoot::kCurrentUser, kMarkKey, u"1", registry);
    }
    // Every key and value of the store as "key|name=value" lines.
    std::vector<std::string> Contents() const {
        // Only the six keys and three value names below are probed. A test that writes under
        // another key or name must add it here, or the change goes unseen.
        std::vector<std::string> lines;
        for (const char16_t* key : {u"Software", u"Software\\Keldo", u"Software\\Keldo\\KeldoVell", kMarkKey,
                                    u"Software\\Keldo\\KeldoVell\\Shortcut\\Below", u"Software\\Keldo\\KeldoVell\\ShortcutOther"}) {
            // A key without values still gives its own line, so an empty key left behind or
            // created by mistake shows up as a difference.
            if (!registry.KeyExists(plat::RegRoot::kCurrentUser, key)) continue;
            lines.push_back(SysText(key));
            for (const char16_t* name : {u"", u"download", u"v"}) {
                StdString value;
                if (registry.GetString(plat::RegRoot::kCurrentUser, key, name, &value))
                    lines.push_back(SysText(key) + "|" + SysText(name) + "=" + SysText(value));
            }
        }
        return lines;
    }

    LogCapture log;
    std::string desktop;
};

}  // namespace

TEST_F(ShortcutInfoTest, TheLauncherGoesIntoTheDesktopFolderOfTheUserDirsFile) {
    GlobalFun program(Exe() + "KeldoVell", registry);
    ShortcutInfo shortcut = Record("/Keldo Vell.lnk");
    ASSERT_TRUE(shortcut.CreateDesktopShortcut(program));
    const std::string path = desktop + "/Keldo Vell.desktop";
    ASSERT_TRUE(fs::exists(path));
    plat::DesktopEntry entry;
    ASSERT_TRUE(entry.Load(path));
    std::vector<std::string> argv;
    ASSERT_TRUE(entry.GetExecArgv(&argv));
    // The whole path must come back as one argument; a blank in it that split the command line
    // would give a longer vector.
    EXPECT_EQ(argv, std::vector<std::string>{Exe() + "KeldoVell"});
    EXPECT_EQ(entry.Get("Path"), Exe());
    EXPECT_EQ(entry.Get("Comment"), Exe() + "KeldoVell");
    // The Windows form of the name works as well.
    ShortcutInfo backslash = Record("\\Other.lnk");
    ASSERT_TRUE(backslash.CreateDesktopShortcut(program));
    EXPECT_TRUE(fs::exists(desktop + "/Other.desktop"));
    backslash.DeleteDesktopShortcut();
    EXPECT_FALSE(fs::exists(desktop + "/Other.desktop"));
}

TEST_F(ShortcutInfoTest, ANameOf260BytesIsRefusedAndADeleteOfNothingSaysNothing) {
    GlobalFun program(Exe() + "KeldoVell", registry);
    // One slash, 255 letters and the four characters of ".lnk" make 1 + 255 + 4 = 260 bytes.
    const std::string name = "/" + std::string(255, 'k') + ".lnk";
    ASSERT_EQ(name.size(), 260u);
    ShortcutInfo longName = Record(name);
    EXPECT_FALSE(longName.CreateDesktopShortcut(program));
    // The refused name leaves the path empty, so the delete further down runs on a record that has
    // no launcher at all.
    EXPECT_EQ(longName.GetShortcutPath(), "");
    EXPECT_TRUE(fs::is_empty(desktop));

    const std::string before = log.Text();
    Record("/Keldo Vell.lnk").DeleteDesktopShortcut();
    longName.DeleteDesktopShortcut();
    EXPECT_EQ(log.Text(), before);
    EXPECT_TRUE(fs::is_empty(desktop));
}

TEST_F(ShortcutInfoTest, TheMarkChangesTheRegistryOnlyUnderItsKey) {
    // These neighbours must survive: a named and an unnamed value in the parent key, and a sibling
    // key that a delete by name prefix would also hit.
    registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"download", u"/srv/d/");
    registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"", u"mark");
    registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell\\ShortcutOther", u"v", u"x");
    const std::vector<std::string> before = Contents();
    ShortcutInfo shortcut = Record("/Keldo Vell.lnk");
    shortcut.WriteRegistry();
    std::vector<std::string> expected = before;
    // Five lines come first: Software, Software\Keldo, Software\Keldo\KeldoVell and that key's
    // unnamed and download values. The mark's two lines go after them and before ShortcutOther, in
    // the key order of Contents.
    expected.insert(expected.begin() + 5, {"Software\\Keldo\\KeldoVell\\Shortcut", "Software\\Keldo\\KeldoVell\\Shortcut|=1"});
    EXPECT_EQ(Contents(), expected);
    // Deleted with what was put below it.
    registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell\\Shortcut\\Below", u"v", u"y");
    // The list taken before holds no line for Below, so a child key that outlived the delete would
    // break the comparison.
    shortcut.DeleteRegistry();
    EXPECT_EQ(Contents(), before);
    // Nothing to delete: nothing changes.
    shortcut.DeleteRegistry();
    EXPECT_EQ(Contents(), before);
}
