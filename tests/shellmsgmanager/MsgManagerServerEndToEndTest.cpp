// The real KeldoHS and KeldoMsgManager on one installation with a current
// user: a hot-word request of the search page (/massData.cgi) reaches the
// mass-data plug-in double's DownloadHotWords with the record the servlet
// builds (library, version, product, product version and the search text,
// joined by "||||", in GBK).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "shell/ShellHarness.h"
#include "support/TempDir.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;
using namespace shelltest;

TEST(MsgManagerServer, AHotWordRequestReachesTheMassDataPlugin) {
    ShellSession session;
    Installation& in = session.Install();
    const std::string calls = session.Folder() + "calls.log";
    fs::create_directories(in.Path("plugins/massdata"));
    in.Write("plugins/massdata/PlugInConfig.xml",
             "<plugin name=\"massdata\" id=\"massdata\"><extension point=\"msgmanager.config\">"
             "<import plugin=\"KeldoMassData.dll\"/></extension></plugin>");
    fs::copy_file(std::string(KELDO_MSG_PLUGIN_DIR) + "/libKeldoMassData.so", in.Path("plugins/massdata/libKeldoMassData.so"));
    // The account library's current user, whom the servlet asks for.
    const std::string store = plat::RegistryStore::DefaultPath();
    plat::RegistryStore account(store.substr(0, store.rfind('/') + 1) + "accountinfo");
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"anna"));

    Program& host = session.StartProgram({in.Path("KeldoMsgManager")}, {"KELDO_TEST_PLUGIN_CALLS=" + calls});
    ASSERT_NE(WaitForWindow(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", nullptr, kWaitMs), 0u) << host.Output();
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(calls).find("InitResource") != std::string::npos; })) << in.Log();
    Program& server = session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
    ASSERT_TRUE(WaitUntil([&] { return in.ServerPort() != 0; }, kLongWaitMs)) << server.Output();
    ASSERT_TRUE(in.WaitForIndexWork()) << in.Log();

    // The key escaped twice, as the page sends it.
    const StdString key = EscapeText(EscapeText(StdString(u"路由器 配置")));
    const StdString reply = SendRequestToHS("127.0.0.1", in.ServerPort(),
                                            "/massData.cgi?action=queryHotWord&lib=lib01&v=V100&pro=Router&proVer=R2&key=" +
                                                SysText(key));
    EXPECT_NE(WideToUtf8(reply).find("{\"state\":\"200\"}"), std::string::npos) << WideToUtf8(reply);
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(calls).find("DownloadHotWords") != std::string::npos; })) << in.Log();
    const std::string text = ReadAll(calls);
    EXPECT_NE(text.find(" DownloadHotWords " + Utf8ToGbk("lib01||||V100||||Router||||R2||||路由器 配置") + "\n"),
              std::string::npos)
        << text;
    host.Kill();
    server.Kill();
}
