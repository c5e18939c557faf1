// The desktop's utilities: the item table, the plug-in map's rules, the
// path functions (also the add dialog's kinds, titles and desktop entries),
// the key=value writer and the fonts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <tinyxml.h>

#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/ItemTable.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "support/KillLoop.h"
#include "support/TempDir.h"
#include "utils/InitPluginManager.h"
#include "utils/core/StringConvert.h"

namespace fs = std::filesystem;

// Loads one table object again and again while its files change, so each load must replace the
// former tabs and not add to them.
TEST(DesktopItemTable, TabsOfTheTableInFileOrder) {
    TempDir dir;
    const std::string root = dir.Slash();
    fs::create_directories(root + "userdata");
    fs::create_directories(root + "appearance");
    // Each row breaks or bends one rule: id 4 lacks iconHd, 5 spells "False" with a capital, 6 has
    // no bhide, 7 is hidden but marked as enterprise, 8 is another element name and still counts,
    // and the last repeats id 3.
    WriteAll(root + "userdata/itemtable.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><itemtable>"
             "<itemtab id=\"3\" name=\"\xE5\xB7\xA5\xE5\x85\xB7\" iconD=\"\\plugins\\desktop\\img\\tools\" "
             "iconHd=\"plugins/desktop/img/tools_hd\" dataFile=\"userdata/tools.xml\" privateFile=\"private.xml\" "
             "bhide=\"false\"/>"
             "<itemtab id=\"4\" name=\"no large icon\" iconD=\"a\" bhide=\"false\"/>"
             "<itemtab id=\"5\" iconD=\"a\" iconHd=\"b\" bhide=\"False\"/>"
             "<itemtab id=\"6\" iconD=\"a\" iconHd=\"b\"/>"
             "<itemtab id=\"7\" iconD=\"a\" iconHd=\"b\" bhide=\"true\" isenterprise=\"1\"/>"
             "<other id=\"8\" iconD=\"a\" iconHd=\"b\" bhide=\"false\"/>"
             "<itemtab id=\"3\" name=\"second\" iconD=\"a\" iconHd=\"b\" bhide=\"true\"/>"
             "</itemtable>");
    // Present from the start: its id 1 must not turn up while the table in userdata exists.
    WriteAll(root + "appearance/itemtable.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><itemtable><itemtab id=\"1\" iconD=\"a\" iconHd=\"b\"/></itemtable>");
    DesktopTabTable table;
    // The root is given as dir.Path() here and as dir.Slash() further down; both forms must work.
    LoadItemTable(table, dir.Path(), u"");
    // The loop below indexes rows by the table's size, so a longer table has to end the test here.
    ASSERT_EQ(table.size(), 5u);
    const struct {
        int id;
        bool hidden;
    } rows[] = {{3, false}, {5, true}, {6, true}, {7, true}, {8, false}};
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(table[i].id, rows[i].id) << "an itemtab without iconHd is no tab, the first of one id stays";
        EXPECT_EQ(table[i].hidden, rows[i].hidden) << "only \"false\" shows a tab";
    }
    const DesktopTab& tools = table[0];
    EXPECT_EQ(tools.name, u"\x5de5\x5177");
    // The file writes this path with backslashes and a leading one; the loaded path is joined to
    // the root with forward slashes.
    EXPECT_EQ(SysText(tools.icon), root + "plugins/desktop/img/tools");
    EXPECT_EQ(SysText(tools.largeIcon), root + "plugins/desktop/img/tools_hd");
    EXPECT_EQ(SysText(tools.dataFile), root + "userdata/tools.xml");
    // Unlike dataFile, this value stays as written and is not joined to the root.
    EXPECT_EQ(tools.privateFile, u"private.xml");
    // Tab 5 has no dataFile: the path stays empty and does not become the bare root.
    EXPECT_EQ(table[1].dataFile, u"");
    EXPECT_EQ(GetItemTabDataFile(table, 3), root + "userdata/tools.xml");
    // An id that is not in the table gives an empty path.
    EXPECT_EQ(GetItemTabDataFile(table, 9), "");

    // The enterprise edition shows its tabs.
    LoadItemTable(table, root, u"enterprise");
    ASSERT_EQ(table.size(), 5u);
    EXPECT_TRUE(table[3].enterprise);
    // table[3] is id 7, whose bhide is "true": under this edition isenterprise="1" outweighs it.
    EXPECT_FALSE(table[3].hidden);

    // Without the shell's table the installed one; without both none.
    fs::remove(root + "userdata/itemtable.xml");
    LoadItemTable(table, root, u"");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].id, 1);
    fs::remove(root + "appearance/itemtable.xml");
    // With neither file to read, the tab of the former load has to go as well.
    LoadItemTable(table, root, u"");
    EXPECT_TRUE(table.empty());
}

