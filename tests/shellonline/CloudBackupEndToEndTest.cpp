// The shell's cloud backup, list and recovery on the real KeldoHS of an
// installation of the test's own (the sample library on its home page, a
// collection of its own), the real download engine, and the online double
// over HTTPS (the test CA in KELDO_CA_FILE) as the portal and the cloud
// data service, after a portal login. A window of the test plays the
// shell's main window (it answers 1579 to 1586 as the shell does, with the
// answers each test chooses) and another records the results the workers
// send.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CloudInstallation.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "platform/ZipFile.h"
#include "platform/gui/GuiTestWindows.h"
#include "shell/ShellHarness.h"
#include "support/LogCapture.h"
#include "support/ReplyDouble.h"
#include "support/ScopedEnv.h"
#include "support/ZipForge.h"
#include "support/TextHas.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

using ParamMap = CloudBackupManager::ParamMap;

StdString W(const std::string& s) {
    return StdString(Utf8ToWString(s));
}

// What the test's main window answers, as the shell's main window would.
struct Answers {
    int desktop = 0;  // 1579 (3: no desktop program); kSilent: no answer
    int config = 0;   // 1582
    std::string desktopXml = "<?xml version=\"1.0\"?><deskicons><icon name=\"Mail\"/></deskicons>";
    std::string configXml = "<?xml version=\"1.0\"?><config><autostart value=\"1\"/></config>";
    std::string configPath;  // empty: the shell's per-user data folder
    int restoreDesktop = 1;  // 1580
    int restoreConfig = 0;   // 1584
};
constexpr int kSilent = -100;

// What reached it.
struct Seen {
    std::vector<uint32_t> requests;     // 1581, 1583, 1585, 1586 in order
    std::string desktopPath;            // 1586's text
    std::string desktopFile;            // what lay there ("<missing>" when nothing)
    std::string configFolder;           // 1583's text
    std::vector<std::string> folderFiles;  // the files 1583's folder held
};

// The error_code overload makes a missing folder give an empty list instead of an exception, so an
// empty result means either no folder or no files. Sorting is needed because directory order is
// unspecified, and the tests compare whole lists.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An archive that can't be opened gives the one name "<no archive>", which keeps it apart from a
// valid archive without members, whose list is empty. The case that backs up no part relies on
// that difference.
std::vector<std::string> ArchiveNames(const std::string& path) {
    ZipFile zip;
    if (!zip.Open(path)) return {"<no archive>"};
    std::vector<std::string> names = zip.GetItemNames();
    std::sort(names.begin(), names.end());
    return names;
}

// The value of a query's key as the double's log line holds the target.
std::string TargetOf(const std::string& line) {
    // A plain text search, not a JSON parse: the value runs from behind the key's opening quote to
    // the next quote. A line holding "target":"/a?b=1" gives /a?b=1, and a line without the key
    // gives an empty string. An escaped quote inside the value would end it early.
    const std::string key = "\"target\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    return line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size());
}

// Fixture shared by the backup, list and manager tests. A test calls DoAction with parameters
// naming two windows. The manager's requests then reach m_main, whose hook answers from answers
// and notes them in m_seen, while the final words reach m_result as copy-data and gather in
// m_results. What the service did is read from its store folder and from the double's request log.
class CloudBackupTest : public ::testing::Test {
public:
    // The double is already running when the body starts, because it is a member; its store folder
    // and library list are filled here, before the installation is prepared. The macro around
    // Prepare is needed because an ASSERT inside a helper leaves the helper alone, and SetUp would
    // otherwise carry on with half an installation.
    void SetUp() override {
        ASSERT_TRUE(m_double.Ready());
        WriteAll(m_store / "libs.json", "[]");
        fs::create_directories(m_store / "alice");
        ASSERT_NO_FATAL_FAILURE(Prepare(session.Install()));
    }
    // The manager goes first, while the windows and the GlobalFun object it was given still exist.
    // The three calls after it clear static settings that would otherwise outlive the fixture and
    // reach the next test of the process.
    void TearDown() override {
        m_manager.reset();
        HConnectServer::SetProgramFolderForTest(std::string());
        WinInetConnect::ClearSupportSettingsForTest();
        HFile::SetFreeBytesProbe(nullptr);
    }

    // The installation's settings, its server, the process's record of it,
    // the portal login and the two windows.
    void Prepare(Installation& in) {
        // Set before anything else, since the path helpers below build every installation path
        // from m_in. Prepare may run a second time with another installation, and from then on
        // those helpers point into the new one.
        m_in = &in;
        ASSERT_NO_FATAL_FAILURE(
            cloudtest::PrepareCloudInstallation(session, in, m_double, UploadUrl(), m_registry, &m_fun));
        MakeWindows();
        m_manager = std::make_unique<CloudBackupManager>();
        // Init takes the window handle and a plain pointer to the object m_fun owns, so both must
        // exist by now and m_fun must outlive the manager. Recoveries depend on this handle, as
        // their parameters name no main window.
        m_manager->Init(m_main.GetHWND(), m_fun.get());
        // A collection of the installation's own.
        const std::string added =
            SysText(SendRequestToHS("127.0.0.1", in.ServerPort(),
                                    "/newCollectAction.cgi?action=addcollect&li=LIBC&lv=07&ln=Collected&pv=V7"
                                    "&u=https://dl.example/c.zip&zn=c.zip&fl=100"));
        ASSERT_TRUE(Has(added, "200")) << added;
        // The reply alone isn't taken as proof that the collection reached the disk. Tests read
        // this file directly, FullBackup among them, so the setup waits until the new entry can be
        // seen in it.
        ASSERT_TRUE(WaitUntil([&] { return Has(in.Read("appearance/CollectionFileList.xml"), "LIBC"); }));
    }

