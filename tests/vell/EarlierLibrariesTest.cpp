// Library folders of earlier installations: the installer's finder and the
// previous-folder finder over installations of the test's own (which
// folders they offer, what decides the earlier folder, that the other
// installation's files are bounded and its folders never written), and the
// dialog that offers them under Xvfb with real clicks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "KeldoVell/src/dlg/DlgSelectLibraries.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/InstallerLibraryFinder.h"
#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"
#include "platform/gui/Button.h"
#include "platform/gui/Font.h"
#include "platform/gui/ListView.h"
#include "platform/gui/Resources.h"
#include "support/LogCapture.h"
#include "utils/core/StringConvert.h"
#include "vell/SettingsTestSupport.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace settingstest;

// Every path below a folder with its kind and time of change.
std::map<std::string, std::string> Tree(const std::string& folder) {
    // Keyed by path, so two snapshots compare equal whatever order the iterator gives. A file
    // added or removed changes the set of keys, and a rewritten one shows in its time.
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto time = fs::last_write_time(e.path()).time_since_epoch().count();
        tree[e.path().string()] = (e.is_directory() ? "dir " : "file ") + std::to_string(time);
    }
    return tree;
}

class EarlierLibrariesTest : public ::testing::Test {
protected:
    VellTestFolders folders;
    TempDir earlier;
    std::unique_ptr<GlobalFun> global;

    // Order counts here: the folders are made before the files in them, and GlobalFun is built
    // last so that the texts and LibPath.xml are already there when it starts.
    void SetUp() override {
        fs::copy_file(KELDO_SOURCE_DIR "/install/tray_en_us.properties", folders.dir / "tray_en_us.properties");
        WriteAll(folders.dir / "KeldoVell", "");
        fs::create_directories(folders.dir / "appearance");
        // This installation knows one of the earlier folders already.
        WriteAll(folders.dir / "appearance/LibPath.xml",
                 "<root><library_default_path value=\"" + folders.Exe() + "libraries\"/><library_path_list>"
                 "<library_path value=\"" + Lib("known") + "\"/></library_path_list></root>");
        // The earlier installation's folders: packages, help packages only,
        // no package (one in a sub-folder), known.
        Packages("plain", {"manual.KPG", "notes.txt"});
        // The two names differ in case and in what follows the prefix, so both have to be
        // recognised as help packages. In the same way "manual.KPG" above must count as a package
        // despite its capitals.
        Packages("help", {"keldo_help_3.kpg", "KELDO_HELP_guide.kpg"});
        Packages("nothing", {"readme.txt"});
        Packages("nothing/inner", {"deep.kpg"});
        Packages("known", {"known.kpg"});
        global = MakeGlobal();
    }
    // A new GlobalFun over the same folder and registry acts like a restart of the program: what
    // the next one knows must have been stored by the one before.
    std::unique_ptr<GlobalFun> MakeGlobal() {
        auto g = std::make_unique<GlobalFun>(folders.Exe() + "KeldoVell", folders.registry);
        g->SetInstanceHandle(gui::GetProgramInstance());
        return g;
    }
    std::string Lib(const std::string& name) const { return earlier.Slash() + "libs/" + name + "/"; }
    // The files hold the text "kpg" and no real package, so what the finders offer turns on file
    // names and not on content.
    void Packages(const std::string& folder, const std::vector<std::string>& files) {
        fs::create_directories(Lib(folder));
        for (const std::string& f : files) WriteAll(Lib(folder) + f, "kpg");
    }
    // The installer's setup file naming these folders.
    void WriteSetup(const std::string& root, const std::vector<std::string>& libs) {
        // The default directory is "plain" in every setup file, whatever list is given. A caller
        // that lists it too names it twice, which a set of candidates reduces to one.
        std::string paths;
        for (const std::string& l : libs) paths += "<path value=\"" + l + "\"/>";
        fs::create_directories(root + "conf");
        WriteAll(root + "conf/setup.xml", "<setup><library_default_dir value=\"" + Lib("plain") +
                                              "\"/><library_path>" + paths + "</library_path></setup>");
    }
    // The finder gets the installation's root from the icon's path, taking what stands before
    // "bin": "/x/bin/KeldoVell.ico" gives "/x/". An empty icon still writes the value, as an empty
    // text.
    void SetInstallerRecord(const std::string& icon) {
        folders.registry.SetString(plat::RegRoot::kLocalMachine,
                                   StdString(InstallerLibraryFinder::kUninstallKey) + InstallerLibraryFinder::kProductCode,
                                   u"DisplayIcon", SysToWide(icon));
    }
    // The mark is the program's path, a "?" and a version. The finder takes the folder of the part
    // before the "?", so "/x/KeldoVell?1.0.0" leads to "/x/".
    void SetAssociationMark(const std::string& program) {
        folders.registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"",
                                   SysToWide(program + "?1.0.0"));
    }
    // Sets, because the finders return sets: the order in which folders were named plays no part
    // in the comparison.
    static std::set<StdString> Folders(const std::vector<std::string>& paths) {
        std::set<StdString> out;
        for (const std::string& p : paths) out.insert(SysToWide(p));
        return out;
    }
};

