// KeldoWisp's global resource: the argument map, file names and checks of
// addresses, sizes, texts cut to a byte length, and the check that the
// shell runs from the program's folder.
#include <gtest/gtest.h>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "npKeldoNpapi/BrowserIdentity.h"
#include "platform/MessageWindow.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecutor.h"
#include "support/LogCapture.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

using wisptest::TestRoot;

// Checks GlobalResource and the free helpers beside it, mostly by running tables of inputs against
// expected results. VellCheckTest imitates a running shell with a window and a registry value,
// while a recording executor takes the place of real launches. CheckVellInstallation is then
// judged by its code and by the recorded calls: 0 when a shell fits or was started, 1 when there
// is none and none was started, 2 when a shell of another folder runs. Window, registry and
// executor are reached through shared state, so they must be cleared between cases.
class GlobalResourceTest : public ::testing::Test {
protected:
    void SetUp() override { TestRoot::Get(); }
    static StdString Text(const char16_t* key) { return GlobalResource::GetInstance()->GetText(key); }
};

// The first entry goes under "path" and the second under "batch"; key and value pairs follow from
// the third on, and a later one replaces an earlier. So /tmp/f.xml gives way to the pair
// batch=true, while "a" stays because no pair names "batch", and k ends as 2.
TEST_F(GlobalResourceTest, TheArgumentMapTakesThePathTheFirstArgumentAndPairs) {
    struct Case {
        std::vector<StdString> argv;
        std::map<StdString, StdString> map;
    } cases[] = {
        {{u"/opt/KeldoWisp"}, {{u"path", u"/opt/KeldoWisp"}}},
        {{u"/opt/KeldoWisp", u"/tmp/f.xml", u"batch", u"true"},
         {{u"path", u"/opt/KeldoWisp"}, {u"batch", u"true"}}},
        // A lone first argument stands under "batch" too.
        {{u"/opt/KeldoWisp", u"true"}, {{u"path", u"/opt/KeldoWisp"}, {u"batch", u"true"}}},
        // A key without its value gets an empty one.
        {{u"/opt/KeldoWisp", u"X", u"batch"}, {{u"path", u"/opt/KeldoWisp"}, {u"batch", u""}}},
        {{u"p", u"a", u"k", u"1", u"k", u"2"}, {{u"path", u"p"}, {u"batch", u"a"}, {u"k", u"2"}}},
    };
    for (const Case& c : cases) {
        // A new map for each case, so that no entry of the last one can carry over.
        std::map<StdString, StdString> map;
        BuildArgumentMap(static_cast<int>(c.argv.size()), c.argv, map);
        EXPECT_EQ(map, c.map) << SysText(c.argv.back());
    }
}

// The name is what follows the last slash, cut at the first of "?", ";" or "%", so b%20c.zip gives
// only b. An address with a host but no name gives index.html; one with no host, or with a scheme
// other than http and https, gives an empty name. The scheme is matched in any case and the name
// keeps its own.
TEST_F(GlobalResourceTest, FileNamesFromAddresses) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"http://dl.example", u"index.html"},
        {"https://dl.example/docs/", u"index.html"},
        {"http://dl.example/docs/manual.kpg?ticket=1", u"manual.kpg"},
        {"http://dl.example/a/b%20c.zip", u"b"},
        {"http://dl.example/x/report.pdf;jsessionid=2", u"report.pdf"},
        {"HTTP://DL.EXAMPLE/Setup.EXE", u"Setup.EXE"},
        {"https://", u""},
        {"ftp://dl.example/a.zip", u""},
        {"http://dl.example/a/..", u".."},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileNameFromUrl(c.first), StdString(c.second)) << c.first;
}

// A null text marks an address that must pass and leave the error empty. Spaces around the address
// are ignored and the scheme may be in any case. An empty address, a wrong scheme and a missing
// host each have their own text, and one character after the scheme is enough.
TEST_F(GlobalResourceTest, DownloadAddressesAreCheckedWithTheirTexts) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"  HTTPS://dl.example/a.kpg  ", nullptr},
        {"http://x", nullptr},
        {"", u"keldowisp.tip.empty"},
        {"   ", u"keldowisp.tip.empty"},
        {"ftp://dl.example/a.zip", u"keldowisp.tip.valid.download.url"},
        {"file:///etc/passwd", u"keldowisp.tip.valid.download.url"},
        {"http://", u"keldowisp.tip.valid.down.url.length"},
        {"https://", u"keldowisp.tip.valid.down.url.length"},
    };
    for (const auto& c : cases) {
        StdString error;
        EXPECT_EQ(CheckDownloadUrl(c.first, &error), c.second == nullptr) << c.first;
        EXPECT_EQ(error, c.second ? Text(c.second) : StdString()) << c.first;
        if (c.second) {
            // Guards the comparison above: a missing key could make both texts empty and equal.
            EXPECT_FALSE(error.IsEmpty());
        }
    }
}

