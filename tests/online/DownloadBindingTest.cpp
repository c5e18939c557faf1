// The shell's side of the download engine binding: the engine loaded from a
// program folder, and every operation with the engine missing, with only
// some of its entries (a test engine) and with the real engine driving
// module tasks against the online-service double. Each suite runs in a
// process of its own: the process keeps the first engine it holds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "online/OnlineDouble.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"

// Named: the folder's tests are built as one unit.
namespace download_binding_test {

namespace fs = std::filesystem;

// Puts DownloadUtils through three situations: no engine, an engine with some entries missing, and
// the real engine. InitLibFromDLL comes first in each, since the other calls go to the engine it
// loaded. A task then lives in a DownloadTaskBlock: SkinBlock fills it, AddTask puts the id into
// it, and the later calls find the task by that block. QueryTask writes state and sizes back into
// it, which is what PollUntilEnded watches. Tests of the real engine share one program folder but
// have their own double and target folder.
const std::string kBin = std::string(KELDO_BIN_DIR) + "/";
const std::string kPartialEngineDir = std::string(KELDO_PARTIAL_DIR) + "download/";

// The state the callers wait for: finished or failed.
bool Ended(const DownloadTaskBlock& block) {
    // 4 is finished and 5 is failed. Paused (2) and cancelled (3) do not count as ended, so a wait
    // on such a task runs to its limit.
    return block.nState == 4 || block.nState == 5;
}

// The callers' wait: a query every 500 ms until the task has ended, within
// a generous limit.
bool PollUntilEnded(DownloadTaskBlock& block) {
    // The steady clock keeps the limit right when the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        // A query that fails is tried again rather than ending the wait. On success the block
        // holds the last answer, so callers read nState, sizes and error text straight from it.
        if (DownloadUtils::QueryTask(&block) && Ended(block)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

// Builds a block ready for AddTask, with task id 0 until the engine gives one. With the name left
// empty, the saved file is named after the last part of the URL, as the blue.zip test shows.
DownloadTaskBlock SkinBlock(int module, const std::string& url, const std::string& folder,
                            const std::string& name = std::string()) {
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, module, 0);
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, url);
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, folder);
    DownloadUtils::SetBlockText(block.szFileName, sizeof block.szFileName, name);
    block.nFlag1 = 1;
    return block;
}

