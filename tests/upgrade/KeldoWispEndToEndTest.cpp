// Downloads handed to the download assistant and imported when it reports
// them, through the real KeldoHS with keldomsg as the shell, the online
// double serving documents and packages made by kpgbuild, and the KeldoWisp
// double fetching them with curl: documents chosen on the catalogue page, a
// package and a package inside a zip resumed from the download list, the
// namesakes a package meets in the library folder, the reports refused, the
// task states of the server library list, a namesake kept on a full disk
// (a small file system of the test's own), and a server killed while it
// imports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "platform/ZipFile.h"
#include "server/LibraryServerTest.h"
#include "support/CopyDataBytes.h"
#include "support/KeldoWispDouble.h"
#include "support/ScopedEnv.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

using namespace server_test;

namespace {

OnlineDouble& Online() {
    static OnlineDouble online;
    return online;
}

// Percent-encoded as often as the server decodes it.
std::string Enc(const std::string& s, int times = 1) {
    StdString w = SysToWide(s);
    for (int i = 0; i < times; ++i) w = UrlEncode(w);
    return WideToUtf8(w);
}

// A value of a reply as KeldoWisp receives it: escaped twice.
std::string Twice(const std::string& s) {
    return WideToUtf8(Escape(Escape(SysToWide(s))));
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The value of one key of a reply's lines.
std::string Value(const std::string& reply, const std::string& key) {
    const std::string head = key + "=";
    for (size_t at = 0; at < reply.size();) {
        const size_t end = reply.find('\n', at);
        const std::string line = reply.substr(at, end - at);
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "(none)";
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Mounts of this thread's own, and of the programs it starts: as root a
// mount namespace, else one inside a user namespace (the thread must be the
// process's only one). False where the system allows neither.
bool EnterPrivateMounts() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Keeps a file system's free space at a given amount by growing or
// shrinking one filler file.
class DiskFiller {
public:
    explicit DiskFiller(const std::string& path)
        : m_path(path), m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~DiskFiller() {
        if (m_fd >= 0) close(m_fd);
    }
    bool LeaveFree(uint64_t bytes) {
        struct statvfs fs {};
        struct stat st {};
        if (m_fd < 0 || fstatvfs(m_fd, &fs) != 0 || fstat(m_fd, &st) != 0) return false;
        const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
        const off_t size = static_cast<off_t>(st.st_size) + static_cast<off_t>(free) - static_cast<off_t>(bytes);
        if (size < 0) return false;
        if (size < st.st_size) return ftruncate(m_fd, size) == 0;
        return size == st.st_size || posix_fallocate(m_fd, 0, size) == 0;
    }

private:
    std::string m_path;
    int m_fd;
};

class KeldoWispRoad : public LibraryServerTest {
protected:
    KeldoWispRoad() {
        chmod(m_run.Path().c_str(), 0700);
        plat::RegistryStore registry(m_config / "keldo/registry");
        EXPECT_TRUE(registry.SetString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Keldo\\KeldoVell\\", u"nonkpgdocpath",
                                       SysToWide(Documents())));
    }
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

    std::string Documents() const { return m_docs.Slash(); }
    std::string TaskFolder() const { return m_data.Slash() + "Tavrel/keldovell/temp/"; }
    std::vector<std::string> TaskFiles() const {
        std::vector<std::string> files;
        if (fs::is_directory(TaskFolder()))
            for (const auto& e : fs::directory_iterator(TaskFolder())) files.push_back(e.path());
        return files;
    }
    std::vector<std::string> LibraryFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Libraries()))
            if (e.is_regular_file()) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Start() {
        port = Serve();
        ASSERT_GT(port, 0);
    }
    void StartWisp(const std::vector<std::string>& extra = {}) {
        wisp = std::make_unique<KeldoWispDouble>(port, extra);
        ASSERT_TRUE(wisp->Ready());
    }

    // A report as KeldoWisp sends it; the reply head and body.
    std::string Report(const std::string& method, const std::string& taskId, const std::string& zipFile,
                       const std::string& inner, const std::string& taskType, const std::string& headers = "",
                       const std::string& parent = "") {
        return Get(port,
                   "/upgradeLib.cgi?method=" + method + "&taskid=" + taskId + "&parenttaskid=" + parent +
                       "&isfinishedload=1&zipfile=" + Enc(zipFile, 2) + "&kpg_path_in_zip=" + Enc(inner, 2) +
                       "&tasktype=" + Enc(taskType, 2) + "&downloadurl=" + Enc("http://dl.example/" + taskId, 2),
                   headers);
    }
    // The 1135 reply of the task, once it came.
    std::string UnzipResult(const std::string& taskId) {
        std::string found;
        EXPECT_TRUE(Eventually(
            [&] {
                for (const std::string& r : wisp->Replies(1135))
                    if (Value(r, "taskid") == taskId) found = r;
                return !found.empty();
            },
            120000))
            << taskId << "\n"
            << wisp->RecordText() << f.Log();
        return found;
    }
    // The shell's next reminder of the type (copy-data, dwData 2) that holds
    // the text; the other messages are passed over.
    std::string ShellReminder(int type, const std::string& part) {
        for (std::string line = f.NextMessage(120000); !line.empty(); line = f.NextMessage(120000)) {
            const std::string bytes = CopyDataBytes(line, type, 2);
            const std::string text = WStringToUtf8(BytesToUtf16(bytes));
            if (!bytes.empty() && Has(text, part)) return text;
        }
        return std::string();
    }

    TempDir m_data, m_run, m_config, m_docs;
    ScopedEnv m_dataEnv{"XDG_DATA_HOME", m_data.Path().c_str()};
    ScopedEnv m_runEnv{"XDG_RUNTIME_DIR", m_run.Path().c_str()};
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_config.Path().c_str()};
    std::unique_ptr<KeldoWispDouble> wisp;
    int port = 0;
};

