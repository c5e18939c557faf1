// The task store over the real download engine and the online double's
// files: adding (HTTP and HTTPS with the test CA), refused starts, pause
// and continue, delete with and without the file, the dustbin and back,
// sorting per tab, the query of a loaded package, the task list file, and
// the refresh cycle's drops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/MessageWindow.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "utils/HFile.h"
#include "wisp/WispOnline.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;
using wisptest::Online;
using wisptest::TestRoot;

// Runs the task store's singleton through real downloads from a local server and compares its
// records, its refresh list, the XML task list and the files on disk. A test builds a record,
// hands it to the store and then runs refresh cycles by hand until the engine's progress shows in
// the stored task. The download module is set up once for the suite, while the store is emptied
// around each test, because all tests share the one instance. Each test downloads into a folder
// named after itself, so equal file names in two tests do not meet.
class TaskStoreTest : public ::testing::Test {
protected:
    // The server must be ready first, since its CA file goes into the environment before the
    // download module is initialised; the https half of the first test relies on that CA. The
    // module stays up for the whole suite and is not set up again per test.
    static void SetUpTestSuite() {
        TestRoot::Get();
        ASSERT_TRUE(Online().Ready());
        setenv("KELDO_CA_FILE", Online().CaFile().c_str(), 1);
        DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
        dao->InitDownloadModule();
        ASSERT_NE(dao->GetModuleId(), -1);
        dao->LiftStartLimit();
    }
    // The store is cleared here as well as in TearDown, so a test starts empty whatever ran before
    // it. The folder ends with a slash, which lets tests append a file name directly.
    void SetUp() override {
        dao->Clear();
        m_folder = TestRoot::Get().Downloads() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::create_directories(m_folder);
    }
    // Tasks are deleted one by one before the clear, so that a download still running is not left
    // behind for the next test. The window handle goes back to 0 because a test's message window
    // is a local that is already destroyed when this runs.
    void TearDown() override {
        for (const DownloadTaskDTO& t : dao->GetAllTasks()) dao->DeleteTask(t.IdText(), false);
        dao->Clear();
        dao->SetMainWindow(0);
    }
    // The pattern repeats only every 251 bytes, so a download resumed at a wrong offset does not
    // compare equal unless it is off by a multiple of 251. For "store-slow.bin", 14 characters
    // long, the bytes begin 14, 21, 28, and index 34 wraps to 252 % 251 = 1. The bytes are
    // returned so that the test can compare the downloaded file with them.
    static std::string Serve(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + name.size()) % 251);
        WriteAll(Online().FilesDir() + "/" + name, bytes);
        return bytes;
    }
    // Binary mode keeps the bytes as given and replaces an earlier file of that name. The file is
    // closed before the return, so a reader that opens it next finds all of it.
    static void WriteAll(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Leaves the id unset: AddTask takes the record by pointer and fills the id in, so tests read
    // r.id only after the add.
    DownloadTaskDTO Record(const std::string& url, const std::string& name) const {
        DownloadTaskDTO r;
        r.SetUrl(url);
        r.SetFileName(name);
        r.SetProposedName(name);
        r.SetPath(m_folder);
        return r;
    }
    // The stored task once a refresh cycle saw it in the state.
    bool WaitForState(int64_t id, int state, DownloadTaskDTO* out = nullptr) {
        // Matches one exact state, so it suits states in which a task comes to rest, such as
        // finished or failed; one passed through between two polls would be missed. A task that
        // fails while finished is awaited keeps this polling until the limit runs out. The out
        // record is written only on a match.
        return Eventually(
            [&] {
                // The cycle comes before the look, because the test drives the refresh itself and
                // the stored state would otherwise be that of the previous poll.
                dao->RunRefreshCycle();
                DownloadTaskDTO t;
                if (!dao->GetTaskById(std::to_string(id), &t) || t.state != state) return false;
                if (out) *out = t;
                return true;
            },
            60000);
    }

    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    std::string m_folder;
};