TEST_F(EarlierLibrariesTest, TheInstallersFinderOffersFoldersWithPackagesButNotHelpPackagesAlone) {
    const std::string root = earlier.Slash();
    // Of the five, one survives: "help" has help packages alone, "nothing" has its package one
    // level down where it is not looked for, "known" is in this installation's LibPath.xml, and
    // "missing" does not exist.
    WriteSetup(root, {Lib("help"), Lib("nothing"), Lib("known"), Lib("missing"), Lib("plain")});
    SetInstallerRecord(root + "bin/KeldoVell.ico");
    // Taken before the finder is built, so that whatever its constructor does in the other
    // installation is covered too.
    const auto before = Tree(earlier.Path());
    InstallerLibraryFinder finder(*global, folders.registry);
    EXPECT_EQ(finder.GetRoot(), SysToWide(root));
    EXPECT_TRUE(finder.HasCandidates());
    EXPECT_EQ(finder.GetCandidates(), Folders({Lib("plain")}));
    EXPECT_EQ(Tree(earlier.Path()), before) << "nothing written there";

    // No record, a record without "bin", a setup file that is no document
    // or nests deeper than any parsed document: nothing.
    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "<a>";
    deep += "<library_default_dir value=\"" + Lib("plain") + "\"/>";
    const struct {
        const char* what;
        std::string icon;
        std::string setup;  // empty: the good one
    } rows[] = {
        {"no record", "", ""},
        {"no bin", root + "KeldoVell.ico", ""},
        {"not a document", root + "bin/x.ico", "<setup><library_path>"},
        {"too deep", root + "bin/x.ico", deep},
    };
    // Record and setup file are written afresh for each row, since the row before may have spoilt
    // them. The good setup names "plain", which would be offered, so an empty result is due to the
    // row's own defect.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetInstallerRecord(r.icon);
        WriteSetup(root, {Lib("plain")});
        if (!r.setup.empty()) WriteAll(root + "conf/setup.xml", r.setup);
        LogCapture log;
        InstallerLibraryFinder other(*global, folders.registry);
        EXPECT_FALSE(other.HasCandidates());
    }
}

// The previous folder is read through its own LibPath.xml, default path and list alike. Here
// "help" is offered, where the installer's finder leaves it out; "nothing" and "known" are dropped
// by both.
TEST_F(EarlierLibrariesTest, ThePreviousFolderFinderOffersHelpPackagesAndNeverAKnownFolder) {
    const std::string root = earlier.Slash();
    fs::create_directories(earlier / "appearance");
    WriteAll(earlier / "appearance/LibPath.xml",
             "<root><library_default_path value=\"" + Lib("plain") + "\"/><library_path_list><library_path value=\"" +
                 Lib("help") + "\"/><library_path value=\"" + Lib("known") + "\"/><library_path value=\"" +
                 Lib("nothing") + "\"/></library_path_list></root>");
    SetAssociationMark(root + "KeldoVell");
    const auto before = Tree(earlier.Path());
    PreviousFolderLibraryFinder finder(*global, folders.registry);
    EXPECT_EQ(finder.GetRoot(), SysToWide(root));
    EXPECT_EQ(finder.GetCandidates(), Folders({Lib("help"), Lib("plain")}));
    EXPECT_EQ(global->GetLastPath(), SysToWide(root)) << "the folder is remembered";
    EXPECT_EQ(Tree(earlier.Path()), before) << "nothing written there";

    // An earlier folder without LibPath.xml: its libraries/ is looked at,
    // and not made.
    TempDir bare;
    SetAssociationMark(bare.Slash() + "KeldoVell");
    PreviousFolderLibraryFinder plain(*global, folders.registry);
    // Without a LibPath.xml the finder falls back to the libraries folder below the root. As there
    // is none, nothing is offered.
    EXPECT_FALSE(plain.HasCandidates());
    EXPECT_FALSE(fs::exists(bare / "libraries"));
    // A mark without "?" names nothing.
    folders.registry.SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"",
                               SysToWide(root + "KeldoVell"));
    // The folder remembered from the finders above does not step in here: without a usable mark
    // the root stays empty.
    EXPECT_TRUE(PreviousFolderLibraryFinder(*global, folders.registry).GetRoot().IsEmpty());
}

