// Nothing unverified is run or installed, and nothing outside the
// installation is touched: hostile packages stop the run before any program
// is closed, and file list entries that climb out of their folder are
// dropped. Each case is checked against a sentinel beside the installation
// and the state of the whole installation tree.
#include <gtest/gtest.h>

#include <functional>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PackageCheck.h"
#include "desktop/ListeningWindow.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

class VersionSafetyTest : public ::testing::Test {
protected:
    // A software update with plug-in work: a new version of the shell and a
    // tool, a plug-in package with a version program that records its run,
    // a new plug-in; a program of the installation running.
    void MakeUpdate(Installation& inst) {
        inst.Write("KeldoVell", "old shell", 0755);
        inst.Write("bin/tool", "old tool");
        m_program = inst.SoftwarePackage("V2.0");
        Put(m_program + "KeldoVell", "new shell", 0755);
        Put(m_program + "bin/tool", "new tool");
        Put(m_program + "appearance/filelist.ini", "[common]\nKeldoVell\nbin/tool\n");
        ASSERT_TRUE(inst.Sign(m_program));
        m_marker = inst.Outside() + "version-ran";
        m_plugin = inst.PluginPackage("V2.0", "runs", "runs", "1.0",
                                      {{"version", "#!/bin/sh\necho ran >> '" + m_marker + "'\n"}});
        inst.PluginPackage("V2.0", "fresh", "fresh", "1.0", {{"lib.txt", "a new plug-in"}});
        ASSERT_TRUE(inst.SignPlugins());
        const std::string running = inst.Root() + "running";
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/version_sleeper", running);
        ASSERT_TRUE(m_running.Start({running}));
    }

    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    SigningKey m_otherKey;
    LogCapture m_log;
    std::string m_program;
    std::string m_plugin;
    std::string m_marker;
    plat::ChildProcess m_running;
};

TEST_F(VersionSafetyTest, AHostilePackageStopsTheRunBeforeAnythingIsClosedRunOrCopied) {
    struct Case {
        const char* what;
        // Spoils the signed update; gives the file that must be named.
        std::function<std::string(Installation&)> spoil;
    };
    const Case cases[] = {
        {"one changed byte",
         [&](Installation&) {
             Put(m_program + "bin/tool", "new toot");
             return m_program + "bin/tool";
         }},
        {"an unlisted file",
         [&](Installation&) {
             Put(m_program + "bin/extra", "slipped in", 0755);
             return m_program + "bin/extra";
         }},
        {"no signature",
         [&](Installation&) {
             fs::remove(m_program + PackageCheck::kSignatureName);
             return m_program + PackageCheck::kSignatureName;
         }},
        {"signed with another key",
         [&](Installation& inst) {
             EXPECT_TRUE(inst.Sign(m_program, &m_otherKey));
             return m_program + PackageCheck::kManifestName;
         }},
        {"a manifest path that leaves the package",
         [&](Installation&) {
             Put(m_program + "../x", "beside the package", 0755);
             std::string digest;
             plat::DigestFile(m_program + "../x", "SHA256", digest);
             const std::string manifest = m_program + PackageCheck::kManifestName;
             Put(manifest, ReadAll(manifest) + BytesToHex(digest) + "  ../x\n");
             Put(m_program + PackageCheck::kSignatureName, m_key.Sign(manifest));
             return m_program + "../x";
         }},
        {"a symbolic link",
         [&](Installation& inst) {
             fs::create_symlink(inst.Sentinel(), m_program + "bin/link");
             return m_program + "bin/link";
         }},
        {"a changed plug-in",
         [&](Installation&) {
             Put(m_plugin + "version", "#!/bin/sh\necho changed >> '" + m_marker + "'\n", 0755);
             return m_plugin + "version";
         }},
        {"a plug-in named ../../x",
         [&](Installation& inst) {
             const std::string dir =
                 inst.PluginPackage("V2.0", "climbs", "../../x", "1.0", {{"lib.txt", "would land outside"}});
             EXPECT_TRUE(inst.Sign(dir));
             return dir + "plugInConfig.xml";
         }},
    };
    for (const Case& c : cases) {
        Installation inst(m_key);
        MakeUpdate(inst);
        desktoptest::ListeningWindow shell;
        ASSERT_TRUE(shell.Start("KELDO_VELL_CLASS_NAME"));
        const std::string named = c.spoil(inst);
        const std::string sentinel = ReadAll(inst.Sentinel());
        const std::vector<std::string> leaveOut = {"log", "appearance/upgrade.xml"};
        const auto before = TreeState(inst.Root(), leaveOut);

        inst.Use(m_program);
        DlgMain window;
        EXPECT_FALSE(window.BackupPhase()) << c.what;

        // Nothing closed, run, backed up or copied.
        EXPECT_TRUE(shell.Messages().empty()) << c.what;
        EXPECT_TRUE(m_running.IsRunning()) << c.what;
        EXPECT_FALSE(fs::exists(m_marker)) << c.what;
        EXPECT_EQ(TreeState(inst.Root(), leaveOut), before) << c.what;
        EXPECT_EQ(ReadAll(inst.Sentinel()), sentinel) << c.what;
        EXPECT_FALSE(fs::exists(inst.Outside() + "x")) << c.what;
        // The failing file is named; the run ends as a failed update.
        const std::vector<std::string> failed = window.GetFailedFiles();
        EXPECT_NE(std::find(failed.begin(), failed.end(), named), failed.end()) << c.what << ": " << named;
        EXPECT_EQ(window.GetState(), kStateError) << c.what;
        const GlobalFun* g = GlobalFun::GetInstance();
        EXPECT_EQ(g->GetErrorReason(), g->GetText(u"upgrade.update.error.reason")) << c.what;
        EXPECT_NE(g->GetErrorSuggestion().Find(SysToWide(named)), -1) << c.what;
        EXPECT_EQ(inst.Status("status"), "0") << c.what;
        EXPECT_EQ(inst.Status("exepath"), "") << c.what;
        EXPECT_TRUE(m_log.Contains("SoftUpdate: update files failed")) << c.what;

        m_running.Terminate();
        m_running.Wait(kProcessEndMs);
    }
}

