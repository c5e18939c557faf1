/*
 * Checks window messages between processes and within one. Each test points XDG_RUNTIME_DIR at a
 * fresh folder, where windows publish their endpoints, so that no other session's windows are
 * seen. The keldomsg tool plays the other side: listening in a child, it prints its handle and
 * then one line per message, and as a one-off command it posts, sends or finds. Windows of the
 * test process hand their messages to a callback, often an Inbox, which other threads may wait on.
 * Failures are checked through return values and the captured log.
 */
#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/MessageWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {
const std::string kMsg = KELDO_BIN_DIR "/keldomsg";

// Collects what an in-process window receives.
class Inbox {
public:
    // Runs on the window's side while the test waits elsewhere, hence the lock. The answer is the
    // message number plus 1000, so a sender can tell which message was answered: 101 gives 1101.
    int64_t Take(const plat::WindowMessage& m) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_messages.push_back(m);
        m_cv.notify_all();
        return static_cast<int64_t>(m.msg) + 1000;
    }
    // The count is of all messages since the start, not of new ones, so a message that came before
    // the call is not missed. Gives false after five seconds.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cv.wait_for(l, std::chrono::seconds(5), [&] { return m_messages.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can read it while more messages arrive.
    std::vector<plat::WindowMessage> Messages() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<plat::WindowMessage> m_messages;
};

// The code starts at 999, so a run that never reports one is not taken for success.
std::string RunTool(const std::vector<std::string>& argv, unsigned int* code) {
    std::string out;
    *code = 999;
    plat::RunForOutput(argv, 10000, &out, code);
    return out;
}

class WindowMessageTest : public ::testing::Test {
protected:
    // Set before any window or child exists: children inherit the variable and so look in the same
    // folder.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
    // The allowed user is state of the whole process; resetting it here also covers a test that
    // stopped at a failed ASSERT.
    void TearDown() override { plat::msgwire::ResetAllowedPeerUidForTesting(); }
    std::string LogText() { return log.Text(); }
    // A keldomsg window in a child process; its handle.
    plat::WindowHandle Listen(PipedChild& child, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{kMsg, "listen"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Gives 0 when the child cannot start. A first line that is no number also becomes 0, so
        // callers check for that before they use the handle.
        if (!child.Start(argv)) return 0;
        // The child prints its handle first, and reading it also waits until the window exists.
        return static_cast<plat::WindowHandle>(strtoul(child.ReadLine().c_str(), nullptr, 10));
    }
    TempDir dir;
    LogCapture log;
};
}  // namespace

TEST_F(WindowMessageTest, TwoProcessesPostSendAndAnswer) {
    PipedChild listener;
    plat::WindowHandle other = Listen(listener, {"--answer", "77"});
    ASSERT_NE(other, 0u);
    EXPECT_TRUE(plat::PostMessage(other, 2025, 1, -5));
    int64_t answer = 0;
    EXPECT_TRUE(plat::SendMessage(other, 2026, 7890, 0, &answer, 5000));
    EXPECT_EQ(answer, 77);
    // The post was made before the send, and the listener reports them in that order.
    EXPECT_EQ(listener.ReadLine(), "post msg=2025 w=1 l=-5");
    EXPECT_EQ(listener.ReadLine(), "send msg=2026 w=7890 l=0");

    // And the other way: the child sends to a window of this process.
    Inbox inbox;
    plat::MessageWindow window;
    ASSERT_TRUE(
        window.Create(u"KELDO_VELL_CLASS_NAME", u"Keldo", [&](const plat::WindowMessage& m) { return inbox.Take(m); }));
    std::string h = std::to_string(window.Handle());
    unsigned int code = 0;
    EXPECT_EQ(RunTool({kMsg, "post", h, "4028", "3", "4"}, &code), "");
    EXPECT_EQ(code, 0u);
    // The largest unsigned 64-bit value and one just above the smallest signed one must cross
    // unchanged; a narrower or wrongly signed field would alter them.
    EXPECT_EQ(RunTool({kMsg, "send", h, "101", "18446744073709551615", "-9223372036854775807"}, &code), "1101\n");
    EXPECT_EQ(code, 0u);
    ASSERT_TRUE(inbox.WaitFor(2));
    auto got = inbox.Messages();
    // The tool runs ended one after the other, so the post comes first; sent tells the two kinds
    // apart.
    EXPECT_FALSE(got[0].sent);
    EXPECT_EQ(got[0].msg, 4028u);
    EXPECT_EQ(got[0].wParam, 3u);
    EXPECT_EQ(got[0].lParam, 4);
    EXPECT_TRUE(got[1].sent);
    EXPECT_EQ(got[1].msg, 101u);
    EXPECT_EQ(got[1].wParam, 18446744073709551615ull);
    EXPECT_EQ(got[1].lParam, -9223372036854775807ll);
}

