// The update window and its workers in one process (label concurrency, so
// that ThreadSanitizer sees them): a whole run over a package of a few
// hundred files, whose workers change the state, the progress and the
// texts while the window's thread paints them.
#include <gtest/gtest.h>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "desktop/ListeningWindow.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// The window record with its paints counted.
class CountingWindow : public DlgMain {
public:
    std::atomic<int> redraws{0};

protected:
    void Redraw() override {
        ++redraws;
        DlgMain::Redraw();
    }
};

TEST(VersionWindowThreadsTest, AWholeRunPaintsWhileItsWorkersReportProgress) {
    desktoptest::PrivateRuntime runtime;
    LogCapture log;
    SigningKey key;
    Installation inst(key);
    inst.InstalledPlugin("p", "p", "1.0", {{"lib.txt", "old"}});
    inst.PluginPackage("S", "p", "p", "2.0", {{"lib.txt", "new"}});
    const std::string program = inst.SoftwarePackage("V2.0");
    std::string common = "[common]\n";
    for (int i = 0; i < 300; ++i) {
        const std::string rel = "data/file" + std::to_string(i) + ".txt";
        Put(program + rel, "content " + std::to_string(i));
        common += "data\\file" + std::to_string(i) + ".txt\n";
    }
    Put(program + "appearance/filelist.ini", common);
    ASSERT_TRUE(inst.Sign(program));
    ASSERT_TRUE(inst.SignPlugins());
    inst.Use(program);

    ASSERT_TRUE(DlgMain::RegisterWindowClass());
    CountingWindow window;
    // The run ends the window itself once the update is done.
    EXPECT_EQ(window.DoModal(), 1);
    window.WaitForWorkers();
    EXPECT_EQ(window.GetState(), kStateUpdate);
    EXPECT_EQ(window.GetShownPercent(), 100);
    EXPECT_GE(window.redraws.load(), 4);
    EXPECT_EQ(inst.Read("data/file299.txt"), "content 299");
    EXPECT_EQ(inst.Read("plugins/p/lib.txt"), "new");
    EXPECT_EQ(inst.Status("status"), "0");
    EXPECT_TRUE(window.GetFailedFiles().empty());
}

}  // namespace