TEST_F(VersionSafetyTest, TheSigningToolRefusesAFolderWithALink) {
    Installation inst(m_key);
    Put(inst.Outside() + "pkg/a", "a");
    fs::create_symlink(inst.Sentinel(), inst.Outside() + "pkg/link");
    EXPECT_FALSE(inst.Sign(inst.Outside() + "pkg"));
    EXPECT_FALSE(fs::exists(inst.Outside() + "pkg/" + PackageCheck::kManifestName));
}

TEST_F(VersionSafetyTest, FileListEntriesThatLeaveTheirFolderAreDroppedInEverySection) {
    // inst/ lies two folders deep, so every entry below points into the
    // test's own folder.
    Installation inst(m_key, "nest/");
    MakeUpdate(inst);
    const std::vector<std::string> sentinels = {inst.Outside() + "outside", inst.Outside() + "nest/b",
                                                inst.Outside() + "absolute"};
    for (const std::string& s : sentinels) Put(s, "keep me");
    Put(inst.Outside() + "absolute-folder/kept", "keep me");
    const std::string entries = "../../outside\n" + inst.Outside() + "absolute\n" + inst.Outside() +
                                "absolute-folder/\na/../../b\n";
    // Every section holds them; common also the package's own two files.
    std::string filelist = "[common]\nKeldoVell\nbin/tool\n" + entries;
    for (const char* section : {"backup", "noupdate", "delafterupgrade"})
        filelist += std::string("[") + section + "]\n" + entries;
    Put(m_program + "appearance/filelist.ini", filelist);
    ASSERT_TRUE(inst.Sign(m_program));

    inst.Use(m_program);
    DlgMain window;
    ASSERT_TRUE(window.BackupPhase());
    ASSERT_TRUE(window.UpdatePhase());
    for (const std::string& s : sentinels) EXPECT_EQ(ReadAll(s), "keep me") << s;
    EXPECT_EQ(ReadAll(inst.Outside() + "absolute-folder/kept"), "keep me");
    for (const char* section : {"common", "backup", "noupdate", "delafterupgrade"})
        for (const std::string& entry : {std::string("../../outside"), inst.Outside() + "absolute", std::string("a/../../b")})
            EXPECT_TRUE(m_log.Contains("entry [" + entry + "] of section [" + section + "] leaves its folder, dropped"))
                << section << " " << entry;
    // The update itself went through.
    EXPECT_EQ(inst.Read("bin/tool"), "new tool");
    m_running.Terminate();
}

}  // namespace
