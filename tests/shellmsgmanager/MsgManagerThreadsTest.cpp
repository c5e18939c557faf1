// The message host's configuration in the test's process while its load
// thread still loads: a record that arrives while a library holds the
// thread waits for it, then is handled with what is loaded, and the
// window's thread reads the library table while the load thread goes on
// adding to it (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeldoMsgManager/src/MsgManagerHideDlg.h"
#include "KeldoMsgManager/src/config/MsgManagerConfig.h"
#include "shellmsgmanager/MsgManagerFixture.h"
#include "support/Eventually.h"

using msgtest::HomeFolder;
namespace fs = std::filesystem;

TEST(MsgManagerThreads, RecordsArrivingWhileTheLoadThreadLoadsReadTheTableSafely) {
    HomeFolder home;
    home.AddAllPlugins();
    WriteAll(home.Path("hold-KeldoMirvo"), "");
    MsgManagerConfig config;
    config.SetHomeDir(home.Path());
    config.FindPlugins();
    ASSERT_EQ(config.GetPluginPaths().size(), 3u);
    ASSERT_TRUE(config.StartLoadThread());
    ASSERT_TRUE(Eventually([&] { return home.Calls().size() >= 2; }, 60000));

    // The record waits for the held thread, then takes the mass-data plug-in
    // that is loaded already.
    CMsgManagerHideDlg dialog(&config);
    const std::string text = "word";
    EXPECT_EQ(dialog.OnCopyData(CMsgManagerHideDlg::kHotWords, &text), 0);
    EXPECT_EQ(home.Calls().back(), "KeldoMassData DownloadHotWords word");
    EXPECT_EQ(config.GetMirvo(), nullptr);

    // The thread goes on; this thread reads the table all the while.
    std::atomic<bool> released{false};
    std::thread release([&] {
        fs::remove(home.Path("hold-KeldoMirvo"));
        released = true;
    });
    // At least one round: on a busy machine the thread may end before this
    // one looks at it first.
    size_t reads = 0;
    do {
        config.GetModule(u"KeldoMyToDo.dll");
        config.GetLoadedNames();
        config.GetMyToDo();
        ++reads;
    } while (!config.WaitForLoadThread(0));
    release.join();
    EXPECT_TRUE(released);
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(config.GetLoadedNames(),
              (std::vector<StdString>{u"KeldoMassData.dll", u"KeldoMirvo.dll", u"KeldoMyToDo.dll"}));
    EXPECT_NE(config.GetMirvo(), nullptr);
    EXPECT_NE(config.GetMyToDo(), nullptr);
    // An address now reaches KeldoMirvo (no engine: nobody is an engineer).
    const std::string address = "h:1";
    dialog.OnCopyData(CMsgManagerHideDlg::kLogin, &address);
    EXPECT_EQ(home.Calls().back(), "KeldoMirvo Online h|1");
    const size_t before = home.Calls().size();
    config.Release();
    EXPECT_EQ(home.CallsAfter(before), (std::vector<std::string>{"KeldoMassData OnResourceDestroy",
                                                                 "KeldoMirvo OnResourceDestroy",
                                                                 "KeldoMyToDo OnResourceDestroy"}));
    EXPECT_TRUE(config.GetLoadedNames().empty());
}
