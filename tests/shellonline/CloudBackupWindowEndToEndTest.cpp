// The cloud backup window under Xvfb with real input (xdotool on the boxes
// of the controls): the real KeldoHS of an installation of the test's own,
// the real download engine, the online double over HTTPS (the test CA in
// KELDO_CA_FILE) as the portal and the cloud data service after a portal
// login. A window of the test plays the shell's main window: it records
// the login (4028) and restart (4038) requests and answers the workers'
// module requests (1579 to 1586) as the shell does. Message boxes go
// through the scripted DesktopDialog; the restart question is answered by
// clicks made from inside its modal loop (the main window's timer).
// Screenshots under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CloudInstallation.h"
#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "KeldoVell/src/dlg/DlgRevertConfirm.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/ZipFile.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiTestWindows.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "support/ReplyDouble.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TextHas.h"
#include "ui/UIControl.h"
#include "utils/DownloadUtils.h"
#include "utils/HConnectServer.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/WinInetConnect.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// The upper limit of the waits that end on a condition. PumpUntil returns as soon as the condition
// holds, so only a failing wait uses it up.
constexpr int kLong = 120000;
// The id of the test's own timer on the main window. OnMainMessage compares it, so that a tick of
// another timer does not run m_onTick.
constexpr uint32_t kTickTimer = 77;

// Each test gets its own store, service double, installation, manager and window object. The
// manager's workers send their module requests to m_main, OnMainMessage answers them, and the
// answers go back through m_manager->OnMessage. The test's thread runs the message loop, so a test
// must pump for anything to move on.
class CloudWindowTest : public ::testing::Test {
public:
    // Builds from the bottom up: store and installation, then the program object, the main window,
    // the manager, and last the dialog, which is given all three. The dialog's window is not made
    // here; Show does that.
    void SetUp() override {
        ASSERT_TRUE(m_double.Ready());
        WriteAll(m_store / "libs.json", "[]");
        fs::create_directories(m_store / "alice");
        Installation& in = session.Install();
        m_in = &in;
        gui::LoadFontConfig(in.Path("fonts/keldo-fonts.conf"));
        // The double takes the place of the upgrade program and leaves its arguments in
        // Upgrade.record, which the recovery test reads.
        in.UseProgram("Upgrade", "test_companion_double");
        // The server's restore settings, where it keeps the restart answer.
        in.Write("userdata/restore_libs_config.xml",
                 "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><config mutils_libs=\"0\" rec=\"0\" "
                 "restart=\"0\"></config>");
        // Fills m_fun, which the next lines use. A fatal assertion inside a helper returns only
        // from that helper, so without this wrapper SetUp would go on with an empty pointer.
        ASSERT_NO_FATAL_FAILURE(cloudtest::PrepareCloudInstallation(
            session, in, m_double, m_double.Url("https", "/cloud/backup/upload"), m_registry, &m_fun));
        m_fun->SetInstanceHandle(gui::GetProgramInstance());
        SkinConfigDao::GetInstance()->SetProgram(m_fun.get());
        plat::SetDesktopDialog(&m_boxes);
        // The hook is set before the window is created, so no message of the window can arrive
        // without it.
        m_main.hook = [this](uint32_t message, uint64_t wParam, int64_t lParam, int64_t*) {
            return OnMainMessage(message, wParam, lParam);
        };
        ASSERT_NE(m_main.CreateTopLevel(0, 0, 10, 10), 0u);
        m_fun->SetMainWindow(m_main.GetHWND());
        // The manager is made after the main window, because Init needs its handle as the place to
        // send requests to.
        m_manager = std::make_unique<CloudBackupManager>();
        m_manager->Init(m_main.GetHWND(), m_fun.get());
        m_dlg = std::make_unique<DlgCloudBackup>(m_main.GetHWND(), m_fun.get(), m_manager.get());
    }
    // Takes things down in the opposite order of their use. The dialog holds plain pointers to the
    // manager and the program object, so it goes first.
    void TearDown() override {
        // The callback reads m_dlg, which the next line frees, so no later tick may find it.
        m_onTick = nullptr;
        m_dlg.reset();
        m_manager.reset();
        if (m_main.GetHWND()) gui::DestroyWindow(m_main.GetHWND());
        // Messages the destruction left in the queue are handled here, while the scripted boxes
        // are still in place.
        guitest::PumpPending();
        // The desktop dialog and the skin object are global and outlive the fixture. They must not
        // keep pointers to m_boxes and m_fun, which die with it.
        plat::SetDesktopDialog(nullptr);
        SkinConfigDao::GetInstance()->SetProgram(nullptr);
        HConnectServer::SetProgramFolderForTest(std::string());
        WinInetConnect::ClearSupportSettingsForTest();
    }

