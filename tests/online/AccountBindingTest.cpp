// The shell's side of the account library binding: every operation without
// the library, with only some entries (libraries of the test) and through
// the real library, whose passwords live in a keyring of the test's own
// (tests/support/KeyringSession.h) or, without a session bus, nowhere.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "AccountInfo/AccountInfo.h"
#include "platform/RegistryStore.h"
#include "platform/SecretStore.h"
#include "support/KeyringSession.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/UserUtils.h"
#include "utils/core/StringConvert.h"

// Named: the folder's tests are built as one unit.
namespace account_binding_test {

namespace fs = std::filesystem;
using plat::RegRoot;

// The binding puts "libAccountInfo.so" straight after the folder it is given, so a folder must end
// in a slash. This one gets its slash here; KELDO_PARTIAL_DIR is joined as it stands and has to
// bring its own.
const std::string kBinFolder = std::string(KELDO_BIN_DIR) + "/";
const std::string kPartialFull = std::string(KELDO_PARTIAL_DIR) + "accountinfo_full/";
const std::string kPartialNoList = std::string(KELDO_PARTIAL_DIR) + "accountinfo_nolist/";

// Stops at the opening bracket because the error text after it varies. Meant for a search within a
// line, not for comparing a whole one.
std::string MissingLine(const std::string& entry) {
    return "GetProcAddress [" + entry + "] failed, LastError is [";
}

// Only the permission bits, without the file type. A path that cannot be read gives 0, so a
// missing file fails a comparison with 0600 or 0700 instead of passing unseen.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

UserAccountRecord Account(const std::string& name, const std::string& password, bool remember, bool autoLogin,
                          int64_t lastUse) {
    UserAccountRecord r;
    r.strUserName = name;
    r.strPassword = password;
    r.bRememberPwd = remember;
    r.bAutoLogin = autoLogin;
    r.llLastUse = lastUse;
    return r;
}

// Each operation once: the record and proxy untouched, the defaults.
void ExpectDefaults() {
    // Every field starts with a value other than its empty one, so a call that cleared the record
    // would show up as surely as one that filled it.
    UserAccountRecord record = Account("kept", "kept-pw", true, true, 42);
    UserUtils::GetUserRecord("", record);
    EXPECT_EQ(record.strUserName, "kept");
    EXPECT_EQ(record.strPassword, "kept-pw");
    EXPECT_TRUE(record.bRememberPwd && record.bAutoLogin);
    EXPECT_EQ(record.llLastUse, 42);
    EXPECT_TRUE(UserUtils::GetUserNameList().empty());
    EXPECT_FALSE(UserUtils::GetAutoLoginByName("anna"));
    EXPECT_FALSE(UserUtils::GetRememberPwdByName("anna"));
    // The default is 1, not 0. The real library answers 0 for a name it does not know, so the two
    // cases can be told apart.
    EXPECT_EQ(UserUtils::GetTmLastuserByName("anna"), 1);
    EXPECT_FALSE(UserUtils::SaveSingleSupportProxyState("proxy.example", 8080, 1));
    EXPECT_FALSE(UserUtils::SaveSupportLoginNameState("anna", 1));
    // These three return nothing to compare; here they only have to come back without the library.
    UserUtils::SaveUserData(record);
    UserUtils::SaveProxyData(ProxyRecord());
    UserUtils::ModifyAutoLogin(true);
}

TEST(AccountBindingMissingTest, WithoutTheLibraryEveryOperationGivesItsDefaultQuietly) {
    TempDir empty;
    EXPECT_FALSE(UserUtils::Init(empty.Slash()));
    // Starts after Init, so the line about the failed load is not among those checked at the end.
    LogCapture log;
    ExpectDefaults();
    EXPECT_FALSE(UserUtils::ClearAllSupportState());
    ProxyRecord proxy;
    // Set to something other than the default, so that the 80 below proves the port was written
    // and not just left alone.
    proxy.nPort = 1;
    UserUtils::GetProxyRecord(proxy);
    EXPECT_EQ(proxy.nType, 0);
    EXPECT_EQ(proxy.nPort, 80);
    EXPECT_EQ(proxy.strAddress, "");
    UserUtils::Release();
    // Only the readers the server has always used name their entries.
    for (const std::string& line : log.Lines())
        EXPECT_TRUE(line.find("GetProcAddress [GetProxy") != std::string::npos) << line;
}

TEST(AccountBindingPartialTest, AMissingEntryGivesItsDefaultAndTheLineThatNamesIt) {
    ASSERT_TRUE(UserUtils::Init(kPartialFull));
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so Init has to come
    // first. The entry then belongs to the same instance the binding calls, and its text shows the
    // arguments that instance was given.
    auto given = reinterpret_cast<const char* (*)()>(
        dlsym(dlopen((kPartialFull + "libAccountInfo.so").c_str(), RTLD_NOW | RTLD_NOLOAD), "PartialAccountInfoGiven"));
    ASSERT_NE(given, nullptr);

    // The list text "anna\n\nbert\ncarl\n\n": the names, in order.
    EXPECT_EQ(UserUtils::GetUserNameList(), (std::vector<std::string>{"anna", "bert", "carl"}));
    EXPECT_TRUE(UserUtils::SaveSingleSupportProxyState("proxy.example", 8080, 1));
    // The text puts the port before the address, so arguments swapped on the way would be noticed.
    EXPECT_STREQ(given(), "proxy 8080 proxy.example 1");
    // A false answer for other arguments shows that the true above is not a fixed result.
    EXPECT_FALSE(UserUtils::SaveSingleSupportProxyState("p", 1, 0));
    EXPECT_TRUE(UserUtils::SaveSupportLoginNameState("anna", 1));
    EXPECT_STREQ(given(), "login anna 1");

    // One operation whose entry this library lacks, with the name its log line has to carry.
    struct Row {
        const char* entry;
        std::function<void()> call;
    };
    UserAccountRecord record;
    const std::vector<Row> rows = {
        {"SaveUserData", [&] { UserUtils::SaveUserData(Account("anna", "pw", true, false, 5)); }},
        {"SaveProxyData", [] { UserUtils::SaveProxyData(ProxyRecord()); }},
        {"GetAutoLoginByName", [] { EXPECT_FALSE(UserUtils::GetAutoLoginByName("anna")); }},
        {"GetRememberPwdByName", [] { EXPECT_FALSE(UserUtils::GetRememberPwdByName("anna")); }},
        {"GetTmLastuserByName", [] { EXPECT_EQ(UserUtils::GetTmLastuserByName("anna"), 1); }},
        {"ModifyAutoLogin", [] { UserUtils::ModifyAutoLogin(true); }},
    };
    for (const Row& row : rows) {
        // A new capture for each row, so the single line counted below can only come from that
        // row's call.
        LogCapture one;
        row.call();
        ASSERT_EQ(one.Lines().size(), 1u) << row.entry << ": " << one.Text();
        EXPECT_EQ(one.Count(MissingLine(row.entry)), 1u) << one.Text();
        EXPECT_NE(one.Text().find("Error"), std::string::npos);
    }
    {
        // Neither clearing entry: still true, and nothing said.
        LogCapture quiet;
        // Clearing succeeds here because a library is loaded, even one without the entries. After
        // Release the same call gives false.
        EXPECT_TRUE(UserUtils::ClearAllSupportState());
        EXPECT_EQ(quiet.Text(), "");
    }
    LogCapture release;
    // Release looks for the library's own closing entry first. Its absence is logged but does not
    // stop the release, as the defaults below show.
    UserUtils::Release();
    EXPECT_EQ(release.Count(MissingLine("OnUserUtilsDestroy")), 1u) << release.Text();
    // Released: the paths without the library.
    EXPECT_EQ(UserUtils::GetTmLastuserByName("anna"), 1);
    EXPECT_EQ(UserUtils::GetProxyPort(), 80);
    EXPECT_FALSE(UserUtils::ClearAllSupportState());
    EXPECT_TRUE(UserUtils::GetUserNameList().empty());
}

// Reading the list takes two entries, one for the length and one for the text. The first library
// fails at the text and the second already at the length, and each time the line names the entry
// that was not found.
TEST(AccountBindingPartialTest, AListWithoutItsTextEntrySaysWhichIsMissing) {
    LogCapture log;
    ASSERT_TRUE(UserUtils::Init(kPartialNoList));
    EXPECT_TRUE(UserUtils::GetUserNameList().empty());
    EXPECT_EQ(log.Count(MissingLine("GetUserNameList")), 1u) << log.Text();
    // Init again without a Release between: the new library takes the place of the one before, and
    // the next call goes to it.
    ASSERT_TRUE(UserUtils::Init(KELDO_BAD_ACCOUNTINFO_DIR));
    EXPECT_TRUE(UserUtils::GetUserNameList().empty());
    EXPECT_EQ(log.Count(MissingLine("GetUsernameListLength")), 1u) << log.Text();
    UserUtils::Release();
}

// The real library on a store of the test's own.
class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UserUtils::Init(kBinFolder));
        // Beside the user's registry store.
        m_store = m_config / "keldo/accountinfo";
        // Proves that the changed XDG_CONFIG_HOME is in force before a test writes anything.
        // Without this check a test could work on the real settings of whoever runs it.
        ASSERT_EQ(fs::path(plat::RegistryStore::DefaultPath()).parent_path(), fs::path(m_config / "keldo"));
    }
    void TearDown() override { UserUtils::Release(); }
    // A new store object on the library's own file for each call, so tests can prepare and inspect
    // the contents without going through the binding.
    plat::RegistryStore Store() const { return plat::RegistryStore(m_store); }
    // The store's file and every file beside it.
    std::string StoreFolderText() const {
        // Reads the neighbours too, so a password left behind in a second file of the folder is
        // found as well.
        std::string text;
        for (const auto& entry : fs::directory_iterator(fs::path(m_store).parent_path()))
            if (entry.is_regular_file()) text += ReadAll(entry.path());
        return text;
    }

    // Must be declared before m_xdg, whose initializer takes its path. Members are destroyed in
    // reverse order, so m_xdg also goes before the folder it points to.
    TempDir m_config;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_config.Path().c_str()};
    std::string m_store;
};