    // Each window is made once: the handle checks let a second Prepare keep the windows, and with
    // them the handles and the results gathered so far.
    void MakeWindows() {
        if (!m_main.GetHWND()) {
            m_main.hook = [this](uint32_t message, uint64_t wParam, int64_t lParam, int64_t*) {
                return OnMainMessage(message, wParam, lParam);
            };
            ASSERT_NE(m_main.CreateTopLevel(0, 0, 20, 20), 0u);
        }
        if (!m_result.GetHWND()) {
            m_result.hook = [this](uint32_t message, uint64_t, int64_t lParam, int64_t*) {
                if (message != gui::WM_COPYDATA) return false;
                const auto* data = reinterpret_cast<const gui::CopyDataStruct*>(lParam);
                // The bytes are copied at once because the sender's buffer is only good while the
                // message is being handled. The length comes from cbData, so a terminating null
                // sent along would become part of the text and break the comparisons with exact
                // words.
                m_results.push_back({data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData)});
                return true;
            };
            ASSERT_NE(m_result.CreateTopLevel(30, 0, 20, 20), 0u);
        }
    }

    // The main window's side of the cloud backup, as the shell's.
    bool OnMainMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
        const gui::WindowHandle self = m_main.GetHWND();
        std::string text;
        switch (message) {
            case WM_VELL_CLOUD_ICONS_BACKUP: {
                m_seen.requests.push_back(message);
                if (answers.desktop == kSilent) return true;
                if (answers.desktop == 3) {
                    // With no desktop program there is no file to name, so nothing is written and
                    // lParam stays 0.
                    gui::SendMessage(self, WM_VELL_CLOUD_TEXT, 3, 0);
                    return true;
                }
                const std::string path = DesktopFile();
                WriteAll(path, answers.desktopXml);
                gui::SendMessage(self, WM_VELL_CLOUD_TEXT, static_cast<uint64_t>(answers.desktop),
                                 static_cast<int64_t>(m_manager->HandOver(path)));
                return true;
            }
            case WM_VELL_CLOUD_EXPORT: {
                m_seen.requests.push_back(message);
                if (answers.config == kSilent) return true;
                const std::string path = answers.configPath.empty() ? ConfigFile() : answers.configPath;
                // The folder may not exist yet, for instance when a case sends the file to
                // "elsewhere" under the store.
                fs::create_directories(fs::path(path).parent_path());
                WriteAll(path, answers.configXml);
                gui::SendMessage(self, WM_VELL_CLOUD_EXPORTED, static_cast<uint64_t>(answers.config),
                                 static_cast<int64_t>(m_manager->HandOver(path)));
                return true;
            }
            case WM_VELL_CLOUD_IMPORT:
                m_seen.requests.push_back(message);
                if (m_manager->TakeHandedOver(wParam, &text)) {
                    m_seen.configFolder = text;
                    // The folder has to be listed now, during the request: the download folder is
                    // removed when the recovery ends, so a test looking afterwards would find
                    // nothing.
                    m_seen.folderFiles = FilesOf(text);
                }
                // Posted, not sent, so this handler returns to the manager before the module's
                // code arrives, as with a module that finishes its work later.
                gui::PostMessage(self, WM_VELL_CLOUD_IMPORTED, static_cast<uint64_t>(answers.restoreConfig), 0);
                return true;
            case WM_VELL_CLOUD_ICONS_RESTORE:
                m_seen.requests.push_back(message);
                if (m_manager->TakeHandedOver(wParam, &text)) {
                    m_seen.desktopPath = text;
                    m_seen.desktopFile = fs::exists(text) ? ReadAll(text) : "<missing>";
                }
                gui::PostMessage(self, WM_VELL_CLOUD_RESULT, static_cast<uint64_t>(answers.restoreDesktop), 0);
                return true;
            // The answers need this way back: the manager learns of them only through the main
            // window's procedure, and a backup or recovery would go on waiting if they were not
            // passed on.
            case WM_VELL_CLOUD_TEXT:
            case WM_VELL_CLOUD_RESULT:
            case WM_VELL_CLOUD_EXPORTED:
            case WM_VELL_CLOUD_IMPORTED: m_manager->OnMessage(message, wParam, lParam); return true;
            default: return false;
        }
    }

    std::string UploadUrl() const { return m_double.Url("https", "/cloud/backup/upload"); }
    std::string DesktopFile() const { return m_in->Path("userdata/clouddeskiconsync.xml"); }
    // Unlike the other module files, this one lies outside the installation, under the data home
    // of the session.
    std::string ConfigFile() const { return session.DataHome() + "/Tavrel/keldovell/userdata/baseconfig.xml"; }
    std::string HomeFile() const { return m_in->Path("temp/libinfotoserver.xml"); }
    std::string CollectionFile() const { return m_in->Path("temp/CollectionFileList.xml"); }
    std::string Stored(const std::string& name) const { return m_store.Slash() + "alice/" + name; }
    std::string UploadFolder() const { return m_in->Path("temp/cloudbackup/upload/"); }
    std::string DownloadFolder() const { return m_in->Path("temp/cloudbackup/download"); }

    // Results go to hwnd and the requests for the modules' files to vellHwnd. With parts "hc",
    // strHome and strCollect are "1" while strConfig and strDesktop are "0"; with "" all four are
    // "0". An empty url means the double's HTTPS upload address.
    ParamMap BackupParams(const std::string& name, const std::string& parts, const std::string& url = "") const {
        // parts: the letters h, c, g, d for home, collection, configuration, desktop.
        const auto has = [&](char c) { return parts.find(c) != std::string::npos ? u"1" : u"0"; };
        return {{u"url", W(url.empty() ? UploadUrl() : url)},
                {u"hwnd", DecimalText(m_result.GetHWND())},
                {u"vellHwnd", DecimalText(m_main.GetHWND())},
                {u"backupname", W(name)},
                {u"strHome", has('h')},
                {u"strCollect", has('c')},
                {u"strConfig", has('g')},
                {u"strDesktop", has('d')}};
    }
    ParamMap RecoveryParams(const std::string& name, const std::string& url = "") const {
        return {{u"url", W(url.empty() ? ArchiveUrl(name) : url)},
                {u"hwnd", DecimalText(m_result.GetHWND())},
                {u"backupname", W(name)}};
    }
    // The name is encoded before it is joined to the query, so that a blank or an ampersand in it
    // can't cut the query short. The double finds the archive by the decoded name.
    std::string ArchiveUrl(const std::string& name) const {
        return m_double.Url("https", "/cloud/backup/archive?name=" + WideToUtf8(UrlEncode(W(name))));
    }
    // Changes how the double behaves through a plain HTTP request. A switch holds until it is set
    // again, so tests that go on after a failure or a held request put it back to 0.
    void Switch(const std::string& query) {
        const std::string reply =
            SysText(SendRequestToHS("127.0.0.1", m_double.Port("http"), "/cloud/backup/switch?" + query));
        ASSERT_TRUE(Has(reply, "switched")) << query;
    }

    // The texts of the copy-data results so far with the code.
    std::vector<std::string> ResultsOf(uint64_t code) const {
        std::vector<std::string> texts;
        for (const auto& r : m_results)
            if (r.first == code) texts.push_back(r.second);
        return texts;
    }
    // Counts from the last time m_results was cleared, so a test that repeats an action must ask
    // for one more each time: 1, then 2, then 3. It returns as soon as enough have come and
    // doesn't show that no further one follows; tests that need this also wait for the worker to
    // end.
    bool WaitForResult(uint64_t code, size_t count = 1, int timeoutMs = kLongWaitMs) {
        return WaitUntil([&] { return ResultsOf(code).size() >= count; }, timeoutMs);
    }
    // The requests of the cloud data service's route so far.
    std::vector<std::string> ServiceRequests(const std::string& route) const {
        return m_double.RequestsWith("\"cloud_backup\":\"" + route + "\"");
    }

    // The order of the members matters. m_store comes before m_double, whose arguments name its
    // folder, and m_double before m_ca, which needs its certificate file. m_manager stands last
    // and so is destroyed first, ahead of the windows and the m_fun object it was given.
    ShellSession session;
    LogCapture m_log;
    TempDir m_store;
    OnlineDouble m_double{{"--cloud-store", m_store.Path(), "--cloud-libs", m_store / "libs.json"}};
    ScopedEnv m_ca{"KELDO_CA_FILE", m_double.CaFile().c_str()};
    plat::RegistryStore m_registry{session.ConfigHome() + "/keldo/cloudtest-registry"};
    Installation* m_in = nullptr;
    std::unique_ptr<GlobalFun> m_fun;
    RecordingWindow m_main{u"KeldoCloudTestMain"};
    RecordingWindow m_result{u"KeldoCloudTestResult"};
    std::vector<std::pair<uint64_t, std::string>> m_results;
    Answers answers;
    Seen m_seen;
    std::unique_ptr<CloudBackupManager> m_manager;
};

