// KeldoWisp's stores of the user's choices: the settings file
// (settingframe.xml) with its load rules and the edits a save keeps, the
// proxy store's record rules over its data file, the account-data stamp
// that drops stale proxy data, and SIGKILL of saving processes. Here no
// secret store is reachable (no session bus), so proxies are kept without
// their passwords; ProxySecretsTest has them with a keyring.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <tinyxml.h>

#include "KeldoWisp/src/dao/AesIVProxyDAO.h"
#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/ComparionStampDAO.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/menu/MenuTaskSort.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/SecretStore.h"
#include "platform/MessageWindow.h"
#include "support/Eventually.h"
#include "support/KillLoop.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "utils/RegeditUtils.h"
#include "utils/UserUtils.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;
using wisptest::TestRoot;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- the settings file ----

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestRoot::Get();
        m_path = BasicSetDao::GetInstance()->GetFilePath();
        fs::remove(m_path);
        fs::remove(m_path + ".bad");
        BasicSetDao::GetInstance()->ResetForTest();
    }
    void TearDown() override {
        fs::remove(m_path);
        fs::remove(m_path + ".bad");
        BasicSetDao::GetInstance()->ResetForTest();
    }
    static BasicSetDao* Store() { return BasicSetDao::GetInstance(); }
    std::string m_path;
};

TEST_F(SettingsStoreTest, NoFileGivesTheInitialTextAndEveryDefault) {
    ASSERT_TRUE(Store()->Load());
    EXPECT_EQ(ReadAll(m_path), BasicSetDao::kInitialText);
    const BasicSetRecord r = Store()->GetSettings();
    EXPECT_EQ(r.basic.maxdowntasknum, "5");
    EXPECT_EQ(r.basic.lastcatalog, "true");
    EXPECT_EQ(r.basic.lastpath, "");
    // The element is there without attributes: the plain-taken ones read
    // empty.
    EXPECT_EQ(r.basic.appointcatalog, "");
    EXPECT_EQ(r.basic.isusectrlrate, "");
    EXPECT_EQ(r.basic.dlrate, "");
    EXPECT_EQ(r.basic.showtipframe, "true");
    EXPECT_EQ(r.basic.appointedFolder, SysText(GlobalResource::GetInstance()->GetDownloadDirectory()));
    EXPECT_EQ(r.msg.taskdownloadedshow, "true");
    EXPECT_EQ(r.msg.taskdownfailedshow, "true");
    EXPECT_EQ(r.agency.unuseproxy, "true");
    EXPECT_EQ(r.agency.useieproxy, "false");
    EXPECT_EQ(r.agency.usecustomproxy, "false");
    EXPECT_EQ(r.agency.port, "80");
    EXPECT_EQ(r.skin, "skins/default/");
}

TEST_F(SettingsStoreTest, AttributeRulesOfTheLoad) {
    struct Case {
        const char* file;
        std::string BasicSetting::*field;
        const char* expected;
    } cases[] = {
        // Missing appointcatalog: empty, not the default.
        {"<basicsetframe><basicsetting lastcatalog=\"false\"/></basicsetframe>", &BasicSetting::appointcatalog, ""},
        {"<basicsetframe><basicsetting lastcatalog=\"false\"/></basicsetframe>", &BasicSetting::lastcatalog, "false"},
        // Missing or empty showtipframe: "true".
        {"<basicsetframe><basicsetting/></basicsetframe>", &BasicSetting::showtipframe, "true"},
        {"<basicsetframe><basicsetting showtipframe=\"\"/></basicsetframe>", &BasicSetting::showtipframe, "true"},
        {"<basicsetframe><basicsetting showtipframe=\"false\"/></basicsetframe>", &BasicSetting::showtipframe,
         "false"},
        // Empty maxdowntasknum keeps the default.
        {"<basicsetframe><basicsetting maxdowntasknum=\"\"/></basicsetframe>", &BasicSetting::maxdowntasknum, "5"},
        {"<basicsetframe><basicsetting maxdowntasknum=\"2\" dlrate=\"300\"/></basicsetframe>",
         &BasicSetting::dlrate, "300"},
        // No basicsetting at all: the defaults.
        {"<basicsetframe/>", &BasicSetting::appointcatalog, "false"},
    };
    for (const Case& c : cases) {
        WriteAll(m_path, c.file);
        ASSERT_TRUE(Store()->Load());
        EXPECT_EQ(Store()->GetBasicSetting().*c.field, c.expected) << c.file;
    }
}

