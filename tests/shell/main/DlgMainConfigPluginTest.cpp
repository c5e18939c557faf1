// The main dialog's 4128 from the shell's own plug-in store (a send of
// another thread of the process with a pointer to the plug-in's name): a
// configuration plug-in added through the plug-in manager brings its pages
// into the settings window, and removed takes them away; a name that is no
// plain folder name is refused. The plug-in is the test library of
// tests/vell/configlib/, which writes its calls to calls.txt.
#include <filesystem>
#include <fstream>
#include <thread>

#include "KeldoVell/src/dao/InitConfigDao.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "MainDialogFixture.h"
#include "platform/WindowMessage.h"
#include "utils/ShellMessages.h"

using shellmain::MainDialogTest;
using shellmain::Until;

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST_F(MainDialogTest, AConfigurationPluginOfThePluginStoreAddsAndTakesItsPages) {
    namespace fs = std::filesystem;
    const std::string folder = dir.Slash() + "plugins/added/";
    fs::create_directories(folder);
    fs::copy_file(std::string(KELDO_TEST_CONFIG_LIBRARY_DIR) + "/libTestConfig.so", folder + "libTestConfig.so");
    // Managed by the plug-in manager, which added it.
    WriteAll(folder + "PlugInConfig.xml",
             "<plugin id='com.added' manager='true'><extension point='vell.dlg.configDlg.config'>"
             "<import plugin='TestConfig.dll'/></extension></plugin>");
    WriteAll(folder + "settings.ini", "pages=Maintenance|Added\n");
    fun->SetHSPort(7890);
    dlg->BuildSettings();
    ASSERT_EQ(LogCount("DlgMain: settings pages [Basic settings|Paths|Skins]"), 1u) << log.Text();

    // The store's worker sends it, with the name alive during the send.
    auto storeSends = [&](uint64_t wParam, const std::string& name) {
        std::atomic<bool> done{false};
        std::thread store([&] {
            plat::SendMessage(hwnd, WM_VELL_CONFIG_PLUGIN, wParam, reinterpret_cast<int64_t>(name.c_str()), nullptr,
                              -1);
            done = true;
        });
        const bool answered = Until([&] { return done.load(); });
        store.join();
        return answered;
    };
    ASSERT_TRUE(storeSends(0, "added"));
    EXPECT_EQ(LogCount("DlgMain: settings pages [Basic settings|Paths|Added|Maintenance|Skins]"), 1u) << log.Text();
    // The loader is the process's, which gives the process's program folder.
    EXPECT_EQ(Lines(folder + "calls.txt"),
              (std::vector<std::string>{"InitResource " + GlobalFun::GetInstance()->GetExeDir(), "InitOutline", "LoadConfig module",
                                        "GetInterfaceList",
                                        "InitServerIpAndPort " + SysText(fun->GetServerHost()) + " 7890"}));
    EXPECT_NE(InitPluginsDao::GetInstance()->GetModuleByName("TestConfig.dll"), nullptr);

    // A name that would lead out of plugins/ is no plug-in's.
    ASSERT_TRUE(storeSends(1, "../added"));
    EXPECT_EQ(LogCount("DlgMain: 4128 with a plug-in name that is no folder name"), 1u);
    EXPECT_EQ(InitConfigDao::GetInstance()->GetPageNames().size(), 2u);

    ASSERT_TRUE(storeSends(1, "added"));
    EXPECT_EQ(LogCount("DlgMain: settings pages [Basic settings|Paths|Skins]"), 2u) << log.Text();
    const std::vector<std::string> calls = Lines(folder + "calls.txt");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "GetInterfaceList");
    EXPECT_EQ(calls.back(), "OnDlgDestroy");
    EXPECT_EQ(InitPluginsDao::GetInstance()->GetModuleByName("TestConfig.dll"), nullptr);
    EXPECT_TRUE(InitConfigDao::GetInstance()->GetPageNames().empty());
}
