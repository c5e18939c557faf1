// KeldoWisp killed (SIGKILL) at moments spread over its save cycles, with
// two hundred tasks in its list: after every kill keldowisptask.xml parses
// and holds every task whose adding was answered before the kill.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <chrono>
#include <csignal>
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

// The addresses of the list's tasks; false when it does not parse as a
// task list.
bool ReadTaskList(const std::string& text, std::set<std::string>* urls) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error() || !doc.RootElement() || doc.RootElement()->ValueStr() != "root") return false;
    for (TiXmlElement* e = doc.RootElement()->FirstChildElement("task"); e; e = e->NextSiblingElement("task"))
        if (const char* url = e->Attribute("url")) urls->insert(url);
    return true;
}

class WispKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Online().Ready()); }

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

}  // namespace
