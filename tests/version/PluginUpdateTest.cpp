// The plug-in update: which staged package does what to which installed
// plug-in, and the packages' version programs as the update runs them.
#include <gtest/gtest.h>

#include <csignal>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PluginUpdate.h"
#include "desktop/ListeningWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// Checks which work the plug-in update derives from staged packages and then carries such work
// out. Plugin and WorkCase describe the rows of a table: what is installed, what is staged, and
// the list that Prepare should give. PluginUpdate is a single shared object, so both of its
// folders are set before each Prepare. The later tests run whole updates through DlgMain: they
// stage packages, sign them, select the installation, and then call BackupPhase before
// UpdatePhase.
struct Plugin {
    std::string folder;
    std::string name;
    std::string version;
    std::string extra;  // further attributes of the configuration's root
};

// An empty work list means that Prepare finds nothing to do. The text in what is more than a
// label: the test looks into it to decide whether a package gets a version program.
struct WorkCase {
    const char* what;
    std::vector<Plugin> installed;
    std::vector<Plugin> staged;
    // kind, source and target relative to the installation.
    std::vector<std::tuple<int, std::string, std::string>> work;
};

class VersionPluginUpdateTest : public ::testing::Test {
protected:
    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
    LogCapture m_log;
};

TEST_F(VersionPluginUpdateTest, StagedPackagesArePairedWithInstalledPluginsByName) {
    const std::string staged = "old_version/plugin/S/files/top/";
    // The first number is the kind of work as the rows show it: 0 runs a version program and has
    // no target, 1 replaces an installed plug-in, 2 replaces the list configuration, 3 installs a
    // plug-in that is not there yet. The target folder of kind 1 is the installed one, found by
    // name, while kind 3 takes the plug-in's name and not the package's folder: "pkg" becomes
    // plugins/fresh.
    const WorkCase cases[] = {
        {"equal versions are skipped", {{"a", "a", "1.0", ""}}, {{"a", "a", "1.0", ""}}, {}},
        {"equal versions without the comparison are applied",
         {{"a", "a", "1.0", ""}},
         {{"a", "a", "1.0", " bcompareversion=\"false\""}},
         {{1, staged + "a", "plugins/a"}}},
        {"only the exact text turns the comparison off",
         {{"a", "a", "1.0", ""}},
         {{"a", "a", "1.0", " bcompareversion=\"FALSE\""}},
         {}},
        {"a release replaces its beta", {{"a", "a", "1.0beta3", ""}}, {{"a", "a", "1.0", ""}},
         {{1, staged + "a", "plugins/a"}}},
        {"a beta does not replace its release", {{"a", "a", "1.0", ""}}, {{"a", "a", "1.0beta3", ""}}, {}},
        {"a plug-in not installed is installed under its name", {}, {{"pkg", "fresh", "1.0", ""}},
         {{3, staged + "pkg", "plugins/fresh"}}},
        {"the first of two installed plug-ins of one name is the target",
         {{"a-first", "same", "1.0", ""}, {"b-second", "same", "1.0", ""}},
         {{"x", "same", "2.0", ""}},
         {{1, staged + "x", "plugins/a-first"}}},
        {"a newer plug-in list replaces the list configuration",
         {{"", "Plugins", "1.0", ""}},
         {{"list", "Plugins", "1.1", ""}},
         {{2, staged + "list/plugInConfig.xml", "plugins/plugInConfig.xml"}}},
        {"an older plug-in list does not", {{"", "Plugins", "1.1", ""}}, {{"list", "Plugins", "1.0", ""}}, {}},
        {"a package with a version program runs it, whatever else it holds",
         {{"a", "a", "1.0", ""}},
         {{"a", "a", "2.0", ""}},
         {{0, staged + "a/version", ""}}},
    };
    for (const WorkCase& c : cases) {
        // A new installation for each row keeps the plug-ins of one row out of the next.
        Installation inst(m_key);
        for (const Plugin& p : c.installed) {
            // An empty folder name stands for the list configuration, which lies directly in the
            // plug-in folder.
            if (p.folder.empty())
                inst.Write("plugins/plugInConfig.xml", Installation::ConfigXml(p.name, p.version, p.extra));
            else
                inst.InstalledPlugin(p.folder, p.name, p.version);
        }
        for (const Plugin& p : c.staged) {
            std::map<std::string, std::string> files = {{"lib.txt", "library"}};
            // Rewording a row so that it gains or loses "version program" changes the files of its
            // packages.
            if (std::string(c.what).find("version program") != std::string::npos) files["version"] = "#!/bin/sh\n";
            inst.PluginPackage("S", p.folder, p.name, p.version, files, p.extra);
        }
        PluginUpdate* update = PluginUpdate::GetInstance();
        update->SetPluginDir(inst.Root() + "plugins");
        update->SetNewPluginDir(inst.Root() + "old_version/plugin");
        EXPECT_TRUE(update->Prepare()) << c.what;
        std::vector<std::tuple<int, std::string, std::string>> work;
        // The root is cut off so that the rows can give relative paths. An empty target is passed
        // through, because substr would throw for a start beyond the end of the text.
        for (const PluginWork& w : update->GetWorkList())
            work.emplace_back(w.kind, w.source.substr(inst.Root().size()),
                              w.target.empty() ? w.target : w.target.substr(inst.Root().size()));
        EXPECT_EQ(work, c.work) << c.what;
        EXPECT_EQ(update->HasWork(), !c.work.empty()) << c.what;
    }
}