// --- backup ---------------------------------------------------------------

TEST_F(CloudBackupTest, ABackupOfAllFourPartsIsUploadedWhole) {
    m_manager->DoAction(u"backupFromeModule", BackupParams("my backup.zip", "hcgd"));
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataBackup)) << m_in->Log();
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataBackup), std::vector<std::string>{"backupSuccess"}) << m_log.Text();
    // Both main window requests, the desktop first.
    EXPECT_EQ(m_seen.requests, (std::vector<uint32_t>{WM_VELL_CLOUD_ICONS_BACKUP, WM_VELL_CLOUD_EXPORT}));
    // The service holds the archive under its name: exactly the four files.
    ASSERT_TRUE(fs::exists(Stored("my backup.zip")));
    // The names are sorted by byte value, which puts the capital C before the small letters.
    EXPECT_EQ(ArchiveNames(Stored("my backup.zip")),
              (std::vector<std::string>{"CollectionFileList.xml", "baseconfig.xml", "clouddeskiconsync.xml",
                                        "libinfotoserver.xml"}));
    // The local archive stays in the upload folder after a success, so the stored one can be
    // compared with it byte for byte.
    EXPECT_EQ(ReadAll(Stored("my backup.zip")), ReadAll(UploadFolder() + "my backup.zip"));
    // The query of the upload.
    const auto uploads = m_double.RequestsWith("\"method\":\"POST\",\"target\":\"/cloud/backup/upload?");
    ASSERT_EQ(uploads.size(), 1u);
    const std::string target = TargetOf(uploads[0]);
    EXPECT_TRUE(Has(target, "?velltype=support&")) << target;
    EXPECT_TRUE(Has(target, "&language=en_us&")) << target;
    // The blank is encoded in three steps: "my backup.zip" becomes my+backup.zip, the plus becomes
    // %2B, and its percent sign becomes %25, which gives my%252Bbackup.zip. The service must undo
    // all of them to store the file under its plain name, as checked above.
    EXPECT_TRUE(Has(target, "&filename=my%252Bbackup.zip&")) << target;
    EXPECT_TRUE(Has(target, "&vellversion=V100R001C00&")) << target;
    EXPECT_TRUE(Has(target, "&from=Keldo%20Vell")) << target;
    EXPECT_TRUE(Has(uploads[0], "\"tls\":true"));
    // The module files went into the archive and are gone.
    for (const std::string& file : {DesktopFile(), ConfigFile(), HomeFile(), CollectionFile()})
        EXPECT_FALSE(fs::exists(file)) << file;
    // The home part the server wrote holds the sample library.
    ZipFile zip;
    ASSERT_TRUE(zip.Open(Stored("my backup.zip")));
    std::string home, collection;
    ASSERT_TRUE(zip.UnzipToMemory("libinfotoserver.xml", home));
    ASSERT_TRUE(zip.UnzipToMemory("CollectionFileList.xml", collection));
    EXPECT_TRUE(Has(home, "<libtree>")) << home;
    EXPECT_TRUE(Has(collection, "LIBC")) << collection;
}