TEST_F(SettingsStoreTest, PartsWithoutTheirElementKeepWhatIsInMemory) {
    Store()->SetMsgSetting("false", "false");
    AgencySetting agency;
    agency.unuseproxy = "false";
    agency.usecustomproxy = "true";
    Store()->SetAgencySetting(agency);
    WriteAll(m_path, "<basicsetframe><basicsetting/></basicsetframe>");
    ASSERT_TRUE(Store()->Load());
    EXPECT_EQ(Store()->GetMsgSetting().taskdownloadedshow, "false");
    EXPECT_EQ(Store()->GetMsgSetting().taskdownfailedshow, "false");
    EXPECT_EQ(Store()->GetAgencySetting().usecustomproxy, "true");
    // With the element, an attribute missing takes the default.
    WriteAll(m_path, "<basicsetframe><msgsetting taskdownfailedshow=\"false\"/></basicsetframe>");
    ASSERT_TRUE(Store()->Load());
    EXPECT_EQ(Store()->GetMsgSetting().taskdownloadedshow, "true");
    EXPECT_EQ(Store()->GetMsgSetting().taskdownfailedshow, "false");
}

TEST_F(SettingsStoreTest, AChineseLastPathRoundTripsAndUnknownPartsStay) {
    WriteAll(m_path,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><basicsetframe extra=\"1\"><basicsetting "
             "future=\"kept\"/><msgsetting/><agencysetting/><keldowispothernode/><another a=\"b\"/></basicsetframe>");
    ASSERT_TRUE(Store()->Load());
    const std::string folder = "/data/下载/文档/";
    Store()->SetLastPath(folder);
    ASSERT_TRUE(Store()->SetOtherNodeSkin("skins/blue/"));
    EXPECT_FALSE(Store()->SetOtherNodeSkin(""));
    const std::string text = ReadAll(m_path);
    EXPECT_TRUE(Has(text, "lastpath=\"" + folder + "\"")) << text;
    EXPECT_TRUE(Has(text, "future=\"kept\"")) << text;
    EXPECT_TRUE(Has(text, "extra=\"1\"")) << text;
    EXPECT_TRUE(Has(text, "<another a=\"b\"")) << text;
    EXPECT_TRUE(Has(text, "keldowispother_skin=\"skins/blue/\"")) << text;
    // No password nor proxy address ever goes into this file.
    EXPECT_FALSE(Has(text, "password")) << text;
    Store()->ResetForTest();
    ASSERT_TRUE(Store()->Load());
    EXPECT_EQ(Store()->GetBasicSetting().lastpath, folder);
    EXPECT_EQ(Store()->GetOtherNodeSkin(), "skins/blue/");
    // A missing element is not made again by a save.
    WriteAll(m_path, "<basicsetframe><basicsetting/></basicsetframe>");
    ASSERT_TRUE(Store()->Load());
    ASSERT_TRUE(Store()->Save());
    EXPECT_FALSE(Has(ReadAll(m_path), "msgsetting"));
}

TEST_F(SettingsStoreTest, TheDownloadFolderIsTheAppointedOneWithoutALastPath) {
    ASSERT_TRUE(Store()->Load());
    BasicSetting basic = Store()->GetBasicSetting();
    basic.appointedFolder = "/appointed/";
    basic.lastcatalog = "true";
    basic.appointcatalog = "false";
    basic.lastpath = "";
    Store()->SetBasicSetting(basic);
    EXPECT_EQ(Store()->GetDownloadDirectory(), "/appointed/");
    basic.lastpath = "/last/";
    Store()->SetBasicSetting(basic);
    EXPECT_EQ(Store()->GetDownloadDirectory(), "/last/");
    basic.appointcatalog = "true";
    Store()->SetBasicSetting(basic);
    EXPECT_EQ(Store()->GetDownloadDirectory(), "/appointed/");
}

TEST_F(SettingsStoreTest, AFileThatDoesNotParseIsKeptAsideBeforeTheInitialText) {
    WriteAll(m_path, "<basicsetframe><basicsetting lastpath=\"/mine/\"");
    LogCapture log;
    ASSERT_TRUE(Store()->Load());
    EXPECT_EQ(ReadAll(m_path + ".bad"), "<basicsetframe><basicsetting lastpath=\"/mine/\"");
    EXPECT_EQ(ReadAll(m_path), BasicSetDao::kInitialText);
    EXPECT_TRUE(log.Contains("settingframe.xml.bad")) << log.Text();
}