TEST(DownloadBindingMissingTest, WithoutTheEngineEveryOperationGivesItsDefaultAndItsLine) {
    TempDir folder;
    LogCapture log;
    // The folder is still empty here, so the missing file has to be noticed before any load is
    // tried.
    EXPECT_FALSE(DownloadUtils::InitLibFromDLL(folder.Slash()));
    EXPECT_EQ(log.Count("The Download Dll is not exist![" + folder.Slash() + "]"), 1u);
    // Nothing was tried: no loader reason follows.
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();

    // A file that is no library: tried, and refused.
    {
        std::ofstream(folder / "libDownload.so") << "not a library";
    }
    EXPECT_FALSE(DownloadUtils::InitLibFromDLL(folder.Slash()));
    EXPECT_EQ(log.Count("The download dll load fail![" + folder.Slash() + "]"), 1u);

    DownloadTaskBlock block;
    // The id 9 is a marker: the last check of this test reads it again to show that none of the
    // refused calls wrote to the block.
    DownloadUtils::InitBlock(block, 2, 9);
    const size_t before = log.Lines().size();
    // An empty module name gives -1 without a log line, even with no engine. The line count taken
    // just before proves the silence, while the same call with a name does log.
    EXPECT_EQ(DownloadUtils::AddModule(""), -1);
    EXPECT_EQ(log.Lines().size(), before);

    struct Row {
        const char* what;
        std::function<bool()> call;
        const char* line;
    };
    // The two texts differ only in one or two spaces before "is". They are compared exactly, so a
    // change to the spacing of the log text breaks the rows that use it.
    const char* const kOne = "Download dll is null, LastError is [";
    const char* const kTwo = "Download dll  is null, LastError is [";
    const DownloadUserConfig config{};
    // Each row pairs a call with the log line it must cause. Calls that return nothing answer
    // true, so for them only the log line is tested.
    const std::vector<Row> rows = {
        {"AddModule", [] { return DownloadUtils::AddModule("skin") == -1; }, kTwo},
        {"InitDownloadParam", [] { DownloadUtils::InitDownloadParam("a", "b", "c"); return true; }, kTwo},
        {"SetUserConfig", [&] { DownloadUtils::SetUserConfig(config); return true; }, kTwo},
        {"AddTask", [&] { return !DownloadUtils::AddTask(&block); }, kOne},
        {"QueryTask", [&] { return !DownloadUtils::QueryTask(&block); }, kOne},
        {"StartTask", [&] { return !DownloadUtils::StartTask(&block); }, kOne},
        {"PauseTask", [&] { return !DownloadUtils::PauseTask(&block); }, kOne},
        {"CancelTask", [&] { return !DownloadUtils::CancelTask(&block); }, kOne},
        {"DeleteTask", [&] { return !DownloadUtils::DeleteTask(&block); }, kOne},
        {"DeleteTaskExceptFile", [&] { return !DownloadUtils::DeleteTaskExceptFile(&block); }, kOne},
        {"SetErrRetryTimes", [&] { return !DownloadUtils::SetErrRetryTimes(&block, 3); }, kOne},
        {"IsEngineer", [] { return !DownloadUtils::IsEngineer(); }, kOne},
    };
    for (const Row& row : rows) {
        // A fresh capture for each row makes the count of one line belong to that call alone.
        LogCapture one;
        EXPECT_TRUE(row.call()) << row.what;
        ASSERT_EQ(one.Lines().size(), 1u) << row.what << ": " << one.Text();
        EXPECT_NE(one.Text().find(row.line), std::string::npos) << row.what << ": " << one.Text();
        EXPECT_NE(one.Text().find("Error"), std::string::npos) << row.what;
    }
    LogCapture post;
    char* reply = nullptr;
    const char* head = nullptr;
    int length = 0, status = 0;
    // Unlike the operations in the table, the direct post fails without a log line.
    EXPECT_FALSE(DownloadUtils::UrlDirectPostData("http://127.0.0.1:1/", "a", 1, &reply, &length, &head, &status));
    EXPECT_EQ(post.Text(), "");
    EXPECT_EQ(block.llTaskId, 9);
}

