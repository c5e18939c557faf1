// The context menus and the tile drags of the real KeldoMiniDesktop: a
// right click with xdotool on a tile or on empty space opens the menu the
// scene then lists (entries, greyed ones, rows on the screen), a click on a
// row runs its command, and a press and moves drag a tile into a new order. The desktop's items of tab 1 come from the installation's
// desktconf.xml the test writes, with the rights each row needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "desktop/DesktopWindow.h"

using namespace desktoptest;

namespace {

// Tab 1: a tile with every right, one with none, a catalog with a child,
// and enough others that the first page (16 small cells) is full and the
// second holds one tile besides the add tile.
std::string MenuDesktconf(int fillers) {
    std::string items =
        "<shortcut id=\"10001\" itemtab=\"1\" title=\"Free\" link=\"http://example.org/free\" smallitemtype=\"3\" "
        "level=\"1001\"/>"
        "<shortcut id=\"10002\" itemtab=\"1\" title=\"Fixed\" link=\"http://example.org/fixed\" smallitemtype=\"3\" "
        "level=\"1002\" remove=\"0\" edit=\"0\" changeposition=\"0\"/>"
        "<catalog id=\"10010\" itemtab=\"1\" title=\"Docs\" icon=\"\\plugins\\desktop\\img\\catalog.png\" level=\"1003\">"
        "<shortcut id=\"10011\" itemtab=\"1\" parentid=\"10010\" title=\"Inside\" link=\"http://example.org/in\" "
        "smallitemtype=\"3\" level=\"1004\"/></catalog>";
    // Filler 5 may not be dragged.
    for (int i = 0; i < fillers; ++i)
        items += "<shortcut id=\"" + std::to_string(10100 + i) + "\" itemtab=\"1\" title=\"Filler " + std::to_string(i) +
                 "\" link=\"http://example.org/f" + std::to_string(i) + "\" smallitemtype=\"3\" level=\"" +
                 std::to_string(1100 + i) + (i == 5 ? "\" drag=\"0" : "") + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<desktconf>" + items + "</desktconf>\n";
}

struct MenuRow {
    int id = 0;
    bool grayed = false;
    bool popup = false;
    int level = 0;
    std::string text;
    gui::Rect rect;
};

std::vector<MenuRow> MenuRows(const Scene& scene) {
    std::vector<MenuRow> rows;
    for (const SceneLine& line : scene.All("menu")) {
        MenuRow r;
        r.id = line.Int("id");
        r.grayed = line.Field("grayed") == "1";
        r.popup = line.Field("popup") == "1";
        r.level = line.Int("level");
        r.text = line.Field("text");
        r.rect = line.Rect();
        rows.push_back(r);
    }
    return rows;
}

std::string Ids(const std::vector<MenuRow>& rows, bool onlyGrayed, int level = 0) {
    std::string text;
    for (const MenuRow& r : rows) {
        if (r.level != level || (onlyGrayed && !r.grayed)) continue;
        if (!text.empty()) text += " ";
        text += std::to_string(r.id);
    }
    return text;
}

// The scene of the catalog box (a window of its own).
Scene ChildScene(const DesktopWindow& desktop) {
    const std::string handle = desktop.GetScene().Of("childbox").Field("handle");
    if (handle.empty() || shelltest::Keldomsg({"send", handle, std::to_string(kDumpScene), "0", "0"}) != "1") return Scene();
    return Scene(ReadAll(desktop.DumpEnvironment().substr(std::string("KELDO_UI_DUMP_DIR=").size()) + "/" + handle +
                         ".scene"));
}

class DesktopMenus : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<DesktopWindow>(session);
        desktop->in.Write("appearance/desktconf.xml", MenuDesktconf(fillers));
        std::vector<std::string> environment;
        // The program's own folder as the temporary folder: it runs as a
        // copy in the temporary folder would.
        if (fromTempFolder) environment.push_back("TMPDIR=" + desktop->in.Path("plugins/desktop"));
        ASSERT_TRUE(desktop->Start(7890, environment)) << desktop->Log();
        ASSERT_TRUE(desktop->Show());
        // The one-key-hide tip would lie over the page bar's dots.
        ASSERT_TRUE(desktop->Post(2834, 0));
        ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("tile", "id", "10001").found; }))
            << desktop->GetScene().Text();
    }
    void TearDown() override {
        if (desktop && !MenuRows(desktop->GetScene()).empty()) CloseMenu();
    }

    // A right click at a client point; the rows of the menu it opened.
    std::vector<MenuRow> RightClick(gui::Point client) {
        EXPECT_TRUE(desktop->MoveTo(client));
        EXPECT_TRUE(guitest::Click(3));
        Scene scene;
        const bool opened = desktop->WaitForScene([](const Scene& s) { return !s.All("menu").empty(); }, &scene);
        return opened ? MenuRows(scene) : std::vector<MenuRow>();
    }
    std::vector<MenuRow> RightClickTile(const std::string& id) {
        const SceneLine tile = desktop->GetScene().Of("tile", "id", id);
        EXPECT_TRUE(tile.found) << desktop->GetScene().Text();
        return RightClick(tile.Centre());
    }
    // A right click that opens nothing: a move over the page's first tile
    // afterwards is handled after it.
    bool RightClickOpensNothing(gui::Point client) {
        EXPECT_TRUE(desktop->MoveTo(client));
        EXPECT_TRUE(guitest::Click(3));
        const SceneLine first = desktop->GetScene().Of("tile", "cell", "1");
        if (first.found) {
            EXPECT_TRUE(desktop->MoveTo(first.Centre()));
            EXPECT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("tile", "cell", "1").Field("hover") == "1"; }));
        }
        return MenuRows(desktop->GetScene()).empty();
    }
    // A press outside every menu closes it.
    void CloseMenu() {
        EXPECT_TRUE(guitest::MoveMouse(5, 5) && guitest::Click(1));
        EXPECT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.All("menu").empty(); }));
    }
    void ClickRow(const MenuRow& row) {
        EXPECT_TRUE(guitest::MoveMouse(row.rect.left + row.rect.Width() / 2, row.rect.top + row.rect.Height() / 2) &&
                    guitest::Click(1));
    }
    static const MenuRow* Find(const std::vector<MenuRow>& rows, int id) {
        for (const MenuRow& r : rows)
            if (r.id == id) return &r;
        return nullptr;
    }
    // A right click on a tile of the catalog box; the rows of its menu.
    std::vector<MenuRow> RightClickChildTile(const std::string& id) {
        const unsigned long childX = shelltest::XWindowOf(static_cast<plat::WindowHandle>(
            std::stoul(desktop->GetScene().Of("childbox").Field("handle"))));
        EXPECT_NE(childX, 0u);
        const gui::Rect cx = shelltest::XWindowRect(childX);
        const gui::Point tile = ChildScene(*desktop).Of("tile", "id", id).Centre();
        EXPECT_TRUE(guitest::MoveMouse(cx.left + tile.x, cx.top + tile.y) && guitest::Click(3));
        Scene inside;
        EXPECT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).All("menu").empty(); },
                                         DesktopWindow::kWaitMs));
        return MenuRows(inside);
    }
    bool GoToPage(int page) {
        const Scene before = desktop->GetScene();
        const SceneLine dot = before.Of("dot", "page", std::to_string(page));
        EXPECT_TRUE(dot.found) << before.Text();
        if (!dot.found || !desktop->Click(dot)) return false;
        Scene last;
        const bool ok = desktop->WaitForScene([&](const Scene& s) { return s.Of("box").Int("page") == page; }, &last);
        EXPECT_TRUE(ok) << last.Text();
        return ok;
    }

    int fillers = 14;
    bool fromTempFolder = false;
    ShellSession session;
    std::unique_ptr<DesktopWindow> desktop;
};

