// The desktop message queue: what waits for a desktop window and how it
// reaches the one registered later (byte for byte, in order, by its kind),
// its bound, and Exit while the desktop does not answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/DesktopMsgDao.h"
#include "KeldoVell/src/dao/MessageDto.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "platform/AtomicFile.h"
#include "platform/MessageWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HConnectServer.h"

namespace {

// A desktop window of the test's own: every copy-data it gets; it can be
// told to hold its answers until released.
class DesktopWindow {
public:
    DesktopWindow() {
        // The message is recorded before the wait, so a test can see that it arrived while its
        // sender still has no answer. The wait gives up m_lock, which lets Got, Hold and Release
        // run meanwhile, and its predicate ignores wakeups that come while m_hold is still set.
        m_window.Create(u"KeldoTestQueueDesktop", u"desktop", [this](const plat::WindowMessage& m) -> int64_t {
            std::unique_lock<std::mutex> g(m_lock);
            if (m.copyData) m_got.push_back(m);
            m_changed.notify_all();
            m_changed.wait(g, [&] { return !m_hold; });
            return 1;
        });
    }
    // A handler still held must return before the window and the lock it uses go away.
    ~DesktopWindow() { Release(); }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    std::vector<plat::WindowMessage> Got() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }
    // Met by more than count messages too, so tests that need an exact number compare the size of
    // Got afterwards.
    bool WaitFor(size_t count) {
        return Eventually([&] { return Got().size() >= count; }, 120000);
    }
    void Hold() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = true;
    }
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_hold = false;
    std::vector<plat::WindowMessage> m_got;
    // Declared last so that it is destroyed first: its handler uses the lock, the condition and
    // the list above.
    plat::MessageWindow m_window;
};

class DesktopMsgQueueTest : public ::testing::Test {
protected:
    // The queue and the desktop registration outlive a single test, so both are emptied here and
    // again in TearDown. Start is left to each test, which can therefore fill the queue while
    // nothing takes from it.
    void SetUp() override {
        HConnectServer::SetProgramFolderForTest(dir.Slash());
        DesktopWindowInfo::GetInstance()->Reset();
        queue->Exit();
        queue->Clear();
    }
    void TearDown() override {
        // Comes before Exit, since a send the desktop still holds would make Exit run into its
        // time limit.
        desktop.Release();
        queue->Exit();
        queue->Clear();
        DesktopWindowInfo::GetInstance()->Reset();
        HConnectServer::SetProgramFolderForTest("");
    }
    // The file lies in the folder SetUp made the program folder, so the queue counts it as the
    // installation's own and may delete it.
    std::string File(const std::string& name) {
        const std::string path = dir.Slash() + name;
        WriteFileAtomic(path, "<root/>");
        return path;
    }
    // Waits until the worker ran everything queued.
    bool Drained() {
        return Eventually([&] { return queue->WaitingCount() == 0; }, 120000);
    }

    LogCapture log;
    TempDir dir;
    // The test's own window folder.
    TempDir runtime;
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    DesktopMsgDao* queue = DesktopMsgDao::GetInstance();
    // Created after runtimeDir has set the variable and destroyed before it is restored, so the
    // window lives wholly in the test's folder.
    DesktopWindow desktop;
};

TEST_F(DesktopMsgQueueTest, ARecordQueuedWithoutADesktopReachesALaterOneAsItCame) {
    // UTF-16 with a character beyond the first plane, and an odd last byte.
    const std::string record = std::string(reinterpret_cast<const char*>(u"type=7\u4e2d\U0001F600"), 18) + '\x01';
    // The record has 19 bytes: six ASCII units, one for U+4E2D and a surrogate pair make 9 units
    // or 18 bytes, and 0x01 follows.
    ASSERT_NE(queue->AddOneMsg(7, 2, record), nullptr);
    // The explicit length keeps both zero bytes; a string built from the bare literal would be
    // empty.
    ASSERT_NE(queue->AddOneMsg(8, 2, std::string("\0\0", 2)), nullptr);
    ASSERT_NE(queue->AddOneMsg(File("a.xml"), MessageDto::kTargetAnyDesktop), nullptr);
    EXPECT_EQ(queue->WaitingCount(), 3);
    DesktopWindowInfo::GetInstance()->SetDesktop(desktop.Handle());
    queue->Start();
    ASSERT_TRUE(desktop.WaitFor(3));
    ASSERT_TRUE(Drained());
    const std::vector<plat::WindowMessage> got = desktop.Got();
    ASSERT_EQ(got.size(), 3u);
    // First in, first out; code and type as they came, every byte.
    EXPECT_EQ(got[0].wParam, 7u);
    EXPECT_EQ(got[0].dwData, 2u);
    EXPECT_EQ(got[0].data, record);
    EXPECT_EQ(got[1].wParam, 8u);
    EXPECT_EQ(got[1].data, std::string("\0\0", 2));
    EXPECT_EQ(got[2].wParam, 0u);
    // For a file message the target is the copy-data type, wParam is 0 and the data is the path,
    // not the file's content.
    EXPECT_EQ(got[2].dwData, 13000u);
    EXPECT_EQ(got[2].data, dir.Slash() + "a.xml");
    // Once started, what comes later goes too.
    queue->AddOneMsg(9, 2, "x");
    ASSERT_TRUE(desktop.WaitFor(4));
    EXPECT_EQ(desktop.Got()[3].wParam, 9u);
}