// Each row changes one thing and tells how far the backup came. archiveMade without stored means
// the upload failed after zipping, as with the answers 500 and 202, since 202 doesn't count as
// success either. Neither of them means it stopped earlier. Asking for no part still uploads an
// archive, an empty one, and a missing desktop program sends its own code instead of a backup
// result.
TEST_F(CloudBackupTest, BackupsThatFailOrSendNothing) {
    const struct {
        const char* name;
        std::string parts;
        std::function<void(CloudBackupTest&)> arrange;
        std::string url;
        std::vector<std::string> results;  // 2126's words
        bool desktopAbsent;                // 11045
        bool stored;                       // the service holds the archive
        bool archiveMade;                  // in the upload folder
    } cases[] = {
        {"only collection and home", "hc", nullptr, "", {"backupSuccess"}, false, true, true},
        {"no part", "", nullptr, "", {"backupSuccess"}, false, true, true},
        {"a module answering 1", "hcgd", [](CloudBackupTest& t) { t.answers.config = 1; }, "", {"backupFailed"}, false,
         false, false},
        {"a member that is no XML", "gd", [](CloudBackupTest& t) { t.answers.desktopXml = "<deskicons><open>"; }, "",
         {"backupFailed"}, false, false, false},
        {"no desktop program", "hcgd", [](CloudBackupTest& t) { t.answers.desktop = 3; }, "", {}, true, false, false},
        {"the service refuses", "g", [](CloudBackupTest& t) { t.Switch("upload=500"); }, "", {"backupFailed"}, false,
         false, true},
        {"the service answers another success", "g", [](CloudBackupTest& t) { t.Switch("upload=202"); }, "",
         {"backupFailed"}, false, false, true},
        {"an http address", "g", nullptr, "http", {"backupFailed"}, false, false, false},
        {"a module file outside the allowed folders", "g",
         [](CloudBackupTest& t) { t.answers.configPath = t.m_store / "elsewhere/baseconfig.xml"; }, "",
         {"backupFailed"}, false, false, false},
        {"a name that leaves the folder", "g", nullptr, "", {"backupFailed"}, false, false, false},
    };
    // The counter gives every ordinary case a file name of its own, case1.zip, case2.zip and so
    // on. With a shared name, an archive left by an earlier case would satisfy or spoil the checks
    // for existing files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers, records and the upload switch go back to their defaults before arrange runs,
        // because a case changes only what it is about and the one before may have left the
        // service refusing.
        answers = Answers();
        m_seen = Seen();
        m_results.clear();
        Switch("upload=0");
        const std::string name = std::string(c.name) == "a name that leaves the folder" ? "../escape.zip"
                                                                                        : "case" + std::to_string(++n) + ".zip";
        if (c.arrange) c.arrange(*this);
        const size_t uploadsBefore = ServiceRequests("upload").size();
        // The table holds just the word "http" because the double's real address is known only at
        // run time. An empty string makes BackupParams fall back to the HTTPS address.
        const std::string url = c.url == "http" ? m_double.Url("http", "/cloud/backup/upload") : "";
        m_manager->DoAction(u"backupFromeModule", BackupParams(name, c.parts, url));
        // The wait must be for the code this case sends: without a desktop program no backup
        // result comes, and waiting for one would run into the time limit.
        const uint64_t code = c.desktopAbsent ? CloudBackupManager::kCopyDataDesktopAbsent : CloudBackupManager::kCopyDataBackup;
        ASSERT_TRUE(WaitForResult(code)) << m_log.Text();
        // The worker ends; nothing more is sent.
        ASSERT_TRUE(WaitUntil([&] { return !m_manager->Backup().IsBusy(); }));
        EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataBackup), c.results);
        EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataDesktopAbsent).size(), c.desktopAbsent ? 1u : 0u);
        if (c.desktopAbsent) {
            EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataDesktopAbsent)[0], "");
        }
        // For "../escape.zip" these two paths lie one level above the account's folder and the
        // upload folder, so they check the very places where an archive that got out would land.
        EXPECT_EQ(fs::exists(Stored(name)), c.stored);
        EXPECT_EQ(fs::exists(UploadFolder() + name), c.archiveMade);
        // Only parts that were asked for reach the main window.
        const bool asksMain = c.parts.find('g') != std::string::npos || c.parts.find('d') != std::string::npos;
        // Only this direction is checked. A case may name the configuration or the desktop and
        // still ask nobody, as when its archive name is refused at the start.
        if (!asksMain) {
            EXPECT_TRUE(m_seen.requests.empty());
        }
        if (std::string(c.name) == "a member that is no XML") {
            // The modules' files stay where they were written.
            EXPECT_TRUE(fs::exists(DesktopFile()));
            EXPECT_TRUE(fs::exists(ConfigFile()));
        }
        if (std::string(c.name) == "a module file outside the allowed folders") {
            EXPECT_TRUE(fs::exists(m_store / "elsewhere/baseconfig.xml"));
        }
        if (c.url == "http") {
            EXPECT_EQ(ServiceRequests("upload").size(), uploadsBefore);
        }
        if (std::string(c.name) == "a name that leaves the folder") {
            // Refused before any module was asked or any file touched.
            EXPECT_TRUE(m_seen.requests.empty());
            EXPECT_FALSE(fs::exists(m_in->Path("temp/cloudbackup/escape.zip")));
        }
        if (std::string(c.name) == "no part") {
            EXPECT_EQ(ArchiveNames(Stored(name)), std::vector<std::string>{});
        }
        if (std::string(c.name) == "only collection and home") {
            EXPECT_EQ(ArchiveNames(Stored(name)),
                      (std::vector<std::string>{"CollectionFileList.xml", "libinfotoserver.xml"}));
        }
        // Cases that fail leave the modules' files behind. Removing a file that isn't there is no
        // error, so this also suits the cases that used theirs up.
        for (const std::string& file : {DesktopFile(), ConfigFile()}) fs::remove(file);
    }
}

// A home reply that names no state fails the backup instead of keeping it
// waiting, and so does one that does not parse: a double of the server
// answers so.
TEST_F(CloudBackupTest, AHomeReplyWithoutAStateFailsTheBackup) {
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {",state=0,filepath=/x.xml", "NotifyGetHome():Resolve data failed"},
        {"no commas at all", "NotifyGetHome():Resolve data failed"},
    };
    ReplyDouble server;
    ASSERT_GT(server.Port(), 0);
    // From here on the requests meant for the local server go to the reply double. Only the home
    // part is asked for below, so each backup costs it exactly one request and one queued reply.
    m_fun->SetHSPort(server.Port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        m_results.clear();
        // Both cases write the same log line, so the second has to be measured against the count
        // the first one left.
        const size_t before = m_log.Count(c.line);
        server.Push(ReplyDouble::Ok(c.body));
        m_manager->DoAction(u"backupFromeModule", BackupParams("nostate.zip", "h"));
        ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataBackup)) << m_log.Text();
        EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataBackup), std::vector<std::string>{"backupFailed"});
        EXPECT_EQ(m_log.Count(c.line), before + 1) << m_log.Text();
        EXPECT_FALSE(fs::exists(Stored("nostate.zip")));
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(Has(server.Requests()[0], "GET /newIcloudActionServlet.cgi?action=upload HTTP/1.0\r\n"));
}

