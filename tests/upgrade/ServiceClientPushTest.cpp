// The push check against the online double over HTTPS: the language rule
// of the push query, the redirects it follows (four sends at most), and a
// whole check on its thread: the packages kept (the highest base version
// per key, the first extension), the silenced one left out, the push marks
// and the reminder a listening shell receives, or none for an empty list;
// and the real KeldoHS started by the shell's request, one check at a time.
#include <cstring>
#include <ctime>

#include "libraries/dao/LibTreeProperty.h"
#include "platform/RegistryStore.h"
#include "support/KpgFixture.h"
#include "support/ScopedEnv.h"
#include "server/ServerFixture.h"
#include "platform/WindowMessage.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "support/CopyDataBytes.h"
#include "support/PipedChild.h"
#include "upgrade/ServiceClientFixture.h"
#include "upgrade/dao/ActivelyPushDAO.h"
#include "upgrade/dao/UpgradeNoRemind.h"
#include "upgrade/dto/PushResultMap.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"

namespace client_test {
namespace {

const char* const kPushPath = "/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo";

std::string PushLib(const std::string& id, const std::string& version, const std::string& type,
                const std::string& product = "Router") {
    return R"({"lib": {"lid": ")" + id + R"(", "lv": ")" + version + R"(", "ln": "Router Guide", "pn": ")" + product +
           R"(",)"
           R"( "pv": "V100R001C00", "ll": "en", "cn": "ACME", "lt": ")" +
           type +
           R"("}, "push": true,)"
           R"( "p": {"durl": "https://dl.example/)" +
           id + version +
           R"(.zip", "burl": "https://docs.example/",)"
           R"( "fn": ")" +
           id + version + R"(.zip", "fl": "10"}})";
}

class PushTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        Config* config = Config::GetInstance();
        m_language = config->GetSysParam().GetLanguage();
        config->GetSysParam().SetLanguage("en_us");
        PushResultMap::GetInstance()->SetState(30);
        LibraryDataDTO::GetInstance()->SyncClearLibraryMap();
    }
    void TearDown() override {
        ActivelyPushDAO::GetInstance()->WaitForEnd(60000);
        LibraryDataDTO::GetInstance()->SyncClearLibraryMap();
        Config* config = Config::GetInstance();
        config->GetSysParam().SetLanguage(m_language);
        config->GetSysParam().SetResourceBundle(nullptr);
        config->SetParentHwnd(0);
        ServiceClientTest::TearDown();
    }
    static DownloadConfig PushConfig(const std::string& query, const std::string& language) {
        DownloadConfig c = MakeConfig(true);
        c.strPush = Double().Url("https", kPushPath + query);
        c.strLang = language;
        c.nRepeatCon = 1;
        return c;
    }
    static void Install(const char16_t* id, const char16_t* version, const char16_t* type,
                        const char16_t* product = u"Router") {
        LibraryDTO lib("/nowhere/lib.kpg");
        lib.SetLibId(id);
        lib.SetLibVersion(version);
        lib.SetLibType(type);
        lib.SetLibName(u"Router Guide");
        lib.SetProductType(product);
        lib.SetProductVersion(u"V100R001C00");
        lib.SetLibLanguage(u"en");
        lib.SetCustomerName(u"ACME");
        ASSERT_TRUE(LibraryDataDTO::GetInstance()->SyncInsertLibrary(lib));
    }
    std::string m_language;
};

TEST_F(PushTest, LanguageOfTheQuery) {
    struct Case {
        const char* configured;
        const char* sent;  // the lang parameter, or null for none
    } cases[] = {{"ALL", nullptr}, {"fr", "en"}, {"zh", "zh"}};
    for (const Case& c : cases) {
        const size_t before = NewRequestsWith("getPushInfo").size();
        const DownloadConfig config = PushConfig("", c.configured);
        std::string body;
        EXPECT_EQ(ActivelyPushDAO::QueryPush(config, ActivelyPushDAO::GetPushLanguage(config), body), 30)
            << c.configured;
        const std::vector<std::string> sent = NewRequestsWith("getPushInfo");
        ASSERT_EQ(sent.size(), before + 1) << c.configured;
        const std::string& line = sent.back();
        EXPECT_NE(line.find("PushLibraries 2.0"), std::string::npos) << line;
        const std::string expected = c.sent ? std::string("getPushInfo&lang=") + c.sent + "\"" : "getPushInfo\"";
        EXPECT_NE(line.find(expected), std::string::npos) << line;
    }
}