TEST_F(DesktopMenus, EntriesAndGreyedOnesFollowTheBoxTheTileThePageAndTheRights) {
    Scene scene = desktop->GetScene();
    ASSERT_EQ(scene.Of("box").Int("pages"), 2) << scene.Text();
    ASSERT_EQ(scene.Of("box").Int("page"), 1);

    // The add tile offers no menu.
    ASSERT_TRUE(GoToPage(2));
    const SceneLine add = desktop->GetScene().Of("tile", "id", "0");
    ASSERT_TRUE(add.found) << desktop->GetScene().Text();
    EXPECT_TRUE(RightClickOpensNothing(add.Centre()));
    ASSERT_TRUE(GoToPage(1));

    const std::string itemMenu = "2029 2030 2031 2032 2024 2028 2033 2034 2038 2037 2041";
    const struct {
        const char* what;
        const char* tile;  // empty: empty space
        int page;
        const char* entries;
        const char* grayed;
    } rows[] = {
        // Page 1: no page before.
        {"a tile with every right on page 1", "10001", 1, itemMenu.c_str(), "2031"},
        {"a tile without edit, remove or position rights", "10002", 1, itemMenu.c_str(), "2030 2031 2032 2033 2034"},
        {"a catalog: no move into a catalog", "10010", 1, itemMenu.c_str(), "2031 2034"},
        // Page 2: a page before; none after.
        {"a tile on the last page", "10113", 2, itemMenu.c_str(), "2032"},
        {"empty space", "", 2, "2024 2028 2038 2037 2041", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (desktop->GetScene().Of("box").Int("page") != r.page) {
            ASSERT_TRUE(GoToPage(r.page));
        }
        std::vector<MenuRow> menu;
        if (*r.tile) {
            menu = RightClickTile(r.tile);
        } else {
            // Two rows below the page's first tile, where no tile stands.
            const gui::Rect first = desktop->GetScene().Of("tile", "cell", "1").Rect();
            menu = RightClick(gui::Point{first.left + first.Width() / 2, first.top + 2 * first.Height() + first.Height() / 2});
        }
        ASSERT_FALSE(menu.empty()) << desktop->GetScene().Text();
        EXPECT_EQ(Ids(menu, false), r.entries);
        EXPECT_EQ(Ids(menu, true), r.grayed);
        for (const MenuRow& m : menu) EXPECT_FALSE(m.text.empty()) << m.id;
        if (r.page == 1 && std::string(r.tile) == "10001") desktop->Screenshot("menu-tile");
        if (!*r.tile) desktop->Screenshot("menu-empty");
        // The "add" entry opens its submenu on hover.
        const MenuRow* addEntry = nullptr;
        for (const MenuRow& m : menu)
            if (m.popup) addEntry = &m;
        ASSERT_NE(addEntry, nullptr);
        ASSERT_TRUE(guitest::MoveMouse(addEntry->rect.left + 20, addEntry->rect.top + addEntry->rect.Height() / 2));
        Scene withSub;
        ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("menu", "level", "1").found; }, &withSub));
        EXPECT_EQ(Ids(MenuRows(withSub), false, 1), "2026 2027");
        CloseMenu();
    }
}