// --- the list ---------------------------------------------------------------

TEST_F(CloudBackupTest, TheListIsFetchedDecodedAndSorted) {
    // Three rules are checked together. "old%20one" and "old+one" both decode to "old one"; the
    // later one is dropped although its date of 2030 would have put it on top. The newest date
    // comes first, so 2024 stands before 2023. The double replaces {https} with its own base
    // address, which the download address below shows.
    WriteAll(Stored("backnamelist.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><backuplist><backupname>"
             "<item value=\"old%20one\" lastupdatetime=\"2023-05-01 10:00:00\" vellversion=\"V1\" "
             "URLDownload=\"{https}/cloud/backup/archive?name=old\" URLDelete=\"{https}/cloud/backup/delete?name=old\"/>"
             "<item value=\"new+one\" lastupdatetime=\"2024-02-01 09:00:00\" vellversion=\"V2\"/>"
             "<item value=\"old+one\" lastupdatetime=\"2030-01-01 00:00:00\"/>"
             "<item value=\"zeta\"/><item value=\"alpha\"/>"
             "</backupname></backuplist>");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList)) << m_log.Text();
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataNameList), std::vector<std::string>{"getNameListSuccess"});
    std::vector<CloudBackupRecord> list;
    EXPECT_TRUE(m_manager->GetBackupList(list));
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r.strBackupName);
    // The first of two equal decoded names; undated ones last, by name.
    EXPECT_EQ(names, (std::vector<std::string>{"new one", "old one", "alpha", "zeta"}));
    CloudBackupRecord old;
    ASSERT_TRUE(m_manager->FindBackup("old one", old));
    EXPECT_EQ(old.strVellVersion, "V1");
    EXPECT_EQ(old.strUrlDownload, m_double.Url("https", "/cloud/backup/archive?name=old"));
    EXPECT_FALSE(m_manager->FindBackup("missing", old));
    // The line speaks of deleting, but nothing has been deleted in this test: looking up a name
    // that isn't there writes it as well.
    EXPECT_TRUE(m_log.Contains("CloudBackupDataDao::DeleteRecordById Not found backupname"));
    // The list came with the portal's session over TLS.
    const auto asked = ServiceRequests("list");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Has(asked[0], "\"account\":\"alice\""));

    // An empty download: a valid, empty list.
    WriteAll(Stored("backnamelist.xml"), "");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList, 2));
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataNameList).back(), "getNameListSuccess");
    EXPECT_TRUE(m_manager->GetBackupList(list));
    EXPECT_TRUE(list.empty());

    // A failed download keeps the old records, no longer valid.
    fs::remove(Stored("backnamelist.xml"));
    // Without a list file the double lists the archives it holds for the account. Only the name
    // matters here, so the content needn't be a real archive.
    WriteAll(Stored("kept.zip"), "PK");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList, 3));
    ASSERT_TRUE(m_manager->GetBackupList(list));
    ASSERT_EQ(list.size(), 1u);
    Switch("list=500");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList, 4));
    Switch("list=0");
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataNameList).back(), "getNameListFailed");
    // The return value tells whether the records are valid, and the list is filled either way. A
    // caller that ignores the return value would show stale records.
    EXPECT_FALSE(m_manager->GetBackupList(list));
    EXPECT_FALSE(m_manager->IsBackupListValid());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].strBackupName, "kept.zip");
}

TEST_F(CloudBackupTest, ABackupIsDeletedOnceAndTheRecordGoes) {
    WriteAll(Stored("a b.zip"), "PK");
    WriteAll(Stored("other.zip"), "PK");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList)) << m_log.Text();
    ASSERT_TRUE(m_manager->IsBackupListValid());
    // Clearing the flag leaves the records in place, and the deletion that follows still finds its
    // delete address. Deleting depends on the record, not on the flag.
    m_manager->ClearBackupListValid();
    EXPECT_FALSE(m_manager->IsBackupListValid());
    // DeleteBackup does its work before it returns, so the request, the store and the records can
    // be checked straight away without waiting.
    EXPECT_TRUE(m_manager->DeleteBackup("a b.zip")) << m_log.Text();
    const auto deletes = ServiceRequests("delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_TRUE(Has(deletes[0], "\"name\":\"a b.zip\""));
    EXPECT_FALSE(fs::exists(Stored("a b.zip")));
    CloudBackupRecord record;
    EXPECT_FALSE(m_manager->FindBackup("a b.zip", record));
    EXPECT_TRUE(m_manager->FindBackup("other.zip", record));
    // The same name again: the log line, false, nothing sent.
    const size_t before = m_log.Count("CloudBackupDataDao::DeleteRecordById Not found backupname");
    EXPECT_FALSE(m_manager->DeleteBackup("a b.zip"));
    EXPECT_EQ(m_log.Count("CloudBackupDataDao::DeleteRecordById Not found backupname"), before + 1);
    EXPECT_EQ(ServiceRequests("delete").size(), 1u);
    // Nothing of the request's answer is left in the program folder.
    EXPECT_TRUE(FilesOf(m_in->Path("temp/cloudbackup/post")).empty());
}

