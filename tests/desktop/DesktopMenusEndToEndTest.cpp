// The context menus and the tile drags of the real KeldoMiniDesktop: a
// right click with xdotool on a tile or on empty space opens the menu the
// scene then lists (entries, greyed ones, rows on the screen), a click on a
// row runs its command, and a press and moves drag a tile into a new order. The desktop's items of tab 1 come from the installation's
// desktconf.xml the test writes, with the rights each row needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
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
std::string MenuDesktconf(int fillers, bool withCatalog, const std::string& extra) {
    std::string items =
        "<shortcut id=\"10001\" itemtab=\"1\" title=\"Free\" link=\"http://example.org/free\" smallitemtype=\"3\" "
        "level=\"1001\"/>"
        "<shortcut id=\"10002\" itemtab=\"1\" title=\"Fixed\" link=\"http://example.org/fixed\" smallitemtype=\"3\" "
        "level=\"1002\" remove=\"0\" edit=\"0\" changeposition=\"0\"/>";
    if (withCatalog)
        items +=
            "<catalog id=\"10010\" itemtab=\"1\" title=\"Docs\" icon=\"\\plugins\\desktop\\img\\catalog.png\" level=\"1003\">"
            "<shortcut id=\"10011\" itemtab=\"1\" parentid=\"10010\" title=\"Inside\" link=\"http://example.org/in\" "
            "smallitemtype=\"3\" level=\"1004\"/></catalog>";
    items += extra;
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

// The add and edit dialog's controls as a box's scene lists them while
// the dialog runs (screen rectangles).
constexpr int kLinkEdit = 1000;
constexpr int kBrowseButton = 1001;
constexpr int kTitleEdit = 1002;
constexpr int kCatalogCombo = 1003;
constexpr int kOkButton = 1;

SceneLine ControlOf(const Scene& s, int id) {
    return s.Of("control", "id", std::to_string(id));
}

bool ClickOnScreen(const SceneLine& line) {
    const gui::Point c = line.Centre();
    return line.found && guitest::MoveMouse(c.x, c.y) && guitest::Click(1);
}

// The control's text replaced by the typed one, as a person does.
bool TypeInto(const SceneLine& control, const std::string& text) {
    return ClickOnScreen(control) && guitest::Xdotool({"key", "End"}) && guitest::Xdotool({"key", "shift+Home"}) &&
           guitest::Xdotool({"key", "BackSpace"}) && guitest::Xdotool({"type", "--delay", "15", text});
}

// Waits until the scenes show the dialog in the mode; the last scene.
Scene WaitForAddDialog(const std::function<Scene()>& sceneOf, int mode) {
    Scene scene;
    shelltest::WaitUntil(
        [&] {
            scene = sceneOf();
            return scene.Of("adddlg").found && scene.Of("adddlg").Int("mode") == mode && ControlOf(scene, kOkButton).found;
        },
        DesktopWindow::kWaitMs);
    return scene;
}

// The element of the item in the saved tab, empty when it is not there.
std::string ElementOf(const std::string& tab, const std::string& id) {
    const size_t at = tab.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return std::string();
    const size_t start = tab.rfind('<', at);
    return tab.substr(start, tab.find('>', at) - start);
}

// The children of the catalog in the saved tab.
std::string InsideOf(const std::string& tab, const std::string& catalog) {
    const size_t at = tab.find(" id=\"" + catalog + "\"");
    if (at == std::string::npos) return std::string();
    const size_t end = tab.find("</catalog>", at);
    return tab.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class DesktopMenus : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<DesktopWindow>(session);
        desktop->in.Write("appearance/desktconf.xml", MenuDesktconf(fillers, withCatalog, extraItems));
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
    // A click on the catalog's tile opens its box; true once the box's scene
    // (in *inside) shows the tile of the id.
    bool OpenCatalogBox(Scene* inside, const std::string& catalog = "10010", const std::string& tile = "10011") {
        if (!desktop->Click(desktop->GetScene().Of("tile", "id", catalog))) return false;
        const bool shown = shelltest::WaitUntil([&] { return (*inside = ChildScene(*desktop)).Of("tile", "id", tile).found; },
                                                DesktopWindow::kWaitMs);
        EXPECT_TRUE(shown) << inside->Text();
        return shown;
    }
    // The catalog box's place on the screen.
    gui::Rect ChildBoxOnScreen() {
        const unsigned long childX = shelltest::XWindowOf(static_cast<plat::WindowHandle>(
            std::stoul(desktop->GetScene().Of("childbox").Field("handle"))));
        EXPECT_NE(childX, 0u);
        return shelltest::XWindowRect(childX);
    }
    // A right click on a tile of the catalog box; the rows of its menu.
    std::vector<MenuRow> RightClickChildTile(const std::string& id) {
        return RightClickChild(ChildScene(*desktop).Of("tile", "id", id).Centre());
    }
    // A right click at a client point of the catalog box; the rows of its menu.
    std::vector<MenuRow> RightClickChild(gui::Point client) {
        const gui::Rect cx = ChildBoxOnScreen();
        EXPECT_TRUE(guitest::MoveMouse(cx.left + client.x, cx.top + client.y) && guitest::Click(3));
        Scene inside;
        EXPECT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).All("menu").empty(); },
                                         DesktopWindow::kWaitMs));
        return MenuRows(inside);
    }
    // The command's row of the tile's menu clicked; false when it is
    // missing or greyed.
    bool ChooseOnTile(const std::string& tile, int command) { return ClickEntry(RightClickTile(tile), command); }
    bool ClickEntry(const std::vector<MenuRow>& menu, int command) {
        const MenuRow* row = Find(menu, command);
        EXPECT_TRUE(row && !row->grayed) << command << "\n" << desktop->GetScene().Text();
        if (!row || row->grayed) return false;
        ClickRow(*row);
        return true;
    }
    // The entry of the "add" submenu of the menu at the client point.
    bool ChooseAddEntry(const std::vector<MenuRow>& menu, int command) {
        const MenuRow* add = nullptr;
        for (const MenuRow& m : menu)
            if (m.popup) add = &m;
        EXPECT_NE(add, nullptr);
        if (!add || !guitest::MoveMouse(add->rect.left + 20, add->rect.top + add->rect.Height() / 2)) return false;
        Scene withSub;
        const bool shown = shelltest::WaitUntil(
            [&] {
                withSub = sceneOfMenu();
                return withSub.Of("menu", "id", std::to_string(command)).found;
            },
            DesktopWindow::kWaitMs);
        EXPECT_TRUE(shown) << withSub.Text();
        if (!shown) return false;
        const std::vector<MenuRow> rows = MenuRows(withSub);
        const MenuRow* row = Find(rows, command);
        if (!row) return false;
        // Along the parent's row into the submenu, then onto the entry.
        EXPECT_TRUE(guitest::MoveMouse(row->rect.left + 10, add->rect.top + add->rect.Height() / 2));
        ClickRow(*row);
        return true;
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

    // The scene that shows the open menu (the main window's or the catalog box's).
    std::function<Scene()> sceneOfMenu = [this] { return desktop->GetScene(); };
    int fillers = 14;
    bool withCatalog = true;
    // More items of tab 1, after the catalog.
    std::string extraItems;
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
    Scene scene;
    // Previous page: the tile of page 2 stands first on page 1, which
    // becomes the current page; 4030 saves the tab.
    ASSERT_TRUE(GoToPage(2));
    std::filesystem::remove(desktop->in.Path("userdata/product.xml"));
    ChooseOnTile("10113", 2031);
    ASSERT_TRUE(desktop->WaitForScene(
        [&](const Scene& s) { return s.Of("box").Int("page") == 1 && firstOfPage(s) == "10113"; }, &scene))
        << scene.Text();
    EXPECT_TRUE(shelltest::WaitUntil([&] { return desktop->in.Exists("userdata/product.xml"); }, DesktopWindow::kWaitMs));
    // Next page: the tile stands first on page 2, and the box follows.
    ChooseOnTile("10001", 2032);
    ASSERT_TRUE(desktop->WaitForScene(
        [&](const Scene& s) { return s.Of("box").Int("page") == 2 && firstOfPage(s) == "10001"; }, &scene))
        << scene.Text();
    // Delete without a question (no catalog): page 2 keeps only the add
    // tile, so a tile of page 1 has no next page to go to.
    ChooseOnTile("10001", 2030);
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

TEST_F(DesktopMenus, EditAndMoveToRunTheDialogAndTheTileGoesIntoTheChosenCatalog) {
    const std::function<Scene()> main = [&] { return desktop->GetScene(); };
    // Edit: the typed title becomes the tile's, and the tab is saved with it.
    ASSERT_TRUE(ChooseOnTile("10001", 2033));
    Scene scene = WaitForAddDialog(main, 5);
    ASSERT_TRUE(scene.Of("adddlg").found) << scene.Text();
    ASSERT_TRUE(TypeInto(ControlOf(scene, kTitleEdit), "Renamed"));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return ControlOf(s, kTitleEdit).Field("text") == "Renamed"; },
                                      &scene))
        << scene.Text();
    guitest::SaveScreenshot("desktop-menu-edit-dialog", scene.Of("adddlg").Rect());
    ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kOkButton)));
    ASSERT_TRUE(desktop->WaitForScene(
        [](const Scene& s) { return !s.Of("adddlg").found && s.Of("tile", "id", "10001").Field("title") == "Renamed"; },
        &scene))
        << scene.Text();
    EXPECT_TRUE(shelltest::WaitUntil(
        [&] { return ElementOf(desktop->in.Read("userdata/product.xml"), "10001").find("title=\"Renamed\"") != std::string::npos; },
        DesktopWindow::kWaitMs))
        << desktop->in.Read("userdata/product.xml");

    // Move to: the dialog offers the catalogs (the one catalog chosen), and
    // the tile leaves the page for the catalog.
    ASSERT_TRUE(ChooseOnTile("10001", 2034));
    scene = WaitForAddDialog(main, 6);
    ASSERT_TRUE(scene.Of("adddlg").found) << scene.Text();
    EXPECT_EQ(ControlOf(scene, kTitleEdit).Field("enabled"), "0");
    EXPECT_EQ(ControlOf(scene, kCatalogCombo).Field("text"), "Docs");
    ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kOkButton)));
    ASSERT_TRUE(desktop->WaitForScene(
        [](const Scene& s) { return !s.Of("adddlg").found && !s.Of("tile", "id", "10001").found; }, &scene))
        << scene.Text();
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return InsideOf(desktop->in.Read("userdata/product.xml"), "10010").find("id=\"10001\"") != std::string::npos; },
        DesktopWindow::kWaitMs))
        << desktop->in.Read("userdata/product.xml");
    // The catalog box shows it beside the catalog's own child.
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    Scene inside;
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            inside = ChildScene(*desktop);
            return inside.Of("tile", "id", "10001").found && inside.Of("tile", "id", "10011").found;
        },
        DesktopWindow::kWaitMs))
        << inside.Text();
    EXPECT_EQ(inside.Of("tile", "id", "10001").Field("title"), "Renamed");
}