TEST_F(DesktopMenus, CommandsOfTheRowsMoveTilesAndReachTheShell) {
    const auto firstOfPage = [](const Scene& s) { return s.Of("tile", "cell", "1").Field("id"); };
    const auto choose = [&](const std::string& tile, int command) {
        const std::vector<MenuRow> menu = RightClickTile(tile);
        const MenuRow* row = Find(menu, command);
        EXPECT_TRUE(row && !row->grayed) << desktop->GetScene().Text();
        if (row) ClickRow(*row);
    };
    Scene scene;
    // Previous page: the tile of page 2 stands first on page 1, which
    // becomes the current page; 4030 saves the tab.
    ASSERT_TRUE(GoToPage(2));
    std::filesystem::remove(desktop->in.Path("userdata/product.xml"));
    choose("10113", 2031);
    ASSERT_TRUE(desktop->WaitForScene(
        [&](const Scene& s) { return s.Of("box").Int("page") == 1 && firstOfPage(s) == "10113"; }, &scene))
        << scene.Text();
    EXPECT_TRUE(shelltest::WaitUntil([&] { return desktop->in.Exists("userdata/product.xml"); }, DesktopWindow::kWaitMs));
    // Next page: the tile stands first on page 2, and the box follows.
    choose("10001", 2032);
    ASSERT_TRUE(desktop->WaitForScene(
        [&](const Scene& s) { return s.Of("box").Int("page") == 2 && firstOfPage(s) == "10001"; }, &scene))
        << scene.Text();
    // Delete without a question (no catalog): page 2 keeps only the add
    // tile, so a tile of page 1 has no next page to go to.
    choose("10001", 2030);
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("tile", "id", "10001").found; }, &scene))
        << scene.Text();
    if (desktop->GetScene().Of("box").Int("page") != 1) {
        ASSERT_TRUE(GoToPage(1));
    }
    std::vector<MenuRow> menu = RightClickTile("10113");
    ASSERT_NE(Find(menu, 2032), nullptr);
    EXPECT_TRUE(Find(menu, 2032)->grayed);
    CloseMenu();

    // The shell's commands.
    const struct {
        int id;
        const char* message;
    } shellRows[] = {{2038, "post msg=273 w=2226 l=0"}, {2037, "post msg=273 w=2236 l=0"}};
    for (const auto& r : shellRows) {
        SCOPED_TRACE(r.id);
        const size_t before = desktop->shell.Count(r.message);
        menu = RightClickTile("10002");
        const MenuRow* row = Find(menu, r.id);
        ASSERT_NE(row, nullptr);
        ClickRow(*row);
        EXPECT_TRUE(desktop->shell.WaitFor(r.message, before + 1));
        EXPECT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.All("menu").empty(); }));
    }

    // The icon mode: the cells change and the entry's text follows.
    menu = RightClickTile("10002");
    const MenuRow* mode = Find(menu, 2041);
    ASSERT_NE(mode, nullptr);
    const std::string firstText = mode->text;
    const int cells = desktop->GetScene().Of("box").Int("cells");
    ClickRow(*mode);
    ASSERT_TRUE(desktop->WaitForScene([&](const Scene& s) { return s.Of("box").Int("cells") != cells; }));
    menu = RightClickTile("10002");
    mode = Find(menu, 2041);
    ASSERT_NE(mode, nullptr);
    EXPECT_NE(mode->text, firstText);
    CloseMenu();
}