// Both rounds fetch the same served file but save it as "http.kpg" and "https.kpg", so the second
// download does not meet the first one's file. The search in the list file includes the attribute
// name and both quotes, so one name cannot pass for the other.
TEST_F(TaskStoreTest, TasksAreAddedOverHttpAndHttpsAndSaved) {
    const std::string bytes = Serve("store-a.kpg", 300000);
    for (const char* listener : {"http", "https"}) {
        SCOPED_TRACE(listener);
        DownloadTaskDTO r = Record(Online().Url(listener, "/files/store-a.kpg"), std::string(listener) + ".kpg");
        ASSERT_TRUE(dao->AddTask(&r, true));
        EXPECT_GT(r.id, 0);
        EXPECT_TRUE(dao->IsOnRefreshList(r.id));
        DownloadTaskDTO done;
        ASSERT_TRUE(WaitForState(r.id, kTaskFinished, &done));
        EXPECT_EQ(done.filesize, bytes.size());
        EXPECT_EQ(done.downloadsize, bytes.size());
        EXPECT_EQ(ReadAll(m_folder + listener + ".kpg"), bytes);
        // A finished file no longer waits on the refresh list after its check.
        dao->RunRefreshCycle();
        EXPECT_TRUE(ReadAll(dao->TaskListPath()).find("filename=\"" + std::string(listener) + ".kpg\"") !=
                    std::string::npos);
    }
}

TEST_F(TaskStoreTest, RefusedTasksAndNamesAreNotStored) {
    // The engine takes the task but will not start a non-http address.
    DownloadTaskDTO ftp = Record("ftp://dl.example/a.zip", "a.zip");
    // A refusal by the engine must leave no trace either: the checks for an empty store and an
    // empty refresh list below cover this task together with the four bad names.
    EXPECT_FALSE(dao->AddTask(&ftp, true));
    for (const char* name : {"..", "../x", "a/b", ""}) {
        DownloadTaskDTO r = Record(Online().Url("http", "/files/x"), name);
        EXPECT_FALSE(dao->AddTask(&r, true)) << name;
    }
    EXPECT_TRUE(dao->GetAllTasks().empty());
    EXPECT_EQ(dao->RefreshListSize(), 0u);
    // The test's folder lies directly under the downloads folder, so "../x" would have landed as
    // "x" beside it.
    EXPECT_FALSE(HFile::IsPathExist(TestRoot::Get().Downloads() + "x"));
}

// The 2500 padding characters alone exceed the limit, so the address is cut whatever the length of
// the server's own part.
TEST_F(TaskStoreTest, ALongAddressGoesAsItsFirst1999Characters) {
    const std::string url = Online().Url("http", "/echo?pad=") + std::string(2500, 'p');
    DownloadTaskDTO r = Record(url, "long.txt");
    ASSERT_TRUE(dao->AddTask(&r, false));
    DownloadTaskDTO seen;
    // Either end will do, since only the stored address matters here and not what the server makes
    // of the shortened request.
    ASSERT_TRUE(Eventually([&] {
        dao->RunRefreshCycle();
        return dao->GetTaskById(r.IdText(), &seen) && (seen.state == kTaskFinished || seen.state == kTaskFailed);
    }));
    EXPECT_EQ(seen.GetUrl(), url.substr(0, 1999));
}

// The pause has to fall in the middle of the transfer. The test therefore asks for the file at a
// limited rate and waits for more than 50000 of its 400000 bytes, which leaves both a part to
// continue from and a rest to fetch.
TEST_F(TaskStoreTest, APausedTaskGoesOnWithARangeRequest) {
    const std::string bytes = Serve("store-slow.bin", 400000);
    DownloadTaskDTO r = Record(Online().Url("http", "/files/store-slow.bin?rate=100000"), "slow.bin");
    ASSERT_TRUE(dao->AddTask(&r, true));
    ASSERT_TRUE(Eventually([&] {
        dao->RunRefreshCycle();
        DownloadTaskDTO t;
        return dao->GetTaskById(r.IdText(), &t) && t.downloadsize > 50000;
    }));
    ASSERT_TRUE(dao->PauseTask(r.IdText(), true));
    DownloadTaskDTO paused;
    ASSERT_TRUE(dao->GetTaskById(r.IdText(), &paused));
    EXPECT_EQ(paused.state, kTaskPaused);
    EXPECT_FALSE(dao->IsOnRefreshList(r.id));
    // The paused state stands in the file as the number 2, the same value the loading test below
    // writes for its paused task.
    EXPECT_TRUE(ReadAll(dao->TaskListPath()).find("state=\"2\"") != std::string::npos);
    ASSERT_TRUE(dao->StartTask(r.IdText(), true));
    EXPECT_TRUE(dao->IsOnRefreshList(r.id));
    ASSERT_TRUE(WaitForState(r.id, kTaskFinished));
    EXPECT_EQ(ReadAll(m_folder + "slow.bin"), bytes);
    // Equal bytes alone would also result from a download begun again from zero; the range header
    // shows that a request asked for a part.
    EXPECT_FALSE(Online().RequestsWith("Range: bytes=").empty());
}

