// The shell's registry helpers over a registry store of the test's own:
// a value under a key that does not exist yet, a key tree removed whole,
// the Run value (an autostart entry) removed by its path written with "\"
// or "/", and a path that names nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "utils/RegeditUtils.h"
#include "platform/RegistryStore.h"
#include "shell/ShellTestFolders.h"
#include "support/LogCapture.h"

namespace {

using plat::RegRoot;

// Each test passes the fixture's registry to a RegeditUtils function as its last argument, then
// judges the outcome from outside: through the store's own reads, the raw bytes of its file, the
// log, or the desktop file in the autostart folder. The state a test needs is put in place first
// with SetString or a direct file write, so a failure points at the helper and not at the setup.
const char16_t* const kRun = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegeditUtilsTest : public ::testing::Test, protected ShellTestFolders {};

}  // namespace

TEST_F(RegeditUtilsTest, AValueGoesUnderAKeyMadeWithItsParents) {
    // Without this check the test could pass on a key that was there already, and prove nothing
    // about SetRegValue making it.
    ASSERT_FALSE(registry.KeyExists(RegRoot::kCurrentUser, u"Software\\Keldo"));
    RegeditUtils::SetRegValue(u"Software\\Keldo\\KeldoVell\\New", u"download", u"/home/me/下载", registry);
    StdString value;
    ASSERT_TRUE(registry.GetString(RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell\\New", u"download", &value));
    EXPECT_EQ(value, u"/home/me/下载");
    for (const char16_t* parent : {u"Software", u"Software\\Keldo", u"Software\\Keldo\\KeldoVell"})
        EXPECT_TRUE(registry.KeyExists(RegRoot::kCurrentUser, parent)) << SysText(parent);
    // Stored again: replaced.
    RegeditUtils::SetRegValue(u"Software\\Keldo\\KeldoVell\\New", u"download", u"/srv", registry);
    // The variable still holds the first path here, so only a fresh read of the replaced value can
    // give /srv.
    ASSERT_TRUE(registry.GetString(RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell\\New", u"download", &value));
    EXPECT_EQ(value, u"/srv");
}

TEST_F(RegeditUtilsTest, AKeyThatCannotBeMadeIsLoggedWithItsPlace) {
    // A store that does not parse is never written.
    std::filesystem::create_directories(config.Slash() + "keldo");
    WriteAll(registry.Path(), "not a registry");
    // The capture has to exist before the call whose message it is to hold.
    LogCapture log;
    RegeditUtils::SetRegValue(u"Software\\Keldo\\KeldoVell", u"installpath", u"/opt/keldo", registry);
    // The expected text ends with the blank after the value, so whatever the message adds behind
    // it is left open.
    EXPECT_TRUE(log.Contains("Unable to Set RegValue: [2147483649 Software\\Keldo\\KeldoVell installpath /opt/keldo "))
        << log.Text();
    EXPECT_EQ(ReadAll(registry.Path()), "not a registry");
}

TEST_F(RegeditUtilsTest, DeletingAKeyTreeTakesEverythingBelowIt) {
    // B holds both a value and a subkey, and C lies two levels below A, so removing only A's
    // direct children would not be enough.
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, u"Software\\Keldo\\A\\B\\C", u"v", u"1"));
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, u"Software\\Keldo\\A\\B", u"w", u"2"));
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, u"Software\\Keldo\\A\\Other", u"x", u"3"));
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, u"Software\\Keldo\\Beside", u"y", u"4"));
    RegeditUtils::DeleteRegKeyTree(RegRoot::kCurrentUser, u"Software\\Keldo\\A", registry);
    for (const char16_t* gone : {u"Software\\Keldo\\A", u"Software\\Keldo\\A\\B", u"Software\\Keldo\\A\\B\\C",
                                 u"Software\\Keldo\\A\\Other"})
        EXPECT_FALSE(registry.KeyExists(RegRoot::kCurrentUser, gone)) << SysText(gone);
    // Beside shares the parent Software\Keldo with A; it would be lost if the removal began one
    // level too high.
    EXPECT_TRUE(registry.KeyExists(RegRoot::kCurrentUser, u"Software\\Keldo\\Beside"));
}

TEST_F(RegeditUtilsTest, TheRunValuesPathRemovesTheAutostartEntryWrittenEitherWay) {
    for (const char16_t* path : {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\KeldoVell",
                                 u"SOFTWARE/Microsoft/Windows/CurrentVersion/Run/KeldoVell"}) {
        SCOPED_TRACE(SysText(path));
        // Stored anew in each round, because the round before removed it.
        ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/keldo/KeldoVell\" KeldoStart"));
        ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, kRun, u"Other", u"/usr/bin/other"));
        // Storing the Run value also makes a desktop file; seeing it here gives its absence after
        // the removal a meaning.
        ASSERT_TRUE(std::filesystem::exists(config.Slash() + "autostart/KeldoVell.desktop"));
        // The last part of the path, KeldoVell, names a value under Run and not a key.
        RegeditUtils::DeleteRegKeyTree(RegRoot::kCurrentUser, path, registry);
        StdString command;
        EXPECT_FALSE(registry.GetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", &command));
        EXPECT_FALSE(std::filesystem::exists(config.Slash() + "autostart/KeldoVell.desktop"));
        // Another program's entry stays.
        EXPECT_TRUE(registry.GetString(RegRoot::kCurrentUser, kRun, u"Other", &command));
    }
}

TEST_F(RegeditUtilsTest, APathThatNamesNothingChangesNothing) {
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"download", u"/d"));
    ASSERT_TRUE(registry.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"/opt/keldo/KeldoVell"));
    // Taken after both values are stored, so that any later difference comes from the removals.
    const std::string before = ReadAll(registry.Path());
    // The paths differ in where they fail: a missing child of an existing key, with either
    // separator, a path whose program key does not exist, and a single name with no separator to
    // split at.
    for (const char16_t* path : {u"Software\\Keldo\\KeldoVell\\missing", u"Software\\Nobody\\At\\All", u"alone",
                                 u"Software/Keldo/KeldoVell/missing"})
        RegeditUtils::DeleteRegKeyTree(RegRoot::kCurrentUser, path, registry);
    EXPECT_EQ(ReadAll(registry.Path()), before);
    StdString command;
    // Checked apart from the bytes above, since the autostart entry has a file of its own outside
    // the registry file.
    EXPECT_TRUE(registry.GetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", &command));
}
