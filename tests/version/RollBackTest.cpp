// A copy that fails halfway through a software update with plug-in work
// undoes the whole run: the installation is as it was, the pending mark is
// cleared and the failure is reported; a retry in the same process, once
// the destination can be written, goes through.
#include <gtest/gtest.h>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "desktop/ListeningWindow.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

class VersionRollBackTest : public ::testing::Test {
protected:
    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
};

TEST_F(VersionRollBackTest, AFailedCopyUndoesTheWholeRunAndARetryCompletesIt) {
    // The installed version: files before and after the locked folder,
    // plug-ins, obsolete files, old packages and backups.
    m_inst.Write("KeldoVell", "old shell", 0755);
    m_inst.Write("a-first/one.txt", "old one");
    m_inst.Write("z-last/two.txt", "old two");
    m_inst.Write("m-locked/kept.txt", "old locked");
    m_inst.Write("plugins/desktop/libDeskPlug.so", "obsolete");
    m_inst.Write("obsolete.txt", "deleted after a successful update");
    m_inst.InstalledPlugin("p1", "p1", "1.0", {{"lib.txt", "old p1"}});
    m_inst.Write("old_version/V1.5/files/x", "an old package");
    m_inst.Write("old_version/backup/V0.9.zip", "an older backup");
    const std::string program = m_inst.SoftwarePackage("V2.0");
    Put(program + "KeldoVell", "new shell", 0755);
    Put(program + "a-first/one.txt", "new one");
    Put(program + "a-first/new.txt", "a new file");
    Put(program + "b-new/deep/file.txt", "in new folders");
    Put(program + "m-locked/kept.txt", "new locked");
    Put(program + "z-last/two.txt", "new two");
    Put(program + "appearance/upgrade.xml", Installation::StatusXml("V2.0", "1", ""));
    Put(program + "appearance/filelist.ini", "[common]\nKeldoVell\n[delafterupgrade]\nobsolete.txt\n");
    m_inst.PluginPackage("V2.0", "p1", "p1", "2.0", {{"lib.txt", "new p1"}});
    m_inst.PluginPackage("V2.0", "p2", "p2", "1.0", {{"lib.txt", "new p2"}});
    ASSERT_TRUE(m_inst.Sign(program));
    ASSERT_TRUE(m_inst.SignPlugins());

    const std::vector<std::string> leaveOut = {"log", "old_version/backup", "appearance/upgrade.xml"};
    const auto before = TreeState(m_inst.Root(), leaveOut);
    const std::string statusBefore = m_inst.Read("appearance/upgrade.xml");
    m_inst.Use(program);
    DlgMain window;
    {
        ReadOnlyFolder locked(m_inst.Root() + "m-locked");
        ASSERT_TRUE(locked.Ok());
        ASSERT_TRUE(window.BackupPhase());
        EXPECT_FALSE(window.UpdatePhase());
    }
    // Everything is as it was: the plug-ins, the obsolete file, the files
    // copied before the locked folder, the folders made for new files.
    EXPECT_EQ(TreeState(m_inst.Root(), leaveOut), before);
    EXPECT_EQ(m_inst.Read("plugins/p1/lib.txt"), "old p1");
    EXPECT_EQ(m_inst.Read("a-first/one.txt"), "old one");
    EXPECT_FALSE(m_inst.Has("b-new"));
    EXPECT_FALSE(m_inst.Has("old_version/update-journal"));
    // The pending mark is cleared in the installation's own status file.
    EXPECT_EQ(m_inst.Version(), "V1.0");
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_NE(statusBefore, m_inst.Read("appearance/upgrade.xml"));
    // The failure is reported with the file that could not be copied.
    EXPECT_EQ(window.GetFailedFiles(), std::vector<std::string>{"m-locked/kept.txt"});
    EXPECT_EQ(window.GetState(), kStateError);
    const GlobalFun* g = GlobalFun::GetInstance();
    EXPECT_EQ(g->GetErrorReason(), g->GetText(u"upgrade.update.error.reason"));
    EXPECT_EQ(g->GetErrorSuggestion(), StdString(u"Please Update these files manually from path \"")
                                           .Append(SysToWide(program))
                                           .Append(u"\": \r\nm-locked/kept.txt"));
    EXPECT_TRUE(m_log.Contains("SoftUpdate: update files failed"));

    // Retry, with the folder writable again.
    ASSERT_TRUE(window.BackupPhase());
    EXPECT_TRUE(window.GetFailedFiles().empty());
    EXPECT_TRUE(g->GetErrorReason().IsEmpty());
    ASSERT_TRUE(window.UpdatePhase());
    EXPECT_TRUE(window.GetFailedFiles().empty());
    EXPECT_EQ(m_inst.Read("m-locked/kept.txt"), "new locked");
    EXPECT_EQ(m_inst.Read("b-new/deep/file.txt"), "in new folders");
    EXPECT_EQ(m_inst.Read("plugins/p2/lib.txt"), "new p2");
    EXPECT_FALSE(m_inst.Has("plugins/desktop/libDeskPlug.so"));
    EXPECT_FALSE(m_inst.Has("old_version/V1.5"));
    EXPECT_FALSE(m_inst.Has("obsolete.txt"));
    EXPECT_EQ(m_inst.Version(), "V2.0");
    EXPECT_FALSE(m_inst.Has("old_version/update-journal"));
}

