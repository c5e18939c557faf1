// The backup of the installed version, read back with the archive reader:
// what the backup section selects, the archive's name for the version, a
// second backup in place of the first, and a failed one that keeps it.
#include <gtest/gtest.h>

#include <algorithm>

#include "KeldoVersion/src/DlgBackup.h"
#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "desktop/ListeningWindow.h"
#include "platform/ZipFile.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

class VersionBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_inst.Write("KeldoVell", "shell", 0755);
        m_inst.Write("readme.txt", "read me");
        m_inst.Write("plugins/desktop/libDeskPlug.so", "desk plug");
        m_inst.Write("plugins/desktop/sysconfig/desktop_sysconfig.xml", "<items/>");
        m_inst.Write("pluginsextra/x.txt", "beside plugins");
        m_inst.Write("userdata/notes.db", "notes");
    }

    // The archive's entry names, and the content of each file entry.
    std::map<std::string, std::string> Archive(const std::string& name) {
        std::map<std::string, std::string> entries;
        ZipFile zip;
        if (!zip.Open(m_inst.Root() + "old_version/backup/" + name)) return {{"(no archive)", name}};
        for (const std::string& entry : zip.GetItemNames()) {
            std::string data;
            if (entry.back() != '/') zip.UnzipToMemory(entry, data);
            entries[entry] = data;
        }
        return entries;
    }

    bool Backup() {
        m_inst.Use(m_inst.Root());
        return DlgBackup::BackupCurrentVersion(m_window);
    }

    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
    DlgMain m_window;
};

TEST_F(VersionBackupTest, WithoutAFileListOnlyTheTopLevelFilesAreKept) {
    ASSERT_TRUE(Backup());
    EXPECT_EQ(Archive("V1.0.zip"),
              (std::map<std::string, std::string>{{"KeldoVell", "shell"},
                                                  {"config.xml", m_inst.Read("config.xml")},
                                                  {"readme.txt", "read me"}}));
    // One step per file, all done.
    EXPECT_EQ(m_window.GetTotalSteps(), 3);
    EXPECT_EQ(m_window.GetShownPercent(), 100);
    EXPECT_TRUE(m_log.Contains("SoftUpdate: backup current version successfully"));
}

TEST_F(VersionBackupTest, ABackupEntrySelectsTheTopLevelFoldersItNamesAndNothingInsideOne) {
    struct Case {
        const char* entries;
        std::vector<std::string> folders;
    } cases[] = {
        // A folder entry, with or without "/", selects the folder, and the
        // folders whose names begin with it.
        {"plugins\n", {"pluginsextra/", "plugins/"}},
        {"plugins/\nuserdata\n", {"plugins/", "userdata/"}},
        // Something inside a folder selects nothing.
        {"plugins/desktop\nuserdata/notes.db\n", {}},
        // Entries that do not exist are dropped.
        {"nothing-here\n", {}},
    };
    for (const Case& c : cases) {
        m_inst.Write("appearance/filelist.ini", std::string("[backup]\n") + c.entries);
        ASSERT_TRUE(Backup()) << c.entries;
        std::vector<std::string> folders;
        for (const auto& [entry, data] : Archive("V1.0.zip"))
            if (entry.back() == '/' && entry.find('/') == entry.size() - 1) folders.push_back(entry);
        std::vector<std::string> expected = c.folders;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folders, expected) << c.entries;
    }
    m_inst.Write("appearance/filelist.ini", "[backup]\nplugins\n");
    ASSERT_TRUE(Backup());
    const auto entries = Archive("V1.0.zip");
    EXPECT_EQ(entries.at("plugins/desktop/libDeskPlug.so"), "desk plug");
    EXPECT_EQ(entries.at("plugins/desktop/sysconfig/desktop_sysconfig.xml"), "<items/>");
    // The file list itself lies below a folder that is not selected.
    EXPECT_EQ(entries.count("appearance/filelist.ini"), 0u);
}

TEST_F(VersionBackupTest, AVersionTextWithSeparatorsGivesItsEncodedName) {
    m_inst.SetStatus("V1.0/SP1:x", "1", "KeldoVersion");
    ASSERT_TRUE(Backup());
    EXPECT_TRUE(fs::exists(m_inst.Root() + "old_version/backup/V1.0%2FSP1%3Ax.zip"));
    EXPECT_EQ(Archive("V1.0%2FSP1%3Ax.zip").count("readme.txt"), 1u);
    // No version: the archive ".zip".
    m_inst.Write("appearance/upgrade.xml", "<upgrade><update status=\"1\" exepath=\"KeldoVersion\"/></upgrade>");
    ASSERT_TRUE(Backup());
    EXPECT_TRUE(fs::exists(m_inst.Root() + "old_version/backup/.zip"));
}

TEST_F(VersionBackupTest, ASecondBackupReplacesTheFirstAndAFailedOneKeepsIt) {
    ASSERT_TRUE(Backup());
    m_inst.Write("readme.txt", "read me again");
    m_inst.Write("new.txt", "new");
    ASSERT_TRUE(Backup());
    auto entries = Archive("V1.0.zip");
    EXPECT_EQ(entries.at("readme.txt"), "read me again");
    EXPECT_EQ(entries.at("new.txt"), "new");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_inst.Root() + "old_version/backup")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"V1.0.zip"});

    // An archive that cannot be written leaves the earlier one as it was.
    m_inst.Write("readme.txt", "a third text");
    {
        ReadOnlyFolder locked(m_inst.Root() + "old_version/backup");
        ASSERT_TRUE(locked.Ok());
        EXPECT_FALSE(Backup());
    }
    EXPECT_TRUE(m_log.Contains("SoftUpdate: cannot create zip file"));
    EXPECT_EQ(Archive("V1.0.zip").at("readme.txt"), "read me again");
    names.clear();
    for (const auto& e : fs::directory_iterator(m_inst.Root() + "old_version/backup")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"V1.0.zip"});
}

}  // namespace