TEST_F(WindowMessageTest, CopyDataArrivesByteForByte) {
    Inbox inbox;
    plat::MessageWindow window;
    ASSERT_TRUE(window.Create(u"C", u"T", [&](const plat::WindowMessage& m) { return inbox.Take(m); }));
    unsigned int code = 0;
    std::string h = std::to_string(window.Handle());
    // The tool reads its argument as UTF-8 and sends UTF-16, so the bytes E4 B8 AD arrive as the
    // single unit 4E2D.
    EXPECT_EQ(RunTool({kMsg, "copydata", h, "2036", "Keldo 2.0 \xE4\xB8\xAD", "--dwdata", "5"}, &code), "1074\n");
    ASSERT_TRUE(inbox.WaitFor(1));
    plat::WindowMessage m = inbox.Messages()[0];
    EXPECT_TRUE(m.copyData);
    EXPECT_EQ(m.msg, plat::kWmCopyData);
    EXPECT_EQ(m.wParam, 2036u);
    EXPECT_EQ(m.dwData, 5u);
    EXPECT_EQ(m.data, Utf16ToBytes(u"Keldo 2.0 \x4E2D"));
    // --utf8: the text's own bytes, as the desktop's narrow payloads travel.
    EXPECT_EQ(RunTool({kMsg, "copydata", h, "13000", "/r/temp/\xE4\xB8\xAD.xml", "--dwdata", "13000", "--utf8"}, &code),
              "1074\n");
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.Messages()[1].dwData, 13000u);
    EXPECT_EQ(inbox.Messages()[1].data, "/r/temp/\xE4\xB8\xAD.xml");

    PipedChild listener;
    plat::WindowHandle other = Listen(listener);
    ASSERT_NE(other, 0u);
    // The length is given because the data starts with a zero byte and would otherwise be empty.
    const std::string binary("\x00\xFF\x01\x80z", 5);
    int64_t answer = -1;
    // The value is 2^40 - 1, or 1099511627775, too wide for 32 bits, so a shortened field would
    // show in the printed line.
    EXPECT_TRUE(plat::SendCopyData(other, 2039, 0xFFFFFFFFFFull, binary, &answer, 5000));
    // A listener started without --answer replies 0; the variable began at -1, so the 0 did
    // arrive.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(listener.ReadLine(), "copydata code=2039 dwdata=1099511627775 hex=00ff01807a");
    // UTF-16 text with a closing zero is printed as text, its line break as a backslash and n. The
    // binary and empty records are printed as hex.
    EXPECT_TRUE(plat::SendCopyData(other, 2, 1, Utf16ToBytes(std::u16string(u"key:value\nk2:v2") + u'\0'), &answer));
    EXPECT_EQ(listener.ReadLine(), "copydata code=2 dwdata=1 text=key:value\\nk2:v2");
    EXPECT_TRUE(plat::SendCopyData(other, 6, 0, std::string(), &answer));
    EXPECT_EQ(listener.ReadLine(), "copydata code=6 dwdata=0 hex=");
    // A large record crosses whole.
    std::string big(3 << 20, 'x');
    // A zero byte inside the 3 MiB shows that the length, not a terminator, decides where the data
    // ends.
    big[12345] = '\0';
    ASSERT_TRUE(plat::SendCopyData(window.Handle(), 7, 9, big, &answer, 5000));
    ASSERT_TRUE(inbox.WaitFor(3));
    EXPECT_EQ(inbox.Messages()[2].data, big);
}