TEST_F(VersionRollBackTest, AJournalLeftBehindIsUndoneAtTheNextStartAndADoneOneIsDropped) {
    m_inst.Write("kept.txt", "before");
    m_inst.Write("gone/inner.txt", "before");
    fs::create_symlink(m_inst.Root() + "old_version/update-journal", m_inst.Root() + "to-journal");
    const auto before = TreeState(m_inst.Root());
    {
        UpdateJournal journal;
        ASSERT_TRUE(journal.Begin(m_inst.Root()));
        ASSERT_TRUE(journal.WriteFile(m_inst.Root() + "kept.txt", "after", 0600));
        ASSERT_TRUE(journal.CreateDirs(m_inst.Root() + "made/deeper"));
        ASSERT_TRUE(journal.WriteFile(m_inst.Root() + "made/deeper/new.txt", "new", 0644));
        ASSERT_TRUE(journal.RemovePath(m_inst.Root() + "gone"));
        // The journal never moves itself, nor a folder that holds it.
        const std::string root = m_inst.Root();
        for (const std::string& path : {root + "old_version/update-journal/journal", root + "old_version",
                                        root.substr(0, root.size() - 1), root + "old_version/./update-journal",
                                        root + "to-journal/journal"}) {
            EXPECT_FALSE(journal.RemovePath(path)) << path;
            EXPECT_FALSE(journal.WriteFile(path, "over the journal", 0644)) << path;
        }
        EXPECT_TRUE(fs::is_regular_file(root + "old_version/update-journal/journal"));
        // A run ended between the naming of a new file and its rename.
        Put(m_inst.Root() + "kept.txt.tmp123.0", "half way");
        // The journal object goes without a roll-back, as a killed run's.
    }
    EXPECT_EQ(m_inst.Read("kept.txt"), "after");
    EXPECT_TRUE(UpdateJournal::RecoverLeftOver(m_inst.Root()));
    EXPECT_EQ(TreeState(m_inst.Root()), before);
    EXPECT_TRUE(m_log.Contains("SoftUpdate: rolling back 5 changes of the update journal"));

    {
        UpdateJournal journal;
        ASSERT_TRUE(journal.Begin(m_inst.Root()));
        ASSERT_TRUE(journal.WriteFile(m_inst.Root() + "kept.txt", "after", 0644));
        ASSERT_TRUE(journal.Commit());
    }
    EXPECT_TRUE(UpdateJournal::RecoverLeftOver(m_inst.Root()));
    EXPECT_EQ(m_inst.Read("kept.txt"), "after");
    EXPECT_FALSE(m_inst.Has("old_version"));
}

}  // namespace
