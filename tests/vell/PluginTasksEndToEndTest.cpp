// The plug-in status store's tasks end to end: the store of the test over
// a copy of the installation, the real download engine fetching packages
// made and signed at test time from the online double's /files/ over HTTPS
// (the test CA), a desktop double, a main-window endpoint of the test and,
// for library packages, the real KeldoHS.
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "online/OnlineDouble.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "shell/ShellHarness.h"
#include "support/PluginPackages.h"
#include "support/ScopedEnv.h"
#include "utils/DownloadUtils.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_tasks_test {

namespace fs = std::filesystem;
using plugintest::Plugin;
using plugintest::RecordingWindow;
using shelltest::ListenedBytes;

constexpr const char* kDesktopClass = "KELDO_VELL_DESKTOP_CLASS_NAME";
constexpr const char* kDesktopTitle = "Keldo Vell Desktop";
// An upper limit in milliseconds, three minutes, for the waits that depend on the engine, the
// server or the worker threads. A wait that runs out fails its assertion.
constexpr int kTaskWaitMs = 180000;

// Each test gets its own installation, signing key, online double and store. A test calls Start
// itself, after it has put in place whatever the store must find, then gives tasks with DoTask or
// OperatePlugin and reads the outcome from the item's state, the local record and the files on
// disk. Task states the tests rely on: 4 finished, 5 failed, 6 cancelled, 7 being worked on, 8
// waiting for a restart.
class PluginTasksTest : public ::testing::Test {
protected:
    // The store is built last, so a failed assertion above it leaves the pointer null, and
    // GoogleTest still calls TearDown in that case. Init is left to Start, because some tests must
    // first open a desktop listener, write a seed or start the server.
    void SetUp() override {
        ASSERT_TRUE(key.Ok());
        ASSERT_TRUE(online.Ready());
        // The public side of the key must be in the installation before anything is fetched, since
        // packages signed with it are to be accepted and those signed with otherKey refused.
        key.InstallInto(in.Root());
        ASSERT_TRUE(plugintest::HoldDownloadEngine());
        global = std::make_unique<GlobalFun>(in.Path("KeldoVell"), registry);
        store = std::make_unique<CPluginStatusDao>(*global);
    }
    void TearDown() override {
        // Null when SetUp stopped early. Several tests have already called Release themselves, so
        // this relies on a second call doing nothing.
        if (store) store->Release();
        store.reset();
    }
    // The assertion returns from Start alone, not from the test that called it; the test is marked
    // as failed but runs on.
    void Start() { ASSERT_TRUE(store->Init(main.Handle())); }

