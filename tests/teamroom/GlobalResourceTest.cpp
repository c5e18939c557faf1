// TeamRoomGlobalResource: texts, addresses, temporary names, paths, the
// download folder, and against the online double over HTTPS the paged
// download and the JSON conversion by KeldoIndexProcessor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <tinyxml.h>

#include <filesystem>
#include <set>
#include <thread>

#include "TeamRoomFiles.h"
#include "TeamRoom/service/TeamRoomService.h"
#include "TeamRoom/utils/GlobalResource.h"
#include "indexprocessor/WorkerFixture.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

namespace {

// An installation root with the plug-in's folder and its texts.
void WriteTexts(const std::string& root, const std::string& own, const std::string& installation) {
    fs::create_directories(root + "plugins/teamroom");
    fs::create_directories(root + "appearance");
    WriteAll(root + "plugins/teamroom/teamroom.properties", own);
    if (!installation.empty()) WriteAll(root + "appearance/publicinterface.properties", installation);
}

TEST(TeamRoomResourceTest, TextsOfBothFiles) {
    TempDir root;
    LogCapture log;
    WriteTexts(root.Slash(), "a=own\nb = own b \nb=second\nc=own c\n", "c=installation\nd=added\n");
    Resource()->Init(SysToWide(root.Slash()));
    EXPECT_EQ(Resource()->GetRoot(), root.Slash());
    EXPECT_EQ(Resource()->GetText(u"a"), StdString(u"own"));
    EXPECT_EQ(Resource()->GetText(u"b"), StdString(u"own b"));
    EXPECT_EQ(Resource()->GetText(u"c"), StdString(u"installation"));
    EXPECT_EQ(Resource()->GetText(u"d"), StdString(u"added"));
    // A key neither file has: an empty text.
    EXPECT_EQ(Resource()->GetText(u"missing.key"), StdString());

    // Without the files every text is empty.
    TempDir bare;
    Resource()->Init(SysToWide(bare.Slash()));
    EXPECT_EQ(Resource()->GetText(u"a"), StdString());
    // The plug-in shares the program's log: it did not set up one of its own.
    EXPECT_EQ(Log::GetModule(), "test");
}

TEST(TeamRoomResourceTest, ShippedTextsHaveNoAddressThatResolves) {
    TempDir root;
    fs::create_directories(root / "plugins/teamroom");
    fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/TeamRoom/teamroom.properties",
                  root / "plugins/teamroom/teamroom.properties");
    Resource()->Init(SysToWide(root.Slash()));
    EXPECT_EQ(Resource()->GetText(u"oursupport.isUpdateLocal"), StdString(u"false"));
    std::string text = ReadAll(root / "plugins/teamroom/teamroom.properties");
    for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 1))
        EXPECT_EQ(text.compare(at + 3, 17, "teamroom.invalid/"), 0) << text.substr(at - 8, 40);
}

TEST(TeamRoomResourceTest, SupportAndForumAddresses) {
    TempDir root;
    WriteTexts(root.Slash(),
               "oursupport.support_url=https://s.example/space.do?a=1\n"
               "teamroom.news.xml.bbs.url=https://s.example/bbs.do?app={0}&type={1}&again={0}\n",
               "");
    Resource()->Init(SysToWide(root.Slash()));
    struct Case {
        const char* language;
        const char* url;
    } cases[] = {{"zh_cn", "https://s.example/space.do?a=1&keldo_lang=zh&time=0"},
                 {"en_us", "https://s.example/space.do?a=1&keldo_lang=en&time=0"},
                 {"x", "https://s.example/space.do?a=1&keldo_lang=x&time=0"},
                 {"_x", "https://s.example/space.do?a=1&keldo_lang=_x&time=0"}};
    for (const Case& c : cases) {
        Resource()->SetLanguageAndWindow(c.language, 0);
        EXPECT_EQ(TeamRoomService::GetSupportUrl(), c.url) << c.language;
    }
    Resource()->SetLanguageAndWindow("en_us", 0);
    EXPECT_EQ(Resource()->GetBbsNewsUrl(StdString()), "https://s.example/bbs.do?app=-1&type=bbs&again=-1");
    EXPECT_EQ(Resource()->GetBbsNewsUrl(u"g7"), "https://s.example/bbs.do?app=g7&type=bbs&again=g7");
}

