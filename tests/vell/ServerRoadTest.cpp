// The shell's switches and folders with the real KeldoHS: what a restored
// base configuration sends reaches the server (through the raw request
// double, which records the bytes and the server's answer) as one request
// line, encoded; and the document folder the shell writes is the one the
// server takes as its folder of non-kpg documents when it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dao/InterfaceManagerDao.h"
#include "KeldoVell/src/utils/BaseConfig.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellConfigHost.h"
#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/RawRequestDouble.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

class ServerRoadTest : public ::testing::Test, protected VellTestFolders {
protected:
    TempDir backup;
    server_test::ServerFixture server;
};

}  // namespace

TEST_F(ServerRoadTest, TheRestoredAdvertisementSwitchReachesTheServerAsOneEncodedValue) {
    const int port = server.StartServing();
    ASSERT_GT(port, 0) << server.Log();
    RawRequestDouble line(port);
    ASSERT_GT(line.Port(), 0);
    // The shell of that installation, its server line through the double.
    GlobalFun program(server.Root() + "KeldoVell", registry);
    program.SetServerHost(u"127.0.0.1");
    program.SetHSPort(line.Port());
    ASSERT_TRUE(program.IsHSRunning());
    const ShellConfigHost host(program);
    ConfigHsDto record;
    ConfigHsDao store(host, record);

    const struct {
        const char* bAutoAD;  // null: no such attribute
        const char* sent;
    } cases[] = {
        {nullptr, ""},
        {"1 x", "1%20x"},
        {"1\tHTTP/1.0", "1%09HTTP%2F1.0"},
        // A line break empties the value.
        {"0 HTTP/1.0\r\nX-Added: 1", ""},
        {"1", "1"},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        std::string attributes = "bAutoStartUp=\"0\" bAutoUpgrade=\"1\"";
        if (c.bAutoAD) attributes += std::string(" bAutoAD=\"") + c.bAutoAD + "\"";
        WriteAll(backup / "baseconfig.xml", "<config " + attributes + "/>");
        EXPECT_TRUE(ReadBaseConfig(backup.Slash(), program, store));
        // The switch, then the update switch; each answered by the server.
        requests += 2;
        ASSERT_TRUE(Eventually([&] { return line.Replies().size() >= requests; }, 60000)) << server.Log();
        // (The double serves each connection on its own: the two may be
        // recorded in either order.)
        std::vector<std::string> sent = line.Requests();
        ASSERT_EQ(sent.size(), requests);
        std::sort(sent.end() - 2, sent.end());
        EXPECT_EQ(sent[requests - 2], std::string("GET /OpenAd.cgi?OpenAd=") + c.sent + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(sent[requests - 1],
                  "GET /postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=1 HTTP/1.0\r\n\r\n");
        for (const std::string& reply : line.Replies()) EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    }
    EXPECT_TRUE(store.IsPushAD());
}

TEST_F(ServerRoadTest, TheDocumentFolderWrittenHereIsTheOneTheServerReadsAtItsStart) {
    // (The server makes the folder, not its parents.)
    const std::string documents = home.Slash() + "Keldo documents";
    InterfaceManagerDao folders(registry);
    folders.GetPathConfig();
    folders.SetNonKpgDocPath(documents);
    folders.SaveNonKpgDocPath();
    ASSERT_TRUE(folders.GetPathConfig().IsChanged());
    ASSERT_FALSE(fs::exists(documents));

    // The server reads the user's registry store of this environment.
    ASSERT_EQ(registry.Path(), plat::RegistryStore::DefaultPath());
    ASSERT_GT(server.StartServing(), 0) << server.Log();
    ASSERT_TRUE(server.WaitInitIndex()) << server.Stdout();
    // Its folder of non-kpg documents: made, and listed among the virtual
    // folders.
    EXPECT_TRUE(fs::is_directory(documents));
    const std::string listed = ReadAll(server.Root() + "appearance/VirtualFolderConfig.xml");
    EXPECT_NE(listed.find(documents), std::string::npos) << listed;
}