// ... with a keyring of the test's own.
class AccountKeyringTest : public AccountStoreTest {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no password is saved without
        // the test's keyring.
        ASSERT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
        AccountStoreTest::SetUp();
    }
};

TEST_F(AccountKeyringTest, AccountsGoRoundTheLibraryWithTheirPasswordsInTheKeyringAlone) {
    LogCapture log;
    // Names and passwords cross the binding as GBK bytes; these two characters make four.
    const std::string zhang = WStringToGbk(u"\u5f20\u4e09");
    // The times are deliberately out of step with the order of saving: anna has ...100, the second
    // account ...300 and bert ...200.
    UserUtils::SaveUserData(Account("anna", "anna-pw-4417", true, true, 1700000000100));
    UserUtils::SaveUserData(Account(zhang, WStringToGbk(u"pw\u5bc6-9921"), true, false, 1700000000300));
    UserUtils::SaveUserData(Account("bert", "bert-pw-5533", false, false, 1700000000200));
    // The store is the user's alone.
    EXPECT_EQ(ModeOf(m_store), 0600u);
    EXPECT_EQ(ModeOf(fs::path(m_store).parent_path()), 0700u);

    // The current user is the one saved last, whatever the times say. The list goes by last use,
    // newest first: 300, 200, 100.
    EXPECT_EQ(UserUtils::GetCurUserName(), "bert");
    EXPECT_EQ(UserUtils::GetUserNameList(), (std::vector<std::string>{zhang, "bert", "anna"}));
    UserAccountRecord anna;
    UserUtils::GetUserRecord("anna", anna);
    EXPECT_EQ(anna.strUserName, "anna");
    EXPECT_EQ(anna.strPassword, "anna-pw-4417");
    EXPECT_TRUE(anna.bRememberPwd);
    EXPECT_TRUE(anna.bAutoLogin);
    EXPECT_EQ(anna.llLastUse, 1700000000100);
    EXPECT_EQ(UserUtils::GetPasswordByName(zhang), WStringToGbk(u"pw\u5bc6-9921"));
    // Not remembered: no password anywhere.
    UserAccountRecord bert;
    UserUtils::GetUserRecord("bert", bert);
    EXPECT_EQ(bert.strPassword, "");
    EXPECT_FALSE(bert.bRememberPwd);
    EXPECT_EQ(UserUtils::GetTmLastuserByName("nobody"), 0);

    // The current user's auto-login.
    EXPECT_FALSE(UserUtils::GetAutoLoginByName("bert"));
    // Takes no name and acts on the current user, bert. The flag anna was saved with stays as it
    // was.
    UserUtils::ModifyAutoLogin(true);
    EXPECT_TRUE(UserUtils::GetAutoLoginByName("bert"));
    EXPECT_TRUE(UserUtils::GetAutoLoginByName("anna"));
    // Saved again with the flag off, the password is forgotten.
    UserUtils::SaveUserData(Account("anna", "", false, false, 1700000000400));
    EXPECT_EQ(UserUtils::GetPasswordByName("anna"), "");
    EXPECT_EQ(UserUtils::GetCurUserName(), "anna");

    ProxyRecord proxy;
    proxy.nType = 2;
    proxy.strAddress = "proxy.example";
    proxy.nPort = 3128;
    proxy.strUserName = "pu";
    proxy.strPassword = "proxy-pw-7781";
    UserUtils::SaveProxyData(proxy);
    ProxyRecord read;
    UserUtils::GetProxyRecord(read);
    EXPECT_EQ(read.nType, 2);
    EXPECT_EQ(read.strAddress, "proxy.example");
    EXPECT_EQ(read.nPort, 3128);
    EXPECT_EQ(read.strUserName, "pu");
    EXPECT_EQ(read.strPassword, "proxy-pw-7781");
    // Another address: the old one's password goes with it.
    proxy.strAddress = "proxy2.example";
    proxy.strPassword = "proxy2-pw-6612";
    UserUtils::SaveProxyData(proxy);
    EXPECT_EQ(UserUtils::GetProxyPassword(), "proxy2-pw-6612");
    std::string old;
    // Asks the keyring directly under the old address, since the binding's readers only give the
    // proxy now in force.
    EXPECT_EQ(plat::SecretStore::Lookup({AccountInfo::kSecretProgram, "proxy", "proxy.example"}, &old),
              plat::SecretStore::Found::kNo);

    // No password in the store, beside it or in the log.
    const std::string files = StoreFolderText() + log.Text();
    // Of the second password only the ASCII end is searched for, because those bytes are the same
    // in GBK and in UTF-8 while the character before them is not.
    for (const char* secret : {"anna-pw-4417", "-9921", "bert-pw-5533", "proxy-pw-7781", "proxy2-pw-6612"})
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;
}

