// KeldoWisp's copy-data hand-over from other programs, through keldomsg
// copydata as they send it: a task file that is not there, KeldoHS's load
// results with their exact words, the address of KeldoHS that sends the
// packages still waiting, the new-task windows' lines with and without a
// cookie; and hostile task files whose names, icons and place would lead
// out of their folders.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <filesystem>
#include <thread>

#include "support/LoopbackListener.h"
#include "utils/HFileEx.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;
namespace fs = std::filesystem;

// The id of the task element of the list that holds the attribute text.
std::string TaskIdWith(const std::string& list, const std::string& attribute) {
    const size_t at = list.find(attribute);
    if (at == std::string::npos) return std::string();
    const size_t task = list.rfind("<task ", at);
    const size_t id = list.find("id=\"", task);
    if (task == std::string::npos || id == std::string::npos || id > at) return std::string();
    return list.substr(id + 4, list.find('"', id + 4) - id - 4);
}

// The attribute's value in the task element of the id.
std::string TaskAttribute(const std::string& list, const std::string& id, const std::string& name) {
    const size_t task = list.find("<task id=\"" + id + "\"");
    if (task == std::string::npos) return "(no task)";
    const size_t end = list.find('>', task);
    const size_t at = list.find(" " + name + "=\"", task);
    if (at == std::string::npos || at > end) return "(none)";
    const size_t value = at + name.size() + 3;
    return list.substr(value, list.find('"', value) - value);
}

// A server on the loopback that answers every request with an empty 200
// and keeps its request lines.
class RecordingServer {
public:
    RecordingServer() : m_listener(ListenOnLoopback(&port)) {
        if (m_listener >= 0) m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingServer() {
        if (m_listener < 0) return;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }

    int port = 0;

private:
    void Serve() {
        for (;;) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char buf[4096];
            ssize_t n = 0;
            while (request.find("\r\n\r\n") == std::string::npos && (n = read(fd, buf, sizeof buf)) > 0)
                request.append(buf, static_cast<size_t>(n));
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
            (void)!write(fd, reply, sizeof reply - 1);
            close(fd);
            std::lock_guard<std::mutex> g(m_mutex);
            m_requests.push_back(request.substr(0, request.find("\r\n")));
        }
    }

    int m_listener = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class WispCopyData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

    void StartAll() {
        wisp.StartShell();
        wisp.StartWispHidden();
        window = wisp.WaitForMainWindow();
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    }
    // keldomsg copydata: the text as UTF-16; true when it was answered.
    bool CopyData(uint64_t code, const std::string& text) {
        int status = -1;
        Keldomsg({"copydata", std::to_string(window), std::to_string(code), text}, &status);
        return status == 0;
    }
    bool WaitForTaskList(const std::function<bool(const std::string&)>& done) {
        return WaitUntil([&] { return done(wisp.TaskList()); }, kLongWaitMs);
    }
    bool WaitForAttribute(const std::string& id, const std::string& name, const std::string& value) {
        return WaitForTaskList([&](const std::string& list) { return TaskAttribute(list, id, name) == value; });
    }
    // A line of a new-task window: address, name, folder, proposed name
    // and, when given, the cookie.
    std::string NewTaskLine(const std::string& url, const std::string& name, const std::string& cookie = "") {
        std::string line = url + "\r\n" + name + "\r\n" + wisp.Downloads() + "\r\n" + name;
        return cookie.empty() ? line : line + "\r\n" + cookie;
    }

    WispSession wisp;
    plat::WindowHandle window = 0;
};