TEST_F(PushTest, RedirectsUpToFourSends) {
    std::string rules = "[";
    for (int hop = 1; hop <= 4; ++hop)
        rules += R"({"when": {"actionFlag": "getPushInfo", "hop": ")" + std::to_string(hop) +
                 R"("}, "status": 302, "headers": [["Location", ")" +
                 Double().Url("https", kPushPath + std::string("&hop=") + std::to_string(hop + 1)) + R"("]]},)";
    SetCatalogue(rules + PushLib("GUIDE", "03", "0") + "]");
    struct Case {
        int firstHop;
        uint8_t code;
        int lastHop;
    } cases[] = {{2, 30, 5}, {1, 25, 4}};
    for (const Case& c : cases) {
        const size_t before = NewRequestsWith("getPushInfo").size();
        std::string body;
        EXPECT_EQ(ActivelyPushDAO::QueryPush(PushConfig("&hop=" + std::to_string(c.firstHop), "all"), "all", body),
                  c.code);
        const std::vector<std::string> sent = NewRequestsWith("getPushInfo");
        ASSERT_EQ(sent.size(), before + 4) << c.firstHop;
        EXPECT_NE(sent.back().find("hop=" + std::to_string(c.lastHop)), std::string::npos) << sent.back();
        if (c.code == 30) {
            EXPECT_NE(body.find("GUIDE03.zip"), std::string::npos) << body;
        }
    }
}

TEST_F(PushTest, AWholeCheckRemindsTheShell) {
    PipedChild shell;
    ASSERT_TRUE(shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
    const std::string hwnd = shell.ReadLine();
    ASSERT_FALSE(hwnd.empty());
    Config* config = Config::GetInstance();
    config->GetSysParam().SetResourceBundle(
        new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));

    Install(u"GUIDE", u"01", u"0");
    Install(u"EXT", u"01", u"2");
    Install(u"SILENT", u"01", u"0", u"Switch");
    SetCatalogue("[" + PushLib("GUIDE", "02", "0") + "," + PushLib("GUIDE", "03", "0") + "," + PushLib("EXT", "03", "2") + "," +
                 PushLib("EXT", "02", "2") + "," + PushLib("SILENT", "02", "0", "Switch") + "]");
    // The user silenced SILENT's package 89 days ago.
    ASSERT_TRUE(
        UpgradeNoRemind::AddToNoRemindList({u"SILENT", u"02", static_cast<uint64_t>(time(nullptr)) - 89 * 86400}));
    LibTreeProperty* marks = LibTreeProperty::GetInstance();
    ASSERT_TRUE(marks->WriteToFile(
        {LibTreeProperty(u"GUIDE", u"01"), LibTreeProperty(u"EXT", u"01"), LibTreeProperty(u"SILENT", u"01")}));

    DownloadState::GetInstance()->SetDownloadConfig(PushConfig("", "en"));
    config->SetParentHwnd(static_cast<uint32_t>(std::stoul(hwnd)));
    ASSERT_EQ(ActivelyPushDAO::GetInstance()->StartPush(), 31);
    ASSERT_TRUE(ActivelyPushDAO::GetInstance()->WaitForEnd(60000));
    EXPECT_EQ(PushResultMap::GetInstance()->GetState(), 30);

    const DownloadLibTaskMap list = PushResultMap::GetInstance()->GetResultMap();
    std::vector<std::string> keys;
    for (const auto& e : list) keys.push_back(WideToUtf8(e.first) + "<" + WideToUtf8(e.second.oldLibId));
    EXPECT_EQ(keys, (std::vector<std::string>{"EXT 03<EXT", "GUIDE 03<GUIDE"}));
    EXPECT_TRUE(m_log.Contains("DelNoRemindLib, lib:[SILENT 02] needs to be no remind.")) << m_log.Text();

    std::vector<LibTreeProperty> records;
    ASSERT_TRUE(marks->LoadFromFile(records));
    ASSERT_EQ(records.size(), 3u);
    for (const LibTreeProperty& r : records)
        EXPECT_EQ(WideToUtf8(r.GetIsUpgradePush()), r.GetLibId() == u"SILENT" ? "0" : "1") << WideToUtf8(r.GetKey());

    std::string line = shell.ReadLine(30000);
    const std::string bytes = CopyDataBytes(line, 1, 2);
    std::u16string text(bytes.size() / 2, u'\0');
    if (!bytes.empty()) memcpy(text.data(), bytes.data(), bytes.size());
    EXPECT_NE(WideToUtf8(text).find("Label-URL:/upgradeList.cgi?action=directShow\r\n"), std::string::npos) << line;

    // An empty answer: state 30, the list empty, no reminder (the next line
    // the shell prints is the marker's).
    SetCatalogue("[]");
    ASSERT_EQ(ActivelyPushDAO::GetInstance()->StartPush(), 31);
    ASSERT_TRUE(ActivelyPushDAO::GetInstance()->WaitForEnd(60000));
    EXPECT_EQ(PushResultMap::GetInstance()->GetState(), 30);
    EXPECT_TRUE(PushResultMap::GetInstance()->GetResultMap().empty());
    config->SetParentHwnd(0);
    plat::PostMessage(static_cast<uint32_t>(std::stoul(hwnd)), 9999, 1, 2);
    EXPECT_EQ(shell.ReadLine(30000), "post msg=9999 w=1 l=2");
}

