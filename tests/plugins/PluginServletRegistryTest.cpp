/*
 * Exercises the registry that stands between plug-in libraries and the requests running in them. A
 * class is entered under its library's file name and takes use counts only while active, and
 * create entries kept apart from that list make the servlets. To unload, a library is disabled,
 * then waited on until the counts of its classes are 0. RunServlet joins these parts: it takes a
 * count, creates, serves into the caller's response and releases. The registry is one shared
 * object, so the fixture clears it before and after each test.
 */
#include "httpd/PluginServletRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "httpd/HttpServlet.h"
#include "plugins/PluginFixture.h"
#include "support/LogCapture.h"

namespace {
// Shared by the tests of the process and not reset, so they compare it with a value read just
// before.
std::atomic<int> g_created{0};

// Counts in its constructor, so a test can tell whether an object was made and by which create
// entry.
class CountingServlet : public HttpServlet {
public:
    CountingServlet() { ++g_created; }
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override { response.Write(u"counted"); }
};
HttpServlet* CreateCounting() {
    return new CountingServlet;
}
// Leaves g_created alone, which tells its objects from those of CreateCounting.
HttpServlet* CreateOther() {
    return new HttpServlet;
}

class PluginServletRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { reg->ClearForTest(); }
    void TearDown() override { reg->ClearForTest(); }
    PluginServletRegistry* reg = PluginServletRegistry::GetInstance();
};

TEST_F(PluginServletRegistryTest, UseCountsOnlyForActiveKnownClasses) {
    // TryAddRef tells an unknown class from a disabled one, while AddRef answers both with false.
    EXPECT_EQ(reg->TryAddRef(u""), PluginServletRegistry::kRefUnknown);
    EXPECT_FALSE(reg->AddRef(u"Never"));
    reg->AddServlet(u"A", u"");  // needs both texts
    EXPECT_FALSE(reg->AddRef(u"A"));

    reg->AddServlet(u"A", u"one.dll");
    EXPECT_TRUE(reg->AddRef(u"A"));
    EXPECT_TRUE(reg->AddRef(u"A"));
    EXPECT_EQ(reg->GetUseCount(u"A"), 2);
    reg->Release(u"A");
    reg->Release(u"A");
    reg->Release(u"A");  // never below 0
    EXPECT_EQ(reg->GetUseCount(u"A"), 0);

    // Disabling goes by library and fails when no class is entered for it.
    EXPECT_FALSE(reg->DisablePlugin(u"none.dll"));
    EXPECT_TRUE(reg->DisablePlugin(u"one.dll"));
    EXPECT_TRUE(reg->IsDisabled(u"A"));
    EXPECT_FALSE(reg->IsDisabled(u"Never"));
    EXPECT_EQ(reg->TryAddRef(u"A"), PluginServletRegistry::kRefDisabled);
    EXPECT_EQ(reg->GetUseCount(u"A"), 0);

    // A later load makes the class active again; the states outlive the list.
    reg->ClearPluginServlets(u"one.dll");
    EXPECT_TRUE(reg->GetPluginServlets(u"one.dll").empty());
    EXPECT_TRUE(reg->IsDisabled(u"A"));
    reg->AddServlet(u"A", u"one.dll");
    reg->AddServlet(u"A", u"one.dll");
    // Entering the same class twice leaves one item in the list.
    EXPECT_EQ(reg->GetPluginServlets(u"one.dll").size(), 1u);
    EXPECT_TRUE(reg->AddRef(u"A"));
}

// Were the count set back to 0 here, an unload would no longer wait for the request that is still
// running.
TEST_F(PluginServletRegistryTest, ReloadKeepsTheCountOfRunningRequests) {
    reg->AddServlet(u"A", u"one.dll");
    ASSERT_TRUE(reg->AddRef(u"A"));
    reg->AddServlet(u"A", u"one.dll");
    EXPECT_EQ(reg->GetUseCount(u"A"), 1);
}