TEST(DownloadBindingPartialTest, AMissingEntryGivesTheDefaultAndALineNamingIt) {
    LogCapture log;
    ASSERT_TRUE(DownloadUtils::InitLibFromDLL(kPartialEngineDir));
    EXPECT_TRUE(log.Contains("InitLibFromDLL:Success, LastError is [" + kPartialEngineDir + "]"));
    // RTLD_NOLOAD gives the handle of the library that is already in the process instead of
    // loading it. The function found this way therefore reports what the binding's own engine
    // received.
    auto params = reinterpret_cast<const char* (*)()>(
        dlsym(dlopen((kPartialEngineDir + "libDownload.so").c_str(), RTLD_NOW | RTLD_NOLOAD), "PartialDownloadParams"));
    ASSERT_NE(params, nullptr);

    // Present entries are called; an empty text arrives as a null pointer.
    EXPECT_EQ(DownloadUtils::AddModule("skin"), 5);
    DownloadUtils::InitDownloadParam("/prog/", "", "/prog/skins/");
    // The empty second text shows as (null) while the other two arrive in brackets. The next call
    // turns this round, so each of the three positions is seen both empty and filled.
    EXPECT_STREQ(params(), "[/prog/] (null) [/prog/skins/]");
    DownloadUtils::InitDownloadParam("", "b", "");
    EXPECT_STREQ(params(), "(null) [b] (null)");
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, 5, 0);
    EXPECT_TRUE(DownloadUtils::AddTask(&block));
    // The test engine wrote 77 into the block, which shows that the entry works on the caller's
    // block and that the id gets back.
    EXPECT_EQ(block.llTaskId, 77);

    struct Row {
        const char* line;
        std::function<bool()> call;
    };
    const DownloadUserConfig config{};
    // The lines name the entry that was looked up, which need not be the name of the DownloadUtils
    // method: QueryTask asks for Download_QueryTask. The IsEngineer line has no brackets round the
    // name, unlike the others.
    const std::vector<Row> rows = {
        {"GetProcAddress [SetUserConfig] failed, LastError is [", [&] { DownloadUtils::SetUserConfig(config); return true; }},
        {"GetProcAddress IsEngineer failed, LastError is [", [] { return !DownloadUtils::IsEngineer(); }},
        {"GetProcAddress [Download_QueryTask] failed, LastError is [", [&] { return !DownloadUtils::QueryTask(&block); }},
        {"GetProcAddress [Download_StartTask] failed, LastError is [", [&] { return !DownloadUtils::StartTask(&block); }},
        {"GetProcAddress [Download_PauseTask] failed, LastError is [", [&] { return !DownloadUtils::PauseTask(&block); }},
        {"GetProcAddress [Download_CancelTask] failed, LastError is [", [&] { return !DownloadUtils::CancelTask(&block); }},
        {"GetProcAddress [Download_DeleteTask] failed, LastError is [", [&] { return !DownloadUtils::DeleteTask(&block); }},
        {"GetProcAddress [Download_DeleteTaskExceptFile] failed, LastError is [",
         [&] { return !DownloadUtils::DeleteTaskExceptFile(&block); }},
        {"GetProcAddress [Download_SetErrRetryTimes] failed, LastError is [",
         [&] { return !DownloadUtils::SetErrRetryTimes(&block, 1); }},
    };
    for (const Row& row : rows) {
        LogCapture one;
        EXPECT_TRUE(row.call()) << row.line;
        ASSERT_EQ(one.Lines().size(), 1u) << row.line << ": " << one.Text();
        EXPECT_NE(one.Text().find(row.line), std::string::npos) << one.Text();
        // A missing entry is reported with "Info" in the line, though the call itself gives its
        // default just as it does without an engine.
        EXPECT_NE(one.Text().find("Info"), std::string::npos) << one.Text();
    }
    LogCapture post;
    char* reply = nullptr;
    int length = 0;
    // Here the head and status pointers are null as well; the call must still return false
    // quietly.
    EXPECT_FALSE(DownloadUtils::UrlDirectPostData("http://127.0.0.1:1/", "a", 1, &reply, &length, nullptr, nullptr));
    EXPECT_EQ(post.Text(), "");
}

// The real engine, loaded from a folder of the test (a copy of it), set up
// as the shell sets it up.
class DownloadBindingTest : public ::testing::Test {
protected:
    // Runs once for the suite, because the process keeps the first engine it holds. The library
    // has to be copied before InitLibFromDLL looks for it, and InitDownloadParam needs the loaded
    // engine.
    static void SetUpTestSuite() {
        s_folder = new TempDir;
        fs::copy_file(kBin + "libDownload.so", *s_folder / "libDownload.so");
        fs::create_directories(*s_folder / "skins");
        LogCapture log;
        ASSERT_TRUE(DownloadUtils::InitLibFromDLL(s_folder->Slash()));
        EXPECT_TRUE(log.Contains("InitLibFromDLL:Success, LastError is [" + s_folder->Slash() + "]"));
        // The second text is the skins folder without a closing slash, the third the same folder
        // with one.
        DownloadUtils::InitDownloadParam(s_folder->Slash(), s_folder->Slash() + "skins", s_folder->Slash() + "skins/");
    }
    // GoogleTest makes a new fixture object for each test, so the double and the target folder
    // start empty every time, while s_folder and the engine carry over.
    void SetUp() override { ASSERT_TRUE(double_.Ready()); }
    // Puts the bytes where the double serves them and returns their address. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before the URL is
    // used. Using a name again replaces the earlier content.
    std::string Files(const std::string& name, const std::string& bytes) const {
        std::ofstream(double_.FilesDir() + "/" + name, std::ios::binary) << bytes;
        return double_.Url("http", "/files/" + name);
    }