TEST_F(DesktopMenus, ATileTheShellTakesAwayWhileItsEditDialogRunsEndsTheDialog) {
    const std::function<Scene()> main = [&] { return desktop->GetScene(); };
    ASSERT_TRUE(ChooseOnTile("10001", 2033));
    Scene scene = WaitForAddDialog(main, 5);
    ASSERT_TRUE(scene.Of("adddlg").found) << scene.Text();
    // The shell removes the item meanwhile (its plug-in went): the dialog,
    // which would fill the freed item on OK, is cancelled with it.
    EXPECT_EQ(desktop->CopyData(13003, "1:1:gone/items.xml:10001", true, 1), "1");
    ASSERT_TRUE(desktop->WaitForScene(
        [](const Scene& s) { return !s.Of("adddlg").found && !s.Of("tile", "id", "10001").found; }, &scene))
        << scene.Text();
    EXPECT_TRUE(shelltest::WaitUntil([&] { return ElementOf(desktop->in.Read("userdata/product.xml"), "10001").empty(); },
                                     DesktopWindow::kWaitMs))
        << desktop->in.Read("userdata/product.xml");
}

TEST_F(DesktopMenus, AddingAWebAddressAFileAndACatalogPutsANewTileOnTheCurrentPage) {
    const std::function<Scene()> main = [&] { return desktop->GetScene(); };
    ASSERT_TRUE(GoToPage(2));
    const gui::Rect first = desktop->GetScene().Of("tile", "cell", "1").Rect();
    const gui::Point empty{first.left + first.Width() / 2, first.top + 2 * first.Height() + first.Height() / 2};
    std::filesystem::remove(desktop->in.Path("userdata/product.xml"));

    // A web address (its link and title typed) and a catalog (its title
    // typed; it comes with its add tile).
    const struct {
        const char* what;
        int entry;
        bool inAddSubmenu;
        int mode;           // the dialog's
        const char* link;   // empty: none typed
        const char* title;
    } typed[] = {
        {"a web address", 2027, true, 3, "http://example.org/new", "New page"},
        {"a catalog", 2028, false, 0, "", "Shelf"},
    };
    Scene scene;
    for (const auto& t : typed) {
        SCOPED_TRACE(t.what);
        const std::vector<MenuRow> menu = RightClick(empty);
        ASSERT_TRUE(t.inAddSubmenu ? ChooseAddEntry(menu, t.entry) : ClickEntry(menu, t.entry));
        scene = WaitForAddDialog(main, t.mode);
        ASSERT_TRUE(scene.Of("adddlg").found) << scene.Text();
        if (*t.link) {
            ASSERT_TRUE(TypeInto(ControlOf(scene, kLinkEdit), t.link));
        }
        ASSERT_TRUE(TypeInto(ControlOf(scene, kTitleEdit), t.title));
        const std::string title = t.title;
        ASSERT_TRUE(
            desktop->WaitForScene([&](const Scene& s) { return ControlOf(s, kTitleEdit).Field("text") == title; }, &scene));
        ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kOkButton)));
        ASSERT_TRUE(desktop->WaitForScene(
            [&](const Scene& s) { return !s.Of("adddlg").found && s.Of("tile", "title", title).found; }, &scene))
            << scene.Text();
        EXPECT_EQ(scene.Of("box").Int("page"), 2);
    }

    // A local file, chosen in the file chooser with its path typed.
    const std::string file = session.Folder() + "manual.v2.pdf";
    std::ofstream(file) << "pdf";
    ASSERT_TRUE(ChooseAddEntry(RightClick(empty), 2026));
    scene = WaitForAddDialog(main, 1);
    ASSERT_TRUE(scene.Of("adddlg").found) << scene.Text();
    const auto chooserShown = [&] {
        std::string shown;
        guitest::RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"}, &shown);
        return !shown.empty();
    };
    // A person types the path into the chooser's location and presses
    // Return (again while the chooser stays: the first may only take the
    // location's completion). On a loaded machine the chooser may take keys
    // before its location is open and end with another choice or none: the
    // person then browses again, up to three times.
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        SCOPED_TRACE("chooser attempt " + std::to_string(attempt + 1));
        // Again: the last look of the attempt before may have found the
        // desktop busy and given an empty scene.
        if (attempt > 0) scene = WaitForAddDialog(main, 1);
        ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kBrowseButton))) << scene.Text();
        std::string chooser;
        ASSERT_TRUE(shelltest::WaitUntil(
            [&] {
                guitest::RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"}, &chooser);
                return !chooser.empty();
            },
            DesktopWindow::kWaitMs));
        const std::string chooserWindow = chooser.substr(0, chooser.find('\n'));
        ASSERT_TRUE(guitest::Xdotool({"windowfocus", "--sync", chooserWindow}));
        ASSERT_TRUE(guitest::Xdotool({"key", "ctrl+l"}));
        ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "15", file}));
        guitest::SaveScreenshot("desktop-menu-file-chooser", shelltest::XWindowRect(std::stoul(chooserWindow)));
        const auto chooserTakes = [&](const char* key) {
            return guitest::Xdotool({"windowfocus", "--sync", chooserWindow}) && guitest::Xdotool({"key", key});
        };
        for (int returns = 0; returns < 3 && chooserShown(); ++returns) {
            if (chooserTakes("Return")) shelltest::WaitUntil([&] { return !chooserShown(); }, 5000);
        }
        if (chooserShown() && chooserTakes("Escape")) shelltest::WaitUntil([&] { return !chooserShown(); });
        // A chooser that took none of the keys (they went elsewhere on a
        // loaded machine) holds the desktop while it is open: it is closed,
        // as a person would, so that the desktop answers and the next
        // attempt browses again.
        if (chooserShown() && guitest::Xdotool({"windowkill", chooserWindow}))
            shelltest::WaitUntil([&] { return !chooserShown(); });
        chosen = shelltest::WaitUntil(
            [&] { return ControlOf(scene = desktop->GetScene(), kLinkEdit).Field("text") == file; }, 10000);
    }
    guitest::SaveScreenshot("desktop-menu-file-chosen", scene.Of("adddlg").Rect());
    ASSERT_TRUE(chosen) << scene.Text();
    EXPECT_EQ(ControlOf(scene, kTitleEdit).Field("text"), "manual.v2");
    ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kOkButton)));
    ASSERT_TRUE(desktop->WaitForScene(
        [](const Scene& s) { return !s.Of("adddlg").found && s.Of("tile", "title", "manual.v2").found; }, &scene))
        << scene.Text();
    EXPECT_EQ(scene.Of("box").Int("page"), 2);
    desktop->Screenshot("menu-added-tiles");

    // Each was saved with the tab.
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return desktop->in.Read("userdata/product.xml").find("title=\"manual.v2\"") != std::string::npos; },
        DesktopWindow::kWaitMs));
    const std::string tab = desktop->in.Read("userdata/product.xml");
    EXPECT_NE(tab.find("title=\"New page\""), std::string::npos) << tab;
    EXPECT_NE(tab.find("<catalog"), tab.rfind("<catalog")) << "the new catalog:\n" << tab;
    EXPECT_NE(tab.find("title=\"Shelf\""), std::string::npos) << tab;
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
    // Put down: the new order stays, and the pinned tile kept its cell
    // (the scene taken over it may come before the moves were handled;
    // this one comes after them).
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("drag").found; }, &scene)) << scene.Text();
    EXPECT_EQ(CellOf(scene, "10001"), "4");
    EXPECT_EQ(CellOf(scene, "10105"), "9");

    // The pinned tile cannot be picked up.
    ASSERT_TRUE(desktop->MoveTo(pinned) && guitest::MouseDown(1));
    ASSERT_TRUE(desktop->MoveTo(gui::Point{pinned.x + 8, pinned.y + 5}));
    ASSERT_TRUE(desktop->MoveTo(filler0));
    // A hover change shows the moves were handled. The release discards
    // the input waiting behind it, so the mouse moves until the hover shows.
    ASSERT_TRUE(guitest::MouseUp(1));
    int wiggle = 0;
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            desktop->MoveTo(gui::Point{free.x + (wiggle++ % 2), free.y});
            scene = desktop->GetScene();
            return scene.Of("tile", "cell", "1").Field("hover") == "1";
        },
        DesktopWindow::kWaitMs));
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
    EXPECT_EQ(ReadAll(session.Folder() + "browser.txt"), "");
    desktop->Screenshot("drops");
    // A drop message of another program, with the handles the drops had
    // and the next ones, is not taken.
    const std::string tiles = desktop->GetScene().Text();
    for (int handle = 0; handle <= 8; ++handle) {
        ASSERT_TRUE(desktop->Post(0x0233, static_cast<uint64_t>(handle), 0));
    }
    EXPECT_EQ(desktop->GetScene().All("tile").size(), Scene(tiles).All("tile").size()) << desktop->GetScene().Text();
    EXPECT_EQ(desktop->in.Read("userdata/product.xml"), tab);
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
    // Its round region: the corners show what lies beside the box, a
    // little further in the box shows.
    ASSERT_GT(child.left, 0);
    const uint32_t beside = guitest::ScreenPixel(child.left - 1, child.top);
    EXPECT_EQ(guitest::ScreenPixel(child.left, child.top), beside);
    EXPECT_EQ(guitest::ScreenPixel(child.left, child.bottom - 1), guitest::ScreenPixel(child.left - 1, child.bottom - 1));
    EXPECT_NE(guitest::ScreenPixel(child.left + 6, child.top + 6), beside);

    // Its item menu: no catalog entry, page moves greyed on its one page.
    const std::vector<MenuRow> menu = RightClickChildTile("10011");
    const gui::Rect cx = ChildBoxOnScreen();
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

    // A drag in the box: the child picked up trades places with the new tile.
    const std::string notes = inside.Of("tile", "title", "notes").Field("id");
    const gui::Point from = inside.Of("tile", "id", "10011").Centre(), to = inside.Of("tile", "id", notes).Centre();
    const std::string fromCell = inside.Of("tile", "id", "10011").Field("cell"), toCell = inside.Of("tile", "id", notes).Field("cell");
    ASSERT_TRUE(guitest::MoveMouse(cx.left + from.x, cx.top + from.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(cx.left + from.x + 6, cx.top + from.y + 4));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return (inside = ChildScene(*desktop)).Of("drag", "id", "10011").found; },
                                     DesktopWindow::kWaitMs))
        << inside.Text();
    ASSERT_TRUE(guitest::MoveMouse(cx.left + to.x - 3, cx.top + to.y));
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return (inside = ChildScene(*desktop)).Of("tile", "id", "10011").Field("cell") == toCell; },
        DesktopWindow::kWaitMs))
        << inside.Text();
    EXPECT_EQ(inside.Of("tile", "id", notes).Field("cell"), fromCell);
    guitest::SaveScreenshot("desktop-child-drag", gui::Rect{child.left, box.top, box.right, box.bottom});
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).Of("drag").found; },
                                     DesktopWindow::kWaitMs));
    EXPECT_EQ(inside.Of("tile", "id", "10011").Field("cell"), toCell);
    // A right release ends a drag in the box too.
    ASSERT_TRUE(guitest::MoveMouse(cx.left + to.x, cx.top + to.y) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(cx.left + to.x + 6, cx.top + to.y + 4));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).Of("drag").found; }, DesktopWindow::kWaitMs));
    ASSERT_TRUE(guitest::Click(3));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return !ChildScene(*desktop).Of("drag").found; }, DesktopWindow::kWaitMs));
    ASSERT_TRUE(guitest::MouseUp(1));
    if (!ChildScene(*desktop).All("menu").empty()) {
        ASSERT_TRUE(guitest::MoveMouse(5, 5) && guitest::Click(1));
    }
}