// A save that cannot write the file says so, leaves the old file whole
// with no temporary file beside it, and keeps the record in memory for the
// next save. A settings path that is a folder fails the same way.
TEST_F(SettingsStoreTest, ASaveThatCannotWriteTheFileFails) {
    ASSERT_TRUE(Store()->Load());
    Store()->SetMsgSetting("false", "true");
    ASSERT_TRUE(Store()->Save());
    const std::string before = ReadAll(m_path);
    const std::string folder = fs::path(m_path).parent_path().string();
    auto entries = [&folder] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> names = entries();
    {
        ReadOnlyFolder locked(folder);
        ASSERT_TRUE(locked.Ok());
        LogCapture log;
        Store()->SetMsgSetting("true", "false");
        EXPECT_FALSE(Store()->Save());
        EXPECT_FALSE(Store()->SetOtherNodeSkin("skins/blue/"));
        EXPECT_TRUE(log.Contains("SaveFile Error")) << log.Text();
        EXPECT_EQ(ReadAll(m_path), before);
        EXPECT_EQ(entries(), names);
    }
    EXPECT_EQ(Store()->GetMsgSetting().taskdownfailedshow, "false");
    ASSERT_TRUE(Store()->Save());
    const std::string after = ReadAll(m_path);
    EXPECT_TRUE(Has(after, "taskdownfailedshow=\"false\"")) << after;
    EXPECT_TRUE(Has(after, "keldowispother_skin=\"skins/blue/\"")) << after;

    fs::remove(m_path);
    fs::create_directory(m_path);
    EXPECT_FALSE(Store()->Save());
    EXPECT_TRUE(fs::is_directory(m_path));
    fs::remove(m_path);
}

// ---- the proxy store, without a secret store ----

class ProxyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestRoot::Get();
        plat::SecretStore::ForgetToldFailureForTest();
        m_path = GlobalResource::GetInstance()->GetWispProxyDataFile();
        fs::remove(m_path);
        m_store.Init(m_path, AesIVProxyDAO::kWispProgram);
    }
    void TearDown() override { fs::remove(m_path); }
    std::vector<std::string> Addresses() {
        std::vector<std::string> out;
        for (const ProxyRecord& r : m_store.LoadRecords())
            out.push_back(r.strAddress + ":" + std::to_string(r.nPort) + "/" + std::to_string(r.nOnlineState));
        return out;
    }
    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    std::string m_path;
    AesIVProxyDAO m_store;
};

TEST_F(ProxyStoreTest, TheSameAddressAndPortTwiceIsOneRecordWithTheLatestValues) {
    LogCapture log;
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "proxy.example", 8080, "first", "pw-1", 1));
    ASSERT_TRUE(m_store.SaveProxyRecord(1, "proxy.example", 8080, "second", "pw-2", 1));
    const std::vector<ProxyRecord> records = m_store.LoadRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nType, 1);
    EXPECT_EQ(records[0].strUserName, "second");
    // No secret store: the password is not kept, and one line says so.
    EXPECT_EQ(records[0].strPassword, "");
    EXPECT_EQ(log.Count("secret store cannot be reached"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains("pw-1"));
    EXPECT_FALSE(log.Contains("pw-2"));
    // The file: the record list, the password attribute empty, mode 0600.
    const std::string text = ReadAll(m_path);
    EXPECT_EQ(text.find("pw-"), std::string::npos) << text;
    EXPECT_TRUE(Has(text,
                    "<proxy proxytype=\"1\" url=\"proxy.example\" port=\"8080\" proxyuser=\"second\" proxypwd=\"\" "
                    "onlinestate=\"1\" />"))
        << text;
    EXPECT_EQ(text.rfind("<config>", 0), 0u) << text;
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProxyStoreTest, ClearedOnlineStateLeavesNoRecordInUse) {
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "a.example", 80, "", "", 1));
    ProxyRecord inUse;
    ASSERT_TRUE(m_store.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "a.example");
    ASSERT_TRUE(m_store.ClearOnlineState());
    EXPECT_FALSE(m_store.GetOnlineRecord(&inUse));
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "b.example", 81, "", "", 1));
    ASSERT_TRUE(m_store.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "b.example");
}

