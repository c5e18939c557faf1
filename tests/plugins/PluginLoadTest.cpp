// Loading, routing and unloading servlet plug-ins through Config, with the
// demonstration plug-in in a fixture home folder.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <thread>

#include "Init/ConfigService.h"
#include "httpd/Config.h"
#include "httpd/HttpServlet.h"
#include "httpd/PluginServletRegistry.h"
#include "plugins/PluginFixture.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "utils/InitPluginManager.h"
#include "utils/core/StringConvert.h"

namespace {
// Adds a helper that plays the dispatcher's part, so that a test can take a route, run its servlet
// and watch the use count. The use count decides when an unload may go on.
class PluginLoadTest : public PluginHomeTest {
protected:
    // The base goes first: it resets Config and sets cfg. The window value 4242 comes back as
    // "hwnd=4242" in the demonstration servlet's reply.
    void SetUp() override {
        PluginHomeTest::SetUp();
        cfg->SetParentHwnd(4242);
    }
    // Runs the routed class the way the dispatcher does; the reply body.
    std::string Serve(const StdString& cls, const std::string& uri) {
        // GetPluginServletClass has already taken a count on the class for the caller. Create adds
        // none, and the Release at the end gives the caller's count back.
        std::unique_ptr<HttpServlet> servlet(reg->Create(cls));
        if (!servlet) return "<none>";
        MemoryRequest request(uri);
        servlet->Init();
        servlet->Service(*request);
        std::string body = servlet->GetResponse().GetByteBody();
        servlet->Destroy();
        // The servlet is deleted before the count is released. Its code lives in the plug-in
        // library, and an unload waiting for the count to reach 0 may free that library right
        // after Release.
        servlet.reset();
        reg->Release(cls);
        return body;
    }
};

// Class names of the two plug-ins' servlets. The same text is what a route lookup answers and what
// the registry finds its create entry by.
const StdString kDemo(u"DemoServlet");
const StdString kTeam(u"TeamRoomActionServlet");

// Whether the library file is in the process now (never loads it).
bool IsInProcess(const std::string& file) {
    // RTLD_NOLOAD gives a handle only for a library that is already there, but that handle still
    // counts as one more reference. Without the dlclose the check itself would keep the library in
    // the process and later checks would stay true.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The configuration says "demo.dll" while the folder holds libdemo.so. The loader maps one to the
// other, and the module is then found under the name from the configuration.
TEST_F(PluginLoadTest, LoadedPluginIsInitialisedAndRouted) {
    InstallDemo(home.Slash());
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    EXPECT_NE(cfg->GetLoadedModule(u"demo.dll"), nullptr);
    EXPECT_NE(Events().find("init DemoServlet"), std::string::npos);
    EXPECT_TRUE(cfg->IsPluginServletPath(u"/demo.cgi"));

    // Looking up the class also takes a use count, in the same call, so an unload cannot slip in
    // between the lookup and the run. The count is 1 here and 0 after Serve.
    StdString cls = cfg->GetPluginServletClass(u"/demo.cgi");
    ASSERT_EQ(cls, kDemo);
    EXPECT_EQ(reg->GetUseCount(cls), 1);  // held for the request
    // Language and port come from the fixture, hwnd from SetUp and action from the query. The last
    // three fields are not in the request and print as empty texts.
    EXPECT_EQ(Serve(cls, "/demo.cgi?action=x"),
              "DemoServlet language=zh_cn hwnd=4242 address=127.0.0.1 port=7999 action=x ostype= browsetype= "
              "softwarever=");
    EXPECT_EQ(reg->GetUseCount(cls), 0);

    // Its node is marked "false" for read-only mode: the built-in substitute,
    // without a count on the plug-in's class.
    cfg->GetSysParam().SetReadOnly(true);
    EXPECT_EQ(cfg->GetPluginServletClass(u"/demo.cgi"), StdString(u"ReadOnlyServlet"));
    EXPECT_EQ(reg->GetUseCount(cls), 0);
}

// Checks each trace a load leaves: the route, the class lookup, the module and the create entry.
TEST_F(PluginLoadTest, UnloadRemovesRoutesAndTellsThePlugin) {
    InstallDemo(home.Slash());
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    ASSERT_TRUE(cfg->UnloadPlugin("demo"));
    EXPECT_NE(Events().find("destroy DemoServlet"), std::string::npos);
    EXPECT_FALSE(cfg->IsPluginServletPath(u"/demo.cgi"));
    EXPECT_EQ(cfg->GetPluginServletClass(u"/demo.cgi"), StdString());
    EXPECT_EQ(cfg->GetLoadedModule(u"demo.dll"), nullptr);
    // The create entry is gone as well, so a class name remembered from before the unload cannot
    // lead into freed code.
    EXPECT_EQ(reg->Create(kDemo), nullptr);

    EXPECT_FALSE(cfg->UnloadPlugin("demo"));  // not loaded
    EXPECT_FALSE(cfg->UnloadPlugin("missing"));

    // A later load makes the class active again.
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    StdString cls = cfg->GetPluginServletClass(u"/demo.cgi");
    ASSERT_EQ(cls, kDemo);
    // Exactly 1, the count of this lookup: nothing is carried over from the time before the
    // unload.
    EXPECT_EQ(reg->GetUseCount(cls), 1);
    EXPECT_NE(Serve(cls, "/demo.cgi").find("DemoServlet"), std::string::npos);
}

// Two threads meet here: one is inside the servlet while the other unloads its plug-in. The unload
// first disables the class, then waits for the count to fall to 0, and only then tells the plug-in
// and frees it.
TEST_F(PluginLoadTest, UnloadWaitsForTheRunningRequestAndRefusesNewOnes) {
    InstallDemo(home.Slash());
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    StdString cls = cfg->GetPluginServletClass(u"/demo.cgi");
    ASSERT_EQ(cls, kDemo);
    std::thread request([&] { Serve(cls, "/demo.cgi?sleep=300"); });
    // The unload may only start once the request is really inside the servlet, and the "begin"
    // line in the event file shows that.
    ASSERT_TRUE(Eventually([&] { return Events().find("begin") != std::string::npos; }));

    std::atomic<bool> unloaded{false};
    std::thread unload([&] { unloaded = cfg->UnloadPlugin("demo"); });
    // The disabled mark is set before the wait, so seeing it means the unload is under way while
    // the request still holds its count.
    ASSERT_TRUE(Eventually([&] { return reg->IsDisabled(kDemo); }));
    EXPECT_EQ(cfg->GetPluginServletClass(u"/demo.cgi"), StdString());  // no request starts in it now
    // Still the one running request: the refused lookup above left no count behind, which would
    // have kept the unload waiting.
    EXPECT_EQ(reg->GetUseCount(kDemo), 1);

    request.join();
    unload.join();
    EXPECT_TRUE(unloaded);
    std::string events = Events();
    // Events are compared by their place in the file. The request's end has to stand before the
    // destroy call, or the plug-in was shut down under a running servlet.
    size_t end = events.find("request DemoServlet action= end");
    size_t destroy = events.find("destroy DemoServlet");
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(destroy, std::string::npos);
    EXPECT_LT(end, destroy);
}

// An unload that runs out of time must undo its first step: the class was disabled for the wait
// and has to become active again.
TEST_F(PluginLoadTest, UnloadThatCannotWaitKeepsThePluginServing) {
    // A short limit makes the unload give up quickly, as the count held below is not released
    // while it waits.
    reg->SetIdleWaitForTest(2, 5);
    InstallDemo(home.Slash());
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    StdString held = cfg->GetPluginServletClass(u"/demo.cgi");
    ASSERT_EQ(held, kDemo);
    EXPECT_FALSE(cfg->UnloadPlugin("demo"));
    EXPECT_NE(cfg->GetLoadedModule(u"demo.dll"), nullptr);
    EXPECT_EQ(Events().find("destroy"), std::string::npos);
    // With the count in held this lookup makes 2. Serve gives one back, the Release below the
    // other, and at 0 the second unload succeeds.
    StdString cls = cfg->GetPluginServletClass(u"/demo.cgi");
    ASSERT_EQ(cls, kDemo);
    EXPECT_NE(Serve(cls, "/demo.cgi").find("DemoServlet"), std::string::npos);
    reg->Release(held);
    EXPECT_TRUE(cfg->UnloadPlugin("demo"));
}

// Both libraries offer /demo.cgi. The plug-in loaded first keeps the path, and unloading the
// second must not take the path away from it.
TEST_F(PluginLoadTest, RouteTakenByAnotherPluginStaysWithTheFirst) {
    InstallDemo(home.Slash());
    InstallPlugin(home.Slash(), "team", PluginConfigXml("team", "false", "team", {{"hs.config", "demoteam.dll"}}),
                  {"libdemoteam.so"});
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    ASSERT_TRUE(cfg->LoadPluginByName("team"));
    StdString cls = cfg->GetPluginServletClass(u"/demo.cgi");
    EXPECT_EQ(cls, kDemo);
    // The lookup took a count and no request runs here to give it back, so the test does.
    reg->Release(cls);
    std::unique_ptr<HttpServlet> team(reg->Create(kTeam));  // its create entry is there
    EXPECT_NE(team, nullptr);
    // Create takes no use count, so the unload below would not wait for this object. It has to be
    // deleted while its library is still loaded.
    team.reset();

    ASSERT_TRUE(cfg->UnloadPlugin("team"));
    cls = cfg->GetPluginServletClass(u"/demo.cgi");
    EXPECT_EQ(cls, kDemo);
    reg->Release(cls);
    EXPECT_EQ(reg->Create(kTeam), nullptr);
}

// Each folder stands for one rule of the scan. The scan goes by the configuration alone: the three
// plug-ins it returns have no library in their folders.
TEST_F(PluginLoadTest, ScanTakesHsConfigImportsOfShownPlugins) {
    std::string h = home.Slash();
    std::filesystem::create_directories(h + "userdata");
    // Shortcut c.id points to tab t1, which is shown, and h.id to t2, which is hidden. Plug-in b
    // has no shortcut at all.
    WriteAll(h + "userdata/pluginmanager.xml",
             "<shortcuts><shortcut id=\"c.id\" hide=\"false\" itemtabid=\"t1\"/>"
             "<shortcut id=\"h.id\" hide=\"false\" itemtabid=\"t2\"/></shortcuts>");
    WriteAll(h + "userdata/itemtable.xml",
             "<itemtabs><itemtab id=\"t1\" name=\"one\" bhide=\"false\"/><itemtab id=\"t2\" name=\"two\" "
             "bhide=\"true\"/></itemtabs>");
    InitPluginManager::GetInstance()->Init(h);

    // Plug-in a is valid until its configuration is renamed below, b and h are managed but not
    // shown, and d has its import outside an extension. In e only the hs.config import counts. The
    // names in f and g point out of the plug-in folder.
    InstallPlugin(h, "a", PluginConfigXml("a", "false", "a.id", {{"hs.config", "demo.dll"}}), {});
    InstallPlugin(h, "b", PluginConfigXml("b", "true", "b.id", {{"hs.config", "demo.dll"}}), {"libdemo.so"});
    InstallPlugin(h, "c", PluginConfigXml("c", "true", "c.id", {{"hs.config", "demo.dll"}}), {});
    InstallPlugin(h, "d", "<plugin id=\"d\" name=\"d\"><import plugin=\"demo.dll\"/></plugin>", {});
    InstallPlugin(h, "e",
                  PluginConfigXml("e", "", "e.id", {{"other.point", "demoteam.dll"}, {"hs.config", "demo.dll"}}), {});
    InstallPlugin(h, "f", PluginConfigXml("../evil", "false", "f.id", {{"hs.config", "demo.dll"}}), {});
    InstallPlugin(h, "g", PluginConfigXml("g", "false", "g.id", {{"hs.config", "../a/demo.dll"}}), {});
    InstallPlugin(h, "h", PluginConfigXml("h", "true", "h.id", {{"hs.config", "demo.dll"}}), {});
    std::filesystem::rename(h + "plugins/a/PlugInConfig.xml", h + "plugins/a/Other.xml");
    InstallPlugin(h, "a2", PluginConfigXml("a2", "false", "a2.id", {{"hs.config", "demo.dll"}}), {});

    // The path is built from the name attribute and the import, not from the folder on disk. That
    // is why folder f is refused as "../evil/demo.dll" below.
    std::vector<StdString> expected = {u"plugins/a2/demo.dll", u"plugins/c/demo.dll", u"plugins/e/demo.dll"};
    EXPECT_EQ(cfg->ScanPlugins(), expected);
    EXPECT_TRUE(log.Contains("plug-in entry [../evil/demo.dll] refused"));
    EXPECT_TRUE(log.Contains("plug-in entry [g/../a/demo.dll] refused"));

    // The shell's manager files are not asked when it asks for the load itself.
    EXPECT_TRUE(cfg->LoadPluginByName("b"));
    EXPECT_NE(cfg->GetLoadedModule(u"demo.dll"), nullptr);
    // Names that could leave the plug-in folder are refused.
    EXPECT_FALSE(cfg->LoadPluginByName("f"));
    EXPECT_FALSE(cfg->LoadPluginByName("g"));
    EXPECT_FALSE(cfg->LoadPluginByName(".."));
    // This path would lead back to the existing folder b, yet it is refused: the text of the name
    // decides, not where it ends up.
    EXPECT_FALSE(cfg->LoadPluginByName("b/../b"));
}

// Only the exact names "." and ".." are refused for their dots, so "..x" passes. Both kinds of
// slash, a blank, the empty name and bytes outside ASCII fail.
TEST_F(PluginLoadTest, PluginFileNames) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"demo", true},  {"demo.dll", true}, {"a_b-c.1", true}, {"..x", true},
                 {"", false},     {".", false},       {"..", false},     {"a/b", false},
                 {"a\\b", false}, {"a b", false},     {"/abs", false},   {"\xc3\xa9", false}};
    for (const auto& c : cases) EXPECT_EQ(Config::IsPluginFileName(c.name), c.ok) << c.name;
}