using DesktopDrags = DesktopMenus;

std::string CellOf(const Scene& s, const std::string& id) {
    return s.Of("tile", "id", id).Field("cell");
}

TEST_F(DesktopDrags, ATileTradesPlacesWhileTheMouseMovesAndOneThatMayNotBeDraggedStays) {
    Scene scene = desktop->GetScene();
    const gui::Point free = scene.Of("tile", "id", "10001").Centre();
    const gui::Point filler0 = scene.Of("tile", "id", "10100").Centre();  // cell 4
    const gui::Point pinned = scene.Of("tile", "id", "10105").Centre();   // cell 9, no drag
    ASSERT_EQ(CellOf(scene, "10105"), "9") << scene.Text();

    // Picked up and moved over cell 4: the tiles trade places at once.
    ASSERT_TRUE(desktop->MoveTo(free) && guitest::MouseDown(1));
    ASSERT_TRUE(desktop->MoveTo(gui::Point{free.x + 6, free.y + 4}));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("drag", "id", "10001").found; }, &scene))
        << scene.Text();
    EXPECT_EQ(scene.Of("drag").Field("capture"), "1");
    ASSERT_TRUE(desktop->MoveTo(gui::Point{filler0.x - 3, filler0.y}));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return CellOf(s, "10001") == "4"; }, &scene)) << scene.Text();
    EXPECT_EQ(CellOf(scene, "10100"), "3");
    EXPECT_EQ(scene.Of("drag").Field("pressed"), "4");
    // The tile follows the cursor, half transparent, into the gap between
    // the cells (above cells 3, 4, 7 and 8).
    const gui::Rect cell4 = scene.Of("tile", "id", "10001").Rect();
    ASSERT_TRUE(desktop->MoveTo(gui::Point{cell4.left - 4, cell4.bottom + 2}));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("drag").found; }));
    desktop->Screenshot("drag-image");
    // Over a tile that may not be dragged: it is not displaced.
    ASSERT_TRUE(desktop->MoveTo(pinned));
    ASSERT_TRUE(desktop->MoveTo(gui::Point{pinned.x + 2, pinned.y + 2}));
    scene = desktop->GetScene();
    EXPECT_EQ(CellOf(scene, "10105"), "9");
    EXPECT_EQ(CellOf(scene, "10001"), "4");
    // Put down: the new order stays.
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("drag").found; }, &scene)) << scene.Text();
    EXPECT_EQ(CellOf(scene, "10001"), "4");

    // The pinned tile cannot be picked up.
    ASSERT_TRUE(desktop->MoveTo(pinned) && guitest::MouseDown(1));
    ASSERT_TRUE(desktop->MoveTo(gui::Point{pinned.x + 8, pinned.y + 5}));
    ASSERT_TRUE(desktop->MoveTo(filler0));
    // A hover change shows the moves were handled.
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(desktop->MoveTo(free));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("tile", "cell", "1").Field("hover") == "1"; }, &scene));
    EXPECT_FALSE(scene.Of("drag").found);
    EXPECT_EQ(CellOf(scene, "10105"), "9") << scene.Text();
}