// A mark that names the running program says nothing about an earlier folder. Then the remembered
// last path is used, and without one the program's own folder.
TEST_F(EarlierLibrariesTest, WhenTheRecordNamesThisProgramLastPathDecides) {
    const std::string root = earlier.Slash();
    fs::create_directories(earlier / "appearance");
    WriteAll(earlier / "appearance/LibPath.xml",
             "<root><library_default_path value=\"" + Lib("plain") + "\"/></root>");
    SetAssociationMark(folders.Exe() + "KeldoVell");
    // No last_path: this folder itself, whose folders are all known.
    {
        // In a block of its own because the finder is given a reference to the GlobalFun that is
        // replaced below, and so has to be gone before that.
        PreviousFolderLibraryFinder finder(*global, folders.registry);
        EXPECT_EQ(finder.GetRoot(), SysToWide(folders.Exe()));
        EXPECT_FALSE(finder.HasCandidates());
    }
    global->SetLastPath(SysToWide(root));
    // The new object is built before the old one is destroyed, so the path must have been stored
    // by SetLastPath itself and not on destruction.
    global = MakeGlobal();
    PreviousFolderLibraryFinder finder(*global, folders.registry);
    EXPECT_EQ(finder.GetRoot(), SysToWide(root));
    EXPECT_EQ(finder.GetCandidates(), Folders({Lib("plain")}));
}

// The dialog on a thread of its own, as the shell's main thread runs it;
// the test clicks it.
class DialogRun {
public:
    // The dialog is constructed on the test's thread and run on the other. The thread starts in
    // the body and not in the initialiser list, because m_ended and m_result are declared after
    // m_thread and must be initialised before the lambda writes them.
    DialogRun(const std::set<StdString>& candidates, GlobalFun* global) : m_dialog(candidates, global) {
        m_thread = std::thread([this] {
            // The result is stored before the atomic flag is set. A test that has seen m_ended
            // true may therefore read the plain m_result without a race.
            m_result = m_dialog.ShowModal();
            m_ended = true;
        });
    }
    // An ASSERT that fails leaves the test with the dialog still open, and join would then wait
    // for a ShowModal that does not return. The posted close ends it first; joining is needed
    // because destroying a running std::thread terminates the program.
    ~DialogRun() {
        if (!m_ended && m_dialog.GetHwnd()) gui::PostMessage(m_dialog.GetHwnd(), gui::WM_CLOSE, 0, 0);
        m_thread.join();
    }
    // The handle is tested first because the other two checks need it. Both the screen and the
    // toolkit must report the window shown, or a click could come too early.
    bool WaitShown() {
        return guitest::PumpUntil([&] {
            const gui::WindowHandle h = m_dialog.GetHwnd();
            return h && guitest::IsShownOnScreen(gui::GetXWindowId(h)) && gui::IsWindowVisible(h);
        });
    }
    gui::WindowHandle Hwnd() const { return m_dialog.GetHwnd(); }
    gui::WindowHandle Item(int id) const { return gui::GetDlgItem(Hwnd(), id); }
    bool Click(int id) {
        const gui::Rect r = ScreenRect(Item(id));
        return guitest::MoveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2) && guitest::Click(1);
    }
    // Aims 6 pixels in from the left edge, at the box itself, since the middle of a wide control
    // may lie beyond its label.
    bool ClickCheckBox(int id) {
        const gui::Rect r = ScreenRect(Item(id));
        return guitest::MoveMouse(r.left + 6, (r.top + r.bottom) / 2) && guitest::Click(1);
    }
    // The row's rectangle is relative to the list, so the list's place on the screen is added.
    // With the list at (100, 200) and a row at left 0, top 20, bottom 40, the click goes to (110,
    // 230), on the row's check box.
    bool ClickItemBox(int item) {
        const gui::WindowHandle list = Item(DlgSelectLibraries::IDC_LIST_LIBRARIES);
        gui::Rect row;
        if (!gui::SendMessage(list, gui::LVM_GETITEMRECT, static_cast<uint64_t>(item),
                              static_cast<int64_t>(reinterpret_cast<intptr_t>(&row))))
            return false;
        const gui::Rect screen = ScreenRect(list);
        return guitest::MoveMouse(screen.left + row.left + 10, screen.top + (row.top + row.bottom) / 2) &&
               guitest::Click(1);
    }
    bool Checked(int item) const { return gui::ListView_GetCheckState(Item(DlgSelectLibraries::IDC_LIST_LIBRARIES), item); }
    bool OkEnabled() const { return gui::IsWindowEnabled(Item(gui::IDOK)); }
    bool WaitEnd() {
        return guitest::PumpUntil([&] { return m_ended.load(); });
    }
    // To be read after WaitEnd has returned true; until then the dialog's thread may still write
    // it.
    int64_t Result() const { return m_result; }
    std::set<StdString> Chosen() const { return m_dialog.GetChosen(); }

