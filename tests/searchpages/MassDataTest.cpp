// Hot words in process: the cache's rules, and "queryHotWord" with a user in
// the account store and `keldomsg listen` as the message manager's window
// (the copy-data record's bytes), without a user, without the window and
// with a window that never answers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "httpd/Config.h"
#include "platform/MessageWindow.h"
#include "platform/RegistryStore.h"
#include "servlet/new/MassDataCache.h"
#include "servlet/new/MassDataServlet.h"
#include "support/PipedChild.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WideText.h"
#include "utils/UserUtils.h"
#include "ServletCall.h"
#include "utils/core/StringConvert.h"

namespace {

using test_text::W;

ServletReply AskMassData(const std::string& query) {
    return CallServlet<MassDataServlet>("/massData.cgi?" + query);
}

TEST(MassDataCacheTest, Rules) {
    MassDataCache cache;
    EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V"), W("w"))), "{\"state\":\"100\"}");
    cache.Put(W("L"), W("V"), W("w"), W("[\"a\"]"));
    // A second answer for the same key without a new query keeps the first.
    cache.Put(W("L"), W("V"), W("w"), W("[\"b\"]"));
    EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V"), W("w"))), "{\"res\":[\"a\"],\"state\":\"200\"}");
    EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V2"), W("w"))), "{\"state\":\"100\"}");
    cache.Remove(W("L"), W("V"), W("w"));
    EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V"), W("w"))), "{\"state\":\"100\"}");

    // The eleventh answer drops the entry whose key sorts first, not the oldest.
    for (const char* word : {"m", "c", "x", "d", "e", "f", "g", "h", "i", "j"})
        cache.Put(W("L"), W("V"), W(word), W(std::string("\"") + word + "\""));
    EXPECT_EQ(cache.Size(), 10u);
    cache.Put(W("L"), W("V"), W("z"), W("\"z\""));
    EXPECT_EQ(cache.Size(), 10u);
    EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V"), W("c"))), "{\"state\":\"100\"}");
    for (const char* word : {"m", "x", "z"})
        EXPECT_EQ(WideToUtf8(cache.GetReply(W("L"), W("V"), W(word))),
                  std::string("{\"res\":\"") + word + "\",\"state\":\"200\"}");
}

class MassDataTest : public ::testing::Test {
protected:
    MassDataTest()
        : config_("XDG_CONFIG_HOME", configDir_.Path().c_str()),
          runtime_("XDG_RUNTIME_DIR", runtimeDir_.Path().c_str()) {}

    void SetUp() override {
        ASSERT_TRUE(UserUtils::Init(std::string(KELDO_BIN_DIR) + "/"));
        MassDataCache::GetInstance()->Clear();
    }
    void TearDown() override {
        MassDataServlet::SetSendTimeoutForTest(5000);
        MassDataCache::GetInstance()->Clear();
    }

    void LogIn(const std::u16string& name) {
        plat::RegistryStore store(configDir_ / "keldo/accountinfo");
        ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", name));
    }

    // `keldomsg listen` as the message manager; its handle line read.
    bool StartManager(PipedChild& manager) {
        if (!manager.Start(
                {std::string(KELDO_BIN_DIR) + "/keldomsg", "listen", "--class", "KELDO_VELL_MSGMANAGER_CLASS_NAME"}))
            return false;
        return !manager.ReadLine().empty();
    }