TEST_F(WispCopyData, TheCodesOfTheTableAreTakenAsTheirSendersMeanThem) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Installation& in = wisp.Install();

    // 1133 naming a file that is not there: logged, nothing added.
    const std::string missing = wisp.Session().TempFolder() + "/no-such-task.xml";
    ASSERT_TRUE(CopyData(1133, missing));
    EXPECT_TRUE(in.WaitForLog("BatchAddTaskFromFile:load " + missing + " xml file fail!")) << in.Log();

    // 2 with five fields: the cookie goes with the task's request.
    const std::string echo = Online().Url("http", "/echo/cookie");
    ASSERT_TRUE(CopyData(2, NewTaskLine(echo, "echo.json", "SESSION=sess-4711; lang=zh")));
    // 2 with three fields: nothing; the marker after it is added.
    const std::string three = Online().Url("http", "/echo/three");
    ASSERT_TRUE(CopyData(2, three + "\r\nthree.json\r\n" + wisp.Downloads()));
    const std::string marker = Online().Url("http", "/echo/marker");
    ASSERT_TRUE(CopyData(2, NewTaskLine(marker, "marker.json")));
    ASSERT_TRUE(WaitForTaskList([&](const std::string& l) { return Has(l, "url=\"" + marker + "\""); }));
    EXPECT_FALSE(Has(wisp.TaskList(), three));
    const std::string id = TaskIdWith(wisp.TaskList(), "url=\"" + echo + "\"");
    ASSERT_FALSE(id.empty()) << wisp.TaskList();
    ASSERT_TRUE(WaitForAttribute(id, "category", "dl_done")) << wisp.TaskList();
    const std::string answer = ReadAll(wisp.Downloads() + "echo.json");
    EXPECT_TRUE(Has(answer, "\"Cookie: SESSION=sess-4711; lang=zh\"")) << answer;
    EXPECT_FALSE(fs::exists(wisp.Downloads() + "three.json"));

    // 1139 (key/value lines as KeldoHS writes them): only "success" itself
    // is a placed document.
    ASSERT_TRUE(CopyData(1139, "taskid=" + id + "\nresult=Success\n"));
    EXPECT_TRUE(WaitForAttribute(id, "libloadstate", "-2")) << wisp.TaskList();
    EXPECT_TRUE(in.WaitForLog("KeldoHS placed the document of task [" + id + "]: [Success]"));
    ASSERT_TRUE(CopyData(1139, "taskid=" + id + "\nresult=success\n"));
    EXPECT_TRUE(WaitForAttribute(id, "libloadstate", "0")) << wisp.TaskList();
    // 1135: a load succeeded only with "0"; "success" is a failure.
    ASSERT_TRUE(CopyData(1135, "taskid=" + id + "\nresult=success\ntasktype=\nunzippath=" + wisp.Downloads() +
                                   "echo.json\n"));
    EXPECT_TRUE(WaitForAttribute(id, "libloadstate", "-2")) << wisp.TaskList();
    EXPECT_TRUE(in.WaitForLog("KeldoHS loaded the package of task [" + id + "] (, last ): [success]"));
    // The window went on through all of it.
    EXPECT_EQ(plat::FindWindow(kWispClass, kWispClass), window);
    EXPECT_FALSE(wisp.Scene(window).empty());
}

TEST_F(WispCopyData, TheAddressOfKeldoHSSendsThePackagesThatWaitedAt100Again) {
    // A finished package KeldoHS had taken (100) when KeldoWisp last ended,
    // and one it had loaded (0).
    fs::create_directories(wisp.Root() + "userdata/keldowisp");
    WriteAll(wisp.Downloads() + "wait.kpg", "kpg");
    WriteAll(wisp.Downloads() + "done.kpg", "kpg");
    wisp.Install().Write(
        "userdata/keldowisp/keldowisptask.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root>"
        "<task id=\"1700000000001\" url=\"http://127.0.0.1:1/wait.kpg\" filename=\"wait.kpg\" path=\"" +
            wisp.Downloads() + "\" state=\"4\" category=\"dl_done\" filesize=\"3\" downloadsize=\"3\" "
            "displayicon=\"kpg\" addtohs=\"true\" libloadstate=\"100\" addtasktime=\"10\"/>"
            "<task id=\"1700000000002\" url=\"http://127.0.0.1:1/done.kpg\" filename=\"done.kpg\" path=\"" +
            wisp.Downloads() + "\" state=\"4\" category=\"dl_done\" filesize=\"3\" downloadsize=\"3\" "
            "displayicon=\"kpg\" addtohs=\"true\" libloadstate=\"0\" addtasktime=\"11\"/>"
            "</root>");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Installation& in = wisp.Install();
    // KeldoHS's stand-in: records the requests and answers each.
    RecordingServer server;
    ASSERT_GT(server.port, 0);
    const int port = server.port;
    // Addresses that are no plain host and port are refused.
    ASSERT_TRUE(SendCopyData(window, static_cast<uint64_t>(port), 1127, "127.0.0.1/evil?"));
    ASSERT_TRUE(SendCopyData(window, 0, 1127, "127.0.0.1"));
    ASSERT_TRUE(SendCopyData(window, 70000, 1127, "127.0.0.1"));
    EXPECT_TRUE(in.WaitForLog("the server address [127.0.0.1/evil?:" + std::to_string(port) + "] is refused"));
    EXPECT_TRUE(in.WaitForLog("the server address [127.0.0.1:70000] is refused"));
    EXPECT_EQ(server.Requests().size(), 0u);

    ASSERT_TRUE(SendCopyData(window, static_cast<uint64_t>(port), 1127, "127.0.0.1"));
    EXPECT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }, kLongWaitMs));
    // The store's change reaches the file with the next save.
    ASSERT_TRUE(Post(window, 3038));
    EXPECT_TRUE(WaitForAttribute("1700000000001", "libloadstate", "-1")) << wisp.TaskList();
    EXPECT_EQ(TaskAttribute(wisp.TaskList(), "1700000000002", "libloadstate"), "0");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL&taskid=1700000000001&zipfile=", 0), 0u)
        << requests[0];
    EXPECT_TRUE(Has(requests[0], "wait.kpg")) << requests[0];
    EXPECT_TRUE(in.WaitForLog("to KeldoHS: /upgradeLib.cgi?method=KELDOWISP_TASK_DL"));
}

