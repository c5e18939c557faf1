// Where the login dialog's passwords go: under a private session bus with
// gnome-keyring unlocked for a keyring of the test's own, a remembered
// password comes back at the next showing and is never in the account
// library's file, and without remember-password nothing is kept; without a
// session bus nothing is kept and the login works; a plain password of an
// earlier version's file moves out of it; and after a login through a
// proxy with a password, no password, no session cookie and none of their
// base64 forms is in the log or in any file of the session.
#include <gtest/gtest.h>

#include <filesystem>

#include "AccountInfo/AccountInfo.h"
#include "LoginSession.h"
#include "platform/SecretStore.h"
#include "support/KeyringSession.h"
#include "support/TempDir.h"

namespace {

using namespace logintest;

// The dialog's client points of the proxy panel's fields and boxes.
constexpr int kRememberBoxX = 133;
constexpr int kProxyTypeX = 180, kProxyTypeY = 310;
constexpr int kProxyAddrX = 156, kProxyPortX = 346, kProxyRow1Y = 352;
constexpr int kProxyUserX = 156, kProxyPwdX = 346, kProxyRow2Y = 394;

void Confirm(LoginSession& s, const std::string& user) {
    s.In().Write("userdata/" + user + "/loginstate.xml",
                 "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
}

plat::SecretKey AccountKey(const std::string& user) {
    return {AccountInfo::kSecretProgram, "account", user};
}

std::string Remembered(const plat::SecretKey& key) {
    std::string secret;
    return plat::SecretStore::Lookup(key, &secret) == plat::SecretStore::Found::kYes ? secret : std::string();
}

std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Logs in with the typed password (the remember box clicked first when
// asked) and waits for the dialog's end.
void LogIn(LoginSession& s, const std::string& password, bool clickRemember, size_t modalEnds) {
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.TypePassword(password));
    if (clickRemember) {
        ASSERT_TRUE(s.Click(kRememberBoxX, kCheckY));
    }
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd(modalEnds)) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
}

TEST(LoginSecrets, ARememberedPasswordComesBackFromTheKeyringAlone) {
    KeyringSession* keyring = KeyringSession::Get();
    ASSERT_NE(keyring, nullptr) << KeyringSession::Failure();
    LoginSession s;
    s.session.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", keyring->Address().c_str());
    s.Remember(u"alice", false, false);
    Confirm(s, "alice");
    ASSERT_TRUE(s.StartHost());
    // Remember-password on: the password is in the keyring, not the file.
    ASSERT_NO_FATAL_FAILURE(LogIn(s, "s3cret", true, 1));
    EXPECT_EQ(s.AccountFlag(u"alice", u"remember"), 1);
    EXPECT_EQ(Remembered(AccountKey("alice")), "s3cret");
    EXPECT_EQ(ReadAll(s.session.ConfigHome() + "/keldo/accountinfo").find("s3cret"), std::string::npos);
    // The next showing fills the password box.
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    EXPECT_EQ(s.StateOf("password"), "6");
    // Remember-password off again: nothing is kept.
    ASSERT_TRUE(s.Click(kRememberBoxX, kCheckY));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd(2)) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.AccountFlag(u"alice", u"remember"), 0);
    EXPECT_EQ(Remembered(AccountKey("alice")), "");
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    EXPECT_EQ(s.StateOf("password"), "0");
    EXPECT_EQ(s.In().Log().find("s3cret"), std::string::npos);
    s.host.Say("quit");
}