    TempDir configDir_;
    TempDir runtimeDir_;
    ScopedEnv config_;
    ScopedEnv runtime_;
};

TEST_F(MassDataTest, TheRecordReachesTheMessageManagerInGbk) {
    LogIn(u"\u5f20\u4e09");
    PipedChild manager;
    ASSERT_TRUE(StartManager(manager));
    MassDataCache::GetInstance()->Put(W("SE"), W("V1"), W("\xe8\xb7\xaf\xe7\x94\xb1 xy"), W("\"old\""));
    // The key comes escaped twice as the page sends it; the rest as received.
    const ServletReply reply =
        AskMassData("action=queryHotWord&lib=SE&v=V1&pro=Gate&proVer=R1&key=%2525u8DEF%2525u7531%252520xy");
    EXPECT_EQ(reply.body, "{\"state\":\"200\"}");
    EXPECT_EQ(reply.contentType, "application/json;charset=utf-8");
    EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    const std::string record = "SE||||V1||||Gate||||R1||||" + Utf8ToGbk("\xe8\xb7\xaf\xe7\x94\xb1 xy");
    ASSERT_EQ(record.size() % 2, 1u);  // odd: keldomsg shows the bytes as hex
    EXPECT_EQ(manager.ReadLine(), "copydata code=0 dwdata=6131 hex=" + BytesToHex(record));
    // The query dropped the earlier answer, so the page waits for a fresh one.
    EXPECT_EQ(AskMassData("action=queryResult&lib=SE&v=V1&key=%2525u8DEF%2525u7531%252520xy").body,
              "{\"state\":\"100\"}");

    // The plug-in's answer, URL-encoded on top of the request's own encoding.
    EXPECT_EQ(AskMassData("action=hotworddownload&libid=SE&libversion=V1&searchword=%25E8%25B7%25AF%25E7%2594%25B1%2Bxy"
                  "&hotwords=%255B%2522a%2Bb%2522%255D")
                  .body,
              "");
    EXPECT_EQ(AskMassData("action=queryResult&lib=SE&v=V1&key=%2525u8DEF%2525u7531%252520xy").body,
              "{\"res\":[\"a b\"],\"state\":\"200\"}");
    EXPECT_EQ(AskMassData("action=QueryResult&lib=SE&v=V1&key=x").body, "");
}

TEST_F(MassDataTest, NoUserNoWindowOrNoAnswerGiveZero) {
    // Nobody logged in: nothing is sent.
    PipedChild manager;
    ASSERT_TRUE(StartManager(manager));
    EXPECT_EQ(AskMassData("action=queryHotWord&lib=SE&v=V1&key=router").body, "{\"state\":\"0\"}");
    EXPECT_EQ(manager.ReadLine(300), "");
    manager.proc.Terminate();
    manager.proc.Wait(2000);

    LogIn(u"alice");
    EXPECT_EQ(AskMassData("action=queryHotWord&lib=SE&v=V1&key=router").body, "{\"state\":\"0\"}");

    // A window that takes the record and never answers: the request gives
    // up after the message layer's time-out.
    std::mutex lock;
    std::condition_variable released;
    bool release = false, got = false;
    plat::MessageWindow silent;
    ASSERT_TRUE(silent.Create(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"", [&](const plat::WindowMessage& m) {
        std::unique_lock<std::mutex> g(lock);
        got = m.copyData && m.dwData == 6131;
        released.wait(g, [&] { return release; });
        return int64_t{1};
    }));
    MassDataServlet::SetSendTimeoutForTest(300);
    EXPECT_EQ(AskMassData("action=queryHotWord&lib=SE&v=V1&key=router").body, "{\"state\":\"0\"}");
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(got);
        release = true;
    }
    released.notify_all();
    silent.Destroy();
}

TEST_F(MassDataTest, GuessedLibrariesFromTheUsersFile) {
    TempDir root;
    const std::string saved = Config::GetInstance()->GetRootPath();
    Config::GetInstance()->SetRootPath(root.Slash());
    EXPECT_EQ(AskMassData("action=GuessLibs").body, "");  // nobody logged in
    LogIn(u"\u5f20\u4e09");
    EXPECT_EQ(AskMassData("action=GuessLibs").body, "");  // no file
    std::filesystem::create_directories(root / "userdata/\xe5\xbc\xa0\xe4\xb8\x89");
    WriteAll(root / "userdata/\xe5\xbc\xa0\xe4\xb8\x89/json_lib.xml", "<root libs=\"[&quot;SE&quot;,\xe8\xb7\xaf]\"/>");
    const ServletReply reply = AskMassData("action=GuessLibs");
    EXPECT_EQ(reply.body, "[\"SE\",\xe8\xb7\xaf]");
    EXPECT_EQ(reply.contentType, "text/plain;charset=utf-8");
    EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
    WriteAll(root / "userdata/\xe5\xbc\xa0\xe4\xb8\x89/json_lib.xml", "<root libs=");
    EXPECT_EQ(AskMassData("action=GuessLibs").body, "");
    // A user name that would lead out of userdata/ reads nothing.
    LogIn(u"../x");
    std::filesystem::create_directories(root / "x");
    WriteAll(root / "x/json_lib.xml", "<root libs=\"out\"/>");
    EXPECT_EQ(AskMassData("action=GuessLibs").body, "");
    Config::GetInstance()->SetRootPath(saved);
}

}  // namespace
