// The engine's download tasks against the online-service double.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "online/OnlineDouble.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "utils/DownloadRecords.h"

namespace {

namespace fs = std::filesystem;

// Calls the engine's exported functions directly, without DownloadUtils between. The fixture looks
// them up by name and wraps them: Add sends a filled DownloadTaskRecord and returns the new id,
// Query and Ended ask for that id, and List fetches a module's tasks as XML. An id counts only
// together with the module that added it. Transfers run in the background, so tests wait with
// Eventually, and TearDown destroys what is left in the engine's table.
const std::string kTaskBinDir = std::string(KELDO_BIN_DIR) + "/";

// Task states and errors as the engine's callers read them.
enum { kWaiting = 0, kRunning = 1, kPaused = 2, kFinished = 4, kFailed = 5 };

class DownloadTaskTest : public ::testing::Test {
protected:
    using TaskEntry = bool (*)(DownloadTaskRecord*);
    using ListEntry = bool (*)(const char*, char**, int*);

    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        engine_ = dlopen((kTaskBinDir + "libDownload.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine_, nullptr) << dlerror();
        // These five functions share one signature, so one loop can look them up and name the one
        // that is missing.
        for (auto [name, entry] : {std::pair<const char*, TaskEntry*>{"UrlAddTask", &add_},
                                   {"UrlQueryTaskProgress", &query_},
                                   {"UrlPauseTask", &pause_},
                                   {"UrlRestartTask", &restart_},
                                   {"UrlDelTask", &delete_}}) {
            *entry = reinterpret_cast<TaskEntry>(dlsym(engine_, name));
            ASSERT_NE(*entry, nullptr) << name;
        }
        list_ = reinterpret_cast<ListEntry>(dlsym(engine_, "UrlGetAllTask"));
        destroy_ = reinterpret_cast<void (*)()>(dlsym(engine_, "DestroyDownload"));
        deleteBuff_ = reinterpret_cast<void (*)(char**)>(dlsym(engine_, "Download_DeleteBuff"));
        ASSERT_TRUE(list_ && destroy_ && deleteBuff_);
    }
    // GoogleTest calls this even when SetUp failed, hence the null check. The destroy call empties
    // the table, so a test does not meet the tasks of the one before.
    void TearDown() override {
        // The engine stays loaded, as in the server: its task table lives as
        // long as the process, and unloading would orphan it.
        if (destroy_) destroy_();
    }

    // Starts from a zeroed record, which supplies the terminating zero for shorter texts. A module
    // name as long as the field fills it with no zero left, a case the refusal test needs.
    static DownloadTaskRecord Record(int64_t id, const std::string& module) {
        DownloadTaskRecord r{};
        r.llTaskId = id;
        memcpy(r.szModuleName, module.data(), std::min(module.size(), sizeof r.szModuleName));
        return r;
    }
    // The id of the new task, 0 when the engine refused it.
    int64_t Add(const std::string& url, const std::string& path, const std::string& module = "upgrade") {
        // Address and path are copied without a limit, so test texts must be shorter than their
        // fields.
        DownloadTaskRecord r = Record(0, module);
        memcpy(r.szUrl, url.data(), url.size());
        memcpy(r.szLocalPath, path.data(), path.size());
        return add_(&r) ? r.llTaskId : 0;
    }
    // Returns the record even when the query failed, because nErrorCode then tells why: 101 or
    // 102.
    DownloadTaskRecord Query(int64_t id, const std::string& module = "upgrade", bool* ok = nullptr) {
        DownloadTaskRecord r = Record(id, module);
        bool found = query_(&r);
        if (ok) *ok = found;
        return r;
    }
    // Asks as module "upgrade", so it suits only tasks that were added under that name.
    bool Ended(int64_t id) {
        int32_t state = Query(id).nState;
        return state == kFinished || state == kFailed;
    }
    std::string List(const std::string& module) {
        char* text = nullptr;
        int length = 0;
        if (!list_(module.c_str(), &text, &length)) return "(failed)";
        std::string s(text, static_cast<size_t>(length));
        // The text was allocated by the engine and has to be released by the engine's own
        // function, after the copy is made.
        deleteBuff_(&text);
        return s;
    }
    std::string Url(const std::string& path) const { return double_.Url("http", path); }
    std::string Blob(const std::string& name, size_t size) {
        std::string bytes;
        // The added i / 256 moves the pattern on by one for every 256 bytes: byte 0 is 0, byte 256
        // is (3328 + 1) % 256 = 1. A block written at the wrong place therefore shows.
        for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 13 + i / 256) % 256);
        WriteAll(double_.FilesDir() + "/" + name, bytes);
        return bytes;
    }