TEST_F(KeldoWispRoad, DocumentsChosenAtOnceGoInOneTaskFileAndLandInTheDocumentFolder) {
    const std::string files = Online().FilesDir() + "/";
    WriteAll(files + "report.pdf", "new report");
    WriteAll(files + "notes.txt", "notes");
    {
        ZipFile zip;
        ASSERT_TRUE(zip.Create(files + "docs.zip"));
        zip.AddData("readme.txt", "read me");
        zip.AddData("a/keep.txt", "kept");
        zip.AddData("a/b.kpg", "a package");
        zip.AddData("only/x.kpg", "a package");
        zip.AddData("only/deeper/y.KPG", "a package");
        zip.AddData("top.kpg", "a package");
        ASSERT_TRUE(zip.Close());
    }
    for (int i = 1; i <= 5; ++i) WriteAll(files + "n" + std::to_string(i) + ".txt", "n" + std::to_string(i));
    WriteAll(Documents() + "report.pdf", "old");
    WriteAll(Documents() + "report_1.pdf", "old 1");
    Start();
    // Each choice is answered with an empty body (the last of a batch once
    // the server's send to KeldoWisp is over), not left unanswered.
    auto choose = [&](const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string reply =
                Request(port,
                        "GET /noneKpgDocQuery.cgi?action=download&dl_url=" +
                            Enc(Online().Url("http", "/files/" + names[i])) + "&b_url=" +
                            Enc("http://docs.example/" + names[i]) + "&file_name=" + Enc(names[i]) +
                            "&index=" + std::to_string(i + 1) + "&total=" + std::to_string(names.size()) +
                            " HTTP/1.1\r\n\r\n",
                        120000);
            EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
            EXPECT_EQ(BodyOf(reply), "");
        }
    };

    // No KeldoWisp: the batch is written, not announced, and waits.
    choose({"report.pdf", "notes.txt", "docs.zip", "n1.txt", "n2.txt"});
    EXPECT_TRUE(f.LogHas("DownloadLibDTO::WriteTempTaskToFile Not Send DownLoad Task Success!"));
    ASSERT_EQ(TaskFiles().size(), 1u);

    // The next batch carries it, announced once, when its fifth item came.
    StartWisp();
    choose({"n3.txt", "n4.txt", "n5.txt", "report.pdf", "notes.txt"});
    ASSERT_TRUE(Eventually([&] { return wisp->Texts("announced").size() == 1; }));
    ASSERT_TRUE(Eventually([&] { return wisp->Replies(1139).size() == 10; }, 120000)) << wisp->RecordText();
    // The double notes a report once the server has answered it, which can
    // be after the server's message about that download came.
    ASSERT_TRUE(Eventually([&] { return wisp->Objects("reports").size() == 10; })) << wisp->RecordText();
    EXPECT_EQ(wisp->Texts("announced").size(), 1u);
    EXPECT_EQ(TaskFiles().size(), 2u);
    EXPECT_EQ(wisp->Objects("tasks").size(), 10u);
    // KeldoWisp was asked to the front before the file was announced.
    EXPECT_EQ(wisp->Texts("posts"), std::vector<std::string>{"post msg=1021 w=0 l=0"});
    for (const std::string& reply : wisp->Replies(1139)) {
        EXPECT_EQ(Value(reply, "result"), "success") << reply;
        EXPECT_EQ(Value(reply, "tasktype"), "NonKpgDoc") << reply;
    }
    EXPECT_EQ(wisp->Replies(1134).size(), 10u);
    EXPECT_TRUE(wisp->Replies(1135).empty());

    // report.pdf beside report.pdf and report_1.pdf, twice.
    EXPECT_EQ(ReadAll(Documents() + "report.pdf"), "old");
    EXPECT_EQ(ReadAll(Documents() + "report_1.pdf"), "old 1");
    EXPECT_EQ(ReadAll(Documents() + "report_2.pdf"), "new report");
    EXPECT_EQ(ReadAll(Documents() + "report_3.pdf"), "new report");
    EXPECT_EQ(ReadAll(Documents() + "notes_1.txt"), "notes");
    // The archive unpacked without its packages and the folders that held
    // only packages.
    std::vector<std::string> unpacked;
    for (const auto& e : fs::recursive_directory_iterator(Documents() + "docs.zip"))
        unpacked.push_back(fs::relative(e.path(), Documents() + "docs.zip").string());
    std::sort(unpacked.begin(), unpacked.end());
    EXPECT_EQ(unpacked, (std::vector<std::string>{"a", "a/keep.txt", "readme.txt"}));
    // The downloads themselves stay where KeldoWisp put them.
    EXPECT_EQ(wisp->Objects("reports").size(), 10u);
    for (const auto& report : wisp->Objects("reports"))
        EXPECT_TRUE(fs::exists(report.at("zipfile"))) << report.at("zipfile");
}