TEST_F(DesktopDrags, ARightReleaseEndsTheDrag) {
    Scene scene = desktop->GetScene();
    const gui::Point free = scene.Of("tile", "id", "10001").Centre();
    ASSERT_TRUE(desktop->MoveTo(free) && guitest::MouseDown(1));
    ASSERT_TRUE(desktop->MoveTo(gui::Point{free.x + 6, free.y + 4}));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("drag").found; }));
    ASSERT_TRUE(guitest::Click(3));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("drag").found; }, &scene)) << scene.Text();
    ASSERT_TRUE(guitest::MouseUp(1));
    if (!MenuRows(desktop->GetScene()).empty()) CloseMenu();
}

using DesktopDrops = DesktopMenus;

// A drag of the URIs from the test's XDND source to a client point of the
// desktop; what the source printed.
std::string DropAt(DesktopWindow& desktop, gui::Point client, const std::vector<std::string>& uris) {
    const gui::Rect r = shelltest::XWindowRect(desktop.xwin);
    std::vector<std::string> argv{KELDO_XDND_SOURCE, std::to_string(r.left + client.x), std::to_string(r.top + client.y)};
    argv.insert(argv.end(), uris.begin(), uris.end());
    std::string output;
    guitest::RunTool(argv, &output, DesktopWindow::kWaitMs);
    return output;
}

std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (char c : path) {
        if (c == ' ')
            uri += "%20";
        else
            uri += c;
    }
    return uri;
}