    OnlineDouble double_;
    TempDir dir_;
    void* engine_ = nullptr;
    TaskEntry add_ = nullptr, query_ = nullptr, pause_ = nullptr, restart_ = nullptr, delete_ = nullptr;
    ListEntry list_ = nullptr;
    void (*destroy_)() = nullptr;
    void (*deleteBuff_)(char**) = nullptr;
};

TEST_F(DownloadTaskTest, DownloadsIntoTheFolderUnderTheUrlsFileName) {
    // The double serves its files by the name as it stands in the URL.
    std::string bytes = Blob("a%20b.bin", 300000);
    // The saved name drops the query and decodes %20, giving "a b.bin".
    int64_t id = Add(Url("/files/a%20b.bin?x=1"), dir_.Slash());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Eventually([&] { return Ended(id); }, 20000));
    DownloadTaskRecord r = Query(id);
    EXPECT_EQ(r.nState, kFinished);
    EXPECT_EQ(r.nErrorCode, 0);
    EXPECT_EQ(r.byProgress, 100);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
    EXPECT_TRUE(ReadAll(dir_ / "a b.bin") == bytes);
    EXPECT_FALSE(fs::exists(dir_ / "a b.bin.kdtmp"));
    EXPECT_EQ(List("upgrade"), "<downloadtasks><module module=\"upgrade\"><task id=\"" + std::to_string(id) +
                                   "\" state=\"4\" error=\"0\" progress=\"100\"/></module></downloadtasks>");

    // A plain path is the file itself; a stale partial of an earlier run
    // (here a link pointing out) is replaced, never followed.
    TempDir outside;
    WriteAll(outside / "victim", "keep");
    // If the engine wrote through this link, the download would end up in the victim file, which
    // is compared at the end.
    fs::create_symlink(outside / "victim", dir_ / "named.dat.kdtmp");
    int64_t second = Add(Url("/files/a%20b.bin"), dir_ / "named.dat");
    EXPECT_EQ(second, id + 1);
    ASSERT_TRUE(Eventually([&] { return Ended(second); }, 20000));
    EXPECT_EQ(Query(second).nState, kFinished);
    EXPECT_TRUE(ReadAll(dir_ / "named.dat") == bytes);
    EXPECT_EQ(ReadAll(outside / "victim"), "keep");
}

