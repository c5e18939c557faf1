// The plug-in manager window under Xvfb with real input (xdotool): the
// window on the installation's default skin, on the test thread as on the
// shell's main thread, over a store of the test whose catalogue is
// refreshed from the online double's upgrade service through the real
// download engine; the real KeldoHS records the usage events in its log,
// a keldomsg window stands for the desktop, and the message boxes are
// scripted. What the window shows is read from its scene (its manager's
// dump); screenshots go under build/gui-screenshots/.
#include <tinyxml.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "online/OnlineDouble.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/PluginPackages.h"
#include "support/ScopedEnv.h"
#include "ui/UIControl.h"
#include "utils/DownloadUtils.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_manager_window_test {

namespace fs = std::filesystem;
using plugintest::RecordingWindow;

// Upper bound in milliseconds, three minutes, for steps that wait on another process, a download
// or the worker. The waits end as soon as their condition holds, so the full time is spent only
// when something has failed.
constexpr int kWaitMs = 180000;

// The worker's task held until the test lets it go.
class TaskGate {
public:
    // Close the gate before the action whose task it should stop: a task that reaches an open gate
    // goes straight through. Closing it also notifies, which is harmless, since a waiter checks
    // m_hold again and goes back to sleep.
    void Hold(bool on) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_hold = on;
        m_cv.notify_all();
    }
    // Called from the store's task hook. With the gate open the predicate holds at once and the
    // call returns. With it closed the wait gives up the mutex, so Hold and Waiting can get in
    // from the test thread. After kWaitMs it returns even if still held, so a test that stops
    // early does not leave the worker blocked for good.
    void Pass() {
        std::unique_lock<std::mutex> g(m_mutex);
        m_waiting = true;
        m_cv.wait_for(g, std::chrono::milliseconds(kWaitMs), [&] { return !m_hold; });
        m_waiting = false;
    }
    // True only while a task is stopped at a closed gate. At an open one Pass sets and clears the
    // flag under one lock, so that passage is not seen here.
    bool Waiting() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_hold = false;
    bool m_waiting = false;
};