TEST_F(DesktopChildBox, ACatalogIsDeletedAfterItsQuestionOnlyWhileItHoldsMoreThanItsAddTile) {
    // With a child besides its add tile: the question; Cancel keeps it.
    ASSERT_TRUE(ChooseOnTile("10010", 2030));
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
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside));
    const std::vector<MenuRow> menu = RightClickChildTile("10011");
    const MenuRow* remove = Find(menu, 2030);
    ASSERT_NE(remove, nullptr);
    ClickRow(*remove);
    ASSERT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).Of("tile", "id", "10011").found; },
                                     DesktopWindow::kWaitMs))
        << inside.Text();
    EXPECT_EQ(shelltest::RunningBoxes(), 0u);
    // ... the catalog, holding only its add tile, goes without a question.
    ASSERT_TRUE(ChooseOnTile("10010", 2030));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("tile", "id", "10010").found; }))
        << desktop->GetScene().Text();
    EXPECT_EQ(shelltest::RunningBoxes(), 0u);
}

TEST_F(DesktopChildBox, TheShellDisablingTheDesktopDuringTheBoxsAddDialogCancelsItAndClosesTheBox) {
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside));
    // Empty space of the box: its own menu holds the add entries.
    const gui::Rect content = inside.Of("child").Rect("content");
    const std::vector<MenuRow> menu = RightClickChild(gui::Point{content.left + content.Width() / 2,
                                                                 content.top + content.Height() / 2});
    EXPECT_EQ(Ids(menu, false), "2026 2027 2038 2037 2041");
    ASSERT_TRUE(ClickEntry(menu, 2027));
    const std::function<Scene()> child = [&] { return ChildScene(*desktop); };
    inside = WaitForAddDialog(child, 3);
    ASSERT_TRUE(inside.Of("adddlg").found) << inside.Text();
    const gui::Rect dialog = inside.Of("adddlg").Rect();
    guitest::SaveScreenshot("desktop-child-add-dialog", dialog);
    ASSERT_TRUE(desktop->Post(4125, 0));
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            inside = ChildScene(*desktop);
            return inside.Of("box").found && !inside.Of("adddlg").found;
        },
        DesktopWindow::kWaitMs))
        << inside.Text();
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "0"; }))
        << desktop->GetScene().Text();
    EXPECT_EQ(desktop->GetScene().Of("box").Field("enabled"), "0");
    // Nothing was added to the catalog.
    ASSERT_TRUE(desktop->Post(4125, 1));
    ASSERT_TRUE(OpenCatalogBox(&inside));
    EXPECT_EQ(inside.All("tile").size(), 2u) << inside.Text();
}

