// Downloads of the test's download list handed to a real KeldoHS on a
// fixture installation (its port, its library folder): a finished package
// is registered through /upgradeAddLib.cgi, the answer "18" removes the
// unpacked copy, a path with backslashes and blanks names the trimmed file,
// and while the start-up indexing runs the answer is a failure.
#include "upgrade/ServiceClientFixture.h"

#include <sys/stat.h>

#include "server/ServerFixture.h"
#include "support/KpgFixture.h"
#include "upgrade/dao/ConnectServerDAO.h"

namespace client_test {
namespace {

using server_test::BodyOf;
using server_test::Get;
using server_test::ServerFixture;

class ServerRoundTest : public ServiceClientTest {
protected:
    // The download list's library folder is the server's.
    void UseServer(int port) {
        WriteAll(
            Root() + "appearance/LibPath.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_path_list /><library_default_path value=\"" +
                f.Root() + "libraries/\"/></config>");
        Config::GetInstance()->ForgetLibraryDefaultPath();
        Config::GetInstance()->GetSysParam().SetServerPort(port);
    }
    static std::string List(const std::string& id, const std::string& url) {
        return ListDownload(id, "1.0", url, "UpgradeBootFile 2.0");
    }
    bool Registered(int port, const std::string& id) {
        return !BodyOf(Get(port, "/getTopicNum.cgi?libId=" + id + "&libVersion=1.0&topicId=t_index_html")).empty();
    }

    ServerFixture f;
    KpgFixture kpg;
    bool m_loggedIn = false;
};

TEST_F(ServerRoundTest, DownloadedPackagesAreAddedByTheServer) {
    // An old package keeps the start-up indexing busy in a stand-in worker
    // until the test lets it go. A worker the server starts as it ends may
    // find the folder gone with the test: it ends then too (left running, it
    // would hold the test's output open and CTest would wait for it).
    ASSERT_EQ(
        kpg.BuildIndexed(f.Root() + "libraries/old.kpg", "OLD", "1.0", {"--field", "buildVersion=V100R000C99SPC900"}),
        0);
    const std::string worker = f.Root() + "KeldoIndexProcessor";
    WriteAll(worker, "#!/bin/sh\ntouch '" + f.Root() + "worker-started'\nwhile [ ! -e '" + f.Root() +
                         "worker-release' ] && [ -d '" + f.Root() + "' ]; do sleep 0.05; done\nexit 1\n");
    chmod(worker.c_str(), 0755);
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    UseServer(port);
    ASSERT_TRUE(Eventually([&] { return fs::exists(f.Root() + "worker-started"); }, 120000));
    EXPECT_EQ(ConnectServerDAO::AddLibrary("old.kpg"), 4);
    EXPECT_TRUE(m_log.Contains("AddLibrary, file=[old.kpg] the add page answered no result code."));
    WriteAll(f.Root() + "worker-release", "");
    ASSERT_TRUE(f.WaitInitIndex());

    // A finished download is registered and leaves the list.
    ASSERT_EQ(kpg.BuildIndexed(Double().FilesDir() + "/e2e.kpg", "E2E", "1.0"), 0);
    const std::string key = List("E2E", Double().Url("https", "/files/e2e.kpg"));
    ASSERT_EQ(ConnectServerDAO::WinInetConnectEx(key, true, m_loggedIn), 30) << m_log.Text();
    EXPECT_TRUE(Registered(port, "E2E"));
    EXPECT_TRUE(fs::exists(f.Root() + "libraries/e2e.kpg"));
    EXPECT_FALSE(DownloadLibDTO::GetInstance()->HasLib(key));
    const UpgradeLogList::LogMap logged = UpgradeLogList::GetInstance()->GetLogMap();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.begin()->second.btState, 35);
    EXPECT_EQ(logged.begin()->second.GetLibId(), u"E2E");
    EXPECT_FALSE(fs::is_empty(Root() + "appearance/downloadLog"));

    // The same package again: the server has it, the copy goes.
    const std::string again = List("E2EAGAIN", Double().Url("https", "/files/e2e.kpg"));
    EXPECT_EQ(ConnectServerDAO::WinInetConnectEx(again, true, m_loggedIn), 18);
    EXPECT_TRUE(m_log.Contains("ConnectSocketToFile, add lib error=[18]"));
    EXPECT_FALSE(fs::exists(f.Root() + "libraries/e2e_1.kpg"));
    EXPECT_TRUE(fs::exists(f.Root() + "libraries/e2e.kpg"));

    // Backslashes and blanks around the path name the same file.
    ASSERT_EQ(kpg.BuildIndexed(f.Root() + "libraries/sub/slash.kpg", "SLASH", "1.0"), 0);
    EXPECT_EQ(ConnectServerDAO::AddLibrary("  sub\\slash.kpg "), 30);
    EXPECT_TRUE(Registered(port, "SLASH"));
    EXPECT_EQ(ConnectServerDAO::AddLibrary("sub/missing.kpg"), 12);

    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
}  // namespace client_test
