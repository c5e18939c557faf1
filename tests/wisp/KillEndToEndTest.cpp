// KeldoWisp killed (SIGKILL) at moments spread over its save cycles, with
// two hundred tasks in its list: after every kill keldowisptask.xml parses
// and holds every task whose adding was answered before the kill. And
// killed at moments spread after the clicks of a person's moves to the
// dustbin, restores and deletes: the list stays whole, each task in it once,
// none lost but the one deleted.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "support/GuiHarness.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;

constexpr int kTasks = 200;
constexpr int kRounds = 20;

// What a task list holds: whether it parses as one, each task's category
// by its address, and whether an address came twice.
struct ListState {
    bool whole = false;
    bool twice = false;
    std::map<std::string, std::string> category;
    size_t Count(const std::string& c) const {
        size_t n = 0;
        for (const auto& kv : category) n += kv.second == c ? 1 : 0;
        return n;
    }
};

ListState ReadListState(const std::string& text) {
    ListState state;
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error() || !doc.RootElement() || doc.RootElement()->ValueStr() != "root") return state;
    state.whole = true;
    for (TiXmlElement* e = doc.RootElement()->FirstChildElement("task"); e; e = e->NextSiblingElement("task")) {
        const char* url = e->Attribute("url");
        const char* category = e->Attribute("category");
        if (!url) continue;
        state.twice = state.twice || state.category.count(url) > 0;
        state.category[url] = category ? category : "";
    }
    return state;
}

// The addresses of the list's tasks; false when it does not parse as a
// task list.
bool ReadTaskList(const std::string& text, std::set<std::string>* urls) {
    const ListState state = ReadListState(text);
    for (const auto& kv : state.category) urls->insert(kv.first);
    return state.whole;
}

class WispKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }
    // KeldoWisp is killed in every round and the shell double at the
    // session's end: neither tells leaks, so their allocations need not be
    // recorded with the full unwinder, which made each start of KeldoWisp
    // over its two hundred tasks many times slower under the sanitizers.
    void SetUp() override { wisp.Session().UseFastUnwinderForPrograms(); }

    plat::WindowHandle Start(Program** program) {
        *program = &wisp.StartWispHidden();
        const plat::WindowHandle window = wisp.WaitForMainWindow();
        EXPECT_TRUE(WaitUntil([&] { return plat::FindWindow(kWispClass, kWispClass) == window; }));
        return window;
    }
    // A task as the new-task window hands it over; true once answered.
    bool Add(plat::WindowHandle window, int n) {
        const std::string url = Url(n);
        const std::string name = "kill-" + std::to_string(n) + ".bin";
        return SendCopyDataText(window, 2, 1,
                                Utf8ToWString(url + "\r\n" + name + "\r\n" + wisp.Downloads() + "\r\n" + name + "\r\n"));
    }
    static std::string Url(int n) {
        // Slow transfers: the tasks stay under way over the rounds, and the
        // refresh thread saves the list at every cycle.
        return Online().Url("http", "/files/kill.bin?rate=20000&n=" + std::to_string(n));
    }

    WispSession wisp;
};

TEST_F(WispKill, TheTaskListParsesAfterEveryKillAndHoldsEveryAddedTask) {
    WriteAll(Online().FilesDir() + "/kill.bin", std::string(4 << 20, 'k'));
    // The test's own connection keeps the display from resetting whenever
    // the killed KeldoWisp was its last client.
    ASSERT_NE(guitest::HarnessDisplay(), nullptr);
    wisp.StartShell();
    std::set<std::string> added;
    Program* program = nullptr;
    plat::WindowHandle window = Start(&program);
    ASSERT_NE(window, 0u);
    for (int n = 0; n < kTasks; ++n) {
        ASSERT_TRUE(Add(window, n));
        added.insert(Url(n));
    }
    int next = kTasks;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            window = Start(&program);
            ASSERT_NE(window, 0u);
        }
        // One more task in some rounds, a second one while the kill comes.
        if (round % 2 == 1) {
            ASSERT_TRUE(Add(window, next));
            added.insert(Url(next++));
        }
        std::thread inFlight;
        if (round % 4 == 3) inFlight = std::thread([this, window, n = next++] { Add(window, n); });
        // The kill's moment: spread over two seconds of the refresh thread's
        // one-second save cycles and the adding's saves.
        std::this_thread::sleep_for(std::chrono::milliseconds((round * 211) % 2000));
        program->Kill();
        if (inFlight.joinable()) inFlight.join();
        std::set<std::string> urls;
        const std::string text = wisp.TaskList();
        ASSERT_TRUE(ReadTaskList(text, &urls)) << text.substr(0, 400);
        for (const std::string& url : added) EXPECT_EQ(urls.count(url), 1u) << url;
        EXPECT_GE(urls.size(), added.size());
        ASSERT_TRUE(wisp.Install().WaitUntilNoneRuns("KeldoWisp"));
    }
    EXPECT_GE(added.size(), static_cast<size_t>(kTasks));
}

