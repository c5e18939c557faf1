// The basic settings page in a window of the test under Xvfb, with real
// clicks: the switches store, the registry file and the autostart entry in
// folders of the test's own, the account library of the build over an
// account store of the test, the real KeldoHS (behind the raw request
// double, which records what the page sends it) for the address probe, a
// recording shell executor for the links and a window that plays the main
// dialog. Also the dialog item helpers the pages place their controls with.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dlg/DlgBaseSetting.h"
#include "KeldoVell/src/utils/DlgItemLayout.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellConfigHost.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/DesktopDialog.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/ShellExecutor.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Tooltip.h"
#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RawRequestDouble.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "ui/ImageUtils.h"
#include "utils/ShellMessages.h"
#include "utils/UserUtils.h"
#include "utils/core/StringConvert.h"
#include "vell/SettingsTestSupport.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace settingstest;
using BasicPage = DlgBaseSetting;

// The page is resized to this same width and height, so it fills the settings window, and the
// tip's screenshot is cut to this rectangle too.
const gui::Rect kSettingsPlace = gui::Rect::FromXYWH(40, 40, 620, 470);

// A window of the test that plays the main dialog: it records posts.
struct MainWindowDouble : RecordingWindow {
    // The window ends at 10,10 while the settings window begins at 40,40, so it lies clear of the
    // places the tests click.
    MainWindowDouble() : RecordingWindow(u"KeldoTestMainDialog", gui::Rect::FromXYWH(0, 0, 10, 10)) {}
};

// The fixture runs the page against one process-wide ConfigHsDao, whose host must be an object
// that is still alive. The page takes a raw pointer to the GlobalFun and the ShellConfigHost is
// built on it, so both depend on it; MakeGlobal and TearDown therefore move the store to another
// host and drop the page before either object is replaced or destroyed.
class BasicPageTest : public ::testing::Test {
protected:
    // The server's folder first, under the machine's temporary folder, so
    // that the program does not run from the test's $TMPDIR.
    server_test::ServerFixture server;
    VellTestFolders folders;
    plat::ScriptedDesktopDialog boxes;
    plat::RecordingShellExecutor shell;
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<ShellConfigHost> host;
    std::unique_ptr<RawRequestDouble> line;
    RecordingWindow settings{u"KeldoTestSettingsWindow", kSettingsPlace};
    MainWindowDouble mainWindow;
    std::unique_ptr<BasicPage> page;