TEST_F(AccountKeyringTest, ThePasswordOfAnEarlierStoreIsReadUntilTheAccountIsSavedAgain) {
    // Puts a readable password straight into the store. With nothing in the keyring for this
    // account, the library falls back to it.
    ASSERT_TRUE(Store().SetString(RegRoot::kCurrentUser, u"Users\\old", u"password", u"legacy-pw-3301"));
    EXPECT_EQ(UserUtils::GetPasswordByName("old"), "legacy-pw-3301");
    UserUtils::SaveUserData(Account("old", "new-pw-3302", true, false, 7));
    EXPECT_EQ(UserUtils::GetPasswordByName("old"), "new-pw-3302");
    // Saving removes the old text from the store and does not put the new one there, so the
    // password just read came from elsewhere.
    EXPECT_EQ(StoreFolderText().find("legacy-pw-3301"), std::string::npos);
    EXPECT_EQ(StoreFolderText().find("new-pw-3302"), std::string::npos);
}

TEST_F(AccountStoreTest, SupportStatesAreSetAndClearedForEveryRun) {
    EXPECT_TRUE(UserUtils::SaveSupportLoginNameState("anna", 1));
    EXPECT_TRUE(UserUtils::SaveSingleSupportProxyState("proxy.example", 3128, 1));
    EXPECT_FALSE(UserUtils::SaveSingleSupportProxyState("", 3128, 1));
    // A name becomes part of a key path in which the backslash separates keys, so "a\b" would mean
    // a key b below a. It is refused.
    EXPECT_FALSE(UserUtils::SaveSupportLoginNameState("a\\b", 1));
    uint32_t state = 0;
    EXPECT_TRUE(Store().GetDword(RegRoot::kCurrentUser, u"Support\\LoginNames\\anna", u"state", &state));
    EXPECT_EQ(state, 1u);
    // Address and port together form one key name, joined by a colon.
    EXPECT_TRUE(Store().GetDword(RegRoot::kCurrentUser, u"Support\\Proxies\\proxy.example:3128", u"state", &state));
    EXPECT_TRUE(UserUtils::ClearAllSupportState());
    EXPECT_FALSE(Store().KeyExists(RegRoot::kCurrentUser, u"Support\\LoginNames\\anna"));
    EXPECT_FALSE(Store().KeyExists(RegRoot::kCurrentUser, u"Support\\Proxies"));
}