TEST_F(DesktopChildBox, AShortcutAddedIntoAnotherCatalogGoesThereAndTheBoxKeepsItsPages) {
    const std::function<Scene()> main = [&] { return desktop->GetScene(); };
    // A second catalog, made through the main window's menu.
    ASSERT_TRUE(ChooseOnTile("10001", 2028));
    Scene scene = WaitForAddDialog(main, 0);
    ASSERT_TRUE(TypeInto(ControlOf(scene, kTitleEdit), "Shelf"));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return ControlOf(s, kTitleEdit).Field("text") == "Shelf"; },
                                      &scene));
    ASSERT_TRUE(ClickOnScreen(ControlOf(scene, kOkButton)));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("adddlg").found; }));
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return desktop->in.Read("userdata/product.xml").find("title=\"Shelf\"") != std::string::npos; },
        DesktopWindow::kWaitMs));

    // The box of Docs adds a web address and gives it to Shelf.
    if (!desktop->GetScene().Of("tile", "id", "10010").found) {
        ASSERT_TRUE(GoToPage(1));
    }
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside));
    const Scene before = inside;
    const gui::Rect content = inside.Of("child").Rect("content");
    ASSERT_TRUE(ClickEntry(RightClickChild(gui::Point{content.left + content.Width() / 2, content.top + content.Height() / 2}),
                           2027));
    const std::function<Scene()> child = [&] { return ChildScene(*desktop); };
    inside = WaitForAddDialog(child, 3);
    ASSERT_TRUE(inside.Of("adddlg").found) << inside.Text();
    EXPECT_EQ(ControlOf(inside, kCatalogCombo).Field("text"), "Docs");
    ASSERT_TRUE(TypeInto(ControlOf(inside, kLinkEdit), "http://example.org/elsewhere"));
    ASSERT_TRUE(TypeInto(ControlOf(inside, kTitleEdit), "Elsewhere"));
    // The list's next entries, one at a time, until Shelf is chosen.
    for (int i = 0; i < 4 && ControlOf(inside = ChildScene(*desktop), kCatalogCombo).Field("text") != "Shelf"; ++i) {
        ASSERT_TRUE(ClickOnScreen(ControlOf(inside, kCatalogCombo)));
        ASSERT_TRUE(guitest::Xdotool({"key", "Down"}) && guitest::Xdotool({"key", "Return"}));
        const std::string was = ControlOf(inside, kCatalogCombo).Field("text");
        shelltest::WaitUntil([&] { return ControlOf(ChildScene(*desktop), kCatalogCombo).Field("text") != was; },
                             DesktopWindow::kWaitMs);
    }
    ASSERT_EQ(ControlOf(inside, kCatalogCombo).Field("text"), "Shelf") << inside.Text();
    ASSERT_TRUE(ClickOnScreen(ControlOf(inside, kOkButton)));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return !(inside = ChildScene(*desktop)).Of("adddlg").found; },
                                     DesktopWindow::kWaitMs));
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] {
            const std::string tab = desktop->in.Read("userdata/product.xml");
            const size_t shelf = tab.find("title=\"Shelf\"");
            return shelf != std::string::npos && tab.find("title=\"Elsewhere\"", shelf) != std::string::npos;
        },
        DesktopWindow::kWaitMs))
        << desktop->in.Read("userdata/product.xml");
    EXPECT_EQ(InsideOf(desktop->in.Read("userdata/product.xml"), "10010").find("Elsewhere"), std::string::npos);
    // The box shows Docs as before: the same tiles on the same pages.
    inside = ChildScene(*desktop);
    EXPECT_EQ(inside.Of("child").Field("catalog"), "10010");
    EXPECT_EQ(inside.Of("box").Field("page"), before.Of("box").Field("page"));
    EXPECT_EQ(inside.Of("box").Field("pages"), before.Of("box").Field("pages"));
    std::string tilesBefore, tilesAfter;
    for (const SceneLine& t : before.All("tile")) tilesBefore += t.Field("id") + "@" + t.Field("cell") + " ";
    for (const SceneLine& t : inside.All("tile")) tilesAfter += t.Field("id") + "@" + t.Field("cell") + " ";
    EXPECT_EQ(tilesAfter, tilesBefore);
}

