// The main road of KeldoWisp with the real KeldoHS: a package KeldoHS
// chose reaches the window as a task file (copy-data 1133), downloads with
// its progress on the screen, goes back to KeldoHS when finished
// (KELDOWISP_TASK_DL), 1134 and 1135 come back, and the library is
// registered and its page answers. The same for a zip of two packages the
// user added (two member requests, the last "true") and for a document of
// KeldoHS's non-package query (KELDOWISP_TASK_DL_NONKPG, 1139).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ZipFile.h"
#include "server/ServerFixture.h"
#include "support/KpgFixture.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;
namespace fs = std::filesystem;

std::string Enc(const std::string& s) {
    return WideToUtf8(UrlEncode(Utf8ToStdString(s)));
}

class WispRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

    // The shell double, the real KeldoHS under it, KeldoWisp started by the
    // shell's rule (hidden) and told KeldoHS's address as the shell tells it.
    void StartAll() {
        wisp.StartShell();
        const plat::WindowHandle shell = WaitForWindow(kVellClass);
        Installation& in = wisp.Install();
        wisp.Session().StartProgram({in.Path("KeldoHS"), in.Token(), std::to_string(shell), "localhost", "0"});
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2025 w=0 l=0")) << in.Log();
        port = in.ServerPort();
        ASSERT_GT(port, 0);
        wisp.StartWispHidden();
        window = wisp.WaitForMainWindow();
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
        ASSERT_TRUE(SendCopyData(window, static_cast<uint64_t>(port), 1127, "localhost"));
    }
    bool Registered(const std::string& id, const std::string& version) {
        return !server_test::BodyOf(server_test::Get(port, "/getTopicNum.cgi?libId=" + id + "&libVersion=" + version +
                                                               "&topicId=t_index_html"))
                    .empty();
    }
    bool WaitForTaskList(const std::string& part) {
        return WaitUntil([&] { return Has(wisp.TaskList(), part); }, kLongWaitMs);
    }
    bool WaitForLog(const std::string& part, size_t count = 1) { return wisp.Install().WaitForLog(part, count); }

    WispSession wisp;
    KpgFixture kpg;
    plat::WindowHandle window = 0;
    int port = 0;
};