TEST_F(DesktopMsgQueueTest, FileMessagesGoByTheDesktopsKind) {
    const struct {
        const char* name;
        bool large;
        int target;
        bool sent;
    } cases[] = {
        {"13001 to the small desktop: not sent, deleted", false, MessageDto::kTargetNotSmallDesktop, false},
        {"13001 to the large desktop: sent", true, MessageDto::kTargetNotSmallDesktop, true},
        {"13000 to the small desktop", false, MessageDto::kTargetAnyDesktop, true},
        {"13000 to the large desktop", true, MessageDto::kTargetAnyDesktop, true},
    };
    queue->Start();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same window plays both desktops: what counts as small or large is the call that
        // registered it.
        if (c.large)
            DesktopWindowInfo::GetInstance()->SetKeldoDesktop(desktop.Handle());
        else
            DesktopWindowInfo::GetInstance()->SetDesktop(desktop.Handle());
        EXPECT_EQ(DesktopWindowInfo::GetInstance()->IsDesktop(), !c.large);
        // Got is never emptied, so each case counts from here: the sizes after the four cases are
        // 0, 1, 2 and 3.
        const size_t before = desktop.Got().size();
        const std::string path = File("plugin" + std::to_string(++n) + ".xml");
        ASSERT_NE(queue->AddOneMsg(path, c.target), nullptr);
        ASSERT_TRUE(Drained());
        if (c.sent) {
            ASSERT_TRUE(desktop.WaitFor(before + 1));
        }
        EXPECT_EQ(desktop.Got().size(), before + (c.sent ? 1 : 0));
        // A sent file stays for the desktop to read.
        EXPECT_EQ(std::filesystem::exists(path), c.sent);
    }
}

TEST_F(DesktopMsgQueueTest, AFileOutsideTheInstallationIsNeverDeleted) {
    TempDir elsewhere;
    const std::string path = elsewhere.Slash() + "keep.xml";
    WriteFileAtomic(path, "<root/>");
    // With the small desktop registered, a 13001 message is not sent and its file would be due for
    // deletion.
    DesktopWindowInfo::GetInstance()->SetDesktop(desktop.Handle());
    queue->Start();
    ASSERT_NE(queue->AddOneMsg(path, MessageDto::kTargetNotSmallDesktop), nullptr);
    // This path begins with the program folder but leaves it through "..", so a plain prefix
    // comparison would accept it.
    ASSERT_NE(queue->AddOneMsg(dir.Slash() + "../keep.xml", MessageDto::kTargetNotSmallDesktop), nullptr);
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(desktop.Got().empty());
    EXPECT_EQ(log.Count("is not the installation's, not deleted"), 2u) << log.Text();
}

TEST_F(DesktopMsgQueueTest, OneMoreThanTheBoundWaitsAndTheNextIsDropped) {
    // No worker runs, so nothing leaves the queue: 1024 waiting messages still admit one more,
    // 1025 do not.
    for (int i = 0; i < 1025; ++i) ASSERT_NE(queue->AddOneMsg(1, 2, "m"), nullptr) << i;
    EXPECT_EQ(queue->WaitingCount(), 1025);
    const std::string path = File("dropped.xml");
    EXPECT_EQ(queue->AddOneMsg(path, MessageDto::kTargetNotSmallDesktop), nullptr);
    EXPECT_EQ(queue->AddOneMsg(1, 2, "m"), nullptr);
    EXPECT_EQ(queue->WaitingCount(), 1025);
    // A dropped file message leaves its file.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(DesktopMsgQueueTest, ExitDuringASendTheDesktopDoesNotAnswerWarnsAndReturns) {
    DesktopWindowInfo::GetInstance()->SetKeldoDesktop(desktop.Handle());
    desktop.Hold();
    queue->AddOneMsg(1, 2, "held");
    queue->AddOneMsg(2, 2, "waits");
    queue->Start();
    // Makes sure the worker is inside the send when Exit is called.
    ASSERT_TRUE(desktop.WaitFor(1));
    queue->Exit();
    EXPECT_EQ(log.Count("cannot Exit thread normally in 500 ms,thread name is []"), 1u) << log.Text();
    // The message behind the held one still waits; a new start sends it.
    EXPECT_EQ(queue->WaitingCount(), 1);
    desktop.Release();
    queue->Start();
    // The held message was already taken and is not sent again, so the second arrival is "waits".
    ASSERT_TRUE(desktop.WaitFor(2));
    ASSERT_TRUE(Drained());
    EXPECT_EQ(desktop.Got()[1].data, "waits");
}

}  // namespace