TEST_F(TaskStoreTest, DeleteWithAndWithoutTheFileDustbinAndRestore) {
    Serve("store-d.txt", 1000);
    // Two tasks fetch the same source under different names, so one can lose its file and the
    // other keep it without affecting each other.
    DownloadTaskDTO a = Record(Online().Url("http", "/files/store-d.txt"), "a.txt");
    DownloadTaskDTO b = Record(Online().Url("http", "/files/store-d.txt"), "b.txt");
    ASSERT_TRUE(dao->AddTask(&a, true));
    ASSERT_TRUE(dao->AddTask(&b, true));
    ASSERT_TRUE(WaitForState(a.id, kTaskFinished));
    ASSERT_TRUE(WaitForState(b.id, kTaskFinished));
    EXPECT_TRUE(dao->DeleteTask(a.IdText(), true));
    EXPECT_FALSE(HFile::IsFileExist(m_folder + "a.txt"));
    EXPECT_TRUE(dao->DeleteTaskKeepFile(b.IdText(), true));
    EXPECT_TRUE(HFile::IsFileExist(m_folder + "b.txt"));
    EXPECT_TRUE(dao->GetAllTasks().empty());

    // A downloading task to the dustbin is paused first; restored, it runs.
    Serve("store-bin.bin", 300000);
    DownloadTaskDTO c = Record(Online().Url("http", "/files/store-bin.bin?rate=100000"), "c.bin");
    DownloadTaskDTO d = Record(Online().Url("http", "/files/store-d.txt"), "d.txt");
    // The order of the adds matters: d goes first, so c stands last. Only the move to the dustbin
    // can then put c at the front, and only the restore can bring it to the back again.
    ASSERT_TRUE(dao->AddTask(&d, true));
    ASSERT_TRUE(dao->AddTask(&c, true));
    ASSERT_TRUE(dao->MoveTaskToDustbin(c.IdText(), true));
    DownloadTaskDTO binned;
    ASSERT_TRUE(dao->GetTaskById(c.IdText(), &binned));
    EXPECT_EQ(binned.state, kTaskPaused);
    EXPECT_EQ(binned.GetCategory(), "dustbin");
    EXPECT_EQ(dao->GetAllTasks().front().id, c.id);
    EXPECT_EQ(dao->GetTasksByCategory(kCategoryDustbin).size(), 1u);
    ASSERT_TRUE(dao->RestoreTask(c.IdText(), true));
    EXPECT_EQ(dao->GetAllTasks().back().id, c.id);
    EXPECT_TRUE(dao->IsOnRefreshList(c.id));
    DownloadTaskDTO restored;
    ASSERT_TRUE(WaitForState(c.id, kTaskFinished, &restored));
    EXPECT_EQ(restored.GetCategory(), "dl_default");
}