// The shell's timer through the real KeldoHS: the first request starts a
// check (without an account its login fails, and it waits before its one
// repeat), a second one while it runs and another action only get the
// empty reply: one check, two attempts. The server's stop ends the check
// in its wait.
TEST_F(PushTest, TheRealServerStartsOneCheckAtATime) {
    server_test::ServerFixture f;
    WriteAll(f.Root() + "appearance/DownloadSysConfigFile.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config nRepeatCon=\"3\" lWaitingTime=\"10000\" strPush=\"" +
                 Double().Url("https", kPushPath) + "\"/>\n");
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    const std::string failed = "SendMessToServerEx: Login failed !";
    auto count = [&] {
        const std::string log = f.Log();
        size_t n = 0;
        for (size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1)) ++n;
        return n;
    };
    for (const char* path :
         {"/ActivelyPush.cgi?action=push", "/ActivelyPush.cgi?action=PUSH", "/ActivelyPush.cgi?action=pull"}) {
        // As the shell's timer sends it: the request line alone.
        const std::string reply = server_test::Get(port, path);
        EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
        EXPECT_TRUE(server_test::BodyOf(reply).empty()) << reply;
    }
    ASSERT_TRUE(Eventually([&] { return count() >= 2; }, 120000)) << f.Log();
    EXPECT_EQ(count(), 2u) << f.Log();
    EXPECT_TRUE(NewRequestsWith("getPushInfo").empty());
    // Stopped in its wait before the third attempt.
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
    EXPECT_EQ(count(), 2u) << f.Log();
}

// The whole road through the real KeldoHS with keldomsg as the shell: the
// account of the account library logs in at the double, the shell's
// request starts the check, the installed library's newer package is
// listed and the shell is reminded with the upgrade list's link.
TEST_F(PushTest, TheRealServerRemindsTheShell) {
    AccountHome account;
    server_test::ServerFixture f;
    account.Place(f.Root());
    WriteAll(f.Root() + "appearance/DownloadSysConfigFile.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config nRepeatCon=\"1\" strPush=\"" +
                 Double().Url("https", kPushPath) + "\"/>\n");
    // Automatic upgrade off: the refresh starts no upgrade job (with a push
    // query of its own); the shell's timer still asks for the push check.
    const std::string user = f.Root() + "appearance/DownloadUserConfigFile.xml";
    std::string userConfig = ReadAll(user);
    const size_t flag = userConfig.find("bflag=\"1\"");
    ASSERT_NE(flag, std::string::npos) << userConfig;
    WriteAll(user, userConfig.replace(flag, 9, "bflag=\"0\""));
    KpgFixture kpg;
    ASSERT_EQ(kpg.BuildIndexed(f.Root() + "libraries/guide.kpg", "GUIDE", "01",
                               {"--field", "productType=Router", "--field", "productVersion=V100R001C00", "--field",
                                "language=en", "--field", "customerName=ACME", "--field", "libName=Router Guide"}),
              0);
    SetCatalogue("[" + PushLib("GUIDE", "03", "0") + "]");
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    // The shell's refresh after its login fills the account; both requests
    // as the shell sends them, the request line alone.
    server_test::GoOnline(port);
    const std::string reply = server_test::Get(port, "/ActivelyPush.cgi?action=push");
    EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
    std::string text;
    EXPECT_TRUE(Eventually(
        [&] {
            const std::string line = f.NextMessage(1000);
            const std::string bytes = CopyDataBytes(line, 1, 2);
            if (bytes.empty()) return false;
            std::u16string units(bytes.size() / 2, u'\0');
            memcpy(units.data(), bytes.data(), bytes.size());
            text = WideToUtf8(units);
            return true;
        },
        120000))
        << f.Log();
    EXPECT_NE(text.find("Label-URL:/upgradeList.cgi?action=directShow\r\n"), std::string::npos) << text;
    // The line is written once the reminder is on its way.
    EXPECT_TRUE(Eventually([&] { return f.LogHas("MyThread, it has libraries to be upgrade for push."); }, 60000))
        << f.Log();
    const std::vector<std::string> sent = NewRequestsWith("getPushInfo&lang=en");
    EXPECT_EQ(sent.size(), 1u);
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
}  // namespace client_test
