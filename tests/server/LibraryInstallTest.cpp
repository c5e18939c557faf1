// Libraries through the real KeldoHS: the start-up scan of the library
// folder (first start, restart from the archives, a moved installation,
// purged packages, patches before their base, help packages read again),
// installing through /upgradeAddLib.cgi with its progress messages, kills
// in the middle of installs, and topics read while packages are replaced
// and removed.
#include <tinyxml.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "server/LibraryServerTest.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

class LibraryInstall : public LibraryServerTest {
protected:
    static std::string AddLib(int port, const std::string& file) {
        return Body(port, "/upgradeAddLib.cgi?file=" + file);
    }
};

TEST_F(LibraryInstall, FirstStartRestartAndInstallsThroughTheServlet) {
    for (const char* id : {"alpha", "beta", "gamma"}) Package(id, id, "1.0");
    int port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(f.LogHas("LibService::ReadBin() success.AllLibrary size is 0 --LibService::InitLib()."));
    for (const char* archive : {"LibraryDataDTO.bin", "LibraryHelpDTO.bin", "LibDAO.bin"})
        EXPECT_TRUE(fs::is_regular_file(f.Root() + "resources/" + archive)) << archive;
    for (const char* id : {"alpha", "beta", "gamma"}) EXPECT_TRUE(Registered(port, id, "1.0")) << id;
    TakeUnits();

    Package("delta", "delta", "1.0");
    EXPECT_EQ(AddLib(port, "delta.kpg"), "13");
    EXPECT_EQ(TakeUnits(), 4);
    EXPECT_TRUE(Registered(port, "delta", "1.0"));
    // Blanks around the name and backslashes name the same file.
    EXPECT_EQ(AddLib(port, "%20.%5Cdelta.kpg%20"), "18");
    EXPECT_EQ(AddLib(port, "alpha.kpg"), "18");
    EXPECT_EQ(AddLib(port, "missing.kpg"), "0");
    // Outside the library folder: refused whether or not the file exists.
    Build(f.Root(), "outside", "outside", "1.0");
    for (const std::string& file : {std::string("../outside.kpg"), f.Root() + "outside.kpg", std::string()}) {
        EXPECT_EQ(AddLib(port, file), "0") << file;
    }
    EXPECT_TRUE(f.LogHas("is not inside the library folder"));
    EXPECT_FALSE(Registered(port, "outside", "1.0"));
    // A request from another site changes nothing.
    Package("epsilon", "epsilon", "1.0");
    std::string refused = Get(port, "/upgradeAddLib.cgi?file=epsilon.kpg", "Origin: http://other.example\r\n");
    EXPECT_NE(BodyOf(refused), "13");
    EXPECT_FALSE(Registered(port, "epsilon", "1.0"));
    Stop();

    port = Serve();
    ASSERT_GT(port, 0);
    // Four from the archives; the fifth package the scan adds.
    EXPECT_TRUE(f.LogHas("LibService::ReadBin() success.AllLibrary size is 4 --LibService::InitLib()."));
    for (const char* id : {"alpha", "beta", "gamma", "delta", "epsilon"})
        EXPECT_TRUE(Registered(port, id, "1.0")) << id;
    Stop();
}

TEST_F(LibraryInstall, MovedInstallationRebuildsAndStoresTheNewRoot) {
    Package("moved", "moved", "1.0");
    ASSERT_GT(Serve(), 0);
    Stop();
    const std::string config = f.Root() + "config.xml";
    std::string text = ReadAll(config);
    const std::string root = f.Root().substr(0, f.Root().size() - 1);
    ASSERT_NE(text.find("<oldconfigpath value=\"" + root), std::string::npos) << text;
    size_t at = text.find("<oldconfigpath value=\"") + std::string("<oldconfigpath value=\"").size();
    text.replace(at, text.find('"', at) - at, "/old/place/");
    WriteAll(config, text);

    int port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_EQ(LogCount("LibService::ReadBin() success"), 1u);
    EXPECT_TRUE(Registered(port, "moved", "1.0"));
    EXPECT_NE(ReadAll(config).find("<oldconfigpath value=\"" + root), std::string::npos);
    Stop();
}

TEST_F(LibraryInstall, DeletedPackagesArePurgedAndLatePatchesJoin) {
    Package("zbase", "zbase", "1.0");
    // Sorts before its base: refused in the first pass, added in the second.
    Package("apatch", "zbase", "1.1", {"--type", "1", "--base-version", "1.0"});
    Package("keep", "keep", "1.0");
    int port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(f.LogHas("Verify patch library id=[zbase], version=[1.1] failed!"));
    EXPECT_TRUE(Registered(port, "zbase", "1.1"));
    EXPECT_TRUE(Registered(port, "zbase", "1.0"));
    Stop();

    fs::remove(Libraries() + "zbase.kpg");
    port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(f.LogHas("delete Boost de-serialized invalid libs success"));
    EXPECT_FALSE(Registered(port, "zbase", "1.0"));
    EXPECT_FALSE(Registered(port, "zbase", "1.1"));
    EXPECT_TRUE(Registered(port, "keep", "1.0"));
    Stop();
}