TEST_F(TaskStoreTest, AReplacedTaskGivesItsNameToTheNewOneAndARefusedOneLosesNoRecord) {
    const std::string bytes = Serve("store-r.txt", 1000);
    DownloadTaskDTO old = Record(Online().Url("http", "/files/store-r.txt"), "r.txt");
    ASSERT_TRUE(dao->AddTask(&old, true));
    ASSERT_TRUE(WaitForState(old.id, kTaskFinished));
    // Accepted: the new download takes the old file's name, not "r(1).txt".
    DownloadTaskDTO fresh = Record(old.GetUrl(), "r.txt");
    ASSERT_TRUE(dao->ReplaceTask(old.IdText(), &fresh, true));
    EXPECT_NE(fresh.id, old.id);
    // With no record to fill, GetTaskById just answers whether the id is stored.
    EXPECT_FALSE(dao->GetTaskById(old.IdText(), nullptr));
    ASSERT_TRUE(WaitForState(fresh.id, kTaskFinished));
    EXPECT_EQ(ReadAll(m_folder + "r.txt"), bytes);
    EXPECT_FALSE(HFile::IsPathExist(m_folder + "r(1).txt"));
    // Refused by the store (a name that leaves its folder): nothing changes.
    DownloadTaskDTO badName = Record(old.GetUrl(), "../r.txt");
    EXPECT_FALSE(dao->ReplaceTask(fresh.IdText(), &badName, true));
    EXPECT_TRUE(dao->GetTaskById(fresh.IdText(), nullptr));
    EXPECT_EQ(ReadAll(m_folder + "r.txt"), bytes);
    // Refused by the engine (an address it will not start): the old record
    // stays in the store and in the list file.
    DownloadTaskDTO badAddress = Record("ftp://dl.example/r.txt", "r.txt");
    EXPECT_FALSE(dao->ReplaceTask(fresh.IdText(), &badAddress, true));
    // The new task must not remain beside the old one after the engine's refusal, so the store is
    // checked for exactly one record and for its id.
    ASSERT_EQ(dao->GetAllTasks().size(), 1u);
    EXPECT_EQ(dao->GetAllTasks().front().id, fresh.id);
    EXPECT_NE(ReadAll(dao->TaskListPath()).find("filename=\"r.txt\""), std::string::npos);
    // An unknown task is no replacement.
    DownloadTaskDTO other = Record(old.GetUrl(), "o.txt");
    EXPECT_FALSE(dao->ReplaceTask("999999999", &other, true));
}

TEST_F(TaskStoreTest, TheQueryLeavesALoadedPackageWhereKeldoHSPutIt) {
    Serve("store-p.kpg", 2000);
    DownloadTaskDTO r = Record(Online().Url("http", "/files/store-p.kpg"), "p.kpg");
    ASSERT_TRUE(dao->AddTask(&r, true));
    ASSERT_TRUE(WaitForState(r.id, kTaskFinished));
    // These three attributes imitate a package that was loaded into the library and renamed on the
    // way: the store now says "p_1.kpg" while the engine still knows the download as "p.kpg".
    dao->SetTaskAttribute(r.id, "libloadstate", "0");
    dao->SetTaskAttribute(r.id, "filename", "p_1.kpg");
    dao->SetTaskAttribute(r.id, "path", "/keldo/libraries/");
    DownloadTaskDTO stored;
    ASSERT_TRUE(dao->GetTaskById(r.IdText(), &stored));
    ASSERT_TRUE(dao->QueryTask(&stored));
    EXPECT_EQ(stored.GetFileName(), "p_1.kpg");
    EXPECT_EQ(stored.GetPath(), "/keldo/libraries/");
    // Another finished task takes the engine's name and folder.
    stored.SetAttribute("libloadstate", "-1");
    // Only the caller's record was changed to "-1"; the store still holds "0". The query therefore
    // decides by the record it is handed, and the engine's name replaces "p_1.kpg".
    ASSERT_TRUE(dao->QueryTask(&stored));
    EXPECT_EQ(stored.GetFileName(), "p.kpg");
}

