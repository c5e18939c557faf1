// The data conversion before the file update: the account library's three
// entries, the xpdf archive, the tool store's icons, the desktop items'
// icons and the large desktop below, at and above its reference version.
#include <gtest/gtest.h>

#include "KeldoVersion/src/DataConversion.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/ZipForge.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// Calls the steps of the DataConversion singleton one at a time on a fixture installation and
// judges each by what is left on disk and by the lines it logs. SetUp points the program state at
// the installation's root, so the singleton works on this installation. Each test then writes the
// files a step looks at, calls the step and looks at the result. Where a table of versions is
// used, the files are written anew for each row, because an earlier row may have deleted them.
class VersionDataConversionTest : public ::testing::Test {
protected:
    void SetUp() override { m_inst.Use(m_inst.Root()); }

    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
};

TEST_F(VersionDataConversionTest, TheProgramFoldersAccountLibraryIsCalledInOrderForTheInstallation) {
    // A software update: the package's library converts the installation's data.
    const std::string program = m_inst.SoftwarePackage("V2.0");
    fs::copy_file(KELDO_TEST_RECORDING_ACCOUNT, program + "libAccountInfo.so");
    // The program folder is now the package's, while the installation stays the same: the library
    // is taken from the package, yet InitResource below must receive the installation's root.
    m_inst.Use(program);
    const std::string record = m_inst.Outside() + "account-calls";
    ScopedEnv env("KELDO_TEST_ACCOUNT_RECORD", record.c_str());
    DataConversion::GetInstance()->ConvertAccountData();
    // Comparing the whole text fixes the order, the number of calls and the argument at once; a
    // repeated or missing call would change it.
    EXPECT_EQ(ReadAll(record), "InitResource " + m_inst.Root() + "\nConvertDataForUpgrade\nOnUserUtilsDestroy\n");

    // Without a library in the program folder: logged, nothing called.
    fs::remove(program + "libAccountInfo.so");
    // The record of the first call has to go, or the check for its absence would find the old
    // file.
    fs::remove(record);
    DataConversion::GetInstance()->ConvertAccountData();
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(m_log.Contains("libAccountInfo.so] failed"));
}

TEST_F(VersionDataConversionTest, XpdfIsDeletedAndUnpackedAgainOnlyFromAnArchiveInsideTheInstallation) {
    // No archive exists yet. The old folder goes all the same, so a missing archive leaves the
    // installation without xpdf.
    m_inst.Write("xpdf/old.txt", "an old xpdf");
    DataConversion::GetInstance()->UnzipXpdf();
    EXPECT_FALSE(m_inst.Has("xpdf"));
    EXPECT_TRUE(m_log.Contains("xpdf.zip[path = " + m_inst.Root() + "xpdf.zip] does not exist."));

    // The good entry comes first and is expected on disk although the call logs a failure: what
    // was unpacked before a refused entry stays.
    ASSERT_TRUE(WriteRawArchive(m_inst.Root() + "xpdf.zip",
                                {{"xpdf/bin/pdftotext", "a tool"}, {"../../escaped", "outside"}, {"/abs", "absolute"}}));
    DataConversion::GetInstance()->UnzipXpdf();
    EXPECT_EQ(m_inst.Read("xpdf/bin/pdftotext"), "a tool");
    EXPECT_FALSE(fs::exists(m_inst.Outside() + "../escaped"));
    EXPECT_FALSE(fs::exists(m_inst.Outside() + "escaped"));
    EXPECT_TRUE(m_log.Contains("Unzip xpdf.zip[path = " + m_inst.Root() + "xpdf.zip] fail"));
}

TEST_F(VersionDataConversionTest, TheToolStoresIconsGoOnlyForItsReferenceVersion) {
    // The second and third rows begin with the reference version, so a comparison of the beginning
    // alone would delete their icons too. Only the equal text may do so.
    struct Case {
        std::string version;
        bool deleted;
    } cases[] = {
        {DataConversion::kToolStoreReferenceVersion, true},
        {std::string(DataConversion::kToolStoreReferenceVersion) + ".1", false},
        {std::string(DataConversion::kToolStoreReferenceVersion) + "beta", false},
        {"0.9", false},
    };
    for (const Case& c : cases) {
        // The first row deletes this folder, so it is made again for each row.
        m_inst.Write("doc_root/toolstore/icon/a.png", "icon");
        m_inst.Write("plugins/toolstore/plugInConfig.xml", Installation::ConfigXml("toolstore", c.version, ""));
        DataConversion::GetInstance()->DeleteIcon();
        EXPECT_EQ(m_inst.Has("doc_root/toolstore/icon"), !c.deleted) << c.version;
    }
    fs::remove(m_inst.Root() + "plugins/toolstore/plugInConfig.xml");
    DataConversion::GetInstance()->DeleteIcon();
    EXPECT_TRUE(m_log.Contains("DeleteIcon, file:[" + m_inst.Root() + "plugins/toolstore/plugInConfig.xml] isn't exist."));
}