// A test writes the catalogue (Model), then makes and refreshes the store (StartStore), then opens
// the window over it (Open). The order matters: the refresh reads the catalogue, and the window is
// given the store's raw pointer. Clicks go through xdotool as real pointer input, so the window
// has to be on screen first.
class PluginManagerWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves the later members unset, and the test body is then skipped, but
    // TearDown still runs. That is why TearDown checks dlg and store for null.
    void SetUp() override {
        gui::LoadFontConfig(in.Path("fonts/keldo-fonts.conf"));
        plat::SetDesktopDialog(&dialog);
        ASSERT_TRUE(key.Ok());
        ASSERT_TRUE(online.Ready());
        key.InstallInto(in.Root());
        ASSERT_TRUE(plugintest::HoldDownloadEngine());
        global = std::make_unique<GlobalFun>(in.Path("KeldoVell"), registry);
        session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
        // The port is known only once the server is running, so it is handed to global here and
        // not at construction. An open port is not taken as enough: the next wait asks for a
        // working connection.
        ASSERT_TRUE(Eventually([&] { return in.ServerPort() > 0; }, kWaitMs)) << in.Log();
        global->SetHSPort(in.ServerPort());
        ASSERT_TRUE(Eventually([&] { return global->CanConnectServer(); }, kWaitMs));
        desktop = &session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
        // DesktopWindowInfo is one instance for the whole process, so TearDown has to reset it, or
        // the next test would start with this test's desktop handle.
        DesktopWindowInfo::GetInstance()->SetDesktop(desktop->Handle());
        const std::string upgrade = in.Path("appearance/upgrade.xml");
        // The installation's own file is removed and a new one written, whose seed_url leads to
        // the double. This has to be in place before StartStore calls ReadUpgradeFile.
        fs::remove(upgrade);
        WriteAll(upgrade, "<upgrade><software name=\"KeldoVell\" version=\"V100\"/><update status=\"0\" exepath=\"\"/>"
                          "<seed_url value=\"" + online.Url("https", "/plugins/seed.xml") + "\"/></upgrade>");
        // The archive names are the ones the catalogue in Model lists under "file"; change a name
        // in both places. The last two names reappear in the checks on plugins/desktop/sysconfig,
        // where an added plug-in's xml file is found.
        tool = packages.Shortcut("tool.zip", "tool", "tool.xml", "1.0");
        reader = packages.Shortcut("reader.zip", "reader", "reader.xml", "1.0");
        held = packages.Shortcut("held.zip", "held", "held.xml", "1.0");
        office = packages.Shortcut("office.zip", "office", "office.xml", "1.0");
    }
    // The window goes first because it holds raw pointers to global and store. The store goes
    // next, while gate, which its task hook uses, still exists.
    void TearDown() override {
        if (dlg && dlg->GetHwnd()) gui::DestroyWindow(dlg->GetHwnd());
        dlg.reset();
        // The window's end asks the thread's loop to quit, as the shell's
        // main loop does: the next test's waits must not meet it.
        guitest::PumpPending();
        gui::Msg msg;
        while (gui::PeekMessage(&msg, gui::PM_REMOVE)) {
            // The quit message is dropped, while the others are still dispatched so that their
            // handlers run before the store goes. The loop ends when the queue is empty.
            if (msg.message == gui::WM_QUIT) continue;
            gui::TranslateMessage(msg);
            gui::DispatchMessage(msg);
        }
        if (store) store->Release();
        store.reset();
        DesktopWindowInfo::GetInstance()->Reset();
        // The dialog is a member of this fixture, so the process-wide pointer set in SetUp must
        // not outlive it.
        plat::SetDesktopDialog(nullptr);
    }

    // The catalogue: three carrier plug-ins over two tabs, one enterprise.
    static std::string PluginJson(const std::string& id, const std::string& name, const std::string& tab,
                                  const std::string& tabName, const std::string& edition) {
        // Plain concatenation without JSON escaping: an argument with a quote or a backslash would
        // break the catalogue. The tab is what Navi looks up, the edition what TypeItem and
        // GetCurrentType name.
        return "{\"id\": \"" + id + "\", \"name\": \"" + name + "\", \"itemtabid\": \"" + tab +
               "\", \"itemname\": \"" + tabName + "\", \"version\": \"1.0\", \"vesttype\": \"" + edition +
               "\", \"description\": \"About " + name + "\"}";
    }
    // The extra text goes in after the "lists" object and before the last brace, so it has to
    // begin with a comma, as in ', "fail": {...}'. A test may call this again before a refresh to
    // change what the double serves next.
    void Model(const std::string& extra = "") {
        std::string seed;
        // Both languages get the same entry, so the result does not depend on which one the
        // installation uses. The comma is written before an entry and only if one is already
        // there.
        for (const char* language : {"zh_cn", "en_us"})
            seed += std::string(seed.empty() ? "" : ", ") + "{\"language\": \"" + language +
                    "\", \"version\": \"V100\", \"lists\": [{\"list\": \"tools.xml\"}]}";
        const std::string json =
            "{\"seed\": [" + seed + "], \"lists\": {\"tools.xml\": {\"packages\": [" +
            "{\"file\": \"tool.zip\", \"plugins\": [" + PluginJson("com.tool", "Tool Box", "2", "Tools", "carrier") +
            "]}, {\"file\": \"reader.zip\", \"plugins\": [" +
            PluginJson("com.reader", "Page Reader", "3", "Reading", "carrier") + "]}, {\"file\": \"held.zip\", \"plugins\": [" +
            PluginJson("com.held", "Slow Tool", "2", "Tools", "carrier") + "]}, {\"file\": \"office.zip\", \"plugins\": [" +
            PluginJson("com.office", "Office Desk", "4", "Office", "enterprise") + "]}]}}" + extra + "}";
        WriteAll(modelDir / "plugins.json", json);
    }
    // The store started and refreshed from the double.
    void StartStore(bool tips) {
        // Without the guide file the store reports that the tip is due. Writing showguide="false"
        // before the store is made keeps the tip away, so that tests not about it start with a
        // window that takes clicks.
        if (!tips) {
            fs::create_directories(in.Path("userdata"));
            WriteAll(in.Path("userdata/pluginmanager_guide_config.xml"), "<config showguide=\"false\"/>");
        }
        store = std::make_unique<CPluginStatusDao>(*global);
        ASSERT_TRUE(store->Init(main.Handle()));
        store->ReadUpgradeFile();
        // The hook is set before the refresh and stays for the store's life. The gate is open by
        // default, so tasks run freely until a test calls gate.Hold(true).
        PluginStoreTestEntry::SetTaskHook(*store, [this](const PluginTask&) {
            gate.Pass();
        });
        ASSERT_TRUE(store->StartRefresh());
        // StartRefresh returns while the refresh is still going on. The wait pumps this thread's
        // messages instead of sleeping, so work handed back to the thread can be done meanwhile.
        ASSERT_TRUE(guitest::PumpUntil([&] { return !store->IsRefreshing(); }, kWaitMs));
    }
    // An ASSERT in this helper ends the helper alone, not the test that called it. Callers
    // therefore wrap it, like StartStore, in ASSERT_NO_FATAL_FAILURE.
    void Open() {
        dlg = std::make_unique<DlgPluginManager>(main.Handle(), global.get(), store.get());
        dlg->OpenWindow();
        ASSERT_NE(dlg->GetHwnd(), 0u);
        dlg->CenterWindow();
        dlg->BringToFront();
        // Real pointer input goes to whatever is on screen at that point, so the window must be
        // shown before the first click.
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(dlg->GetHwnd())); }));
        Settle();
    }
    // The window's loop has run what the X server has for it.
    void Settle() {
        // The second pass takes what came in while the first was running. Neither waits for work
        // still under way elsewhere: for a result of the worker or of a download use PumpUntil.
        guitest::PumpPending();
        guitest::PumpPending();
    }
    UIManager& Manager() { return dlg->GetManager(); }
    // The root is compared on its own before the manager is asked. The result is null when no
    // control has the class, and tests use that to show that something is absent.
    UIControl* Find(const std::string& cls) {
        UIControl* root = dlg->GetRoot();
        if (root && root->GetClass() == cls) return root;
        return Manager().FindControlByClass(cls);
    }
    std::string Scene() { return Manager().DumpScene(); }
    // The list item of the plug-in in a list, or null.
    UIControl* Item(const std::string& id, const char* list = "rightpartcontent") {
        // Only direct children of the list are looked at. Look the item up again after a redraw
        // instead of keeping the pointer, since the page may have been made anew.
        UIControl* parent = Find(list);
        if (!parent) return nullptr;
        for (UIControl* child : parent->GetChildren())
            if (child->GetAttribute("pluginId") == id) return child;
        return nullptr;
    }
    // Ids come in the order of the list's children, and tests compare that order too. Children
    // without a pluginId are passed over. A missing list and an empty one both give an empty
    // result.
    std::vector<std::string> Listed(const char* list = "rightpartcontent") {
        std::vector<std::string> ids;
        if (UIControl* parent = Find(list))
            for (UIControl* child : parent->GetChildren())
                if (!child->GetAttribute("pluginId").empty()) ids.push_back(child->GetAttribute("pluginId"));
        return ids;
    }
    // Gives "?" when the item or its label is missing. A moment without the item, as during a
    // redraw, thus reads as one more state and not as a null access.
    std::string Status(const std::string& id) {
        UIControl* item = Item(id);
        UIControl* status = item ? item->FindByClass("pluginitemstatus") : nullptr;
        return status ? WideToUtf8(status->GetText()) : std::string("?");
    }
    std::string Button(const std::string& id) {
        UIControl* item = Item(id);
        UIControl* button = item ? item->FindByClass("pluginitemopt") : nullptr;
        return button ? WideToUtf8(button->GetText()) : std::string("?");
    }
    std::string Text(const char16_t* textKey) const { return SysText(global->GetText(textKey)); }
    // The screen point at the middle of a control (or at an offset into it).
    gui::Point At(UIControl* control, int dx = -1, int dy = -1) {
        // A negative offset means the middle of that axis: a box at x 10 with width 80 gives 50,
        // while dx 5 gives 15. The visible part of the control is used, so a partly scrolled one
        // is still hit where it shows. The control must not be null.
        const UIRect box = control->GetVisibleRect();
        gui::Point p{box.x + (dx < 0 ? box.width / 2 : dx), box.y + (dy < 0 ? box.height / 2 : dy)};
        gui::ClientToScreen(dlg->GetHwnd(), &p);
        return p;
    }
    // True means that the pointer was moved and the button pressed, not that the window acted on
    // it. Settle runs before the return, so a test can check straight away that a click was
    // ignored.
    bool Click(UIControl* control) {
        if (!control) return false;
        const gui::Point p = At(control);
        const bool ok = guitest::MoveMouse(p.x, p.y) && guitest::Click(1);
        Settle();
        return ok;
    }
    bool ClickClass(const std::string& cls) { return Click(Find(cls)); }
    // The navigation entry of a tab.
    UIControl* Navi(const std::string& tab) {
        // An empty tab finds the entry whose tabId is empty, the one that belongs to the
        // unfiltered list.
        UIControl* navi = Find("leftpartnavi");
        if (!navi) return nullptr;
        for (UIControl* child : navi->GetChildren())
            if (child->GetAttribute("tabId") == tab) return child;
        return nullptr;
    }
    UIControl* TypeItem(const std::string& type) {
        UIControl* bar = Find("keldovelltype");
        if (!bar) return nullptr;
        for (UIControl* child : bar->GetChildren())
            if (child->GetAttribute("velltype") == type) return child;
        return nullptr;
    }
    // The usage log's records of an event of the window.
    size_t Events(const std::string& event) {
        // The whole log is read on each call, so counts run from the start of the test. A test
        // that expects a second event of a kind has to wait for 2, not for 1 more.
        const std::string usage = ReadAll(in.Path("log/feature_newtemp.log"));
        // Each record is a line that starts with the module.
        const std::string record = event + "\tPluginmanager\t";
        // A match counts only at the start of a line, and the tab in the record ends the event
        // name. So "pluginmanager_delete" does not count "pluginmanager_deleteall" as well.
        size_t n = 0;
        for (size_t at = usage.find(record); at != std::string::npos; at = usage.find(record, at + 1))
            if (at == 0 || usage[at - 1] == '\n') ++n;
        return n;
    }
    // Waits for at least the count, because another process writes the log and may be behind. A
    // surplus event passes here; the tests find it with an exact Events check at their end.
    bool WaitEvents(const std::string& event, size_t count) {
        return guitest::PumpUntil([&] { return Events(event) >= count; }, kWaitMs);
    }
    void Screenshot(const std::string& name) {
        Settle();
        // Drawing requests still buffered on this side are sent to the X server first, so the
        // picture does not miss them.
        gui::FlushDisplay();
        guitest::SaveWindowScreenshot(name, gui::GetXWindowId(dlg->GetHwnd()));
    }
    // The status texts a plug-in's item shows, each new one, until the last.
    std::vector<std::string> StatesUntil(const std::string& id, const std::string& last,
                                         const std::function<void(const std::string&)>& onState = nullptr) {
        // The status is sampled at each check of the pump, and a text is kept only when it differs
        // from the one before. A state that comes and goes between two checks is not recorded, so
        // tests rely on the last entry alone. On a timeout that entry is the state the item was
        // stuck in, which then shows in the failed comparison.
        std::vector<std::string> seen;
        guitest::PumpUntil(
            [&] {
                const std::string now = Status(id);
                if (seen.empty() || seen.back() != now) {
                    seen.push_back(now);
                    if (onState) onState(now);
                }
                return now == last;
            },
            kWaitMs);
        return seen;
    }

    // The order of these members is part of the design: they are built from top to bottom and
    // destroyed in reverse. The double needs modelDir and key, packages needs the double, global
    // needs the registry, and the store and window come last because they use what stands above
    // them.
    shelltest::ShellSession session;
    shelltest::Installation& in = session.Install();
    LogCapture log;
    TempDir modelDir;
    SigningKey key;
    // The double gets the path of plugins.json at its start, before Model has written the file.
    OnlineDouble online{{"--plugins", modelDir / "plugins.json", "--sign-key", key.PrivatePath()}};
    // Kept for the fixture's whole life, since the seed and the packages are fetched over https
    // from the double, whose CA file this names.
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    PluginPackages packages{online.FilesDir(), key};
    BuiltPackage tool, reader, held, office;
    plat::RegistryStore registry{session.ConfigHome() + "/keldo/registry"};
    std::unique_ptr<GlobalFun> global;
    RecordingWindow main{u"PLUGIN_MANAGER_MAIN", u"main"};
    plat::ScriptedDesktopDialog dialog;
    // Borrowed from the session, and null until SetUp has got as far as Listen.
    shelltest::ListenWindow* desktop = nullptr;
    TaskGate gate;
    std::unique_ptr<CPluginStatusDao> store;
    std::unique_ptr<DlgPluginManager> dlg;
};