TEST(TeamRoomResourceTest, TemporaryNamesOneAndTwoInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir root;
    // The child runs this test alone, so its counter starts at 0.
    EXPECT_EXIT(
        {
            Resource()->Init(SysToWide(root.Slash()));
            bool ok = Resource()->NewTempXmlPath() == root.Slash() + "temp/teamroom/1.xml" &&
                      Resource()->NewTempXmlPath() == root.Slash() + "temp/teamroom/2.xml" &&
                      fs::is_directory(root / "temp/teamroom");
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TeamRoomResourceTest, TemporaryNamesUniqueFromEightThreads) {
    TempDir root;
    Resource()->Init(SysToWide(root.Slash()));
    const size_t kThreads = 8, kEach = 250;
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < kEach; ++i) names[t].push_back(Resource()->NewTempXmlPath());
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& list : names) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), kThreads * kEach);
    std::string other = Resource()->NewPluginTempXmlPath();
    EXPECT_EQ(other.rfind(root.Slash() + "plugins/teamroom/tmp/", 0), 0u) << other;
    EXPECT_NE(other, Resource()->NewPluginTempXmlPath());
}

TEST(TeamRoomResourceTest, StoredPathsRelativeToTheRoot) {
    TempDir root;
    Resource()->Init(SysToWide(root.Slash()));
    fs::create_directories(root / "doc_root/teamroom/icon");
    WriteAll(root / "doc_root/teamroom/icon/g1.png", "p");
    TempDir elsewhere;
    WriteAll(elsewhere / "x.doc", "d");
    struct Case {
        std::string path;
        std::string relative;
    } cases[] = {{root / "doc_root/teamroom/icon/g1.png", "./doc_root/teamroom/icon/g1.png"},
                 {root / "doc_root//teamroom/icon/g1.png", "./doc_root/teamroom/icon/g1.png"},
                 {elsewhere / "x.doc", elsewhere / "x.doc"},          // not below the root
                 {root / "missing.doc", root / "missing.doc"},        // no such file
                 {root / "DOC_ROOT/teamroom/icon/g1.png", root / "DOC_ROOT/teamroom/icon/g1.png"}};
    for (const Case& c : cases) EXPECT_EQ(Resource()->ToRelativePath(c.path), c.relative) << c.path;
    EXPECT_EQ(Resource()->ToAbsolutePath("./doc_root/teamroom/icon/g1.png"), root / "doc_root/teamroom/icon/g1.png");
    EXPECT_EQ(Resource()->ToAbsolutePath("./doc_root/teamroom/icon/none.png"), "./doc_root/teamroom/icon/none.png");
    EXPECT_EQ(Resource()->ToAbsolutePath(""), "");
    EXPECT_EQ(Resource()->GetIconDir(), root / "doc_root/teamroom/icon/");

    // A server started as "./KeldoHS" gives its root as "./".
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
    Resource()->Init(u"./");
    EXPECT_EQ(Resource()->ToRelativePath(root / "doc_root/teamroom/icon/g1.png"), "./doc_root/teamroom/icon/g1.png");
    EXPECT_EQ(Resource()->ToRelativePath("doc_root/teamroom/icon/g1.png"), "./doc_root/teamroom/icon/g1.png");
    EXPECT_TRUE(HFile::IsFileExist(Resource()->ToAbsolutePath("./doc_root/teamroom/icon/g1.png")));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(TeamRoomResourceTest, UserFoldersOnlyForPlainNames) {
    TempDir root;
    Resource()->Init(SysToWide(root.Slash()));
    // Offline: no user folder (checked in a fresh process: the flag of this
    // one may be set by another test).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Resource()->Init(SysToWide(root.Slash()));
            bool ok = Resource()->GetUserDataDir().empty();
            Resource()->SetOnline("alice");
            ok = ok && Resource()->GetUserDataDir() == root.Slash() + "userdata/alice/";
            Resource()->SetOnline("");
            ok = ok && Resource()->GetUserDataDir() == root.Slash() + "userdata/";
            Resource()->SetOnline("../x");
            ok = ok && Resource()->GetUserDataDir().empty();
            Resource()->SetOffline();
            ok = ok && !Resource()->IsOnline() && Resource()->GetUserName().empty();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The download folder is read when the object is made: each case in a
// fresh process.
TEST(TeamRoomResourceTest, DownloadFolderFromRegistryElseTheUsersFolder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir config, home;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().c_str());
    ScopedEnv homeEnv("HOME", home.Path().c_str());
    // Nothing set: $HOME/Downloads, created.
    EXPECT_EXIT(_exit(Resource()->GetDownloadDir() == home / "Downloads/" && fs::is_directory(home / "Downloads")
                          ? 0
                          : 1),
                ::testing::ExitedWithCode(0), "");
    // The user-dirs file names another folder.
    WriteAll(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EXPECT_EXIT(_exit(Resource()->GetDownloadDir() == home / "Fetched/" && fs::is_directory(home / "Fetched") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    // The shell's registry value wins.
    plat::RegistryStore store(config / "keldo/registry");
    ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Keldo\\KeldoVell", u"download",
                                SysToWide(home / "Chosen")));
    EXPECT_EXIT(_exit(Resource()->GetDownloadDir() == home / "Chosen/" && fs::is_directory(home / "Chosen") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// --- against the online double ---------------------------------------------

const char* const kModel = R"({
  "pagesize": 2, "updatetime": "1700000009000",
  "apps": [{"id": "g1", "title": "Group one", "home": "https://home.example/g1"}],
  "members": [{"id": "m1", "name": "Ann", "account": "ann"}],
  "groups": [],
  "news": {
    "bbs": [{"id": "b1", "date": "1700000001000", "title": "First <post> & more", "appid": "g1", "memberid": "m1"},
            {"id": "b2", "date": "1700000005000", "title": "\u4e2d\u6587", "appid": "g1", "memberid": "m1"}],
    "topic": [{"id": "d1", "date": "1700000002000", "title": "Manual"},
              {"id": "d2", "date": "1700000004000", "title": "Guide"}],
    "msg": [{"id": "l1", "date": "1700000003000", "content": "hi", "send": "m1", "receive": "me"}]}
})";

class TeamRoomDoubleTest : public ::testing::Test {
protected:
    TeamRoomDoubleTest() : double_(ModelArgs(model_)), ca_("KELDO_CA_FILE", double_.CaFile().c_str()) {}

    // The double's options with the model written into dir.
    static std::vector<std::string> ModelArgs(const TempDir& dir) {
        WriteAll(dir / "model.json", kModel);
        return {"--teamroom", dir / "model.json"};
    }

    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        engine_ = dlopen((std::string(KELDO_BIN_DIR) + "/libDownload.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine_, nullptr);
        DownloadUtils::Init();
        // The shipped texts, their addresses on the double.
        teamroom_test::InstallTextsPointedAt(root_.Slash(), double_.Url("https", ""));
        Resource()->Init(SysToWide(root_.Slash()));
    }
    // A feed address of the texts with its two blanks filled.
    std::string Feed(const char16_t* key, const char16_t* first, const char16_t* second) const {
        StdString url = Resource()->GetText(key);
        url.ReplaceAll(u"{0}", first);
        url.ReplaceAll(u"{1}", second);
        return SysText(url);
    }
    void TearDown() override {
        TeamRoomGlobalResource::SetMaxPagesForTest(0);
        TeamRoomGlobalResource::SetIndexProcessorTimeoutForTest(0);
        if (engine_) dlclose(engine_);
    }

    std::string Url(const std::string& route) const { return double_.Url("https", "/teamroom/" + route); }
    size_t Requests(const std::string& text) const { return double_.RequestsWith(text).size(); }
    // The entries of the folder (the target and any work folder left).
    std::vector<std::string> Entries(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir model_;
    OnlineDouble double_;
    ScopedEnv ca_;
    WorkerRoot root_;
    LogCapture log_;
    void* engine_ = nullptr;
};

TEST_F(TeamRoomDoubleTest, ThreePagesMergedIntoOneFile) {
    TempDir out;
    const std::string target = out / "news.xml";
    ASSERT_TRUE(Resource()->DownloadPaged(Feed(u"teamroom.news.xml.all.url", u"-1", u"bbs,topic,msg"), target));
    Jquery xml;
    ASSERT_TRUE(xml.LoadFile(target, true));
    TiXmlElement* root = xml.GetRootElement();
    EXPECT_EQ(root->Attribute("totalcount"), nullptr);
    EXPECT_EQ(root->Attribute("rangestart"), nullptr);
    EXPECT_EQ(root->Attribute("rangecount"), nullptr);
    EXPECT_EQ(Jquery::GetAttr(root, "updatetime"), "1700000009000");
    std::string ids;
    for (TiXmlElement* e : xml.Find("bbslist>bbs")) ids += Jquery::GetAttr(e, "id") + " ";
    for (TiXmlElement* e : xml.Find("topiclist>topic")) ids += Jquery::GetAttr(e, "id") + " ";
    for (TiXmlElement* e : xml.Find("msglist>msg")) ids += Jquery::GetAttr(e, "id") + " ";
    EXPECT_EQ(ids, "b2 b1 d2 d1 l1 ");
    // One list of each kind, the apps and members of the first page.
    EXPECT_EQ(xml.Find("bbslist").size(), 1u);
    EXPECT_EQ(xml.Find("topiclist").size(), 1u);
    EXPECT_EQ(Jquery::GetAttrW(xml.Find("bbs#b1")[0], "title"), StdString(u"First <post> & more"));
    EXPECT_EQ(Jquery::GetAttrW(xml.Find("bbs#b2")[0], "title"), StdString(u"\u4e2d\u6587"));
    EXPECT_EQ(xml.Find("applist>app").size(), 1u);
    // The first page without a range, then the two further ranges.
    EXPECT_EQ(Requests("news.do?stamp=-1&type=bbs,topic,msg\""), 1u);
    EXPECT_EQ(Requests("&rangestart=2&rangecount=2"), 1u);
    EXPECT_EQ(Requests("&rangestart=4&rangecount=2"), 1u);
    EXPECT_EQ(Requests("\"tls\":true"), 3u);
    EXPECT_EQ(Entries(out.Path()), std::vector<std::string>{"news.xml"});
}

TEST_F(TeamRoomDoubleTest, NoTotalCountIsOnePage) {
    TempDir out;
    ASSERT_TRUE(Resource()->DownloadPaged(Url("news.do?stamp=-1&type=bbs,topic,msg&no_total=1"), out / "n.xml"));
    Jquery xml;
    ASSERT_TRUE(xml.LoadFile(out / "n.xml", true));
    EXPECT_EQ(xml.Find("bbs").size() + xml.Find("topic").size() + xml.Find("msg").size(), 2u);
    EXPECT_EQ(Requests("/teamroom/news.do"), 1u);
}

TEST_F(TeamRoomDoubleTest, FailuresLeaveTheTargetAndNoWorkFolder) {
    struct Case {
        const char* name;
        std::string url;
        size_t requests;  // pages asked for before the failure
        std::string line;
    } cases[] = {
        {"second page fails", Url("news.do?type=bbs,topic,msg&fail_page=1"), 2, "download url failed,https://"},
        {"range count 0", Url("news.do?type=bbs,topic,msg&stuck=zero"), 1, "the range does not move on"},
        {"range start kept", Url("news.do?type=bbs,topic,msg&stuck=same"), 2, "range [2] asked, [0] given"},
        {"server error", Url("news.do?type=topic&status=503"), 1, "download url failed,https://"},
        {"not XML", double_.Url("https", "/echo?x=1"), 1, "the page is not XML"},
    };
    for (const Case& c : cases) {
        TempDir out;
        WriteAll(out / "t.xml", "<old/>");
        size_t before = double_.Requests().size();
        EXPECT_FALSE(Resource()->DownloadPaged(c.url, out / "t.xml")) << c.name;
        EXPECT_EQ(ReadAll(out / "t.xml"), "<old/>") << c.name;
        EXPECT_EQ(Entries(out.Path()), std::vector<std::string>{"t.xml"}) << c.name;
        EXPECT_EQ(double_.Requests().size() - before, c.requests) << c.name;
        EXPECT_TRUE(log_.Contains(c.line)) << c.name << "\n" << log_.Text();
    }
}

TEST_F(TeamRoomDoubleTest, PageLimitAndNestingBound) {
    TempDir out;
    TeamRoomGlobalResource::SetMaxPagesForTest(2);
    EXPECT_FALSE(Resource()->DownloadPaged(Url("news.do?type=bbs,topic,msg"), out / "t.xml"));
    EXPECT_TRUE(log_.Contains("more than 2 pages"));
    EXPECT_EQ(Requests("/teamroom/news.do"), 2u);
    EXPECT_FALSE(fs::exists(out / "t.xml"));
    TeamRoomGlobalResource::SetMaxPagesForTest(0);

    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    WriteAll(double_.FilesDir() + "/deep.xml", deep);
    EXPECT_FALSE(Resource()->DownloadPaged(Url("files/deep.xml"), out / "t.xml"));
    EXPECT_TRUE(log_.Contains("nested deeper than 256"));
    EXPECT_EQ(Entries(out.Path()), std::vector<std::string>{});
}

TEST_F(TeamRoomDoubleTest, ForumJsonBecomesTheXmlTheReadersTake) {
    TempDir out;
    ASSERT_TRUE(Resource()->RunIndexProcessor(Resource()->GetBbsNewsUrl(StdString()), out / "bbs.json", out / "bbs.xml"));
    Jquery xml;
    ASSERT_TRUE(xml.LoadFile(out / "bbs.xml", true));
    EXPECT_EQ(xml.GetRootElement()->ValueStr(), "json");
    // The service's "root" inside the converter's "json".
    ASSERT_EQ(xml.Find(">root").size(), 1u);
    EXPECT_EQ(Jquery::GetAttr(xml.Find(">root")[0], "updatetime"), "1700000009000");
    std::vector<TiXmlElement*> posts = xml.Find("bbslist>bbs");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(Jquery::GetAttr(posts[0], "id"), "b2");
    EXPECT_EQ(Jquery::GetAttrW(posts[0], "title"), StdString(u"\u4e2d\u6587"));
    EXPECT_EQ(Jquery::GetAttr(posts[1], "id"), "b1");
    EXPECT_EQ(Jquery::GetAttrW(posts[1], "title"), StdString(u"First <post> & more"));
    EXPECT_EQ(Jquery::GetAttr(posts[1], "memberid"), "m1");
    EXPECT_EQ(Jquery::GetAttr(posts[1], "date"), "1700000001000");
}

TEST_F(TeamRoomDoubleTest, ShippedAddressesReachTheirServices) {
    TempDir out;
    // The group space's XML at the support address.
    ASSERT_TRUE(Resource()->DownloadToFile(TeamRoomService::GetSupportUrl(), out / "teamroom.xml"));
    Jquery xml;
    ASSERT_TRUE(xml.LoadFile(out / "teamroom.xml", true));
    EXPECT_EQ(xml.Find("oursupport>app").size(), 0u);  // the model has no groups
    // One group's topics at the incremental address, in pages.
    ASSERT_TRUE(Resource()->DownloadPaged(Feed(u"teamroom.news.xml.incremental.url", u"topic", u"g1"),
                                          out / "incremental.xml"));
    ASSERT_TRUE(Resource()->DownloadPaged(Feed(u"teamroom.news.xml.doc.url", u"-1", u"topic"), out / "doc.xml"));
    ASSERT_TRUE(xml.LoadFile(out / "doc.xml", true));
    EXPECT_EQ(xml.Find("topic").size(), 2u);
    EXPECT_EQ(xml.Find("bbs").size(), 0u);
    ASSERT_TRUE(Resource()->DownloadPaged(Feed(u"teamroom.news.xml.digremind.url", u"1700000000000", u"bbs,topic,msg"),
                                          out / "remind.xml"));
    ASSERT_TRUE(xml.LoadFile(out / "remind.xml", true));
    EXPECT_EQ(xml.Find("msg").size(), 1u);
    EXPECT_EQ(Requests("\"tls\":true"), 4u);  // each a single page
}

TEST_F(TeamRoomDoubleTest, ConversionFailures) {
    TempDir out;
    // JSON that does not parse: false, no XML.
    EXPECT_FALSE(Resource()->RunIndexProcessor(Url("bbs.do?type=bbs&json=broken"), out / "b.json", out / "b.xml"));
    EXPECT_FALSE(fs::exists(out / "b.xml"));
    // No reply: nothing started.
    EXPECT_FALSE(Resource()->RunIndexProcessor(Url("bbs.do?type=bbs&status=500"), out / "c.json", out / "c.xml"));
    EXPECT_FALSE(fs::exists(out / "c.json"));
}

TEST_F(TeamRoomDoubleTest, ConverterThatHangsIsEndedWithItsGroup) {
    // A stand-in converter: it starts a helper and waits for it.
    TempDir fake;
    const std::string pidFile = fake / "helper.pid";
    WriteAll(fake / "KeldoIndexProcessor",
             "#!/bin/sh\nsleep 600 &\necho $! > " + pidFile + "\nwait\n");
    fs::permissions(fake / "KeldoIndexProcessor", fs::perms::owner_all);
    Resource()->Init(SysToWide(fake.Slash()));
    TempDir out;
    // The converter must have started its helper before its time runs out;
    // a loaded machine may need longer for that, and the run is tried again
    // with a longer limit.
    for (int limit = 1500; ReadAll(pidFile).empty() && limit <= 48000; limit *= 2) {
        TeamRoomGlobalResource::SetIndexProcessorTimeoutForTest(limit);
        EXPECT_FALSE(Resource()->RunIndexProcessor(Url("bbs.do?type=bbs"), out / "d.json", out / "d.xml"));
        EXPECT_TRUE(log_.Contains("did not end in " + std::to_string(limit) + " ms, its processes are ended"));
    }
    ASSERT_TRUE(Eventually([&] { return !ReadAll(pidFile).empty(); }));
    pid_t helper = static_cast<pid_t>(std::stol(ReadAll(pidFile)));
    // The helper of the group went too (a zombie is reaped by init soon).
    EXPECT_TRUE(Eventually([&] {
        std::string stat = ReadAll("/proc/" + std::to_string(helper) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
}

}  // namespace