    // The main window's side, as the shell's main dialog: the module
    // requests answered, the answers routed into the manager.
    bool OnMainMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
        // Returns true for the messages it answers and false for all others. The requests come in
        // from the manager's side; the four answer messages further down are passed straight on to
        // it.
        const gui::WindowHandle self = m_main.GetHWND();
        std::string text;
        switch (message) {
            case gui::WM_TIMER:
                if (wParam == kTickTimer && m_onTick) {
                    // A copy: the tick may end the question and be reset.
                    auto tick = m_onTick;
                    tick();
                }
                return true;
            case WM_VELL_CLOUD_ICONS_BACKUP: {
                const std::string path = m_in->Path("userdata/clouddeskiconsync.xml");
                WriteAll(path, "<?xml version=\"1.0\"?><deskicons><icon name=\"Mail\"/></deskicons>");
                // The path cannot travel in a message itself, so HandOver gives a number for it.
                // The message is sent, not posted: the case for WM_VELL_CLOUD_TEXT below has
                // passed it to the manager before this request returns.
                gui::SendMessage(self, WM_VELL_CLOUD_TEXT, 0, static_cast<int64_t>(m_manager->HandOver(path)));
                return true;
            }
            case WM_VELL_CLOUD_EXPORT: {
                const std::string path = session.DataHome() + "/Tavrel/keldovell/userdata/baseconfig.xml";
                // The folder may not be there yet in a fresh data home, and the file could not be
                // written without it.
                fs::create_directories(fs::path(path).parent_path());
                WriteAll(path, "<?xml version=\"1.0\"?><config><autostart value=\"1\"/></config>");
                gui::SendMessage(self, WM_VELL_CLOUD_EXPORTED, 0, static_cast<int64_t>(m_manager->HandOver(path)));
                return true;
            }
            case WM_VELL_CLOUD_IMPORT:
                m_manager->TakeHandedOver(wParam, &text);
                // Posted, so the request returns before the manager handles the answer. The 0 is
                // this part's success, as in the table of CombineResults.
                gui::PostMessage(self, WM_VELL_CLOUD_IMPORTED, 0, 0);
                return true;
            case WM_VELL_CLOUD_ICONS_RESTORE:
                m_manager->TakeHandedOver(wParam, &text);
                // The desktop's answer is the one a test can choose. The recovery test sets
                // m_restoreDesktop for each case and so decides whether a restart question
                // follows.
                gui::PostMessage(self, WM_VELL_CLOUD_RESULT, static_cast<uint64_t>(m_restoreDesktop), 0);
                return true;
            case WM_VELL_CLOUD_TEXT:
            case WM_VELL_CLOUD_RESULT:
            case WM_VELL_CLOUD_EXPORTED:
            case WM_VELL_CLOUD_IMPORTED: m_manager->OnMessage(message, wParam, lParam); return true;
            // Taken and left without effect: the tests only read how often they came, through
            // Count and Last of m_main.
            case WM_VELL_LOGIN:
            case WM_VELL_RESTART: return true;
            default: return false;
        }
    }

    // ---- the window ----
    void Show() {
        // The wait asks the display and not only the dialog, because real mouse input needs the
        // window on the screen. It serves the first showing, one after hiding and one after
        // destroying alike.
        m_dlg->ShowCloudBackup();
        ASSERT_TRUE(guitest::PumpUntil(
            [&] { return m_dlg->GetHWND() && guitest::IsShownOnScreen(gui::GetXWindowId(m_dlg->GetHWND())); }, kLong));
        Settle();
    }
    // Two rounds, so that what the handlers of the first round put into the queue is handled as
    // well.
    void Settle() {
        guitest::PumpPending();
        guitest::PumpPending();
    }
    // Gives null when the page has no such control. Visible, TextOf, Image and Click allow for
    // that; a test that uses the pointer directly relies on the page having the class.
    UIControl* Find(const std::string& cls) { return m_dlg->GetManager().FindControlByClass(cls); }
    bool Visible(const std::string& cls) {
        UIControl* c = Find(cls);
        return c && c->IsVisible();
    }
    std::string TextOf(const std::string& cls) {
        UIControl* c = Find(cls);
        return c ? WideToUtf8(c->GetText()) : std::string("<none>");
    }
    // Puts the style's bare path back into its written form, to be comparable with constants such
    // as kCheckedImage: "img/check_box_disabled.png" becomes "url(img/check_box_disabled.png)". An
    // empty path stays empty.
    std::string Image(const std::string& cls) {
        UIControl* c = Find(cls);
        if (!c) return "<none>";
        const std::string image = c->Css("background-image");
        return image.empty() ? image : "url(" + image + ")";
    }
    std::string Text(const char16_t* key) const { return WideToUtf8(m_fun->GetText(key)); }
    // Clicks the middle of the part of the control that can be seen. A visible box at 10, 20 of
    // size 30 by 10 is clicked at 25, 25 of the window, then converted to the screen. Without a
    // control or a visible area it returns false and leaves the mouse alone.
    bool ClickControl(UIControl* control, gui::WindowHandle window, int button = 1) {
        if (!control) return false;
        const UIRect box = control->GetVisibleRect();
        if (box.width <= 0 || box.height <= 0) return false;
        gui::Point p{box.x + box.width / 2, box.y + box.height / 2};
        gui::ClientToScreen(window, &p);
        const bool ok = guitest::MoveMouse(p.x, p.y) && guitest::Click(button);
        // The condition never holds, so this call ends by its limit of 0.
        guitest::PumpUntil([] { return false; }, 0);
        Settle();
        return ok;
    }
    bool Click(const std::string& cls) { return ClickControl(Find(cls), m_dlg->GetHWND()); }
    // The drawing must have reached the display before the picture is taken, hence the handling of
    // pending messages and then the flush.
    void Screenshot(const std::string& name) {
        Settle();
        gui::FlushDisplay();
        guitest::SaveWindowScreenshot(name, gui::GetXWindowId(m_dlg->GetHWND()));
    }
    std::string Scene() { return m_dlg->GetManager().DumpScene(); }
    // Sets the text directly, without key events, and does nothing when the control is missing.
    // The test of the name rules also types one name with real keys.
    void SetInput(const std::string& cls, const std::string& text) {
        if (UIControl* c = Find(cls)) c->SetText(Utf8ToStdString(text));
    }
    // The boxes shown since the last call: "caption|text|style" each.
    std::vector<std::string> TakeBoxes() {
        // m_seenBoxes remembers how far earlier calls have read. With two boxes read and three
        // recorded, only the third is returned, so a test that does not care for a box must still
        // call this before its next comparison.
        std::vector<std::string> out;
        const auto boxes = m_boxes.Boxes();
        for (size_t i = m_seenBoxes; i < boxes.size(); ++i)
            out.push_back(WideToUtf8(boxes[i].title) + "|" + WideToUtf8(boxes[i].text) + "|" +
                          std::to_string(boxes[i].style));
        m_seenBoxes = boxes.size();
        return out;
    }
    // Builds the same form as TakeBoxes does, with the caption the window's boxes share, so both
    // sides of a comparison come from one format.
    std::string BoxLine(const char16_t* key, unsigned int style) const {
        return Text(u"desktop.button.cloudbackup.dlgcaption") + "|" + Text(key) + "|" + std::to_string(style);
    }
    // Changes how the service double behaves from now on, by a plain HTTP request. A setting is
    // turned back by a second call, as with hold=1 and then hold=0.
    void Switch(const std::string& query) {
        const std::string reply =
            SysText(SendRequestToHS("127.0.0.1", m_double.Port("http"), "/cloud/backup/switch?" + query));
        ASSERT_TRUE(Has(reply, "switched")) << query;
    }
    // Counts from the start of the double, not from the last call. A test takes the number before
    // an action and compares afterwards.
    size_t ServiceCount(const std::string& route) const {
        return m_double.RequestsWith("\"cloud_backup\":\"" + route + "\"").size();
    }
    // The content is no real archive, only enough for the name to be listed. A test that wants to
    // recover must first make a true backup.
    void Store(const std::string& name) { WriteAll(m_store.Slash() + "alice/" + name, "PK"); }
    bool Stored(const std::string& name) const { return fs::exists(m_store.Slash() + "alice/" + name); }
    // Agrees to the disclaimer and logs in (the manager's mark).
    void LoggedInAndAgreed() {
        // Only the manager's mark is set. The click is made only when the agreement is missing,
        // because the same control also takes it back.
        m_manager->SetLoggedIn();
        if (!m_dlg->IsAgreed()) {
            ASSERT_TRUE(Click("declare_pic"));
        }
        ASSERT_TRUE(m_dlg->IsAgreed());
    }
    // Waits for the list the window asked for to arrive (both states set).
    bool WaitForListAnswer() {
        // Any answer ends the wait, a failed or an empty list too. A caller that needs the items
        // must check the state itself.
        return guitest::PumpUntil(
            [&] { return m_dlg->GetBackupListState() != kCloudListNoAnswer && m_dlg->GetBackupListState() != kCloudListRetrying &&
                         !m_manager->NameList().IsBusy(); },
            kLong);
    }
    // Asks for the list again and waits for its answer.
    bool Refetch() {
        // The count is taken before the message is sent; taken later, it could already include the
        // new request, and the wait would never see it grow. The end of the wait means the worker
        // is done, while the window's list state may still follow, so callers wait for that
        // separately.
        const size_t before = ServiceCount("list");
        gui::SendMessage(m_dlg->GetHWND(), DlgCloudBackup::kMsgShowBackupResult, 1, 0);
        return guitest::PumpUntil([&] { return ServiceCount("list") > before && !m_manager->NameList().IsBusy(); },
                                  kLong) &&
               guitest::PumpUntil([&] { return m_manager->IsBackupListValid() || !m_manager->NameList().IsBusy(); }, kLong);
    }
    // The names come in the order of the page, so a comparison also checks the order of the items.
    std::vector<std::string> ItemNames(const std::string& cls) {
        std::vector<std::string> names;
        for (UIControl* c : m_dlg->GetManager().GetRoot()->FindAllByClass(cls)) names.push_back(c->GetAttribute("value"));
        return names;
    }
    // The question object, its window and its visibility are checked one after the other, because
    // the ticks also run before the question has been made.
    bool RevertShown() {
        DlgRevertConfirm* revert = m_dlg->GetRevertConfirm();
        return revert && revert->GetHWND() && gui::IsWindowVisible(revert->GetHWND());
    }
    // Answers the restart question by a click on its button once it shows
    // (from inside its modal loop, at the main window's ticks). A click
    // that did not end it is noted and the answer given directly, so that
    // the test never stays in the loop.
    void AnswerRevert(const std::string& button, const std::string& screenshot = std::string()) {
        // Must be called before the action that brings up the question: that action runs into the
        // modal loop and does not return until the question is answered. The marks are reset so
        // that one test can ask several times.
        m_revertClicked = false;
        m_revertFallback = false;
        m_ticks = 0;
        // The button and the screenshot name are copied, because the callback runs long after this
        // method has returned.
        m_onTick = [this, button, screenshot] {
            ++m_ticks;
            DlgRevertConfirm* revert = m_dlg->GetRevertConfirm();
            if (!RevertShown()) return;
            if (!m_revertClicked) {
                guitest::PumpPending();
                // Type and text are read before the click, since the click may end the question
                // and the test compares them only afterwards.
                m_revertType = revert->GetType();
                UIControl* suggestion = revert->GetManager().FindControlByClass("revertsuggest");
                m_revertSuggestion = suggestion ? WideToUtf8(suggestion->GetText()) : "<none>";
                if (!screenshot.empty()) guitest::SaveWindowScreenshot(screenshot, gui::GetXWindowId(revert->GetHWND()));
                // The mark must stand before the click. ClickControl handles messages, so another
                // tick can arrive inside it and would otherwise click a second time.
                m_revertClicked = true;
                m_clickTick = m_ticks;
                ClickControl(revert->GetManager().FindControlByClass(button), revert->GetHWND());
                return;
            }
            // Gives the click time to work. Clicked at tick 3, the ticks up to 52 do nothing, and
            // from tick 53 on the answer is given directly if the question still shows.
            if (m_ticks - m_clickTick < 50) return;
            m_revertFallback = true;
            // Only the confirming button confirms; the cancel button and the close button both
            // fall back to Cancel.
            if (button == "revertensurebtn")
                revert->Confirm();
            else
                revert->Cancel();
        };
        gui::SetTimer(m_main.GetHWND(), kTickTimer, 100);
    }
    // Skips the nine characters of restart=" and takes the one behind them, so restart="9" gives
    // "9". One digit is enough for the values 0, 1 and 9 used here.
    std::string RestartStatus() const {
        const std::string file = m_in->Read("userdata/restore_libs_config.xml");
        const size_t at = file.find("restart=\"");
        return at == std::string::npos ? std::string("<none>") : file.substr(at + 9, 1);
    }
    // Sends the window a worker's result from another thread, as the
    // workers do, while this thread's loop runs.
    void SendResult(uint64_t code, const std::string& text) {
        // The handle is read here, on the window's own thread, and copied into the sender.
        const gui::WindowHandle window = m_dlg->GetHWND();
        // Written by the sender and read by the loop below, hence atomic. The sender holds a
        // reference to it, which stays valid because the thread is joined before the method
        // returns.
        std::atomic<bool> sent{false};
        // Sending waits until the window has handled the data. Another thread must do it so that
        // this one can keep running the loop that handles it.
        std::thread sender([window, code, text, &sent] {
            plat::SendCopyData(window, code, code, text);
            sent = true;
        });
        guitest::PumpUntil([&] { return sent.load(); }, kLong);
        sender.join();
        Settle();
    }
    // Opens the backup-name drop-down afresh.
    void OpenBackupList() {
        // The arrow opens and closes the list by turns. An open panel is closed first, so that the
        // last click always opens it.
        if (Find("nameinfolistpanel")->Css("display") != "none") {
            ASSERT_TRUE(Click("selectDownloadArrow"));
        }
        ASSERT_TRUE(Click("selectDownloadArrow"));
    }

    // The order of the members counts. The double is started with the store's path, the
    // certificate variable takes its file from the double, and the registry takes its folder from
    // the session, so each must come after what it uses. They are destroyed in the opposite order.
    ShellSession session;
    LogCapture m_log;
    TempDir m_store;
    OnlineDouble m_double{{"--cloud-store", m_store.Path(), "--cloud-libs", m_store / "libs.json"}};
    ScopedEnv m_ca{"KELDO_CA_FILE", m_double.CaFile().c_str()};
    plat::RegistryStore m_registry{session.ConfigHome() + "/keldo/cloudwindow-registry"};
    Installation* m_in = nullptr;
    std::unique_ptr<GlobalFun> m_fun;
    plat::ScriptedDesktopDialog m_boxes;
    // Index of the first recorded box that TakeBoxes has not returned yet.
    size_t m_seenBoxes = 0;
    RecordingWindow m_main{u"KeldoCloudWindowTestMain"};
    std::unique_ptr<CloudBackupManager> m_manager;
    std::unique_ptr<DlgCloudBackup> m_dlg;
    // Run at each tick of the test's timer; while it is empty, the ticks do nothing.
    std::function<void()> m_onTick;
    bool m_revertClicked = false;
    bool m_revertFallback = false;
    int m_ticks = 0;
    int m_clickTick = 0;
    // The desktop's answer to a restore. 1 is plain success, which asks no question.
    int m_restoreDesktop = 1;
    // A value no case expects, so that a question that never came up cannot look like one of the
    // right type.
    int m_revertType = -100;
    std::string m_revertSuggestion;
};

