// The group space in the real KeldoHS: the plug-in's folder as `make root`
// lays it out, the download engine and the account library beside the
// server, `keldomsg listen` as the shell, a private account store.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <future>
#include <sstream>

#include "TeamRoomFiles.h"
#include "download/DownloadFixture.h"
#include "platform/RegistryStore.h"
#include "support/PipedChild.h"
#include "utils/core/StringConvert.h"

using namespace server_test;
using namespace teamroom_test;

namespace {

const char* const kPaths[] = {"/TeamRoomaction.cgi", "/TeamRoomdownaction.cgi",
                              "/TeamRoomdown.cgi",   "/TMNewsaction.cgi",
                              "/tmnews.cgi",         "/TeamRoom.cgi"};
const char* const kBare404 = "HTTP/1.1 404\r\n\r\n";

// The desktop's request to delete its group catalog: after the byte-order
// mark one "config" (interface "del") holding one "catalog".
void ExpectOneCatalogToDelete(const std::string& text) {
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    TiXmlDocument doc;
    doc.Parse(text.c_str() + 3, nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(doc.Error()) << text;
    const TiXmlElement* config = doc.RootElement();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ValueStr(), "config");
    EXPECT_EQ(config->NextSiblingElement(), nullptr);
    EXPECT_STREQ(config->Attribute("interface"), "del");
    const TiXmlElement* catalog = config->FirstChildElement();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->ValueStr(), "catalog");
    EXPECT_STREQ(catalog->Attribute("id"), "oursupport_group_catalog");
    EXPECT_EQ(catalog->NextSiblingElement(), nullptr);
    EXPECT_EQ(catalog->FirstChildElement(), nullptr);
}

class TeamRoomServerTest : public ::testing::Test {
protected:
    TeamRoomServerTest() : xdg_("XDG_CONFIG_HOME", config_.Path().c_str()) {
        InstallPlugin(server_.Root());
        download_test::PlaceLibrary(server_.Root(), "libDownload.so");
        download_test::PlaceLibrary(server_.Root(), "libAccountInfo.so");
    }

    // The user the account library reports as logged in.
    void SetUser(const std::u16string& name) {
        plat::RegistryStore store(config_ / "keldo/accountinfo");
        ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", name));
    }
    // Starts the server; the messages the shell got up to the self-check.
    void Start() {
        ASSERT_TRUE(server_.Start());
        port_ = server_.WaitListening(&messages_, 20);
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.WaitServing());
        ASSERT_TRUE(WaitPluginLoaded(1));
        // A plug-in path is answered once the loader thread has ended.
        Get(port_, "/TeamRoom.cgi");
    }
    // The plug-in loader thread has loaded the plug-in count times.
    bool WaitPluginLoaded(int count) {
        return Eventually([&] { return Count("TeamRoom web files: 120 of 120 in place") >= count; }, 30000);
    }
    std::string Body(const std::string& path) { return BodyOf(Get(port_, path)); }
    int Count(const std::string& text) const { return download_test::CountOf(server_.Log(), text); }
    // The shell's login; the server waits a moment before it tells the plug-ins.
    // Once online, the group-space refresh it asks for is seen to its end
    // (the actions answer "refreshing" while it runs).
    void Login(bool online = true) {
        const int updates = Count("end download oursupport.xml from support");
        std::string reply = Request(port_, "GET /refreshData.cgi?action=online HTTP/1.1\r\n\r\n", kLoginWaitMs);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        if (!online) return;
        ASSERT_TRUE(Eventually([&] {
            return Count("end download oursupport.xml from support") > updates &&
                   Body("/TeamRoomaction.cgi?action=queryRefresh") != "refreshing";
        }));
    }
    // The log's lines holding text, for a failure's message.
    std::string LinesWith(const std::string& text) const {
        std::istringstream log(server_.Log());
        std::string line, lines;
        while (std::getline(log, line))
            if (line.find(text) != std::string::npos) lines += line + "\n";
        return lines;
    }
    void Exit() {
        server_.Console("exit\n");
        EXPECT_EQ(server_.WaitExit(), 0);
        EXPECT_TRUE(server_.LogHas("TeamRoomService ReleaseResource: release begin."));
        EXPECT_TRUE(server_.LogHas("TeamRoomService ReleaseResource: release end."));
        EXPECT_FALSE(server_.LogHas("cannot Exit thread normally")) << LinesWith("cannot Exit thread normally");
        EXPECT_FALSE(server_.LogHas("stays loaded until the process ends"));
    }

    TempDir config_;
    ScopedEnv xdg_;
    ServerFixture server_;
    std::vector<std::string> messages_;
    int port_ = 0;
};

