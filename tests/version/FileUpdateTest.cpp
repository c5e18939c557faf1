// The update phase over fixture installations: what a plug-in-only update
// and a software update copy, what the file list keeps out, the progress,
// and a whole successful run with everything it removes afterwards.
#include <gtest/gtest.h>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PackageCheck.h"
#include "desktop/ListeningWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// Takes DlgMain through its backup and update phases on fixture installations and checks what was
// copied, kept out, removed and reported. Package builds a signed software package, and Run signs
// the staged plug-ins, points the program state at the given folder and runs the two phases.
// Passing the installation's root to Run gives an update of plug-ins only; passing the folder that
// Package returns gives a software update. A package has to be signed after its last change, so a
// test that adds to it later signs it again.
class VersionFileUpdateTest : public ::testing::Test {
protected:
    // The package of version V2.0 with the files (mode 0644 unless given)
    // and the file list, signed.
    std::string Package(const std::map<std::string, std::string>& files, const std::string& filelist,
                        const std::map<std::string, unsigned int>& modes = {}) {
        const std::string program = m_inst.SoftwarePackage("V2.0");
        for (const auto& [rel, content] : files) {
            auto mode = modes.find(rel);
            // A file without an entry in modes gets 0644, so only the modes that matter to a test
            // need to be given.
            Put(program + rel, content, mode == modes.end() ? 0644 : mode->second);
        }
        if (!filelist.empty()) Put(program + "appearance/filelist.ini", filelist);
        EXPECT_TRUE(m_inst.Sign(program));
        return program;
    }

    // The plug-ins are signed here, so a test may stage packages right up to this call. The update
    // phase is not entered when the backup phase fails.
    bool Run(const std::string& program) {
        EXPECT_TRUE(m_inst.SignPlugins());
        m_inst.Use(program);
        return m_window.BackupPhase() && m_window.UpdatePhase();
    }

    // Members are made in this order and destroyed in reverse: the runtime is there before the
    // window and outlives it, and the key exists before the installation that takes it.
    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    Installation m_inst{m_key};
    LogCapture m_log;
    DlgMain m_window;
};

TEST_F(VersionFileUpdateTest, APluginOnlyUpdateCopiesNoProgramFileAndRemovesOlderBackupsOnlyAfterPluginWork) {
    m_inst.InstalledPlugin("p1", "p1", "1.0", {{"lib.txt", "old"}});
    m_inst.Write("plugins/desktop/deskplug.properties", "obsolete for a software update only");
    m_inst.Write("old_version/backup/V0.9.zip", "an older backup");

    // A package that is not newer: no work, nothing removed, still a
    // successful run.
    m_inst.PluginPackage("S1", "p1", "p1", "1.0", {{"lib.txt", "same version"}});
    // The root as program folder means there is no software package, so only plug-in work can
    // arise. Version 1.0 against 1.0 gives none.
    ASSERT_TRUE(Run(m_inst.Root()));
    EXPECT_TRUE(m_log.Contains("No updated files."));
    EXPECT_EQ(m_inst.Read("plugins/p1/lib.txt"), "old");
    EXPECT_TRUE(m_inst.Has("old_version/backup/V0.9.zip"));
    EXPECT_EQ(m_inst.Status("status"), "0");

    // The first run cleared the pending mark, so it is set again for the second.
    m_inst.SetStatus("V1.0", "1", "KeldoVersion");
    m_inst.PluginPackage("S1", "p1", "p1", "1.1", {{"lib.txt", "new"}});
    ASSERT_TRUE(Run(m_inst.Root()));
    EXPECT_EQ(m_inst.Read("plugins/p1/lib.txt"), "new");
    EXPECT_EQ(m_inst.Read("plugins/p1/plugInConfig.xml"), Installation::ConfigXml("p1", "1.1", ""));
    // The manifest files stay with the package.
    EXPECT_FALSE(m_inst.Has("plugins/p1/keldo-manifest.sha256"));
    EXPECT_FALSE(m_inst.Has("plugins/p1/keldo-manifest.sig"));
    // This file counts as obsolete for a software update only, so the plug-in update has to leave
    // it.
    EXPECT_TRUE(m_inst.Has("plugins/desktop/deskplug.properties"));
    EXPECT_FALSE(m_inst.Has("old_version/backup/V0.9.zip"));
    // The backup carries the name of the installed version, V1.0. The run keeps the one it made
    // itself and removes V0.9.
    EXPECT_TRUE(m_inst.Has("old_version/backup/V1.0.zip"));
    EXPECT_FALSE(m_inst.Has("old_version/update-journal"));
    EXPECT_TRUE(m_window.GetFailedFiles().empty());
}