    // The library, the plugin and the program file are put in the server's folder first, because
    // UserUtils::Init and GlobalFun are given that folder afterwards. The dialog and shell doubles
    // are installed before a page exists, so a message box or link in a test reaches them.
    void SetUp() override {
        gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        server.PlaceBinary("libAccountInfo.so");
        fs::create_directories(server.Root() + "plugins/deskplug");
        fs::copy_file(std::string(KELDO_DESKPLUG_DIR) + "/libDeskPlug.so", server.Root() + "plugins/deskplug/libDeskPlug.so");
        // The path MakeGlobal hands to GlobalFun as the program; the file exists but is empty.
        WriteAll(server.Root() + "KeldoVell", "");
        plat::SetDesktopDialog(&boxes);
        plat::SetShellExecutor(&shell);
        ASSERT_TRUE(UserUtils::Init(server.Root()));
        MakeGlobal();
    }
    // The order matters: the page goes while its GlobalFun still lives, and the ConfigHsDao
    // object, which outlives the test, is turned away from the fixture's host before the members
    // are destroyed. The two platform hooks are cleared because they point at members of this
    // fixture.
    void TearDown() override {
        page.reset();
        ConfigHsDao::GetInstance()->SetHost(ProgramHost());
        UserUtils::Release();
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
    // A local static lives until the process ends, so ConfigHsDao can keep using it between two
    // tests, when no fixture exists.
    static const ConfigHsHost& ProgramHost() {
        static ProgramConfigHsHost h;
        return h;
    }
    // Plays a fresh start of the shell over the same folders. SetUp calls it once, and a test may
    // call it again to show that values come back from the files and not from the objects that
    // saved them.
    void MakeGlobal() {
        ConfigHsDao::GetInstance()->SetHost(ProgramHost());
        page.reset();
        // From here until host is replaced below, the old host still refers to the GlobalFun this
        // assignment destroys, which is why the store was moved off it first.
        global = std::make_unique<GlobalFun>(server.Root() + "KeldoVell", folders.registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
        global->SetMainWindow(mainWindow.Handle());
        host = std::make_unique<ShellConfigHost>(*global);
        ConfigHsDao::GetInstance()->SetHost(*host);
        ConfigHsDao::GetInstance()->InitConfigData();
    }
    // The real server behind the raw request double; the page's port is
    // the double's.
    void StartServer() {
        // Call this before OpenPage, since the page probes the server on the port set here. A
        // failed ASSERT returns from this helper and not from the test that called it; the failure
        // is still recorded.
        const int port = server.StartServing();
        ASSERT_GT(port, 0) << server.Log();
        line = std::make_unique<RawRequestDouble>(port);
        ASSERT_GT(line->Port(), 0);
        global->SetHSPort(line->Port());
    }
    // An account of the library, its automatic login as given.
    void Remember(const std::u16string& name, bool autoLogin) {
        // The account library's store is written directly, with no login. The login flag is kept
        // under the account's own key, while CurrentUser holds one name, so with several calls the
        // last account is the current one.
        plat::RegistryStore store(folders.config.Slash() + "keldo/accountinfo");
        store.SetDword(plat::RegRoot::kCurrentUser, u"Users\\" + name, u"autologin", autoLogin ? 1 : 0);
        store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", name);
    }
    void WriteSwitches(const std::string& text) {
        // The user data folder may not exist yet. The store was already read in SetUp, so it is
        // read again after the write; otherwise the page would show the earlier values.
        fs::create_directories(folders.UserData());
        WriteAll(folders.UserData() + "systemconfig_hs", text);
        ConfigHsDao::GetInstance()->InitConfigData();
    }
    std::string Switches() const { return ReadAll(folders.UserData() + "systemconfig_hs"); }
    // Converted to UTF-8 because the scene lines and the recorded shell calls it is compared with
    // are byte strings.
    std::string Text(const char16_t* key) const { return WideToUtf8(global->GetText(StdString(key))); }

    // The page made as the settings window makes it, shown and placed.
    gui::WindowHandle OpenPage() {
        // Returns 0 when the page cannot be made or shown, which callers check with ASSERT_NE. The
        // new page is constructed before the assignment destroys the old one, so a test that opens
        // it twice drops the first page beforehand.
        page = std::make_unique<BasicPage>(settings.Handle(), global.get());
        const gui::WindowHandle hwnd = page->Create();
        if (!hwnd) return 0;
        gui::SetWindowPos(hwnd, 0, 0, 0, kSettingsPlace.Width(), kSettingsPlace.Height(),
                          gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
        // Relayout computes the places from the page's width, so it has to follow the resize
        // above.
        page->Relayout();
        gui::ShowWindow(hwnd, gui::SW_SHOW);
        if (!ShowAndWait(settings.Handle())) return 0;
        return hwnd;
    }
    bool Checked(int id) const { return gui::IsDlgButtonChecked(page->GetHwnd(), id) == gui::BST_CHECKED; }
    // The control's line in the scene description, where tests look for its text, its check mark
    // or the list's selection.
    std::string Line(int id) const { return SceneLine(gui::GetDlgItem(page->GetHwnd(), id)); }
    // Chooses an address of the drop-down list with two real clicks.
    void ChooseAddress(int index) {
        const gui::WindowHandle combo = gui::GetDlgItem(page->GetHwnd(), BasicPage::IDC_COMBO_HOSTIP);
        const gui::Rect box = ScreenRect(combo);
        ASSERT_TRUE(guitest::MoveMouse(box.left + 10, (box.top + box.bottom) / 2) && guitest::Click(1));
        ASSERT_TRUE(guitest::PumpUntil([&] { return gui::SendMessage(combo, gui::CB_GETDROPPEDSTATE, 0, 0) == 1; }));
        const int item = static_cast<int>(gui::SendMessage(combo, gui::CB_GETITEMHEIGHT, 0, 0));
        // The list opens right under the box with a border of one pixel, and the click aims at the
        // middle of the row. With rows 16 high, index 1 gives bottom + 1 + 16 + 8, that is 25
        // pixels below the box, inside the second row.
        ASSERT_TRUE(guitest::MoveMouse(box.left + 10, box.bottom + 1 + item * index + item / 2) && guitest::Click(1));
        ASSERT_TRUE(guitest::PumpUntil([&] { return gui::SendMessage(combo, gui::CB_GETCURSEL, 0, 0) == index; }));
    }
};

// The boxes draw on several sources: the switches file, bAutoUpgrade in the XML file and the
// account's autologin value. The stored values mix ones and zeros, so a page that showed the same
// state in each box would fail.
TEST_F(BasicPageTest, ReloadShowsTheStoredValuesAndTheFirstDisplayWritesTheAddressThatAnswers) {
    WriteSwitches("autostartdestop=1\nopenmessagetip=0\npushAD=1\nopenhomepage=0\ncreatelink=1\ncreatequicklunch=1\n");
    WriteAll(server.Root() + "appearance/DownloadUserConfigFile.xml", "<config bAutoUpgrade=\"0\"/>");
    // WriteSwitches read the store before the XML file was there, so it is read once more.
    ConfigHsDao::GetInstance()->InitConfigData();
    Remember(u"alice", true);
    CheckAutoRun(*global);  // the first start registers
    // A precondition: with a host already named, the page would take it and the probe tested below
    // would not happen.
    ASSERT_EQ(global->GetCfgServerIP(), StdString()) << "tray.xml names no host";
    StartServer();
    LogCapture log;
    ASSERT_NE(OpenPage(), 0u);
    EXPECT_FALSE(Checked(BasicPage::IDC_CHECK_OPENMSGTIPS));
    EXPECT_TRUE(Checked(BasicPage::IDC_CHECK_PUSHAD));
    EXPECT_FALSE(Checked(BasicPage::IDC_CHECK_HOMEPAGE));
    EXPECT_FALSE(Checked(BasicPage::IDC_CHECK_AUTOUPDATE));
    EXPECT_TRUE(Checked(BasicPage::IDC_CHECK_AUTOSTART));
    EXPECT_TRUE(Checked(BasicPage::IDC_CHECK_AUTOLOGIN));
    EXPECT_TRUE(Has(Line(BasicPage::IDC_CHECK_AUTOLOGIN), " checked"));
    // The texts of the bundle.
    EXPECT_TRUE(Has(Line(BasicPage::IDC_CHECK_AUTOSTART), "\"" + Text(u"DlgBaseSetting.statictext.autostartdesktop") + "\""));
    EXPECT_TRUE(Has(Line(BasicPage::IDC_GROUP_ACCOUNT), "\"" + Text(u"DlgAccountSetting.statictext.setingpage") + "\""));
    // The server answered at "localhost": written, said and marked.
    EXPECT_TRUE(Has(Line(BasicPage::IDC_COMBO_HOSTIP), " items=2 sel=0 \"localhost\"")) << Line(BasicPage::IDC_COMBO_HOSTIP);
    EXPECT_EQ(global->GetCfgServerIP(), StdString(u"localhost"));
    EXPECT_TRUE(log.Contains("write server ip [localhost] to tray.xml")) << log.Text();
    EXPECT_TRUE(BasicPage::IsServerAddressChanged());
    // The double records other requests as well, so the probe is looked for among them and not at
    // a fixed place.
    bool probed = false;
    for (const std::string& r : line->Requests()) probed = probed || Has(r, "GET /index.cgi HTTP/1.1");
    EXPECT_TRUE(probed);
    // DeskPlug of the program folder: the exit question is asked.
    EXPECT_TRUE(page->IsExitConfirmEnabled());
    EXPECT_TRUE(page->IsForwardBerths());
    EXPECT_EQ(BasicPage::GetInstance(), page.get());
    EXPECT_FALSE(log.Contains("LoadLibrary:[")) << log.Text();
    EXPECT_FALSE(log.Contains("failed, LastError")) << log.Text();
    guitest::SaveWindowScreenshot("settings-basic-page", gui::GetXWindowId(settings.Handle()));
    guitest::SaveScene("settings-basic-page");

    // A host tray.xml names already is taken as it is.
    page.reset();
    global->SetCfgServerIP(u"127.0.0.1");
    // Counted after the address was set, so a difference could come only from the page opened
    // next. The server still answers, so an equal count shows that a configured address is kept
    // without a new write.
    const size_t writes = log.Count("write server ip [");
    ASSERT_NE(OpenPage(), 0u);
    EXPECT_TRUE(Has(Line(BasicPage::IDC_COMBO_HOSTIP), " sel=1 \"127.0.0.1\""));
    EXPECT_EQ(log.Count("write server ip ["), writes);
}

TEST_F(BasicPageTest, WithNoServerAnsweringTheFirstDisplayChoosesLocalhost) {
    // The test starts no server on this port, so the probe finds no answer. The result is the same
    // as when localhost answers: the first entry is chosen, written and marked as changed.
    global->SetHSPort(FreePort());
    LogCapture log;
    ASSERT_NE(OpenPage(), 0u);
    EXPECT_TRUE(Has(Line(BasicPage::IDC_COMBO_HOSTIP), " sel=0 \"localhost\""));
    EXPECT_EQ(global->GetCfgServerIP(), StdString(u"localhost"));
    EXPECT_TRUE(log.Contains("write server ip [localhost] to tray.xml")) << log.Text();
    EXPECT_TRUE(BasicPage::IsServerAddressChanged());
}

// The test turns each box to its opposite, saves, and then looks in each place a value ends up:
// the switches file, the autostart entry, the account library, the XML file, the server address
// and the requests the server received.
TEST_F(BasicPageTest, OnlyTheSwitchesTellTheSettingsWindowAndSaveStoresEveryValue) {
    // The last two values have no box in this test; the save must give them back as they were, 1
    // and 0.
    WriteSwitches("autostartdestop=1\nopenmessagetip=1\npushAD=1\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=0\n");
    Remember(u"alice", false);
    CheckAutoRun(*global);
    global->SetCfgServerIP(u"localhost");
    StartServer();
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    ASSERT_TRUE(fs::exists(folders.Autostart()));

    // The advertisement switch and the address: no word to the window.
    ASSERT_TRUE(ClickControl(hwnd, BasicPage::IDC_CHECK_PUSHAD));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Checked(BasicPage::IDC_CHECK_PUSHAD); }));
    ChooseAddress(1);
    // A count of zero proves something only after waiting messages are handled, since a posted
    // notification could still be in the queue.
    guitest::PumpPending();
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 0u);
    // Each of the other switches: one 2130 each.
    const int switches[] = {BasicPage::IDC_CHECK_AUTOSTART, BasicPage::IDC_CHECK_HOMEPAGE, BasicPage::IDC_CHECK_OPENMSGTIPS,
                            BasicPage::IDC_CHECK_AUTOLOGIN, BasicPage::IDC_CHECK_AUTOUPDATE};
    // The expected total climbs from 1 to 5 over the loop, so a box that tells the window nothing
    // fails its own wait, and the trace names its id.
    size_t told = 0;
    for (int id : switches) {
        SCOPED_TRACE(id);
        const bool before = Checked(id);
        ASSERT_TRUE(ClickControl(hwnd, id));
        ++told;
        ASSERT_TRUE(guitest::PumpUntil([&] { return settings.Count(WM_VELL_SETTINGS_CHANGED) == told; }));
        EXPECT_NE(Checked(id), before);
    }
    guitest::SaveWindowScreenshot("settings-basic-page-changed", gui::GetXWindowId(settings.Handle()));

    // Taken just before the save, because the probe or earlier actions may have left requests in
    // the list.
    const size_t requests = line->Requests().size();
    page->Save();
    // The whole text is compared, so the order of the keys and the lack of a line end after the
    // last one count too.
    EXPECT_EQ(Switches(),
              "autostartdestop=0\nopenmessagetip=0\npushAD=0\nopenhomepage=0\ncreatelink=1\ncreatequicklunch=0");
    EXPECT_FALSE(fs::exists(folders.Autostart())) << "unregistered";
    EXPECT_TRUE(UserUtils::GetAutoLoginByName("alice"));
    EXPECT_NE(ReadAll(server.Root() + "appearance/DownloadUserConfigFile.xml").find("bAutoUpgrade=\"0\""),
              std::string::npos);
    EXPECT_EQ(global->GetCfgServerIP(), StdString(u"127.0.0.1"));
    EXPECT_TRUE(BasicPage::IsServerAddressChanged());
    // What the server heard: the advertisements off, the update switch off.
    ASSERT_TRUE(Eventually([&] { return line->Requests().size() >= requests + 2; }, 60000));
    // The requests are joined into one text because the two may be recorded in either order. The
    // space at the end of each pattern closes the value, so "OpenAd=0 " would not match a longer
    // value such as 01.
    std::string sent;
    for (const std::string& r : line->Requests()) sent += r;
    EXPECT_TRUE(Has(sent, "GET /OpenAd.cgi?OpenAd=0 ")) << sent;
    EXPECT_TRUE(Has(sent, "autoUpdateSoft=0 ")) << sent;

    // Reopened: the values just saved.
    MakeGlobal();
    ASSERT_NE(OpenPage(), 0u);
    for (int id : {BasicPage::IDC_CHECK_AUTOSTART, BasicPage::IDC_CHECK_HOMEPAGE, BasicPage::IDC_CHECK_OPENMSGTIPS,
                   BasicPage::IDC_CHECK_PUSHAD, BasicPage::IDC_CHECK_AUTOUPDATE}) {
        EXPECT_FALSE(Checked(id)) << id;
    }
    // Tested apart from the loop because this box began unchecked and was turned on, while the
    // others were turned off.
    EXPECT_TRUE(Checked(BasicPage::IDC_CHECK_AUTOLOGIN));
    EXPECT_TRUE(Has(Line(BasicPage::IDC_COMBO_HOSTIP), " sel=1 \"127.0.0.1\""));
    // A save that changes nothing clears the mark.
    page->Save();
    EXPECT_FALSE(BasicPage::IsServerAddressChanged());
}