// The same plug-in is loaded twice by different rules: the start takes only its hs.config import,
// a request by name takes the other one too.
TEST_F(PluginLoadTest, StartLoadsOnlyHsConfigImportsAndALoadRequestLoadsAll) {
    ConfigService::SetWriteTestForTest([](const std::string&) { return true; });
    cfg->SetParentHwnd(0);
    InstallPlugin(
        home.Slash(), "pair",
        PluginConfigXml("pair", "false", "pair", {{"hs.config", "demo.dll"}, {"other.point", "demoteam.dll"}}),
        {"libdemo.so", "libdemoteam.so"});
    cfg->Init();
    // The write test is a static hook and would stay in place for later tests.
    ConfigService::SetWriteTestForTest(nullptr);
    // The wait comes before the module checks, so that they see the result of a finished loader.
    EXPECT_TRUE(cfg->WaitPluginLoader());
    EXPECT_NE(cfg->GetLoadedModule(u"demo.dll"), nullptr) << ReadAll(home / "log/system.log");
    EXPECT_EQ(cfg->GetLoadedModule(u"demoteam.dll"), nullptr);

    ASSERT_TRUE(cfg->LoadPluginByName("pair"));
    EXPECT_NE(cfg->GetLoadedModule(u"demoteam.dll"), nullptr);
    // The servlet ends with the test body, before TearDown unloads the library its code is in.
    std::unique_ptr<HttpServlet> team(reg->Create(kTeam));
    EXPECT_NE(team, nullptr);
}