TEST_F(VersionPluginUpdateTest, ConfigurationFilesAreFoundWhateverTheirLetterCase) {
    Installation inst(m_key);
    // These files are written directly and not signed, as only the search for them is tested.
    Put(inst.Root() + "old_version/plugin/S/files/top/a/PLUGINCONFIG.XML", Installation::ConfigXml("a", "1.0", ""));
    Put(inst.Root() + "old_version/plugin/S/files/top/b/PlugInConfig.xml", Installation::ConfigXml("b", "1.0", ""));
    std::vector<std::string> found;
    PluginUpdate::FindConfigFiles(inst.Root() + "old_version/plugin", PluginUpdate::kConfigName, found);
    EXPECT_EQ(found, (std::vector<std::string>{inst.Root() + "old_version/plugin/S/files/top/a/PLUGINCONFIG.XML",
                                               inst.Root() + "old_version/plugin/S/files/top/b/PlugInConfig.xml"}));
    // Without any: Prepare says so.
    PluginUpdate* update = PluginUpdate::GetInstance();
    update->SetPluginDir(inst.Root() + "plugins");
    // This folder does not exist, so no configuration is found; the work of an earlier Prepare
    // must not show through either.
    update->SetNewPluginDir(inst.Root() + "old_version/nothing");
    EXPECT_FALSE(update->Prepare());
    EXPECT_FALSE(update->HasWork());
}

TEST_F(VersionPluginUpdateTest, AVersionProgramRunsAndItsPackageIsNeverCopied) {
    Installation inst(m_key);
    inst.InstalledPlugin("a", "a", "1.0", {{"lib.txt", "installed"}});
    const std::string marker = inst.Outside() + "ran";
    // The script appends its argument count, so a second run would leave a second line. The
    // package also holds a lib.txt that differs from the installed one and would show up if it
    // were copied.
    inst.PluginPackage("S", "a", "a", "2.0",
                       {{"version", "#!/bin/sh\necho \"ran $#\" >> '" + marker + "'\n"}, {"lib.txt", "staged"}});
    // The plug-in list, newer, in the same run.
    inst.Write("plugins/plugInConfig.xml", Installation::ConfigXml("Plugins", "1.0", ""));
    inst.PluginPackage("S", "list", "Plugins", "1.1");
    ASSERT_TRUE(inst.SignPlugins());
    inst.Use(inst.Root());
    DlgMain window;
    ASSERT_TRUE(window.BackupPhase());
    ASSERT_TRUE(window.UpdatePhase());
    // Run once, with no arguments.
    EXPECT_EQ(ReadAll(marker), "ran 0\n");
    EXPECT_EQ(inst.Read("plugins/a/lib.txt"), "installed");
    // The configuration keeps version 1.0 too: running a version program does not by itself raise
    // the installed version.
    EXPECT_EQ(inst.Read("plugins/a/plugInConfig.xml"), Installation::ConfigXml("a", "1.0", ""));
    EXPECT_EQ(inst.Read("plugins/plugInConfig.xml"), Installation::ConfigXml("Plugins", "1.1", ""));
    // One step for the version program and one for the list configuration.
    EXPECT_EQ(window.GetDoneSteps(), 2);
}

TEST_F(VersionPluginUpdateTest, AVersionProgramPastItsBoundIsEndedWithItsGroupAndOneThatCannotStartCountsAsDone) {
    Installation inst(m_key);
    // The bound is given in seconds, so the slow program gets one second.
    inst.Write("config.xml", "<config><language value=\"en_us\"/><version_program_timeout value=\"1\"/></config>");
    const std::string pidFile = inst.Outside() + "pid";
    // The script starts a long sleep in the background, notes its process id and waits for it.
    // That keeps the script itself running past the bound and leaves a child process to look for
    // afterwards.
    inst.PluginPackage("S", "slow", "slow", "1.0",
                       {{"version", "#!/bin/sh\nsleep 600 &\necho $! > '" + pidFile + "'\nwait\n"}});
    inst.PluginPackage("S", "unstartable", "unstartable", "1.0", {{"lib.txt", "library"}});
    // Without the execute permission this file cannot be started. It is written before
    // SignPlugins, so the signature covers it.
    Put(inst.Root() + "old_version/plugin/S/files/top/unstartable/version", "not a program", 0644);
    ASSERT_TRUE(inst.SignPlugins());
    inst.Use(inst.Root());
    DlgMain window;
    ASSERT_TRUE(window.BackupPhase());
    // Neither the timeout nor the failed start makes the phase fail.
    ASSERT_TRUE(window.UpdatePhase());
    EXPECT_TRUE(m_log.Contains("wait time out "));
    EXPECT_TRUE(m_log.Contains("CreateProcess failed "));
    // The program's own child went with it. On a loaded machine the bound
    // of one second may come before the program got as far as its child:
    // then there is none to look for.
    const std::string helperText = ReadAll(pidFile);
    if (!helperText.empty()) {
        const pid_t helper = static_cast<pid_t>(std::stol(helperText));
        // Signal 0 sends nothing and only asks whether the process exists. A process that has
        // ended but has not been collected by its parent still exists, so state "Z" in its stat
        // file counts as ended too. The end may take a moment, hence the repeated check.
        EXPECT_TRUE(Eventually([&] { return kill(helper, 0) != 0 || ReadAll("/proc/" + std::to_string(helper) + "/stat").find(" Z ") != std::string::npos; }));
    }
    EXPECT_TRUE(window.GetFailedFiles().empty());
    // A program that cannot start does not make the update fall back to copying the package,
    // although it holds a lib.txt.
    EXPECT_FALSE(inst.Has("plugins/unstartable"));
}

}  // namespace