// Tab 1 without a catalog: the catalog list holds the desktop alone.
class DesktopMenusWithoutCatalogs : public DesktopMenus {
protected:
    DesktopMenusWithoutCatalogs() { withCatalog = false; }
};

TEST_F(DesktopMenusWithoutCatalogs, MoveToIsGreyedWhileTheListHoldsNoCatalog) {
    const std::vector<MenuRow> menu = RightClickTile("10001");
    ASSERT_NE(Find(menu, 2034), nullptr) << desktop->GetScene().Text();
    EXPECT_TRUE(Find(menu, 2034)->grayed);
    EXPECT_FALSE(Find(menu, 2033)->grayed);
}

// A read-only catalog (a vendor's) of one child besides Docs.
class DesktopReadOnlyCatalog : public DesktopMenus {
protected:
    DesktopReadOnlyCatalog() {
        fillers = 13;
        extraItems =
            "<catalog id=\"10030\" itemtab=\"1\" title=\"Vendor\" readonly=\"1\" "
            "icon=\"\\plugins\\desktop\\img\\catalog.png\" level=\"1005\">"
            "<shortcut id=\"10031\" itemtab=\"1\" parentid=\"10030\" title=\"Guide\" link=\"http://example.org/guide\" "
            "smallitemtype=\"3\" level=\"1006\"/></catalog>";
    }
};