    static inline TempDir* s_folder = nullptr;
    OnlineDouble double_;
    TempDir target_;
};

TEST_F(DownloadBindingTest, ASkinTaskRunsToItsFileWhichOutlivesTheTaskDeletedWithoutIt) {
    const int module = DownloadUtils::AddModule("skin");
    ASSERT_GT(module, 0);
    // Adding a module under a name already known gives the same number again, so callers need not
    // remember it.
    EXPECT_EQ(DownloadUtils::AddModule("skin"), module);
    // 300000 bytes is also the total size expected in the block after the download.
    const std::string bytes(300000, 's');
    DownloadTaskBlock kept = SkinBlock(module, Files("blue.zip", bytes), target_.Path());
    ASSERT_TRUE(DownloadUtils::AddTask(&kept));
    EXPECT_GT(kept.llTaskId, 0);
    EXPECT_TRUE(DownloadUtils::SetErrRetryTimes(&kept, 1));
    ASSERT_TRUE(DownloadUtils::StartTask(&kept));
    ASSERT_TRUE(PollUntilEnded(kept));
    EXPECT_EQ(kept.nState, 4) << kept.szErrorText;
    EXPECT_EQ(kept.llTotalSize, 300000);
    // The queries made while polling rewrite the block, yet the caller's flag has to survive them.
    EXPECT_EQ(kept.nFlag1, 1);
    const std::string saved = DownloadUtils::SavedPath(kept);
    EXPECT_EQ(saved, target_ / "blue.zip");
    EXPECT_EQ(ReadAll(saved), bytes);

    // The second task of the same file name gets a name of its own.
    DownloadTaskBlock other = SkinBlock(module, Files("blue.zip", "second"), target_.Path());
    // Both tasks save to the same folder, and the first one's blue.zip is still there when this
    // one starts.
    ASSERT_TRUE(DownloadUtils::AddTask(&other));
    ASSERT_TRUE(DownloadUtils::StartTask(&other));
    ASSERT_TRUE(PollUntilEnded(other));
    ASSERT_EQ(other.nState, 4);
    const std::string otherFile = DownloadUtils::SavedPath(other);
    EXPECT_NE(otherFile, saved);

    // Drops the task but leaves its file: the query fails afterwards, while the saved bytes can
    // still be read.
    EXPECT_TRUE(DownloadUtils::DeleteTaskExceptFile(&kept));
    EXPECT_FALSE(DownloadUtils::QueryTask(&kept));
    EXPECT_EQ(ReadAll(saved), bytes);
    // The plain delete takes the finished file along with the task, in contrast to the call above.
    EXPECT_TRUE(DownloadUtils::DeleteTask(&other));
    EXPECT_FALSE(DownloadUtils::QueryTask(&other));
    EXPECT_FALSE(fs::exists(otherFile));
}