TEST_F(VersionDataConversionTest, DesktopItemsTakeTheNewIconsWhereTheUsersIconStillMatches) {
    // The new icons by id. "s3" has no icon to give, and "unknown" has no counterpart among the
    // user's items.
    m_inst.Write("plugins/desktop/sysconfig/desktop_sysconfig.xml",
                 "<desktop><catalog id=\"c1\" icon=\"img/new/Catalog.png\"/>"
                 "<shortcut id=\"s1\" icon=\"img/new/tool.png\"/>"
                 "<shortcut id=\"s2\" icon=\"img/new/other.png\"/>"
                 "<shortcut id=\"s3\"/>"
                 "<shortcut id=\"unknown\" icon=\"img/new/unknown.png\"/></desktop>");
    // "catalog.png" ends "img/new/Catalog.png" once letter case is ignored, and the empty icon of
    // "s1" ends any text, so both change. "mine.png" does not end "img/new/other.png" and stays.
    m_inst.Write("userdata/desktop_config.xml",
                 "<desktop><item id=\"c1\" icon=\"catalog.png\"/><item id=\"s1\" icon=\"\"/>"
                 "<item id=\"s2\" icon=\"mine.png\"/><item id=\"s3\" icon=\"kept.png\"/></desktop>");
    // "old.png" does not end "img/new/tool.png", yet the new icon is expected here: the recently
    // used list is not held to the match that the desktop items need.
    m_inst.Write("userdata/desktop_recently_used.xml", "<recent><item id=\"s1\" icon=\"old.png\"/></recent>");
    DataConversion::GetInstance()->UpdateDesktopIcons();
    const std::string config = m_inst.Read("userdata/desktop_config.xml");
    // The end of the new icon matches the user's (letter case ignored), or
    // the user's is empty.
    EXPECT_NE(config.find("id=\"c1\" icon=\"img/new/Catalog.png\""), std::string::npos) << config;
    EXPECT_NE(config.find("id=\"s1\" icon=\"img/new/tool.png\""), std::string::npos) << config;
    // The user's own icon stays, as does an item without an icon.
    EXPECT_NE(config.find("id=\"s2\" icon=\"mine.png\""), std::string::npos) << config;
    EXPECT_NE(config.find("id=\"s3\" icon=\"kept.png\""), std::string::npos) << config;
    // An id known only to the system configuration must not become a new item of the user.
    EXPECT_EQ(config.find("unknown"), std::string::npos) << config;
    EXPECT_NE(m_inst.Read("userdata/desktop_recently_used.xml").find("icon=\"img/new/tool.png\""), std::string::npos);

    // Without the recently used list nothing makes one.
    fs::remove(m_inst.Root() + "userdata/desktop_recently_used.xml");
    DataConversion::GetInstance()->UpdateDesktopIcons();
    EXPECT_FALSE(m_inst.Has("userdata/desktop_recently_used.xml"));
}

TEST_F(VersionDataConversionTest, ALargeDesktopBelowTheReferenceVersionIsRemoved) {
    const std::string reference = DataConversion::kLargeDesktopReferenceVersion;
    // The reference version is a lower bound here, not an exact match as for the tool store: equal
    // and higher versions stay, and a further part such as ".1" counts as higher.
    struct Case {
        std::string version;
        bool removed;
    } cases[] = {
        {"1.9.9.9", true},
        {reference, false},
        {reference + ".1", false},
        {"3.0.0.0", false},
    };
    for (const Case& c : cases) {
        m_inst.Write("plugins/keldodesktop/KeldoDesktop", "the large desktop", 0755);
        m_inst.Write("plugins/keldodesktop/plugInConfig.xml", Installation::ConfigXml("keldodesktop", c.version, ""));
        DataConversion::GetInstance()->DeleteKeldoDesktop();
        EXPECT_EQ(m_inst.Has("plugins/keldodesktop/KeldoDesktop"), !c.removed) << c.version;
        // The configuration shares the program's fate, so no row may leave one without the other.
        EXPECT_EQ(m_inst.Has("plugins/keldodesktop/plugInConfig.xml"), !c.removed) << c.version;
    }
    // The last row kept the program file, so the step gets as far as reading this configuration,
    // which has no version.
    m_inst.Write("plugins/keldodesktop/plugInConfig.xml", "<plugin name=\"keldodesktop\"/>");
    DataConversion::GetInstance()->DeleteKeldoDesktop();
    EXPECT_TRUE(m_log.Contains("DeleteKeldoDesktop, the version of file:[" + m_inst.Root() +
                               "plugins/keldodesktop/plugInConfig.xml] is null."));
    // Now the configuration is there and the program is not; the logged line must name the
    // program.
    fs::remove(m_inst.Root() + "plugins/keldodesktop/KeldoDesktop");
    DataConversion::GetInstance()->DeleteKeldoDesktop();
    EXPECT_TRUE(m_log.Contains("DeleteKeldoDesktop, file:[" + m_inst.Root() +
                               "plugins/keldodesktop/KeldoDesktop] isn't exist."));
}

}  // namespace