TEST_F(WispCopyData, HostileTaskFilesStayInTheirFolders) {
    const std::string files = Online().FilesDir() + "/";
    WriteAll(files + "hostile-title.bin", "title");
    WriteAll(files + "%2e%2e", "dots");
    WriteAll(files + "hostile-icon.bin", "icon");
    WriteAll(files + "inside.bin", "inside");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Installation& in = wisp.Install();
    // KeldoHS writes every text escaped twice: the title reads "../../x",
    // and the second address reaches the engine as ".../files/%2e%2e",
    // whose last segment decodes to "..".
    const std::string base = Online().Url("http", "/files/");
    const std::string task =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>"
        "<item url=\"" + base + "hostile-title.bin\" title=\"..%252F..%252Fx\"/>"
        "<item url=\"" + base + "%25252e%25252e\" title=\"\"/>"
        "<item url=\"" + base + "hostile-icon.bin\" title=\"hostile-icon.bin\" displayicon=\"../../x\"/>"
        "</root>";
    // A task file outside the folder KeldoHS writes its task files to.
    const std::string outside = wisp.Session().TempFolder() + "/outside-task.xml";
    WriteAll(outside, task);
    ASSERT_TRUE(CopyData(1133, outside));
    ASSERT_TRUE(WaitForTaskList([](const std::string& l) {
        size_t done = 0;
        for (size_t at = 0; (at = l.find("category=\"dl_done\"", at)) != std::string::npos; ++at) ++done;
        return done == 3;
    })) << wisp.TaskList() << in.Log();
    EXPECT_TRUE(in.WaitForLog("the file [" + outside + "] lies outside [")) << in.Log();
    EXPECT_TRUE(fs::exists(outside));
    const std::string list = wisp.TaskList();
    EXPECT_EQ(ReadAll(wisp.Downloads() + "hostile-title.bin"), "title");
    // The name that decodes to ".." becomes the default one.
    EXPECT_EQ(ReadAll(wisp.Downloads() + "index.html"), "dots");
    EXPECT_EQ(ReadAll(wisp.Downloads() + "hostile-icon.bin"), "icon");
    EXPECT_FALSE(Has(list, "filename=\"../")) << list;
    EXPECT_FALSE(Has(list, "filename=\"..\"")) << list;
    EXPECT_FALSE(fs::exists(wisp.Downloads() + "../x"));
    EXPECT_FALSE(fs::exists(wisp.Root() + "x"));
    EXPECT_FALSE(fs::exists(wisp.Root() + "../x"));
    // The icon's sample file is the default one under the root's temp/.
    EXPECT_TRUE(fs::exists(wisp.Root() + "temp/1"));
    for (const auto& e : fs::directory_iterator(wisp.Root() + "temp/"))
        EXPECT_TRUE(e.path().filename().string() == "1" || e.path().filename().string().rfind("1.", 0) == 0 ||
                    e.path().filename().string() == "vell_wisp_file")
            << e.path();

    // A task file where KeldoHS writes them is removed once read.
    const std::string inside = HFileEx::GetAppDataDir() + "Tavrel/keldovell/temp/inside-task.xml";
    fs::create_directories(fs::path(inside).parent_path());
    WriteAll(inside, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><item url=\"" + base +
                         "inside.bin\" title=\"inside.bin\"/></root>");
    ASSERT_TRUE(CopyData(1133, inside));
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(inside); }, kLongWaitMs));
    EXPECT_TRUE(WaitForTaskList([](const std::string& l) { return Has(l, "filename=\"inside.bin\""); }))
        << wisp.TaskList();
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(wisp.Downloads() + "inside.bin") == "inside"; }, kLongWaitMs));
}

}  // namespace
