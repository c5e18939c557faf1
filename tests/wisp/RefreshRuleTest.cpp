// The refresh thread's rules without the engine: the retry rule's pauses
// and marks under the tick seam, the split-archive names, and the check of
// finished files (archives that do not open, the 2 GiB limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/MessageWindow.h"
#include "platform/ZipFile.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "wisp/WispTestRoot.h"

namespace {

// A window that takes the restart blocks posted to it.
class RestartWindow {
public:
    RestartWindow() {
        m_window.Create(u"WispRestartDouble", u"", [this](const plat::WindowMessage& m) -> int64_t {
            int64_t id = 0;
            if (m.msg == WISP_MSG_RESTART_TASK && wisp::TakeTaskIdBlock(m.wParam, &id)) {
                m_lastId = id;
                ++m_posts;
            }
            return 0;
        });
    }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    int Posts() const { return m_posts; }
    int64_t LastId() const { return m_lastId; }

private:
    std::atomic<int> m_posts{0};
    std::atomic<int64_t> m_lastId{0};
    plat::MessageWindow m_window;
};

class RetryRuleTest : public ::testing::Test {
protected:
    // The pauses are tried to the millisecond: the clock moves by the
    // test's steps only.
    void SetUp() override {
        wisptest::TestRoot::Get();
        wisp::FreezeTickCount(true);
        record.id = 31;
        record.state = kTaskFailed;
        record.error = 1;
    }
    void TearDown() override { wisp::FreezeTickCount(false); }
    // One cycle's look at the failed task.
    bool Apply() {
        bool givenUp = false;
        dao->ApplyRetryRule(&record, window.Handle(), &givenUp);
        return givenUp;
    }
    void WaitForPosts(int count) { EXPECT_TRUE(Eventually([&] { return window.Posts() == count; })) << window.Posts(); }

    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    RestartWindow window;
    DownloadTaskDTO record;
};

TEST_F(RetryRuleTest, TheFirstRestartComesAfterThreeMinutes) {
    Apply();
    EXPECT_NE(record.failureTime, 0u);
    EXPECT_EQ(record.retryCount, 0);
    wisp::AdvanceTickCount(179000);
    EXPECT_FALSE(Apply());
    EXPECT_FALSE(record.retryPending);
    wisp::AdvanceTickCount(1000);
    EXPECT_FALSE(Apply());
    WaitForPosts(1);
    EXPECT_EQ(window.LastId(), 31);
    EXPECT_EQ(record.retryCount, 1);
    EXPECT_TRUE(record.retryPending);
    // Pending and not seen waiting again: nothing more.
    wisp::AdvanceTickCount(600000);
    Apply();
    EXPECT_EQ(record.retryCount, 1);
}

TEST_F(RetryRuleTest, AFailureAfterTheRestartWaitsLongerAndDownloadingAgainStartsOver) {
    Apply();
    wisp::AdvanceTickCount(180000);
    Apply();
    WaitForPosts(1);
    // The main window saw it waiting, then it failed again.
    record.restartSeen = true;
    Apply();
    EXPECT_FALSE(record.retryPending);
    const uint64_t failedAgain = record.failureTime;
    EXPECT_EQ(DownloadTaskDao::GetRetryGap(record), 270000u);
    wisp::AdvanceTickCount(269999);
    Apply();
    EXPECT_EQ(window.Posts(), 1);
    wisp::AdvanceTickCount(1);
    Apply();
    WaitForPosts(2);
    EXPECT_EQ(record.retryCount, 2);
    EXPECT_GT(record.failureTime, 0u);
    EXPECT_EQ(record.failureTime, failedAgain);
    // This time it was seen downloading before it failed: a new series.
    record.restartSeen = true;
    record.downloadingAgain = true;
    Apply();
    EXPECT_EQ(record.retryCount, 0);
    EXPECT_EQ(DownloadTaskDao::GetRetryGap(record), 180000u);
}

TEST_F(RetryRuleTest, TheGapsGrowToTwentyMinutesAndThe81stRestartEndsTheSeries) {
    const std::pair<int, uint64_t> gaps[] = {{0, 180000}, {1, 270000}, {2, 540000}, {3, 810000},
                                              {4, 1080000}, {5, 1200000}, {60, 1200000}};
    record.failureTime = 1;
    for (const auto& g : gaps) {
        record.retryCount = g.first;
        EXPECT_EQ(DownloadTaskDao::GetRetryGap(record), g.second) << g.first;
    }
    record.failureTime = 0;
    EXPECT_EQ(DownloadTaskDao::GetRetryGap(record), 0u);

    record.failureTime = wisp::GetTickCount();
    record.retryCount = 80;
    wisp::AdvanceTickCount(1200000);
    EXPECT_TRUE(Apply());
    // Still posted; then the series is over.
    WaitForPosts(1);
    EXPECT_EQ(record.retryCount, 0);
    EXPECT_EQ(record.failureTime, 0u);
    EXPECT_FALSE(record.retryPending);
}

TEST_F(RetryRuleTest, WithoutAWindowNothingIsRestartedAndABlockNoOneTakesIsFreed) {
    bool givenUp = false;
    record.failureTime = 1;
    dao->ApplyRetryRule(&record, 0, &givenUp);
    EXPECT_EQ(record.retryCount, 0);
    const size_t before = wisp::PendingTaskIdBlocks();
    // A window that is gone: the post fails and the block goes back.
    plat::WindowHandle gone = 0;
    {
        RestartWindow soon;
        gone = soon.Handle();
    }
    dao->ApplyRetryRule(&record, gone, &givenUp);
    EXPECT_EQ(record.retryCount, 1);
    EXPECT_EQ(wisp::PendingTaskIdBlocks(), before);
    // A number no block of this process has is refused.
    int64_t id = 0;
    EXPECT_FALSE(wisp::TakeTaskIdBlock(0x1000, &id));
}

TEST(SplitArchiveTest, PartsOfASplitArchiveByTheirNames) {
    const std::pair<const char*, bool> cases[] = {
        {"setup.part1.zip", true},    {"setup.part.zip", true},        {"setup.part2(1).zip", true},
        {"Setup.PART12.ZIP", true},   {" manual.part3.zip ", true},    {"setup.zip", false},
        {"report_partner.zip", false}, {"setup.part1.rar", false},    {"setup.part(1).zip", false},
        {"setup.part2(x).zip", false}, {"part", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadTaskDao::CheckZipFile(c.first), c.second) << c.first;
}

class FinishedFileTest : public ::testing::Test {
protected:
    void SetUp() override { wisptest::TestRoot::Get(); }
    DownloadTaskDTO Finished(const std::string& name, uint64_t size) {
        DownloadTaskDTO r;
        r.SetPath(m_dir.Path());
        r.SetFileName(name);
        r.state = kTaskFinished;
        r.filesize = size;
        return r;
    }
    void Write(const std::string& name, const std::string& bytes) { WriteAll(m_dir / name, bytes); }
    static void WriteAll(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    TempDir m_dir;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
};

TEST_F(FinishedFileTest, ArchivesMustOpenOthersNeedOnlyExist) {
    EXPECT_FALSE(dao->CheckFinishedFile(Finished("gone.kpg", 10)));
    Write("doc.pdf", "%PDF");
    EXPECT_TRUE(dao->CheckFinishedFile(Finished("doc.pdf", 4)));
    // No local header: not taken for an archive.
    Write("manual.zip", "not a zip");
    EXPECT_TRUE(dao->CheckFinishedFile(Finished("manual.zip", 9)));
    Write("broken.ZIP", std::string("PK\x03\x04", 4) + "cut short");
    EXPECT_FALSE(dao->CheckFinishedFile(Finished("broken.ZIP", 13)));
    ZipFile zip;
    ASSERT_TRUE(zip.Create(m_dir / "whole.zip"));
    zip.AddData("a.kpg", "package");
    ASSERT_TRUE(zip.Close());
    EXPECT_TRUE(dao->CheckFinishedFile(Finished("whole.zip", 100)));
}

TEST_F(FinishedFileTest, FilesAbove2GiBAreNotOpened) {
    // A sparse file with a local header and nothing after it.
    const std::string path = m_dir / "big.zip";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "PK\x03\x04", 4), 4);
    ASSERT_EQ(ftruncate(fd, 0x80000000LL), 0);
    close(fd);
    EXPECT_FALSE(dao->CheckFinishedFile(Finished("big.zip", 0x80000000ULL)));
    EXPECT_TRUE(dao->CheckFinishedFile(Finished("big.zip", 0x80000001ULL)));
}

}  // namespace