TEST_F(WispRoad, APackageKeldoHSChoseIsDownloadedHandedBackAndRegistered) {
    const std::string files = Online().FilesDir() + "/";
    // A page of 1.5 MB that does not pack: the download lasts long enough
    // to be seen under way.
    std::string noise(1500000, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    kpg.WriteFile("pages/noise.bin", noise);
    ASSERT_EQ(kpg.BuildIndexed(files + "road-alpha.kpg", "ALPHA", "1.0"), 0);
    const std::string url = Online().Url("http", "/files/road-alpha.kpg?rate=150000");
    WriteAll(wisp.Install().Path("appearance/DownloadLibFileList.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<liblist><lib strPath=\"\" btState=\"31\">"
             "<libDto LibId=\"ALPHA\" LibVer=\"1.0\"/><zip strUrl=\"" + url + "\"/></lib></liblist>");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // KeldoHS resumes the download it had chosen once it is online.
    ASSERT_EQ(server_test::GoOnline(port).rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(WaitForTaskList("url=\"" + url + "\"")) << wisp.Install().Log();
    // Mid-way: the item shows its speed and sizes.
    ASSERT_TRUE(Post(window, 2326));
    const unsigned long xwin = XWindowOf(window);
    ASSERT_TRUE(WaitUntilShown(xwin));
    ASSERT_TRUE(wisp.WaitForScene(window, "KB/S")) << wisp.Scene(window);
    const std::string scene = wisp.Scene(window);
    EXPECT_TRUE(Has(scene, "road-alpha.kpg")) << scene;
    Screenshot("wisp-road-downloading", xwin);

    // Finished and handed back: taken (1134), loaded (1135), registered.
    ASSERT_TRUE(WaitForLog("to KeldoHS: /upgradeLib.cgi?method=KELDOWISP_TASK_DL")) << wisp.Install().Log();
    ASSERT_TRUE(WaitForLog("KeldoHS took the package of task ["));
    ASSERT_TRUE(WaitForLog("KeldoHS loaded the package of task [")) << wisp.Install().Log();
    EXPECT_TRUE(WaitForLog("(, last ): [0]")) << wisp.Install().Log();
    ASSERT_TRUE(WaitForTaskList("libloadstate=\"0\"")) << wisp.TaskList();
    const std::string list = wisp.TaskList();
    EXPECT_TRUE(Has(list, "category=\"dl_done\"")) << list;
    EXPECT_TRUE(Has(list, "path=\"" + wisp.Root() + "libraries\"")) << list;
    EXPECT_TRUE(WaitUntil([&] { return Registered("ALPHA", "1.0"); }, kLongWaitMs));
    EXPECT_EQ(server_test::Request(port, "GET /kpg.cgi?fe=0&lib=ALPHA&v=1.0&homepage= HTTP/1.1\r\n\r\n", kLongWaitMs)
                  .substr(0, 9),
              "HTTP/1.1 ");
    // The item left the downloading list; the finish is told by the tips
    // panel while the assistant is in front, else by the bubble.
    EXPECT_TRUE(WaitUntil([&] { return !Has(wisp.Scene(window), "class=taskitem"); })) << wisp.Scene(window);
    EXPECT_TRUE(WaitUntil([&] {
        if (Has(wisp.Scene(window), "text=\"下载完成\"")) return true;
        const plat::WindowHandle bubble = plat::FindWindow(u"BubbleFrame", nullptr);
        return bubble != 0 && IsShown(XWindowOf(bubble)) && Has(wisp.Scene(bubble), "text=\"road-alpha.kpg\"");
    }, kLongWaitMs)) << wisp.Scene(window);
    Screenshot("wisp-road-finished", xwin);
}

TEST_F(WispRoad, AZipOfTwoPackagesGoesBackAsItsMembers) {
    const std::string files = Online().FilesDir() + "/";
    ASSERT_EQ(kpg.BuildIndexed(kpg.Dir() / "b1.kpg", "BETA", "1.0"), 0);
    ASSERT_EQ(kpg.BuildIndexed(kpg.Dir() / "g1.kpg", "GAMMA", "1.0"), 0);
    {
        ZipFile zip;
        ASSERT_TRUE(zip.Create(files + "road-pack.zip"));
        ASSERT_TRUE(zip.AddFile("docs/beta.kpg", kpg.Dir() / "b1.kpg"));
        ASSERT_TRUE(zip.AddData("readme.txt", "read me"));
        ASSERT_TRUE(zip.AddFile("gamma.KPG", kpg.Dir() / "g1.kpg"));
        ASSERT_TRUE(zip.Close());
    }
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // The user's own task, as the new-task window hands it over.
    const std::string url = Online().Url("http", "/files/road-pack.zip");
    ASSERT_TRUE(SendCopyDataText(window, 2, 1,
                                 Utf8ToWString(url + "\r\npack.zip\r\n" + wisp.Downloads() + "\r\npack.zip\r\n")));
    ASSERT_TRUE(WaitForLog("to KeldoHS: /upgradeLib.cgi?method=KELDOWISP_TASK_DL", 2)) << wisp.Install().Log();
    ASSERT_TRUE(WaitForLog("KeldoHS loaded the package of task [", 2)) << wisp.Install().Log();
    EXPECT_TRUE(WaitUntil([&] { return Registered("BETA", "1.0") && Registered("GAMMA", "1.0"); }, kLongWaitMs));
    // Both members loaded, and so the zip.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string list = wisp.TaskList();
        size_t loaded = 0;
        for (size_t at = 0; (at = list.find("libloadstate=\"0\"", at)) != std::string::npos; ++at) ++loaded;
        return loaded == 3;
    }, kLongWaitMs)) << wisp.TaskList();
    const std::string list = wisp.TaskList();
    EXPECT_TRUE(Has(list, "kpg_path_in_zip=\"docs/beta.kpg\"")) << list;
    EXPECT_TRUE(Has(list, "kpg_path_in_zip=\"gamma.KPG\"")) << list;
    EXPECT_TRUE(Has(list, "filename=\"pack.zip\"")) << list;
    // Two member requests; the last one said the zip was done.
    EXPECT_EQ(wisp.Install().LogCount("(zip_kpg, last false): [0]"), 1u) << wisp.Install().Log();
    EXPECT_EQ(wisp.Install().LogCount("(zip_kpg, last true): [0]"), 1u);
    EXPECT_TRUE(fs::exists(wisp.Downloads() + "pack.zip"));
}

TEST_F(WispRoad, ADocumentOfTheNonPackageQueryIsPlacedByKeldoHS) {
    const std::string files = Online().FilesDir() + "/";
    WriteAll(files + "road-report.pdf", "%PDF-1.4 a report");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string url = Online().Url("http", "/files/road-report.pdf");
    // The reply comes once KeldoWisp took the task file (a send of up to 5 s):
    // an answer with an empty body, not no answer at all.
    const std::string reply = server_test::Request(
        port,
        "GET /noneKpgDocQuery.cgi?action=download&dl_url=" + Enc(url) + "&b_url=" + Enc("http://docs.example/report") +
            "&file_name=" + Enc("road-report.pdf") + "&index=1&total=1 HTTP/1.1\r\n\r\n",
        kLongWaitMs);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_EQ(server_test::BodyOf(reply), "");
    ASSERT_TRUE(WaitForLog("to KeldoHS: /upgradeLib.cgi?method=KELDOWISP_TASK_DL_NONKPG")) << wisp.Install().Log();
    ASSERT_TRUE(WaitForLog("KeldoHS placed the document of task [")) << wisp.Install().Log();
    EXPECT_TRUE(WaitForLog("]: [success]")) << wisp.Install().Log();
    ASSERT_TRUE(WaitForTaskList("libloadstate=\"0\"")) << wisp.TaskList();
    EXPECT_TRUE(Has(wisp.TaskList(), "frompage=\"NON_KPG_QUERY_DOWNLOAD\""));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(wisp.Session().DocumentFolder() + "road-report.pdf"); }, kLongWaitMs));
    EXPECT_EQ(ReadAll(wisp.Session().DocumentFolder() + "road-report.pdf"), "%PDF-1.4 a report");
}

}  // namespace