// Here the check box and the stored switch change, but the registration does not: the user gets a
// message box, the settings window hears nothing, and the autostart file stays byte for byte the
// same.
TEST_F(BasicPageTest, FromTheTemporaryFolderTheStartSwitchIsSavedButTheEntryStays) {
    WriteSwitches("autostartdestop=1\nopenmessagetip=1\npushAD=1\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=1\n");
    CheckAutoRun(*global);
    ASSERT_TRUE(fs::exists(folders.Autostart()));
    global->SetCfgServerIP(u"localhost");
    global->SetHSPort(FreePort());
    ASSERT_NE(OpenPage(), 0u);
    // The program now lies in $TMPDIR.
    ScopedEnv temp("TMPDIR", fs::path(server.Root()).parent_path().c_str());
    ASSERT_TRUE(global->IsRunFromTempFolder());
    ASSERT_TRUE(ClickControl(page->GetHwnd(), BasicPage::IDC_CHECK_AUTOSTART));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !boxes.Boxes().empty(); }));
    EXPECT_EQ(WideToUtf8(boxes.Boxes()[0].text), Text(u"DlgBaseSetting.statictext.vellintempfolder"));
    EXPECT_EQ(WideToUtf8(boxes.Boxes()[0].title), Text(u"DlgBaseSetting.msgbox.title.regedit.failed"));
    // The mask leaves the bits that choose the buttons, so an icon in the style does not disturb
    // the comparison.
    EXPECT_EQ(boxes.Boxes()[0].style & plat::kMbTypeMask, plat::kMbOk);
    EXPECT_FALSE(Checked(BasicPage::IDC_CHECK_AUTOSTART));
    guitest::PumpPending();
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 0u);
    // Read before the save, as the text the file must still have afterwards.
    const std::string entry = ReadAll(folders.Autostart());
    page->Save();
    EXPECT_NE(Switches().find("autostartdestop=0"), std::string::npos) << Switches();
    EXPECT_EQ(ReadAll(folders.Autostart()), entry) << "the entry as it was";
}