TEST_F(KeldoWispRoad, ResumedDownloadsBecomeBrowsableLibraries) {
    const std::string files = Online().FilesDir() + "/";
    Build(files, "alpha", "ALPHA", "1.0");
    Build(m_docs.Slash(), "beta", "BETA", "1.0");
    {
        ZipFile zip;
        ASSERT_TRUE(zip.Create(files + "pack.zip"));
        ASSERT_TRUE(zip.AddFile("docs/beta.kpg", m_docs.Slash() + "beta.kpg"));
        ASSERT_TRUE(zip.Close());
    }
    fs::remove(m_docs.Slash() + "beta.kpg");
    // The downloads a former run left unfinished.
    WriteAll(f.Root() + "appearance/DownloadLibFileList.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<liblist>"
             "<lib strPath=\"\" btState=\"31\"><libDto LibId=\"ALPHA\" LibVer=\"1.0\"/>"
             "<zip strUrl=\"" +
                 Online().Url("http", "/files/alpha.kpg") +
                 "\"/></lib>"
                 "<lib strPath=\"docs/beta.kpg\" btState=\"31\"><libDto LibId=\"BETA\" LibVer=\"1.0\"/>"
                 "<zip strUrl=\"" +
                 Online().Url("http", "/files/pack.zip") +
                 "\"/></lib>"
                 "</liblist>");
    Start();
    // Each transfer is cut after 2000 bytes and resumed.
    StartWisp({"--cut", "2000"});
    ASSERT_EQ(GoOnline(port).rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(Eventually([&] { return wisp->Replies(1135).size() == 2; }, 120000)) << wisp->RecordText() << f.Log();
    size_t resumed = 0;
    for (const std::string& r : Online().RequestsWith("Range: bytes=2000-")) resumed += Has(r, "/files/alpha.kpg");
    EXPECT_EQ(resumed, 1u);

    ASSERT_TRUE(Eventually([&] { return wisp->Objects("reports").size() == 2; })) << wisp->RecordText();
    const std::vector<KeldoWispDouble::Object> reports = wisp->Objects("reports");
    ASSERT_EQ(reports.size(), 2u);
    const std::string alpha = reports[0].at("taskid");
    const std::string child = reports[1].at("taskid");
    const std::string parent = reports[1].at("parenttaskid");
    EXPECT_EQ(reports[1].at("tasktype"), "zip_kpg");
    // 1134 first (twice for the package inside the zip: itself, then the
    // zip), 1135 last.
    std::vector<std::string> order;
    for (const auto& m : wisp->Objects("messages")) order.push_back(m.at("code") + ":" + Value(m.at("text"), "taskid"));
    EXPECT_EQ(order, (std::vector<std::string>{"1134:" + alpha, "1135:" + alpha, "1134:" + child, "1134:" + parent,
                                               "1135:" + child}));
    const std::string first = UnzipResult(alpha);
    EXPECT_EQ(Value(first, "result"), "0");
    EXPECT_EQ(Value(first, "unzippath"), Twice(Libraries() + "alpha.kpg"));
    EXPECT_EQ(Value(first, "tasktype"), "kpg");
    const std::string second = UnzipResult(child);
    EXPECT_EQ(Value(second, "result"), "0");
    EXPECT_EQ(Value(second, "parenttaskid"), parent);
    EXPECT_EQ(Value(second, "unzippath"), Twice(Libraries() + "beta.kpg"));
    EXPECT_EQ(Value(second, "tasktype"), "zip%255fkpg");
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"alpha.kpg", "beta.kpg"}));
    EXPECT_TRUE(Registered(port, "ALPHA", "1.0"));
    EXPECT_TRUE(Registered(port, "BETA", "1.0"));

    // The shell hears that the upgrade is complete, with a link to the
    // library (or, where old versions can be cleared, of those).
    const std::string reminder = ShellReminder(3, "Label-URL:/kpg.cgi?fe=0&lib=ALPHA&v=1.0&homepage=");
    ASSERT_FALSE(reminder.empty());
    const size_t link = reminder.find("/kpg.cgi?");
    const std::string target = reminder.substr(link, reminder.find("\r\n", link) - link);
    // The new page set shows the library under its own path.
    std::string page = Get(port, target);
    const size_t location = page.find("Location: ");
    if (page.rfind("HTTP/1.1 302", 0) == 0 && location != std::string::npos)
        page = Get(port, page.substr(location + 10, page.find("\r\n", location) - location - 10));
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << target << "\n" << page.substr(0, 400);
}