TEST_F(PluginManagerWindowTest, TheFirstUseTipHoldsTheWindowUntilItIsClosed) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(true));
    ASSERT_TRUE(store->IsShowTips());
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(dlg->GetCurrentType(), "carrier");
    // com.office is in the catalogue too, but as an enterprise plug-in it does not belong to the
    // carrier list.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"com.tool", "com.reader", "com.held"}));
    UIControl* tips = Find("pluginitemtips");
    ASSERT_TRUE(tips && tips->IsVisible()) << Scene();
    EXPECT_EQ(WideToUtf8(Find("tipstext")->GetText()), Text(u"pluginmanager.display.addapplication.tips"));
    EXPECT_TRUE(dlg->IsBusy());
    EXPECT_TRUE(Find("rightpartcontent")->IsDisabled());
    Screenshot("pluginmgr-tip");

    // Every other click is ignored meanwhile.
    ASSERT_TRUE(Click(Navi("3")));
    ASSERT_TRUE(Click(TypeItem("enterprise")));
    ASSERT_TRUE(ClickClass("deleteall"));
    ASSERT_TRUE(ClickClass("refresh"));
    ASSERT_TRUE(ClickClass("submitsearch"));
    // The checks answer the clicks above: no tab and no type was taken, deleteall raised no box,
    // no refresh started and no search changed the list. The guide file is missing as well, since
    // it is written when the tip is closed.
    EXPECT_EQ(dlg->GetCurrentTab(), "");
    EXPECT_EQ(dlg->GetCurrentType(), "carrier");
    EXPECT_TRUE(dialog.Boxes().empty());
    EXPECT_FALSE(store->IsRefreshing());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"com.tool", "com.reader", "com.held"}));
    EXPECT_FALSE(fs::exists(in.Path("userdata/pluginmanager_guide_config.xml")));

    ASSERT_TRUE(ClickClass("tipsclosebtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !dlg->IsBusy(); })) << Scene();
    EXPECT_FALSE(Find("pluginitemtips")->IsVisible());
    EXPECT_FALSE(Find("rightpartcontent")->IsDisabled());
    TiXmlDocument guide;
    // The file now holds the value that StartStore(false) writes by hand to keep the tip away.
    ASSERT_TRUE(guide.LoadFile(in.Path("userdata/pluginmanager_guide_config.xml")));
    EXPECT_STREQ(guide.FirstChildElement("config")->Attribute("showguide"), "false");

    // Now a category lists its tab alone, highlighted.
    ASSERT_TRUE(Click(Navi("3")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return dlg->GetCurrentTab() == "3"; }));
    EXPECT_EQ(Listed(), std::vector<std::string>{"com.reader"});
    EXPECT_EQ(Navi("3")->Style().backgroundImage, "img/select_bg.png");
    EXPECT_EQ(Navi("")->Style().backgroundImage, "");
    ASSERT_TRUE(WaitEvents("pluginmanager_switchcategory", 1));
    // A type lists the other edition.
    ASSERT_TRUE(Click(TypeItem("enterprise")));
    ASSERT_TRUE(guitest::PumpUntil([&] { return dlg->GetCurrentType() == "enterprise"; }));
    // Changing the type clears the chosen tab. Had "3" stayed, com.office on tab 4 would not be
    // listed.
    EXPECT_EQ(dlg->GetCurrentTab(), "");
    EXPECT_EQ(Listed(), std::vector<std::string>{"com.office"});
    EXPECT_EQ(TypeItem("enterprise")->Style().backgroundImage, "img/arrowdown.png");
    ASSERT_TRUE(WaitEvents("pluginmanager_switchtab", 1));
    Screenshot("pluginmgr-page");
    EXPECT_EQ(Events("pluginmanager_windowopen"), 1u);
    // Exactly one, although the same entry was clicked twice: the click made while the tip was up
    // reported nothing.
    EXPECT_EQ(Events("pluginmanager_switchcategory"), 1u);
}