// SetLoggedIn is not called here, unlike in the tests that use LoggedInAndAgreed. The agreement is
// given by hand, so that the missing login is what stops the buttons.
TEST_F(CloudWindowTest, NotLoggedInTheGatedActionsOnlyAskForALogin) {
    Show();
    ASSERT_TRUE(WaitForListAnswer()) << m_log.Text();
    // The start view: the backup tab, the disclaimer not agreed, the form grey.
    EXPECT_TRUE(Visible("backupdlg_backup"));
    EXPECT_FALSE(Visible("backupdlg_recovery"));
    EXPECT_FALSE(Visible("declarediv"));
    EXPECT_TRUE(Visible("selectstatementwarmming"));
    EXPECT_EQ(TextOf("captiontext"), Text(u"desktop.button.cloudbackup.tip"));
    EXPECT_EQ(TextOf("inputbackupname"), "default");
    EXPECT_EQ(Image("desktopEx"), "url(img/check_box_selected_disabled.png)");
    EXPECT_TRUE(Find("btnbackupok")->IsDisabled());
    Screenshot("cloudbackup-start");
    // The disclaimer panel holds the installation's lines.
    ASSERT_TRUE(Click("declare_text"));
    EXPECT_TRUE(Visible("declarediv"));
    EXPECT_FALSE(Visible("selectstatementwarmming"));
    UIControl* content = Find("disclaimercontent");
    ASSERT_TRUE(content) << Scene();
    // The disclaimer's markup makes one child for each CR LF line, so this counts the lines of the
    // installation's text.
    EXPECT_EQ(content->GetChildren().size(), 5u) << Scene();
    Screenshot("cloudbackup-disclaimer");
    ASSERT_TRUE(Click("declare_close"));
    EXPECT_FALSE(Visible("declarediv"));
    EXPECT_TRUE(Visible("selectstatementwarmming"));

    ASSERT_TRUE(Click("declare_pic"));
    ASSERT_TRUE(m_dlg->IsAgreed());
    SetInput("inputbackupname", "");
    const size_t uploads = ServiceCount("upload");
    for (const char* cls : {"btnbackupok", "backupbtn", "recoverybtn"}) {
        SCOPED_TRACE(cls);
        // Counted anew for each control, so each click must ask for the login exactly once.
        const size_t before = m_main.Count(WM_VELL_LOGIN);
        ASSERT_TRUE(Click(cls)) << Scene();
        EXPECT_EQ(m_main.Count(WM_VELL_LOGIN), before + 1);
        EXPECT_EQ(m_main.Last(WM_VELL_LOGIN).wParam, 0u);
        // Nothing else: no box (the empty name was not read), no page change.
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
        EXPECT_TRUE(Visible("backupdlg_backup"));
        EXPECT_FALSE(Visible("backupdlg_recovery"));
        EXPECT_FALSE(Visible("backuping"));
    }
    // Compared only after all three clicks, so an upload started by any of them would show.
    EXPECT_EQ(ServiceCount("upload"), uploads);
}