// Below 1024 the bytes are shown whole; from there on each unit has one decimal, so 1536 / 1024
// gives 1.5KB. 2684354560 is two and a half times 1073741824 and needs the 64-bit argument.
TEST_F(GlobalResourceTest, SizesInUnitsOf1024) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0B"},           {1023, "1023B"},          {1024, "1.0KB"},          {1536, "1.5KB"},
        {1048576, "1.0MB"},  {5u << 20, "5.0MB"},       {1073741824, "1.0GB"},   {2684354560ull, "2.5GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.first), c.second) << c.first;
}

// The result must be shorter than the limit, not equal to it. Two characters take 6 bytes, so a
// limit of 6 keeps one and 7 keeps both; 3 keeps none, and 13 is the least that keeps all 12
// bytes.
TEST_F(GlobalResourceTest, TextsAreCutToWholeCharactersBelowTheLimit) {
    // Three bytes a character.
    const std::string text = "下载测试";
    const std::pair<size_t, const char*> cases[] = {
        {5, "下"}, {6, "下"}, {7, "下载"}, {13, "下载测试"}, {3, ""}, {1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncateToByteLength(text, c.first), c.second) << c.first;
    // The same strict limit with one byte a character: 5 keeps four.
    EXPECT_EQ(TruncateToByteLength("abcdefgh", 5), "abcd");
}

// The shell's window and its registry value, as a shell at a folder has them.
class VellCheckTest : public GlobalResourceTest {
protected:
    void SetUp() override {
        GlobalResourceTest::SetUp();
        // From here on a launch is recorded and answered by the test, and no real shell starts.
        plat::SetShellExecutor(&m_executor);
    }
    void TearDown() override {
        // The executor is a member of the fixture, so its pointer is withdrawn before the fixture
        // is destroyed.
        plat::SetShellExecutor(nullptr);
        m_vell.Destroy();
        // The value would otherwise remain in the default store and describe a shell to later
        // tests.
        plat::RegistryStore::Default().DeleteValue(plat::RegRoot::kCurrentUser, GlobalResource::kVellKey, u"");
    }
    // Sets up both signs of a running shell: a window of its class, and a registry value made of
    // the program's path, a "?" and a version. A test that calls this again destroys the earlier
    // window first. The assertions leave only this function, not the test that called it.
    void RunShellAt(const std::string& registryValue) {
        ASSERT_TRUE(m_vell.Create(kVellClassName, u"KeldoVell", [](const plat::WindowMessage&) { return 0; }));
        ASSERT_TRUE(plat::RegistryStore::Default().SetString(plat::RegRoot::kCurrentUser, GlobalResource::kVellKey,
                                                             u"", SysToWide(registryValue)));
    }
    plat::RecordingShellExecutor m_executor;
    plat::MessageWindow m_vell;
};

TEST_F(VellCheckTest, AShellOfThisFolderPassesInAnyCaseAndSeparator) {
    std::string root = TestRoot::Get().Root();
    std::string upper = root;
    // The cast to unsigned char matters, because toupper is undefined for negative values and a
    // path may hold bytes above 127.
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    std::string backslashed = root;
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';
    // The root already ends in a slash, so the last spelling has two in a row and must still
    // match.
    for (const std::string& folder : {root, upper, backslashed, root + "/"}) {
        RunShellAt(folder + "KeldoVell?5.1");
        EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(), 0) << folder;
        // Clears the window for the next round, which creates it again.
        m_vell.Destroy();
    }
    // A shell that fits is used as it is; nothing may be launched.
    EXPECT_TRUE(m_executor.Calls().empty());
}

TEST_F(VellCheckTest, AShellOfAnotherFolderFails) {
    LogCapture log;
    RunShellAt("/opt/other/KeldoVell?5.1");
    // The folder is the value up to the "?" with the program's name taken off and the closing
    // slash kept.
    EXPECT_EQ(GlobalResource::GetInstance()->GetRunningVellDir(), "/opt/other/");
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(), 2);
    // The message is matched letter by letter, so changing it in the program means changing it
    // here.
    EXPECT_TRUE(log.Contains("different vell.ext exist,dirrent vell dir is /opt/other/,current vell dir is " +
                             TestRoot::Get().Root()))
        << log.Text();
    // A foreign shell is only reported; this folder's own shell is not started beside it.
    EXPECT_TRUE(m_executor.Calls().empty());
}