TEST_F(PluginManagerWindowTest, AddDeleteUpgradeAndCancelShowEachState) {
    // The double holds held.zip under the name "held", and this test does not release it. The
    // download can therefore end only by the cancel at the end of the test.
    Model(", \"fail\": {\"files/held.zip\": {\"hold\": \"held\"}}");
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_FALSE(dlg->IsBusy());
    ASSERT_EQ(Status("com.tool"), Text(u"plugin.dlg.downloadUnAdd"));
    ASSERT_EQ(Button("com.tool"), Text(u"plugin.dlg.buttontext.add"));

    // Add: waiting, adding (the worker held), added.
    gate.Hold(true);
    ASSERT_TRUE(Click(Item("com.tool")->FindByClass("pluginitemopt")));
    std::vector<std::string> buttons;
    // The button is read at each change of status, so the last entry in buttons is the one that
    // stood beside "adding".
    const std::vector<std::string> adding =
        StatesUntil("com.tool", Text(u"plugin.dlg.adding"), [&](const std::string&) { buttons.push_back(Button("com.tool")); });
    EXPECT_EQ(adding.back(), Text(u"plugin.dlg.adding")) << Scene();
    EXPECT_EQ(buttons.back(), Text(u"plugin.dlg.buttontext.cancel"));
    // The worker is seen at the gate before the gate opens, which shows that the task had really
    // begun when "adding" was on screen.
    ASSERT_TRUE(guitest::PumpUntil([&] { return gate.Waiting(); }, kWaitMs));
    gate.Hold(false);
    const std::vector<std::string> added = StatesUntil("com.tool", Text(u"plugin.dlg.downloadAdded"));
    EXPECT_EQ(added.back(), Text(u"plugin.dlg.downloadAdded")) << log.Text();
    EXPECT_EQ(Button("com.tool"), Text(u"plugin.dlg.buttontext.delete"));
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/tool.xml"), "<item version='1.0'/>");
    ASSERT_TRUE(WaitEvents("pluginmanager_add", 1));

    // Delete: deleting, then not added.
    gate.Hold(true);
    ASSERT_TRUE(Click(Item("com.tool")->FindByClass("pluginitemopt")));
    EXPECT_EQ(StatesUntil("com.tool", Text(u"plugin.dlg.deleting")).back(), Text(u"plugin.dlg.deleting"));
    gate.Hold(false);
    EXPECT_EQ(StatesUntil("com.tool", Text(u"plugin.dlg.downloadUnAdd")).back(), Text(u"plugin.dlg.downloadUnAdd"));
    EXPECT_EQ(Button("com.tool"), Text(u"plugin.dlg.buttontext.add"));
    ASSERT_TRUE(WaitEvents("pluginmanager_delete", 1));

    // Upgrade: an added plug-in the catalogue has newer.
    PluginItem* item = store->FindItem("com.reader");
    ASSERT_TRUE(item);
    // Added through the store and not by a click, so the window reports no event. The two add
    // events expected at the end are the clicks on com.tool and com.held.
    ASSERT_TRUE(store->DoTask("com.reader", 0, false));
    // Status and task state are both waited for, because SetInfo below replaces the item's whole
    // info and should not cross with the add.
    ASSERT_TRUE(guitest::PumpUntil([&] { return item->GetInfo().status == "added" && item->GetTaskState() == 4; },
                                   kWaitMs));
    const BuiltPackage v2 = packages.Shortcut("reader-2.zip", "reader", "reader.xml", "2.0");
    // Stands in for what a refresh would find: the item's info pointed at the 2.0 package and
    // marked for download. Keep the spelling "upgreade", as the checks that follow expect the
    // upgrade button to come from that value.
    PluginInfo newer = plugintest::ServedAs(item->GetInfo(), v2, online.Url("https", "/plugins/files/" + v2.name));
    newer.version = "2.0";
    newer.status = "upgreade";
    newer.needdownload = true;
    item->SetInfo(newer);
    // The store's "reloaded" message redraws the page.
    gui::SendMessage(dlg->GetHwnd(), DlgPluginManager::kRefreshStateMessage, 0, 0);
    // No wait is needed here: the message was sent, not posted, so the page has been redrawn when
    // the call returns.
    ASSERT_EQ(Button("com.reader"), Text(u"plugin.dlg.buttontext.upgrade"));
    EXPECT_EQ(Status("com.reader"), Text(u"plugin.dlg.upgrade"));
    ASSERT_TRUE(Click(Item("com.reader")->FindByClass("pluginitemopt")));
    EXPECT_EQ(StatesUntil("com.reader", Text(u"plugin.dlg.downloadAdded")).back(), Text(u"plugin.dlg.downloadAdded"))
        << log.Text();
    EXPECT_EQ(in.Read("plugins/desktop/sysconfig/reader.xml"), "<item version='2.0'/>");
    ASSERT_TRUE(WaitEvents("pluginmanager_upgrade", 1));

    // The held download: its button cancels it.
    ASSERT_TRUE(Click(Item("com.held")->FindByClass("pluginitemopt")));
    // The package does not arrive, so the item stays at "waiting" and does not go on to "adding".
    // The same button that started the add now cancels it.
    EXPECT_EQ(StatesUntil("com.held", Text(u"plugin.dlg.waiting")).back(), Text(u"plugin.dlg.waiting"));
    EXPECT_EQ(Button("com.held"), Text(u"plugin.dlg.buttontext.cancel"));
    ASSERT_TRUE(Click(Item("com.held")->FindByClass("pluginitemopt")));
    EXPECT_EQ(StatesUntil("com.held", Text(u"plugin.dlg.downloadUnAdd")).back(), Text(u"plugin.dlg.downloadUnAdd"));
    EXPECT_TRUE(PluginStoreTestEntry::Downloads(*store).empty());
    EXPECT_FALSE(fs::exists(in.Path("plugins/desktop/sysconfig/held.xml")));
    // A cancel reports no add, delete or upgrade.
    EXPECT_EQ(Events("pluginmanager_add"), 2u);
    EXPECT_EQ(Events("pluginmanager_delete"), 1u);
    EXPECT_EQ(Events("pluginmanager_upgrade"), 1u);
}

