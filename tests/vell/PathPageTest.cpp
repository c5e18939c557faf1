// The path settings page in a window of the test under Xvfb, with real
// clicks: the three folders from the registry store of the test's own, the
// drawn browse buttons with a scripted folder chooser, the folder checks
// (a table, and the boxes a chosen folder brings), and the save, whose
// document folder is the one the real KeldoHS takes at its start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/InterfaceManagerDao.h"
#include "KeldoVell/src/dlg/DlgPathSetting.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/Resources.h"
#include "server/ServerFixture.h"
#include "support/ReadOnlyFolder.h"
#include "utils/HFileEx.h"
#include "utils/RegUtils.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"
#include "vell/SettingsTestSupport.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace settingstest;
using PathPage = DlgPathSetting;

// Opens the path settings page inside a recording parent window and drives it in three ways:
// direct calls of CheckFolder, mouse clicks on the drawn browse buttons, and Save after the edits
// have been filled. The fixture writes the three folders to the registry before the page is built
// and replaces the desktop dialog and the file system probe, so a test decides which folder the
// chooser returns and which file system the check sees. Results are read from the edits, from the
// recorded boxes and change messages, and from the registry itself. The last test hands the saved
// registry to a real server.
const gui::Rect kPathPlace = gui::Rect::FromXYWH(40, 40, 600, 330);
const char16_t* const kFoldersKey = u"SOFTWARE\\Keldo\\KeldoVell\\";

// The probe is a plain function pointer and cannot carry state of its own, so a test passes the
// type through this global. It holds for each path asked until it is set again; SetUp puts it back
// to 0.
long g_pathPageFsType = 0;
long PathPageFsType(const std::string&) {
    return g_pathPageFsType;
}

class PathPageTest : public ::testing::Test {
protected:
    server_test::ServerFixture server;
    VellTestFolders folders;
    plat::ScriptedDesktopDialog boxes;
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<InterfaceManagerDao> store;
    RecordingWindow settings{u"KeldoTestPathSettingsWindow", kPathPlace};
    std::unique_ptr<PathPage> page;