TEST_F(ProxyStoreTest, TheRecordInUseMovesLast) {
    ProxyRecord a, b;
    a.strAddress = "in-use.example";
    a.nOnlineState = 1;
    b.strAddress = "other.example";
    ASSERT_TRUE(m_store.SaveRecords({a, b}));
    // A new record comes in use, after it the first one in use moves last.
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "third.example", 80, "", "", 0));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"other.example:80/0", "third.example:80/1",
                                                      "in-use.example:80/1"}));
    // The last record is the one in use.
    ProxyRecord inUse;
    ASSERT_TRUE(m_store.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "in-use.example");
}

TEST_F(ProxyStoreTest, AFileRewrittenByAnotherProcessIsReadAgain) {
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "mine.example", 80, "", "", 1));
    EXPECT_EQ(Addresses(), std::vector<std::string>{"mine.example:80/1"});
    // Another process replaces the file (a new file, as a rename makes).
    const std::string other = m_path + ".other";
    WriteAll(other, "<config><allproxy><proxy proxytype=\"2\" url=\"theirs.example\" port=\"3128\" proxyuser=\"t\" "
                    "proxypwd=\"in-the-clear\" onlinestate=\"1\" /></allproxy></config>");
    fs::rename(other, m_path);
    const std::vector<ProxyRecord> records = m_store.LoadRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strAddress, "theirs.example");
    EXPECT_EQ(records[0].nPort, 3128);
    // A password in the file is never taken.
    EXPECT_EQ(records[0].strPassword, "");
    // A file that does not parse gives no records, and the next save
    // replaces it.
    WriteAll(other, "<config><allproxy><proxy");
    fs::rename(other, m_path);
    EXPECT_TRUE(m_store.LoadRecords().empty());
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "new.example", 80, "", "", 1));
    EXPECT_EQ(Addresses(), std::vector<std::string>{"new.example:80/1"});
}

TEST_F(ProxyStoreTest, TheShellsFileIsOnlyRead) {
    const std::string vell = GlobalResource::GetInstance()->GetVellProxyDataFile();
    fs::create_directories(fs::path(vell).parent_path());
    WriteAll(vell, "<config><allproxy><proxy proxytype=\"2\" url=\"shell.example\" port=\"8080\" proxyuser=\"s\" "
                   "proxypwd=\"\" onlinestate=\"1\" /></allproxy></config>");
    AesIVProxyDAO shell;
    shell.Init(vell, AesIVProxyDAO::kVellProgram);
    ProxyRecord inUse;
    ASSERT_TRUE(shell.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strAddress, "shell.example");
    EXPECT_FALSE(shell.ClearOnlineState());
    EXPECT_TRUE(shell.GetOnlineRecord(&inUse));
    fs::remove(vell);
}

// ---- the account-data stamp ----

class StampCheckTest : public ProxyStoreTest {
protected:
    void SetUp() override {
        ProxyStoreTest::SetUp();
        m_stampFile = GlobalResource::GetInstance()->GetWispAppDataDir() + "userdata/checkaccountinfostamp";
        m_vell = GlobalResource::GetInstance()->GetVellProxyDataFile();
        fs::create_directories(fs::path(m_vell).parent_path());
        WriteAll(m_vell, "<config><allproxy><proxy proxytype=\"2\" url=\"shell.example\" port=\"8080\" proxyuser=\"\" "
                         "proxypwd=\"\" onlinestate=\"1\" /></allproxy></config>");
    }
    void TearDown() override {
        fs::remove(m_vell);
        ProxyStoreTest::TearDown();
    }
    static std::string RegStamp() {
        return SysText(RegeditUtils::GetRegValue(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoWisp",
                                                 u"checkaccountinfostamp"));
    }
    // The start-up's two steps: the stamp check, then the proxy store bound.
    std::string InUseAfterStart() {
        DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
        dao->CheckAccountDataStamp();
        dao->LoadProxyRecord();
        ProxyRecord r;
        return dao->GetProxyStore().GetOnlineRecord(&r) ? r.strAddress : std::string();
    }
    std::string m_stampFile, m_vell;
};