TEST_F(PluginManagerWindowTest, DeleteAllAsksAndYesDeletesEveryAddedPlugIn) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    for (const char* id : {"com.tool", "com.reader"}) ASSERT_TRUE(store->DoTask(id, 0, false));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            // Both plug-ins must be fully added before the window opens, so that its first page
            // already shows them as such.
            return store->FindItem("com.tool")->GetInfo().status == "added" &&
                   store->FindItem("com.reader")->GetInfo().status == "added" &&
                   store->FindItem("com.reader")->GetTaskState() == 4 && store->FindItem("com.tool")->GetTaskState() == 4;
        },
        kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Open());
    // The answer is queued before the click, because the box is asked for while the click is being
    // handled.
    dialog.PushAnswer(plat::kIdNo);
    ASSERT_TRUE(ClickClass("deleteall"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return dialog.Boxes().size() == 1; }));
    const plat::ScriptedDesktopDialog::Box box = dialog.Boxes()[0];
    EXPECT_EQ(WideToUtf8(box.text), Text(u"plugin.dlg.deleteall.prompt"));
    EXPECT_EQ(WideToUtf8(box.title), Text(u"plugin.dlg.restart.title"));
    // The mask leaves the kind of buttons and drops other style bits, such as an icon.
    EXPECT_EQ(box.style & plat::kMbTypeMask, plat::kMbYesNo);
    Settle();
    EXPECT_EQ(store->FindItem("com.tool")->GetInfo().status, "added");
    EXPECT_EQ(Events("pluginmanager_deleteall"), 0u);

    dialog.PushAnswer(plat::kIdYes);
    ASSERT_TRUE(ClickClass("deleteall"));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            return store->FindItem("com.tool")->GetInfo().status == "noadd" &&
                   store->FindItem("com.reader")->GetInfo().status == "noadd";
        },
        kWaitMs));
    ASSERT_TRUE(WaitEvents("pluginmanager_deleteall", 1));
    EXPECT_EQ(StatesUntil("com.tool", Text(u"plugin.dlg.downloadUnAdd")).back(), Text(u"plugin.dlg.downloadUnAdd"));
    // The click answered with No reported nothing; the one event belongs to the Yes.
    EXPECT_EQ(Events("pluginmanager_deleteall"), 1u);
}