// The names go from refused ones to one that passes, then the limit of ten stored backups is
// reached. The rules themselves are tested without a window elsewhere; here it counts which box
// the user sees.
TEST_F(CloudWindowTest, TheNamesRulesAsTheUserMeetsThem) {
    // Stored before the window shows, so that the first list already holds the name that asks for
    // a replacement.
    Store("kept");
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    LoggedInAndAgreed();
    const std::string chinese21 = [] {
        std::string s;
        for (int i = 0; i < 21; ++i) s += "备";
        return s;
    }();
    const struct {
        std::string name;
        const char16_t* key;  // null: no box
        unsigned int style;
    } cases[] = {
        {std::string(41, 'n'), u"desktop.button.backname.too.length", plat::kMbOk},
        {chinese21, u"desktop.button.backname.too.length", plat::kMbOk},
        {"a:b", u"desktop.button.novilad.file.chars", plat::kMbOk},
        {"   ", u"desktop.button.cloudbackup.backupfilename.empty", plat::kMbOk},
        // An existing name asks first; No stops it.
        {"kept", u"desktop.button.cloudbackup.replace", plat::kMbYesNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetInput("inputbackupname", c.name);
        // The answer is queued before the click, because the box comes up while the click is being
        // handled.
        m_boxes.PushAnswer(c.style == plat::kMbYesNo ? plat::kIdNo : plat::kIdOk);
        ASSERT_TRUE(Click("btnbackupok"));
        // The list must hold exactly one box, so a name that breaks a rule is reported once and
        // nothing else is asked.
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(c.key, c.style)});
        EXPECT_FALSE(Visible("backuping"));
    }
    EXPECT_EQ(ServiceCount("upload"), 0u);

    // Typed: 40 bytes pass and the backup starts.
    SetInput("inputbackupname", "");
    ASSERT_TRUE(Click("inputbackupname"));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "20", std::string(40, 'x')}));
    // A click on another text takes the mouse and the input away from the field before its content
    // is compared.
    ASSERT_TRUE(Click("bckselectfiletextpart1"));
    EXPECT_EQ(TextOf("inputbackupname"), std::string(40, 'x'));
    ASSERT_TRUE(Click("btnbackupok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    ASSERT_TRUE(guitest::PumpUntil([&] { return Stored(std::string(40, 'x')); }, kLong)) << m_log.Text();
    // The success panel follows the file in the store: the upload is complete there before the
    // window is told.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backup_success"); }, kLong)) << m_log.Text();

    // With ten stored backups a new name is refused and an existing one
    // offered for replacement.
    for (int i = 0; i < 8; ++i) Store("more" + std::to_string(i));
    // The new files were put into the store behind the window's back, so it must fetch the list to
    // know them.
    ASSERT_TRUE(Refetch());
    std::vector<CloudBackupRecord> list;
    ASSERT_TRUE(m_manager->GetBackupList(list));
    // "kept", the name of forty letters and the eight new ones make ten. From here a new name
    // meets the limit, while "more3" is among the ten and is only asked about.
    ASSERT_EQ(list.size(), 10u);
    SetInput("inputbackupname", "brand new");
    ASSERT_TRUE(Click("btnbackupok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"desktop.button.cloudbackup.moreten.item", plat::kMbOk)});
    SetInput("inputbackupname", "more3");
    m_boxes.PushAnswer(plat::kIdNo);
    ASSERT_TRUE(Click("btnbackupok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"desktop.button.cloudbackup.replace", plat::kMbYesNo)});
}

// Follows one backup from the ticked boxes to the content of the archive, with the agreement taken
// back and given again on the way.
TEST_F(CloudWindowTest, ABackupOfTheTickedPartsAndTheAgreement) {
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    LoggedInAndAgreed();
    // Untick the collections and the home page's libraries.
    ASSERT_TRUE(Click("collectEx"));
    ASSERT_TRUE(Click("homeEx"));
    EXPECT_FALSE(m_dlg->GetIncludeCollect());
    EXPECT_FALSE(m_dlg->GetIncludeHome());
    EXPECT_EQ(Image("collectEx"), DlgCloudBackup::kUncheckedImage);
    // Disagreeing greys the form and keeps the flags; agreeing restores it.
    ASSERT_TRUE(Click("declare_pic"));
    EXPECT_EQ(Image("desktopEx"), "url(img/check_box_selected_disabled.png)");
    EXPECT_EQ(Image("collectEx"), "url(img/check_box_disabled.png)");
    EXPECT_EQ(Find("desktoptextEx")->GetFont().color, "#b3b3b3");
    EXPECT_TRUE(Find("inputbackupname")->IsDisabled());
    EXPECT_TRUE(Visible("selectstatementwarmming"));
    ASSERT_TRUE(Click("collectEx"));
    // The click on the greyed box must not have reached the flag, which is still the one set
    // before.
    EXPECT_FALSE(m_dlg->GetIncludeCollect());
    ASSERT_TRUE(Click("declare_pic"));
    EXPECT_EQ(Image("desktopEx"), DlgCloudBackup::kCheckedImage);
    EXPECT_EQ(Image("collectEx"), DlgCloudBackup::kUncheckedImage);
    EXPECT_EQ(Find("desktoptextEx")->GetFont().color, "#000000");
    EXPECT_FALSE(Find("btnbackupok")->IsDisabled());

    // The upload held: the backing-up view.
    Switch("hold=1");
    SetInput("inputbackupname", "two parts");
    // Taken before the backup starts, because the success brings a new fetch of the list, which is
    // checked below.
    const size_t lists = ServiceCount("list");
    ASSERT_TRUE(Click("btnbackupok"));
    // The service holds its answer, so the view of the running backup cannot pass before the
    // checks and the screenshot.
    EXPECT_TRUE(Visible("backuping"));
    EXPECT_TRUE(Visible("arrow_backup"));
    EXPECT_TRUE(Find("declare_pic")->IsDisabled());
    ASSERT_TRUE(guitest::PumpUntil([&] { return ServiceCount("upload") == 1; }, kLong)) << m_log.Text();
    Screenshot("cloudbackup-backing-up");
    Switch("hold=0");
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backup_success"); }, kLong)) << m_log.Text();
    EXPECT_FALSE(Visible("backuping"));
    EXPECT_FALSE(Find("declare_pic")->IsDisabled());
    EXPECT_FALSE(Visible("showremind"));
    // The list is fetched again.
    ASSERT_TRUE(guitest::PumpUntil([&] { return ServiceCount("list") > lists; }, kLong));
    Screenshot("cloudbackup-success");
    // Only the ticked parts went into the archive.
    ZipFile zip;
    ASSERT_TRUE(zip.Open(m_store.Slash() + "alice/two parts"));
    std::vector<std::string> names = zip.GetItemNames();
    // The order inside the archive is of no interest, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // Two of the four parts. Both files are the ones OnMainMessage wrote for the workers: the
    // exported settings and the desktop's icons.
    EXPECT_EQ(names, (std::vector<std::string>{"baseconfig.xml", "clouddeskiconsync.xml"}));

    // A refused upload: the failure panel.
    Switch("upload=500");
    ASSERT_TRUE(Click("btnbackupok"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backup_failed"); }, kLong)) << m_log.Text();
    EXPECT_FALSE(Visible("backup_success"));
    Screenshot("cloudbackup-failure");
}

// The worker's result is sent in by hand, without a backup, so that only the window's reaction to
// it is tested.
TEST_F(CloudWindowTest, ABackupsSuccessTellsTheServer) {
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    // A stand-in of the server records what the window sends it.
    ReplyDouble server;
    m_fun->SetHSPort(server.Port());
    SendResult(CloudBackupManager::kCopyDataBackup, "backupSuccess");
    ASSERT_TRUE(guitest::PumpUntil([&] { return !server.Requests().empty(); }, kLong));
    EXPECT_TRUE(Has(server.Requests()[0], "GET /cloudMessageServlet.cgi?action=modifytime HTTP/1.0")) << server.Requests()[0];
    EXPECT_TRUE(Visible("backup_success"));
    // Words the window does not know change nothing.
    SendResult(CloudBackupManager::kCopyDataBackup, "backupSomething");
    EXPECT_TRUE(Visible("backup_success"));
    m_fun->SetHSPort(m_in->ServerPort());
}

// Takes the list through its states in turn: no answer yet, failed, loaded, and empty. Each step
// uses what the step before left on the page.
TEST_F(CloudWindowTest, TheDropDowns) {
    Store("alpha");
    Store("beta");
    Store("we <are> & you");
    // Opened before the first answer: the loading view.
    Switch("holdlist=1");
    // No wait for the list here: the service is holding it back, and the loading view is what is
    // to be seen.
    Show();
    LoggedInAndAgreed();
    ASSERT_TRUE(Click("selectDownloadArrow"));
    EXPECT_TRUE(Visible("nameinfolistpanel"));
    EXPECT_TRUE(Visible("listloading"));
    EXPECT_FALSE(Visible("backupnamelist"));
    // The answer fails: the error view at the next tick.
    Switch("list=500");
    Switch("holdlist=0");
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("errorbackuplist"); }, kLong)) << m_log.Text();
    // One answer sets the states of both pages, though only the backup page's list is open.
    EXPECT_EQ(m_dlg->GetBackupListState(), kCloudListFailed);
    EXPECT_EQ(m_dlg->GetRecoveryListState(), kCloudListFailed);
    EXPECT_FALSE(Visible("listloading"));
    // A retry loads the list.
    Switch("list=0");
    ASSERT_TRUE(Click("retrybackupgetlist"));
    // A state of 0 is the loaded list, against the named states for failed and empty.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backupnamelist") && m_dlg->GetBackupListState() == 0; }, kLong))
        << m_log.Text();
    EXPECT_EQ(ItemNames("backuponeitemtext").size(), 3u) << Scene();
    Screenshot("cloudbackup-dropdown-three");
    // The name with "<" and "&" shows as text and is escaped in the
    // markup (the scene holds the control's text and value as parsed).
    std::vector<UIControl*> texts = m_dlg->GetManager().GetRoot()->FindAllByClass("backuponeitemtext");
    // Stays null when no item carries the exact name, and the assertion below then shows the
    // scene.
    UIControl* odd = nullptr;
    for (UIControl* t : texts)
        if (t->GetAttribute("value") == "we <are> & you") odd = t;
    ASSERT_TRUE(odd) << Scene();
    EXPECT_EQ(WideToUtf8(odd->GetText()), "we <are> & you");
    EXPECT_EQ(WideToUtf8(odd->GetTitle()), "we <are> & you");
    EXPECT_TRUE(Has(WideToUtf8(DlgCloudBackup::BuildBackupNameListMarkup({[] {
                        CloudBackupRecord r;
                        r.strBackupName = "we <are> & you";
                        return r;
                    }()})),
                    "value =\"we &lt;are&gt; &amp; you\""));
    // Had the name gone into the markup unescaped, "<are>" would have become an element of its
    // own.
    EXPECT_TRUE(Find("backupnamelist")->FindAllByTag("are", true).empty());
    // Choosing an item fills the name input and closes the list.
    ASSERT_TRUE(ClickControl(odd, m_dlg->GetHWND()));
    EXPECT_EQ(TextOf("inputbackupname"), "we <are> & you");
    EXPECT_FALSE(Visible("nameinfolistpanel"));

    // An empty list keeps the backup-name list and puts the no-backup line
    // into the recovery list.
    for (const char* name : {"alpha", "beta", "we <are> & you"}) fs::remove(m_store.Slash() + "alice/" + name);
    // The files are gone from the store but not from the window, which learns of it only by this
    // fetch.
    ASSERT_TRUE(Refetch());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dlg->GetRecoveryListState() == kCloudListEmpty; }, kLong));
    EXPECT_EQ(m_dlg->GetBackupListState(), kCloudListEmpty);
    // The three old items are still on the page although the state says empty; only the recovery
    // list is rewritten.
    EXPECT_EQ(ItemNames("backuponeitemtext").size(), 3u);
    EXPECT_TRUE(Has(WideToUtf8(Find("recoverynamelist")->GetChildren().at(0)->GetText()),
                    Text(u"keldovell.cloudbackup.backuplist.nolist")));
}

// Goes from a refused delete to one that works and then to one that can never be sent, and checks
// the page, the store and the queue each time.
TEST_F(CloudWindowTest, DeletingBackups) {
    Store("first");
    Store("second");
    Store("third");
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    LoggedInAndAgreed();
    SetInput("inputbackupname", "second");
    OpenBackupList();
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backupnamelist"); }, kLong));
    // Looks the icon up anew at each use, because a delete takes controls off the page and a kept
    // pointer could outlive its control. It gives null for a name that is gone, which ClickControl
    // turns into false.
    auto iconOf = [&](const std::string& name) -> UIControl* {
        for (UIControl* icon : Find("backupnamelist")->FindAllByClass("backuponeitemdel"))
            if (icon->GetAttribute("value") == name) return icon;
        return nullptr;
    };
    // No keeps it.
    m_boxes.PushAnswer(plat::kIdNo);
    ASSERT_TRUE(ClickControl(iconOf("second"), m_dlg->GetHWND())) << Scene();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"keldovell.cloudbackup.backup.delremind", plat::kMbYesNo)});
    EXPECT_EQ(ItemNames("backuponeitemtext").size(), 3u);
    // Yes: the item goes at once, the service's delete path follows, the
    // input that held the name says "default" again.
    m_boxes.PushAnswer(plat::kIdYes);
    ASSERT_TRUE(ClickControl(iconOf("second"), m_dlg->GetHWND()));
    EXPECT_EQ(TakeBoxes().size(), 1u);
    // Checked before the wait for the store, so the page must have dropped the item without an
    // answer of the service.
    EXPECT_EQ(ItemNames("backuponeitemtext"), (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(iconOf("second"));
    EXPECT_EQ(TextOf("inputbackupname"), "default");
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Stored("second"); }, kLong)) << m_log.Text();
    // The delete must be over, with its timer stopped, before the requests for the list are
    // counted.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_dlg->IsDeleteTimerRunning(); }, kLong));
    // After a delete the recovery page fetches the list once, and only once
    // when it is opened twice.
    const size_t lists = ServiceCount("list");
    ASSERT_TRUE(Click("recovery"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return ServiceCount("list") == lists + 1; }, kLong));
    ASSERT_TRUE(Click("backup"));
    ASSERT_TRUE(Click("recovery"));
    // A fixed time and no condition: that nothing more arrives can only be seen by giving it time
    // to arrive.
    guitest::PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(ServiceCount("list"), lists + 1);

    // A delete that cannot be sent (the list names no https address to
    // delete it with) is tried three times, a tick apart, then dropped;
    // the window answers clicks meanwhile.
    WriteAll(m_store.Slash() + "alice/backnamelist.xml",
             "<?xml version=\"1.0\"?><backuplist><backupname>"
             "<item value=\"third\" lastupdatetime=\"1\" URLDownload=\"{https}/cloud/backup/archive?name=third\""
             " URLDelete=\"" + m_double.Url("http", "/cloud/backup/delete?name=third") + "\"/>"
             "</backupname></backuplist>");
    ASSERT_TRUE(Click("backup"));
    ASSERT_TRUE(Refetch());
    OpenBackupList();
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backupnamelist") && iconOf("third"); }, kLong)) << Scene();
    // The count before the delete. Exactly three more lines are expected, one for each try.
    const size_t refused = m_log.Count("backup delete address");
    m_boxes.PushAnswer(plat::kIdYes);
    ASSERT_TRUE(ClickControl(iconOf("third"), m_dlg->GetHWND()));
    ASSERT_TRUE(m_dlg->IsDeleteTimerRunning());
    // The flag is turned while the retries are running. The click can only work if they wait on a
    // timer and do not block the window's thread.
    const bool desktop = m_dlg->GetIncludeDesktop();
    ASSERT_TRUE(Click("desktopEx"));
    EXPECT_NE(m_dlg->GetIncludeDesktop(), desktop);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !m_dlg->IsDeleteTimerRunning(); }, kLong)) << m_log.Text();
    EXPECT_EQ(m_log.Count("backup delete address"), refused + 3);
    // The queue is empty although "third" is still stored: a dropped delete is given up and not
    // kept for later.
    EXPECT_TRUE(m_dlg->GetDeleteQueue().empty());
    EXPECT_TRUE(Stored("third"));
    EXPECT_TRUE(m_log.Contains("the delete of a backup was refused 3 times, dropped"));
}