TEST_F(WispKill, TheTaskListIsWholeAfterKillsAmidMovesRestoresAndDeletesByClicks) {
    WriteAll(Online().FilesDir() + "/kill-small.bin", std::string(20000, 'k'));
    ASSERT_NE(guitest::HarnessDisplay(), nullptr);
    wisp.StartShell();
    constexpr int kFinishedTasks = 12;
    Program* program = &wisp.StartWisp();
    plat::WindowHandle window = wisp.WaitForMainWindow();
    ASSERT_TRUE(WaitUntilShown(XWindowOf(window)));
    for (int n = 0; n < kFinishedTasks; ++n) {
        const std::string name = "done-" + std::to_string(n) + ".bin";
        ASSERT_TRUE(SendCopyDataText(window, 2, 1,
                                     Utf8ToWString(Online().Url("http", "/files/kill-small.bin?n=" + std::to_string(n)) +
                                                   "\r\n" + name + "\r\n" + wisp.Downloads() + "\r\n" + name + "\r\n")));
    }
    ListState before;
    ASSERT_TRUE(WaitUntil(
        [&] {
            before = ReadListState(wisp.TaskList());
            return before.Count("dl_done") == static_cast<size_t>(kFinishedTasks);
        },
        kLongWaitMs))
        << wisp.TaskList();
    enum { kMove, kRestore, kDelete };
    // The rounds whose command reached the list before the kill, by kind.
    int reached[3] = {0, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            program = &wisp.StartWisp();
            window = wisp.WaitForMainWindow();
            ASSERT_NE(window, 0u);
            ASSERT_TRUE(WaitUntilShown(XWindowOf(window)));
        }
        // Moves to the dustbin, restores and deletes from it in turn, as the
        // lists allow.
        int kind = round % 4 == 1 ? kRestore : round % 4 == 3 ? kDelete : kMove;
        if (kind != kMove && before.Count("dustbin") == 0) kind = kMove;
        if (kind == kMove && before.Count("dl_done") == 0) kind = kRestore;
        if (kind == kMove) {
            ASSERT_TRUE(wisp.ClickControl(window, "class=downloadfinishedbtn "));
            ASSERT_TRUE(wisp.ClickControl(window, "class=deltaskbtn "));
        } else {
            ASSERT_TRUE(wisp.ClickControl(window, "class=downloaddusbinbtn "));
            ASSERT_TRUE(wisp.ClickControl(window, kind == kRestore ? "class=restorebtn " : "class=delfile "));
            if (kind == kDelete) {
                const plat::WindowHandle box = WaitForWindow(u"DeleteMsgboxFrame");
                ASSERT_NE(box, 0u);
                ASSERT_TRUE(WaitUntilShown(XWindowOf(box)));
                ASSERT_TRUE(wisp.ClickControl(box, "class=confirmbtn "));
            }
        }
        // The kill's moment: spread from the click's arrival to well after
        // its save.
        std::this_thread::sleep_for(std::chrono::milliseconds((round * 89) % 1500));
        program->Kill();
        const std::string text = wisp.TaskList();
        const ListState after = ReadListState(text);
        ASSERT_TRUE(after.whole) << text.substr(0, 400);
        EXPECT_FALSE(after.twice) << text.substr(0, 400);
        // Every task is still there, the deleted one perhaps not; each went
        // at most one step.
        for (const auto& kv : before.category) {
            if (kind == kDelete && kv.second == "dustbin") continue;
            EXPECT_EQ(after.category.count(kv.first), 1u) << kv.first;
        }
        const size_t total = before.category.size(), dustbin = before.Count("dustbin");
        if (kind == kDelete) {
            EXPECT_TRUE(after.category.size() == total || after.category.size() + 1 == total);
            EXPECT_TRUE(after.Count("dustbin") == dustbin || after.Count("dustbin") + 1 == dustbin);
        } else {
            EXPECT_EQ(after.category.size(), total);
            const size_t now = after.Count("dustbin");
            EXPECT_TRUE(now == dustbin || now == (kind == kMove ? dustbin + 1 : dustbin - 1)) << now << " of " << dustbin;
        }
        if (after.category.size() != total || after.Count("dustbin") != dustbin) ++reached[kind];
        before = after;
        ASSERT_TRUE(wisp.Install().WaitUntilNoneRuns("KeldoWisp"));
    }
    // Some kills came after the command's save, of each kind.
    EXPECT_GT(reached[kMove], 0);
    EXPECT_GT(reached[kRestore], 0);
    EXPECT_GT(reached[kDelete], 0);
}

}  // namespace