TEST(LoginSecrets, WithoutASessionBusNothingIsKeptAndTheLoginWorks) {
    LoginSession s;
    s.Remember(u"alice", false, false);
    Confirm(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NO_FATAL_FAILURE(LogIn(s, "s3cret", true, 1));
    // The choice is kept, the password is not.
    EXPECT_EQ(s.AccountFlag(u"alice", u"remember"), 1);
    EXPECT_EQ(ReadAll(s.session.ConfigHome() + "/keldo/accountinfo").find("s3cret"), std::string::npos);
    EXPECT_EQ(s.In().LogCount("SecretStore: the desktop's secret store cannot be reached"), 1u) << s.In().Log();
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    EXPECT_EQ(s.StateOf("password"), "0");
    EXPECT_EQ(s.In().Log().find("s3cret"), std::string::npos);
    s.host.Say("quit");
}

TEST(LoginSecrets, APlainPasswordOfAnEarlierFileMovesOut) {
    KeyringSession* keyring = KeyringSession::Get();
    ASSERT_NE(keyring, nullptr) << KeyringSession::Failure();
    for (const bool withKeyring : {true, false}) {
        SCOPED_TRACE(withKeyring ? "into the keyring" : "dropped without a secret store");
        LoginSession s;
        if (withKeyring) s.session.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", keyring->Address().c_str());
        s.Remember(u"alice", true, false);
        ASSERT_TRUE(s.AccountStore().SetString(plat::RegRoot::kCurrentUser, u"Users\\alice", u"password",
                                               u"legacy-pw-5120"));
        ASSERT_TRUE(s.StartHost());
        // Out of the file at the library's first open.
        ASSERT_TRUE(s.In().WaitForLog(withKeyring ? "for [alice] moved into the secret store"
                                                  : "for [alice] is dropped: no secret store took it"))
            << s.In().Log();
        EXPECT_EQ(ReadAll(s.session.ConfigHome() + "/keldo/accountinfo").find("legacy-pw-5120"), std::string::npos);
        ASSERT_NE(s.Show(), 0u) << s.host.All();
        EXPECT_EQ(s.StateOf("password"), withKeyring ? "14" : "0");
        EXPECT_EQ(Remembered(AccountKey("alice")), withKeyring ? "legacy-pw-5120" : "");
        EXPECT_EQ(s.In().Log().find("legacy-pw-5120"), std::string::npos);
        s.host.Say("quit");
        plat::SecretStore::Clear(AccountKey("alice"));
    }
}

TEST(LoginSecrets, ALoginThroughAProxyLeavesNoSecretInAnyFile) {
    KeyringSession* keyring = KeyringSession::Get();
    ASSERT_NE(keyring, nullptr) << KeyringSession::Failure();
    const std::string proxyUser = "pxuser", proxyPassword = "pxpw-6633";
    LoginSession s(LoginSession::DefaultModel(), "", {"--proxy-auth", proxyUser + ":" + proxyPassword});
    s.session.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", keyring->Address().c_str());
    s.Remember(u"alice", false, false);
    Confirm(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    // The proxy panel: the user's own proxy, the double's, with its account.
    ASSERT_TRUE(s.Click(kNetToggleX, kNetToggleY));
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.StateOf("type") == "E"; }, kWaitMs)) << s.State();
    ASSERT_TRUE(s.Click(kProxyTypeX, kProxyTypeY));
    ASSERT_TRUE(guitest::Xdotool({"key", "F4"}));
    ASSERT_TRUE(guitest::Xdotool({"key", "End"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.StateOf("proxytype") == "2"; }, kWaitMs)) << s.State();
    const struct {
        int x, y;
        std::string text;
    } fields[] = {{kProxyAddrX, kProxyRow1Y, "127.0.0.1"},
                  {kProxyPortX, kProxyRow1Y, std::to_string(s.Online().Port("proxy"))},
                  {kProxyUserX, kProxyRow2Y, proxyUser},
                  {kProxyPwdX, kProxyRow2Y, proxyPassword}};
    for (const auto& f : fields) {
        ASSERT_TRUE(s.Click(f.x, f.y));
        ASSERT_TRUE(guitest::Xdotool({"key", "End", "shift+Home", "BackSpace"}));
        ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "30", f.text}));
    }
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.StateOf("addrtext") == "127.0.0.1"; }, kWaitMs)) << s.State();
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Click(kRememberBoxX, kCheckY));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
    // Every request went through the proxy, with its account.
    const auto proxied = s.Online().RequestsWith("\"listener\":\"proxy\"");
    ASSERT_GE(proxied.size(), 3u) << s.Online().Requests().size();
    // The session's cookie value, as the double gave it.
    const auto verify = s.Online().RequestsWith("/shell/verify.do");
    ASSERT_EQ(verify.size(), 1u);
    const size_t at = verify[0].find("KSESSION=");
    ASSERT_NE(at, std::string::npos) << verify[0];
    const std::string cookie = verify[0].substr(at + 9, verify[0].find_first_of(";\"", at + 9) - at - 9);
    ASSERT_FALSE(cookie.empty());
    // The passwords are remembered, in the keyring.
    EXPECT_EQ(Remembered(AccountKey("alice")), "s3cret");
    EXPECT_EQ(Remembered({AccountInfo::kSecretProgram, "proxy", "127.0.0.1"}), proxyPassword);
    // Nothing of them, nor of the cookie, in a file of the session: its
    // home, configuration, runtime and temporary folders, and the
    // installation's log, user data and settings.
    const std::vector<std::string> secrets = {"s3cret",
                                              proxyPassword,
                                              cookie,
                                              Base64("s3cret"),
                                              Base64(proxyPassword),
                                              Base64(proxyUser + ":" + proxyPassword),
                                              Base64("alice:s3cret")};
    std::vector<std::string> folders = {s.session.Home(), s.session.ConfigHome(), s.session.RuntimeDir(),
                                        s.session.TempFolder(), s.In().Path("log"), s.In().Path("userdata"),
                                        s.In().Path("appearance")};
    // The double's own files (its model and its record of the requests)
    // are the service's side.
    const std::string serviceFolders[] = {s.ModelFolder(),
                                          std::filesystem::path(s.Online().LogPath()).parent_path().string() + "/"};
    size_t files = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string path = it->path().string();
            if (path.rfind(serviceFolders[0], 0) == 0 || path.rfind(serviceFolders[1], 0) == 0) continue;
            ++files;
            const std::string text = ReadAll(path);
            for (const std::string& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << it->path();
        }
    }
    EXPECT_GT(files, 3u);
    EXPECT_NE(ReadAll(s.In().Path("log/system.log")).find("LoginVelgate"), std::string::npos);
    s.host.Say("quit");
    plat::SecretStore::Clear(AccountKey("alice"));
    plat::SecretStore::Clear({AccountInfo::kSecretProgram, "proxy", "127.0.0.1"});
}

}  // namespace