TEST_F(StampCheckTest, AStampMismatchDropsKeldoWispsProxyDataAndTheShellsIsUsed) {
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "mine.example", 80, "", "", 1));
    struct Case {
        const char* what;
        bool fileStamp;
        const char* regStamp;
        bool dropped;
    } cases[] = {
        {"the stamp file missing", false, "123", true},
        {"the two stamps differ", true, "999", true},
        {"the registry's empty", true, "", true},
        {"the two the same", true, "123", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_store.SaveProxyRecord(2, "mine.example", 80, "", "", 1));
        fs::remove(m_stampFile);
        if (c.fileStamp) WriteAll(m_stampFile, " 123 \n");
        RegeditUtils::SetRegValue(u"Software\\Keldo\\KeldoWisp", u"checkaccountinfostamp", Utf8ToWString(c.regStamp));
        EXPECT_EQ(InUseAfterStart(), c.dropped ? "shell.example" : "mine.example") << c.what;
        EXPECT_EQ(fs::exists(m_path), !c.dropped) << c.what;
        // Both stamps agree afterwards.
        EXPECT_FALSE(RegStamp().empty()) << c.what;
        EXPECT_EQ(ComparionStampDAO(m_stampFile, u"Software\\Keldo\\KeldoWisp", u"checkaccountinfostamp")
                      .ReadFileStamp(),
                  RegStamp())
            << c.what;
    }
}

// ---- the sort modes ----

class SortModeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestRoot::Get();
        fs::remove(MenuTaskSort::FilePath());
        fs::remove(MenuTaskSort::FilePath() + ".bad");
    }
    void TearDown() override { SetUp(); }
    static std::vector<int> Modes(const MenuTaskSort& menu) {
        return {menu.GetMode("downloadingbtn"), menu.GetMode("downloadfinishedbtn"), menu.GetMode("downloaddusbinbtn")};
    }
};