TEST_F(DownloadBindingTest, AFailingAddressEndsInStateFiveWithItsReason) {
    const int module = DownloadUtils::AddModule("skin");
    // The file name is given here because the address ends in 404, and the check below needs to
    // know which file must not appear.
    DownloadTaskBlock block = SkinBlock(module, double_.Url("http", "/status/404"), target_.Path(), "gone.zip");
    ASSERT_TRUE(DownloadUtils::AddTask(&block));
    EXPECT_TRUE(DownloadUtils::SetErrRetryTimes(&block, 1));
    ASSERT_TRUE(DownloadUtils::StartTask(&block));
    ASSERT_TRUE(PollUntilEnded(block));
    EXPECT_EQ(block.nState, 5);
    // Only the presence of a reason is checked, so its wording is free to change.
    EXPECT_NE(std::string(block.szErrorText), "");
    EXPECT_FALSE(fs::exists(target_ / "gone.zip"));
    EXPECT_TRUE(DownloadUtils::DeleteTask(&block));
}

TEST_F(DownloadBindingTest, APausedTaskGoesOnAndACancelledOneLosesItsPart) {
    const int module = DownloadUtils::AddModule("packagedownload");
    // 20 KB a second: long enough to stop it on the way.
    const std::string url = Files("slow.kpg", std::string(400000, 'p')) + "?rate=20000";
    // At 20000 bytes a second the 400000 bytes take about 20 seconds, which leaves time for both
    // the pause and the cancel.
    DownloadTaskBlock block = SkinBlock(module, url, target_.Path());
    block.nFlag1 = 0;
    // The flags are the reverse of what SkinBlock sets, and nFlag2 is read again at the end to
    // show that the queries keep it.
    block.nFlag2 = 1;
    ASSERT_TRUE(DownloadUtils::AddTask(&block));
    ASSERT_TRUE(DownloadUtils::StartTask(&block));
    // Waits for the first bytes, so that the pause meets a transfer that is really under way.
    ASSERT_TRUE(Eventually([&] { return DownloadUtils::QueryTask(&block) && block.llDownloadedSize > 0; }));
    EXPECT_TRUE(DownloadUtils::PauseTask(&block));
    // The state is read through a new query, because the block otherwise still holds what the last
    // query found.
    ASSERT_TRUE(DownloadUtils::QueryTask(&block));
    EXPECT_EQ(block.nState, 2);
    EXPECT_TRUE(DownloadUtils::CancelTask(&block));
    ASSERT_TRUE(DownloadUtils::QueryTask(&block));
    EXPECT_EQ(block.nState, 3);
    EXPECT_FALSE(fs::exists(target_ / "slow.kpg"));
    // The partial file may go a little after CancelTask returns, so its removal is waited for
    // rather than checked at once.
    EXPECT_TRUE(Eventually([&] { return !fs::exists(target_ / "slow.kpg.kdtmp"); }));
    EXPECT_EQ(block.nFlag2, 1);
    EXPECT_TRUE(DownloadUtils::DeleteTask(&block));
}

TEST_F(DownloadBindingTest, SeveralCallersAtOnceEachWithItsOwnBlock) {
    const int module = DownloadUtils::AddModule("pluginmanager");
    const int kCallers = 6;
    std::vector<std::string> urls;
    // Each file has its own length and letter: caller 0 gets 50000 times 'a', caller 5 gets 50005
    // times 'f'. A mixed-up result would show in the size.
    for (int i = 0; i < kCallers; ++i) urls.push_back(Files("part" + std::to_string(i) + ".bin", std::string(static_cast<size_t>(50000 + i), static_cast<char>('a' + i))));
    std::vector<std::thread> callers;
    // -1 stays when a caller gives up before its task ended, -2 means a file of the wrong size,
    // and 4 is success. Each thread writes only its own element, so no lock is needed.
    std::vector<int> states(kCallers, -1);
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            // The block belongs to the thread, since the calls read and write it without any lock
            // here.
            DownloadTaskBlock block = SkinBlock(module, urls[static_cast<size_t>(i)], target_.Path());
            if (!DownloadUtils::AddTask(&block) || !DownloadUtils::SetErrRetryTimes(&block, 3) ||
                !DownloadUtils::StartTask(&block) || !PollUntilEnded(block))
                return;
            states[static_cast<size_t>(i)] = block.nState;
            if (ReadAll(DownloadUtils::SavedPath(block)).size() != static_cast<size_t>(50000 + i))
                states[static_cast<size_t>(i)] = -2;
            DownloadUtils::DeleteTask(&block);
        });
    }
    // All threads must be joined before the states are read and before urls and states go out of
    // scope.
    for (std::thread& t : callers) t.join();
    for (int i = 0; i < kCallers; ++i) EXPECT_EQ(states[static_cast<size_t>(i)], 4) << i;
}

