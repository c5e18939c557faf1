// The upgrade service client against the online double: one double (with
// its test CA and a catalogue file the tests rewrite) for the whole test
// program, the portal login pointed at it, and per test a root folder of
// its own with the library folder, an empty download list and a download
// configuration whose servers are the double.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "libraries/service/LibManage.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/CopyDataBytes.h"
#include "support/Eventually.h"
#include "support/KpgFixture.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/KeyringSession.h"
#include "upgrade/dao/DownloadLibFileList.h"
#include "upgrade/dto/DownloadLibDTO.h"
#include "upgrade/dto/DownloadState.h"
#include "upgrade/dto/DownloadStopFlag.h"
#include "upgrade/dto/UpgradeLogList.h"
#include "upgrade/utils/UpgradeUtils.h"
#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

namespace client_test {

namespace fs = std::filesystem;

// The catalogue file the double answers from (read again for every
// request).
inline const std::string& CatalogueFile() {
    static TempDir dir;
    static const std::string path = dir / "catalogue.json";
    return path;
}

// One double for the whole test program; it ends with the program.
inline OnlineDouble& Double() {
    static OnlineDouble online({"--catalogue", CatalogueFile()});
    return online;
}

// The bytes of a package of size n: a pattern that no shift repeats soon.
inline std::string PackageBytes(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The account library's user alice (password s3cret) in a home folder of
// its own, for a real KeldoHS whose root gets the account library and the
// portal login at the double (Place).
class AccountHome {
public:
    AccountHome() {
        // The account library moves a password its file holds (as an earlier
        // version kept it) into the secret store when it opens: a keyring of
        // the test's own.
        EXPECT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
        plat::RegistryStore store(m_home / "keldo/accountinfo");
        using plat::RegRoot;
        EXPECT_TRUE(store.SetString(RegRoot::kCurrentUser, u"CurrentUser", u"name", u"alice"));
        EXPECT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Users\\alice", u"password", u"s3cret"));
    }
    void Place(const std::string& serverRoot) const {
        std::filesystem::copy_file(std::string(KELDO_BIN_DIR) + "/libAccountInfo.so",
                                   serverRoot + "libAccountInfo.so");
        const std::string support = serverRoot + "appearance/support.ini";
        WriteAll(support,
                 ReadAll(support) + "\nloginVelgateUrl=" + Double().Url("https", "/velgate/login.do") + "\n");
    }

private:
    TempDir m_home;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_home.Path().c_str()};
};

// keldomsg listening as the shell, the server's messages going to it in
// English: its window handle (0 when it did not start).
inline uint32_t StartShell(PipedChild& shell) {
    if (!shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"})) return 0;
    const std::string hwnd = shell.ReadLine();
    if (hwnd.empty()) return 0;
    Config* config = Config::GetInstance();
    config->GetSysParam().SetResourceBundle(
        new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
    config->SetParentHwnd(static_cast<uint32_t>(std::stoul(hwnd)));
    return static_cast<uint32_t>(std::stoul(hwnd));
}

// The UTF-8 form of the UTF-16 text of a copy-data line of that code and
// dwData; empty for other lines.
inline std::string CopyDataText(const std::string& line, int code, int dwData) {
    const std::string bytes = CopyDataBytes(line, code, dwData);
    std::u16string text(bytes.size() / 2, u'\0');
    if (!bytes.empty()) memcpy(text.data(), bytes.data(), text.size() * 2);
    return WideToUtf8(text);
}

// Packages made by kpgbuild (with the fixture's index folder) once for a
// test program, installed into the library registry by each test.
class PackageSet {
public:
    PackageSet() = default;
    PackageSet(const PackageSet&) = delete;
    PackageSet& operator=(const PackageSet&) = delete;

    // name.kpg of the identity with the profile fields ("NAME=VALUE").
    void Build(const std::string& name, const std::string& id, const std::string& version,
               const std::vector<std::string>& fields) {
        std::vector<std::string> extra;
        for (const std::string& field : fields) extra.insert(extra.end(), {"--field", field});
        const std::string out = m_dir / (name + ".kpg");
        EXPECT_EQ(m_kpg.BuildIndexed(out, id, version, extra), 0) << name;
        m_paths.push_back(out);
    }
    void InstallAll(const LogCapture& log) const {
        for (const std::string& path : m_paths) {
            StdString id, version;
            ASSERT_EQ(LibManage::AddLib(path, true, nullptr, nullptr, false, id, version), LibManage::kAddDone)
                << path << "\n"
                << log.Text();
        }
    }

private:
    KpgFixture m_kpg;
    TempDir m_dir;
    std::vector<std::string> m_paths;
};

// Stands in for the server's add page: answers every request with the body
// set and keeps the request texts.
class AddPage {
public:
    AddPage() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    ~AddPage() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    void SetAnswer(const std::string& body) {
        std::lock_guard<std::mutex> g(m_lock);
        m_answer = body;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 5000) <= 0) break;
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_requests.push_back(request);
                answer = m_answer;
            }
            std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_answer = "13";
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

class ServiceClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Double().Ready()); }

    void SetUp() override {
        fs::create_directories(m_program / "appearance");
        fs::create_directories(m_program / "userdata");
        HConnectServer::SetProgramFolderForTest(m_program.Path());
        WriteSupportIni("");
        WinInetConnect::SetTimeoutsForTest(20000, 20000);

        Config* config = Config::GetInstance();
        m_oldRoot = config->GetRootPath();
        m_oldPort = config->GetSysParam().GetServerPort();
        config->SetRootPath(m_root.Slash());
        config->ForgetLibraryDefaultPath();
        fs::create_directories(m_root / "appearance");
        DownloadLibDTO::GetInstance()->ClearForTest();
        Singleton<UpgradeLogList>::Destroy();
        // As the upgrade service's start does: the upgrade log's file.
        DownloadLibFileList::LoadFromLogFile();
        ClearDownloadStopForTest();
        SetCatalogue("[]");
        DownloadState::GetInstance()->SetDownloadConfig(MakeConfig(false));
        m_mark = Double().Requests().size();
    }
    void TearDown() override {
        DownloadLibDTO::GetInstance()->ClearForTest();
        Singleton<UpgradeLogList>::Destroy();
        ClearDownloadStopForTest();
        HFile::SetFreeBytesProbe(nullptr);
        WinInetConnect::SetTimeoutsForTest(0, 0);
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
        Config* config = Config::GetInstance();
        config->SetRootPath(m_oldRoot);
        config->GetSysParam().SetServerPort(m_oldPort);
        config->ForgetLibraryDefaultPath();
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
    }

    // appearance/support.ini: the portal login at the double, and more lines.
    void WriteSupportIni(const std::string& more) {
        WriteAll(m_program / "appearance/support.ini",
                 "loginVelgateUrl=" + Double().Url("https", "/velgate/login.do") + "\n" + more);
        WinInetConnect::ClearSupportSettingsForTest();
    }
    static void SetCatalogue(const std::string& json) { WriteAll(CatalogueFile(), json); }
    // Lets the double's answers held under the name go (rules with "hold").
    static void ReleaseHold(const std::string& name) {
        WinInetConnect connect;
        connect.SetRequest(Double().Url("http", "/library/release?name=" + name), "", u"GET", "");
        std::string head;
        ASSERT_EQ(connect.Connect(), 30);
        ASSERT_EQ(connect.SendRequest(), 30);
        ASSERT_EQ(connect.GetHttpHead(head), 30);
        EXPECT_NE(head.find(" 200 "), std::string::npos) << head;
    }

    // The documentation server or the support site (bSupport) is the double.
    static DownloadConfig MakeConfig(bool support) {
        DownloadConfig c;
        c.bSupport = support;
        c.support.strURL = Double().Url("https", "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo");
        c.support.strName = "alice";
        c.support.strPass = "s3cret";
        c.keldoServer.strURL = Double().Url("https", "");
        c.keldoServer.strName = "docs-user";
        c.keldoServer.strPass = "docs-pass";
        c.nRepeatCon = 0;
        c.lWaitingTime = 10;
        return c;
    }

    // The requests the double saw since the test began.
    std::vector<std::string> NewRequests() const {
        std::vector<std::string> all = Double().Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(m_mark, all.size())), all.end());
    }
    std::vector<std::string> NewRequestsWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : NewRequests())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    // A library of the download list being downloaded from url (state 32,
    // or the state given); the download is the package itself. Its library
    // key.
    static std::string ListDownload(const std::string& id, const std::string& version, const std::string& url,
                                    const std::string& moduleName,
                                    const std::function<void(DownloadZipInfo&)>& zip = nullptr, uint8_t state = 32) {
        DownloadLibTask task;
        task.SetLibId(StdString(Utf8ToWString(id)));
        task.SetLibVersion(StdString(Utf8ToWString(version)));
        task.SetLibType(u"0");
        task.SetProductType(u"Router");
        task.btState = state;
        task.zipKey = url;
        task.moduleName = moduleName;
        task.zipInfo.strUrl = url;
        task.zipInfo.bSupport = true;
        if (zip) zip(task.zipInfo);
        DownloadLibDTO::GetInstance()->InsertForTest(task);
        return UpgradeUtils::GetLibKey(task);
    }

    std::string Root() const { return m_root.Slash(); }
    std::string LibraryFolder() const { return m_root.Slash() + "libraries/"; }
    std::string UpgradeLib() const { return LibraryFolder() + "upgradelib/"; }

    LogCapture m_log;
    TempDir m_program;
    TempDir m_root;
    std::string m_oldRoot;
    int m_oldPort = 0;
    size_t m_mark = 0;
    ScopedEnv m_ca{"KELDO_CA_FILE", Double().CaFile().c_str()};
};

// A test over the installed libraries of a package set, with the server
// writable and in English.
class InstalledLibrariesTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        LoadTestSearchTypes();
        ClearLibraryLists();
        SysParam& param = Config::GetInstance()->GetSysParam();
        m_language = param.GetLanguage();
        param.SetLanguage("en_us");
        param.SetReadOnly(false);
    }
    void TearDown() override {
        ClearLibraryLists();
        Config::GetInstance()->GetSysParam().SetLanguage(m_language);
        ServiceClientTest::TearDown();
    }
    void Install(const PackageSet& packages) const { packages.InstallAll(m_log); }

    std::string m_language;
};

}  // namespace client_test