TEST_F(AccountStoreTest, AStoreOpenToOthersIsClosedAgainAndSaid) {
    ASSERT_TRUE(Store().SetString(RegRoot::kCurrentUser, u"CurrentUser", u"name", u"anna"));
    // Loosened only after the store has been written, so that the file exists and the Init below
    // finds both it and its folder open.
    ASSERT_EQ(chmod(m_store.c_str(), 0644), 0);
    ASSERT_EQ(chmod(fs::path(m_store).parent_path().c_str(), 0755), 0);
    LogCapture log;
    // SetUp has already run Init once; the modes are checked again on this second one, and each
    // correction gets its own line.
    ASSERT_TRUE(UserUtils::Init(kBinFolder));
    EXPECT_EQ(ModeOf(m_store), 0600u);
    EXPECT_EQ(ModeOf(fs::path(m_store).parent_path()), 0700u);
    EXPECT_EQ(log.Count("was open to others; set back to 0600"), 1u) << log.Text();
    EXPECT_EQ(log.Count("was open to others; set back to 0700"), 1u) << log.Text();
    EXPECT_EQ(UserUtils::GetCurUserName(), "anna");
}

TEST_F(AccountStoreTest, WithoutASessionBusNothingIsRememberedAndTheRestWorks) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "");
    // The failure is told once and then kept quiet. If an earlier test had already caused it, the
    // count of one below would be zero.
    plat::SecretStore::ForgetToldFailureForTest();
    LogCapture log;
    UserUtils::SaveUserData(Account("anna", "anna-pw-8830", true, true, 11));
    ProxyRecord proxy;
    proxy.nType = 2;
    proxy.strAddress = "proxy.example";
    proxy.nPort = 8080;
    proxy.strPassword = "proxy-pw-8831";
    UserUtils::SaveProxyData(proxy);
    UserAccountRecord anna;
    UserUtils::GetUserRecord("anna", anna);
    EXPECT_EQ(anna.strPassword, "");
    // The wish to remember is stored although the password could not be, so flag and password must
    // be read separately.
    EXPECT_TRUE(anna.bRememberPwd);
    EXPECT_TRUE(anna.bAutoLogin);
    EXPECT_EQ(anna.llLastUse, 11);
    EXPECT_EQ(UserUtils::GetCurUserName(), "anna");
    ProxyRecord read;
    UserUtils::GetProxyRecord(read);
    EXPECT_EQ(read.strAddress, "proxy.example");
    EXPECT_EQ(read.nPort, 8080);
    EXPECT_EQ(read.strPassword, "");
    // Two passwords could not be saved and two records were read back, yet the log has a single
    // line about it.
    EXPECT_EQ(log.Count("secret store cannot be reached"), 1u) << log.Text();
    const std::string files = StoreFolderText() + log.Text();
    EXPECT_EQ(files.find("anna-pw-8830"), std::string::npos);
    EXPECT_EQ(files.find("proxy-pw-8831"), std::string::npos);
}

}  // namespace account_binding_test