TEST_F(KeldoWispRoad, NamesakesAndRefusals) {
    Package("alpha", "ALPHA", "1.0");
    WriteAll(Libraries() + "junk.kpg", "no package at all");
    const std::string mine = m_docs.Slash() + "wisp/";
    Build(mine, "alpha", "ALPHA", "1.0");
    Build(mine, "junk", "JUNK", "1.0");
    {
        ZipFile zip;
        ASSERT_TRUE(zip.Create(mine + "pack.zip"));
        ASSERT_TRUE(zip.AddFile("x.kpg", mine + "junk.kpg"));
        ASSERT_TRUE(zip.AddFile("../x.kpg", mine + "junk.kpg"));
        ASSERT_TRUE(zip.Close());
    }
    WriteAll(f.Root() + "userdata/serverliblist.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><liblist>"
             "<item libid=\"S\" libversion=\"1.0\" downloadurl=\"http://dl.example/s a.kpg\" downloadstatus=\"1\"/>"
             "<item libid=\"T\" libversion=\"1.0\" downloadurl=\"http://dl.example/t.kpg\" downloadstatus=\"1\"/>"
             "</liblist>");
    Start();
    StartWisp();
    ASSERT_TRUE(Registered(port, "ALPHA", "1.0"));

    // The same version again: the copy goes, the file there stays.
    EXPECT_EQ(BodyOf(Report("KELDOWISP_TASK_DL", "11", mine + "alpha.kpg", "", "kpg")), "");
    std::string reply = UnzipResult("11");
    EXPECT_EQ(Value(reply, "result"), "0");
    EXPECT_EQ(Value(reply, "unzippath"), Twice(Libraries() + "alpha.kpg"));
    // A namesake that is no package makes room for the download.
    Report("KELDOWISP_TASK_DL", "12", mine + "junk.kpg", "", "kpg");
    reply = UnzipResult("12");
    EXPECT_EQ(Value(reply, "result"), "0");
    EXPECT_EQ(Value(reply, "unzippath"), Twice(Libraries() + "junk.kpg"));
    EXPECT_TRUE(ReadAll(Libraries() + "junk.kpg") == ReadAll(mine + "junk.kpg"));
    EXPECT_TRUE(Registered(port, "JUNK", "1.0"));

    // Pages may not hand files over.
    for (const char* header : {"Origin: http://localhost\r\n", "Sec-Fetch-Site: same-origin\r\n"}) {
        EXPECT_EQ(Report("KELDOWISP_TASK_DL", "13", mine + "alpha.kpg", "", "kpg", header).substr(0, 12),
                  "HTTP/1.1 403")
            << header;
    }
    EXPECT_TRUE(f.LogHas("request of a browser refused on a program path: [/upgradeLib.cgi]"));
    // Inner paths that leave the library folder, or name none of its files.
    Report("KELDOWISP_TASK_DL", "14", mine + "pack.zip", "../x.kpg", "zip_kpg", "", "4");
    Report("KELDOWISP_TASK_DL", "15", mine + "pack.zip", "docs/..", "zip_kpg", "", "5");
    for (const char* task : {"14", "15"}) {
        reply = UnzipResult(task);
        EXPECT_EQ(Value(reply, "result"), "err%255finvalid%255fzip") << task;
        EXPECT_EQ(Value(reply, "unzippath"), "") << task;
    }
    // A file that is not there.
    Report("KELDOWISP_TASK_DL", "16", mine + "gone.kpg", "", "kpg");
    reply = UnzipResult("16");
    EXPECT_EQ(Value(reply, "result"), "err%255ffile%255fnot%255fexists");
    EXPECT_EQ(Value(reply, "unzippath"), "");
    EXPECT_FALSE(
        ShellReminder(17, "Label-Msg1:gone.kpg could not be loaded. The downloaded file could not be unpacked.")
            .empty());
    // Nothing of the refused reports reached the import.
    for (const auto& m : wisp->Objects("messages")) EXPECT_NE(Value(m.at("text"), "taskid"), "13");
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"alpha.kpg", "junk.kpg"}));
    EXPECT_FALSE(fs::exists(f.Root() + "x.kpg"));

    // Task states of the server library list: a pause clears the download
    // mark of its item, a finished task changes nothing.
    EXPECT_EQ(BodyOf(Get(port, "/upgradeLib.cgi?method=KELDOWISP_TASK_CHANGESTATUS&status=pause&downloadurl=" +
                                   Enc("http://dl.example/s a.kpg", 2))),
              "");
    Get(port, "/upgradeLib.cgi?method=KELDOWISP_TASK_CHANGESTATUS&status=finished&downloadurl=" +
                  Enc("http://dl.example/t.kpg", 2));
    const std::string list = ReadAll(f.Root() + "userdata/serverliblist.xml");
    EXPECT_TRUE(Has(list, "downloadurl=\"http://dl.example/s a.kpg\" downloadstatus=\"0\"")) << list;
    EXPECT_TRUE(Has(list, "downloadurl=\"http://dl.example/t.kpg\" downloadstatus=\"1\"")) << list;
}