// Makes one true backup, recovers it with each answer of the desktop, and ends with the cases in
// which no recovery may start.
TEST_F(CloudWindowTest, RecoveryAndTheRestartQuestion) {
    Store("saved");
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    m_manager->SetLoggedIn();
    // Make a real archive for the recovery: back it up first.
    LoggedInAndAgreed();
    SetInput("inputbackupname", "saved");
    // "saved" is already in the store, so the backup asks about replacing it, and Yes lets it go
    // on.
    m_boxes.PushAnswer(plat::kIdYes);
    ASSERT_TRUE(Click("btnbackupok"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("backup_success"); }, kLong)) << m_log.Text();
    ASSERT_TRUE(WaitForListAnswer());
    // Drops the box of the replacement, so that later comparisons see only their own.
    TakeBoxes();

    ASSERT_TRUE(Click("recovery"));
    EXPECT_TRUE(Visible("backupdlg_recovery"));
    // The recovery list opens by itself, the newest name chosen.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("recoverynamelist"); }, kLong)) << Scene();
    EXPECT_EQ(TextOf("inputrecoveryname"), "saved");
    Screenshot("cloudbackup-recovery-page");

    // The other parts succeed here, so the outcome follows the desktop's answer. 1 asks nothing;
    // for 2, 8 and 16 the question's type is that same number. Status 1 comes only from a
    // confirmed question, while a cancelled or closed one gives 0, as plain success does.
    const struct {
        int desktop;               // the desktop's answer (1580)
        const char* button;        // the restart question's answer, empty: none asked
        int type;                  // the question's type
        const char* status;        // modify_restart's status
        bool restartPosted;        // 4038
        bool hidden;               // the window hidden
        bool upgradeStarted;       // "-t"
    } cases[] = {
        {2, "revertcancelbtn", 2, "0", false, false, false},
        {2, "revertensurebtn", 2, "1", true, true, false},
        {16, "closebtn", 16, "0", false, false, false},
        {8, "revertensurebtn", 8, "1", false, true, true},
        {1, "", 0, "0", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.desktop) + " " + c.button);
        m_restoreDesktop = c.desktop;
        m_revertType = -100;
        // A confirmed question in the round before has hidden the window, so it must be shown
        // again.
        if (!gui::IsWindowVisible(m_dlg->GetHWND())) Show();
        // The restart status as the server keeps it: another value first.
        SendRequestToHS("127.0.0.1", m_in->ServerPort(), "/newIcloudActionServlet.cgi?action=modify_restart&status=9");
        const size_t restarts = m_main.Count(WM_VELL_RESTART);
        // The record grows with each start. Only what lies behind this length belongs to the
        // round: with 120 bytes now, the check below reads from byte 120 on.
        const size_t upgrades = m_in->Read("Upgrade.record").size();
        // Set up before the click on the recovery button, because the question's loop starts later
        // on this same thread. Only the first case takes a screenshot.
        if (*c.button) AnswerRevert(c.button, c.desktop == 2 && !c.restartPosted ? "cloudbackup-restart-question" : "");
        SetInput("inputrecoveryname", "saved");
        ASSERT_TRUE(Click("btnrecoveryok"));
        // The 9 written above is not among the expected values, so this wait can only end when the
        // window has written its own status.
        ASSERT_TRUE(guitest::PumpUntil([&] { return RestartStatus() == c.status; }, kLong)) << m_log.Text() << RestartStatus();
        if (*c.button) {
            EXPECT_EQ(m_revertType, c.type);
            // The answer given directly keeps the test from hanging, but it must not hide a button
            // that does not work.
            EXPECT_FALSE(m_revertFallback) << "the click did not answer the question";
        }
        // The next round may ask nothing, and the callback of this one must not answer in its
        // place.
        m_onTick = nullptr;
        if (c.type == 8) {
            EXPECT_EQ(m_revertSuggestion, Text(u"desktop.button.cloudbackup.checkupgrade"));
        }
        // A posted restart request may still be in the queue and is counted right below.
        Settle();
        EXPECT_EQ(m_main.Count(WM_VELL_RESTART), restarts + (c.restartPosted ? 1 : 0));
        EXPECT_EQ(!gui::IsWindowVisible(m_dlg->GetHWND()), c.hidden);
        if (c.upgradeStarted) {
            ASSERT_TRUE(guitest::PumpUntil([&] { return Has(m_in->Read("Upgrade.record").substr(upgrades), "arg -t"); },
                                           kLong));
        }
        if (c.desktop == 1) {
            EXPECT_TRUE(Visible("recover_success"));
        } else {
            EXPECT_TRUE(Visible("recover_empty"));
        }
        // The worker must be idle before the next round starts a recovery.
        ASSERT_TRUE(guitest::PumpUntil([&] { return !m_manager->Recovery().IsBusy(); }, kLong));
    }

    // A chosen name no longer in the list: the failure panel, no worker.
    const size_t archives = ServiceCount("archive");
    SetInput("inputrecoveryname", "gone meanwhile");
    ASSERT_TRUE(Click("btnrecoveryok"));
    EXPECT_TRUE(Visible("recover_failed"));
    // Time for a wrongly started worker to ask for the archive, before the count is compared.
    guitest::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(ServiceCount("archive"), archives);
    // An empty name.
    SetInput("inputrecoveryname", "");
    ASSERT_TRUE(Click("btnrecoveryok"));
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{BoxLine(u"desktop.button.cloudbackup.recoveryfilename.empty", plat::kMbOk)});
    // The list states 2, 1, 3: their boxes, nothing starts.
    Switch("list=500");
    ASSERT_TRUE(Refetch());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dlg->GetRecoveryListState() == kCloudListFailed; }, kLong));
    // The input was left empty above. With a name in it, the box that follows can only come from
    // the state of the list.
    SetInput("inputrecoveryname", "saved");
    ASSERT_TRUE(Click("btnrecoveryok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"keldovell.cloudbackup.backuplist.errolist", plat::kMbOk)});
    Switch("list=0");
    fs::remove(m_store.Slash() + "alice/saved");
    ASSERT_TRUE(Refetch());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dlg->GetRecoveryListState() == kCloudListEmpty; }, kLong));
    ASSERT_TRUE(Click("btnrecoveryok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"keldovell.cloudbackup.backuplist.nolist", plat::kMbOk)});
    // A retry still loading (state 3): the no-list box too.
    Switch("list=500");
    ASSERT_TRUE(Refetch());
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dlg->GetRecoveryListState() == kCloudListFailed; }, kLong));
    // The arrow works by turns here too: an open list is closed first, so that the next click
    // opens it.
    if (Find("recoveryinfolistpanel")->Css("display") != "none") {
        ASSERT_TRUE(Click("recoveryarrow"));
    }
    ASSERT_TRUE(Click("recoveryarrow"));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Visible("errorrecovery"); }, kLong)) << Scene();
    Switch("list=0");
    Switch("holdlist=1");
    ASSERT_TRUE(Click("retryrecoverygetlist"));
    // The held answer keeps the list in this state while the button is clicked.
    EXPECT_EQ(m_dlg->GetRecoveryListState(), kCloudListRetrying);
    EXPECT_TRUE(Visible("recoveryloading"));
    ASSERT_TRUE(Click("btnrecoveryok"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{BoxLine(u"keldovell.cloudbackup.backuplist.nolist", plat::kMbOk)});
    Switch("holdlist=0");
    // The same count as before the first of these cases, so none of them has fetched an archive.
    EXPECT_EQ(ServiceCount("archive"), archives);
}