TEST_F(DesktopReadOnlyCatalog, ItTakesNoDropAndItsBoxOffersNoChange) {
    const std::string folder = session.Folder() + "readonly/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "plain.txt") << "text";
    std::ofstream(folder + "other.txt") << "text";
    // Dropped on its tile: the file lands on the current page instead.
    const std::string answer =
        DropAt(*desktop, desktop->GetScene().Of("tile", "id", "10030").Centre(), {FileUri(folder + "plain.txt")});
    EXPECT_NE(answer.find("finished accepted=1"), std::string::npos) << answer;
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return desktop->in.Read("userdata/product.xml").find("title=\"plain\"") != std::string::npos; },
        DesktopWindow::kWaitMs));
    EXPECT_EQ(InsideOf(desktop->in.Read("userdata/product.xml"), "10030").find("plain"), std::string::npos)
        << desktop->in.Read("userdata/product.xml");

    // Its box: the item menu and the add entries greyed. (Page 1 was
    // full: the file went on to page 2, which became current.)
    if (!desktop->GetScene().Of("tile", "id", "10030").found) {
        ASSERT_TRUE(GoToPage(1));
    }
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside, "10030", "10031"));
    EXPECT_EQ(inside.Of("child").Field("readonly"), "1");
    sceneOfMenu = [&] { return ChildScene(*desktop); };
    std::vector<MenuRow> menu = RightClickChildTile("10031");
    EXPECT_EQ(Ids(menu, false), "2029 2030 2031 2032 2024 2033 2034 2038 2037 2041");
    EXPECT_EQ(Ids(menu, true), "2030 2031 2032 2033 2034");
    const MenuRow* add = nullptr;
    for (const MenuRow& m : menu)
        if (m.popup) add = &m;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(guitest::MoveMouse(add->rect.left + 20, add->rect.top + add->rect.Height() / 2));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return (inside = ChildScene(*desktop)).Of("menu", "level", "1").found; },
                                     DesktopWindow::kWaitMs));
    EXPECT_EQ(Ids(MenuRows(inside), true, 1), "2026 2027");
    const gui::Rect mainRect = desktop->GetScene().Of("box").Rect(), childRect = desktop->GetScene().Of("childbox").Rect();
    guitest::SaveScreenshot("desktop-child-readonly-menu",
                            gui::Rect{childRect.left, mainRect.top, mainRect.right, mainRect.bottom});
    CloseMenu();
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).All("menu").empty(); }, DesktopWindow::kWaitMs));
    const gui::Rect content = inside.Of("child").Rect("content");
    menu = RightClickChild(gui::Point{content.left + content.Width() / 2, content.top + content.Height() / 2});
    EXPECT_EQ(Ids(menu, true), "2026 2027");
    CloseMenu();
    ASSERT_TRUE(shelltest::WaitUntil([&] { return ChildScene(*desktop).All("menu").empty(); }, DesktopWindow::kWaitMs));

    // A drop on its box adds nothing.
    const gui::Rect box = desktop->GetScene().Of("box").Rect(), child = desktop->GetScene().Of("childbox").Rect();
    DropAt(*desktop, gui::Point{child.left - box.left + content.Width() / 2, child.top - box.top + content.Height() / 2},
           {FileUri(folder + "other.txt")});
    // A later drop on the main window, once handled, shows the earlier one was.
    std::ofstream(folder + "marker.txt") << "text";
    DropAt(*desktop, desktop->GetScene().Of("tile", "id", "10001").Centre(), {FileUri(folder + "marker.txt")});
    ASSERT_TRUE(shelltest::WaitUntil(
        [&] { return desktop->in.Read("userdata/product.xml").find("title=\"marker\"") != std::string::npos; },
        DesktopWindow::kWaitMs));
    inside = ChildScene(*desktop);
    EXPECT_FALSE(inside.Of("tile", "title", "other").found) << inside.Text();
    EXPECT_EQ(inside.All("tile").size(), 1u) << inside.Text();
    EXPECT_EQ(desktop->in.Read("userdata/product.xml").find("other"), std::string::npos);
}