TEST_F(KeldoWispRoad, AFullDiskKeepsTheNamesakeThatCouldNotBeAdded) {
    if (!EnterPrivateMounts()) GTEST_SKIP() << "no mount namespace here for a small file system";
    // The root on a small file system of its own; the server finds its
    // libraries through its run path, so they need not be copied there.
    fs::remove(f.Root() + "libkeldo_hs.so");
    fs::remove(f.Root() + "libkeldo_utils.so");
    TempDir held;
    fs::copy(f.Root(), held.Path(), fs::copy_options::recursive);
    ASSERT_EQ(mount("keldo-small", f.Root().c_str(), "tmpfs", 0, "size=24m,mode=0700"), 0) << strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{f.Root()};
    fs::copy(held.Path(), f.Root(), fs::copy_options::recursive);
    Package("big", "BIG", "1.0");
    const std::string namesake = ReadAll(Libraries() + "big.kpg");
    const std::string mine = m_docs.Slash() + "wisp/";
    Build(mine, "big", "BIG", "2.0");
    const uint64_t reserve = 0x300000;
    // Too little room to add a library (a megabyte beyond the reserve): the
    // start leaves big.kpg unregistered.
    DiskFiller filler(f.Root() + "filler");
    ASSERT_TRUE(filler.LeaveFree(reserve + 700 * 1024));
    ScopedEnv noDisplay("DISPLAY", nullptr);
    Start();
    StartWisp();
    EXPECT_FALSE(Registered(port, "BIG", "1.0"));

    // Room for the copy of the download, none for any addition.
    ASSERT_TRUE(filler.LeaveFree(reserve + fs::file_size(mine + "big.kpg") + 200 * 1024));
    Report("KELDOWISP_TASK_DL", "21", mine + "big.kpg", "", "kpg");
    std::string reply = UnzipResult("21");
    EXPECT_EQ(Value(reply, "result"), "9");
    EXPECT_EQ(Value(reply, "unzippath"), Twice(Libraries() + "big_1.kpg"));
    EXPECT_TRUE(ReadAll(Libraries() + "big.kpg") == namesake);
    EXPECT_FALSE(fs::exists(Libraries() + "big_1.kpg"));

    // With room again the same report adds both: the namesake was a package.
    ASSERT_TRUE(filler.LeaveFree(16 << 20));
    Report("KELDOWISP_TASK_DL", "22", mine + "big.kpg", "", "kpg");
    reply = UnzipResult("22");
    EXPECT_EQ(Value(reply, "result"), "0");
    EXPECT_EQ(Value(reply, "unzippath"), Twice(Libraries() + "big_1.kpg"));
    EXPECT_TRUE(Registered(port, "BIG", "1.0"));
    EXPECT_TRUE(Registered(port, "BIG", "2.0"));
}