TEST_F(DesktopDrops, DroppedFilesBecomeTilesOfTheCatalogOrThePageAndNothingIsOpened) {
    const std::string folder = session.Folder() + "drops/";
    std::filesystem::create_directories(folder + "x.y");
    std::filesystem::create_directories(folder + "target folder");
    std::ofstream(folder + "a.b.txt") << "text";
    std::ofstream(folder + "plain") << "text";
    std::ofstream(folder + "folder.desktop") << "[Desktop Entry]\nType=Link\nName=F\nURL=file://" << folder
                                             << "target%20folder\n";
    const size_t shellBefore = desktop->ShellMessages().size();
    const struct {
        const char* what;
        const char* where;  // a tile id, or "" for empty space of page 2
        std::vector<std::string> uris;
        bool accepted;
        std::vector<std::string> titles;  // new tiles on the page, or in the catalog
    } rows[] = {
        {"several files onto a catalog tile", "10010", {FileUri(folder + "a.b.txt"), FileUri(folder + "x.y")}, true, {}},
        {"a file onto empty space", "", {FileUri(folder + "plain")}, true, {"plain"}},
        {"a .desktop entry of a folder", "", {FileUri(folder + "folder.desktop")}, true, {"folder"}},
        {"an http address only", "", {"http://example.org/page"}, false, {}},
        {"a file of another host", "", {"file://elsewhere.example/etc/passwd"}, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (*r.where) {
            if (desktop->GetScene().Of("box").Int("page") != 1) {
                ASSERT_TRUE(GoToPage(1));
            }
        } else if (desktop->GetScene().Of("box").Int("page") != 2) {
            ASSERT_TRUE(GoToPage(2));
        }
        const Scene scene = desktop->GetScene();
        gui::Point at;
        if (*r.where) {
            at = scene.Of("tile", "id", r.where).Centre();
        } else {
            const gui::Rect first = scene.Of("tile", "cell", "1").Rect();
            at = gui::Point{first.left + first.Width() / 2, first.top + 3 * first.Height()};
        }
        const std::string answer = DropAt(*desktop, at, r.uris);
        EXPECT_NE(answer.find(std::string("finished accepted=") + (r.accepted ? "1" : "0")), std::string::npos) << answer;
        for (const std::string& title : r.titles)
            EXPECT_TRUE(desktop->WaitForScene([&](const Scene& s) { return s.Of("tile", "title", title).found; }))
                << desktop->GetScene().Text();
    }
    // The catalog holds the file (title without its last extension) and the
    // folder (its whole name, the folder picture), as the saved tab tells.
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return desktop->in.Read("userdata/product.xml").find("title=\"x.y\"") != std::string::npos; },
        DesktopWindow::kWaitMs))
        << desktop->in.Read("userdata/product.xml");
    const std::string tab = desktop->in.Read("userdata/product.xml");
    const size_t catalog = tab.find("id=\"10010\"");
    const size_t end = tab.find("</catalog>", catalog);
    const std::string inside = tab.substr(catalog, end - catalog);
    EXPECT_NE(inside.find("title=\"a.b\""), std::string::npos) << inside;
    EXPECT_NE(inside.find("title=\"x.y\""), std::string::npos) << inside;
    EXPECT_NE(inside.find("default_folder.png"), std::string::npos) << inside;
    // The .desktop entry of a folder is a folder shortcut.
    const size_t entry = tab.find("title=\"folder\"");
    ASSERT_NE(entry, std::string::npos) << tab;
    const size_t start = tab.rfind('<', entry);
    const std::string element = tab.substr(start, tab.find('>', entry) - start);
    EXPECT_NE(element.find("smallitemtype=\"2\""), std::string::npos) << element;
    // Nothing was opened or asked of the shell.
    EXPECT_EQ(desktop->ShellMessages().size(), shellBefore);
    desktop->Screenshot("drops");
}

TEST_F(DesktopDrops, AListPastTheLimitIsRefusedAndLogged) {
    const std::string answer = DropAt(*desktop, desktop->GetScene().Of("tile", "id", "10001").Centre(),
                                      {"--pad", "300000", FileUri(session.Folder())});
    EXPECT_NE(answer.find("finished accepted=0"), std::string::npos) << answer;
    EXPECT_TRUE(desktop->WaitForLog("its list is longer than")) << desktop->Log();
}

using DesktopChildBox = DesktopMenus;