TEST_F(VersionFileUpdateTest, NoupdateEntriesKeepWhatExistsOutAndEmptyFoldersAreNotMade) {
    // The common section names only a.txt, yet skins/other.png is expected too: that section does
    // not limit what is copied. The entry skins/new is a folder and keeps out everything below it,
    // deep/more.png included, while missing/file matches nothing and does no harm.
    const std::string program = Package({{"a.txt", "a"},
                                         {"skins/new/pic.png", "picture"},
                                         {"skins/new/deep/more.png", "more"},
                                         {"skins/other.png", "other"}},
                                        "[common]\na.txt\n[noupdate]\nskins/new\nmissing/file\n");
    fs::create_directories(program + "empty");
    // Package signed the folder before "empty" was added, so it is signed again as it now stands.
    ASSERT_TRUE(m_inst.Sign(program));
    ASSERT_TRUE(Run(program));
    EXPECT_EQ(m_inst.Read("a.txt"), "a");
    EXPECT_EQ(m_inst.Read("skins/other.png"), "other");
    EXPECT_FALSE(m_inst.Has("skins/new"));
    EXPECT_FALSE(m_inst.Has("empty"));
    EXPECT_EQ(m_inst.Read("appearance/filelist.ini"), ReadAll(program + "appearance/filelist.ini"));
}

TEST_F(VersionFileUpdateTest, WithoutACommonSectionOrPluginWorkTheRunEndsAtOnceAndStillSucceeds) {
    // Without a common section even a.txt, which the package does hold, is not copied. The pending
    // mark is cleared all the same.
    const std::string program = Package({{"a.txt", "a"}}, "[noupdate]\nnothing\n");
    ASSERT_TRUE(Run(program));
    EXPECT_TRUE(m_log.Contains("No updated files."));
    EXPECT_FALSE(m_inst.Has("a.txt"));
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_TRUE(m_window.GetFailedFiles().empty());
}

TEST_F(VersionFileUpdateTest, ProgressFollowsTheCommonSectionAndNeverShowsMoreThanAll) {
    // The common entries are only the divisor of the progress and need not exist in the package.
    // Five steps of 20 show 25 percent; five of 2 would be 250 and are held at 100.
    struct Case {
        int common;
        int shown;
    } cases[] = {
        // Five steps (the appearance folder, the file list, a, b, c).
        {2, 100},
        {5, 100},
        {20, 25},
    };
    for (const Case& c : cases) {
        std::string filelist = "[common]\n";
        for (int i = 0; i < c.common; ++i) filelist += "entry" + std::to_string(i) + "\n";
        const std::string program = Package({{"a", "1"}, {"b", "2"}, {"c", "3"}}, filelist);
        // All rows share one installation, and each run clears the mark, so it is set again before
        // the next.
        m_inst.SetStatus("V1.0", "1", "old_version/V2.0/files/Keldo Vell/bin/KeldoVersion");
        ASSERT_TRUE(Run(program)) << c.common;
        EXPECT_EQ(m_window.GetTotalSteps(), c.common);
        EXPECT_EQ(m_window.GetDoneSteps(), 5);
        EXPECT_EQ(m_window.GetShownPercent(), c.shown) << c.common;
    }
}