TEST_F(TeamRoomServerTest, ServesItsPathsAndFilesGoesOnlineAndRegistersTheRefreshOnce) {
    SetUser(u"alice");
    download_test::SetRefreshPeriod(server_.Root(), "300");
    Start();
    EXPECT_TRUE(server_.LogHas("[TeamRoom] {"));
    EXPECT_TRUE(server_.LogHas("TeamRoom InitResource: root [" + server_.Root() + "]"));
    EXPECT_TRUE(server_.LogHas("TeamRoom web files: 120 of 120 in place"));
    // The plug-in found the engine the server loaded.
    EXPECT_FALSE(server_.LogHas("GetProcAddress [Download_AddModule] failed"));

    for (const char* path : kPaths) {
        std::string reply = Get(port_, path);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << "\n" << reply;
    }
    EXPECT_EQ(Body("/TeamRoomaction.cgi"), "notlogin");
    // Its paths change state: another site's page cannot call them.
    std::string foreign = Get(port_, "/TeamRoomaction.cgi?action=online", "Origin: http://evil.example\r\n");
    EXPECT_EQ(foreign.rfind("HTTP/1.1 403", 0), 0u) << foreign;

    EXPECT_EQ(DifferentWebFiles(server_.Root()), std::vector<std::string>{});
    std::string picture = Get(port_, "/teamroom/css/images/box/a1.png");
    EXPECT_EQ(download_test::HeaderOf(picture, "Content-Type").rfind("image/png", 0), 0u) << picture.substr(0, 200);
    EXPECT_EQ(BodyOf(picture), ReadAll(std::string(KELDO_SOURCE_DIR) + "/TeamRoom/web/css/images/box/a1.png"));

    // The group catalog went to the shell: the desktop's request to remove it.
    std::string catalog = server_.Root() + "temp/teamroom/1.xml";
    auto sent = [&] {
        for (const std::string& m : messages_)
            if (m.rfind("copydata code=0 dwdata=13000 ", 0) == 0) return m;
        return std::string();
    };
    for (int i = 0; i < 10 && sent().empty(); ++i) messages_.push_back(server_.NextMessage(2000));
    std::string message = sent();
    ASSERT_FALSE(message.empty());
    if (message.find(" hex=") != std::string::npos) {
        EXPECT_NE(message.find(BytesToHex(catalog)), std::string::npos) << message;
    }
    std::string text = ReadAll(catalog);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<config interface=\"del\" username=\"\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<catalog id=\"oursupport_group_catalog\" />"), std::string::npos) << text;
    ExpectOneCatalogToDelete(text);
    EXPECT_TRUE(server_.LogHas("the group catalog [" + catalog + "] sent to the shell"));

    // A window of its own counts the refresher's cycles.
    PipedChild cycles;
    ASSERT_TRUE(cycles.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
    std::string hwnd = cycles.ReadLine();
    ASSERT_FALSE(hwnd.empty());
    Get(port_, "/refreshcgi24h.cgi?mesge=2238&hwnd=" + hwnd);

    Login();
    EXPECT_TRUE(server_.LogHas("TeamRoom Online"));
    EXPECT_TRUE(server_.LogHas("TeamRoom Online Finish"));
    // Online; the periodic refreshes make it answer "refreshing" while each runs.
    EXPECT_TRUE(Eventually([&] { return Body("/TeamRoomaction.cgi").empty(); }));
    ASSERT_TRUE(Eventually([&] { return Count("TeamRoomService RefreshAll") >= 3; }, 30000));

    // A second login: the refresh still arrives once a cycle.
    Login();
    EXPECT_EQ(Count("TeamRoom Online Finish"), 2);
    // The cycles of the time before are read away (they come 300 ms apart).
    while (!cycles.ReadLine(100).empty()) {
    }
    ASSERT_EQ(cycles.ReadLine(10000), "send msg=2238 w=0 l=0");
    // Each cycle asks for the refresh once; a refresh reads the counts from
    // the service, so on a loaded machine the requests may be served later
    // than their cycles: at least one arrives, and never two a cycle.
    int before = Count("TeamRoomService RefreshAll");
    for (int i = 0; i < 10; ++i) ASSERT_EQ(cycles.ReadLine(10000), "send msg=2238 w=0 l=0");
    EXPECT_TRUE(Eventually([&] { return Count("TeamRoomService RefreshAll") > before; }));
    int refreshes = Count("TeamRoomService RefreshAll") - before;
    EXPECT_LE(refreshes, 15);

    // The page's online action and the shell's at the same time.
    auto page = std::async(std::launch::async, [&] {
        return BodyOf(Request(port_, "GET /TeamRoomaction.cgi?action=online HTTP/1.1\r\n\r\n", 60000));
    });
    Login();
    // Online, or a periodic refresh was running at that moment.
    const std::string answer = page.get();
    EXPECT_TRUE(answer.empty() || answer == "refreshing") << answer;
    EXPECT_EQ(Count("TeamRoom Online Finish"), 4);
    EXPECT_TRUE(Eventually([&] { return PluginThreadNames(server_.Pid()).size() == 4u; }));
    Exit();
}

