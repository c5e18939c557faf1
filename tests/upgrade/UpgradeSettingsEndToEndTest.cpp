// The download settings in the real KeldoHS, with keldomsg as the shell.
#include <gtest/gtest.h>

#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/CopyDataBytes.h"
#include "support/ScopedEnv.h"

using namespace server_test;

TEST(UpgradeSettingsEndToEnd, FreshInstallationReadsBothFilesWithoutAnError) {
    ScopedEnv https("https_proxy", nullptr), http("http_proxy", nullptr);
    ServerFixture f;
    ASSERT_GT(f.StartServing(), 0);
    // The upgrade service's start has run by the time the server listens:
    // without a proxy of the desktop it says so.
    EXPECT_TRUE(f.LogHas("Init, Read proxy from regedit error.")) << f.Log();
    EXPECT_FALSE(f.LogHas("LoadFromSysFile")) << f.Log();
    EXPECT_FALSE(f.LogHas("LoadFromUserFile")) << f.Log();
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

TEST(UpgradeSettingsEndToEnd, SwitchingAutomaticUpgradesSendsTheCheckTimes) {
    ServerFixture f;
    WriteAll(f.Root() + "appearance/DownloadUserConfigFile.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<config bflag=\"1\" bSupport=\"1\" bAutoUpgrade=\"0\" tmLastUpgradeTime=\"12345\" "
             "tmLastPushTime=\"678\" nPushLoop=\"2\"><support nPort=\"80\" strURL=\"\"/></config>\n");
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    // As the shell's settings send it: the request line alone.
    const std::string reply =
        Request(port, "GET /postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=1 HTTP/1.0\r\n\r\n");
    EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
    // Other messages may come first; the check times come with code 6.
    std::string bytes;
    EXPECT_TRUE(Eventually([&] {
        std::string line = f.NextMessage(1000);
        if (line.rfind("copydata code=6 ", 0) == 0) bytes = CopyDataBytes(line, 6);
        return line.rfind("copydata code=6 ", 0) == 0;
    }, 30000));
    EXPECT_EQ(bytes, "tmLastUpgradeTime=12345\ntmLastPushTime=678\n");
    EXPECT_FALSE(f.LogHas("LoadFromUserFile")) << f.Log();
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}
