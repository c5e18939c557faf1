// The real KeldoHS with the demonstration plug-in installed: its path is
// served, unloaded while a slow request runs in it, and loaded again; and
// the usage and refresh pages on the running server.
#include <gtest/gtest.h>

#include <future>

#include "ameliorate/UsageTestSupport.h"
#include "plugins/PluginFixture.h"
#include "server/ServerFixture.h"
#include "support/Eventually.h"

using namespace server_test;

namespace {
const char* const kBare404 = "HTTP/1.1 404\r\n\r\n";
}  // namespace

TEST(PluginServer, ServesUnloadsWhileARequestRunsAndLoadsAgain) {
    ServerFixture f;
    InstallDemo(f.Root());
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    auto events = [&] { return ReadAll(f.Root() + "demo_events.log"); };

    std::string reply = Get(port, "/demo.cgi?action=hello");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(BodyOf(reply).rfind("DemoServlet language=en_us hwnd=", 0), 0u) << reply;
    EXPECT_NE(BodyOf(reply).find(" address=127.0.0.1 port=" + std::to_string(port) + " action=hello "),
              std::string::npos)
        << reply;

    // A slow request is running when the shell asks for the unload.
    auto slow = std::async(std::launch::async, [&] { return Get(port, "/demo.cgi?sleep=800&action=slow"); });
    ASSERT_TRUE(Eventually([&] { return events().find("action=slow begin") != std::string::npos; }));
    auto unload =
        std::async(std::launch::async, [&] { return Get(port, "/pluginManager.cgi?action=unload&pluginname=demo"); });
    // A request that arrives meanwhile is served whole or refused cleanly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string during = Get(port, "/demo.cgi?action=during");
    EXPECT_TRUE(during == kBare404 || BodyOf(during).rfind("DemoServlet ", 0) == 0) << during;

    std::string slowReply = slow.get();
    EXPECT_NE(BodyOf(slowReply).find(" action=slow "), std::string::npos) << slowReply;
    EXPECT_EQ(unload.get(), "HTTP/1.1 200\r\n\r\nOK");
    std::string log = events();
    size_t end = log.find("action=slow end");
    size_t destroy = log.find("destroy DemoServlet");
    ASSERT_NE(end, std::string::npos) << log;
    ASSERT_NE(destroy, std::string::npos) << log;
    EXPECT_LT(end, destroy);

    EXPECT_EQ(Get(port, "/demo.cgi"), kBare404);
    EXPECT_EQ(Get(port, "/pluginManager.cgi?action=unload&pluginname=demo"), "HTTP/1.1 400\r\n\r\nError");

    // Loaded again on request (the shell has not reported a login: no text).
    reply = Get(port, "/pluginManager.cgi?action=load&pluginname=demo");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(BodyOf(reply), "");
    EXPECT_EQ(BodyOf(Get(port, "/demo.cgi")).rfind("DemoServlet ", 0), 0u);

    // At the stop every plug-in is told.
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
    log = events();
    EXPECT_NE(log.find("destroy DemoServlet", destroy + 1), std::string::npos) << log;
}

TEST(PluginServer, UsageAndRefreshPages) {
    ServerFixture f;
    InstallPlugin(f.Root(), "team", PluginConfigXml("team", "false", "team", {{"hs.config", "demoteam.dll"}}),
                  {"libdemoteam.so"});
    std::filesystem::create_directories(f.Root() + "log");
    // A log at the size limit is moved aside when the server starts listening.
    WriteAll(f.Root() + "log/feature_newtemp.log", std::string(204800, 'x'));
    WriteAll(f.Root() + "log/feature_newtemp.log.00001", "older");
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    EXPECT_EQ(ReadAll(f.Root() + "log/feature_newtemp.log.00002").size(), 204800u);

    // The server's own start-up check of its home page records that visit.
    const std::string d = Today();
    std::string before = ReadAll(f.Root() + "log/feature_newtemp.log");
    if (before.empty()) before = d + "\r\n";
    std::string reply = Get(port, "/postMessage.cgi?message=feature&module=pushad&from=HomePage");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(BodyOf(reply), "");
    EXPECT_EQ(ReadAll(f.Root() + "log/feature_newtemp.log"), before + "pushad\tHomePage\t" + d + "\tnoUser\r\n");

    reply = Get(port, "/refreshData.cgi?action=online", "User-Agent: Mozilla/5.0 Chrome/99.0\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    std::string events = ReadAll(f.Root() + "demo_events.log");
    EXPECT_NE(events.find("request TeamRoomActionServlet action=online end: TeamRoomActionServlet language=en_us"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find("softwarever=KeldoVell/V100R001C00"), std::string::npos) << events;

    // A request from another site cannot change the plug-ins.
    reply = Get(port, "/pluginManager.cgi?action=unload&pluginname=team", "Origin: http://evil.example\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
    EXPECT_TRUE(f.LogHas("PluginManagerServlet, This servlet is not exist[KeldoMirvoActionServlet]"));
}
