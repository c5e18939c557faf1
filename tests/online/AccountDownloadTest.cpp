/*
 * Checks the account binding (UserUtils) and the download binding (DownloadUtils) against
 * libraries that are absent, real or misbehaving, down to the exact log lines. Both bindings are
 * static and keep their library between calls, so each account test begins with an Init of its
 * own. The test without the download engine only works while no earlier test of the process has
 * loaded it, and skips itself otherwise. EngineTest loads the engine first and then lets the
 * binding find it. Its transfers run against a local server double, whose record of requests shows
 * what was really sent.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/UserUtils.h"
#include "utils/core/StringConvert.h"

namespace {

const std::string kBin = std::string(KELDO_BIN_DIR) + "/";

// Counts lines, not occurrences: a line that holds the text twice counts once.
int CountLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.Lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

TEST(UserUtilsTest, WithoutTheLibraryEveryCallGivesItsDefaultAndOneLine) {
    TempDir empty;
    // Starts before Init, because the line about the failed load is part of what is checked.
    LogCapture log;
    EXPECT_FALSE(UserUtils::Init(empty.Slash()));
    EXPECT_TRUE(log.Contains("LoadLibrary:[" + empty.Slash() + "libAccountInfo.so] failed, LastError is ["));
    EXPECT_EQ(UserUtils::GetCurUserName(), "");
    EXPECT_EQ(UserUtils::GetPasswordByName("bob"), "");
    EXPECT_EQ(UserUtils::GetProxyType(), 0);
    EXPECT_EQ(UserUtils::GetProxyUrl(), "");
    EXPECT_EQ(UserUtils::GetProxyPort(), 80);
    EXPECT_EQ(UserUtils::GetProxyUserName(), "");
    EXPECT_EQ(UserUtils::GetProxyPassword(), "");
    // Each reader was called once above, so each must have left exactly one line; a reader that
    // logged twice or kept quiet would fail here.
    for (const char* entry : {"GetCurUserName", "GetPasswordByName", "GetProxyType", "GetProxyUrl", "GetProxyPort",
                              "GetProxyUserName", "GetProxyPassword"})
        EXPECT_EQ(CountLines(log, std::string("GetProcAddress [") + entry + "] failed"), 1) << entry;
}

TEST(UserUtilsTest, ReadsTheStoreThroughTheLibrary) {
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().c_str());
    ASSERT_TRUE(UserUtils::Init(kBin));
    // Nothing stored yet.
    EXPECT_EQ(UserUtils::GetCurUserName(), "");
    EXPECT_EQ(UserUtils::GetProxyType(), 0);
    EXPECT_EQ(UserUtils::GetProxyPort(), 80);

    // The values are written to the file after Init, so the reads below also show that the library
    // does not just keep what it found when it was loaded.
    plat::RegistryStore store(config / "keldo/accountinfo");
    using plat::RegRoot;
    // In GBK this is 2 + 40 * 2 = 82 bytes, more than the 63 a reader can return.
    std::u16string longName = u"ab";
    for (int i = 0; i < 40; ++i) longName += u"\u4e2d";
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"CurrentUser", u"name", u"\u5f20\u4e09"));
    // In the literal the first two backslashes make the one that separates the keys; the third
    // begins the escape of the name's first character.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Users\\\u5f20\u4e09", u"password", u"pw\u5bc6"));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Users\\long", u"password", longName));
    ASSERT_TRUE(store.SetDword(RegRoot::kCurrentUser, u"Proxy", u"type", 2));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Proxy", u"url", u"proxy.example"));
    ASSERT_TRUE(store.SetDword(RegRoot::kCurrentUser, u"Proxy", u"port", 3128));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Proxy", u"username", u"pu"));

    std::string name = UserUtils::GetCurUserName();
    EXPECT_EQ(name, WStringToGbk(u"\u5f20\u4e09"));
    EXPECT_EQ(UserUtils::GetPasswordByName(name), WStringToGbk(u"pw\u5bc6"));
    // An unknown name and a name containing the key separator both read as empty, not as an error.
    EXPECT_EQ(UserUtils::GetPasswordByName("nobody"), "");
    EXPECT_EQ(UserUtils::GetPasswordByName("a\\b"), "");
    // 63 bytes hold "ab" and 30 two-byte characters, never half of one.
    std::string cut = UserUtils::GetPasswordByName("long");
    // 2 + 30 * 2 = 62. The 63rd byte would be the first half of the next character, so it is left
    // out.
    EXPECT_EQ(cut.size(), 62u);
    // Counted in UTF-16 units: the 2 letters and 30 characters that fitted.
    EXPECT_EQ(GbkToWString(cut), longName.substr(0, 32));
    EXPECT_EQ(UserUtils::GetProxyType(), 2);
    EXPECT_EQ(UserUtils::GetProxyUrl(), "proxy.example");
    EXPECT_EQ(UserUtils::GetProxyPort(), 3128);
    EXPECT_EQ(UserUtils::GetProxyUserName(), "pu");
    EXPECT_EQ(UserUtils::GetProxyPassword(), "");
}

TEST(UserUtilsTest, MisbehavingLibraryIsHeldToItsBuffer) {
    LogCapture log;
    ASSERT_TRUE(UserUtils::Init(KELDO_BAD_ACCOUNTINFO_DIR));
    // The answer ends at 63 characters, the same limit that cuts the long password in the test
    // above.
    EXPECT_EQ(UserUtils::GetCurUserName(), std::string(63, 'x'));
    EXPECT_EQ(UserUtils::GetPasswordByName("bob"), "");
    EXPECT_EQ(UserUtils::GetProxyUrl(), "ab");
    EXPECT_EQ(UserUtils::GetProxyType(), 7);
    EXPECT_EQ(UserUtils::GetProxyPort(), 80);
    EXPECT_EQ(UserUtils::GetProxyUserName(), "");
    EXPECT_EQ(CountLines(log, "GetProcAddress [GetProxyPort] failed"), 1);
    EXPECT_EQ(CountLines(log, "GetProcAddress [GetProxyUserName] failed"), 1);
    // A missing-entry line stands only for an entry that is not there. One that exists and answers
    // badly is held to its buffer without such a line.
    EXPECT_FALSE(log.Contains("GetProcAddress [GetCurUserName]"));
}

// RTLD_NOLOAD asks without loading. A hit still adds a reference, which has to be given back, or
// the question itself would keep the engine in the process.
bool EngineLoaded() {
    void* h = dlopen((kBin + "libDownload.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(DownloadUtilsTest, WithoutTheEngineEveryTransferFails) {
    if (EngineLoaded()) GTEST_SKIP() << "the engine was loaded by an earlier test of this process";
    LogCapture log;
    // Init reports true even though the load failed; only the log tells the difference, so its
    // result says nothing about the engine.
    EXPECT_TRUE(DownloadUtils::Init());
    EXPECT_TRUE(log.Contains("LoadLibrary:failed, LastError is [0]"));
    // Then the loader's reason on a line of its own.
    EXPECT_TRUE(log.Contains("libDownload.so")) << log.Text();
    char* buffer = nullptr;
    int length = 0;
    EXPECT_FALSE(DownloadUtils::UrlDirectDownload("http://127.0.0.1:1/", &buffer, &length, 2));
    int status = 0;
    EXPECT_FALSE(DownloadUtils::UrlDirectPostDataEx("http://127.0.0.1:1/", "a", 1, "", &buffer, &length, -1, &status));
    DownloadUtils::DeleteBuff(&buffer);
    // One line each for the download, the post and DeleteBuff, which goes to the engine even when
    // the buffer is null.
    EXPECT_EQ(CountLines(log, "Download dll is null, LastError is ["), 3);
    EXPECT_EQ(buffer, nullptr);

    // The module and task operations: false or -1, each with the missing
    // engine's line (two blanks for the module's); the generic task call
    // keeps its one line for whatever entry.
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, 1, 7);
    EXPECT_EQ(DownloadUtils::AddModule("test_icon"), -1);
    EXPECT_EQ(CountLines(log, "Download dll  is null, LastError is ["), 1);
    EXPECT_FALSE(DownloadUtils::AddTask(&block));
    EXPECT_FALSE(DownloadUtils::QueryTask(&block));
    EXPECT_FALSE(DownloadUtils::StartTask(&block));
    EXPECT_FALSE(DownloadUtils::DeleteTask(&block));
    EXPECT_FALSE(DownloadUtils::SetErrRetryTimes(&block, 1));
    // The three from before plus the five task calls. The line of AddModule has two blanks and is
    // therefore not among them.
    EXPECT_EQ(CountLines(log, "Download dll is null, LastError is ["), 8);
    EXPECT_FALSE(DownloadUtils::CallTaskEntry("Download_PauseTask", &block));
    // The line names DL_StartTask although Download_PauseTask was asked for, so this text does not
    // tell which entry was wanted.
    EXPECT_EQ(CountLines(log, "GetProcAddress [DL_StartTask] failed, LastError is ["), 1);
    EXPECT_FALSE(DownloadUtils::WaitTaskEx(1, &block, 1, -1, -1));
    EXPECT_TRUE(log.Contains("GetProcAddress [Download_WaitTaskEx] failed"));
    // None of the failed calls changed the block; it still carries the number given to InitBlock.
    EXPECT_EQ(block.llTaskId, 7);
}

TEST(DownloadUtilsTest, BlockFieldsAreCutToTheirSizeLessOne) {
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, 3, 42);
    EXPECT_EQ(block.nModuleId, 3);
    EXPECT_EQ(block.llTaskId, 42);
    EXPECT_EQ(block.nState, 0);
    // Longer than the field of 2000 bytes. One byte is kept for the terminator, so 1999 characters
    // remain; the folder field of 260 keeps 259 in the same way.
    const std::string url(2500, 'u');
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, url);
    EXPECT_EQ(DownloadUtils::BlockText(block.szUrl, sizeof block.szUrl), url.substr(0, 1999));
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, std::string(300, 'f'));
    EXPECT_EQ(DownloadUtils::BlockText(block.szFolder, sizeof block.szFolder).size(), 259u);
    // Exactly the field's size is one byte too many as well.
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, std::string(2000, 'u'));
    EXPECT_EQ(DownloadUtils::BlockText(block.szUrl, sizeof block.szUrl), std::string(1999, 'u'));
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, std::string(260, 'f'));
    EXPECT_EQ(DownloadUtils::BlockText(block.szFolder, sizeof block.szFolder), std::string(259, 'f'));
    // Still empty after the overlong writes to the other two fields, so none of them ran over into
    // this one.
    EXPECT_EQ(block.szFileName[0], '\0');
    // The saved file: folder and name, with one "/" between.
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, "/a/b");
    DownloadUtils::SetBlockText(block.szFileName, sizeof block.szFileName, "c.pdf");
    EXPECT_EQ(DownloadUtils::SavedPath(block), "/a/b/c.pdf");
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, "/a/b/");
    EXPECT_EQ(DownloadUtils::SavedPath(block), "/a/b/c.pdf");
}

// The engine loaded as the server's download binding loads it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        // Has to come before Init: as the test without the engine shows, Init does not succeed
        // when the engine is not yet in the process.
        engine_ = dlopen((kBin + "libDownload.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine_, nullptr) << dlerror();
        LogCapture log;
        DownloadUtils::Init();
        EXPECT_TRUE(log.Contains("LoadLibrary:Success, LastError is [Download.dll]"));
        // Fetched directly because the binding's download call hands back no header text, and
        // these tests use no call of the binding for the user config.
        direct_ = reinterpret_cast<DirectEntry>(dlsym(engine_, "UrlDirectDownload"));
        setConfig_ = reinterpret_cast<ConfigEntry>(dlsym(engine_, "Download_SetUserConfig"));
        ASSERT_TRUE(direct_ && setConfig_);
    }
    void TearDown() override {
        // SetUp can stop before the engine is loaded, and TearDown runs even then.
        if (engine_) dlclose(engine_);
    }

    struct Direct {
        bool ok = false;
        std::string content;
        std::string header;
    };
    // The engine's own entry with header text, released as its callers do.
    Direct DirectDownload(const std::string& url) {
        // Zeroed, so the bytes after the copied address end it. The copy itself has no bound, so
        // the address must be shorter than szUrl.
        DownloadTaskRecord record{};
        memcpy(record.szUrl, url.data(), url.size());
        char *content = nullptr, *header = nullptr;
        int contentLength = 0, headerLength = 0;
        Direct d;
        d.ok = direct_(&record, &content, &contentLength, &header, &headerLength);
        // Taken by length and not up to a terminator, since content may contain zero bytes.
        if (content) d.content.assign(content, static_cast<size_t>(contentLength));
        if (header) d.header.assign(header, static_cast<size_t>(headerLength));
        // The engine allocated both texts, so they go back through the binding instead of being
        // freed here. Afterwards both pointers are null, including one that was null from the
        // start.
        DownloadUtils::DeleteBuff(&content);
        DownloadUtils::DeleteBuff(&header);
        EXPECT_EQ(content, nullptr);
        EXPECT_EQ(header, nullptr);
        return d;
    }

    using DirectEntry = bool (*)(DownloadTaskRecord*, char**, int*, char**, int*);
    using ConfigEntry = void (*)(const DownloadUserConfig*);
    OnlineDouble double_;
    void* engine_ = nullptr;
    DirectEntry direct_ = nullptr;
    ConfigEntry setConfig_ = nullptr;
};

TEST_F(EngineTest, DownloadsExactBytes) {
    std::string bytes;
    // 7 shares no factor with 256, so any 256 bytes in a row contain every value. The very first
    // is zero: code that treated the content as text would return nothing.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7) % 256);
    WriteAll(double_.FilesDir() + "/blob.bin", bytes);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(DownloadUtils::UrlDirectDownload(double_.Url("http", "/files/blob.bin"), &buffer, &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), bytes);
    // A terminator follows the content but is not counted in the length.
    EXPECT_EQ(buffer[length], '\0');
    DownloadUtils::DeleteBuff(&buffer);
    EXPECT_EQ(buffer, nullptr);

    EXPECT_FALSE(DownloadUtils::UrlDirectDownload(double_.Url("http", "/files/none.bin"), &buffer, &length, 2));
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(EngineTest, ModuleNumbersPerName) {
    int icon = DownloadUtils::AddModule("test_icon");
    int topic = DownloadUtils::AddModule("test_topic");
    EXPECT_GT(icon, 0);
    // Only the distance is checked, because earlier tests of the same process may already have
    // taken numbers.
    EXPECT_EQ(topic, icon + 1);
    EXPECT_EQ(DownloadUtils::AddModule("test_icon"), icon);  // known already: the same number
    EXPECT_EQ(DownloadUtils::AddModule(""), -1);
}

// The server, the group space and the advertisement worker each bind the
// engine, from their own threads, while transfers of the others run: a
// transfer never finds it gone.
TEST_F(EngineTest, BindingAgainWhileTransfersRunLeavesThemTheEngine) {
    LogCapture log;
    std::atomic<bool> stop{false};
    std::atomic<int> binds{0};
    std::thread binder([&] {
        // Counted after Init returns, so binds is the number of completed bindings.
        for (; !stop; ++binds) DownloadUtils::Init();
    });
    // Calls go on until the other thread has bound the engine many times
    // beside them (a generous deadline for a loaded machine).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int calls = 0, refused = 0;
    // Goes on until both counts are reached, at least 20000 calls and 2000 bindings; the deadline
    // only keeps a stuck run from lasting forever.
    for (; (calls < 20000 || binds < 2000) && std::chrono::steady_clock::now() < deadline; ++calls) {
        // The same name every time, so the engine answers with a number above 0 on each call.
        // Anything else means the call did not reach it.
        if (DownloadUtils::AddModule("test_rebind") <= 0) ++refused;
        char* buffer = nullptr;
        DownloadUtils::DeleteBuff(&buffer);
    }
    // Must be set before the join, as the other thread runs until it sees it.
    stop = true;
    binder.join();
    // Fails if the deadline ended the loop too early, when the checks below would prove little.
    EXPECT_GE(binds, 2000);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(CountLines(log, "Download dll is null"), 0);
    EXPECT_EQ(CountLines(log, "GetProcAddress [Download_AddModule] failed"), 0);
}

TEST_F(EngineTest, LongUrlFailsUnsent) {
    std::string base = double_.Url("http", "/echo/");
    char* buffer = nullptr;
    int length = 0;
    // The length of the base is subtracted so that the whole address has exactly 2000 characters,
    // whatever the port. That is one more than the record's field can hold, while the 1999 below
    // just fit.
    EXPECT_FALSE(DownloadUtils::UrlDirectDownload(base + std::string(2000 - base.size(), 'a'), &buffer, &length));
    // The failure comes before anything is sent; an address cut to size would have reached the
    // server as a different one.
    EXPECT_TRUE(double_.Requests().empty());
    EXPECT_TRUE(DownloadUtils::UrlDirectDownload(base + std::string(1999 - base.size(), 'a'), &buffer, &length));
    DownloadUtils::DeleteBuff(&buffer);
    EXPECT_EQ(double_.Requests().size(), 1u);
}

TEST_F(EngineTest, PostRoundTrip) {
    char* reply = nullptr;
    int length = 0, status = 0;
    // The additional headers are passed as one text with CRLF between them; 7 is the length of the
    // body.
    ASSERT_TRUE(DownloadUtils::UrlDirectPostDataEx(double_.Url("http", "/echo/post"), "k=v&w=1", 7,
                                                   "Content-Type: application/json\r\nX-Test: yes", &reply, &length, 2,
                                                   &status));
    EXPECT_EQ(status, 200);
    std::string text(reply, static_cast<size_t>(length));
    DownloadUtils::DeleteBuff(&reply);
    EXPECT_NE(text.find("\"body\": \"k=v&w=1\""), std::string::npos) << text;
    auto seen = double_.RequestsWith("/echo/post");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(seen[0].find("X-Test: yes"), std::string::npos);
    // The caller's content type stands alone, with no form type sent beside it.
    EXPECT_EQ(seen[0].find("x-www-form-urlencoded"), std::string::npos);

    EXPECT_FALSE(DownloadUtils::UrlDirectPostDataEx(double_.Url("http", "/status/503"), "a", 1, "", &reply, &length, -1,
                                                    &status));
    // A refused request still reports its status. The variable held 200 from the first post, so
    // 503 shows that it was written again.
    EXPECT_EQ(status, 503);
    EXPECT_EQ(reply, nullptr);
}

TEST_F(EngineTest, HeaderAndErrorTexts) {
    WriteAll(double_.FilesDir() + "/plain.txt", "hello");
    // The header text is the status line followed by name=value lines, with "=" where HTTP has a
    // colon. The file name comes from the disposition in the first case and from the path without
    // its query in the second: "/files/plain.txt?x=1" gives plain.txt. A failed request gives the
    // status line alone.
    struct Case {
        std::string path;
        bool ok;
        std::string header;
    } cases[] = {
        {"/disposition?name=report.pdf", true,
         "HTTP/1.1 200 OK\r\nContent-Type=application/octet-stream\r\nContent-Length=8\r\nfilename=report.pdf\r\n"},
        {"/files/plain.txt?x=1", true,
         "HTTP/1.1 200 OK\r\nContent-Type=application/octet-stream\r\nContent-Length=5\r\nfilename=plain.txt\r\n"},
        {"/status/404", false, "HTTP/1.1 404 Not Found"},
    };
    for (const Case& c : cases) {
        Direct d = DirectDownload(double_.Url("http", c.path));
        EXPECT_EQ(d.ok, c.ok) << c.path;
        EXPECT_EQ(d.header, c.header) << c.path;
    }
    Direct ok = DirectDownload(double_.Url("http", "/disposition?name=report.pdf"));
    // Reads the engine's text with the server's own parser, so a change of format on either side
    // shows up here.
    EXPECT_EQ(HConnectServer::GetFieldValue(ok.header, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(HConnectServer::GetFieldValue(ok.header, "Content-Length"), "8");
    EXPECT_EQ(HConnectServer::GetFieldValue(ok.header, "filename"), "report.pdf");
    EXPECT_EQ(ok.content, "attached");

    Direct refused = DirectDownload("http://127.0.0.1:1/x");
    EXPECT_FALSE(refused.ok);
    // Without an HTTP reply there is no status line, and the reason stands in its place after
    // "error: ". Only these seven characters are compared, as the rest depends on the failure.
    EXPECT_EQ(refused.header.compare(0, 7, "error: "), 0) << refused.header;
    Direct bad = DirectDownload("no address");
    EXPECT_EQ(bad.header.compare(0, 7, "error: "), 0) << bad.header;
}

TEST_F(EngineTest, RepliesOver64MiBFail) {
    char* buffer = nullptr;
    int length = 0;
    // 64 * 1048576 + 1 = 67108865 bytes, one over the limit. The transfer fails as a whole, and no
    // partial content is handed out.
    EXPECT_FALSE(DownloadUtils::UrlDirectDownload(double_.Url("http", "/large?size=" + std::to_string((64 << 20) + 1)),
                                                  &buffer, &length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(EngineTest, UserConfigProxyCarriesTheTransfers) {
    DownloadUserConfig config{};
    strcpy(config.szProxyUrl, "127.0.0.1");
    config.nProxyPort = double_.Port("proxy");
    config.nProxyType = 2;
    // The setting stays in the engine and applies to later transfers, including those made through
    // the binding, which is why the test replaces it at the end.
    setConfig_(&config);
    char* buffer = nullptr;
    int length = 0;
    EXPECT_TRUE(DownloadUtils::UrlDirectDownload(double_.Url("http", "/echo/proxied"), &buffer, &length));
    DownloadUtils::DeleteBuff(&buffer);
    // The address asked for was that of the http listener, but the request was recorded by the
    // proxy listener, so it took the detour.
    EXPECT_EQ(double_.RequestsWith("\"listener\":\"proxy\"").size(), 1u);
    // A null config has to be survived. The zeroed one after it takes the place of the proxy
    // settings before other tests run.
    setConfig_(nullptr);
    DownloadUserConfig none{};
    setConfig_(&none);
}

}  // namespace