// When the switches file cannot be written, the values tied to it stay at their old state, while
// those with a store of their own are still saved.
TEST_F(BasicPageTest, AnUnwritableSwitchesStoreLeavesTheEntryAndTheAdvertisementsButSavesTheRest) {
    WriteSwitches("autostartdestop=1\nopenmessagetip=1\npushAD=1\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=1\n");
    Remember(u"alice", false);
    CheckAutoRun(*global);
    global->SetCfgServerIP(u"localhost");
    global->SetHSPort(FreePort());
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    for (int id : {BasicPage::IDC_CHECK_AUTOSTART, BasicPage::IDC_CHECK_PUSHAD, BasicPage::IDC_CHECK_AUTOLOGIN,
                   BasicPage::IDC_CHECK_AUTOUPDATE}) {
        ASSERT_TRUE(ClickControl(hwnd, id));
        // The right side is the box's state before the click: false for automatic login, true for
        // the other three. The wait therefore ends when automatic login is checked, and for the
        // others when they are unchecked.
        ASSERT_TRUE(guitest::PumpUntil([&] { return Checked(id) != (id != BasicPage::IDC_CHECK_AUTOLOGIN); })) << id;
    }
    ChooseAddress(1);
    // The file and the entry are read after the clicks and before the save, so the comparisons
    // below concern the save alone.
    const std::string before = Switches();
    const std::string entry = ReadAll(folders.Autostart());
    ReadOnlyFolder locked(folders.UserData());
    // Where the folder cannot be made read-only the save would succeed and the checks would mean
    // nothing, so the test is skipped.
    if (!locked.Ok()) GTEST_SKIP() << "no read-only folder here";
    page->Save();
    EXPECT_EQ(Switches(), before);
    EXPECT_EQ(ReadAll(folders.Autostart()), entry);
    // The record in memory must go back to 1 as well, so that it still agrees with the file, which
    // says pushAD=1.
    EXPECT_EQ(ConfigHsDao::GetInstance()->GetRecord().GetPushAD(), StdString(u"1"));
    EXPECT_TRUE(UserUtils::GetAutoLoginByName("alice"));
    EXPECT_NE(ReadAll(server.Root() + "appearance/DownloadUserConfigFile.xml").find("bAutoUpgrade=\"0\""),
              std::string::npos);
    EXPECT_EQ(global->GetCfgServerIP(), StdString(u"127.0.0.1"));
}