    // A catalogue item for the package, fetched from the listener.
    PluginItem* Offer(PluginInfo info, const BuiltPackage& package, const std::string& listener = "https",
                      const std::vector<LibraryPluginEntry>& children = {}, const std::string& query = "") {
        // The address is the listener's, then the package name, then the query. For pair.zip with
        // ?rate=200 it ends in /files/pair.zip?rate=200. The listener picks the scheme and
        // certificate, which is how a refused transport is tried with an otherwise good package.
        return PluginStoreTestEntry::AddCatalogueItem(
            *store, plugintest::ServedAs(info, package, online.Url(listener, "/files/" + package.name + query)),
            children);
    }
    // The state a task ends in (finished, failed, restart, idle).
    int WaitEnd(PluginItem* item) {
        // The state alone is not enough: the queue must be empty too, so that a task still waiting
        // behind this one is not taken for ended. States 0 and 7 count as not ended.
        auto ended = [&] {
            const int state = item->GetTaskState();
            return state != 0 && state != 7 && PluginStoreTestEntry::Queue(*store).empty();
        };
        // The result of the wait is dropped on purpose: after a time-out the state reached so far
        // is returned, and the caller's ASSERT_EQ prints it.
        Eventually(ended, kTaskWaitMs);
        return item->GetTaskState();
    }
    // An id that is not in the local list gives a default record with an empty id and status. A
    // check that the status is not "added" therefore holds for a missing record as well as for one
    // that was never added.
    PluginInfo Local(const std::string& id) {
        auto local = PluginStoreTestEntry::Local(*store, id);
        return local ? *local : PluginInfo();
    }
    // Expected messages are looked up by key in the same text table the store uses, so the tests
    // do not depend on the wording or the language.
    std::string Text(const char16_t* textKey) const { return SysText(global->GetText(textKey)); }
    // What is under the program folder's pluginmanager/ besides download/.
    std::vector<std::string> UnpackFolders() const {
        std::vector<std::string> found;
        // With an error code the iterator does not throw when the folder is missing; it starts at
        // its end and the result is empty. A folder that was never made and one with nothing left
        // in it therefore look the same to the callers.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(in.Path("pluginmanager"), ec))
            if (e.path().filename() != "download") found.push_back(e.path().filename());
        return found;
    }
    std::vector<std::string> Downloaded() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(in.Path("pluginmanager/download"), ec))
            found.push_back(e.path().filename());
        return found;
    }
    std::vector<std::string> DesktopLines(shelltest::ListenWindow& desktop) {
        std::vector<std::string> lines;
        // rfind with position 0 matches only at the start, so it keeps the copydata messages and
        // drops whatever else the window received.
        for (const std::string& m : desktop.Messages())
            if (m.rfind("copydata ", 0) == 0) lines.push_back(m);
        return lines;
    }
    // The line the listener writes for one message, built from the expected wParam and text. In
    // these tests wParam 0 puts an item on the desktop, 1 takes it away and 2 puts back an
    // upgraded one.
    static std::string DesktopLine(int wParam, const std::string& text) {
        return "copydata code=" + std::to_string(wParam) + " dwdata=13003 " + ListenedBytes(text);
    }
    // The real server of the installation, for the store's requests.
    void StartServer() {
        // The port is not fixed beforehand: the test waits until the installation reports one,
        // hands it to the GlobalFun that the store uses, and only then waits for a connection.
        // Asking CanConnectServer before SetHSPort would try the wrong port.
        session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
        ASSERT_TRUE(Eventually([&] { return in.ServerPort() > 0; }, kTaskWaitMs)) << in.Log();
        global->SetHSPort(in.ServerPort());
        ASSERT_TRUE(Eventually([&] { return global->CanConnectServer(); }, kTaskWaitMs));
    }
    // A copy of a program that runs until it is ended, under the file name.
    static plat::ChildProcess StartSleeper(const std::string& file) {
        // A file of the installation may be a link of the build's: never written through.
        fs::remove(file);
        // A real copy and not a link, so that the running process has this very path as its
        // program file. The restart test depends on it to tell two programs named Upgrade apart.
        fs::copy_file(plat::FindProgramOnPath("sleep"), file);
        plat::ChildProcess child;
        // Ten minutes is longer than any single wait here, so a sleeper that is gone was ended by
        // somebody. The result of the start is not checked; callers look at IsRunning.
        child.Start({file, "600"});
        return child;
    }

    // The catalogue of the upgrade service that the double serves, as the
    // test writes it (online_plugins.py), and the seed address at it.
    void Model(const std::string& json) { WriteAll(modelDir / "plugins.json", json); }
    // The argument is the JSON text of one entry of the packages list. The installation is said to
    // be V100 and the seed offers V200, so the catalogue belongs to a newer version, and V200 is
    // also the folder name under old_version/plugin where packages are handed over. Call this
    // before ReadUpgradeFile, which the tests run ahead of GetPluginData.
    void UseSeed(const std::string& software) {
        const std::string path = in.Path("appearance/upgrade.xml");
        // A file of the installation may be a link of the build's: never written through.
        fs::remove(path);
        WriteAll(path, "<upgrade><software name=\"KeldoVell\" version=\"V100\"/><update status=\"0\" exepath=\"\"/>"
                       "<seed_url value=\"" + online.Url("https", "/plugins/seed.xml") + "\"/></upgrade>");
        Model("{\"seed\": [{\"language\": \"en_us\", \"version\": \"V200\", \"lists\": [{\"list\": "
              "\"tools.xml\"}]}], \"lists\": {\"tools.xml\": {\"packages\": [" + software + "]}}}");
    }
    // The shell's next start: a store over the same folder, the update
    // applied by the upgrade programs.
    void NextStart() {
        // Release has to come first: it moves the waiting packages to old_version and sets
        // status="1" in upgrade.xml, the mark that is looked for below.
        store->Release();
        const std::string path = in.Path("appearance/upgrade.xml");
        std::string text = in.Read("appearance/upgrade.xml");
        // Plays the part of the upgrade programs having finished. The 10 is the length of
        // status="1", quotes included. If Release did not set the mark, find gives npos and
        // replace throws std::out_of_range, so the test fails here rather than going on with a
        // wrong state.
        text.replace(text.find("status=\"1\""), 10, "status=\"0\"");
        fs::remove(path);
        WriteAll(path, text);
        // The new store is constructed before the assignment destroys the old one, so for a moment
        // both exist; the old one has already been released by then.
        store = std::make_unique<CPluginStatusDao>(*global);
        Start();
        store->ReadUpgradeFile();
    }

    // The order of the members matters, since each is built from earlier ones: the double needs
    // the model folder and the key, the CA variable needs the double's file, the packages need the
    // double's folder, and the registry needs the session. Destruction runs backwards, so the
    // store goes before the window, the texts and the double it uses.
    shelltest::ShellSession session;
    shelltest::Installation& in = session.Install();
    LogCapture log;
    TempDir modelDir;
    SigningKey key;
    // The double is told the path of plugins.json before the file exists; only Model writes it, so
    // tests that put items into the catalogue by hand run without one.
    OnlineDouble online{{"--plugins", modelDir / "plugins.json", "--sign-key", key.PrivatePath()}};
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    // Never installed, so its signatures are well formed but do not match the key the installation
    // holds.
    SigningKey otherKey;
    PluginPackages packages{online.FilesDir(), key};
    plat::RegistryStore registry{session.ConfigHome() + "/keldo/registry"};
    std::unique_ptr<GlobalFun> global;
    RecordingWindow main{u"PLUGIN_TASKS_MAIN", u"main"};
    std::unique_ptr<CPluginStatusDao> store;
};