// The result is sent by hand. Unlike after a recovery, confirming posts the restart without
// touching the server's restart status.
TEST_F(CloudWindowTest, ABackupWithoutTheDesktopAsksForARestart) {
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    const size_t before = m_main.Count(WM_VELL_RESTART);
    // 9 is a mark the window would not write, so finding it at the end shows that no status was
    // sent.
    SendRequestToHS("127.0.0.1", m_in->ServerPort(), "/newIcloudActionServlet.cgi?action=modify_restart&status=9");
    // The question opens while the window handles the result sent below, so its answer must be
    // ready before that. The sending thread is held until the question has ended.
    AnswerRevert("revertensurebtn");
    SendResult(CloudBackupManager::kCopyDataDesktopAbsent, "");
    m_onTick = nullptr;
    EXPECT_FALSE(m_revertFallback);
    EXPECT_EQ(m_revertType, kRevertBackupRestart);
    EXPECT_EQ(m_revertSuggestion, Text(u"desktop.button.cloudbackup.bakup.restart.immediately"));
    EXPECT_TRUE(Visible("backup_empty"));
    Settle();
    EXPECT_EQ(m_main.Count(WM_VELL_RESTART), before + 1);
    EXPECT_FALSE(gui::IsWindowVisible(m_dlg->GetHWND()));
    // No modify_restart.
    EXPECT_EQ(RestartStatus(), "9");
}