TEST_F(BasicPageTest, TheLinksOpenTheirAddressOrCheckForUpdatesAndTheHelpMarkHasItsTip) {
    global->SetCfgServerIP(u"localhost");
    global->SetHSPort(FreePort());
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    // The link texts are blue on the page's white.
    guitest::PumpPending();
    // The pixels are read from the screen, so the drawing has to be finished and delivered first.
    gui::FlushDisplay();
    const gui::Rect link = ScreenRect(gui::GetDlgItem(hwnd, BasicPage::IDC_LINK_MODIFYPWD));
    int blue = 0, white = 0;
    for (uint32_t p : guitest::ScreenPixels(link)) {
        // A pixel is 0xRRGGBB, and each comparison adds 0 or 1. Pure blue 0x0000FF passes the
        // three tests; white 0xFFFFFF has a full blue part too but fails on green and red, so the
        // background is not counted as text.
        blue += (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60;
        white += p == 0xFFFFFF;
    }
    EXPECT_GT(blue, 20);
    EXPECT_GT(white, link.Width() * link.Height() / 3);

    // Over a link: the hand; a press opens the password page.
    const gui::Rect r = ScreenRect(gui::GetDlgItem(hwnd, BasicPage::IDC_LINK_MODIFYPWD));
    ASSERT_TRUE(guitest::MoveMouse(r.left + 5, (r.top + r.bottom) / 2));
    ASSERT_TRUE(guitest::PumpUntil([&] { return ShownCursor() == gui::LoadCursor(gui::IDC_HAND); }));
    ASSERT_TRUE(guitest::Click(1));
    const std::string url = Text(u"DlgAccountSetting.modifypwdurl");
    // The address may be the target of the shell call or an argument to a program that opens it,
    // so both are searched.
    auto opened = [&](const std::string& address) {
        for (const auto& call : shell.Calls()) {
            if (call.target == address) return true;
            for (const std::string& a : call.args)
                if (a == address) return true;
        }
        return false;
    };
    ASSERT_TRUE(guitest::PumpUntil([&] { return opened(url); })) << url;
    // The update check: the main window's command.
    ASSERT_TRUE(ClickControl(hwnd, BasicPage::IDC_LINK_CHECKUPDATE));
    ASSERT_TRUE(guitest::PumpUntil([&] { return mainWindow.Count(WM_VELL_MENU_UPGRADE) == 1; }));

    // The help mark: its tooltip once the mouse rests there.
    const gui::RectF icon = page->GetHelpIconRect();
    // The mark is a drawn picture and not a control, so its rectangle comes from the page. With no
    // width there would be no mark to point at.
    ASSERT_GT(icon.width, 0);
    gui::Point mark{static_cast<int>(icon.x + icon.width / 2), static_cast<int>(icon.y + icon.height / 2)};
    // The rectangle is in the page's client coordinates, while the mouse is moved in screen
    // coordinates.
    gui::ClientToScreen(hwnd, &mark);
    ASSERT_TRUE(guitest::MoveMouse(mark.x, mark.y));
    gui::WindowHandle tip = 0;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        // The tooltip is found in the scene's text: from its class name the search goes back to
        // the nearest '[', and the number after it is the window's handle. For "[57 " that is 57,
        // as stoul stops at the first character that is not a digit. The window can exist while
        // still hidden, so its visibility is awaited too.
        const std::string scene = gui::DescribeWindows();
        const size_t at = scene.find("tooltips_class32");
        if (at == std::string::npos) return false;
        const size_t open = scene.rfind('[', at);
        tip = static_cast<gui::WindowHandle>(std::stoul(scene.substr(open + 1)));
        return gui::IsWindowVisible(tip);
    }));
    EXPECT_EQ(WideToUtf8(gui::GetWindowText(tip)), Text(u"DlgAccountSetting.statictext.whySet"));
    EXPECT_LE(ScreenRect(tip).Width(), BasicPage::kTipWidth);
    EXPECT_EQ(ShownCursor(), gui::LoadCursor(gui::IDC_HAND));
    guitest::PumpPending();
    guitest::SaveScreenshot("settings-basic-page-tip", kSettingsPlace);
    // A press on the mark opens its address.
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return opened(Text(u"DlgAccountSetting.statictext.whySet.url")); }));
}

