#include "platform/FileRangeLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <thread>
#include <unistd.h>

#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"
#include "support/TempDir.h"

using plat::RangeLock;

namespace {

// The range the shell and the download assistant lock: 8 x 2^32 bytes from 8 x 2^32.
constexpr uint64_t kOffset = 8ull << 32;
constexpr uint64_t kLength = 8ull << 32;

class FileRangeLockTest : public ::testing::Test {
protected:
    int Open() {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        return fd;
    }
    bool Exclusive(int fd, uint64_t offset = kOffset, uint64_t length = kLength) {
        return plat::LockFileRange(fd, offset, length, RangeLock::kExclusive, false);
    }
    bool LockedByOthers(int fd, RangeLock kind, uint64_t offset = kOffset, uint64_t length = kLength) {
        bool locked = false;
        EXPECT_TRUE(plat::IsFileRangeLockedByOthers(fd, offset, length, kind, &locked));
        return locked;
    }
    // A helper process's attempt at the range, kept while it runs.
    std::string TryInAnotherProcess(PipedChild& child) {
        if (!child.Start({kProcHelper, "rangelock", path, std::to_string(kOffset), std::to_string(kLength)}))
            return "not started";
        return child.ReadLine(60000);
    }

    TempDir dir;
    std::string path = dir / "vell_wisp_file";
};

}  // namespace

TEST_F(FileRangeLockTest, ASecondOpenOfTheFileIsRefusedUntilTheHolderCloses) {
    int holder = Open(), other = Open();
    ASSERT_TRUE(Exclusive(holder));
    // Taken again by the same open: it holds it already.
    EXPECT_TRUE(Exclusive(holder));
    errno = 0;
    EXPECT_FALSE(Exclusive(other));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_FALSE(plat::LockFileRange(other, kOffset, kLength, RangeLock::kShared, false));
    // Any overlap meets it; the bytes beside it are free.
    EXPECT_FALSE(Exclusive(other, kOffset + kLength - 1, 1));
    EXPECT_FALSE(Exclusive(other, 0, 0));
    EXPECT_TRUE(Exclusive(other, 0, kOffset));
    EXPECT_TRUE(Exclusive(other, kOffset + kLength, 1));
    EXPECT_TRUE(LockedByOthers(other, RangeLock::kShared));
    EXPECT_FALSE(LockedByOthers(holder, RangeLock::kExclusive));  // its own never counts

    // A copy of the descriptor shares the lock: closing it frees nothing.
    int copy = dup(holder);
    ASSERT_GE(copy, 0);
    close(copy);
    EXPECT_FALSE(Exclusive(other));
    close(holder);
    EXPECT_TRUE(Exclusive(other));
    EXPECT_TRUE(plat::UnlockFileRange(other, kOffset, kLength));
    EXPECT_TRUE(plat::UnlockFileRange(other, kOffset, kLength));
    int again = Open();
    EXPECT_TRUE(Exclusive(again));
    close(again);
    close(other);
}

TEST_F(FileRangeLockTest, SharedLocksMeetOnlyExclusiveOnes) {
    int a = Open(), b = Open();
    ASSERT_TRUE(plat::LockFileRange(a, kOffset, kLength, RangeLock::kShared, false));
    ASSERT_TRUE(plat::LockFileRange(b, kOffset, kLength, RangeLock::kShared, false));
    EXPECT_FALSE(LockedByOthers(b, RangeLock::kShared));
    EXPECT_TRUE(LockedByOthers(b, RangeLock::kExclusive));
    // Neither can make its shared lock exclusive while the other holds one;
    // the failed change keeps the shared lock.
    EXPECT_FALSE(Exclusive(a));
    EXPECT_TRUE(LockedByOthers(b, RangeLock::kExclusive));
    close(b);
    EXPECT_TRUE(Exclusive(a));
    close(a);
}

TEST_F(FileRangeLockTest, AnotherProcessIsRefusedAndAKilledHolderFreesTheRange) {
    int mine = Open();
    ASSERT_TRUE(Exclusive(mine));
    {
        PipedChild child;
        EXPECT_EQ(TryInAnotherProcess(child), "refused");
    }
    close(mine);
    PipedChild holder;
    ASSERT_EQ(TryInAnotherProcess(holder), "locked");
    mine = Open();
    EXPECT_FALSE(Exclusive(mine));
    EXPECT_TRUE(LockedByOthers(mine, RangeLock::kShared));
    ASSERT_TRUE(holder.proc.Terminate());
    ASSERT_EQ(holder.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    EXPECT_TRUE(Exclusive(mine));
    close(mine);
}

TEST_F(FileRangeLockTest, AWaitingLockIsGrantedWhenTheHolderCloses) {
    int holder = Open(), waiter = Open();
    ASSERT_TRUE(Exclusive(holder));
    std::atomic<int> result{-1};
    std::thread t([&] { result = plat::LockFileRange(waiter, kOffset, kLength, RangeLock::kShared, true) ? 1 : 0; });
    // The waiter stands in line: the holder still sees nobody else in the range.
    EXPECT_FALSE(LockedByOthers(holder, RangeLock::kExclusive));
    EXPECT_EQ(result.load(), -1);
    close(holder);
    EXPECT_TRUE(Eventually([&] { return result.load() != -1; }));
    t.join();
    EXPECT_EQ(result.load(), 1);
    close(waiter);
}

TEST_F(FileRangeLockTest, RangesPastTheLargestOffsetAreRefused) {
    int fd = Open();
    const uint64_t largest = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    errno = 0;
    EXPECT_FALSE(Exclusive(fd, largest, 2));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(Exclusive(fd, largest + 1, 0));
    bool locked = true;
    EXPECT_FALSE(plat::IsFileRangeLockedByOthers(fd, 0, largest + 1, RangeLock::kShared, &locked));
    EXPECT_TRUE(Exclusive(fd, largest, 1));
    EXPECT_TRUE(Exclusive(fd, largest, 0));
    close(fd);
    // A descriptor opened for reading only can hold shared locks, not exclusive ones.
    int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(plat::LockFileRange(reader, kOffset, kLength, RangeLock::kShared, false));
    errno = 0;
    EXPECT_FALSE(Exclusive(reader));
    EXPECT_EQ(errno, EBADF);
    close(reader);
}