// Tells hiding from destroying: after the first the same window comes back, after the second a new
// one is built from what the dialog object has kept.
TEST_F(CloudWindowTest, ClosingHidingAndTheSkin) {
    Show();
    ASSERT_TRUE(WaitForListAnswer());
    LoggedInAndAgreed();
    gui::Rect centred;
    gui::GetWindowRect(m_dlg->GetHWND(), &centred);
    EXPECT_EQ(centred.Width(), DlgCloudBackup::kWidth);
    EXPECT_EQ(centred.Height(), DlgCloudBackup::kHeight);
    ASSERT_TRUE(Click("recovery"));
    ASSERT_TRUE(Visible("backupdlg_recovery"));
    // SC_CLOSE hides; the window stays with its page, and the next showing
    // centres it and resets the start view.
    gui::MoveWindow(m_dlg->GetHWND(), 3, 3, centred.Width(), centred.Height(), true);
    // The window was moved and the reminder is hidden here, so that the reset at the next showing
    // has something to undo.
    Find("showremind")->Hide();
    const gui::WindowHandle window = m_dlg->GetHWND();
    gui::SendMessage(window, gui::WM_SYSCOMMAND, gui::SC_CLOSE, 0);
    Settle();
    EXPECT_TRUE(gui::IsWindow(window));
    EXPECT_FALSE(gui::IsWindowVisible(window));
    Show();
    // The same handle as before: the window was only hidden, which is also why the recovery page
    // is still open.
    EXPECT_EQ(m_dlg->GetHWND(), window);
    gui::Rect again;
    gui::GetWindowRect(window, &again);
    EXPECT_EQ(again.left, centred.left);
    EXPECT_EQ(again.top, centred.top);
    EXPECT_TRUE(Visible("backupdlg_recovery"));
    // The reminder, on the backup page, was shown again by the reset.
    EXPECT_NE(Find("showremind")->Css("display"), "none");
    // WM_CLOSE destroys; the next showing builds a new window from the
    // kept flags.
    ASSERT_TRUE(Click("backup"));
    ASSERT_TRUE(Click("homeEx"));
    // The home part is turned off before the window is destroyed, because a kept flag can only be
    // told from the start value when the two differ.
    ASSERT_FALSE(m_dlg->GetIncludeHome());
    gui::SendMessage(window, gui::WM_CLOSE, 0, 0);
    Settle();
    EXPECT_FALSE(gui::IsWindow(window));
    Show();
    // The tick boxes, the flags and the agreement below belong to the dialog object, not to the
    // window, so they outlive it.
    EXPECT_NE(m_dlg->GetHWND(), window);
    EXPECT_FALSE(m_dlg->GetIncludeHome());
    EXPECT_EQ(Image("homeEx"), DlgCloudBackup::kUncheckedImage);
    EXPECT_EQ(Image("desktopEx"), DlgCloudBackup::kCheckedImage);
    EXPECT_TRUE(m_dlg->IsAgreed());
    // A skin change recolours the four lines.
    const std::string skin = "skins/green/";
    m_in->Write(skin + "skin.xml", "<?xml version=\"1.0\"?><skin><KeldoVell color=\"#118822\"/></skin>");
    SkinConfigDao::GetInstance()->SetCurSkinPath(SysToWide(skin));
    // The message carries the address of the text. That works because sending returns only after
    // the window has handled it, while the string is still alive.
    gui::SendMessage(m_dlg->GetHWND(), DlgCloudBackup::kMsgSkinChanged, 0,
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(skin.c_str())));
    for (const char* cls : {"rec-fundament", "backuprecoverystate", "failedbackuprecoverystate", "showremind"})
        EXPECT_EQ(Find(cls)->GetFont().color, "#118822") << cls;
    EXPECT_EQ(m_dlg->GetManager().GetSkinFolder(), m_in->Path(skin + "cloudbackup/"));
    // The skin object is shared by the whole program, and TearDown does not reset this path, so
    // the next test would start with the green skin.
    SkinConfigDao::GetInstance()->SetCurSkinPath(StdString());
}