TEST_F(DesktopChildBox, ItsIconSizeEntrySwitchesTheMainWindowsIconSize) {
    const int cells = desktop->GetScene().Of("box").Int("cells");
    Scene shown;
    ASSERT_TRUE(OpenCatalogBox(&shown));
    ASSERT_TRUE(ClickEntry(RightClickChildTile("10011"), 2041));
    Scene scene;
    ASSERT_TRUE(desktop->WaitForScene([&](const Scene& s) { return s.Of("box").Int("cells") != cells; }, &scene))
        << scene.Text();
}

TEST_F(DesktopChildBox, ItsAddTileOpensThePopupCentredOnTheBoxAndAChoiceRunsItsDialog) {
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside, "10010", "0"));
    const gui::Rect cx = ChildBoxOnScreen();
    const gui::Point add = inside.Of("tile", "id", "0").Centre();
    ASSERT_TRUE(guitest::MoveMouse(cx.left + add.x, cx.top + add.y) && guitest::Click(1));
    const unsigned long popup = guitest::WaitForVisibleWindowNamed("^Add a shortcut$", DesktopWindow::kWaitMs);
    ASSERT_NE(popup, 0u) << desktop->Log();
    // Centred on the content rectangle (the whole box) less (180, 80).
    const gui::Rect content = inside.Of("child").Rect("content");
    const gui::Rect at = shelltest::XWindowRect(popup);
    EXPECT_EQ(at.left, cx.left + (content.left + content.right) / 2 - 180);
    EXPECT_EQ(at.top, cx.top + (content.top + content.bottom) / 2 - 80);
    // Choice 1, a local file: the box's dialog in that mode.
    ASSERT_TRUE(guitest::MoveMouse(at.left + 62, at.top + 72) && guitest::Click(1));
    inside = WaitForAddDialog([&] { return ChildScene(*desktop); }, 1);
    EXPECT_TRUE(inside.Of("adddlg").found) << inside.Text();
    EXPECT_EQ(ControlOf(inside, kCatalogCombo).Field("text"), "Docs");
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
    Scene shown;
    ASSERT_TRUE(OpenCatalogBox(&shown));
    EXPECT_EQ(Ids(RightClickChildTile("10011"), false), "2029 2030 2031 2032 2024 2033 2034 2038 2041");
    CloseMenu();
}

TEST_F(DesktopChildBox, OpeningAShortcutHidesTheBoxAndLetsItsCatalogGo) {
    Scene inside;
    ASSERT_TRUE(OpenCatalogBox(&inside));
    const gui::Rect cx = ChildBoxOnScreen();
    const gui::Point tile = inside.Of("tile", "id", "10011").Centre();
    ASSERT_TRUE(guitest::MoveMouse(cx.left + tile.x, cx.top + tile.y) && guitest::Click(1));
    // The box hides itself once the web shortcut went to the browser.
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "0"; }))
        << desktop->GetScene().Text();
    EXPECT_NE(ReadAll(session.Folder() + "browser.txt").find("example.org"), std::string::npos)
        << ReadAll(session.Folder() + "browser.txt");
    EXPECT_EQ(ChildScene(*desktop).Of("child").Field("catalog"), "-1");
    // Opened again, the catalog box shows its children.
    ASSERT_TRUE(OpenCatalogBox(&inside));
    desktop->Screenshot("child-reopened");
}

}  // namespace