TEST_F(PluginTasksTest, AShortcutIsAddedUpgradedAndDeletedAndTheDesktopIsToldEachTime) {
    // The listener must be open before the first task, or the message sent by the add would have
    // no receiver.
    shelltest::ListenWindow& desktop = session.Listen(kDesktopClass, kDesktopTitle);
    Start();
    const BuiltPackage v1 = packages.Shortcut("tool-1.zip", "tool", "tool.xml", "1.0");
    PluginItem* item = Offer(Plugin("com.tool"), v1);
    // The second argument is the operation, 0 to add and 1 to remove. The third, false here, asks
    // for the change at once; with true it is put off until the next start.
    ASSERT_TRUE(store->DoTask("com.tool", 0, false));
    ASSERT_EQ(WaitEnd(item), 4) << item->GetInfo().errodescription << log.Text();
    const std::string path = "desktop/sysconfig/tool.xml";
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/tool.xml"), "<item version='1.0'/>");
    EXPECT_EQ(in.Read("plugins/desktop/img/tool.png"), "picture 1.0");
    EXPECT_EQ(item->GetInfo().status, "added");
    EXPECT_EQ(Local("com.tool").status, "added");
    EXPECT_EQ(Local("com.tool").path, path);
    EXPECT_FALSE(Local("com.tool").needdownload);
    EXPECT_NE(in.Read("userdata/pluginmanager.xml").find("path=\"" + path + "\""), std::string::npos);
    EXPECT_TRUE(UnpackFolders().empty());
    EXPECT_TRUE(Downloaded().empty());  // the package went once unpacked
    ASSERT_TRUE(desktop.WaitFor("copydata", 1));
    EXPECT_EQ(DesktopLines(desktop), std::vector<std::string>{DesktopLine(0, "1:2:" + path + ":com.tool:1.0")});

    // The catalogue offers 2.0.
    const BuiltPackage v2 = packages.Shortcut("tool-2.zip", "tool", "tool.xml", "2.0");
    // Starts from the item's present record, so what the add filled in stays, and only the
    // package, version, status and download flag change. needdownload has to be set again because
    // the finished add cleared it.
    PluginInfo newer = plugintest::ServedAs(item->GetInfo(), v2, online.Url("https", "/files/" + v2.name));
    newer.version = "2.0";
    newer.status = "upgreade";
    newer.needdownload = true;
    item->SetInfo(newer);
    // OperatePlugin chooses the task from the status text it is given. Here that text leads to an
    // upgrade; further down, "added" leads to a removal.
    ASSERT_TRUE(store->OperatePlugin(item->GetStatusText(), "com.tool", false));
    ASSERT_EQ(WaitEnd(item), 4) << item->GetInfo().errodescription << log.Text();
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/tool.xml"), "<item version='2.0'/>");
    EXPECT_EQ(Local("com.tool").version, "2.0");
    EXPECT_EQ(Local("com.tool").status, "added");
    // The count runs from the start of the test: one message from the add and three from the
    // upgrade.
    ASSERT_TRUE(desktop.WaitFor("copydata", 4));
    const std::string upgraded = "1:2:" + path + ":com.tool:2.0";
    // An upgrade takes the item away twice with wParam 1 and then announces it with 2. The two
    // removals already carry version 2.0, because the text is built from the new record and not
    // from the one being replaced.
    EXPECT_EQ(DesktopLines(desktop),
              (std::vector<std::string>{DesktopLine(0, "1:2:" + path + ":com.tool:1.0"), DesktopLine(1, upgraded),
                                        DesktopLine(1, upgraded), DesktopLine(2, upgraded)}));

    // Deleted: the desktop removes the item; its files stay.
    ASSERT_TRUE(store->OperatePlugin("added", "com.tool", false));
    ASSERT_EQ(WaitEnd(item), 4);
    ASSERT_TRUE(desktop.WaitFor("copydata", 5));
    EXPECT_EQ(DesktopLines(desktop).back(), DesktopLine(1, upgraded));
    // Removal keeps the record in the local list, hidden and with status "noadd", instead of
    // erasing it, so the plug-in can be offered again.
    EXPECT_EQ(Local("com.tool").status, "noadd");
    EXPECT_TRUE(Local("com.tool").hide);
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/tool.xml"), "<item version='2.0'/>");
    EXPECT_NE(in.Read("userdata/pluginmanager.xml").find("status=\"noadd\""), std::string::npos);
}

TEST_F(PluginTasksTest, TwoPlugInsOfOnePackageShareOneDownload) {
    Start();
    const BuiltPackage pair = packages.Shortcut("pair.zip", "pair", "pair.xml", "1.0");
    // Slow enough that the second is given while the first downloads.
    PluginItem* a = Offer(Plugin("com.a"), pair, "https", {}, "?rate=200");
    // Same package and same address as the first item, which is what lets the store share the
    // download.
    PluginItem* b = Offer(Plugin("com.b"), pair, "https", {}, "?rate=200");
    ASSERT_TRUE(store->DoTask("com.a", 0, false));
    ASSERT_TRUE(store->DoTask("com.b", 0, false));
    // Both plug-ins have an entry of their own among the downloads although only one request goes
    // out, as the count of requests below shows. The check works only while the first transfer is
    // still running, hence the slow rate.
    EXPECT_EQ(PluginStoreTestEntry::Downloads(*store).size(), 2u);
    ASSERT_EQ(WaitEnd(a), 4) << a->GetInfo().errodescription << log.Text();
    ASSERT_EQ(WaitEnd(b), 4) << b->GetInfo().errodescription << log.Text();
    EXPECT_EQ(online.RequestsWith("/files/pair.zip").size(), 1u);
    for (const char* id : {"com.a", "com.b"}) {
        EXPECT_EQ(Local(id).status, "added") << id;
        EXPECT_EQ(Local(id).path, "desktop/sysconfig/pair.xml") << id;
    }
    EXPECT_TRUE(Downloaded().empty());
}

TEST_F(PluginTasksTest, CancellingTheFirstOfAPackageStartsTheSecondsDownload) {
    Start();
    const BuiltPackage pair = packages.Shortcut("pair2.zip", "pair", "pair.xml", "1.0");
    PluginItem* a = Offer(Plugin("com.a"), pair, "https", {}, "?rate=100");
    PluginItem* b = Offer(Plugin("com.b"), pair, "https", {}, "?rate=100");
    ASSERT_TRUE(store->DoTask("com.a", 0, false));
    ASSERT_TRUE(store->DoTask("com.b", 0, false));
    // Cancelling before the request has reached the double would leave only one request in all,
    // and the count of 2 below could no longer show that the second plug-in started its own
    // download.
    ASSERT_TRUE(Eventually([&] { return online.RequestsWith("/files/pair2.zip").size() == 1; }, kTaskWaitMs));
    ASSERT_TRUE(store->CancelTask("com.a"));
    EXPECT_EQ(a->GetTaskState(), 6);
    ASSERT_EQ(WaitEnd(b), 4) << b->GetInfo().errodescription << log.Text();
    EXPECT_EQ(online.RequestsWith("/files/pair2.zip").size(), 2u);
    // Checked again once the second plug-in has finished, because completing the shared package
    // must not bring the cancelled task back to life.
    EXPECT_EQ(a->GetTaskState(), 6);
    EXPECT_EQ(Local("com.b").status, "added");
    // The first was installed with the package's files but never added.
    EXPECT_NE(Local("com.a").status, "added");
}