TEST_F(PluginManagerWindowTest, TheRefreshShowsTheNoticeCentredAndAFailedPageTheFailure) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    ASSERT_NO_FATAL_FAILURE(Open());
    // The next seed is held: the refresh runs until the test lets it go.
    Model(", \"fail\": {\"seed.xml\": {\"hold\": \"seed\"}}");
    ASSERT_TRUE(ClickClass("refresh"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        UIControl* notice = Find("refreshingdata");
        return notice && notice->IsVisible();
    })) << Scene();
    EXPECT_FALSE(Find("content")->IsVisible());
    EXPECT_FALSE(Find("keldovelltype")->IsVisible());
    // Centred in the list area (the panel spans the window's width).
    const UIRect panel = Find("refreshresult")->GetBox();
    const UIRect notice = Find("refreshingdata")->GetBox();
    const UIRect list = Find("rightpartcontent")->GetBox();
    EXPECT_EQ(panel.y, Find("content")->GetBox().y);
    // The centre is taken across the window's width and down the list's height. With the sizes the
    // maximise test reads, 800 wide and a list 354 high, that is 400 right of and 177 below the
    // panel's corner. One pixel of tolerance covers the halves lost to whole-number division.
    EXPECT_NEAR(notice.x + notice.width / 2, panel.x + Find("pluginmgr")->GetBox().width / 2, 1) << Scene();
    EXPECT_NEAR(notice.y + notice.height / 2, panel.y + list.height / 2, 1) << Scene();
    EXPECT_EQ(WideToUtf8(Find("waittingtext")->GetText()), Text(u"plugin.dlg.labrefreshingtxt"));
    // A type click while it runs does nothing.
    ASSERT_TRUE(guitest::PumpUntil([&] { return store->IsRefreshing(); }));
    // The type bar is hidden during a refresh, so the test shows it by hand to give the click
    // something to hit. It is hidden again afterwards, so that the screenshot shows the window's
    // own state.
    Find("keldovelltype")->Show();
    Settle();
    ASSERT_TRUE(Click(TypeItem("enterprise")));
    EXPECT_EQ(dlg->GetCurrentType(), "carrier");
    Find("keldovelltype")->Hide();
    Screenshot("pluginmgr-refreshing");
    char* buffer = nullptr;
    int length = 0;
    // The release name "seed" matches the hold in the catalogue above. The reply itself is not
    // needed, but its buffer belongs to the caller and is freed with DeleteBuff.
    ASSERT_TRUE(DownloadUtils::UrlDirectDownload(online.Url("http", "/library/release?name=seed"), &buffer, &length));
    DownloadUtils::DeleteBuff(&buffer);
    // The end of the refresh and the return of the page are separate steps, so both are waited for
    // before the list is read.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !store->IsRefreshing() && Find("content")->IsVisible(); }, kWaitMs))
        << Scene();
    EXPECT_FALSE(Find("refreshresult")->IsVisible());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"com.tool", "com.reader", "com.held"}));
    ASSERT_TRUE(WaitEvents("pluginmanager_refresh", 1));

    // A catalogue that lists nothing: the page fails.
    WriteAll(modelDir / "plugins.json", "{\"seed\": [{\"language\": \"zh_cn\", \"version\": \"V100\", \"lists\": []},"
                                        " {\"language\": \"en_us\", \"version\": \"V100\", \"lists\": []}]}");
    // The catalogue just written has no "fail" part, so this refresh is not held and runs to its
    // end.
    ASSERT_TRUE(ClickClass("refresh"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        UIControl* fail = Find("refreshfail");
        return !store->IsRefreshing() && fail && fail->IsVisible();
    }, kWaitMs)) << Scene();
    EXPECT_EQ(WideToUtf8(Find("failtext")->GetText()),
              Text(u"plugin.dlg.refreshfailtext") + Text(u"plugin.dlg.refreshfailadvice"));
    const UIRect failBox = Find("refreshfail")->GetBox();
    // panel and list are copies of the boxes taken during the first refresh, so the check does not
    // depend on how the list is laid out now.
    EXPECT_NEAR(failBox.y + failBox.height / 2, panel.y + list.height / 2, 1) << Scene();
    Screenshot("pluginmgr-failure");
    ASSERT_TRUE(WaitEvents("pluginmanager_refresh", 2));
    EXPECT_EQ(Events("pluginmanager_refresh"), 2u);
}

}  // namespace plugin_manager_window_test

namespace plugin_manager_window_test {

TEST_F(PluginManagerWindowTest, TheSearchFindsByNameAndRefusesTooLongTexts) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    ASSERT_NO_FATAL_FAILURE(Open());
    // Typed, and Return in the box searches.
    ASSERT_TRUE(ClickClass("serachinput"));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "30", "reader"}));
    // The typed characters are worked through before Return is sent, so the search sees the whole
    // word.
    Settle();
    ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Find("searchitemlist")->IsVisible(); })) << Scene();
    EXPECT_EQ(Listed("searchitemlist"), std::vector<std::string>{"com.reader"});
    EXPECT_FALSE(Find("content")->IsVisible());
    EXPECT_FALSE(Find("noticemessage")->IsVisible());
    ASSERT_TRUE(WaitEvents("pluginmanager_search", 1));
    Screenshot("pluginmgr-search");
    // The box closed (a click elsewhere), the texts are set and searched.
    ASSERT_TRUE(Click(Find("keldovelllogotext")));
    UIControl* input = Find("serachinput");
    input->SetText(u"no such plug-in");
    ASSERT_TRUE(ClickClass("submitsearch"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Find("noticemessage")->IsVisible(); })) << Scene();
    EXPECT_FALSE(Find("searchitemlist")->IsVisible());
    EXPECT_EQ(WideToUtf8(Find("noticemessage")->GetText()), Text(u"pluginmanager.display.nosearchresult"));
    ASSERT_TRUE(WaitEvents("pluginmanager_search", 2));
    // 127 characters of two GBK bytes each (254) and blanks: searched.
    const std::u16string wide(127, u'\u4E2D');
    input->SetText(StdString(u"  " + wide + u"  "));
    ASSERT_TRUE(ClickClass("submitsearch"));
    ASSERT_TRUE(WaitEvents("pluginmanager_search", 3));
    EXPECT_TRUE(dialog.Boxes().empty());
    // One byte more: refused with a box, no event.
    input->SetText(StdString(wide + u"x"));
    ASSERT_TRUE(ClickClass("submitsearch"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return dialog.Boxes().size() == 1; }));
    EXPECT_EQ(WideToUtf8(dialog.Boxes()[0].text), "Input more than 255 characters!");
    EXPECT_EQ(WideToUtf8(dialog.Boxes()[0].title), "Notice");
    EXPECT_EQ(dialog.Boxes()[0].style & plat::kMbTypeMask, plat::kMbOk);
    // Blanks only: the page again, and still an event.
    input->SetText(u"   ");
    ASSERT_TRUE(ClickClass("submitsearch"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Find("content")->IsVisible(); })) << Scene();
    EXPECT_FALSE(Find("searchresult")->IsVisible());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"com.tool", "com.reader", "com.held"}));
    ASSERT_TRUE(WaitEvents("pluginmanager_search", 4));
    // The four are the typed search, the one without a result, the 254-byte text and the blanks.
    // The refused text adds none.
    EXPECT_EQ(Events("pluginmanager_search"), 4u);
}