TEST_F(SortModeFileTest, TheFileIsReadByItsRootsAttributesOnly) {
    struct Case {
        const char* file;
        std::vector<int> modes;
    } cases[] = {
        {"<config downloaddingsortmode=\"2\" finishedsortmode=\"7\" dusbinsortmode=\"1\"/>", {2, 0, 1}},
        {"<anyroot downloaddingsortmode=\"1\" finishedsortmode=\"2\"><x dusbinsortmode=\"2\"/></anyroot>",
         {1, 2, 0}},
        {"<config downloaddingsortmode=\"-1\" finishedsortmode=\"x\" dusbinsortmode=\" 2\"/>", {0, 0, 0}},
        {"<config downloaddingsortmode=\"2\"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        WriteAll(MenuTaskSort::FilePath(), c.file);
        MenuTaskSort menu;
        EXPECT_EQ(Modes(menu), c.modes) << c.file;
    }
}

TEST_F(SortModeFileTest, ASaveKeepsTheOtherListsAndWhatTheFileHoldsBeside) {
    WriteAll(MenuTaskSort::FilePath(), "<mine other=\"kept\" downloaddingsortmode=\"2\"><child/></mine>");
    MenuTaskSort menu;
    menu.SaveSortModes(menu.GetMode("downloadingbtn"), 1, menu.GetMode("downloaddusbinbtn"));
    const std::string text = ReadAll(MenuTaskSort::FilePath());
    EXPECT_TRUE(Has(text, "<mine other=\"kept\" downloaddingsortmode=\"2\" finishedsortmode=\"1\" "
                          "dusbinsortmode=\"0\">"))
        << text;
    EXPECT_TRUE(Has(text, "<child")) << text;
    // A file that does not parse is kept aside, then made from the template.
    WriteAll(MenuTaskSort::FilePath(), "<config finishedsortmode=");
    LogCapture log;
    menu.SaveSortModes(0, 2, 1);
    EXPECT_EQ(ReadAll(MenuTaskSort::FilePath() + ".bad"), "<config finishedsortmode=");
    MenuTaskSort next;
    EXPECT_EQ(Modes(next), (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(log.Contains("tasksortmode.xml.bad")) << log.Text();
}

// ---- the logged-in support account ----

TEST(SupportAccountTest, TheShellsLoginReachesTheMainWindowAndLiftsTheStartUpLimit) {
    TestRoot::Get();
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "");
    std::error_code ec;
    fs::create_symlink(std::string(KELDO_BIN_DIR) + "/libAccountInfo.so", TestRoot::Get().Root() + "libAccountInfo.so",
                       ec);
    ASSERT_TRUE(UserUtils::Init(TestRoot::Get().Root()));
    std::string user = "(untouched)", password = "(untouched)";
    UserUtils::GetOnlineSupportAccount(&user, &password);
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
    std::atomic<int> names{0};
    std::string got;
    plat::MessageWindow window;
    ASSERT_TRUE(window.Create(u"WispLoginDouble", u"", [&](const plat::WindowMessage& m) -> int64_t {
        if (m.copyData && m.wParam == WISP_CD_LOGIN_NAME) {
            got = m.data;
            ++names;
        }
        return 0;
    }));
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    dao->InitDownloadModule();
    ASSERT_TRUE(dao->IsStartLimitOn());
    dao->SetMainWindow(window.Handle());
    // Nobody logged in: nothing handed over, the limit stays.
    dao->HandOverLoginName();
    EXPECT_TRUE(dao->IsStartLimitOn());
    // The shell's login keeps the account as the current user.
    UserAccountRecord account;
    account.strUserName = "alice";
    UserUtils::SaveUserData(account);
    UserUtils::GetOnlineSupportAccount(&user, nullptr);
    EXPECT_EQ(user, "alice");
    dao->HandOverLoginName();
    EXPECT_TRUE(Eventually([&] { return names.load() == 1; }, 30000));
    EXPECT_EQ(got, "alice");
    EXPECT_FALSE(dao->IsStartLimitOn());
    EXPECT_EQ(GlobalResource::GetInstance()->GetSupportUserName(), "alice");
    // Once is enough.
    dao->HandOverLoginName();
    EXPECT_EQ(names.load(), 1);
    dao->SetMainWindow(0);
    UserUtils::Release();
}

// ---- SIGKILL of a saving process ----

// Each round: a child saves alternately the old and the new values until
// it is killed at a spread moment; the file then parses and holds one of
// the two.
template <class Save, class Check>
void KillRounds(const std::string& path, Save save, Check check) {
    for (int round = 0; round < 20; ++round) {
        KillLoopAfterFirstPass(round * 1500, [&] {
            static int pass = 0;
            save(++pass % 2 == 0);
        });
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(path)) << "round " << round << ": " << ReadAll(path);
        EXPECT_TRUE(check(doc.RootElement())) << "round " << round << ": " << ReadAll(path);
    }
}

TEST_F(SettingsStoreTest, AKilledSaveLeavesTheOldOrTheNewSettings) {
    ASSERT_TRUE(Store()->Load());
    KillRounds(
        m_path,
        [](bool second) {
            BasicSetting basic = BasicSetDao::GetInstance()->GetBasicSetting();
            basic.maxdowntasknum = second ? "2" : "7";
            basic.dlrate = second ? "222" : "777";
            BasicSetDao::GetInstance()->SetBasicSetting(basic);
            BasicSetDao::GetInstance()->Save();
        },
        [](TiXmlElement* root) {
            const TiXmlElement* b = root ? root->FirstChildElement("basicsetting") : nullptr;
            if (!b) return false;
            const std::string n = b->Attribute("maxdowntasknum") ? b->Attribute("maxdowntasknum") : "";
            const std::string r = b->Attribute("dlrate") ? b->Attribute("dlrate") : "";
            return (n.empty() && r.empty()) || (n == "2" && r == "222") || (n == "7" && r == "777");
        });
}

TEST_F(SortModeFileTest, AKilledSaveLeavesTheOldOrTheNewModes) {
    MenuTaskSort menu;
    menu.SaveSortModes(0, 0, 0);
    KillRounds(
        MenuTaskSort::FilePath(),
        [&menu](bool second) { menu.SaveSortModes(second ? 2 : 1, second ? 2 : 1, second ? 2 : 1); },
        [](TiXmlElement* root) {
            if (!root) return false;
            const std::string a = root->Attribute("downloaddingsortmode") ? root->Attribute("downloaddingsortmode") : "";
            const std::string b = root->Attribute("dusbinsortmode") ? root->Attribute("dusbinsortmode") : "";
            return a == b && (a == "0" || a == "1" || a == "2");
        });
}

TEST_F(ProxyStoreTest, AKilledSaveLeavesTheOldOrTheNewRecords) {
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "old.example", 80, "", "", 1));
    KillRounds(
        m_path,
        [this](bool second) {
            m_store.ClearOnlineState();
            m_store.SaveProxyRecord(2, second ? "new.example" : "old.example", 80, "", "", 1);
        },
        [](TiXmlElement* root) {
            const TiXmlElement* all = root ? root->FirstChildElement("allproxy") : nullptr;
            return all && all->FirstChildElement("proxy");
        });
}

}  // namespace