TEST_F(CloudBackupTest, CloudAddressesThatAreNotHttpsFail) {
    // The address is a working one of the double and differs from the usual one in its scheme and
    // port, so a request that was sent would show up in its log. The line is added behind the old
    // content, which keeps the other settings.
    m_in->Write("appearance/publicinterface.properties",
                m_in->Read("appearance/publicinterface.properties") +
                    "\nkeldovell.cloudbackup.backuplist.url=" + m_double.Url("http", "/cloud/backup/list") + "\n");
    // The texts are the record's: it reads them anew.
    m_fun->InitResource();
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList));
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataNameList), std::vector<std::string>{"getNameListFailed"});
    WriteAll(Stored("x.zip"), "PK");
    m_manager->DoAction(u"recoverToModule", RecoveryParams("x.zip", m_double.Url("http", "/cloud/backup/archive?name=x.zip")));
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataRecovery));
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataRecovery), std::vector<std::string>{"recoveryFailed"});
    EXPECT_TRUE(m_seen.requests.empty());
    EXPECT_TRUE(ServiceRequests("list").empty());
    EXPECT_TRUE(ServiceRequests("archive").empty());
}

// A list names a delete address in the clear, and recoveries come with names
// that are no plain file names: nothing is sent and no file is touched.
TEST_F(CloudBackupTest, HostileDeleteAddressesAndRecoveryNamesAreRefused) {
    WriteAll(Stored("backnamelist.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><backuplist><backupname>"
             "<item value=\"clear.zip\" lastupdatetime=\"2024-01-01 00:00:00\" "
             "URLDownload=\"{https}/cloud/backup/archive?name=clear.zip\" "
             "URLDelete=\"" + m_double.Url("http", "/cloud/backup/delete?name=clear.zip") + "\"/>"
             "</backupname></backuplist>");
    WriteAll(Stored("clear.zip"), "PK");
    m_manager->DoAction(u"getbackuplist", {{u"hwnd", DecimalText(m_result.GetHWND())}});
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList)) << m_log.Text();
    // Only the delete address is plain HTTP, so the list itself loads normally. The refusal must
    // leave both sides unchanged: the record stays in the list and the archive stays in the store.
    EXPECT_FALSE(m_manager->DeleteBackup("clear.zip"));
    CloudBackupRecord record;
    EXPECT_TRUE(m_manager->FindBackup("clear.zip", record));
    EXPECT_TRUE(fs::exists(Stored("clear.zip")));
    EXPECT_TRUE(ServiceRequests("delete").empty());

    // The folder beside the download folder must stay as it is.
    const std::string beside = m_in->Path("temp/cloudbackup/keep.xml");
    fs::create_directories(m_in->Path("temp/cloudbackup"));
    WriteAll(beside, "<keep/>");
    // The names cover the empty one, the folder itself, its parent, a way out and both kinds of
    // separator. "../keep.xml" would hit exactly the file written above. The address given with
    // them is valid and its archive exists, so the name alone causes the failure.
    for (const char* name : {"", ".", "..", "../keep.xml", "a/b.zip", "a\\b.zip"}) {
        SCOPED_TRACE(name);
        m_results.clear();
        m_manager->DoAction(u"recoverToModule",
                            RecoveryParams(name, m_double.Url("https", "/cloud/backup/archive?name=clear.zip")));
        ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataRecovery)) << m_log.Text();
        EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataRecovery), std::vector<std::string>{"recoveryFailed"});
        ASSERT_TRUE(WaitUntil([&] { return !m_manager->Recovery().IsBusy(); }));
    }
    EXPECT_TRUE(ServiceRequests("archive").empty());
    EXPECT_TRUE(m_seen.requests.empty());
    EXPECT_EQ(ReadAll(beside), "<keep/>");
    // Its absence shows that the names were refused before the download folder was even made.
    EXPECT_FALSE(fs::exists(DownloadFolder()));
}

// --- recovery ---------------------------------------------------------------

// A backup as the shell makes one, kept by the service for alice.
class CloudRecoveryTest : public CloudBackupTest {
protected:
    void MakeBackup(const std::string& name, const std::map<std::string, std::string>& members) {
        ZipFile zip;
        fs::create_directories(m_store.Slash() + "alice");
        ASSERT_TRUE(zip.Create(Stored(name)));
        for (const auto& [entry, text] : members) ASSERT_TRUE(zip.AddData(entry, text));
        ASSERT_TRUE(zip.Close());
    }
    // The collection is a copy of the installation's own file, so restoring it brings nothing new.
    // NEWLIB appears only in the home part and serves as the mark by which a test sees that the
    // server really took the restored data.
    std::map<std::string, std::string> FullBackup() const {
        return {{"clouddeskiconsync.xml", "<?xml version=\"1.0\"?><deskicons><icon name=\"Back\"/></deskicons>"},
                {"baseconfig.xml", "<?xml version=\"1.0\"?><config/>"},
                {"CollectionFileList.xml", ReadAll(m_in->Path("appearance/CollectionFileList.xml"))},
                {"libinfotoserver.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><serverdata version=\"V100R001C00\"><libtree>"
                 "<folder name=\"root\"><folder name=\"Restored\"><item libid=\"NEWLIB\" libversion=\"02\"/>"
                 "</folder></folder></libtree><liblist><item libid=\"NEWLIB\" libversion=\"02\" libname=\"New\" "
                 "downloadurl=\"https://dl.example/n.zip\"/></liblist></serverdata>"}};
    }
    std::string Recover(const std::string& name) {
        const size_t before = ResultsOf(CloudBackupManager::kCopyDataRecovery).size();
        m_manager->DoAction(u"recoverToModule", RecoveryParams(name));
        if (!WaitForResult(CloudBackupManager::kCopyDataRecovery, before + 1)) return "<none>";
        WaitUntil([&] { return !m_manager->Recovery().IsBusy(); });
        return ResultsOf(CloudBackupManager::kCopyDataRecovery).back();
    }
};