TEST_F(LibraryInstall, HelpPackagesAreReadAgainWhenOneIsBroken) {
    Build(f.Root(), "help", "keldovell", "1.0");
    fs::create_directories(f.Root() + "plugins/x");
    Build(f.Root() + "plugins/x/", "ext", "helpext", "1.0", {"--type", "2", "--target", "keldovell:1.0"});
    ASSERT_GT(Serve(), 0);
    EXPECT_TRUE(f.LogHas("Help Ext Library init done: type=[base], key=[keldovell 1.0]."));
    const std::string extIndex = f.Root() + "resources/helpext/1.0/resources/index";
    ASSERT_TRUE(fs::is_directory(extIndex));
    Stop();

    fs::remove_all(extIndex);
    ASSERT_GT(Serve(), 0);
    // Unpacked again, and the help base registered again.
    EXPECT_TRUE(fs::is_directory(extIndex));
    EXPECT_EQ(LogCount("Help Ext Library init done: type=[base], key=[keldovell 1.0]."), 2u);
    EXPECT_FALSE(f.LogHas("Not Correct Help Lib"));
    Stop();
}

// Every navi.xml under resources/ of the registered libraries parses.
void ExpectNaviFilesParse(const std::string& root, int port, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        if (BodyOf(Get(port, "/getTopicNum.cgi?libId=" + id + "&libVersion=1.0&topicId=t_index_html")).empty())
            continue;
        TiXmlDocument doc;
        EXPECT_TRUE(doc.LoadFile((root + "resources/" + id + "/1.0/navi.xml").c_str())) << id;
    }
}

TEST_F(LibraryInstall, KillsDuringInstallsLeaveARegistryThatLoads) {
    const std::string staging = f.Root() + "staging/";
    fs::create_directories(staging);
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) {
        ids.push_back("kill" + std::to_string(i));
        Build(staging, ids.back(), ids.back(), "1.0");
    }
    std::mt19937 random(20261215);
    size_t next = 0;
    for (int round = 0; round < 4 && next < ids.size(); ++round) {
        SCOPED_TRACE(round);
        int port = Serve();
        ASSERT_GT(port, 0);
        // Three installs, the server killed somewhere among them.
        std::vector<std::string> batch;
        for (int i = 0; i < 3 && next < ids.size(); ++i, ++next) {
            fs::copy_file(staging + ids[next] + ".kpg", Libraries() + ids[next] + ".kpg");
            batch.push_back(ids[next]);
        }
        std::thread installs([&] {
            for (const std::string& id : batch) AddLib(port, id + ".kpg");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 600)(random)));
        f.Kill();
        installs.join();
        TakeUnits(200);
    }
    // The last start loads what the archives hold whole, or rebuilds from
    // the library folder; every package there is registered either way.
    int port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(f.LogHas("LibService::ReadBin() success") || f.LogHas("LibService:ReadBin() fail"));
    for (size_t i = 0; i < next; ++i) EXPECT_TRUE(Registered(port, ids[i], "1.0")) << ids[i];
    ExpectNaviFilesParse(f.Root(), port, ids);
    Stop();
}

// Readers on keep-alive connections take a topic again and again (so the
// package and its entries are held in the caches) while a new version is
// installed through /upgradeAddLib.cgi and the old one removed: an answer
// never shows the other version's page; once removed, the old version
// answers no page of its own, and the new one still its own.
TEST_F(LibraryInstall, TopicsStayRightWhilePackagesAreReplacedAndRemoved) {
    kpg.WriteFile("pages/index.html", "<html><body>first version</body></html>");
    Package("alpha", "alpha", "1.0");
    int port = Serve();
    ASSERT_GT(port, 0);
    const std::string oldPath = "/pages/alpha/1.0/alpha/1.0/resources/index.html";
    const std::string newPath = "/pages/alpha/2.0/alpha/2.0/resources/index.html";
    ASSERT_NE(Body(port, oldPath).find("first version"), std::string::npos);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, answers{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&]() {
            int fd = Connect(port);
            for (int n = 0; !stop; ++n) {
                const std::string& path = n % 2 ? oldPath : newPath;
                if (fd < 0 ||
                    !SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n")) {
                    if (fd >= 0) close(fd);
                    fd = Connect(port);
                    continue;
                }
                const std::string reply = RecvReply(fd, 60000);
                if (reply.empty()) {
                    close(fd);
                    fd = Connect(port);
                    continue;
                }
                ++answers;
                const std::string body = BodyOf(reply);
                const bool old = body.find("first version") != std::string::npos;
                const bool fresh = body.find("second version") != std::string::npos;
                // A page of the other version.
                if ((path == oldPath && fresh) || (path == newPath && old)) ++wrong;
            }
            if (fd >= 0) close(fd);
        });
    }
    kpg.WriteFile("pages/index.html", "<html><body>second version, a longer page</body></html>");
    Package("alpha2", "alpha", "2.0");
    EXPECT_EQ(AddLib(port, "alpha2.kpg"), "13");
    EXPECT_NE(Body(port, newPath).find("second version"), std::string::npos);
    EXPECT_EQ(Body(port, "/admLibDel.cgi?action=del&libId=alpha&libVer=1.0"), "del_ok") << f.Log();
    ASSERT_TRUE(Eventually([&] { return answers.load() > 100; }, 60000));
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // The removed version answers no page of its own; the new one its own.
    EXPECT_EQ(Body(port, oldPath).find("first version"), std::string::npos);
    EXPECT_NE(Body(port, newPath).find("second version"), std::string::npos);
    Stop();
}

}  // namespace