TEST_F(DesktopChildBox, ACatalogOpensBesideTheMainWindowWithItsMenusAndTakesDrops) {
    Scene scene = desktop->GetScene();
    ASSERT_TRUE(desktop->Click(scene.Of("tile", "id", "10010")));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "1"; }, &scene))
        << scene.Text();
    // Left of the main window, as there is room; the narrow width.
    const gui::Rect box = scene.Of("box").Rect(), child = scene.Of("childbox").Rect();
    EXPECT_EQ(child.Width(), 316);
    EXPECT_EQ(child.right, box.left + 1);
    Scene inside;
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            inside = ChildScene(*desktop);
            return inside.Of("tile", "id", "10011").found && inside.Of("box").Int("paints") > 0;
        },
        DesktopWindow::kWaitMs))
        << inside.Text();
    EXPECT_EQ(inside.Of("child").Field("catalog"), "10010");
    EXPECT_TRUE(inside.Of("tile", "id", "0").found) << inside.Text();
    guitest::SaveScreenshot("desktop-child-box", gui::Rect{child.left, box.top, box.right, box.bottom});

    // Its item menu: no catalog entry, page moves greyed on its one page.
    const std::vector<MenuRow> menu = RightClickChildTile("10011");
    const unsigned long childX = shelltest::XWindowOf(static_cast<plat::WindowHandle>(
        std::stoul(desktop->GetScene().Of("childbox").Field("handle"))));
    const gui::Rect cx = shelltest::XWindowRect(childX);
    const gui::Point tile = inside.Of("tile", "id", "10011").Centre();
    EXPECT_EQ(Ids(menu, false), "2029 2030 2031 2032 2024 2033 2034 2038 2037 2041");
    EXPECT_EQ(Ids(menu, true), "2031 2032");
    guitest::SaveScreenshot("desktop-child-menu", gui::Rect{child.left, box.top, box.right, box.bottom});
    ASSERT_TRUE(guitest::MoveMouse(5, 5) && guitest::Click(1));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).All("menu").empty(); }, DesktopWindow::kWaitMs));
    // None in the page bar's band at the bottom.
    ASSERT_TRUE(guitest::MoveMouse(cx.left + cx.Width() / 2, cx.bottom - 20) && guitest::Click(3));
    ASSERT_TRUE(guitest::MoveMouse(cx.left + tile.x, cx.top + tile.y));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).Of("tile", "id", "10011").Field("hover") == "1"; },
                                     DesktopWindow::kWaitMs));
    EXPECT_TRUE(ChildScene(*desktop).All("menu").empty());

    // A drop on the open catalog's box puts the file in the catalog.
    const std::string folder = session.Folder() + "childdrops/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "notes.txt") << "text";
    const gui::Rect content = inside.Of("child").Rect("content");
    const std::string answer = DropAt(*desktop, gui::Point{child.left - box.left + content.Width() / 2,
                                                           child.top - box.top + content.Height() / 2},
                                      {FileUri(folder + "notes.txt")});
    EXPECT_NE(answer.find("finished accepted=1"), std::string::npos) << answer;
    ASSERT_TRUE(shelltest::WaitUntil([&] { return (inside = ChildScene(*desktop)).Of("tile", "title", "notes").found; },
                                     DesktopWindow::kWaitMs))
        << inside.Text();
    // The new tile stands in front of the add tile.
    EXPECT_LT(inside.Of("tile", "title", "notes").Int("cell"), inside.Of("tile", "id", "0").Int("cell"));
}