TEST_F(WindowMessageTest, GoneOrSilentWindowsFailWithinTheTimeout) {
    PipedChild listener;
    plat::WindowHandle other = Listen(listener);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(listener.proc.Terminate());
    // Waits for the child to end, so that the calls below meet a window whose program is certainly
    // gone.
    listener.proc.Wait(kProcessEndMs);
    int64_t answer = 0;
    EXPECT_FALSE(plat::SendMessage(other, 1, 2, 3, &answer, 2000));
    EXPECT_FALSE(plat::PostMessage(other, 1, 2, 3));
    EXPECT_FALSE(plat::PostMessage(0, 2025, 0, 0));
    EXPECT_FALSE(plat::SendCopyData(0, 2036, 1, "x"));
    EXPECT_FALSE(plat::IsWindow(other));
    std::string text = LogText();
    EXPECT_NE(text.find("SendMessage to window [" + std::to_string(other) + "] failed: no such window"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PostMessage failed: window handle is 0"), std::string::npos);

    // A window that does not answer in time.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    plat::MessageWindow slow;
    ASSERT_TRUE(slow.Create(u"S", u"S", [&](const plat::WindowMessage&) {
        std::unique_lock<std::mutex> l(m);
        // Holds the window's handler until the test sets release. Once set it stays set, so later
        // messages pass straight through.
        cv.wait(l, [&] { return release; });
        return int64_t{1};
    }));
    // The handler is still blocked, so the call must give up after 100 ms without waiting for it.
    EXPECT_FALSE(plat::SendMessage(slow.Handle(), 5, 0, 0, &answer, 100));
    EXPECT_NE(LogText().find("no answer within 100 ms"), std::string::npos);
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // The same window answers again once released: a timed-out send does not leave it unusable.
    EXPECT_TRUE(plat::SendMessage(slow.Handle(), 5, 0, 0, &answer, 5000));
    EXPECT_EQ(answer, 1);
}

TEST_F(WindowMessageTest, PeersOfAnotherUserAreRefused) {
    EXPECT_TRUE(plat::msgwire::IsPeerAllowed(1000, 1000));
    // Only equal user ids pass; 0 is refused on either side, so root gets no exception.
    EXPECT_FALSE(plat::msgwire::IsPeerAllowed(0, 1000));
    EXPECT_FALSE(plat::msgwire::IsPeerAllowed(1000, 0));
    EXPECT_FALSE(plat::msgwire::IsPeerAllowed(1001, 1000));

    Inbox inbox;
    plat::MessageWindow window;
    ASSERT_TRUE(window.Create(u"C", u"T", [&](const plat::WindowMessage& m) { return inbox.Take(m); }));
    // This process now stands for another user: the child's messages are refused here...
    plat::msgwire::SetAllowedPeerUidForTesting(geteuid() + 1);
    unsigned int code = 0;
    RunTool({kMsg, "send", std::to_string(window.Handle()), "1", "2", "3", "--timeout", "2000"}, &code);
    // The tool reports the refused send with exit code 1.
    EXPECT_EQ(code, 1u);
    EXPECT_NE(LogText().find("refused a message from user " + std::to_string(geteuid())), std::string::npos);
    // ...and its own messages are not handed to the child's window.
    PipedChild listener;
    plat::WindowHandle other = Listen(listener);
    ASSERT_NE(other, 0u);
    EXPECT_FALSE(plat::PostMessage(other, 1, 2, 3));
    EXPECT_NE(LogText().find("refused: the window belongs to user"), std::string::npos);
    plat::msgwire::ResetAllowedPeerUidForTesting();
    // The same window takes a message once the check is reset, so the refusal above came from the
    // user id alone.
    EXPECT_TRUE(plat::PostMessage(other, 9, 8, 7));
    EXPECT_EQ(listener.ReadLine(), "post msg=9 w=8 l=7");
    // The refused message never reached the handler.
    EXPECT_TRUE(inbox.Messages().empty());
}

TEST_F(WindowMessageTest, WindowsAreFoundByClassAndTitle) {
    PipedChild a, b;
    plat::WindowHandle wa = Listen(a, {"--class", "KeldoWisp", "--title", "KeldoDownloadFrameForBrowser"});
    plat::WindowHandle wb = Listen(b, {"--class", "KELDO_VELL_DESKTOP_CLASS_NAME", "--title", "Desk"});
    ASSERT_NE(wa, 0u);
    ASSERT_NE(wb, 0u);
    // Class names are matched without regard to case.
    EXPECT_EQ(plat::FindWindow(u"keldowisp", nullptr), wa);
    EXPECT_EQ(plat::FindWindow(nullptr, u"KeldoDownloadFrameForBrowser"), wa);
    EXPECT_EQ(plat::FindWindow(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Desk"), wb);
    // Both names exist, but on different windows; class and title must fit the same one.
    EXPECT_EQ(plat::FindWindow(u"KeldoWisp", u"Desk"), 0u);
    EXPECT_TRUE(plat::IsWindow(wa));
    unsigned int code = 0;
    EXPECT_EQ(RunTool({kMsg, "find", "--class", "KeldoWisp"}, &code), std::to_string(wa) + "\n");
    // A window whose program died is no longer found, and its entry goes.
    a.proc.Terminate();
    a.proc.Wait(kProcessEndMs);
    EXPECT_EQ(plat::FindWindow(u"KeldoWisp", nullptr), 0u);
    struct stat st {};
    // A window's entry is a file named after its handle; stat failing shows that it was removed.
    EXPECT_NE(stat((dir.Slash() + "keldo/" + std::to_string(wa) + ".win").c_str(), &st), 0);
    // A window closed by its owner is gone at once.
    kill(b.proc.Pid(), SIGTERM);
    EXPECT_EQ(b.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    // With neither class nor title given, any window would fit, so 0 means that none is left.
    EXPECT_EQ(plat::FindWindow(nullptr, nullptr), 0u);
}

TEST_F(WindowMessageTest, TheWindowTableTellsWhetherAWindowShows) {
    // keldomsg publishes what it is told; a window that tells nothing
    // counts as visible, a gone one does not.
    PipedChild shown, hidden, plain;
    plat::WindowHandle ws = Listen(shown, {"--shown"});
    plat::WindowHandle wh = Listen(hidden, {"--hidden"});
    plat::WindowHandle wp = Listen(plain);
    ASSERT_NE(ws, 0u);
    ASSERT_NE(wh, 0u);
    ASSERT_NE(wp, 0u);
    EXPECT_TRUE(plat::IsWindowVisible(ws));
    EXPECT_FALSE(plat::IsWindowVisible(wh));
    EXPECT_TRUE(plat::IsWindowVisible(wp));
    EXPECT_TRUE(plat::IsWindow(wh));
    unsigned int code = 0;
    // The two options contradict each other, and the tool ends with code 2 where it would
    // otherwise listen.
    RunTool({kMsg, "listen", "--shown", "--hidden"}, &code);
    EXPECT_EQ(code, 2u);

    // An endpoint of this process changes its record when told.
    plat::MessageWindow own;
    // Told before the window exists; the setting is kept and published when Create makes the
    // record.
    own.SetVisible(false);
    ASSERT_TRUE(own.Create(u"Own", u"own", [](const plat::WindowMessage&) { return 0; }));
    EXPECT_FALSE(plat::IsWindowVisible(own.Handle()));
    EXPECT_TRUE(own.SetVisible(true));
    EXPECT_TRUE(plat::IsWindowVisible(own.Handle()));
    // Changing the visibility must leave the class and title in the record intact.
    EXPECT_EQ(plat::FindWindow(u"Own", u"own"), own.Handle());

    shown.proc.Terminate();
    shown.proc.Wait(kProcessEndMs);
    EXPECT_FALSE(plat::IsWindowVisible(ws));
    EXPECT_FALSE(plat::IsWindowVisible(0));
}

TEST_F(WindowMessageTest, AWindowSendingToItselfIsCalledDirectly) {
    plat::MessageWindow window;
    plat::WindowHandle self = 0;
    // Message 1 makes the handler send message 2 to its own window. If that were queued, the
    // handler would wait for itself until the timeout and answer -1; called directly, it gets 40
    // and answers 40 + 2 = 42.
    ASSERT_TRUE(window.Create(u"C", u"T", [&](const plat::WindowMessage& m) -> int64_t {
        if (m.msg != 1) return 40;
        int64_t inner = 0;
        if (!plat::SendMessage(self, 2, 0, 0, &inner, 1000)) return -1;
        return inner + 2;
    }));
    // The handle is known only after Create, so it must be stored before message 1 is sent.
    self = window.Handle();
    int64_t answer = 0;
    EXPECT_TRUE(plat::SendMessage(self, 1, 0, 0, &answer, 5000));
    EXPECT_EQ(answer, 42);
}

TEST_F(WindowMessageTest, TheEndpointFolderIsPrivate) {
    std::string folder = dir.Slash() + "keldo";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(plat::msgwire::GetEndpointDir(), folder + "/");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The folder already existed with mode 0755 and was narrowed to its owner, not just accepted.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link in its place is not followed.
    TempDir elsewhere;
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), folder.c_str()), 0);
    // The link points to a real, usable folder, yet the result is empty: the path itself has to be
    // a folder.
    EXPECT_EQ(plat::msgwire::GetEndpointDir(), "");
    plat::MessageWindow window;
    EXPECT_FALSE(window.Create(u"C", u"T", nullptr));
    EXPECT_FALSE(plat::PostMessage(123456, 1, 0, 0));
}