TEST_F(DownloadBindingTest, TheEngineerIsTheConfiguredUserTheSettingNames) {
    // No user has been configured at this point, so there is no name to look for.
    EXPECT_FALSE(DownloadUtils::IsEngineer());
    DownloadUserConfig config{};
    strcpy(config.szUserName, "Erik");
    DownloadUtils::SetUserConfig(config);
    // No settings file: nobody.
    EXPECT_FALSE(DownloadUtils::IsEngineer());
    // The settings file appears only after the engine was set up and asked once, so the answer has
    // to follow the file without a new load.
    fs::create_directories(*s_folder / "appearance");
    // The blanks round erik and the small first letter are deliberate: the configured name is
    // "Erik", so the match must trim the entries and ignore case.
    std::ofstream(*s_folder / "appearance/downloadengine.ini") << "# test\nengineers = anna, erik ,bert\n";
    EXPECT_TRUE(DownloadUtils::IsEngineer());
    // "eri" is only the beginning of an entry, and whole names are needed for a match.
    strcpy(config.szUserName, "eri");
    DownloadUtils::SetUserConfig(config);
    EXPECT_FALSE(DownloadUtils::IsEngineer());
    // An empty list names nobody, even when the user is one the earlier list held.
    std::ofstream(*s_folder / "appearance/downloadengine.ini") << "engineers=\n";
    strcpy(config.szUserName, "erik");
    DownloadUtils::SetUserConfig(config);
    EXPECT_FALSE(DownloadUtils::IsEngineer());
    // The engine is shared by the suite, so the user is cleared again for the tests that follow.
    DownloadUtils::SetUserConfig(DownloadUserConfig{});
}

TEST_F(DownloadBindingTest, ADirectPostGivesTheBodyAndTheEnginesHeadText) {
    char* reply = nullptr;
    const char* head = nullptr;
    int length = 0, status = 0;
    const std::string body = "backup=1&name=x";
    ASSERT_TRUE(DownloadUtils::UrlDirectPostData(double_.Url("http", "/echo/upload"), body.data(),
                                                 static_cast<int>(body.size()), &reply, &length, &head, &status));
    ASSERT_NE(reply, nullptr);
    // The reply is read by its length and not as a terminated string.
    EXPECT_NE(std::string(reply, static_cast<size_t>(length)).find("\"body\": \"backup=1&name=x\""), std::string::npos);
    ASSERT_NE(head, nullptr);
    // rfind with position 0 looks only at the very start, which makes this a "begins with" check.
    EXPECT_EQ(std::string(head).rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(status, 200);
    // The reply buffer goes back through DeleteBuff, which also sets the pointer to null. The
    // check after the refused post relies on that: reply is null before the call and must still be
    // null after it.
    DownloadUtils::DeleteBuff(&reply);
    EXPECT_EQ(reply, nullptr);

    // A refused post: false, and still the head that says why.
    EXPECT_FALSE(DownloadUtils::UrlDirectPostData(double_.Url("http", "/status/503"), "x", 1, &reply, &length, &head,
                                                  &status));
    // The head and status are filled in although the post returned false, so a caller can tell a
    // refusal by the server from other failures.
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(std::string(head).rfind("HTTP/1.1 503", 0), 0u) << head;
    EXPECT_EQ(status, 503);
    EXPECT_EQ(reply, nullptr);
}

}  // namespace download_binding_test