// The server is killed at spread moments after a report of a large package
// of a new version came, the old version's file having the same name.
TEST_F(KeldoWispRoad, KilledWhileImportingLeavesNoPartialPackage) {
    kpg.WriteFile("pages/index.html", "<html><body>first version</body></html>");
    Build(Libraries(), "large", "LARGE", "1.0");
    const std::string first = ReadAll(Libraries() + "large.kpg");
    kpg.WriteFile("pages/index.html", "<html><body>second version</body></html>");
    std::mt19937 random(20240554);
    std::string noise(16 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    kpg.WriteFile("pages/noise.bin", noise);
    const std::string mine = m_docs.Slash() + "wisp/";
    Build(mine, "large", "LARGE", "2.0");
    Build(mine, "timing", "TIMING", "1.0");
    const std::string second = ReadAll(mine + "large.kpg");
    Start();
    StartWisp();
    const std::string oldPage = "/pages/LARGE/1.0/LARGE/1.0/resources/index.html";
    const std::string newPage = "/pages/LARGE/2.0/LARGE/2.0/resources/index.html";

    // How long an import of that size takes here, to spread the kills over.
    const auto begin = std::chrono::steady_clock::now();
    Report("KELDOWISP_TASK_DL", "29", mine + "timing.kpg", "", "kpg");
    ASSERT_EQ(Value(UnzipResult("29"), "result"), "0");
    const int importMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());

    int interrupted = 0;
    const int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        const std::string task = std::to_string(30 + round);
        ASSERT_EQ(BodyOf(Report("KELDOWISP_TASK_DL", task, mine + "large.kpg", "", "kpg")), "");
        const int delayMs = static_cast<int>(importMs * (round + static_cast<double>(random() % 1000) / 1000) / rounds);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        f.Kill();
        bool replied = false;
        for (const std::string& r : wisp->Replies(1135)) replied = replied || Value(r, "taskid") == task;
        if (!replied) ++interrupted;
        // What the start-up scan would take for packages: each one whole.
        for (const auto& e : fs::directory_iterator(Libraries())) {
            const std::string name = e.path().filename();
            if (!e.is_regular_file() || !StrEndsWithIgnoreCase(name, ".kpg") || name.rfind("timing", 0) == 0) continue;
            const std::string bytes = ReadAll(e.path());
            EXPECT_TRUE(name == "large.kpg" ? bytes == first : bytes == second)
                << round << " (" << delayMs << " of " << importMs << " ms): " << name;
        }
        port = f.RestartServing();
        ASSERT_GT(port, 0) << f.Log();
        ASSERT_TRUE(f.WaitInitIndex(static_cast<size_t>(round) + 2));
        EXPECT_TRUE(Has(Body(port, oldPage), "first version")) << round;
    }
    EXPECT_GT(interrupted, 0);

    // The same report again installs the new version.
    Report("KELDOWISP_TASK_DL", "40", mine + "large.kpg", "", "kpg");
    EXPECT_EQ(Value(UnzipResult("40"), "result"), "0");
    EXPECT_TRUE(Has(Body(port, newPage), "second version"));
    EXPECT_TRUE(Has(Body(port, oldPage), "first version"));
}

}  // namespace