TEST_F(PluginTasksTest, ALibraryPackagesPlugInsAreInstalledAndEachIsLoadedWhereItIsUsed) {
    StartServer();
    // In-process doubles, so that each records whether the server had
    // loaded the demonstration plug-in when its message came.
    RecordingWindow desktop{u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop"};
    const std::string events = in.Path("demo_events.log");
    // The path is captured by value because the function is also given to main, a member of the
    // fixture that outlives this test's local variables.
    auto demoLoaded = [events](const plat::WindowMessage&) {
        // Loaded: its last event is its start, not its end.
        const std::string text = ReadAll(events);
        // The last occurrences are compared. With init at 10 and destroy at 50 the answer is
        // unloaded; after another init at 90 it is loaded again. No init at all, as before the
        // first load, is unloaded.
        const size_t init = text.rfind("init DemoServlet"), destroy = text.rfind("destroy DemoServlet");
        return init != std::string::npos && (destroy == std::string::npos || destroy < init) ? " loaded" : " unloaded";
    };
    desktop.SetNote(demoLoaded);
    main.SetNote(demoLoaded);
    Start();
    const std::string marker = in.Path("installer-ran");
    const std::string demoConfig =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"demo\" manager=\"false\" name=\"demo\">\n"
        "  <extension point=\"hs.config\"><import plugin=\"demo.dll\"/></extension>\n</plugin>\n";
    // Three kinds of folder in one package: one the server can load, one whose name holds a blank,
    // and one with a version.exe, which is run instead of being copied. The script leaves its
    // trace in the marker file.
    const BuiltPackage library = packages.Library(
        "library.zip", "lib",
        {{"demo", {{"PlugInConfig.xml", demoConfig}, {"libdemo.so", ReadAll(KELDO_TEST_PLUGIN_DIR "/libdemo.so")}}},
         {"my tool", {{"tool.txt", "tool"}}},
         {"installer", {{"version.exe", PluginPackages::MarkerScript(marker)}, {"data.txt", "x"}}}});
    PluginInfo info = Plugin("com.lib");
    info.islibrary = true;
    // The children are listed as demo, my tool, installer, which differs from the alphabetical
    // order of the folders. That makes it visible which of the two orders a task follows.
    PluginItem* item = Offer(
        info, library, "https",
        {{"com.lib.demo", "demo", "", ""}, {"com.lib.tool", "my tool", "", ""}, {"com.lib.inst", "installer", "", ""}});
    ASSERT_TRUE(store->DoTask("com.lib", 0, false));
    ASSERT_EQ(WaitEnd(item), 4) << item->GetInfo().errodescription << log.Text();

    EXPECT_EQ(ReadAll(in.Path("plugins/demo/PlugInConfig.xml")), demoConfig);
    EXPECT_EQ(ReadAll(in.Path("plugins/my tool/tool.txt")), "tool");
    // The installer installed itself: it ran once, from its own folder,
    // and its folder was not copied.
    EXPECT_EQ(ReadAll(marker), "installer\n");
    EXPECT_FALSE(fs::exists(in.Path("plugins/installer")));
    // Per plug-in, in folder order: the desktop, then the server, then the
    // main dialog.
    EXPECT_EQ(desktop.Got(),
              (std::vector<std::string>{"copydata 13003 0 0:2:demo unloaded", "copydata 13003 0 0:2:installer loaded",
                                        "copydata 13003 0 0:2:my tool loaded"}));
    // The main dialog comes after the server, so already its first message finds demo loaded,
    // while the desktop's first message found it unloaded.
    EXPECT_EQ(main.Got(), (std::vector<std::string>{"send 4128 0 demo loaded", "send 4128 0 installer loaded",
                                                    "send 4128 0 my tool loaded"}));
    // The name with a blank reached the server whole (the server takes no
    // such folder).
    EXPECT_TRUE(in.WaitForLog("plug-in folder name [my tool] refused"));
    SocketHandle s = kInvalidSocket;
    std::string body;
    // The request goes through the same GlobalFun calls and port that StartServer set up. An
    // answer naming DemoServlet proves that the copied library really runs, beyond its files being
    // in place.
    ASSERT_TRUE(global->SendRequestToHS(s, "GET /demo.cgi HTTP/1.0\r\n\r\n") && global->RecvFromHS(s, body));
    EXPECT_NE(body.find("DemoServlet"), std::string::npos) << body;
    EXPECT_EQ(Local("com.lib").status, "added");
    // Compared as exact text, the blank before the closing slash included, so a change in how the
    // list is written shows up here.
    EXPECT_NE(in.Read("userdata/pluginmanager.xml").find("<plugin id=\"com.lib.tool\" pluginname=\"my tool\" />"),
              std::string::npos);

    // Deleted: each plug-in is unloaded, its files stay.
    desktop.Clear();
    // Both windows are emptied so that only the messages of the removal are compared below.
    main.Clear();
    ASSERT_TRUE(store->DoTask("com.lib", 1, false));
    ASSERT_EQ(WaitEnd(item), 4);
    // Removal follows the catalogue's list of children, so installer comes last, whereas the add
    // went by folder order. Each note says unloaded because the server is told before the main
    // dialog.
    EXPECT_EQ(main.Got(), (std::vector<std::string>{"send 4128 1 demo unloaded", "send 4128 1 my tool unloaded",
                                                    "send 4128 1 installer unloaded"}));
    // The desktop is told before the server, so at that moment demo is still loaded.
    EXPECT_EQ(desktop.Got().front(), "copydata 13003 1 0:2:demo loaded");
    EXPECT_NE(ReadAll(events).find("destroy DemoServlet"), std::string::npos);
    EXPECT_TRUE(fs::exists(in.Path("plugins/demo/PlugInConfig.xml")));
    EXPECT_EQ(Local("com.lib").status, "noadd");
}

TEST_F(PluginTasksTest, APlugInOfALibraryThatCannotBeCopiedTakesTheEarlierOnesAway) {
    Start();
    // Something that is no folder stands where the second one goes.
    fs::create_directories(in.Path("plugins"));
    WriteAll(in.Path("plugins/b-two"), "in the way");
    // c-three is in the package but not among the children offered below, and it sorts after the
    // folder that fails. a-one is copied first and has to be taken away again; c-three must never
    // appear.
    const BuiltPackage library = packages.Library(
        "three.zip", "lib", {{"a-one", {{"a.txt", "1"}}}, {"b-two", {{"b.txt", "2"}}}, {"c-three", {{"c.txt", "3"}}}});
    PluginInfo info = Plugin("com.three");
    info.islibrary = true;
    PluginItem* item = Offer(info, library, "https", {{"c1", "a-one", "", ""}, {"c2", "b-two", "", ""}});
    ASSERT_TRUE(store->DoTask("com.three", 0, false));
    ASSERT_EQ(WaitEnd(item), 5);
    EXPECT_EQ(item->GetInfo().errodescription, Text(u"plugin.error.version"));
    EXPECT_FALSE(fs::exists(in.Path("plugins/a-one")));
    EXPECT_FALSE(fs::exists(in.Path("plugins/c-three")));
    EXPECT_EQ(ReadAll(in.Path("plugins/b-two")), "in the way");
    // The windows are told only after copying has succeeded, so a failure half-way leaves the main
    // dialog without a message about a-one.
    EXPECT_TRUE(main.Got().empty());
    EXPECT_TRUE(UnpackFolders().empty());
    EXPECT_TRUE(log.Contains("CPluginStatusDao::Add plugin b-two failed!"));
    EXPECT_NE(Local("com.three").status, "added");
}

// Each way a package is refused, in a store of its own.
struct RefusedRow {
    const char* what;
    // Called inside the loop, not when the table is built, so each package is made just before its
    // own row is run.
    std::function<BuiltPackage(PluginPackages&, const std::string& marker)> make;
    // Changes to the catalogue record.
    std::function<void(PluginInfo&, const BuiltPackage&)> describe = [](PluginInfo&, const BuiltPackage&) {};
    // Has no default, so a row must spell out the member before it too, even when the record is
    // not changed. Null is for errors worded by the engine, where the test asks only for some
    // text.
    const char16_t* text;   // the errodescription key; null: the engine's text
    bool fileKept = false;  // the download stays in the download folder
    std::string listener = "https";
    std::vector<LibraryPluginEntry> children = {};
};

TEST_F(PluginTasksTest, RefusedPackagesLeaveNothingBehind) {
    TempDir outside;
    // The process id keeps runs apart: a file left at the root by another run cannot be mistaken
    // for one written by this test.
    const std::string absolute = "/keldo-plugin-test-" + std::to_string(getpid());
    const std::string marker = outside / "marker";
    // The version.exe in this library would write the marker if it ran. Used for the rows with a
    // wrong checksum, size or signature, it shows that nothing from the package is executed before
    // those checks have passed.
    auto installerLibrary = [](PluginPackages& p, const std::string& m) {
        return p.Library("signed.zip", "lib", {{"installer", {{"version.exe", PluginPackages::MarkerScript(m)}}}});
    };
    auto shortcut = [](PluginPackages& p, const std::string&) { return p.Shortcut("s.zip", "s", "s.xml", "1"); };
    const std::vector<RefusedRow> rows = {
        {"an MD5 that differs", installerLibrary,
         [](PluginInfo& i, const BuiltPackage&) { i.md5 = "00000000000000000000000000000000"; },
         u"DlgSkinSetting.err.fileisnotexists"},
        {"a size that differs", installerLibrary, [](PluginInfo& i, const BuiltPackage& p) { i.length = p.length + 1; },
         u"DlgSkinSetting.err.fileisnotexists", true},
        {"no signature", installerLibrary, [](PluginInfo& i, const BuiltPackage&) { i.signature.clear(); },
         u"DlgSkinSetting.err.fileisnotexists"},
        {"the signature of another file", installerLibrary,
         [this](PluginInfo& i, const BuiltPackage&) {
             // Signed with the accepted key but over other content, so the signature is valid in
             // itself and only its match with the package fails.
             WriteAll(online.FilesDir() + "/other.bin", "other");
             i.signature = key.Sign(online.FilesDir() + "/other.bin");
         },
         u"DlgSkinSetting.err.fileisnotexists"},
        {"signed with another key", installerLibrary,
         [this](PluginInfo& i, const BuiltPackage& p) { i.signature = otherKey.Sign(p.file); },
         u"DlgSkinSetting.err.fileisnotexists"},
        {"an entry ../x",
         [](PluginPackages& p, const std::string&) {
             // Unpacking happens in a folder directly under pluginmanager, so ../x would end up as
             // pluginmanager/x, which is looked for below. The harmless first entry gives the
             // package an ordinary shape, leaving the second as the reason for the refusal.
             return p.Make("up.zip", {{"s/desktop/sysconfig/s.xml", "<i/>"}, {"../x", "escaped"}});
         },
         [](PluginInfo&, const BuiltPackage&) {}, u"DlgSkinSetting.err.unzipfailed"},
        {"an absolute entry",
         [absolute](PluginPackages& p, const std::string&) {
             return p.Make("abs.zip", {{"s/desktop/sysconfig/s.xml", "<i/>"}, {absolute, "escaped"}});
         },
         [](PluginInfo&, const BuiltPackage&) {}, u"DlgSkinSetting.err.unzipfailed"},
        {"a link entry",
         [&outside](PluginPackages& p, const std::string&) {
             // The last argument names the entry that becomes a link, and that entry's content is
             // the target. If the link were followed, the third entry would be written to x in the
             // outside folder.
             return p.Make("link.zip",
                           {{"s/desktop/sysconfig/s.xml", "<i/>"},
                            {"s/desktop/out", outside.Path()},
                            {"s/desktop/out/x", "through the link"}},
                           "s/desktop/out");
         },
         [](PluginInfo&, const BuiltPackage&) {}, u"DlgSkinSetting.err.unzipfailed"},
        {"a bomb",
         [](PluginPackages& p, const std::string&) {
             // 512 shifted left by 20 is 536,870,912 bytes, 512 MiB once unpacked.
             return p.Bomb("bomb.zip", "s/desktop/zeros.bin", uint64_t(512) << 20);
         },
         [](PluginInfo&, const BuiltPackage&) {}, u"DlgSkinSetting.err.unzipfailed"},
        {"two top folders",
         [](PluginPackages& p, const std::string&) {
             return p.Make("two.zip", {{"a/desktop/sysconfig/a.xml", "<i/>"}, {"b/desktop/sysconfig/b.xml", "<i/>"}});
         },
         [](PluginInfo&, const BuiltPackage&) {}, u"DlgSkinSetting.err.not.recognize.char"},
        {"a plain http address", shortcut, [](PluginInfo&, const BuiltPackage&) {},
         u"DlgSkinSetting.err.fileisnotexists", false, "http"},
        {"a certificate the test CA did not sign", shortcut, [](PluginInfo&, const BuiltPackage&) {}, nullptr, false,
         "https_self"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.what);
        if (store) store->Release();
        // A fresh store per row, over the same installation, so that no task, queue or item of the
        // row before it takes part.
        store = std::make_unique<CPluginStatusDao>(*global);
        Start();
        BuiltPackage package = row.make(packages, marker);
        PluginInfo info = Plugin("com.refused");
        // The package name decides whether the item is a library, so a new row built from
        // installerLibrary is covered without a flag of its own.
        info.islibrary = package.name == "signed.zip";
        const std::vector<LibraryPluginEntry> children = {{"c", "installer", "", ""}};
        PluginItem* item = Offer(info, package, row.listener, info.islibrary ? children : row.children);
        // The row's change is made after Offer, which describes the package as it really is. Each
        // row then falsifies just one thing, and a change made earlier could be overwritten.
        PluginInfo described = item->GetInfo();
        row.describe(described, package);
        item->SetInfo(described);
        ASSERT_TRUE(store->DoTask("com.refused", 0, false));
        ASSERT_EQ(WaitEnd(item), 5) << log.Text();
        if (row.text) {
            EXPECT_EQ(item->GetInfo().errodescription, Text(row.text));
        } else {
            EXPECT_FALSE(item->GetInfo().errodescription.empty());
        }
        // Only the row with the differing size keeps its file; in the other rows the download
        // folder must be empty again.
        EXPECT_EQ(Downloaded(), row.fileKept ? std::vector<std::string>{package.name} : std::vector<std::string>{});
        EXPECT_TRUE(UnpackFolders().empty());
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(in.Path("pluginmanager/x")));
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_FALSE(fs::exists(outside / "x"));
        EXPECT_FALSE(fs::exists(in.Path("plugins/installer")));
        EXPECT_NE(Local("com.refused").status, "added");
        EXPECT_TRUE(main.Got().empty());
        // Clears the file that the size row leaves, so the next row's look into the download
        // folder starts from nothing.
        for (const std::string& file : Downloaded()) fs::remove(in.Path("pluginmanager/download/" + file));
    }
}