    void SetUp() override {
        gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        WriteAll(server.Root() + "KeldoVell", "");
        plat::SetDesktopDialog(&boxes);
        g_pathPageFsType = 0;
        HFileEx::SetFsTypeProbe(&PathPageFsType);
        for (const char* f : {"downloads", "tools", "documents"}) fs::create_directories(folders.home / f);
        // The values have to be in the registry before GlobalFun, the store and the page are made.
        // Each names an existing folder and ends in "/", the form in which the edits are later
        // expected to show it.
        SetValue(u"download", Home("downloads/"));
        SetValue(u"installpath", Home("tools/"));
        SetValue(u"nonkpgdocpath", Home("documents/"));
        global = std::make_unique<GlobalFun>(server.Root() + "KeldoVell", folders.registry);
        global->SetInstanceHandle(gui::GetProgramInstance());
        store = std::make_unique<InterfaceManagerDao>(folders.registry);
        page = std::make_unique<PathPage>(settings.Handle(), global.get(), store.get());
    }
    void TearDown() override {
        // The page goes first, while the dialog and the probe are still in place. The dialog
        // pointer is cleared after that because it points to a member of this fixture, which dies
        // with the test.
        page.reset();
        HFileEx::SetFsTypeProbe(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
    std::string Home(const std::string& tail) const { return folders.home.Slash() + tail; }
    void SetValue(const char16_t* name, const std::string& folder) {
        folders.registry.SetString(plat::RegRoot::kCurrentUser, kFoldersKey, name, SysToWide(folder));
    }
    std::string Value(const char16_t* name) const {
        return SysText(ReadRegString(folders.registry, plat::RegRoot::kCurrentUser, kFoldersKey, name));
    }
    std::string Text(const char16_t* key) const { return WideToUtf8(global->GetText(StdString(key))); }
    // Returns 0 when the page could not be made or the parent did not show, so a test has to
    // assert the result before it clicks. Relayout runs after the new size is set, so that the
    // button rectangles fit the size the page then has.
    gui::WindowHandle OpenPage() {
        const gui::WindowHandle hwnd = page->Create();
        if (!hwnd) return 0;
        gui::SetWindowPos(hwnd, 0, 0, 0, kPathPlace.Width(), kPathPlace.Height(), gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
        page->Relayout();
        gui::ShowWindow(hwnd, gui::SW_SHOW);
        return ShowAndWait(settings.Handle()) ? hwnd : 0;
    }
    // Button rectangles are in the page's coordinates, while the mouse moves in screen
    // coordinates. A button from 20 to 60 across has its centre at 40 before ClientToScreen adds
    // the page's position.
    gui::Point ButtonCentre(int index) const {
        const gui::Rect r = page->GetButtonRect(index);
        gui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        gui::ClientToScreen(page->GetHwnd(), &p);
        return p;
    }
    // The click is left out if the mouse could not be moved. The page may not have handled the
    // event on return, so the caller has to pump messages until the effect shows.
    bool ClickButton(int index) {
        const gui::Point p = ButtonCentre(index);
        return guitest::MoveMouse(p.x, p.y) && guitest::Click(1);
    }
    std::string EditText(int id) const { return WideToUtf8(gui::GetDlgItemText(page->GetHwnd(), id)); }
};

TEST_F(PathPageTest, CheckFolderRefusesWhatCannotServeAsAFolderWithItsText) {
    // Folders of 160 and 161 bytes with their "/".
    const std::string base = folders.home.Slash() + "long-";
    // The subtraction below is unsigned and would wrap for a base longer than 159. With a base of
    // 40 bytes, fits gets 119 letters and is 159 long, 160 with its "/"; tooLong gets 120 and
    // comes to 161.
    ASSERT_LT(base.size(), 150u);
    const std::string fits = base + std::string(159 - base.size(), 'a');
    const std::string tooLong = base + std::string(160 - base.size(), 'b');
    const std::string network = Home("share");
    const std::string locked = Home("locked");
    for (const std::string& f : {fits, tooLong, network, locked}) fs::create_directories(f);
    ASSERT_EQ(fits.size() + 1, 160u);
    ASSERT_EQ(tooLong.size() + 1, 161u);
    // The relative path leads to an existing folder, which the next line proves, so its refusal is
    // due to its form and not to a missing folder.
    const std::string relative = fs::relative(Home("downloads"), fs::current_path()).string();
    ASSERT_TRUE(fs::is_directory(relative)) << relative;
    ReadOnlyFolder readOnly(locked);

    // Empty and blank input is refused without a text: ok is false and key is null. fsType comes
    // last with a default, so rows for local folders can leave it out.
    const struct {
        const char* what;
        StdString folder;
        bool ok;
        const char16_t* key;  // the text of the refusal; null: none
        long fsType = 0;
    } rows[] = {
        {"empty", u"", false, nullptr},
        {"blanks only", u"   ", false, nullptr},
        {"160 bytes with its \"/\"", SysToWide(fits), true, nullptr},
        {"161 bytes", SysToWide(tooLong), false, u"pathsetting.path.wrong.path.length"},
        {"no text (a lone surrogate)", SysToWide(Home("x")) + StdString(u"\xD800"), false, u"pathsetting.path.wrong1"},
        {"missing", SysToWide(Home("missing")), false, u"pathsetting.path.wrong3"},
        {"relative", SysToWide(relative), false, u"pathsetting.path.wrong.local"},
        {"on NFS", SysToWide(network), false, u"pathsetting.path.wrong.local", 0x6969},
        {"on CIFS", SysToWide(network), false, u"pathsetting.path.wrong.local", 0xFF534D42},
        {"read-only", SysToWide(locked), false, u"pathsetting.path.wrong.readonly"},
        {"a good one, blanks around", SysToWide("  " + Home("tools") + " "), true, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (std::string(r.what) == "read-only" && !readOnly.Ok()) continue;
        g_pathPageFsType = r.fsType;
        // CheckFolder takes the folder by reference and may rewrite it, so each row passes a copy.
        // An accepted folder must come back ending in "/", also where the input had blanks around
        // it and no "/".
        StdString folder = r.folder;
        StdString message;
        EXPECT_EQ(page->CheckFolder(folder, message), r.ok);
        std::string expected = r.key ? Text(r.key) : std::string();
        if (r.key && std::u16string(r.key) == u"pathsetting.path.wrong1")
            expected += "\n" + Text(u"pathsetting.path.wrong2");
        EXPECT_EQ(WideToUtf8(message), expected);
        if (r.ok) {
            EXPECT_TRUE(folder.EndsWith(u"/")) << WideToUtf8(folder);
        }
    }
}

TEST_F(PathPageTest, TheBrowseButtonsChooseCheckAndShowAFolder) {
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    // The folders of the store, in display form.
    EXPECT_EQ(EditText(PathPage::IDC_EDIT_DOWNLOAD), Home("downloads/"));
    EXPECT_EQ(EditText(PathPage::IDC_EDIT_INSTALL), Home("tools/"));
    EXPECT_EQ(EditText(PathPage::IDC_EDIT_NONKPG), Home("documents/"));
    EXPECT_TRUE(Has(SceneLine(gui::GetDlgItem(hwnd, PathPage::IDC_EDIT_NONKPG)), " readonly"));

    // Under the mouse: the button is hot, the hand shows.
    const gui::Point second = ButtonCentre(1);
    ASSERT_TRUE(guitest::MoveMouse(second.x, second.y));
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->IsButtonHot(1); }));
    EXPECT_FALSE(page->IsButtonHot(0));
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("settings-path-page", gui::GetXWindowId(settings.Handle()));

    // A press on one button and a release on another: nothing.
    const gui::Point first = ButtonCentre(0);
    ASSERT_TRUE(guitest::MoveMouse(first.x, first.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(second.x, second.y) && guitest::MouseUp(1));
    guitest::PumpPending();
    EXPECT_TRUE(boxes.FolderRequests().empty());

    // The chooser cancelled: nothing shown, nothing told.
    boxes.PushFolder("");
    ASSERT_TRUE(ClickButton(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return boxes.FolderRequests().size() == 1; }));
    // The request can be counted before the page has dealt with the answer, so the remaining
    // messages are handled before the absence of a box and of a change message is checked.
    guitest::PumpPending();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 0u);
    EXPECT_EQ(boxes.FolderRequests()[0], Home("tools/")) << "it starts at the edit's folder";