TEST(DesktopItemTable, TheInstallationsTablesHaveTheirTabs) {
    for (const char* file : {"appearance/itemtable.xml", "userdata/itemtable.xml"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        fs::create_directories(dir / "appearance");
        // Either file is copied to the appearance place, and with no userdata table in the
        // temporary root it is the one loaded. So both are tested by the same path.
        fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/install/" + file, dir.Slash() + "appearance/itemtable.xml");
        DesktopTabTable table;
        LoadItemTable(table, dir.Path(), u"");
        ASSERT_GE(table.size(), 2u);
        EXPECT_FALSE(GetItemTabDataFile(table, 1).empty());
        for (const DesktopTab& t : table) {
            EXPECT_FALSE(t.hidden) << t.id;
            // The tab's button needs both of its pictures.
            for (const char* state : {"_default.png", "_current.png"}) {
                // The loaded icon path starts with the temporary root, where no pictures are.
                // Cutting off that root's length leaves the relative part, which is then looked up
                // in the source tree's install folder.
                const std::string picture = std::string(KELDO_SOURCE_DIR) + "/install/" +
                                            SysText(t.icon).substr(dir.Slash().size()) + state;
                EXPECT_FALSE(gui::Image::FromFile(picture)->IsNull()) << picture;
            }
        }
    }
}

TEST(DesktopItemTable, EveryPictureOfTheWindowLoads) {
    // The title and bottom bars, the tips, the page bar and the background.
    for (const char* name :
         {"bkgTitle.png", "titleMain.png", "btnMin.png", "btnClose.png", "btnMax.png", "tabBkgEnable.png", "TabBkg.png",
          "LogTips_zh.png", "LogTips_en.png", "CloudBackupTips.png", "btnCloudeTipsClose.png", "btnTipsClose.png",
          "bottombkg.png", "btnSet.png", "BtnSkinSetting.png", "btnLogin.png", "btnRelogin.png", "btnSwitchBig.png",
          "pluginmangager_disbale.png", "red_dot.png", "upgrade_check.png", "btnFeedback.png", "btnCloudBackup.png",
          "btnMsgManager.png", "btnHideDesktop.png", "pageBkg.png", "pagePrevEnable.png", "pageNextEnable.png",
          "pagePrevDisable.png", "pageNextDisable.png", "page_default.png", "page_current.png", "bg.jpg"}) {
        const std::string path = std::string(KELDO_SOURCE_DIR) + "/install/plugins/desktop/img/" + name;
        std::unique_ptr<gui::Image> picture = gui::Image::FromFile(path);
        // Covers both ways a load can fail, no image object and an empty one. EXPECT lets the loop
        // go on, so one run names all pictures that do not load.
        EXPECT_TRUE(picture && !picture->IsNull()) << name;
    }
}

// The match must end at a folder border: "/tmpfiles" starts with the letters of "/tmp" but is
// another folder. A slash at the end of the temporary folder changes nothing, and an empty
// temporary folder contains no program.
TEST(DesktopPaths, TheTemporaryFolderIsComparedAsAFolderWithoutLetterCase) {
    const struct {
        const char* program;
        const char* temp;
        bool inside;
    } rows[] = {
        {"/tmp/x/plugins/desktop/KeldoMiniDesktop", "/tmp", true},
        {"/TMP/x/KeldoMiniDesktop", "/tmp/", true},
        {"/tmpfiles/x/KeldoMiniDesktop", "/tmp", false},
        {"/opt/keldo/plugins/desktop/KeldoMiniDesktop", "/tmp", false},
        {"/opt/keldo/KeldoMiniDesktop", "", false},
    };
    for (const auto& r : rows) EXPECT_EQ(CCtrlBoxDlgD::IsRunFromFolder(r.program, r.temp), r.inside) << r.program;
}

// The narrow box is 316 wide and the wide one 388, the wide one from a window width of 384 on. At
// the left, the box's right edge is window.left + 1: 701 - 316 = 385. With the window at 315 that
// gives 316 - 316 = 0, which still fits; at 314 it would be -1, so the box goes to the right, from
// 314 + 312 - 1 = 625.
TEST(DesktopChildBoxPlace, WideOrNarrowAndLeftWhenTheScreenHasRoomThere) {
    const struct {
        gui::Rect window;
        gui::Rect box;
    } rows[] = {
        // 312 wide at the screen's right: the narrow box at its left, sharing a pixel.
        {gui::Rect::FromXYWH(700, 20, 312, 540), gui::Rect{385, 80, 701, 533}},
        // 384 wide: the wide box.
        {gui::Rect::FromXYWH(700, 20, 384, 540), gui::Rect{313, 80, 701, 533}},
        {gui::Rect::FromXYWH(700, 20, 383, 540), gui::Rect{385, 80, 701, 533}},
        // No room at the left: at the right, sharing a pixel.
        {gui::Rect::FromXYWH(314, 20, 312, 540), gui::Rect{625, 80, 941, 533}},
        {gui::Rect::FromXYWH(315, 20, 312, 540), gui::Rect{0, 80, 316, 533}},
        {gui::Rect::FromXYWH(0, 0, 384, 600), gui::Rect{383, 60, 771, 573}},
    };
    for (const auto& r : rows) {
        // 60 and 30 are taken off the window's height at top and bottom, and the box reaches 3
        // further down. For the first row the top is 20 + 60 = 80 and the bottom 20 + 540 - 30 + 3
        // = 533.
        const gui::Rect box = CDesktopMainDlg::ChildBoxRect(r.window, 60, 30);
        EXPECT_EQ(box.left, r.box.left) << r.window.left << " " << r.window.Width();
        EXPECT_EQ(box.top, r.box.top);
        EXPECT_EQ(box.right, r.box.right) << r.window.left << " " << r.window.Width();
        EXPECT_EQ(box.bottom, r.box.bottom);
    }
}

TEST(DesktopPluginMap, EntriesAndTheirVisibility) {
    TiXmlDocument doc;
    // The children test the skips: b has no id, c's id is in the map already, and d repeats the id
    // of a. Just "1" is added.
    doc.Parse("<shortcut id=\"lib\" islibrary=\"true\"><a id=\"1\"/><b/><c id=\"2\"/><d id=\"1\"/></shortcut>");
    InitPluginManager::ShortcutMap map;
    // A new entry starts out visible and on no tab.
    PluginShortcutInfo hiddenEntry = InitPluginManager::NewEntryDefaults();
    EXPECT_EQ(hiddenEntry.m_strHide, "false");
    EXPECT_EQ(hiddenEntry.m_strItemTabId, "");
    map.emplace("2", hiddenEntry);  // present already: a library does not replace it
    PluginShortcutInfo library;
    library.m_strHide = "true";
    library.m_strItemTabId = "13";
    InitPluginManager::AddLibraryChildren(library, map, doc.RootElement()->FirstChildElement());
    ASSERT_EQ(map.size(), 2u);
    // The child element names no tab, so "13" can only come from the library's entry.
    EXPECT_EQ(map.at("1").m_strItemTabId, "13");
    EXPECT_EQ(map.at("2").m_strItemTabId, "");
    // Hidden, since the comparison is exact: "False" is not "false". An id missing from the map
    // counts as hidden too.
    map.emplace("3", PluginShortcutInfo{"False", ""});
    const struct {
        const char* id;
        bool hidden;
    } rows[] = {{"1", true}, {"2", false}, {"3", true}, {"not listed", true}};
    for (const auto& r : rows) EXPECT_EQ(InitPluginManager::IsPluginHidden(map, r.id), r.hidden) << r.id;
}

TEST(DesktopPaths, ResolveRelativePathByTheTextRules) {
    TempDir dir;
    // This folder has to exist on disk. A base that is a folder is kept whole, while another base
    // counts as a file and loses its last part: skins/blue keeps "blue", skins/blue/skin.xml loses
    // "skin.xml".
    fs::create_directories(dir / "skins/blue");
    const std::string skin = dir.Slash() + "skins/blue";
    const struct {
        std::string base;
        std::string relative;
        std::string expected;
    } rows[] = {
        {"C:/prog/skins/a.xml", "../img/x.png", "C:/prog/img/x.png"},
        {"C:/prog/skins/a.xml", "D:/x.png", "D:/x.png"},
        {"C:\\prog\\skins\\a.xml", "..\\img\\.\\x.png", "C:/prog/img/x.png"},
        {skin, "btn.png", skin + "/btn.png"},
        {skin + "/", "./a//b/../c.png", skin + "/a/c.png"},
        {skin + "/skin.xml", "btn.png", skin + "/btn.png"},
        {dir.Path(), "\\plugins\\desktop\\img\\x.png", dir.Slash() + "plugins/desktop/img/x.png"},
        {dir.Path(), "/plugins/desktop/img/x.png", dir.Slash() + "plugins/desktop/img/x.png"},
        {"/a/b/c.xml", "../../../x.png", "/x.png"},
    };
    // For the first row, a.xml is dropped, ".." removes skins, and img/x.png is added to C:/prog.
    // A drive letter in the relative path sets the base aside, but a leading slash or backslash
    // does not: such a path still goes below the base. Surplus ".." steps stop at the root, as in
    // the last row.
    for (const auto& r : rows) EXPECT_EQ(ResolveRelativePath(r.base, r.relative), r.expected) << r.base << " + " << r.relative;
}

TEST(DesktopPaths, NamesOfPaths) {
    const struct {
        const char* path;
        const char* last;
        const char* name;
    } rows[] = {
        {"/a/b/c.txt", "c.txt", "c.txt"}, {"/a/b/", "b", ""},        {"C:\\data\\x\\", "x", "C:\\data\\x\\"},
        {"C:\\", "C:", "C:\\"},           {"name", "name", "name"},  {"", "", ""},
        {"a\\b/c", "c", "c"},
    };
    for (const auto& r : rows) {
        // Takes both separators and ignores one at the end, so "/a/b/" gives "b".
        EXPECT_EQ(LastPathComponent(r.path), r.last) << r.path;
        // Cuts at '/' alone and takes what follows: "/a/b/" gives nothing, and a path with
        // backslashes only comes back whole.
        EXPECT_EQ(FileNameOfPath(r.path), r.name) << r.path;
    }
    EXPECT_TRUE(IsAbsolutePath(u"/home/x"));
    EXPECT_TRUE(IsAbsolutePath(u"C:\\x"));
    EXPECT_FALSE(IsAbsolutePath(u"x/y"));
    // A name in the short 8.3 style is returned unchanged.
    EXPECT_EQ(GetLongPath("/a/PROGRA~1/x"), "/a/PROGRA~1/x");
}

TEST(DesktopPaths, ListFolderLeavesOutHiddenEntriesAndPutsFoldersFirst) {
    TempDir dir;
    // The names are chosen to tell orders apart. Plain text order would put "B1" first and "a10"
    // before "a2"; the expected order ignores letter case and compares digits as numbers.
    for (const char* folder : {"a10", "a2", ".hidden", "B1"}) fs::create_directories(dir / folder);
    for (const char* file : {"z.png", "a10.png", "a2.PNG", "note.txt", ".x.png", "noext"}) WriteAll(dir / file, "x");
    const std::string d = dir.Slash();
    // Blanks around the extension do not matter, nor does the case of "a2.PNG". The filter applies
    // to files only: folders stay in the list and carry a slash at the end.
    EXPECT_EQ(ListFolder(dir.Path(), u" png "),
              (std::vector<std::string>{d + "a2/", d + "a10/", d + "B1/", d + "a2.PNG", d + "a10.png", d + "z.png"}));
    // An empty extension list lets every file through that is not hidden, even "noext".
    EXPECT_EQ(ListFolder(dir.Path(), u""),
              (std::vector<std::string>{d + "a2/", d + "a10/", d + "B1/", d + "a2.PNG", d + "a10.png", d + "noext",
                                        d + "note.txt", d + "z.png"}));
    EXPECT_EQ(ListSubfolders(dir.Path(), u"png"), (std::vector<std::string>{d + "a2/", d + "a10/", d + "B1/"}));
    // By text alone "a.png" would come first, as '.' sorts before '1'. a10 wins as a folder,
    // though its path is given without the slash at the end.
    EXPECT_TRUE(ComparePathsFoldersFirst(d + "a10", d + "a.png"));
    EXPECT_TRUE(IsExtInList("x.JPG", u"png jpg"));
    EXPECT_FALSE(IsExtInList("x", u"png"));
    // A list of blanks counts as empty and accepts a name without an extension, which the list
    // "png" refuses.
    EXPECT_TRUE(IsExtInList("x", u"  "));
}

TEST(DesktopKeyValueFile, WrittenWholeOrNotAtAll) {
    TempDir dir;
    // Neither deep nor deep/folder exists yet; the writer has to create them.
    const std::string path = dir.Slash() + "deep/folder/keldodesk.txt";
    EXPECT_TRUE(WriteKeyValueFile(path, {{u"b", u"2"}, {u"a", u"\x738b"}}));
    // Lines come in key order, whatever the order given, with the value in GBK and CRLF at each
    // end.
    EXPECT_EQ(ReadAll(path), "a=" + WStringToGbk(u"\x738b") + "\r\nb=2\r\n");
    // No values is a valid write: the file is emptied and the result is still true.
    EXPECT_TRUE(WriteKeyValueFile(path, {}));
    EXPECT_EQ(ReadAll(path), "");

    // A folder that cannot take the file: false, the old file as it was.
    EXPECT_TRUE(WriteKeyValueFile(path, {{u"a", u"1"}}));
    // Mode 0500 takes away the right to create or rename files in the folder, while the file in it
    // can still be read.
    ASSERT_EQ(chmod((dir.Slash() + "deep/folder").c_str(), 0500), 0);
    // Root is not held back by the folder's mode, so the write would succeed there.
    if (geteuid() != 0) {
        EXPECT_FALSE(WriteKeyValueFile(path, {{u"a", u"2"}}));
        EXPECT_EQ(ReadAll(path), "a=1\r\n");
    }
    // The writes below need the folder writable again.
    chmod((dir.Slash() + "deep/folder").c_str(), 0700);

    // A writer killed at any moment leaves one whole file: the old or the new.
    std::map<StdString, StdString> oldValues, newValues;
    // Many entries make the write long enough for a kill to fall inside it. The two values differ
    // in text and length, so a mixed or cut file equals neither whole text.
    for (int i = 0; i < 2000; ++i) {
        oldValues[DecimalText(i)] = u"old value";
        newValues[DecimalText(i)] = u"a new and longer value";
    }
    ASSERT_TRUE(WriteKeyValueFile(path, oldValues));
    const std::string oldText = ReadAll(path);
    std::string newText;
    // Built by hand and not read back, so the expected text does not depend on the writer. Walking
    // the map gives the same key order as in the file.
    for (const auto& kv : newValues) newText += WideToGbk(kv.first + u"=" + kv.second) + "\r\n";
    for (int round = 0; round < 20; ++round) {
        // The first argument grows from 0 to 5700 over the rounds, so the kills do not all fall at
        // one point. Even rounds write the new values and odd ones the old, so the file's content
        // keeps changing.
        KillLoopAfterFirstPass(round * 300, [&] { WriteKeyValueFile(path, round % 2 ? oldValues : newValues); });
        const std::string text = ReadAll(path);
        EXPECT_TRUE(text == oldText || text == newText) << "round " << round << ": " << text.size() << " bytes";
    }
}

TEST(DesktopFonts, TheUiFontAndTheMenuFont) {
    // Comes first because the face name expected below depends on this configuration; without it
    // the rest has no meaning.
    ASSERT_TRUE(gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf"));
    const gui::LogFont ui = HfontUtils::GetUiLogFont(-12);
    EXPECT_EQ(ui.FaceName(), u"\x5fae\x8f6f\x96c5\x9ed1") << "the installation maps the face";
    EXPECT_EQ(ui.height, -12);
    EXPECT_EQ(ui.weight, 0);
    EXPECT_EQ(ui.charSet, 134);
    EXPECT_EQ(ui.pitchAndFamily, 3);
    // One sum stands for six fields, so a failure shows the total and not which field is set.
    EXPECT_EQ(ui.italic + ui.underline + ui.strikeOut + ui.quality + ui.outPrecision + ui.clipPrecision, 0);
    EXPECT_EQ(HfontUtils::GetUiLogFont(-16).height, -16);
    HfontUtils::CheckUiFontInstalled(0);
    EXPECT_TRUE(HfontUtils::IsUiFontInstalled());
    std::unique_ptr<gui::Font> font = HfontUtils::CreateUiFont();
    ASSERT_NE(font, nullptr);
    // The UI font made without arguments has the height -12, the one asked for by hand above.
    EXPECT_EQ(font->Description().height, -12);
    std::unique_ptr<gui::Font> menu = HfontUtils::CreateDefaultFont();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Description().height, 14);
    // The menu font names no face, unlike the UI font, and its height is positive.
    EXPECT_EQ(menu->Description().FaceName(), u"");
}

TEST(DesktopDialogPaths, KindsTitlesAndTheTargetsOfDesktopEntries) {
    TempDir dir;
    const std::string root = dir.Slash();
    fs::create_directories(root + "Photos");
    WriteAll(root + "Report.final.pdf", "x");
    WriteAll(root + "README", "x");
    // A pipe exists but is neither a regular file nor a folder, so it must get kind 3 like a
    // missing path.
    mkfifo((root + "pipe").c_str(), 0600);
    const struct {
        std::string path;
        int kind;
        // Only the last extension is cut: "Report.final.pdf" keeps "Report.final". A folder's
        // title is its name, with or without a slash at the end, and kind 3 has no title.
        const char* title;
    } paths[] = {{root + "Report.final.pdf", 1, "Report.final"},
                 {root + "README", 1, "README"},
                 {root + "Photos", 2, "Photos"},
                 {root + "Photos/", 2, "Photos"},
                 {root + "pipe", 3, ""},
                 {root + "missing.txt", 3, ""},
                 {"http://example.org/a", 3, ""}};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(DlgUtils::GetPathType(SysToWide(p.path)), p.kind);
        EXPECT_EQ(WideToUtf8(DlgUtils::TitleFromPath(SysToWide(p.path))), p.title);
    }

    // Entries are only read: an Application's program is looked up in PATH,
    // never started (its Exec would leave the marker).
    const std::string marker = root + "started";
    const struct {
        const char* name;
        std::string text;
        // False where no target can be had: a file on another host, a program not on PATH, or a
        // file without the Desktop Entry group. The host "localhost" counts as this machine, and
        // %74 in the URL is the letter t, so "Pho%74os" is Photos.
        bool resolves;
        std::string target;
        bool folder;
    } entries[] = {
        {"a link to a folder", "[Desktop Entry]\nType=Link\nURL=file://" + root + "Photos\n", true, root + "Photos",
         true},
        {"escapes in the URL", "[Desktop Entry]\nType=Link\nURL=file://localhost" + root + "Pho%74os\n", true,
         root + "Photos", true},
        {"a link to a file", "[Desktop Entry]\nType=Link\nURL=file://" + root + "README\n", true, root + "README",
         false},
        {"a web address", "[Desktop Entry]\nType=Link\nURL=https://example.org/x\n", true, "https://example.org/x",
         false},
        {"another host's file", "[Desktop Entry]\nType=Link\nURL=file://server/share\n", false, "", false},
        {"an application", "[Desktop Entry]\nType=Application\nExec=touch " + marker + "\n", true, "", false},
        {"an application not on PATH", "[Desktop Entry]\nType=Application\nExec=no-such-program-here\n", false, "",
         false},
        {"no entry group", "[Other]\nType=Link\nURL=file:///\n", false, "", false},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const std::string path = root + "entry.desktop";
        WriteAll(path, e.text);
        // Made anew for each entry, so a target found earlier cannot pass for this one's.
        StdString target;
        EXPECT_EQ(DesktopADDDlg::ReadShortcut(SysToWide(path), &target), e.resolves);
        const std::string found = WideToUtf8(target);
        // Skips the application, whose full path differs between machines; it is tested by its
        // ending below.
        if (e.resolves && !e.target.empty()) {
            EXPECT_EQ(found, e.target);
        }
        if (std::string(e.name) == "an application") {
            // "/touch" has 6 characters, and more must stand before it: the bare command name is
            // not enough, the folder found through PATH has to be there.
            EXPECT_TRUE(found.size() > 6 && found.compare(found.size() - 6, 6, "/touch") == 0) << found;
        }
        // Resolving is not enough: the link to README resolves, yet its target is a file, so this
        // is false.
        EXPECT_EQ(DlgUtils::IsLinkToFolder(SysToWide(path)), e.folder);
    }
    EXPECT_FALSE(fs::exists(marker)) << "nothing was run";
    // Only a desktop entry can be a link to a folder.
    WriteAll(root + "entry.txt", "[Desktop Entry]\nType=Link\nURL=file://" + root + "Photos\n");
    // The text is the same as in the first entry above, so the file's extension alone makes the
    // difference.
    EXPECT_FALSE(DlgUtils::IsLinkToFolder(SysToWide(root + "entry.txt")));
}