private:
    DlgSelectLibraries m_dialog;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    int64_t m_result = 0;
};

TEST_F(EarlierLibrariesTest, TheDialogKeepsTheCheckedFoldersAndNotAskingAgainNeedsNoFolder) {
    gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
    // The set is sorted, so the rows are help, known, plain from 0 to 2, and the tests below
    // address them by these numbers. "known" is listed because the dialog shows what it is given;
    // leaving out known folders is the finders' work.
    const std::set<StdString> candidates = Folders({Lib("help"), Lib("known"), Lib("plain")});
    global->SetNeedPrompt(true);
    {
        SCOPED_TRACE("do not ask again, no folder");
        DialogRun run(candidates, global.get());
        ASSERT_TRUE(run.WaitShown());
        EXPECT_EQ(gui::GetWindowText(run.Hwnd()), global->GetText(u"tray.main.dlg.title"));
        EXPECT_EQ(gui::SendMessage(run.Item(DlgSelectLibraries::IDC_LIST_LIBRARIES), gui::LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_FALSE(run.OkEnabled()) << "nothing checked yet";
        // Lets outstanding painting finish, so the picture shows the complete dialog.
        guitest::PumpPending();
        guitest::SaveWindowScreenshot("settings-earlier-libraries", gui::GetXWindowId(run.Hwnd()));
        // This box alone is enough to enable OK: declining further questions is a valid answer
        // without a folder.
        ASSERT_TRUE(run.ClickCheckBox(DlgSelectLibraries::IDC_CHECK_NOTASK));
        ASSERT_TRUE(guitest::PumpUntil([&] { return run.OkEnabled(); }));
        ASSERT_TRUE(run.Click(gui::IDOK));
        ASSERT_TRUE(run.WaitEnd());
        EXPECT_EQ(run.Result(), gui::IDOK);
        EXPECT_TRUE(run.Chosen().empty());
        EXPECT_EQ(global->GetNeedPrompt(), StdString(u"0"));
        // The choice has to reach the configuration file as well as memory, or the question would
        // return at the next start.
        EXPECT_NE(ReadAll(folders.dir / "appearance/TrayUserConfigFile.xml").find("<need_prompt value=\"0\""),
                  std::string::npos);
    }
    // The first dialog stored "0"; without this the check for "1" at the end of the next block
    // would fail.
    global->SetNeedPrompt(true);
    {
        SCOPED_TRACE("select all, select none, one folder");
        DialogRun run(candidates, global.get());
        ASSERT_TRUE(run.WaitShown());
        ASSERT_TRUE(run.Click(DlgSelectLibraries::IDC_BUTTON_SELECTALL));
        // Real clicks arrive on the other thread some time later, so the state is waited for and
        // not read at once.
        ASSERT_TRUE(guitest::PumpUntil([&] { return run.Checked(0) && run.Checked(1) && run.Checked(2); }));
        EXPECT_TRUE(run.OkEnabled());
        ASSERT_TRUE(run.Click(DlgSelectLibraries::IDC_BUTTON_SELECTNONE));
        ASSERT_TRUE(guitest::PumpUntil([&] { return !run.Checked(0) && !run.Checked(1) && !run.Checked(2); }));
        EXPECT_FALSE(run.OkEnabled());
        ASSERT_TRUE(run.ClickItemBox(2));
        ASSERT_TRUE(guitest::PumpUntil([&] { return run.Checked(2) && run.OkEnabled(); }));
        ASSERT_TRUE(run.Click(gui::IDOK));
        ASSERT_TRUE(run.WaitEnd());
        // Row 2 was the one clicked after everything had been cleared, which confirms both the row
        // order and that earlier checks leave no trace.
        EXPECT_EQ(run.Chosen(), Folders({Lib("plain")}));
        EXPECT_EQ(global->GetNeedPrompt(), StdString(u"1"));
    }
    {
        SCOPED_TRACE("cancel keeps nothing");
        DialogRun run(candidates, global.get());
        ASSERT_TRUE(run.WaitShown());
        ASSERT_TRUE(run.Click(DlgSelectLibraries::IDC_BUTTON_SELECTALL));
        ASSERT_TRUE(guitest::PumpUntil([&] { return run.Checked(1); }));
        ASSERT_TRUE(run.Click(gui::IDCANCEL));
        ASSERT_TRUE(run.WaitEnd());
        EXPECT_EQ(run.Result(), gui::IDCANCEL);
        // All rows had been selected when Cancel was clicked, so the empty set shows that the
        // choice is taken over on OK and not while clicking.
        EXPECT_TRUE(run.Chosen().empty());
        EXPECT_EQ(global->GetNeedPrompt(), StdString(u"1"));
    }
}

}  // namespace