TEST_F(DownloadTaskTest, FailuresCarryTheirErrorCodes) {
    Blob("f.bin", 5000);
    // An HTTP status becomes the error code itself, so 302 also shows that redirects are not
    // followed. The small codes are the engine's own: 1 for no connection, 3 for a target that
    // cannot be created, 6 for an address or file name it refuses, 7 for a body that is cut short.
    struct Case {
        std::string url;
        std::string path;
        int32_t error;
    } cases[] = {
        {Url("/files/"), dir_.Slash(), 6},
        {Url("/files/."), dir_.Slash(), 6},
        {Url("/files/.."), dir_.Slash(), 6},
        {Url("/files/a%2Fb"), dir_.Slash(), 6},
        {Url("/files/a%00b"), dir_.Slash(), 6},
        {"ftp://127.0.0.1/f.bin", dir_.Slash(), 6},
        {"file:///etc/passwd", dir_ / "p", 6},
        {Url("/files/none.bin"), dir_.Slash(), 404},
        {Url("/status/302"), dir_ / "moved", 302},
        {Url("/files/f.bin?cut=100"), dir_.Slash(), 7},
        {"http://127.0.0.1:1/f.bin", dir_.Slash(), 1},
        {Url("/files/f.bin"), dir_ / "no/such/folder/f.bin", 3},
    };
    for (const Case& c : cases) {
        int64_t id = Add(c.url, c.path);
        // Even a refused address gets an id; the failure is reported through the task's state and
        // error code.
        ASSERT_GT(id, 0) << c.url;
        ASSERT_TRUE(Eventually([&] { return Ended(id); }, 20000)) << c.url;
        DownloadTaskRecord r = Query(id);
        EXPECT_EQ(r.nState, kFailed) << c.url;
        EXPECT_EQ(r.nErrorCode, c.error) << c.url;
    }
    // A failed task keeps only its partial file, for a restart.
    EXPECT_FALSE(fs::exists(dir_ / "f.bin"));
    EXPECT_TRUE(double_.RequestsWith("passwd").empty());
}

TEST_F(DownloadTaskTest, UnknownAndForeignTasks) {
    Blob("f.bin", 10);
    int64_t id = Add(Url("/files/f.bin"), dir_.Slash(), "mine");
    ASSERT_GT(id, 0);
    bool ok = true;
    // 101 means no task has this id, while 102 below means that it exists but belongs to another
    // module.
    EXPECT_EQ(Query(id + 100, "mine", &ok).nErrorCode, 101);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Query(id, "other", &ok).nErrorCode, 102);
    EXPECT_FALSE(ok);
    for (TaskEntry entry : {pause_, restart_, delete_}) {
        DownloadTaskRecord r = Record(id, "other");
        EXPECT_FALSE(entry(&r));
        EXPECT_EQ(r.nErrorCode, 102);
    }
    // Empty texts and texts filling their field are refused.
    EXPECT_EQ(Add("", dir_.Slash()), 0);
    EXPECT_EQ(Add(Url("/files/f.bin"), ""), 0);
    EXPECT_EQ(Add(Url("/files/f.bin"), dir_.Slash(), ""), 0);
    EXPECT_EQ(Add(Url("/files/f.bin"), dir_.Slash(), std::string(40, 'm')), 0);
    // Null output pointers are passed on purpose: the empty module name must be refused before
    // anything is written to them.
    EXPECT_FALSE(list_("", nullptr, nullptr));
    // A module without tasks still gives a well-formed list. The markup characters are escaped,
    // and the three UTF-8 bytes become one numeric reference, 20013.
    EXPECT_EQ(List("m&<\xe4\xb8\xad>\""),
              "<downloadtasks><module module=\"m&amp;&lt;&#20013;&gt;&quot;\"></module></downloadtasks>");
}

