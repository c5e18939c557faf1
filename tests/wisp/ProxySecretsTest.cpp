// Proxy passwords stay out of every file: with a keyring of the test's own
// (a private session bus, gnome-keyring unlocked), a proxy saved with its
// password reads back with it from the secret store, and no file of the
// installation, the application data, the account store's folder or the
// log holds it; a record dropped from the list, and the data file the stamp
// check deletes, take their passwords along.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KeldoWisp/src/dao/AesIVProxyDAO.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/SecretStore.h"
#include "support/KeyringSession.h"
#include "support/LogCapture.h"
#include "utils/HFileEx.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;
using wisptest::TestRoot;

const char kPassword[] = "Pa55-test-word";

// The files under the folder that hold the text.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return found;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (ReadAll(it->path().string()).find(text) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

std::string Secret(const std::string& program, const std::string& name) {
    std::string secret;
    plat::SecretStore::Lookup({program, AesIVProxyDAO::kSecretKind, name}, &secret);
    return secret;
}

class ProxySecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
        TestRoot::Get();
        m_path = GlobalResource::GetInstance()->GetWispProxyDataFile();
        fs::remove(m_path);
        m_store.Init(m_path, AesIVProxyDAO::kWispProgram);
    }
    std::string m_path;
    AesIVProxyDAO m_store;
};

TEST_F(ProxySecretsTest, APasswordLivesInTheSecretStoreAndInNoFile) {
    LogCapture log;
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "proxy.example", 3128, "alice", kPassword, 1));
    ProxyRecord inUse;
    ASSERT_TRUE(m_store.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strPassword, kPassword);
    EXPECT_EQ(Secret("KeldoWisp", "proxy.example:3128"), kPassword);
    // A new store, as the next start makes, reads it back as well.
    AesIVProxyDAO next;
    next.Init(m_path, AesIVProxyDAO::kWispProgram);
    ASSERT_TRUE(next.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strPassword, kPassword);

    for (const std::string& folder :
         {TestRoot::Get().Root(), HFileEx::GetAppDataDir(), std::string(getenv("XDG_CONFIG_HOME")) + "/keldo/"})
        EXPECT_EQ(FilesHolding(folder, kPassword), std::vector<std::string>{}) << folder;
    EXPECT_FALSE(log.Contains(kPassword));
}

TEST_F(ProxySecretsTest, ARecordThatLeavesTheListAndADeletedFileTakeTheirPasswords) {
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "one.example", 80, "", "first-pw", 1));
    ASSERT_TRUE(m_store.SaveProxyRecord(2, "two.example", 81, "", "second-pw", 1));
    EXPECT_EQ(Secret("KeldoWisp", "one.example:80"), "first-pw");
    std::vector<ProxyRecord> records = m_store.LoadRecords();
    ASSERT_EQ(records.size(), 2u);
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const ProxyRecord& r) { return r.strAddress == "one.example"; }),
                  records.end());
    ASSERT_TRUE(m_store.SaveRecords(records));
    EXPECT_EQ(Secret("KeldoWisp", "one.example:80"), "");
    EXPECT_EQ(Secret("KeldoWisp", "two.example:81"), "second-pw");

    // The stamp check finds no stamp: the data file goes, its passwords too.
    fs::remove(GlobalResource::GetInstance()->GetWispAppDataDir() + "userdata/checkaccountinfostamp");
    DownloadTaskDao::GetInstance()->CheckAccountDataStamp();
    EXPECT_FALSE(fs::exists(m_path));
    EXPECT_EQ(Secret("KeldoWisp", "two.example:81"), "");
}

TEST_F(ProxySecretsTest, TheShellsRecordsTakeTheShellsSecrets) {
    const std::string vell = GlobalResource::GetInstance()->GetVellProxyDataFile();
    fs::create_directories(fs::path(vell).parent_path());
    WriteAll(vell, "<config><allproxy><proxy proxytype=\"2\" url=\"shell.example\" port=\"8080\" proxyuser=\"s\" "
                   "proxypwd=\"\" onlinestate=\"1\" /></allproxy></config>");
    ASSERT_TRUE(plat::SecretStore::Store({"KeldoVell", "proxy", "shell.example:8080"}, "test", "shell-pw"));
    AesIVProxyDAO shell;
    shell.Init(vell, AesIVProxyDAO::kVellProgram);
    ProxyRecord inUse;
    ASSERT_TRUE(shell.GetOnlineRecord(&inUse));
    EXPECT_EQ(inUse.strPassword, "shell-pw");
    fs::remove(vell);
}

}  // namespace