TEST_F(PluginLoadTest, LibrariesThatFailOrOfferNoServletsAreLogged) {
    std::string h = home.Slash();
    InstallPlugin(h, "broken", PluginConfigXml("broken", "false", "b", {{"hs.config", "missing.dll"}}), {});
    InstallPlugin(h, "feature", PluginConfigXml("feature", "false", "f", {{"hs.config", "feature.dll"}}),
                  {"libfeature.so"});
    // True although the library could not be loaded: the result does not report on the libraries.
    // A failure shows in the log and in the missing module.
    EXPECT_TRUE(cfg->LoadPluginByName("broken"));
    EXPECT_TRUE(log.Contains("LoadLibrary [" + h + "plugins/broken/missing.dll] failed"));
    EXPECT_EQ(cfg->GetLoadedModule(u"missing.dll"), nullptr);

    // The usage-text library has no servlets: it stays loaded, found by name.
    EXPECT_TRUE(cfg->LoadPluginByName("feature"));
    EXPECT_TRUE(log.Contains("GetProcAddress [GetFunDataHead] failed"));
    EXPECT_NE(cfg->GetLoadedModule(u"feature.dll"), nullptr);
}

TEST_F(PluginLoadTest, StopTellsEveryPluginAndFreesIt) {
    InstallDemo(home.Slash());
    InstallPlugin(home.Slash(), "team", PluginConfigXml("team", "false", "team", {{"hs.config", "demoteam.dll"}}),
                  {"libdemoteam.so"});
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    ASSERT_TRUE(cfg->LoadPluginByName("team"));
    // Proves that the check finds the library by this path, so that the false answer after the
    // stop means something.
    ASSERT_TRUE(IsInProcess(home / "plugins/demo/libdemo.so"));
    cfg->UnloadPlugins();
    EXPECT_NE(Events().find("destroy DemoServlet"), std::string::npos);
    EXPECT_NE(Events().find("destroy TeamRoomActionServlet"), std::string::npos);
    EXPECT_EQ(cfg->GetLoadedModule(u"demo.dll"), nullptr);
    EXPECT_EQ(cfg->GetPluginServletClass(u"/demo.cgi"), StdString());
    EXPECT_FALSE(IsInProcess(home / "plugins/demo/libdemo.so"));
    EXPECT_FALSE(IsInProcess(home / "plugins/team/libdemoteam.so"));
}