// A class name can have several create entries, and the oldest one left is used. Entries are told
// apart by function address.
TEST_F(PluginServletRegistryTest, CreateEntries) {
    EXPECT_EQ(reg->Create(u"A"), nullptr);
    // A null entry is not stored, so Create still finds nothing.
    reg->RegisterCallback(nullptr, u"A");
    EXPECT_EQ(reg->Create(u"A"), nullptr);

    reg->RegisterCallback(&CreateCounting, u"A");
    reg->RegisterCallback(&CreateCounting, u"A");  // the same entry once
    reg->RegisterCallback(&CreateOther, u"A");     // another plug-in's class of the same name
    int before = g_created;
    std::unique_ptr<HttpServlet> s(reg->Create(u"A"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_created, before + 1);  // the first entry

    // With a function given, only that entry goes. The call without one further down removes what
    // is left under the name.
    reg->RemoveCallback(u"A", &CreateCounting);
    s.reset(reg->Create(u"A"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_created, before + 1);  // the other entry is left
    reg->RemoveCallback(u"A");
    EXPECT_EQ(reg->Create(u"A"), nullptr);
}

TEST_F(PluginServletRegistryTest, WaitPluginIdleWaitsForTheLastRelease) {
    reg->AddServlet(u"A", u"one.dll");
    reg->AddServlet(u"B", u"one.dll");
    // A library without classes has nothing to wait for.
    EXPECT_TRUE(reg->WaitPluginIdle(u"none.dll"));
    ASSERT_TRUE(reg->AddRef(u"A"));
    ASSERT_TRUE(reg->AddRef(u"B"));
    std::atomic<bool> released{false};
    std::thread t([&] {
        reg->Release(u"A");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the last Release: the wait can only end after that call, so released must be
        // true by then. Releasing A alone is not enough, as B belongs to the same library.
        released = true;
        reg->Release(u"B");
    });
    EXPECT_TRUE(reg->WaitPluginIdle(u"one.dll"));
    EXPECT_TRUE(released);
    t.join();
}

TEST_F(PluginServletRegistryTest, WaitPluginIdleGivesUpAfterItsChecks) {
    reg->SetIdleWaitForTest(3, 1);
    reg->AddServlet(u"A", u"one.dll");
    ASSERT_TRUE(reg->AddRef(u"A"));
    // The count stays at 1 through the checks, so the wait ends with false instead of blocking.
    EXPECT_FALSE(reg->WaitPluginIdle(u"one.dll"));
    reg->Release(u"A");
    EXPECT_TRUE(reg->WaitPluginIdle(u"one.dll"));
}

TEST_F(PluginServletRegistryTest, RunServletCountsAndLogs) {
    LogCapture log;
    MemoryRequest request("/x.cgi?a=1");
    HttpServletResponse response;

    reg->RunServlet(u"Missing", *request, &response);
    EXPECT_TRUE(log.Contains("PluginManagerServlet, This servlet is not exist[Missing]"));

    reg->AddServlet(u"NoFactory", u"one.dll");
    // The class is known but has no create entry. The count taken for the run must be given back
    // on this path too, or the library could never become idle.
    reg->RunServlet(u"NoFactory", *request, &response);
    EXPECT_TRUE(log.Contains("Servlet doesn't Exist NoFactory"));
    EXPECT_EQ(reg->GetUseCount(u"NoFactory"), 0);

    reg->AddServlet(u"A", u"one.dll");
    reg->RegisterCallback(&CreateCounting, u"A");
    reg->RunServlet(u"A", *request, &response);
    EXPECT_EQ(response.GetByteBody(), "counted");  // written into the caller's reply
    EXPECT_EQ(reg->GetUseCount(u"A"), 0);

    int before = g_created;
    reg->DisablePlugin(u"one.dll");
    // The class is refused before a servlet is made, so the null response is never written to.
    reg->RunServlet(u"A", *request, nullptr);
    EXPECT_EQ(g_created, before);  // nothing runs in a plug-in being unloaded
}

}  // namespace