TEST_F(DownloadTaskTest, PauseKeepsThePartialAndRestartResumes) {
    std::string bytes = Blob("slow.bin", 60000);
    // The second round asks the double to ignore ranges; the finished file must be the same
    // whether or not the transfer can go on from the partial.
    for (std::string query : {"?rate=20000", "?rate=20000&norange=1"}) {
        SCOPED_TRACE(query);
        // Removes the file of the first round, so that the second starts with its name free.
        fs::remove(dir_ / "slow.bin");
        int64_t id = Add(Url("/files/slow.bin" + query), dir_.Slash());
        ASSERT_TRUE(Eventually([&] { return Query(id).byProgress >= 5; }, 20000));
        DownloadTaskRecord r = Record(id, "upgrade");
        ASSERT_TRUE(pause_(&r));
        EXPECT_EQ(Query(id).nState, kPaused);
        uintmax_t partial = 0;
        // The partial may reach the disk after the pause returns. The error_code form keeps a file
        // that is not there yet from throwing.
        ASSERT_TRUE(Eventually([&] {
            std::error_code ec;
            partial = fs::file_size(dir_ / "slow.bin.kdtmp", ec);
            return !ec && partial > 0;
        }));
        EXPECT_TRUE(pause_(&r));  // paused already
        EXPECT_FALSE(fs::exists(dir_ / "slow.bin"));
        // The record is built anew because the calls before have written their results into it.
        r = Record(id, "upgrade");
        ASSERT_TRUE(restart_(&r));
        ASSERT_TRUE(Eventually([&] { return Ended(id); }, 20000));
        EXPECT_EQ(Query(id).nState, kFinished);
        EXPECT_TRUE(ReadAll(dir_ / "slow.bin") == bytes);
        EXPECT_FALSE(fs::exists(dir_ / "slow.bin.kdtmp"));
        r = Record(id, "upgrade");
        EXPECT_FALSE(restart_(&r));  // finished
        EXPECT_EQ(r.nState, kFinished);
        EXPECT_FALSE(pause_(&r));
    }
    // One range request for each of the two rounds, from the restart; the first request of a task
    // asks for the whole file.
    EXPECT_EQ(double_.RequestsWith("Range: bytes=").size(), 2u);
}

TEST_F(DownloadTaskTest, DeleteAndDestroyStopTransfersAndRemovePartials) {
    // At 10000 bytes a second each transfer lasts about 20 seconds, so none can finish before it
    // is stopped.
    Blob("slow.bin", 200000);
    int64_t deleted = Add(Url("/files/slow.bin?rate=10000"), dir_ / "one");
    int64_t running = Add(Url("/files/slow.bin?rate=10000"), dir_ / "two");
    int64_t paused = Add(Url("/files/slow.bin?rate=10000"), dir_ / "three");
    ASSERT_TRUE(Eventually(
        [&] { return Query(deleted).byProgress > 0 && Query(running).byProgress > 0 && Query(paused).byProgress > 0; },
        20000));
    DownloadTaskRecord r = Record(paused, "upgrade");
    ASSERT_TRUE(pause_(&r));
    r = Record(deleted, "upgrade");
    ASSERT_TRUE(delete_(&r));
    EXPECT_EQ(Query(deleted).nErrorCode, 101);
    EXPECT_TRUE(Eventually([&] { return !fs::exists(dir_ / "one.kdtmp"); }));
    EXPECT_TRUE(fs::exists(dir_ / "two.kdtmp"));
    // Has to remove the partials of running and paused tasks before it returns, since the folder
    // is checked at once. TearDown calls it a second time, so repeating it must do no harm.
    destroy_();
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
    EXPECT_EQ(Query(running).nErrorCode, 101);
}

TEST_F(DownloadTaskTest, TheOldestEndedTaskMakesRoom) {
    // Refused URLs end at once.
    int64_t first = Add("ftp://x/a", dir_.Slash());
    ASSERT_GT(first, 0);
    // 999 more tasks make 1000, and the first is still known. They belong to another module, so
    // the limit counts all modules together.
    for (int i = 1; i < 1000; ++i) ASSERT_GT(Add("ftp://x/a", dir_.Slash(), "bulk"), 0);
    bool ok = false;
    Query(first, "upgrade", &ok);
    EXPECT_TRUE(ok);
    int64_t next = Add("ftp://x/b", dir_.Slash());
    // Ids go up by one without being used again: if first is 1, the bulk tasks are 2 to 1000 and
    // this one is 1001.
    EXPECT_EQ(next, first + 1000);
    EXPECT_EQ(Query(first, "upgrade", &ok).nErrorCode, 101);
    EXPECT_FALSE(ok);
    Query(next, "upgrade", &ok);
    EXPECT_TRUE(ok);
}

}  // namespace