TEST_F(PluginManagerWindowTest, MaximiseFillsTheWorkAreaAndADoubleClickRestores) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    // Sets the work area on the root window, as a window manager would: x, y, width and height as
    // 32-bit numbers. It is set before the window opens, so that maximising has a known size to
    // fill.
    auto workArea = [](const std::string& area) {
        return guitest::RunTool({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", area});
    };
    ASSERT_TRUE(workArea("0, 0, 1100, 800"));
    ASSERT_NO_FATAL_FAILURE(Open());
    const gui::WindowHandle hwnd = dlg->GetHwnd();
    // Asks for the position anew on each call, so it can be used inside a wait and again in the
    // failure message.
    auto rect = [&] {
        gui::Rect r;
        gui::GetWindowRect(hwnd, &r);
        return r;
    };
    ASSERT_TRUE(ClickClass("maxbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return rect() == gui::Rect::FromXYWH(0, 0, 1100, 800); }))
        << rect().left << "," << rect().top << " " << rect().Width() << "x" << rect().Height();
    EXPECT_EQ(Find("pluginmgr")->GetAttribute("prewidth"), "800");
    EXPECT_EQ(Find("pluginmgr")->GetAttribute("preheight"), "425");
    EXPECT_EQ(Find("rightpartcontent")->GetAttribute("preheight"), "354");
    // The list takes up all the height the window gains: 354 + (800 - 425) = 729. The earlier
    // sizes are kept in the "pre" attributes for the restore.
    EXPECT_EQ(Find("rightpartcontent")->Css("height"), std::to_string(354 + 800 - 425));
    EXPECT_TRUE(Find("resetbtn")->IsVisible());
    EXPECT_FALSE(Find("maxbtn")->IsVisible());
    ASSERT_TRUE(WaitEvents("pluginmanager_windowmax", 1));
    Screenshot("pluginmgr-maximised");
    // The work area changes while maximised: maximised again to it.
    ASSERT_TRUE(workArea("0, 0, 1000, 700"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return rect() == gui::Rect::FromXYWH(0, 0, 1000, 700); }))
        << rect().Width() << "x" << rect().Height();
    // Still 800 and not 1100: maximising again must not overwrite the stored size with that of the
    // maximised window, or the restore would have nothing to go back to.
    EXPECT_EQ(Find("pluginmgr")->GetAttribute("prewidth"), "800");
    // A double click on the title restores the stored size.
    UIControl* title = Find("keldovelllogotext");
    gui::Point p = At(title);
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y) && guitest::Click(1, 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return rect().Width() == 800 && rect().Height() == 425; }))
        << rect().Width() << "x" << rect().Height();
    EXPECT_EQ(Find("pluginmgr")->Css("width"), "800");
    EXPECT_EQ(Find("pluginmgr")->Css("height"), "425");
    EXPECT_EQ(Find("rightpartcontent")->Css("height"), "354");
    EXPECT_FALSE(Find("resetbtn")->IsVisible());
    EXPECT_TRUE(Find("maxbtn")->IsVisible());
    ASSERT_TRUE(WaitEvents("pluginmanager_windowreset", 1));
    // A work-area change now leaves the window as it is.
    ASSERT_TRUE(workArea("0, 0, 1200, 900"));
    Settle();
    // Settle is used because no change is expected, so there is no condition to wait for.
    EXPECT_EQ(rect().Width(), 800);

    // Dragged by the caption, it moves; a press on the close button moves nothing.
    const gui::Rect before = rect();
    p = At(Find("caption"), 500, 18);
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y) && guitest::MouseDown(1));
    // The drag is made in two steps, both counted from the press point p. The window ends up moved
    // by the full 60 and 40, not by the sum of the steps.
    ASSERT_TRUE(guitest::MoveMouse(p.x + 30, p.y + 20) && guitest::MoveMouse(p.x + 60, p.y + 40));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return rect().left == before.left + 60 && rect().top == before.top + 40; }))
        << rect().left << "," << rect().top << " from " << before.left << "," << before.top;
    const gui::Rect moved = rect();
    p = At(Find("closebtn"));
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y) && guitest::MouseDown(1));
    // The pointer leaves the button before the release, so the press neither closes the window nor
    // drags it.
    ASSERT_TRUE(guitest::MoveMouse(p.x - 100, p.y + 60));
    ASSERT_TRUE(guitest::MouseUp(1));
    Settle();
    EXPECT_EQ(rect(), moved);
    EXPECT_TRUE(dlg->IsVisible());
}