    // A folder chosen: shown in display form, the window told.
    const std::string chosen = Home("new downloads");
    fs::create_directories(chosen);
    boxes.PushFolder(chosen);
    ASSERT_TRUE(ClickButton(0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return settings.Count(WM_VELL_SETTINGS_CHANGED) == 1; }));
    EXPECT_EQ(EditText(PathPage::IDC_EDIT_DOWNLOAD), chosen + "/");

    // Refused folders: the box with the reason and its caption, the edit as
    // it was. A name that is no text reaches the check with its bytes kept.
    const std::string noText = Home("bad-\xFF-name");
    fs::create_directories(noText);
    const std::string share = Home("share");
    fs::create_directories(share);
    struct Refusal {
        std::string folder;
        long fsType;
        std::string text;
    };
    const Refusal refusals[] = {
        {share, 0x6969, Text(u"pathsetting.path.wrong.local")},
        {noText, 0, Text(u"pathsetting.path.wrong1") + "\n" + Text(u"pathsetting.path.wrong2")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        g_pathPageFsType = r.fsType;
        const size_t shown = boxes.Boxes().size();
        boxes.PushFolder(r.folder);
        ASSERT_TRUE(ClickButton(2));
        ASSERT_TRUE(guitest::PumpUntil([&] { return boxes.Boxes().size() == shown + 1; }));
        const auto box = boxes.Boxes().back();
        EXPECT_EQ(WideToUtf8(box.text), r.text);
        EXPECT_EQ(WideToUtf8(box.title), Text(u"pathsetting.msg.folderpath"));
        EXPECT_EQ(box.style & plat::kMbIconMask, plat::kMbIconInformation);
        EXPECT_EQ(EditText(PathPage::IDC_EDIT_NONKPG), Home("documents/"));
    }
    // Still the one message from the accepted download folder: a refusal tells the window nothing.
    EXPECT_EQ(settings.Count(WM_VELL_SETTINGS_CHANGED), 1u);
}