// Shows the question by itself and without its modal loop, so the test can read and click it
// directly with no timer. The cloud window of the base class is built but not shown.
class RevertConfirmTest : public CloudWindowTest {
public:
    void ShowRevert(int type) {
        m_revert = std::make_unique<DlgRevertConfirm>(m_main.GetHWND(), m_fun.get());
        ASSERT_NE(m_revert->Create(m_main.GetHWND(), DlgRevertConfirm::kClassName,
                                   gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW, 0, 0, 0,
                                   DlgRevertConfirm::kWidth, DlgRevertConfirm::kHeight),
                  0u);
        // Set after the window exists, because the type decides the suggestion text on the page.
        m_revert->SetType(type);
        m_revert->CenterWindow();
        gui::ShowWindow(m_revert->GetHWND(), gui::SW_SHOW);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(m_revert->GetHWND())); },
                                       kLong));
        Settle();
    }
    std::string RevertText(const std::string& cls) {
        UIControl* c = m_revert->GetManager().FindControlByClass(cls);
        return c ? WideToUtf8(c->GetText()) : std::string("<none>");
    }
    // A member of the derived class is destroyed before those of the base, so the program object
    // it points to still exists then.
    std::unique_ptr<DlgRevertConfirm> m_revert;
};

TEST_F(RevertConfirmTest, TypesTextsAndTheCaption) {
    ShowRevert(8);
    EXPECT_EQ(m_revert->GetType(), 8);
    EXPECT_EQ(RevertText("captiontext"), Text(u"desktop.button.cloudbackup.revert.title"));
    EXPECT_EQ(RevertText("revertsuggest"), Text(u"desktop.button.cloudbackup.checkupgrade"));
    EXPECT_EQ(RevertText("revertensure"), Text(u"desktop.button.cloudbackup.revert.confirm"));
    EXPECT_EQ(RevertText("revertcancel"), Text(u"desktop.button.cloudbackup.revert.cancel"));
    // A type without a text of its own: the title stays and the suggestion becomes empty, but the
    // control is still there.
    m_revert->SetType(5);
    EXPECT_EQ(RevertText("captiontext"), Text(u"desktop.button.cloudbackup.revert.title"));
    EXPECT_EQ(RevertText("revertsuggest"), "");
    // A double click on the caption does not maximise it; a drag moves it.
    gui::Rect before;
    gui::GetWindowRect(m_revert->GetHWND(), &before);
    UIControl* caption = m_revert->GetManager().FindControlByClass("captiontext");
    const UIRect box = caption->GetVisibleRect();
    // Near the left end of the caption and halfway down, with the mouse staying there for the drag
    // that follows.
    gui::Point p{box.x + 20, box.y + box.height / 2};
    gui::ClientToScreen(m_revert->GetHWND(), &p);
    ASSERT_TRUE(guitest::MoveMouse(p.x, p.y));
    ASSERT_TRUE(guitest::Click(1, 2, 60));
    Settle();
    gui::Rect after;
    gui::GetWindowRect(m_revert->GetHWND(), &after);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    // The button goes down where the double click was made. The mouse then moves in two steps, and
    // the window must end up moved by the whole way of 60 and 50, not by the sum of both steps.
    ASSERT_TRUE(guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(p.x + 40, p.y + 30));
    ASSERT_TRUE(guitest::MoveMouse(p.x + 60, p.y + 50));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            gui::Rect moved;
            gui::GetWindowRect(m_revert->GetHWND(), &moved);
            return moved.left == after.left + 60 && moved.top == after.top + 50;
        },
        kLong));
    // Confirm and cancel.
    ASSERT_TRUE(ClickControl(m_revert->GetManager().FindControlByClass("revertensurebtn"), m_revert->GetHWND()));
    // IsConfirmed still answers after the window has been hidden, so the caller can read the
    // choice afterwards.
    EXPECT_TRUE(m_revert->IsConfirmed());
    EXPECT_FALSE(gui::IsWindowVisible(m_revert->GetHWND()));
}

// The page in the installation is replaced before the window reads it. Setting the type must then
// cope with the missing suggestion and leave the page's own caption, "Own", as it is.
TEST_F(RevertConfirmTest, APageWithoutTheSuggestionKeepsBothTexts) {
    m_in->Write("skins/default/revertconfirm.html",
                "<div style=\"width:343px;height:156px\"><div class=\"caption\"><div class=\"captiontext\">Own</div>"
                "</div><div class=\"revertensurebtn\"><div class=\"revertensure\"></div></div></div>");
    ShowRevert(2);
    EXPECT_EQ(m_revert->GetType(), 2);
    EXPECT_EQ(RevertText("captiontext"), "Own");
    EXPECT_EQ(RevertText("revertsuggest"), "<none>");
}

}  // namespace