TEST_F(VersionFileUpdateTest, ASuccessfulSoftwareUpdateWithPluginWorkInstallsAllAndRemovesWhatItReplaces) {
    // The installed version.
    m_inst.Write("KeldoVell", "#!/bin/sh\necho old >> '" + m_inst.Outside() + "started'\n", 0755);
    m_inst.Write("bin/tool", "old tool", 0755);
    m_inst.Write("old.txt", "deleted after the update");
    m_inst.Write("olddir/x", "deleted after the update");
    m_inst.Write("plugins/desktop/libDeskPlug.so", "obsolete");
    m_inst.InstalledPlugin("p1", "p1", "1.0", {{"lib.txt", "old p1"}});
    m_inst.Write("old_version/V1.5/files/Keldo Vell/bin/KeldoVell", "an old package");
    m_inst.Write("old_version/backup/V0.9.zip", "an older backup");
    // Version 0.1 against the installed 0.5 gives no work, but the staged folder is still expected
    // to be removed.
    m_inst.PluginPackage("unused", "q", "q", "0.1");
    m_inst.InstalledPlugin("q", "q", "0.5");
    // The new version and its plug-ins.
    const std::string shell = "#!/bin/sh\necho new >> '" + m_inst.Outside() + "started'\n";
    // The package brings its own status file with the mark set to "1". It replaces the installed
    // one, so the version becomes V2.0, and the mark has to be cleared after that copy.
    const std::string program = Package(
        {{"KeldoVell", shell},
         {"bin/tool", "new tool"},
         {"data/private.txt", "for the owner"},
         {"appearance/upgrade.xml", Installation::StatusXml("V2.0", "1", "whatever")}},
        "[common]\nKeldoVell\nbin/tool\ndata/private.txt\n[delafterupgrade]\nold.txt\nolddir/\n",
        {{"KeldoVell", 0755}, {"bin/tool", 0750}, {"data/private.txt", 0600}});
    // The readme lies one level above the program folder, outside the tree that Package signed, so
    // it gets a signature of its own.
    const std::string readme = program + "../readme.txt";
    Put(readme, "the new version");
    ASSERT_TRUE(m_inst.Sign(readme, nullptr, true));
    m_inst.PluginPackage("V2.0", "p1", "p1", "2.0", {{"lib.txt", "new p1"}});
    m_inst.PluginPackage("V2.0", "p2", "p2", "1.0", {{"lib.txt", "new p2"}});

    ASSERT_TRUE(Run(program));
    EXPECT_TRUE(m_window.GetFailedFiles().empty());

    // The new files, with their permission bits.
    EXPECT_EQ(m_inst.Read("KeldoVell"), shell);
    EXPECT_EQ(m_inst.Mode("KeldoVell"), 0755u);
    EXPECT_EQ(m_inst.Read("bin/tool"), "new tool");
    // The installed tool had 0755, so 0750 shows that the mode comes from the package and not from
    // the file replaced.
    EXPECT_EQ(m_inst.Mode("bin/tool"), 0750u);
    EXPECT_EQ(m_inst.Mode("data/private.txt"), 0600u);
    EXPECT_EQ(m_inst.Read("plugins/p1/lib.txt"), "new p1");
    EXPECT_EQ(m_inst.Read("plugins/p2/lib.txt"), "new p2");
    EXPECT_EQ(m_inst.Read("readme.txt"), "the new version");
    EXPECT_FALSE(m_inst.Has(PackageCheck::kManifestName));
    EXPECT_FALSE(m_inst.Has(PackageCheck::kSignatureName));
    EXPECT_FALSE(m_inst.Has("plugins/desktop/libDeskPlug.so"));
    // What they replace is gone; the current package and its plug-ins stay.
    EXPECT_FALSE(m_inst.Has("old_version/V1.5"));
    EXPECT_TRUE(m_inst.Has("old_version/V2.0/files/Keldo Vell/bin/KeldoVell"));
    EXPECT_FALSE(m_inst.Has("old_version/plugin/unused"));
    EXPECT_TRUE(m_inst.Has("old_version/plugin/V2.0"));
    EXPECT_FALSE(m_inst.Has("old_version/backup/V0.9.zip"));
    EXPECT_TRUE(m_inst.Has("old_version/backup/V1.0.zip"));
    EXPECT_FALSE(m_inst.Has("old.txt"));
    // The trailing slash in "olddir/" names a folder, which goes together with its content.
    EXPECT_FALSE(m_inst.Has("olddir"));
    EXPECT_FALSE(m_inst.Has("old_version/update-journal"));
    // The new version's status file, its mark cleared.
    EXPECT_EQ(m_inst.Version(), "V2.0");
    EXPECT_EQ(m_inst.Status("status"), "0");
    EXPECT_EQ(m_inst.Status("exepath"), "");
    EXPECT_EQ(m_inst.Status("last_time"), "0");
    // The new shell is started.
    EXPECT_TRUE(Eventually([&] { return ReadAll(m_inst.Outside() + "started") == "new\n"; }));
    EXPECT_EQ(m_window.GetState(), kStateUpdate);
}

}  // namespace