TEST_F(PluginTasksTest, PlugInNamesThatAreNoFolderNamesAreRefused) {
    Start();
    for (const char* name : {"../evil", "a/b", "..", ""}) {
        SCOPED_TRACE(name);
        // The length of the name makes the id: 7, 3, 2 and 0 give com.named7, com.named3,
        // com.named2 and com.named0. A further name needs a length not used yet, or two rows would
        // share one id.
        PluginInfo info = Plugin(std::string("com.named") + std::to_string(std::string(name).size()));
        info.islibrary = true;
        info.needdownload = false;  // installed already: the children's names are taken as they are
        PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, info, {{"c", name, "", ""}});
        ASSERT_TRUE(store->DoTask(info.id, 0, false));
        ASSERT_EQ(WaitEnd(item), 5);
        EXPECT_EQ(item->GetInfo().errodescription, Text(u"plugin.error.version"));
        EXPECT_TRUE(log.Contains(std::string("CPluginStatusDao::plugin name refused: [") + name + "]"));
        // Removing it is refused the same way.
        ASSERT_TRUE(store->DoTask(info.id, 1, false));
        ASSERT_EQ(WaitEnd(item), 5);
    }
    // Where the names would have led if joined to the plugins folder: plugins/../evil is evil in
    // the program folder, and a/b would have made plugins/a.
    EXPECT_FALSE(fs::exists(in.Path("evil")));
    EXPECT_FALSE(fs::exists(in.Path("plugins/a")));
    EXPECT_TRUE(main.Got().empty());
}