// Modules are known by file name, so two libraries called "demo.dll" compete for one entry. The
// second still has to serve its own classes.
TEST_F(PluginLoadTest, ASecondLibraryOfATakenFileNameServesAndIsNeverFreed) {
    InstallDemo(home.Slash());
    // Another library, also written "demo.dll", in its own folder.
    InstallPlugin(home.Slash(), "team", PluginConfigXml("team", "false", "team", {{"hs.config", "demo.dll"}}), {});
    // Stored as libdemo.so because that is the file the loader opens for "demo.dll".
    std::filesystem::copy_file(TestPluginLibrary("libdemoteam.so"), home / "plugins/team/libdemo.so");
    ASSERT_TRUE(cfg->LoadPluginByName("demo"));
    ASSERT_TRUE(cfg->LoadPluginByName("team"));
    // The team class answers, so the second file was really loaded and the first was not taken for
    // it.
    EXPECT_NE(Events().find("init TeamRoomActionServlet"), std::string::npos);
    std::unique_ptr<HttpServlet> team(reg->Create(kTeam));
    EXPECT_NE(team, nullptr);
    team.reset();

    // Unloading by the name reaches the first; the second stays for its servlets.
    cfg->UnloadPlugins();
    EXPECT_FALSE(IsInProcess(home / "plugins/demo/libdemo.so"));
    EXPECT_TRUE(IsInProcess(home / "plugins/team/libdemo.so"));
}