// What Relayout's formulas give for a page width, from the controls' widths
// the scene tells.
void ExpectLayout(gui::WindowHandle hwnd, const DlgBaseSetting& page, int W) {
    SCOPED_TRACE("width " + std::to_string(W));
    auto at = [hwnd](int id) { return SceneClientRect(hwnd, id); };
    // The height Relayout gives these rows; the formulas below are built on it.
    const int h = 20;
    for (int id : {BasicPage::IDC_CHECK_OPENMSGTIPS, BasicPage::IDC_CHECK_AUTOSTART, BasicPage::IDC_COMBO_HOSTIP,
                   BasicPage::IDC_STATIC_MODIFYPWDTIP})
        EXPECT_EQ(at(id).Height(), h) << id;
    const gui::RectF icon = page.GetHelpIconRect();
    const int iw = static_cast<int>(icon.width), ih = static_cast<int>(icon.height);
    // The right column starts where its widest row ends 20 pixels before the page's edge. The 10
    // is two gaps of 5, before and after the address list. At W 620, with a label of 60, a list of
    // 120, an icon of 16 and a narrower home page box, c is 620 - 20 - 206 = 394.
    const int c = W - 20 - std::max(at(BasicPage::IDC_CHECK_HOMEPAGE).Width(),
                                    at(BasicPage::IDC_STATIC_HOSTIP).Width() + at(BasicPage::IDC_COMBO_HOSTIP).Width() + iw + 10);
    const int cx = c + at(BasicPage::IDC_STATIC_HOSTIP).Width() + 5;
    // The r and y values are rows, the t and b values tops and bottoms of groups. With h 20 they
    // are r1 85, r2 135, b1 170, t2 185, y3 235, b2 280, t3 295, y4 345 and b3 380. The groups
    // thus span 10 to 70, 85 to 170, 185 to 280 and 295 to 380, each 15 below the one before.
    const int r1 = h + 65, r2 = h + h + 95, b1 = r2 + h + 15, t2 = b1 + 15, y3 = 4 * h + 155, b2 = y3 + h + h + 5,
              t3 = b2 + 15, y4 = b2 + h + 45, b3 = y4 + h + 15;
    const struct {
        int id;
        int x, y, w, h;  // w, h -1: kept
    } rows[] = {
        {BasicPage::IDC_GROUP_MSGTIPS, 13, 10, W - 13, h + 40},
        {BasicPage::IDC_CHECK_OPENMSGTIPS, 43, 35, -1, -1},
        {BasicPage::IDC_CHECK_PUSHAD, c, 35, -1, -1},
        {BasicPage::IDC_GROUP_STARTEXIT, 13, r1, W - 13, b1 - r1},
        {BasicPage::IDC_CHECK_AUTOSTART, 43, r1 + 25, -1, -1},
        {BasicPage::IDC_CHECK_HOMEPAGE, c, r1 + 25, -1, -1},
        {BasicPage::IDC_CHECK_AUTOLOGIN, 43, r2, -1, -1},
        {BasicPage::IDC_STATIC_HOSTIP, c, r2, -1, -1},
        {BasicPage::IDC_COMBO_HOSTIP, cx, r2, -1, -1},
        {BasicPage::IDC_GROUP_UPDATE, 13, t2, W - 13, b2 - t2},
        {BasicPage::IDC_CHECK_AUTOUPDATE, 43, t2 + 25, -1, -1},
        {BasicPage::IDC_STATIC_UPDATETIP, 43, y3, -1, -1},
        {BasicPage::IDC_LINK_CHECKUPDATE, 43, y3 + h, -1, -1},
        {BasicPage::IDC_GROUP_ACCOUNT, 13, t3, W - 13, b3 - t3},
        {BasicPage::IDC_LINK_MODIFYPWD, 43, t3 + 25, -1, -1},
        {BasicPage::IDC_STATIC_MODIFYPWDTIP, 43, y4, W - 48, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const gui::Rect r = at(row.id);
        EXPECT_EQ(r.left, row.x);
        EXPECT_EQ(r.top, row.y);
        if (row.w >= 0) {
            EXPECT_EQ(r.Width(), row.w);
        }
        if (row.h >= 0) {
            EXPECT_EQ(r.Height(), row.h);
        }
    }
    EXPECT_EQ(static_cast<int>(icon.x), cx + at(BasicPage::IDC_COMBO_HOSTIP).Width() + 5);
    // The icon is centred on its row: one 16 high stands 2 pixels below the row's top.
    EXPECT_EQ(static_cast<int>(icon.y), r2 + (h - ih) / 2);
}

TEST_F(BasicPageTest, RelayoutPlacesTheControlsForThePagesWidth) {
    global->SetCfgServerIP(u"localhost");
    global->SetHSPort(FreePort());
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    // From 620 to 560 the groups become 60 narrower and the left column stays; the right column
    // moves 60 to the left as long as its controls keep their widths.
    for (int W : {kSettingsPlace.Width(), 560}) {
        gui::SetWindowPos(hwnd, 0, 0, 0, W, kSettingsPlace.Height(), gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
        page->Relayout();
        guitest::PumpPending();
        ExpectLayout(hwnd, *page, W);
        guitest::SaveWindowScreenshot("settings-basic-page-" + std::to_string(W), gui::GetXWindowId(settings.Handle()));
    }
}

// The dialog item helpers on a check box and a static of a dialog.
TEST(DlgItemLayout, FittingAddsTheBoxOfACheckBoxAndResettingKeepsLeftAndWidth) {
    gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
    gui::DialogTemplate t;
    // Without WS_VISIBLE the dialog is not shown; the helpers only need its controls to exist.
    t.style = gui::WS_POPUP | gui::DS_SETFONT;
    t.cx = 200;
    t.cy = 80;
    // Both controls begin with the same width, so a difference after fitting comes from their
    // kind: a check box, whose square needs room beside the text, and a plain static.
    t.items = {{1, gui::kButtonClassName, u"", 10, 10, 50, 12, gui::WS_CHILD | gui::WS_VISIBLE | gui::BS_AUTOCHECKBOX},
               {2, gui::kStaticClassName, u"", 10, 30, 50, 12, gui::WS_CHILD | gui::WS_VISIBLE | gui::SS_LEFT}};
    const gui::WindowHandle dialog =
        gui::CreateDialogParam(gui::GetProgramInstance(), t, 0, [](gui::WindowHandle, uint32_t, uint64_t, int64_t) -> int64_t { return 0; }, 0);
    ASSERT_NE(dialog, 0u);
    // The expected widths hold only if this is the font the helper measures with; another face or
    // size would give other numbers.
    auto font = CreateGdiFont(0, -12, u"微软雅黑");
    gui::Canvas measure(1, 1);
    for (const char16_t* text : {u"Start when I log in", u"登录时启动", u"W"}) {
        SCOPED_TRACE(WideToUtf8(StdString(text)));
        // The fraction is cut off and not rounded. A text of 87.6 counts as 87, so the check box
        // is expected at 107, the static at 87, and at 94 with the extra 7.
        const int measured = static_cast<int>(measure.MeasureText(StdString(text), *font).width);
        FitDlgItemWidthToText(dialog, 1, StdString(text), 0);
        FitDlgItemWidthToText(dialog, 2, StdString(text), 0);
        EXPECT_EQ(GetDlgItemWidth(dialog, 1), measured + 20) << "the box";
        EXPECT_EQ(GetDlgItemWidth(dialog, 2), measured);
        FitDlgItemWidthToText(dialog, 2, StdString(text), 7);
        EXPECT_EQ(GetDlgItemWidth(dialog, 2), measured + 7);
    }
    // Reset: the height 20, the left edge and the width kept.
    MoveDlgItem(dialog, 2, 17, 33);
    // The height 9 differs from the 20 that the reset sets, so the reset has something to change,
    // while the position and the width 91 must survive it.
    SetDlgItemSize(dialog, 2, 91, 9);
    EXPECT_EQ(GetDlgItemPos(dialog, 2), (gui::Point{17, 33}));
    ResetDlgItemHeight(dialog, 2);
    EXPECT_EQ(GetDlgItemPos(dialog, 2), (gui::Point{17, 33}));
    EXPECT_EQ(GetDlgItemWidth(dialog, 2), 91);
    EXPECT_EQ(GetDlgItemHeight(dialog, 2), 20);
    SetDlgItemWidth(dialog, 2, 40);
    EXPECT_EQ(GetDlgItemHeight(dialog, 2), 20);
    // An id without control does nothing.
    MoveDlgItem(dialog, 99, 1, 1);
    EXPECT_EQ(GetDlgItemWidth(dialog, 99), 0);
    gui::DestroyWindow(dialog);
}

}  // namespace