TEST_F(PluginTasksTest, ARestartBoundAddWaitsForTheNextStartAndIsHandedOverAtTheEnd) {
    Start();
    // V200 is the version being moved to and V100 the present one. The first names the folder that
    // Release hands the package over to.
    PluginStoreTestEntry::SetSoftwareVersions(*store, "V200", "V100");
    const BuiltPackage package = packages.Shortcut("later.zip", "later", "later.xml", "1.0");
    PluginItem* item = Offer(Plugin("com.later"), package);
    ASSERT_TRUE(store->DoTask("com.later", 0, true));
    ASSERT_EQ(WaitEnd(item), 8) << item->GetInfo().errodescription << log.Text();
    EXPECT_TRUE(item->GetInfo().restart);
    EXPECT_EQ(item->GetInfo().errodescription, Text(u"plugin.dlg.restart.error.remind"));
    // The record is kept but not yet counted as added; the restart flag is what marks it as
    // waiting. Release turns this into "added" in the saved list.
    EXPECT_EQ(Local("com.later").status, "noadd");
    EXPECT_TRUE(Local("com.later").restart);
    EXPECT_EQ(ReadAll(in.Path("pluginmanager/old_version/later/desktop/sysconfig/later.xml")), "<item version='1.0'/>");
    EXPECT_FALSE(fs::exists(in.Path("plugins/desktop/sysconfig/later.xml")));  // not installed in place
    EXPECT_TRUE(Downloaded().empty());

    // The upgrade program of this installation, and one of that name elsewhere.
    TempDir elsewhere;
    // Same file name in another folder. The store must pick the program to end by its full path,
    // so this one has to survive.
    plat::ChildProcess other = StartSleeper(elsewhere / "Upgrade");
    plat::ChildProcess upgrade = StartSleeper(in.Path("Upgrade"));
    ASSERT_TRUE(other.IsRunning() && upgrade.IsRunning());
    // For a package that waits, Release does the whole hand-over: it moves the files from
    // pluginmanager/old_version to old_version/plugin/V200/files, marks upgrade.xml, ends the
    // installation's Upgrade program and saves the list.
    store->Release();
    EXPECT_EQ(ReadAll(in.Path("old_version/plugin/V200/files/later/desktop/sysconfig/later.xml")),
              "<item version='1.0'/>");
    EXPECT_FALSE(fs::exists(in.Path("pluginmanager/old_version")));
    TiXmlDocument upgradeXml;
    ASSERT_TRUE(upgradeXml.LoadFile(in.Path("appearance/upgrade.xml").c_str()));
    const TiXmlElement* update = upgradeXml.RootElement()->FirstChildElement("update");
    EXPECT_STREQ(update->Attribute("status"), "1");
    EXPECT_STREQ(update->Attribute("exepath"), "KeldoVersion.exe");
    // Ended by a signal, not by running out: the wait of 60 seconds is far shorter than the
    // sleeper's 600.
    EXPECT_EQ(upgrade.Wait(60000), plat::WaitResult::kSignalled);
    EXPECT_TRUE(other.IsRunning());
    other.Terminate();
    // Added in the saved list, for the next start.
    const std::string list = in.Read("userdata/pluginmanager.xml");
    EXPECT_NE(list.find("id=\"com.later\""), std::string::npos);
    // A second store that only loads the file, without Init, shows what the next start will read
    // and not what the released store still has in memory.
    auto next = std::make_unique<CPluginStatusDao>(*global);
    next->LoadFile();
    const auto saved = PluginStoreTestEntry::Local(*next, "com.later");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, "added");
    EXPECT_FALSE(saved->restart);
}