// A LoadedModuleRef keeps a library from being freed, much as a use count does for servlets. This
// matters for libraries that are called directly and have no servlet to count.
TEST_F(PluginLoadTest, ModuleInUseIsFreedOnlyAfterTheCall) {
    InstallPlugin(home.Slash(), "feature", PluginConfigXml("feature", "false", "f", {{"hs.config", "feature.dll"}}),
                  {"libfeature.so"});
    ASSERT_TRUE(cfg->LoadPluginByName("feature"));
    std::atomic<bool> stopped{false};
    // Declared outside the block so that it can be joined after the reference is gone.
    std::thread stopper;
    {
        LoadedModuleRef ref = cfg->AcquireLoadedModule(u"feature.dll");
        ASSERT_TRUE(ref);
        stopper = std::thread([&] {
            cfg->UnloadPlugins();
            stopped = true;
        });
        // Gives the stop time to reach its wait. A slow start of the thread cannot make the check
        // below fail, since stopped is then still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Still inside a call into the library: it must not be freed yet.
        EXPECT_FALSE(stopped);
        EXPECT_NE(ref->GetSymbol("IsOverTime"), nullptr);
    }
    // Joined only after the block has dropped the reference. Inside it, the test would wait for a
    // stop that is itself waiting for ref.
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(cfg->AcquireLoadedModule(u"feature.dll"));
}

}  // namespace