TEST_F(PluginManagerWindowTest, CloseAndMinimiseGiveTheDesktopBackAndRestoreReloads) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(ClickClass("closebtn"));
    // The trailing blank ends the number, so a longer one starting with the same digits does not
    // match. The 4125 count is then read without a wait, which relies on that message having
    // reached the desktop before 2324.
    ASSERT_TRUE(desktop->WaitFor("send msg=2324 "));
    EXPECT_FALSE(dlg->IsVisible());
    EXPECT_EQ(desktop->Count("send msg=4125 w=1 "), 1u);
    ASSERT_TRUE(WaitEvents("pluginmanager_windowclose", 1));

    // With the desktop's one-key hide on, only the enabling.
    global->SetDesktopHidden(true);
    // Closing has hidden the window but kept the object, so the same dlg is opened again.
    dlg->OpenWindow();
    dlg->BringToFront();
    ASSERT_TRUE(guitest::PumpUntil([&] { return dlg->IsVisible(); }));
    gui::SendMessage(dlg->GetHwnd(), gui::WM_SYSCOMMAND, gui::SC_CLOSE, 0);
    ASSERT_TRUE(desktop->WaitFor("send msg=4125 w=1 ", 2));
    EXPECT_FALSE(dlg->IsVisible());
    // Still the one from the first close: with the desktop hidden, closing sends 4125 and leaves
    // 2324 out.
    EXPECT_EQ(desktop->Count("send msg=2324 "), 1u);
    ASSERT_TRUE(WaitEvents("pluginmanager_windowclose", 2));
    global->SetDesktopHidden(false);

    // Minimised, then restored: the page is made again.
    dlg->OpenWindow();
    dlg->BringToFront();
    ASSERT_TRUE(guitest::PumpUntil([&] { return dlg->IsVisible(); }));
    Settle();
    ASSERT_TRUE(ClickClass("minbtn"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return gui::IsIconic(dlg->GetHwnd()); }));
    // The count runs over the whole test: two closes and now the minimise.
    ASSERT_TRUE(desktop->WaitFor("send msg=4125 w=1 ", 3));
    ASSERT_TRUE(WaitEvents("pluginmanager_windowmin", 1));
    // The list is emptied by hand, so that finding the three plug-ins after the restore proves the
    // page was rebuilt and not just shown again.
    Find("rightpartcontent")->SetInnerHtml(StdString());
    gui::SendMessage(dlg->GetHwnd(), gui::WM_SYSCOMMAND, gui::SC_RESTORE, 0);
    ASSERT_TRUE(desktop->WaitFor("send msg=4125 w=0 "));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !gui::IsIconic(dlg->GetHwnd()); }));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"com.tool", "com.reader", "com.held"}));
    EXPECT_EQ(Events("pluginmanager_windowclose"), 2u);
    EXPECT_EQ(Events("pluginmanager_windowmin"), 1u);
}

TEST_F(PluginManagerWindowTest, AnotherProgramAsksForOnePlugInWhileTheTipIsShown) {
    Model();
    ASSERT_NO_FATAL_FAILURE(StartStore(true));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(dlg->IsBusy());
    // A separate process sends the id as copy data to the window's handle, so the request takes
    // the path it would from another program.
    ASSERT_TRUE(guitest::RunTool({KELDO_BIN_DIR "/keldomsg", "copydata", std::to_string(dlg->GetHwnd()), "0",
                                  "com.held", "--dwdata", "200", "--utf8"}));
    // The tip is not closed by a click here; the request itself has to end the busy state.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !dlg->IsBusy(); }));
    ASSERT_TRUE(Item("com.held"));
    EXPECT_EQ(Item("com.held")->Style().backgroundColor, "#ffff00");
    EXPECT_NE(Item("com.tool")->Style().backgroundColor, "#ffff00");
    EXPECT_FALSE(Find("rightpartcontent")->IsDisabled());
    EXPECT_EQ(Find("pluginitemtips"), nullptr) << "no tip with a plug-in shown";
    // Scrolled into view: its box lies inside the list's.
    const UIRect list = Find("rightpartcontent")->GetVisibleRect();
    const UIRect item = Item("com.held")->GetVisibleRect();
    // Both edges are checked: an item cut off at the top or at the bottom of the list would not
    // count as scrolled into view.
    EXPECT_GE(item.y, list.y);
    EXPECT_LE(item.y + item.height, list.y + list.height);
    Screenshot("pluginmgr-one-plugin");
    // Every event of these tests came once per action.
    EXPECT_EQ(Events("pluginmanager_windowopen"), 1u) << "the page shown for the plug-in reports nothing";
}

TEST_F(PluginManagerWindowTest, WhenNoTypeHasPlugInsTheViewMovesOnOnceAndShowsTheFailure) {
    // Model is not used, as it would fill both types. The single plug-in has the edition
    // "government", which neither carrier nor enterprise lists, so the store has items while both
    // views are empty.
    std::string seed;
    for (const char* language : {"zh_cn", "en_us"})
        seed += std::string(seed.empty() ? "" : ", ") + "{\"language\": \"" + language +
                "\", \"version\": \"V100\", \"lists\": [{\"list\": \"tools.xml\"}]}";
    WriteAll(modelDir / "plugins.json",
             "{\"seed\": [" + seed + "], \"lists\": {\"tools.xml\": {\"packages\": [{\"file\": \"tool.zip\", "
             "\"plugins\": [" + PluginJson("com.tool", "Tool Box", "2", "Tools", "government") + "]}]}}}");
    ASSERT_NO_FATAL_FAILURE(StartStore(false));
    ASSERT_TRUE(store->HasItems());
    ASSERT_NO_FATAL_FAILURE(Open());
    // The personal edition is empty: on to the enterprise one, empty too.
    EXPECT_EQ(dlg->GetCurrentType(), "enterprise");
    // The type found empty is taken out of the bar. The view stays on enterprise although that is
    // empty too, and shows the failure instead of moving back.
    EXPECT_FALSE(TypeItem("carrier")->IsVisible());
    UIControl* fail = Find("refreshfail");
    ASSERT_TRUE(fail && fail->IsVisible()) << Scene();
    EXPECT_FALSE(Find("content")->IsVisible());
}

}  // namespace plugin_manager_window_test
