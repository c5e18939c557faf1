// The update engine in a child program is killed at spread moments of the
// update phase (after N files, for a table of N); the next start undoes the
// journal. The installation is then the old one, or the new one when the
// run had finished, and never a mix.
#include <gtest/gtest.h>

#include <cstdio>

#include "desktop/ListeningWindow.h"
#include "support/PipedChild.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

constexpr int kLineWaitMs = 120000;

class VersionKillTest : public ::testing::Test {
protected:
    // A software update of a few hundred files with plug-in work, made the
    // same way each time; gives the program path of its update program.
    std::string MakeUpdate(Installation& inst) {
        inst.Write("KeldoVell", "old shell", 0755);
        inst.Write("obsolete.txt", "deleted after the update");
        inst.Write("plugins/desktop/libDeskPlug.so", "obsolete");
        inst.InstalledPlugin("p1", "p1", "1.0", {{"lib.txt", "old p1"}});
        inst.Write("old_version/V1.5/files/x", "an old package");
        inst.Write("old_version/backup/V0.9.zip", "an older backup");
        const std::string program = inst.SoftwarePackage("V2.0");
        std::string common = "[common]\n";
        for (int i = 0; i < 240; ++i) {
            char rel[64];
            snprintf(rel, sizeof rel, "data/d%02d/f%03d.txt", i % 12, i);
            if (i % 2 == 0) inst.Write(rel, "old " + std::to_string(i));
            Put(program + rel, "new " + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, 'x'),
                i % 3 == 0 ? 0755 : 0644);
            common += std::string(rel) + "\n";
        }
        Put(program + "KeldoVell", "new shell", 0755);
        Put(program + "appearance/upgrade.xml", Installation::StatusXml("V2.0", "1", ""));
        Put(program + "appearance/filelist.ini", common + "[delafterupgrade]\nobsolete.txt\n");
        std::map<std::string, std::string> p1, p2;
        for (int i = 0; i < 20; ++i) p1["lib/f" + std::to_string(i)] = "new p1 " + std::to_string(i);
        for (int i = 0; i < 10; ++i) p2["f" + std::to_string(i)] = "new p2 " + std::to_string(i);
        inst.PluginPackage("V2.0", "p1", "p1", "2.0", p1);
        inst.PluginPackage("V2.0", "p2", "p2", "1.0", p2);
        EXPECT_TRUE(inst.Sign(program));
        EXPECT_TRUE(inst.SignPlugins());
        return program + "KeldoVersion";
    }

    static std::string Child() { return std::string(KELDO_BIN_DIR) + "/version_engine_child"; }

    // The installation after a start that follows the run.
    static std::map<std::string, std::string> Recovered(const Installation& inst, const std::string& program) {
        std::string output;
        unsigned int code = 1;
        EXPECT_TRUE(plat::RunForOutput({Child(), "recover", program}, kLineWaitMs, &output, &code));
        EXPECT_EQ(code, 0u);
        return TreeState(inst.Root(), RunByproducts());
    }

    desktoptest::PrivateRuntime m_runtime;
    SigningKey m_key;
};

TEST_F(VersionKillTest, AKilledUpdateIsUndoneAtTheNextStartAndNeverLeavesAMix) {
    // The new installation, and the number of steps the update makes.
    Installation reference(m_key);
    const std::string referenceProgram = MakeUpdate(reference);
    const auto oldState = TreeState(reference.Root(), RunByproducts());
    PipedChild full;
    ASSERT_TRUE(full.Start({Child(), "run", referenceProgram}));
    int total = 0;
    bool updating = false;
    for (std::string line; !(line = full.ReadLine(kLineWaitMs)).empty();) {
        if (line == "update") updating = true;
        if (line == "step" && updating) ++total;
    }
    ASSERT_EQ(full.proc.Wait(kLineWaitMs), plat::WaitResult::kSignalled);
    unsigned int code = 1;
    ASSERT_TRUE(full.proc.GetExitCode(&code));
    ASSERT_EQ(code, 0u);
    const auto newState = Recovered(reference, referenceProgram);
    ASSERT_NE(newState, oldState);
    ASSERT_GT(total, 250);
    EXPECT_EQ(reference.Status("status"), "0");

    int undone = 0;
    for (int n : {0, 1, 2, 9, 40, 120, total / 2 + 3, total - 2, total}) {
        Installation inst(m_key);
        const std::string program = MakeUpdate(inst);
        ASSERT_EQ(TreeState(inst.Root(), RunByproducts()), oldState) << n;
        PipedChild child;
        ASSERT_TRUE(child.Start({Child(), "run", program})) << n;
        ASSERT_EQ(child.ReadLine(kLineWaitMs), "update") << n;
        for (int i = 0; i < n; ++i) ASSERT_EQ(child.ReadLine(kLineWaitMs), "step") << n << " at " << i;
        child.proc.Terminate();
        child.proc.Wait(kLineWaitMs);

        const auto state = Recovered(inst, program);
        EXPECT_TRUE(state == oldState || state == newState) << "killed after " << n << " steps: a mix";
        undone += state == oldState;
        EXPECT_FALSE(inst.Has("old_version/update-journal")) << n;
    }
    // The kill lands before the child's end at least where it comes early.
    EXPECT_GT(undone, 0);
}

}  // namespace