TEST_F(CloudRecoveryTest, TheDesktopsCodeAndTheOtherPartsMakeTheOutcome) {
    // The desktop's code picks the word as long as the other parts succeed: 2 asks for a restart,
    // 8 for an upgrade check, 16 for an immediate restart, and 32 fails. The last row repeats 8
    // with a broken collection and shows that a failed part outweighs the desktop's code.
    const struct {
        int desktop;
        bool badCollection;
        const char* word;
    } cases[] = {
        {1, false, "recoverySuccess"},  {2, false, "recoveryRestart"},
        {8, false, "recoveryCheckUpgrade"}, {16, false, "recoveryRestartImmediately"},
        {32, false, "recoveryFailed"},  {8, true, "recoveryFailed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop << (c.badCollection ? " with a collection that fails" : ""));
        const std::string name = "restore" + std::to_string(++n) + ".zip";
        auto members = FullBackup();
        if (c.badCollection) members["CollectionFileList.xml"] = "<not xml";
        ASSERT_NO_FATAL_FAILURE(MakeBackup(name, members));
        answers.restoreDesktop = c.desktop;
        m_seen = Seen();
        EXPECT_EQ(Recover(name), c.word) << m_log.Text();
        // Each part was handed the unzipped folder, the desktop its file.
        EXPECT_EQ(m_seen.requests, (std::vector<uint32_t>{WM_VELL_CLOUD_ICONS_RESTORE, WM_VELL_CLOUD_IMPORT}));
        EXPECT_EQ(m_seen.desktopPath, DownloadFolder() + "/clouddeskiconsync.xml");
        EXPECT_TRUE(Has(m_seen.desktopFile, "Back")) << m_seen.desktopFile;
        EXPECT_EQ(m_seen.configFolder, DownloadFolder());
        // The downloaded archive lies in the same folder as its unzipped files. Names such as
        // restore1.zip sort behind libinfotoserver.xml, which is why the name stands last.
        EXPECT_EQ(m_seen.folderFiles, (std::vector<std::string>{"CollectionFileList.xml", "baseconfig.xml",
                                                                "clouddeskiconsync.xml", "libinfotoserver.xml", name}));
        // Nothing of the download is left.
        EXPECT_FALSE(fs::exists(DownloadFolder()));
    }
    // The server restored the home part from the folder.
    EXPECT_TRUE(Has(m_in->Read("userdata/serverliblist.xml"), "NEWLIB")) << m_in->Log();
    // One download for each of the six cases, with no repeats even for those that fail.
    EXPECT_EQ(ServiceRequests("archive").size(), 6u);
}

TEST_F(CloudRecoveryTest, AnArchiveWithoutTheDesktopFileStillAsksTheDesktop) {
    auto members = FullBackup();
    members.erase("clouddeskiconsync.xml");
    ASSERT_NO_FATAL_FAILURE(MakeBackup("nodesk.zip", members));
    // The code 2 makes the outcome recognisable: the word for a restart can only come from the
    // desktop's answer, so the desktop was asked although its file was missing.
    answers.restoreDesktop = 2;
    EXPECT_EQ(Recover("nodesk.zip"), "recoveryRestart");
    EXPECT_EQ(m_seen.desktopPath, DownloadFolder() + "/clouddeskiconsync.xml");
    EXPECT_EQ(m_seen.desktopFile, "<missing>");
    EXPECT_FALSE(fs::exists(DownloadFolder()));
}

TEST_F(CloudRecoveryTest, HostileArchivesRestoreNothing) {
    // An entry that leaves the folder.
    uint32_t crc = 0;
    const std::string text = "<?xml version=\"1.0\"?><escaped/>";
    // The checksum is the true one, so the forged archive can't be turned down for a damaged entry
    // and the path of its second entry has to be what stops it.
    crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    fs::create_directories(m_store.Slash() + "alice");
    // The first entry is harmless and comes first on purpose for the check: even so, nothing may
    // be handed on. Seen from temp/cloudbackup/download, the three steps up of the second entry
    // lead to the root of the installation, and the loop below also looks in the two folders on
    // the way.
    ASSERT_TRUE(WriteForgedZip(Stored("slip.zip"),
                               {ForgedEntry{"baseconfig.xml", 0, text, crc, text.size()},
                                ForgedEntry{"../../../escaped.xml", 0, text, crc, text.size()}}));
    // One larger than the room the folder's drive has beside its reserve.
    ASSERT_NO_FATAL_FAILURE(MakeBackup("large.zip", FullBackup()));
    const struct {
        const char* name;
        bool smallDisk;
    } cases[] = {{"slip.zip", false}, {"large.zip", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen = Seen();
        // Leaves 40 bytes beyond the reserve, less than the first member's text alone needs. The
        // lambda is stored in a variable of the probe's type because the conditional below needs
        // one type it can share with nullptr.
        HFile::FreeBytesProbe small = [](const std::string&) { return HFile::kFreeSpaceReserve + 40; };
        HFile::SetFreeBytesProbe(c.smallDisk ? small : nullptr);
        EXPECT_EQ(Recover(c.name), "recoveryFailed") << m_log.Text();
        HFile::SetFreeBytesProbe(nullptr);
        // No part was handed anything; nothing was written outside.
        EXPECT_TRUE(m_seen.requests.empty());
        EXPECT_FALSE(fs::exists(DownloadFolder()));
        for (const std::string& place : {m_in->Path("escaped.xml"), m_in->Path("temp/escaped.xml"),
                                         m_in->Path("temp/cloudbackup/escaped.xml")})
            EXPECT_FALSE(fs::exists(place)) << place;
    }
    EXPECT_FALSE(Has(m_in->Read("appearance/CollectionFileList.xml"), "NEWLIB"));
}

TEST_F(CloudRecoveryTest, AProgramFolderWithABlankIsRestoredFromWhatItHolds) {
    Installation& spaced = session.AddInstallation(session.Folder() + "with blank/root/");
    // The old manager must go before Prepare, which has m_fun filled anew while that manager still
    // holds a pointer to the former object. The members for the backup are built afterwards, so
    // the collection comes from the new installation.
    m_manager.reset();
    ASSERT_NO_FATAL_FAILURE(Prepare(spaced));
    const auto members = FullBackup();
    ASSERT_NO_FATAL_FAILURE(MakeBackup("spaced.zip", members));
    EXPECT_EQ(Recover("spaced.zip"), "recoverySuccess") << m_log.Text() << spaced.Log();
    EXPECT_EQ(m_seen.configFolder, spaced.Path("temp/cloudbackup/download"));
    EXPECT_TRUE(Has(spaced.Read("userdata/serverliblist.xml"), "NEWLIB")) << spaced.Log();
    EXPECT_FALSE(fs::exists(spaced.Path("temp/cloudbackup/download")));
}

// --- the manager ------------------------------------------------------------

TEST_F(CloudBackupTest, ActionsStartOnlyByTheirExactNamesAndKeys) {
    const ParamMap list = {{u"hwnd", DecimalText(m_result.GetHWND())}};
    // Names are compared exactly: other capitals, a trailing blank or an empty name start nothing.
    for (const char16_t* name : {u"GetBackupList", u"getBackupList", u"getbackuplist ", u""})
        m_manager->DoAction(name, list);
    ParamMap backup = BackupParams("nohwnd.zip", "g");
    // A backup without the main window's handle isn't started either, although its name and the
    // other keys are right.
    backup.erase(u"vellHwnd");
    m_manager->DoAction(u"backupFromeModule", backup);
    // The name that works is the one with the extra e, "backupFromeModule". This more usual
    // spelling is unknown to the manager, so neither may be corrected on one side alone.
    m_manager->DoAction(u"backupFromModule", BackupParams("typo.zip", "g"));
    EXPECT_FALSE(m_manager->NameList().IsBusy());
    EXPECT_FALSE(m_manager->Backup().IsBusy());
    EXPECT_FALSE(m_manager->Recovery().IsBusy());
    // One real action afterwards: only its own request and result.
    m_manager->DoAction(u"getbackuplist", list);
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList));
    ASSERT_TRUE(WaitUntil([&] { return !m_manager->NameList().IsBusy(); }));
    EXPECT_EQ(ServiceRequests("list").size(), 1u);
    // The real action shows that the manager works and gives anything wrongly started time to
    // appear; a single result over all codes means nothing else ran.
    EXPECT_EQ(m_results.size(), 1u);
    EXPECT_TRUE(m_seen.requests.empty());
    EXPECT_TRUE(ServiceRequests("upload").empty());
}

