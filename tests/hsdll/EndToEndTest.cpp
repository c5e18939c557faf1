// The settings page and the real server on one installation laid out as
// `make root` lays it out: the page, hosted by the test as the shell's
// settings window will host it, saves the reminder and two folders; the
// server, which loaded the same plug-in from its plug-in folder, reports
// them after it refreshes its download settings, and keeps writing its own
// log where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PageHost.h"
#include "server/ServerFixture.h"
#include "shell/ShellHarness.h"

namespace fs = std::filesystem;
using namespace hsdlltest;

namespace {

class HSDllEndToEnd : public PageFixture {
protected:
    void SetUp() override {
        session = std::make_unique<shelltest::ShellSession>();
        PageFixture::SetUp();
    }
    void TearDown() override {
        PageFixture::TearDown();
        session.reset();
    }
    std::string LibraryFolder() const override { return Root() + "plugins/keldohsdll/"; }
    std::string HomeFolder() const override { return Root(); }
    std::string Root() const { return session->Install().Root(); }

    std::unique_ptr<shelltest::ShellSession> session;
};

TEST_F(HSDllEndToEnd, TheServerTakesWhatThePageSaved) {
    shelltest::Installation& in = session->Install();
    ASSERT_TRUE(in.Exists("plugins/keldohsdll/PlugInConfig.xml"));
    ASSERT_TRUE(in.Exists("plugins/keldohsdll/libKeldoHSDll.so"));
    ASSERT_TRUE(in.Exists("plugins/keldohsdll/libKeldoHSDllPage.so"));
    ASSERT_TRUE(in.Exists("plugins/keldohsdll/keldohsdll.properties"));
    in.Write("appearance/DownloadUserConfigFile.xml", UserXml("bflag=\"0\" nPushLoop=\"2\""));

    shelltest::Program& server =
        session->StartProgram({in.Root() + "KeldoHS", in.Token(), "0", "localhost", "0"});
    ASSERT_TRUE(in.WaitForLog("Check HS Running state")) << server.Output();
    // Its plug-in loader loaded the settings library (it has no servlets).
    ASSERT_TRUE(in.WaitForLog("GetProcAddress [GetFunDataHead] failed")) << in.Log();
    const int port = in.ServerPort();
    const std::string getAllConf = "/upgradeLib.cgi?method=getAllConf";
    // As the upgrade centre's page asks.
    const std::string head = "Host: 127.0.0.1:" + std::to_string(port) +
                             "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + std::to_string(port) +
                             "/upgradeList.cgi\r\n";
    std::string config = server_test::BodyOf(server_test::Get(port, getAllConf, head));
    EXPECT_NE(config.find("\"bflag\":\"0\""), std::string::npos) << config;

    // The page: the reminder on, daily, two folders; saved.
    Show();
    const std::string first = in.Root() + "my documents/";
    const std::string second = in.Root() + "team/";
    fs::create_directories(first);
    fs::create_directories(second);
    Click("2013");
    ASSERT_TRUE(WaitChanges(1));
    ChooseInterval(1);
    ASSERT_TRUE(WaitChanges(2));
    Choose("2008", first);
    Choose("2008", second);
    ASSERT_TRUE(WaitChanges(4));
    EXPECT_FALSE(Shot("hsdll-endtoend-page").empty());
    lib->SaveConfig();
    ASSERT_TRUE(guitest::PumpUntil([&] { return host->Count(WM_VELL_PUSH_INTERVAL) == 1; }));
    EXPECT_EQ(host->messages.back().wParam, 24u);
    EXPECT_TRUE(lib->IsNeedRestart());

    const std::string libPath = in.Read("appearance/LibPath.xml");
    EXPECT_NE(libPath.find("<library_path value=\"" + first + "\""), std::string::npos) << libPath;
    EXPECT_NE(libPath.find("<library_path value=\"" + second + "\""), std::string::npos) << libPath;

    // The server's next look at its download settings asks the plug-in.
    config = server_test::BodyOf(server_test::Get(port, getAllConf, head));
    EXPECT_NE(config.find("\"bflag\":\"1\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"nPushLoop\":\"1\""), std::string::npos) << config;

    // Its own lines still go to its log, after the plug-in's set-ups;
    // the plug-in's own file has none of them.
    const size_t before = in.Log().size();
    EXPECT_EQ(server_test::Request(port, "EXIT_HTTP_SERVER\r\n\r\nOK", 60000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(server.WaitExit(), std::optional<unsigned int>(0));
    const std::string after = in.Log().substr(before);
    EXPECT_NE(after.find("] [KeldoHS] {"), std::string::npos) << after;
    if (in.Exists("system.log")) {
        EXPECT_EQ(in.Read("system.log").find("[KeldoHS]"), std::string::npos);
    }
    EXPECT_EQ(in.Log().find("] [HSDll] {"), std::string::npos);
}

}  // namespace