TEST_F(PluginTasksTest, AHandedOverDesktopPackageIsCompletedAfterTheUpdate) {
    shelltest::ListenWindow& desktop = session.Listen(kDesktopClass, kDesktopTitle);
    // The package's system items name the plug-in.
    const std::string items = "<sysitems><group><shortcut id=\"com.tool\"/></group></sysitems>";
    // The returned description is not needed: the double gets the package by its file name from
    // the model written next.
    packages.Make("tool.zip", {{"tool/desktop/sysconfig/tool.xml", items}, {"tool/desktop/img/tool.png", "picture"}});
    UseSeed("{\"file\": \"tool.zip\", \"plugins\": [{\"id\": \"com.tool\", \"name\": \"Tool\", \"itemtabid\": \"2\", "
            "\"version\": \"1.0\"}]}");
    Start();
    // The order counts: the upgrade file gives the seed address, and GetPluginData then fetches
    // the catalogue from it.
    store->ReadUpgradeFile();
    ASSERT_TRUE(store->GetPluginData());
    ASSERT_TRUE(store->DoTask("com.tool", 0, true));
    ASSERT_EQ(WaitEnd(store->FindItem("com.tool")), 8) << log.Text();
    NextStart();
    ASSERT_TRUE(fs::exists(in.Path("old_version/plugin/V200/files/tool/desktop/sysconfig/tool.xml")));
    // Opened after the restart and given to the new store, since NextStart replaced the one that
    // held any earlier settings.
    RecordingWindow manager{u"PLUGIN_MANAGER_COMPLETION", u"manager"};
    store->SetPluginManagerWindow(manager.Handle());

    store->StartCompleteUpgrade();
    ASSERT_TRUE(manager.WaitFor("send 1225 0"));
    // The item is looked up afresh on each try, and a null is tolerated, so no pointer is held
    // across the work that the completion does in the background.
    ASSERT_TRUE(Eventually([&] {
        PluginItem* item = store->FindItem("com.tool");
        return item && item->GetTaskState() == 4;
    }, kTaskWaitMs)) << log.Text();
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/tool.xml"), items);
    EXPECT_EQ(in.Read("plugins/desktop/img/tool.png"), "picture");
    const std::string path = "desktop/sysconfig/tool.xml";
    // The old item leaves the desktop, twice as the system has it, then
    // the add task puts the new one there.
    ASSERT_TRUE(desktop.WaitFor("copydata", 3));
    const std::string line = "1:2:" + path + ":com.tool:1.0";
    EXPECT_EQ(DesktopLines(desktop),
              (std::vector<std::string>{DesktopLine(1, line), DesktopLine(1, line), DesktopLine(0, line)}));
    EXPECT_EQ(Local("com.tool").status, "added");
    EXPECT_EQ(Local("com.tool").path, path);
    EXPECT_FALSE(Local("com.tool").needdownload);
    // Only the catalogue's own refresh marked it as one.
    EXPECT_FALSE(store->IsRefreshing());
}