TEST_F(CloudBackupTest, ASecondListRequestEndsTheFirst) {
    // The double holds back its list answers, so the first request is surely still open when the
    // second one starts. Waiting for each to reach the service fixes that order.
    Switch("holdlist=1");
    const ParamMap list = {{u"hwnd", DecimalText(m_result.GetHWND())}};
    m_manager->DoAction(u"getbackuplist", list);
    ASSERT_TRUE(WaitUntil([&] { return ServiceRequests("list").size() == 1; }, kLongWaitMs));
    m_manager->DoAction(u"getbackuplist", list);
    ASSERT_TRUE(WaitUntil([&] { return ServiceRequests("list").size() == 2; }, kLongWaitMs)) << m_log.Text();
    Switch("holdlist=0");
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataNameList)) << m_log.Text();
    // Waiting until no thread is left matters for the next check: a late result from the first
    // request would have arrived by then, and the single success shows that it sent none.
    ASSERT_TRUE(WaitUntil([&] { return m_manager->NameList().ThreadCount() == 0; }, kLongWaitMs));
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataNameList), std::vector<std::string>{"getNameListSuccess"});
    EXPECT_TRUE(m_manager->IsBackupListValid());
}

TEST_F(CloudBackupTest, ExitLeavesARunningBackupAlone) {
    Switch("hold=1");
    m_manager->DoAction(u"backupFromeModule", BackupParams("held.zip", "g"));
    // The upload has reached the service and is being held, so Exit is called in the middle of the
    // transfer and not before it began.
    ASSERT_TRUE(WaitUntil([&] { return ServiceRequests("upload").size() == 1; }, kLongWaitMs)) << m_log.Text();
    m_manager->Exit();
    EXPECT_TRUE(m_log.Contains("BackupActionDao::Exit Success!"));
    EXPECT_TRUE(m_manager->Backup().IsBusy());
    Switch("hold=0");
    ASSERT_TRUE(WaitForResult(CloudBackupManager::kCopyDataBackup)) << m_log.Text();
    EXPECT_EQ(ResultsOf(CloudBackupManager::kCopyDataBackup), std::vector<std::string>{"backupSuccess"});
    EXPECT_TRUE(fs::exists(Stored("held.zip")));
}

TEST_F(CloudBackupTest, TheProcessEndsCleanlyDuringAHeldUpload) {
    Switch("hold=1");
    // The end of a process can't be tested from within, so a helper program makes the upload and
    // exits while the double holds it.
    Program& helper = session.StartProgram({std::string(KELDO_BIN_DIR) + "/test_cloud_exit_helper", m_in->Root(),
                                            UploadUrl(), m_double.LogPath()});
    const auto status = helper.WaitExit();
    // Released before the checks, so that a failing one can't leave the double holding the upload.
    Switch("hold=0");
    // No status means the helper did not end in time, for instance because its exit waited for the
    // held upload.
    ASSERT_TRUE(status.has_value()) << helper.Output();
    EXPECT_EQ(*status, 0u) << helper.Output();
    EXPECT_TRUE(Has(helper.Output(), "upload held, exiting")) << helper.Output();
    // A thread object destroyed while still joinable ends a C++ program through terminate, and the
    // sanitizers name themselves in their reports. Both would show in the output, so it is
    // searched in addition to the exit status.
    EXPECT_FALSE(Has(helper.Output(), "terminate")) << helper.Output();
    EXPECT_FALSE(Has(helper.Output(), "Sanitizer")) << helper.Output();
}

TEST_F(CloudBackupTest, TheCloudTimersBecomeMessagesOfTheirNumbers) {
    // 11127 and 11130 are passed on as messages of the same number, while their outer neighbours
    // 11126 and 11131 are ignored. The call after the loop uses a number from between them but no
    // window, and so must send nothing.
    for (uint64_t id : {11126u, 11127u, 11130u, 11131u, 1u})
        CloudBackupManager::CloudTimerProc(m_result.GetHWND(), gui::WM_TIMER, id, 0);
    CloudBackupManager::CloudTimerProc(0, gui::WM_TIMER, 11128, 0);
    std::vector<uint32_t> got;
    // The window also receives ordinary messages of its own, so only numbers in the range of the
    // timers are compared.
    for (const Received& r : m_result.log)
        if (r.message >= 11000 && r.message < 12000) got.push_back(r.message);
    EXPECT_EQ(got, (std::vector<uint32_t>{11127, 11130}));
}

}  // namespace