TEST_F(PathPageTest, SaveStoresAFolderLongerThanAWindowsPathWhole) {
    ASSERT_NE(OpenPage(), 0u);
    const std::string name(100, 'd');
    // Three names of 100 letters with their "/" give 303 characters after the home folder, past
    // 260, while each name stays below the 255 bytes that Linux file systems commonly allow. The
    // folder is neither created nor chosen by button, so the 160-byte limit of CheckFolder does
    // not come into it.
    const std::string longFolder = Home(name + "/" + name + "/" + name + "/");
    ASSERT_GT(SysToWide(longFolder).Length(), 260);
    gui::SetDlgItemText(page->GetHwnd(), PathPage::IDC_EDIT_DOWNLOAD, SysToWide(longFolder));
    page->Save();
    EXPECT_EQ(Value(u"download"), longFolder);
}

TEST_F(PathPageTest, SaveStopsAtAReadOnlyDownloadFolderAndOtherwiseStoresWhatTheServerReads) {
    ASSERT_NE(OpenPage(), 0u);
    const gui::WindowHandle hwnd = page->GetHwnd();
    const std::string downloads = Home("mine/downloads/"), tools = Home("mine/tools/"),
                      documents = Home("mine/documents/");
    for (const std::string& f : {downloads, tools}) fs::create_directories(f);
    gui::SetDlgItemText(hwnd, PathPage::IDC_EDIT_DOWNLOAD, SysToWide(downloads));
    gui::SetDlgItemText(hwnd, PathPage::IDC_EDIT_INSTALL, SysToWide(tools));
    gui::SetDlgItemText(hwnd, PathPage::IDC_EDIT_NONKPG, SysToWide(documents));
    {
        // The download folder became read-only: none of the three changes.
        ReadOnlyFolder locked(downloads);
        if (locked.Ok()) {
            page->Save();
            EXPECT_EQ(Value(u"download"), Home("downloads/"));
            EXPECT_EQ(Value(u"installpath"), Home("tools/"));
            EXPECT_EQ(Value(u"nonkpgdocpath"), Home("documents/"));
        }
    }
    // Writable again: all three, the document folder as it is though it
    // does not exist yet.
    page->Save();
    EXPECT_EQ(Value(u"download"), downloads);
    EXPECT_EQ(Value(u"installpath"), tools);
    EXPECT_EQ(Value(u"nonkpgdocpath"), documents);
    ASSERT_FALSE(fs::exists(documents));
    // The server reads it at its start: it makes the folder and lists it.
    ASSERT_EQ(folders.registry.Path(), plat::RegistryStore::DefaultPath());
    ASSERT_GT(server.StartServing(), 0) << server.Log();
    ASSERT_TRUE(server.WaitInitIndex()) << server.Stdout();
    EXPECT_TRUE(fs::is_directory(documents));
    const std::string listed = ReadAll(server.Root() + "appearance/VirtualFolderConfig.xml");
    EXPECT_NE(listed.find(documents.substr(0, documents.size() - 1)), std::string::npos) << listed;
}

}  // namespace