// The list mixes finished tasks (1, 3, 5) with unfinished ones (2, 4), so a sort of one tab can be
// seen to leave the other's places alone. The second entry with id 2 is dropped and the first one
// keeps its place. Only task 2, in state 1, joins the refresh list; task 4 is paused.
TEST_F(TaskStoreTest, TheFileLoadsFirstIdsOnceAndSortsWithinATab) {
    dao->SaveTaskList(false);
    EXPECT_EQ(ReadAll(dao->TaskListPath()), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root></root>");
    WriteAll(dao->TaskListPath(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root>"
             "<task id=\"1\" filename=\"c.zip\" state=\"4\" category=\"dl_done\" filesize=\"300\" addtasktime=\"10\"/>"
             "<task id=\"2\" filename=\"x.bin\" state=\"1\" category=\"dl_default\" filesize=\"5\" addtasktime=\"11\"/>"
             "<task id=\"3\" filename=\"a.zip\" state=\"4\" category=\"dl_default\" filesize=\"100\" addtasktime=\"12\"/>"
             "<task id=\"2\" filename=\"again.bin\" state=\"0\"/>"
             "<task id=\"4\" filename=\"p.bin\" state=\"2\" category=\"dl_default\" addtasktime=\"13\"/>"
             "<task id=\"5\" filename=\"b.zip\" state=\"4\" category=\"dl_done\" filesize=\"200\" addtasktime=\"14\"/>"
             "</root>");
    ASSERT_TRUE(dao->LoadTaskList());
    auto ids = [&] {
        std::string text;
        for (const DownloadTaskDTO& t : dao->GetAllTasks()) text += std::to_string(t.id);
        return text;
    };
    EXPECT_EQ(ids(), "12345");
    // Task 3 was finished in the downloading list: it loads as finished.
    EXPECT_EQ(dao->GetTasksByCategory(kCategoryFinished).size(), 3u);
    EXPECT_TRUE(dao->IsOnRefreshList(2));
    EXPECT_FALSE(dao->IsOnRefreshList(4));
    EXPECT_EQ(dao->RefreshListSize(), 1u);
    // By size in the finished tab: 3, 5, 1 at the places of the finished tasks.
    EXPECT_TRUE(dao->SortTasks(2, "downloadfinishedbtn"));
    EXPECT_EQ(ids(), "32541");
    // By name the order is a.zip, b.zip, c.zip, again tasks 3, 5, 1, so nothing moves.
    EXPECT_TRUE(dao->SortTasks(1, "downloadfinishedbtn"));
    EXPECT_EQ(ids(), "32541");
    // Key 0 is the time of adding, newest first: tasks 5 (14), 3 (12) and 1 (10) take places one,
    // three and five, while 2 and 4 stay put.
    EXPECT_TRUE(dao->SortTasks(0, "downloadfinishedbtn"));
    EXPECT_EQ(ids(), "52341");
    // The same key in the other tab swaps 2 (11) and 4 (13) within places two and four. An unknown
    // tab is accepted below, but a sort key of 3 is refused.
    EXPECT_TRUE(dao->SortTasks(0, "downloadingbtn"));
    EXPECT_EQ(ids(), "54321");
    EXPECT_TRUE(dao->SortTasks(1, "anothertab"));
    EXPECT_FALSE(dao->SortTasks(3, "downloadingbtn"));
    // The refresh list still points at task 2, wherever it stands now.
    EXPECT_TRUE(dao->IsOnRefreshList(2));

    // A list cut off in the middle of a tag must fail to load and yet not be lost: it is set aside
    // under a name with a varying ending, hence the search by prefix.
    WriteAll(dao->TaskListPath(), "<root><task id=\"1\"");
    EXPECT_FALSE(dao->LoadTaskList());
    bool kept = false;
    for (const auto& e : fs::directory_iterator(fs::path(dao->TaskListPath()).parent_path()))
        kept = kept || e.path().filename().string().rfind("keldowisptask.xml.broken-", 0) == 0;
    EXPECT_TRUE(kept);
}

TEST_F(TaskStoreTest, TheCycleDropsWhatNeedsNoMoreLooksAndKeepsRetryableFailures) {
    std::atomic<int> refreshes{0};
    plat::MessageWindow window;
    ASSERT_TRUE(window.Create(u"WispStoreDouble", u"", [&](const plat::WindowMessage& m) -> int64_t {
        if (m.msg == WISP_MSG_TASKS_REFRESHED) ++refreshes;
        // The restart message carries a task id block, which the receiver has to take even though
        // the id is not wanted here. This window restarts nothing, so the retryable failure stays
        // failed.
        if (m.msg == WISP_MSG_RESTART_TASK) wisp::TakeTaskIdBlock(m.wParam, nullptr);
        return 0;
    }));
    dao->SetMainWindow(window.Handle());
    // Nothing to refresh: no file written, no message.
    dao->SaveTaskList(false);
    struct stat before {};
    stat(dao->TaskListPath().c_str(), &before);
    EXPECT_FALSE(dao->RunRefreshCycle());
    struct stat after {};
    stat(dao->TaskListPath().c_str(), &after);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(refreshes.load(), 0);

    // A connection refused: retryable, kept. A 404 and a cloud backup's
    // failure: dropped at once.
    DownloadTaskDTO refused = Record("http://127.0.0.1:1/x.bin", "x.bin");
    DownloadTaskDTO missing = Record(Online().Url("http", "/files/no-such-file"), "y.bin");
    // Fails in the same way as the first task and differs only in the page it came from, so that
    // alone explains why it is dropped and the first is kept.
    DownloadTaskDTO cloud = Record("http://127.0.0.1:1/z.bin", "z.bin");
    cloud.SetFromPage("cloudbackup");
    for (DownloadTaskDTO* r : {&refused, &missing, &cloud}) ASSERT_TRUE(dao->AddTask(r, false));
    for (DownloadTaskDTO* r : {&refused, &missing, &cloud}) ASSERT_TRUE(WaitForState(r->id, kTaskFailed));
    // One more cycle after all three have failed, so the refresh list is checked once the store
    // has looked at each failure.
    dao->RunRefreshCycle();
    EXPECT_TRUE(dao->IsOnRefreshList(refused.id));
    EXPECT_FALSE(dao->IsOnRefreshList(missing.id));
    EXPECT_FALSE(dao->IsOnRefreshList(cloud.id));
    DownloadTaskDTO seen;
    ASSERT_TRUE(dao->GetTaskById(missing.IdText(), &seen));
    EXPECT_EQ(seen.error, 404);
    EXPECT_TRUE(Eventually([&] { return refreshes.load() > 0; }));
    // While the kept failure waits for its retry the cycles change nothing:
    // the file is not written (and synced) again each second; one that went
    // missing meanwhile is.
    struct stat settled {};
    ASSERT_EQ(stat(dao->TaskListPath().c_str(), &settled), 0);
    EXPECT_TRUE(dao->RunRefreshCycle());
    struct stat unchanged {};
    ASSERT_EQ(stat(dao->TaskListPath().c_str(), &unchanged), 0);
    // The inode is compared besides the time, since a file written anew and moved into place would
    // have another one.
    EXPECT_EQ(settled.st_ino, unchanged.st_ino);
    EXPECT_EQ(settled.st_mtim.tv_sec, unchanged.st_mtim.tv_sec);
    EXPECT_EQ(settled.st_mtim.tv_nsec, unchanged.st_mtim.tv_nsec);
    fs::remove(dao->TaskListPath());
    EXPECT_TRUE(dao->RunRefreshCycle());
    EXPECT_NE(ReadAll(dao->TaskListPath()).find("filename=\"x.bin\""), std::string::npos);
}

TEST_F(TaskStoreTest, ABrokenArchiveFailsAndAPartStaysFinished) {
    // The four bytes are the signature of a zip entry, so the file looks like an archive at its
    // start, but the 100 letters after it are no valid content. The length 4 is given explicitly.
    WriteAll(Online().FilesDir() + "/store-broken.zip", std::string("PK\x03\x04", 4) + std::string(100, 'x'));
    DownloadTaskDTO broken = Record(Online().Url("http", "/files/store-broken.zip"), "manual.zip");
    DownloadTaskDTO part = Record(Online().Url("http", "/files/store-broken.zip"), "manual.part2.zip");
    ASSERT_TRUE(dao->AddTask(&broken, false));
    ASSERT_TRUE(dao->AddTask(&part, false));
    DownloadTaskDTO failed;
    ASSERT_TRUE(WaitForState(broken.id, kTaskFailed, &failed));
    EXPECT_EQ(failed.error, kErrorFileNotOpened);
    DownloadTaskDTO split;
    // Waits for the error and not for the state: the part may already show as finished before the
    // archive check has set its verdict. Both tasks hold the same bytes, so only ".part2" in the
    // name makes the difference.
    ASSERT_TRUE(Eventually([&] {
        dao->RunRefreshCycle();
        return dao->GetTaskById(part.IdText(), &split) && split.error == kErrorSplitArchive;
    }));
    EXPECT_EQ(split.state, kTaskFinished);
    // Judged: neither is looked at again.
    dao->RunRefreshCycle();
    EXPECT_FALSE(dao->IsOnRefreshList(broken.id));
    EXPECT_FALSE(dao->IsOnRefreshList(part.id));
}

}  // namespace