TEST_F(TeamRoomServerTest, WithoutAWindowTheCatalogIsWrittenButNotSent) {
    ASSERT_TRUE(server_.StartServer({server_.Root() + "KeldoHS", kToken, "0", "localhost", "0"}));
    ASSERT_TRUE(server_.WaitServing(20000));
    ASSERT_TRUE(WaitPluginLoaded(1));
    ASSERT_TRUE(Eventually([&] { return fs::exists(server_.Root() + "temp/teamroom/1.xml"); }));
    ExpectOneCatalogToDelete(ReadAll(server_.Root() + "temp/teamroom/1.xml"));
    // The line follows the file.
    EXPECT_TRUE(Eventually([&] {
        return server_.LogHas("no shell window: the group catalog [" + server_.Root() +
                              "temp/teamroom/1.xml] is not sent");
    }));
    EXPECT_FALSE(server_.LogHas("the group catalog [" + server_.Root() + "temp/teamroom/1.xml] sent to the shell"));
    server_.Console("exit\n");
    EXPECT_EQ(server_.WaitExit(), 0);
}

TEST_F(TeamRoomServerTest, UserNameThatIsNoFolderStaysOffline) {
    SetUser(u"alice");
    Start();
    Login();
    EXPECT_EQ(Body("/TeamRoomaction.cgi"), "");
    // The server's own start-up work is done: what changes now is online's.
    ASSERT_TRUE(server_.WaitInitIndex());
    const std::vector<std::string> skip = {"log/", "userdata/"};
    std::vector<std::string> before = FilesBelow(server_.Root(), skip);
    // The shell reports another user, whose name would climb out of userdata/.
    SetUser(u"../x");
    Login(false);
    EXPECT_TRUE(server_.LogHas("TeamRoom Online: the user name cannot name a folder below userdata/, stays offline"));
    EXPECT_EQ(Count("TeamRoom Online Finish"), 1);
    EXPECT_EQ(Body("/TeamRoomaction.cgi?action=online_only"), "notlogin");
    std::vector<std::string> after = FilesBelow(server_.Root(), skip), added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(server_.Root() + "x"));
    Exit();
}

TEST_F(TeamRoomServerTest, UnloadedAndLoadedAgain) {
    SetUser(u"alice");
    Start();
    Login();
    ASSERT_TRUE(Eventually([&] { return PluginThreadNames(server_.Pid()).size() == 4u; }));
    EXPECT_TRUE(HasLibraryMapped(server_.Pid()));

    EXPECT_EQ(Get(port_, "/pluginManager.cgi?action=unload&pluginname=teamroom"), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_TRUE(server_.LogHas("TeamRoomService ReleaseResource: release end."));
    // No thread of the plug-in is left and its code is gone from the process.
    EXPECT_EQ(PluginThreadNames(server_.Pid()), std::vector<std::string>{});
    EXPECT_FALSE(HasLibraryMapped(server_.Pid()));
    for (const char* path : kPaths) EXPECT_EQ(Get(port_, path), kBare404) << path;

    std::string reply = Get(port_, "/pluginManager.cgi?action=load&pluginname=teamroom");
    EXPECT_EQ(reply, "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(Count("TeamRoom web files: 120 of 120 in place"), 2);
    for (const char* path : kPaths) {
        reply = Get(port_, path);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << "\n" << reply;
    }
    // A fresh load: nobody is online until the next login.
    EXPECT_EQ(Body("/TeamRoomaction.cgi"), "notlogin");
    EXPECT_TRUE(Eventually([&] {
        return PluginThreadNames(server_.Pid()) == std::vector<std::string>{"TR group pictur", "TR topic downlo"};
    }));
    Exit();
}

TEST_F(TeamRoomServerTest, WebFilesWrittenAgainAtTheNextStart) {
    Start();
    Exit();
    WriteAll(server_.Root() + "doc_root/teamroom/css/index.css", "changed by hand");
    fs::remove(server_.Root() + "doc_root/teamroom/css/images/members/male_pic.jpg");
    ASSERT_GT(server_.RestartServing(), 0);
    ASSERT_TRUE(WaitPluginLoaded(2));
    EXPECT_EQ(DifferentWebFiles(server_.Root()), std::vector<std::string>{});
    server_.Console("exit\n");
    EXPECT_EQ(server_.WaitExit(), 0);
}

}  // namespace