TEST_F(DesktopChildBox, ACatalogIsDeletedAfterItsQuestionOnlyWhileItHoldsMoreThanItsAddTile) {
    const auto chooseOnMain = [&](const std::string& tile, int command) {
        const std::vector<MenuRow> menu = RightClickTile(tile);
        const MenuRow* row = Find(menu, command);
        ASSERT_TRUE(row && !row->grayed) << desktop->GetScene().Text();
        ClickRow(*row);
    };
    // With a child besides its add tile: the question; Cancel keeps it.
    chooseOnMain("10010", 2030);
    // The box has the desktop window's title: the other window of that name.
    unsigned long box = 0;
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            std::string ids;
            guitest::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Keldo Vell Desktop$"}, &ids);
            std::istringstream in(ids);
            for (unsigned long id = 0; in >> id;)
                if (id != desktop->xwin) box = id;
            return box != 0;
        },
        DesktopWindow::kWaitMs));
    EXPECT_EQ(shelltest::BoxText(box), "Do you want to delete this catalog and every item in it?");
    ASSERT_TRUE(guitest::Xdotool({"windowfocus", "--sync", std::to_string(box)}) && guitest::Xdotool({"key", "Escape"}));
    ASSERT_TRUE(shelltest::WaitUntil([] { return shelltest::RunningBoxes() == 0; }, DesktopWindow::kWaitMs));
    EXPECT_TRUE(desktop->GetScene().Of("tile", "id", "10010").found);

    // Its child deleted in the catalog box (no question there)...
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    Scene inside;
    ASSERT_TRUE(shelltest::WaitUntil([&] { return (inside = ChildScene(*desktop)).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs));
    const std::vector<MenuRow> menu = RightClickChildTile("10011");
    const MenuRow* remove = Find(menu, 2030);
    ASSERT_NE(remove, nullptr);
    ClickRow(*remove);
    ASSERT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs))
        << inside.Text();
    EXPECT_EQ(shelltest::RunningBoxes(), 0u);
    // ... the catalog, holding only its add tile, goes without a question.
    chooseOnMain("10010", 2030);
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("tile", "id", "10010").found; }))
        << desktop->GetScene().Text();
    EXPECT_EQ(shelltest::RunningBoxes(), 0u);
}

class DesktopMenusFromTemp : public DesktopMenus {
protected:
    DesktopMenusFromTemp() { fromTempFolder = true; }
};

TEST_F(DesktopMenusFromTemp, NoMenuHoldsThePluginManagerEntry) {
    const std::vector<MenuRow> tileMenu = RightClickTile("10001");
    EXPECT_EQ(Ids(tileMenu, false), "2029 2030 2031 2032 2024 2028 2033 2034 2038 2041");
    CloseMenu();
    ASSERT_TRUE(GoToPage(2));
    const gui::Rect first = desktop->GetScene().Of("tile", "cell", "1").Rect();
    const std::vector<MenuRow> emptyMenu =
        RightClick(gui::Point{first.left + first.Width() / 2, first.top + 2 * first.Height() + first.Height() / 2});
    EXPECT_EQ(Ids(emptyMenu, false), "2024 2028 2038 2041");
    CloseMenu();
    ASSERT_TRUE(GoToPage(1));
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs));
    EXPECT_EQ(Ids(RightClickChildTile("10011"), false), "2029 2030 2031 2032 2024 2033 2034 2038 2041");
    CloseMenu();
}

TEST_F(DesktopChildBox, OpeningAShortcutHidesTheBoxAndLetsItsCatalogGo) {
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    Scene inside;
    ASSERT_TRUE(shelltest::WaitUntil([&] { return (inside = ChildScene(*desktop)).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs));
    const unsigned long childX = shelltest::XWindowOf(static_cast<plat::WindowHandle>(
        std::stoul(desktop->GetScene().Of("childbox").Field("handle"))));
    const gui::Rect cx = shelltest::XWindowRect(childX);
    const gui::Point tile = inside.Of("tile", "id", "10011").Centre();
    ASSERT_TRUE(guitest::MoveMouse(cx.left + tile.x, cx.top + tile.y) && guitest::Click(1));
    // The box hides itself once the web shortcut went to the browser.
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "0"; }))
        << desktop->GetScene().Text();
    EXPECT_NE(ReadAll(session.Folder() + "browser.txt").find("example.org"), std::string::npos)
        << ReadAll(session.Folder() + "browser.txt");
    EXPECT_EQ(ChildScene(*desktop).Of("child").Field("catalog"), "-1");
    // Opened again, the catalog box shows its children.
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs));
    desktop->Screenshot("child-reopened");
}

}  // namespace
