// The unfinished downloads of the list file go to the download assistant
// again when the shell reports the login to the real KeldoHS.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "server/ServerFixture.h"
#include "support/ScopedEnv.h"

using namespace server_test;

TEST(DownloadListEndToEnd, OnlineRefreshResumesTheListedDownloads) {
    // A task-file folder of its own, and no download assistant around.
    TempDir data, run;
    chmod(run.Path().c_str(), 0700);
    ScopedEnv dataHome("XDG_DATA_HOME", data.Path().c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.Path().c_str());
    ServerFixture f;
    WriteAll(
        f.Root() + "appearance/DownloadLibFileList.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<liblist>"
        "<lib strPath=\"docs/a.kpg\" btState=\"31\" browseUrl=\"http://docs.example/a\">"
        "<libDto LibId=\"a\" LibVer=\"01\"/><zip strUrl=\"http://dl.example/a.zip\" strBukiName=\"a.zip.li\"/></lib>"
        "<lib strPath=\"b.kpg\" browseUrl=\"http://docs.example/b\"><libDto LibId=\"b\" LibVer=\"01\"/></lib>"
        "<lib strPath=\"\" browseUrl=\"view?url= https://docs.example/c\"><libDto LibId=\"c\" LibVer=\"01\"/>"
        "<zip strUrl=\"http://dl.example/c.kpg\"/></lib>"
        "</liblist>");
    fs::create_directories(f.Root() + "libraries/upgradelib");
    WriteAll(f.Root() + "libraries/upgradelib/a.zip.li.lut", "half a download");
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    // Nothing is resumed before the login.
    EXPECT_TRUE(fs::exists(f.Root() + "appearance/DownloadLibFileList.xml"));

    const std::string reply = GoOnline(port);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_FALSE(fs::exists(f.Root() + "appearance/DownloadLibFileList.xml"));
    EXPECT_FALSE(fs::exists(f.Root() + "libraries/upgradelib"));
    EXPECT_TRUE(fs::is_directory(f.Root() + "libraries"));
    // One task file of the two with a zip, in the list's order.
    const std::string folder = data.Slash() + "Tavrel/keldovell/temp/";
    ASSERT_TRUE(fs::is_directory(folder));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string tasks = ReadAll(files[0]);
    const size_t a = tasks.find("url=\"http://dl.example/a.zip\" frompage=\"\" isneedconf=\"false\" keldo_cookie=\"\" "
                                "browseurl=\"http://docs.example/a\" displayicon=\"kpg\" addtohs=\"true\" "
                                "kpg_path_in_zip=\"docs/a.kpg\"");
    const size_t c = tasks.find("url=\"http://dl.example/c.kpg\" frompage=\"\" isneedconf=\"false\" keldo_cookie=\"\" "
                                "browseurl=\"https://docs.example/c\" displayicon=\"kpg\" addtohs=\"true\" "
                                "kpg_path_in_zip=\"\"");
    EXPECT_NE(a, std::string::npos) << tasks;
    EXPECT_NE(c, std::string::npos) << tasks;
    EXPECT_LT(a, c);
    size_t items = 0;
    for (size_t at = tasks.find("<item "); at != std::string::npos; at = tasks.find("<item ", at + 1)) ++items;
    EXPECT_EQ(items, 2u) << tasks;
    EXPECT_TRUE(f.LogHas("DownloadLibDTO::WriteTempTaskToFile Not Send DownLoad Task Success!"));
    // The upgrade log's folder was made at the start.
    EXPECT_TRUE(fs::is_directory(f.Root() + "appearance/downloadLog"));

    // A second login finds nothing to resume.
    GoOnline(port);
    EXPECT_TRUE(f.LogHas("DownloadLibFileList::LoadLastTaskFromFile(): Not Found Or Non!"));
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}