TEST_F(PluginTasksTest, AHandedOverLibraryPackageIsUnloadedCopiedAndLoadedAgain) {
    const std::string events = in.Path("demo_events.log");
    const std::string demoConfig =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"demo\" manager=\"false\" name=\"demo\">\n"
        "  <extension point=\"hs.config\"><import plugin=\"demo.dll\"/></extension>\n</plugin>\n";
    packages.Library("library.zip", "lib",
                     {{"demo", {{"PlugInConfig.xml", demoConfig},
                                {"libdemo.so", ReadAll(KELDO_TEST_PLUGIN_DIR "/libdemo.so")}}}});
    UseSeed("{\"file\": \"library.zip\", \"islibrary\": \"true\", \"attrs\": {\"id\": \"com.lib\", \"name\": "
            "\"Library\", \"itemtabid\": \"2\", \"version\": \"1.0\"}, \"plugins\": [{\"id\": \"com.lib.demo\", "
            "\"pluginname\": \"demo\"}]}");
    Start();
    store->ReadUpgradeFile();
    ASSERT_TRUE(store->GetPluginData());
    ASSERT_TRUE(store->DoTask("com.lib", 0, true));
    ASSERT_EQ(WaitEnd(store->FindItem("com.lib")), 8) << log.Text();
    NextStart();
    ASSERT_TRUE(fs::exists(in.Path("old_version/plugin/V200/files/lib/demo/PlugInConfig.xml")));
    // Up to here the package is only handed over. Copying it into the plugins folder is left to
    // StartCompleteUpgrade.
    EXPECT_FALSE(fs::exists(in.Path("plugins/demo")));
    StartServer();
    // Opened only now, so it records the completion alone. main has listened since the beginning,
    // and its exact list of two messages below also shows that the put-off task sent none.
    RecordingWindow desktop{u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop"};

    store->StartCompleteUpgrade();
    ASSERT_TRUE(main.WaitFor("send 4128 0")) << log.Text();
    // First 1 to unload, then 0 to load, with the copying in between. The lines have no loaded or
    // unloaded ending because no note function is set in this test.
    EXPECT_EQ(main.Got(), (std::vector<std::string>{"send 4128 1 demo", "send 4128 0 demo"}));
    EXPECT_EQ(desktop.Got(), (std::vector<std::string>{"copydata 13003 1 0:2:demo", "copydata 13003 0 0:2:demo"}));
    EXPECT_EQ(ReadAll(in.Path("plugins/demo/PlugInConfig.xml")), demoConfig);
    // The server loaded it again.
    ASSERT_TRUE(Eventually([&] { return ReadAll(events).find("init DemoServlet") != std::string::npos; }, kTaskWaitMs));
    SocketHandle s = kInvalidSocket;
    std::string body;
    ASSERT_TRUE(global->SendRequestToHS(s, "GET /demo.cgi HTTP/1.0\r\n\r\n") && global->RecvFromHS(s, body));
    EXPECT_NE(body.find("DemoServlet"), std::string::npos) << body;
    // Waited for separately, because the message to the main dialog can arrive before the task has
    // reached its final state.
    ASSERT_TRUE(Eventually([&] { return store->FindItem("com.lib")->GetTaskState() == 4; }, kTaskWaitMs));
    EXPECT_EQ(Local("com.lib").status, "added");
}

TEST_F(PluginTasksTest, ReleaseCancelsADownloadSavesTheListAndEndsTheThreads) {
    Start();
    // Kept as it is before the task, to be compared byte for byte after the release.
    const std::string upgradeXml = in.Read("appearance/upgrade.xml");
    plat::ChildProcess upgrade = StartSleeper(in.Path("Upgrade"));
    const BuiltPackage package = packages.Shortcut("slow.zip", "slow", "slow.xml", "1.0");
    // At this rate the transfer is still going on when Release is called; a finished download
    // would leave nothing to cancel.
    PluginItem* item = Offer(Plugin("com.slow"), package, "https", {}, "?rate=5");
    ASSERT_TRUE(store->DoTask("com.slow", 0, false));
    ASSERT_TRUE(Eventually([&] { return online.RequestsWith("/files/slow.zip").size() == 1; }, kTaskWaitMs));
    store->Release();
    EXPECT_TRUE(PluginStoreTestEntry::Downloads(*store).empty());
    EXPECT_EQ(item->GetTaskState(), 0);
    // Waited for rather than checked at once, as the partly written file may disappear a little
    // after Release has returned.
    EXPECT_TRUE(Eventually([&] { return Downloaded().empty(); }));
    // Saved in the store's own form.
    EXPECT_EQ(in.Read("userdata/pluginmanager.xml").compare(0, 3, "\xEF\xBB\xBF"), 0);
    // Nothing waits for a restart: nothing is marked, nothing is ended.
    EXPECT_EQ(in.Read("appearance/upgrade.xml"), upgradeXml);
    EXPECT_TRUE(upgrade.IsRunning());
    upgrade.Terminate();
    // The checking thread ended by itself within its time and did not have to be stopped.
    EXPECT_FALSE(log.Contains("terminate m_checkThreadHandle thread begin"));
    store->Release();  // a second call does nothing
}

TEST_F(PluginTasksTest, AWorkerThatDoesNotEndInTimeIsStoppedBetweenTheTwoWarnings) {
    Start();
    // Atomic because the hook sets it on the worker's thread while the test's thread reads it.
    std::atomic<bool> held{false};
    PluginStoreTestEntry::SetTaskHook(*store, [&](const PluginTask&) {
        held = true;
        // Held past the 500 ms wait, until the shut-down says so.
        Eventually([&] { return log.Contains("terminate m_doTaskThreadHandle thread begin"); }, kTaskWaitMs);
    });
    // Nothing to download and the operation is a removal, so the task goes to the worker without
    // the engine taking part.
    PluginInfo info = Plugin("com.held", "md5-held", "added");
    info.needdownload = false;
    PluginItem* item = PluginStoreTestEntry::AddCatalogueItem(*store, info);
    ASSERT_TRUE(store->DoTask("com.held", 1, false));
    // Release must not begin before the worker sits in the hook, or it could end in time and no
    // warning would be logged.
    ASSERT_TRUE(Eventually([&] { return held.load(); }, kTaskWaitMs));
    store->Release();
    // The first warning frees the hook, the worker then stops without doing the task, and the
    // second warning follows. Exactly one of each means the stop was tried once and came to its
    // end.
    EXPECT_EQ(log.Count("cannot Exit m_doTaskThreadHandle Thread, terminate m_doTaskThreadHandle thread begin "), 1u);
    EXPECT_EQ(log.Count("cannot Exit m_doTaskThreadHandle Thread, terminate m_doTaskThreadHandle thread end "), 1u);
    EXPECT_EQ(log.Count("terminate m_checkThreadHandle"), 0u);
    // The stopped task did nothing.
    EXPECT_EQ(item->GetTaskState(), 7);
    // The empty id shows that no local record was made: a removal that had run would have left one
    // with status "noadd".
    EXPECT_EQ(Local("com.held").id, "");
}

}  // namespace plugin_tasks_test