TEST_F(VellCheckTest, WithoutAShellOneIsStartedQuietly) {
    LogCapture log;
    // No window: the shell of this folder is started.
    m_executor.PushResult(plat::kShellOk);
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(), 0);
    m_executor.PushResult(plat::kShellFileNotFound);
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(), 1);
    ASSERT_EQ(m_executor.Calls().size(), 2u);
    // The failed launch is recorded just like the successful one, so both must show the same
    // target and the single argument.
    for (const auto& call : m_executor.Calls()) {
        EXPECT_TRUE(call.program);
        EXPECT_EQ(call.target, TestRoot::Get().Root() + "KeldoVell");
        EXPECT_EQ(call.args, std::vector<std::string>{"quietstart"});
    }
    EXPECT_TRUE(log.Contains("launch KeldoVell.exe failed," + TestRoot::Get().Root() + "KeldoVell"));
    // A window whose registry value has no "?" counts as no shell.
    RunShellAt(TestRoot::Get().Root() + "KeldoVell");
    // The folder itself would match; the missing "?" alone makes the value unusable.
    EXPECT_EQ(GlobalResource::GetInstance()->GetRunningVellDir(), "");
}

// Passing false forbids a launch but skips no other check: without a shell the answer is 1 at
// once, and a running one still gives 2 or 0 by its folder.
TEST_F(VellCheckTest, AStartByTheShellStartsNoShell) {
    LogCapture log;
    // No shell: the one that started this process has gone.
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(false), 1);
    EXPECT_TRUE(m_executor.Calls().empty());
    EXPECT_TRUE(log.Contains("the shell that started KeldoWisp has gone, no shell is started")) << log.Text();
    // The shells that run are checked as for any start.
    RunShellAt("/opt/other/KeldoVell?5.1");
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(false), 2);
    // The foreign shell's window has to go before a shell of this folder takes its place.
    m_vell.Destroy();
    RunShellAt(TestRoot::Get().Root() + "KeldoVell?5.1");
    EXPECT_EQ(GlobalResource::GetInstance()->CheckVellInstallation(false), 0);
    EXPECT_TRUE(m_executor.Calls().empty());
}

TEST_F(GlobalResourceTest, FoldersAndTheBrowserPluginValues) {
    GlobalResource* global = GlobalResource::GetInstance();
    const std::string root = TestRoot::Get().Root();
    EXPECT_EQ(global->GetRootPath(), root);
    EXPECT_EQ(global->GetUserDataDir(), root + "userdata/keldowisp/");
    // The folder must exist on disk, not merely be named.
    EXPECT_TRUE(HFile::IsDirExist(root + "userdata/keldowisp/"));
    EXPECT_EQ(global->GetUserForumLanguage(), "zh_cn");
    EXPECT_EQ(global->GetServerPort(), 0);
    EXPECT_EQ(global->GetServerHost(), u"localhost");
    // The registration is asked for until its four values are in place.
    EXPECT_TRUE(global->CheckBrowserPlugins());
    // Writes two of the four values, the program's path and its version, so the check still
    // answers true afterwards.
    global->RegisterWispPath();
    plat::RegistryStore& registry = plat::RegistryStore::Default();
    StdString value;
    ASSERT_TRUE(registry.GetString(plat::RegRoot::kCurrentUser, GlobalResource::kVellKey, u"downloadexe_path", &value));
    EXPECT_EQ(value, SysToWide(root + "KeldoWisp"));
    ASSERT_TRUE(registry.GetString(plat::RegRoot::kCurrentUser, GlobalResource::kVellKey, u"keldowisp_version", &value));
    EXPECT_EQ(value, global->GetText(u"keldowisp.version.value"));
    EXPECT_TRUE(global->CheckBrowserPlugins());
    // The other two values are set by hand here. Only when the plugin's path also lies in the
    // program's data folder does the check turn false, meaning nothing is left to register.
    registry.SetString(plat::RegRoot::kClassesRoot, kActiveXProgId, u"", u"keldoactive control");
    registry.SetString(plat::RegRoot::kLocalMachine, kNpapiPluginKey, u"path",
                       SysToWide(global->GetWispAppDataDir() + "npKeldoNpapi.dll"));
    EXPECT_FALSE(global->CheckBrowserPlugins());
}

// An extension passed in wins over the one in the path, and the key is in lower case. Separators,
// spaces or a 17-letter extension lead to "default", as does having no extension at all.
TEST_F(GlobalResourceTest, IconKeysNameOnlyPlainSampleFiles) {
    const std::string temp = TestRoot::Get().Root() + "temp/";
    const struct {
        const char* path;
        const char* extension;
        const char* key;
    } cases[] = {
        {"a/manual.KPG", "", "kpg"},
        {"report.pdf", "", "pdf"},
        {"x.zip", "kpg", "kpg"},
        {"noextension", "", "default"},
        {"x", "../../x", "default"},
        {"x.abcdefghijklmnopq", "", "default"},
        {"x", "a b", "default"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileIconKey(c.path, c.extension), c.key) << c.path << " " << c.extension;
    // The lookups leave their sample files in temp/, one with the extension and one without.
    EXPECT_TRUE(HFile::IsFileExist(temp + "1.kpg"));
    EXPECT_TRUE(HFile::IsFileExist(temp + "1"));
    // The extension "../../x" must not place a file outside temp/.
    EXPECT_FALSE(HFile::IsFileExist(TestRoot::Get().Root() + "x"));
}

}  // namespace
