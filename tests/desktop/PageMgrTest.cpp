// Page managers: lists in pages of a cell grid, insertion past fixed items
// and full pages, removal, moves into and out of catalogs, the level rules,
// cells and hit tests, catalog badges, keys, the catalog box's manager, and
// the messages a removal sends to the shell's and the desktop's windows.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <sstream>

#include "desktop/ListeningWindow.h"
#include "desktop/PageFixture.h"

using namespace desktoptest;

namespace {

// The id given to the catalog that carries the group key. It also appears as C10 in the expected
// text of the key test, so both must change together.
constexpr int kGroupCatalog = 10;

class PageMgr : public PageTest {};

// Every row builds a tab on a grid of twelve cells, does one thing to it, and compares the list,
// the items per page and the current page.
TEST_F(PageMgr, ListStatesGiveTheirPagesCountsAndAddTile) {
    struct Row {
        const char* what;
        std::function<void(CPageAppMgrD&)> build;
        std::function<bool(CPageAppMgrD&)> act;
        // What act must return. The list is compared in any case, so a refused action also has to
        // leave it unchanged.
        bool result;
        std::string order;
        std::string counts;
        int curPage;
    };
    // Fixed means that m_bDrag is false; insertion steps over such items.
    auto fixed = [this](int id) { return Shortcut(id, -1, false); };
    // Makes an action for the table. Everything is captured by value because the returned function
    // runs long after these parameters are gone.
    auto insert = [this](int id, int page, int position, bool before) {
        return [this, id, page, position, before](CPageAppMgrD& pm) {
            std::unique_ptr<CBaseItemD> item = Shortcut(id);
            // The item goes in by reference: on success the manager takes it and leaves null
            // behind, on failure the caller still owns it.
            const bool inserted = pm.InsertItemAt(item, page, position, before);
            EXPECT_EQ(item == nullptr, inserted) << "the manager owns what it inserted";
            return inserted;
        };
    };
    auto nothing = [](CPageAppMgrD&) { return true; };
    // 1 2 3 4 +, with 2 and 3 fixed.
    auto twoFixed = [&](CPageAppMgrD& pm) {
        // Two rows insert 50 at position 2 of this list. With the before flag, item 1 is the one
        // tested; it can move, so 50 lands between 1 and 2. Without the flag item 2 is tested, and
        // 50 goes past both fixed items, in front of 4.
        pm.m_lstItems.push_back(Shortcut(1));
        for (int id : {2, 3}) pm.m_lstItems.push_back(fixed(id));
        Fill(pm, 4, 4, true);
    };
    const std::string twelve = "1 2 3 4 5 6 7 8 9 10 11 12";
    // The add tile counts like any other entry, even when hidden: twelve shortcuts and the tile
    // give "12 1", and inserting one more gives fourteen entries, "12 2". An insertion in the
    // middle of page 1 leaves that page current, while one without a position moves on to page 2,
    // where the item went.
    const Row rows[] = {
        {"12 shortcuts and the add tile: the tile on page 2", [&](CPageAppMgrD& pm) { Fill(pm, 1, 12, true); }, nothing,
         true, twelve + " +", "12 1", 1},
        {"a shortcut inserted into full page 1 hides the add tile", [&](CPageAppMgrD& pm) { Fill(pm, 1, 12, true); },
         insert(50, 1, 5, false), true, "1 2 3 4 50 5 6 7 8 9 10 11 12 +h", "12 2", 1},
        {"no position: past the full page, in front of the add tile", [&](CPageAppMgrD& pm) { Fill(pm, 1, 12, true); },
         insert(50, 1, -1, false), true, twelve + " 50 +", "12 2", 2},
        {"no position on a page with room", [&](CPageAppMgrD& pm) { Fill(pm, 1, 3, true); }, insert(50, 1, -1, false),
         true, "1 2 3 50 +", "5", 1},
        {"an empty tab has one page of 0", [](CPageAppMgrD& pm) { pm.Repaginate(); }, nothing, true, "", "0", 1},
        {"its add tile makes it 1", [](CPageAppMgrD& pm) { pm.Repaginate(); },
         [this](CPageAppMgrD& pm) {
             // Called twice on purpose: the second call finds a tile and must not add another.
             // Repaginate then brings the page counts up to date.
             CPageMgrBaseD::EnsureAddTile(Root(), pm.m_lstItems, 0);
             CPageMgrBaseD::EnsureAddTile(Root(), pm.m_lstItems, 0);
             pm.Repaginate();
             return pm.m_lstItems.back()->m_strTitle == u"Add";
         },
         true, "+", "1", 1},
        {"the last shortcut of page 3 deleted while page 3 is current",
         [&](CPageAppMgrD& pm) {
             // 25 items fill pages of 12, 12 and 1. Removing the last one leaves page 3 empty, so
             // it disappears and the current page falls back to 2.
             Fill(pm, 1, 25, false);
             pm.m_nCurPage = 3;
         },
         [](CPageAppMgrD& pm) { return pm.RemoveItemAt(1, 3, false); }, true,
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24", "12 12", 2},
        {"the same with the add tile, which stays on page 3",
         [&](CPageAppMgrD& pm) {
             // Here page 3 holds item 25 and the add tile. The tile remains after the removal and
             // keeps the page alive.
             Fill(pm, 1, 25, true);
             pm.m_nCurPage = 3;
         },
         [](CPageAppMgrD& pm) { return pm.RemoveItemAt(1, 3, false); }, true,
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 +", "12 12 1", 3},
        {"inserted before a row of fixed items: after them",
         [&](CPageAppMgrD& pm) {
             // Position 1 is fixed, and so are the two after it, so the new item moves on to the
             // first place behind all three.
             for (int id : {1, 2, 3}) pm.m_lstItems.push_back(fixed(id));
             Fill(pm, 4, 5, true);
         },
         insert(50, 1, 1, false), true, "1 2 3 50 4 5 +", "7", 1},
        {"with the before flag the entry before is tested",
         twoFixed,
         insert(50, 1, 2, true), true, "1 50 2 3 4 +", "6", 1},
        {"without it the fixed ones are stepped over",
         twoFixed,
         insert(50, 1, 2, false), true, "1 2 3 50 4 +", "6", 1},
        {"a position past the list inserts nothing", [&](CPageAppMgrD& pm) { Fill(pm, 1, 3, true); },
         insert(50, 1, 9, false), false, "1 2 3 +", "4", 1},
        {"removal does not count the add tile", [&](CPageAppMgrD& pm) { Fill(pm, 1, 2, true); },
         [](CPageAppMgrD& pm) { return !pm.RemoveItemAt(3, 1, false) && pm.RemoveItemAt(2, 1, false); }, true, "1 +",
         "2", 1},
        {"a catalog removed by id takes its children",
         [&](CPageAppMgrD& pm) {
             // Child 3 is given level 3000, the others the default of -1. All of their ids are
             // remembered as removed, but 3 alone enters m_setDeletedItems. The add tile is in
             // neither set.
             pm.m_lstItems.push_back(Shortcut(1));
             std::vector<std::unique_ptr<CBaseItemD>> children;
             children.push_back(Shortcut(2));
             children.push_back(Shortcut(3, 3000));
             pm.m_lstItems.push_back(Catalog(5, std::move(children)));
             Fill(pm, 4, 4, true);
         },
         [](CPageAppMgrD& pm) {
             // The removal has to be the first operand, since the sets compared after it are
             // filled by it.
             return pm.RemoveItemById(5) && pm.GetRemovedIds() == std::set<int>{2, 3, 5} &&
                    pm.m_setDeletedItems == std::set<int>{3} && !pm.RemoveItemById(77);
         },
         true, "1 4 +", "3", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new manager for every row, so that removed ids, the current page and the list do not
        // carry over.
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        Grid(*pm, 4, 3);
        // Stops the test if the grid is off, because every count in the table is worked out for
        // pages of twelve.
        ASSERT_EQ(pm->CellCount(), 12);
        row.build(*pm);
        EXPECT_EQ(row.act(*pm), row.result);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
        EXPECT_EQ(Counts(*pm), row.counts);
        EXPECT_EQ(pm->m_nCurPage, row.curPage);
    }
}

// Two kinds of position are in play: GetItemAt counts within the current page, while
// GetItemPosition and GetItemIdAt count through the whole list. Both start at 1.
TEST_F(PageMgr, PagesIteratorsAndPositionsFollowTheCountedItems) {
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    Grid(*pm, 2, 2);
    Fill(*pm, 1, 6, true);
    // Six shortcuts and the tile on pages of four cells.
    ASSERT_EQ(Counts(*pm), "4 3");
    pm->m_nCurPage = 2;
    EXPECT_EQ((*pm->PageBegin())->m_nId, 5);
    // The last page is not full, so its end is the end of the list.
    EXPECT_EQ(pm->PageEnd(), pm->ListEnd());
    EXPECT_EQ(pm->GetItemAt(1)->m_nId, 5);
    // Position 3 of page 2 is the seventh entry, the add tile. Position 4 is an empty cell and 0
    // lies before the first, so both give null.
    EXPECT_TRUE(IsAddTile(pm->GetItemAt(3)));
    EXPECT_EQ(pm->GetItemAt(4), nullptr);
    EXPECT_EQ(pm->GetItemAt(0), nullptr);
    EXPECT_EQ(pm->GetItemPosition(6), 6);
    // The add tile's id is 0, so asking for 0 finds the tile. A caller must take -1 as "not found"
    // and must not treat 0 that way.
    EXPECT_EQ(pm->GetItemPosition(0), 7);
    EXPECT_EQ(pm->GetItemPosition(99), -1);
    EXPECT_EQ(pm->GetItemIdAt(7), 0);
    EXPECT_EQ(pm->GetItemIdAt(8), -1);
    EXPECT_EQ(pm->PageItemCount(3), -1);
    EXPECT_EQ(pm->FindTopItem(-1), nullptr);
    // Page 2 holds an item that may move: the one before can go back.
    EXPECT_TRUE(pm->CanMoveToPreviousPage());
    EXPECT_EQ(pm->m_nFirstIdOfPage, 5);
    // With no item left that may change its position, page 2 has nothing that could move back.
    for (auto& item : pm->m_lstItems) item->m_bChangePosition = false;
    EXPECT_FALSE(pm->CanMoveToPreviousPage());
    pm->m_nCurPage = 1;
    EXPECT_FALSE(pm->CanMoveToPreviousPage());
    // The start page beyond the last is lowered, and its pictures built.
    pm->m_nStartPage = 9;
    pm->PreloadCurrentPage();
    // Page 9 does not exist, so the last of the two pages is taken and made current. Pictures are
    // built for that page alone: item 5 has one, item 1 on page 1 has none.
    EXPECT_EQ(pm->m_nStartPage, 2);
    EXPECT_EQ(pm->m_nCurPage, 2);
    EXPECT_TRUE(pm->GetItemAt(1)->IsImageReady());
    EXPECT_FALSE(pm->FindTopItem(1)->IsImageReady());
}

// Covers the three ways into a catalog: MoveItem, AddItemToCatalog by position, and
// InsertItemByLevel. They treat a catalog with no entries differently.
TEST_F(PageMgr, MovesAndAdditionsIntoCatalogs) {
    struct Row {
        const char* what;
        std::function<bool(CPageAppMgrD&)> act;
        bool result;
        std::string order;
    };
    // The tab: 1 C5(2 3 +) C6(+) C7() 4 +
    auto build = [this](CPageAppMgrD& pm) {
        pm.m_lstItems.push_back(Shortcut(1));
        std::vector<std::unique_ptr<CBaseItemD>> children;
        // Levels 1 and 3 leave room for an item of level 2 between them. Catalog 6 holds just its
        // add tile, whereas catalog 7 gets no tile and is really empty.
        children.push_back(Shortcut(2, 1));
        children.push_back(Shortcut(3, 3));
        pm.m_lstItems.push_back(Catalog(5, std::move(children)));
        pm.m_lstItems.push_back(Catalog(6));
        pm.m_lstItems.push_back(Catalog(7, {}, false));
        Fill(pm, 4, 4, true);
    };
    // The wanted position travels in the item's m_nPos; 0 stands for none. The item is null
    // afterwards exactly when it was placed.
    auto add = [this](int catalog, int id, int pos) {
        return [this, catalog, id, pos](CPageAppMgrD& pm) {
            std::unique_ptr<CBaseItemD> item = Shortcut(id);
            item->m_nPos = pos;
            const bool placed = pm.AddItemToCatalog(catalog, item);
            EXPECT_EQ(item == nullptr, placed);
            return placed;
        };
    };
    auto byLevel = [this](int parent, int id, double level) {
        return [this, parent, id, level](CPageAppMgrD& pm) {
            std::unique_ptr<CBaseItemD> item = Shortcut(id, level);
            return pm.InsertItemByLevel(parent, item);
        };
    };
    // MoveItem takes the source catalog, the target catalog and the id, with 0 for the tab itself.
    // It fills the empty catalog 7, while the other two calls refuse it. Position 2 in C5(2 3 +)
    // gives C5(2 50 3 +); 0 and 9 both end up in front of the tile. Rows that join two calls with
    // || expect both to fail, as one success would make the result true.
    const Row rows[] = {
        {"into a catalog holding only its add tile: in front of it",
         [](CPageAppMgrD& pm) { return pm.MoveItem(0, 6, 1) && pm.FindItem(1)->m_nParentId == 6; }, true,
         "C5(2 3 +) C6(1 +) C7() 4 +"},
        {"into a catalog with children: in front of its last",
         [](CPageAppMgrD& pm) { return pm.MoveItem(0, 5, 4); }, true, "1 C5(2 3 4 +) C6(+) C7() +"},
        {"out of a catalog: in front of the add tile, parent 0",
         [](CPageAppMgrD& pm) { return pm.MoveItem(5, 0, 2) && pm.FindTopItem(2)->m_nParentId == 0; }, true,
         "1 C5(3 +) C6(+) C7() 4 2 +"},
        {"between two catalogs", [](CPageAppMgrD& pm) { return pm.MoveItem(5, 6, 3); }, true,
         "1 C5(2 +) C6(3 +) C7() 4 +"},
        {"into an empty catalog: its front", [](CPageAppMgrD& pm) { return pm.MoveItem(0, 7, 1); }, true,
         "C5(2 3 +) C6(+) C7(1) 4 +"},
        {"an unknown item", [](CPageAppMgrD& pm) { return pm.MoveItem(0, 5, 99) || pm.MoveItem(5, 6, 4); }, false,
         "1 C5(2 3 +) C6(+) C7() 4 +"},
        {"an unknown catalog", [](CPageAppMgrD& pm) { return pm.MoveItem(0, 77, 1) || pm.MoveItem(77, 0, 2); }, false,
         "1 C5(2 3 +) C6(+) C7() 4 +"},
        {"a catalog into itself", [](CPageAppMgrD& pm) { return pm.MoveItem(0, 5, 5); }, false,
         "1 C5(2 3 +) C6(+) C7() 4 +"},
        {"added at its position", add(5, 50, 2), true, "1 C5(2 50 3 +) C6(+) C7() 4 +"},
        {"added without one: in front of the add tile", add(5, 50, 0), true, "1 C5(2 3 50 +) C6(+) C7() 4 +"},
        {"a position past the children: the same", add(5, 50, 9), true, "1 C5(2 3 50 +) C6(+) C7() 4 +"},
        {"a catalog without children takes nothing", add(7, 50, 0), false, "1 C5(2 3 +) C6(+) C7() 4 +"},
        {"catalog 0: in front of the last entry of page 1", add(0, 50, 0), true, "1 C5(2 3 +) C6(+) C7() 4 50 +"},
        {"by level into a catalog", byLevel(5, 50, 2), true, "1 C5(2 50 3 +) C6(+) C7() 4 +"},
        {"by level into a catalog, above all: in front of its last", byLevel(5, 50, 9), true,
         "1 C5(2 3 50 +) C6(+) C7() 4 +"},
        {"by level without a parent: page 1's end", byLevel(0, 50, 2), true, "1 C5(2 3 +) C6(+) C7() 4 50 +"},
        {"by level into a missing or empty catalog",
         [&](CPageAppMgrD& pm) { return byLevel(77, 50, 1)(pm) || byLevel(7, 51, 1)(pm); }, false,
         "1 C5(2 3 +) C6(+) C7() 4 +"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<CPageAppMgrD> pm = Tab();
        // All entries fit on page 1 here, so "the end of page 1" and the end of the list are the
        // same place.
        Grid(*pm, 4, 3);
        build(*pm);
        EXPECT_EQ(row.act(*pm), row.result);
        EXPECT_EQ(Describe(pm->m_lstItems), row.order);
    }
}

TEST_F(PageMgr, CellsAndHitTests) {
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    // The box less 65 at the top and 96 at the bottom, gaps 5 and 8.
    EXPECT_EQ(pm->m_rcItems, (gui::Rect{0, 65, 400, 604}));
    EXPECT_EQ(pm->m_nRowGap, 5);
    EXPECT_EQ(pm->m_nColGap, 8);
    EXPECT_EQ(pm->m_nLastInsert, -1);
    // 400 + 8 over 92 gives 4 columns and 40 to spare, 539 + 5 over 125
    // gives 4 rows.
    pm->LayoutCells();
    // A cell with its gap takes 84 + 8 = 92 by 120 + 5 = 125. The last cell in a row or column
    // needs no gap after it, which is why one gap is added to the area before dividing.
    ASSERT_EQ(pm->CellCount(), 16);
    CellRect first, sixth;
    ASSERT_TRUE(pm->GetCellRect(1, &first));
    // The 40 units left over in a row are split between both sides, hence 20. The rows are not
    // centred: the first starts at the top of the area.
    EXPECT_EQ(first.x, 20);
    EXPECT_EQ(first.y, 65);
    EXPECT_EQ(first.width, 84);
    EXPECT_EQ(first.height, 120);
    ASSERT_TRUE(pm->GetCellRect(6, &sixth));
    // Cells are numbered row by row, so with four columns the sixth is the second cell of the
    // second row.
    EXPECT_EQ(sixth.x, 20 + 92);
    EXPECT_EQ(sixth.y, 65 + 125);
    gui::Rect bounds;
    ASSERT_TRUE(pm->GetCellBounds(16, &bounds));
    // Cell 16 is the fourth in the fourth row. The rectangle holds left, top, right and bottom,
    // here 296, 440, 380 and 560.
    EXPECT_EQ(bounds, (gui::Rect{20 + 3 * 92, 65 + 3 * 125, 20 + 3 * 92 + 84, 65 + 3 * 125 + 120}));
    EXPECT_FALSE(pm->GetCellRect(17, &first));
    EXPECT_FALSE(pm->GetCellBounds(0, &bounds));

    struct Hit {
        gui::Point point;
        int cell;  // 0: none
    };
    // The right and bottom edges are outside: cell 1 starts at x 20 and is 84 wide, so 103 hits
    // and 104 misses. Points in a gap hit nothing, such as x 107 between two columns or y 189
    // between two rows; x 112 and y 190 are the first inside the next cell.
    const Hit hits[] = {
        {{20, 65}, 1},    {{103, 184}, 1},  {{104, 100}, 0},  {{107, 100}, 0}, {{112, 100}, 2},
        {{50, 185}, 0},   {{50, 189}, 0},   {{50, 190}, 5},   {{19, 100}, 0},  {{400, 700}, 0},
        {{360, 550}, 16},
    };
    for (const Hit& hit : hits) {
        int cell = -1;
        EXPECT_EQ(pm->HitTest(hit.point, &cell), hit.cell != 0) << hit.point.x << "," << hit.point.y;
        // The number is compared after a hit only; what a miss leaves in it is not laid down here.
        if (hit.cell != 0) {
            EXPECT_EQ(cell, hit.cell);
        }
    }
    // A cell-sized rectangle at a point less the grab offset.
    pm->m_nOffsetX = 30;
    pm->m_nOffsetY = 40;
    // The offset is where in the cell it was grabbed: 100 - 30 = 70 and 200 - 40 = 160 give the
    // corner, and the cell's 84 by 120 are added to that.
    EXPECT_EQ(pm->CellBoundsAt({100, 200}), (gui::Rect{70, 160, 154, 280}));
    const CellRect at = pm->CellRectAt({100, 200});
    EXPECT_EQ(at.x, 70);
    EXPECT_EQ(at.height, 120);
    // The small icon mode's cells; no area, no cells.
    CBaseItemD::SetIconMetrics(u"small");
    // New metrics take effect on the cells when they are laid out again, so this call has to
    // follow the change.
    pm->LayoutCells();
    ASSERT_TRUE(pm->GetCellRect(1, &first));
    EXPECT_EQ(first.width, 68);
    EXPECT_EQ(first.height, 90);
    // At 60 wide the area cannot hold even one cell of 68, so the grid is empty and every point
    // misses.
    pm->m_rcItems = gui::Rect{0, 0, 60, 500};
    pm->LayoutCells();
    EXPECT_EQ(pm->CellCount(), 0);
    EXPECT_FALSE(pm->HitTest({5, 5}, nullptr));
}

// Checks two separate rules on the same lists: LevelPosition, which returns a place, and
// PlaceByLevel, which inserts. They need not agree.
TEST_F(PageMgr, LevelPositionAndLevelPlacement) {
    // A list of levels ("+" an add tile) and a level → where the new item
    // stands.
    struct Row {
        std::vector<double> levels;  // -2: an add tile
        double level;
        size_t position;  // of the level position
        std::string placed;  // the list after the level placement
    };
    // A marker for the table only. It differs from -1, which one row uses as a real level, and is
    // compared exactly because the same constant is stored.
    constexpr double kAdd = -2;
    // The level position follows the entry with the highest level not above the given one, or is
    // the end if there is none. For levels 5 1 and a new 3 that is 2, behind the 1, while the
    // placement puts the item in front of the 5. With -1 4 and a new 5 the position is again 2,
    // yet the item is placed in front of the -1.
    const Row rows[] = {
        {{}, 5, 0, "50"},
        {{1, 3, 5}, 4, 2, "1 3 50 5"},
        {{1, 3, 5}, 5, 3, "1 3 5 50"},
        {{1, 3, 3, 5}, 3, 3, "1 3 3 50 5"},
        // Equal within 1e-6: the later one.
        {{1, 3.0000005, 3}, 3.0000005, 3, "1 3 3 50"},
        {{1, 3, 3.0000005}, 3.0000005, 3, "1 3 3 50"},
        // The first entry above the level.
        {{5, 1}, 3, 2, "50 5 1"},
        {{1, kAdd, 3}, 2, 1, "1 50 + 3"},
        // Never behind a final add tile.
        {{1, 3, kAdd}, 9, 2, "1 3 50 +"},
        {{kAdd}, 3, 1, "50 +"},
        {{-1, 4}, 5, 2, "50 -1 4"},
        {{2, 4}, 1, 2, "50 2 4"},
    };
    for (const Row& row : rows) {
        ItemList list;
        int id = 1;
        for (double level : row.levels) {
            if (level == kAdd)
                list.push_back(AddTile());
            else
                list.push_back(Shortcut(id++, level));
        }
        // Measured as an index before PlaceByLevel changes the list, since the expected position
        // belongs to the list without the new item.
        const size_t position =
            static_cast<size_t>(std::distance(list.begin(), CPageMgrBaseD::LevelPosition(list, row.level)));
        EXPECT_EQ(position, row.position) << "level " << row.level;
        CPageMgrBaseD::PlaceByLevel(list, Shortcut(50, row.level), row.level);
        std::string text;
        for (const auto& item : list) {
            if (!text.empty()) text += " ";
            if (IsAddTile(item.get()))
                text += "+";
            else if (item->m_nId == 50)
                text += "50";
            else {
                // A stream prints six significant digits by default, so 3.0000005 comes out as
                // "3". That is why the expected text shows two plain threes for entries that are
                // equal within the tolerance.
                std::ostringstream level;
                level << item->m_dLevel;
                text += level.str();
            }
        }
        EXPECT_EQ(text, row.placed) << "level " << row.level;
    }
}

// A catalog's badge is the sum of what its children add. Each row puts one child under test beside
// a shortcut that counts 2.
TEST_F(PageMgr, CatalogBadgesCountTheirChildren) {
    struct Row {
        const char* what;
        std::function<std::unique_ptr<CBaseItemD>()> child;
        int adds;
    };
    auto counted = [this](int count) {
        return [this, count] {
            std::unique_ptr<CBaseItemD> item = Shortcut(1);
            item->m_nNewCount = count;
            return item;
        };
    };
    // The count is 0 unless given, so in most rows stage and status alone decide what the tool
    // adds.
    auto tool = [this](int stage, int status, int count = 0) {
        return [this, stage, status, count] {
            std::unique_ptr<CBaseItemD> item = Tool(1, stage, status);
            item->m_nNewCount = count;
            return item;
        };
    };
    // At stage 1 a tool adds 1 while it is not downloaded, waiting, downloading or failed, and
    // nothing when paused or installed. Its own positive count is ignored, 5 giving 0, but a count
    // of -1 adds 1, as it does for a shortcut.
    const Row rows[] = {
        {"a shortcut's count", counted(7), 7},
        {"a negative count adds 1", counted(-1), 1},
        {"none", counted(0), 0},
        {"a tool not downloaded", tool(1, 1), 1},
        {"waiting", tool(1, 2), 1},
        {"paused", tool(1, 3), 0},
        {"downloading", tool(1, 4), 1},
        {"failed", tool(1, 5), 1},
        {"installed", tool(1, 8), 0},
        {"an upgrade not downloaded", tool(2, 1), 0},
        {"a tool with count -1", tool(3, 8, -1), 1},
        {"a tool's own count otherwise", tool(3, 8, 5), 0},
        {"the add tile", [this] { return std::unique_ptr<CBaseItemD>(AddTile()); }, 0},
    };
    for (const Row& row : rows) {
        std::vector<std::unique_ptr<CBaseItemD>> children;
        children.push_back(row.child());
        // With a fixed 2 from a second child, a badge that took over the last count instead of
        // adding up would show. The add tile that Catalog appends must contribute nothing.
        children.push_back(counted(2)());
        std::unique_ptr<CCatalogItemD> catalog = Catalog(5, std::move(children));
        CPageMgrBaseD::CountCatalogBadge(catalog.get());
        EXPECT_EQ(catalog->m_nNewCount, 2 + row.adds) << row.what;
    }
    // Every top-level catalog of a tab.
    std::unique_ptr<CPageAppMgrD> pm = Tab();
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(counted(3)());
    pm->m_lstItems.push_back(Catalog(5, std::move(children)));
    // The same counting, run by the manager on the catalogs of its own list.
    pm->UpdateCatalogBadges();
    EXPECT_EQ(pm->FindTopItem(5)->m_nNewCount, 3);
}

TEST_F(PageMgr, KeysAndTheCatalogList) {
    std::unique_ptr<CPageAppMgrD> pm = Tab(0, "tab.xml");
    // Stored as GBK bytes; the catalog list below must return it converted, as the title of target
    // 0.
    pm->m_strTabName = "\xB3\xA3\xD3\xC3";  // 常用 in GBK
    // Takes the item over, sets its key and hands it back, so that building and keying fit into
    // one expression.
    auto keyed = [](std::unique_ptr<CBaseItemD> item, const char* key) {
        item->m_strKey = key;
        return item;
    };
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(keyed(Shortcut(2), "child"));
    // A catalog inside a catalog, used to see how deep each operation reaches.
    children.push_back(keyed(Catalog(3, {}, true), "inner"));
    pm->m_lstItems.push_back(keyed(Catalog(5, std::move(children)), "outer"));
    pm->m_lstItems.push_back(keyed(Shortcut(1), "top"));
    pm->m_lstItems.push_back(keyed(Catalog(kGroupCatalog, {}), "oursupport_group_catalog"));
    Fill(*pm, 4, 4, true);

    EXPECT_EQ(pm->FindByKey("top")->m_nId, 1);
    EXPECT_EQ(pm->FindByKey("child")->m_nId, 2);
    EXPECT_EQ(pm->FindByKey("nothing"), nullptr);
    // An empty parent key means the tab's own level, not "anywhere"; FindByKey is the search that
    // also looks at the children of catalogs.
    EXPECT_EQ(pm->FindByKeyUnder("", "top")->m_nId, 1);
    EXPECT_EQ(pm->FindByKeyUnder("", "child"), nullptr) << "without a parent key only the top level";
    EXPECT_EQ(pm->FindByKeyUnder("outer", "child")->m_nId, 2);
    EXPECT_EQ(pm->FindByKeyUnder("outer", "top"), nullptr);
    EXPECT_EQ(pm->FindByKeyUnder("child", "x"), nullptr) << "the parent must be a catalog";
    EXPECT_EQ(pm->FindByKeyUnder("inner", "x"), nullptr);
    EXPECT_TRUE(pm->ContainsKey("child"));
    EXPECT_FALSE(pm->ContainsKey("x"));

    pm->BuildCatalogList();
    const std::vector<CatalogTarget> targets = pm->GetCatalogList();
    // The tab itself comes first under id 0, then catalog 5. The inner catalog 3 is not offered
    // either. The size is asserted because the entries are read by index next.
    ASSERT_EQ(targets.size(), 2u) << "the group catalog is no target";
    EXPECT_EQ(targets[0].first, 0);
    EXPECT_EQ(targets[0].second, u"\x5e38\x7528");
    EXPECT_EQ(targets[1].first, 5);

    // Removed by key: deleted, neither announced nor remembered.
    EXPECT_TRUE(pm->RemoveByKey("child", "outer"));
    // The child is already gone, so a second attempt finds nothing. The next line names an item
    // that exists but not under that parent, and it is left where it is.
    EXPECT_FALSE(pm->RemoveByKey("child", "outer"));
    EXPECT_FALSE(pm->RemoveByKey("top", "outer"));
    EXPECT_TRUE(pm->RemoveByKey("top", ""));
    EXPECT_EQ(Describe(pm->m_lstItems), "C5(C3(+) +) C10(+) 4 +");
    EXPECT_TRUE(pm->GetRemovedIds().empty());

    // The test's builders give add tiles no title. One call has to reach the tab's tile and also
    // the one in catalog 3, which lies two levels down.
    pm->RefreshAddTitles();
    EXPECT_EQ(pm->m_lstItems.back()->m_strTitle, u"Add");
    EXPECT_EQ(AsCatalog(AsCatalog(pm->FindTopItem(5))->m_lstChildren.front().get())->m_lstChildren.back()->m_strTitle,
              u"Add");
}

// This manager has no list of its own and works on the children of whichever catalog it is given.
// The first half runs it without one, the second on a catalog that a tab owns.
TEST_F(PageMgr, TheCatalogBoxManager) {
    CPageChildMgrD child(gui::Rect::FromXYWH(0, 0, 300, 300));
    EXPECT_EQ(child.m_nTabId, 1);
    EXPECT_EQ(child.m_nRowGap, 10);
    EXPECT_EQ(child.m_nColGap, 40);
    EXPECT_TRUE(child.m_rcItems.IsEmpty());
    // No catalog open: null and false everywhere.
    child.LayoutCells();
    // With no catalog there is no list to lay out or count, so this must do nothing, like the
    // calls below that answer false, null or -1.
    child.Repaginate();
    std::unique_ptr<CBaseItemD> item = Shortcut(50);
    EXPECT_FALSE(child.InsertItemAt(item, 1, 1));
    EXPECT_FALSE(child.AddItem(item, 1, 1, false));
    // Two refusals must leave the item with the caller; the same one is inserted further down.
    EXPECT_NE(item, nullptr);
    EXPECT_FALSE(child.RemoveItemAt(1, 1, true));
    EXPECT_FALSE(child.RemoveItem(1, 1, true));
    EXPECT_EQ(child.GetItemAt(1), nullptr);
    EXPECT_EQ(child.FindTopItem(0), nullptr);
    EXPECT_EQ(child.FindItem(0), nullptr);
    EXPECT_EQ(child.GetItemPosition(0), -1);
    EXPECT_EQ(child.GetItemIdAt(1), -1);
    EXPECT_EQ(child.ListBegin(), child.ListEnd());
    EXPECT_EQ(child.PageBegin(), child.PageEnd());
    EXPECT_FALSE(child.HitTest({5, 5}, nullptr));
    EXPECT_FALSE(child.GetCellRect(1, nullptr));
    EXPECT_TRUE(child.GetCatalogList().empty());
    child.UpdateCatalogBadges();

    // A catalog of six children and its add tile on pages of four cells.
    std::unique_ptr<CPageAppMgrD> tab = Tab();
    std::vector<std::unique_ptr<CBaseItemD>> children;
    // The condition is false for 2 alone, which makes child 2 the fixed one.
    for (int id = 1; id <= 6; ++id) children.push_back(Shortcut(id, -1, id > 2 || id == 1));
    // A tool of stage 1 that is not downloaded, the one child that adds to the badge checked
    // below. With the add tile the catalog has eight entries, two full pages.
    children.push_back(Tool(7, 1, 1));
    tab->m_lstItems.push_back(Catalog(5, std::move(children)));
    CCatalogItemD* catalog = AsCatalog(tab->FindTopItem(5));
    // The pointer is borrowed: the catalog stays in the tab's list, so the tab has to outlive its
    // use here.
    child.SetCatalog(catalog, tab.get());
    // Two columns of 84 with one gap of 40, and two rows of 120 with one gap of 10: exactly four
    // cells.
    child.m_rcItems = gui::Rect::FromXYWH(0, 0, 2 * 84 + 40, 2 * 120 + 10);
    child.LayoutCells();
    child.Repaginate();
    ASSERT_EQ(child.CellCount(), 4);
    EXPECT_EQ(Counts(child), "4 4");
    EXPECT_EQ(child.FindTopItem(3)->m_nId, 3);
    child.UpdateCatalogBadges();
    EXPECT_EQ(catalog->m_nNewCount, 1);
    // Inserted past a fixed child; before the add tile without a position.
    EXPECT_TRUE(child.InsertItemAt(item, 1, 2));
    // Position 2 is the fixed child, so 50 goes behind it and m_nLastInsert reports 3, the place
    // it really took.
    EXPECT_EQ(Describe(catalog->m_lstChildren), "1 2 50 3 4 5 6 7 +");
    EXPECT_EQ(child.m_nLastInsert, 3);
    item = Shortcut(51);
    EXPECT_TRUE(child.AddItem(item, 0, 0, false));
    EXPECT_EQ(Describe(catalog->m_lstChildren), "1 2 50 3 4 5 6 7 51 +");
    EXPECT_EQ(catalog->m_lstChildren.back()->m_nParentId, 5);
    item = Shortcut(52);
    // The list has ten entries, so page 3 holds two. Its third position would be the eleventh
    // entry and the twelfth is never reached, so nothing is inserted.
    EXPECT_FALSE(child.InsertItemAt(item, 3, 3)) << "past the list";
    EXPECT_EQ(Counts(child), "4 4 2");
    // Taken out: to the caller, or deleted by the tab.
    std::unique_ptr<CBaseItemD> removed;
    // RemoveItemAt takes the position first and the page second, the reverse of InsertItemAt.
    // Position 1 of page 3 is the ninth entry, 51, which is handed to the caller through the last
    // argument.
    EXPECT_TRUE(child.RemoveItemAt(1, 3, false, &removed));
    EXPECT_EQ(removed->m_nId, 51);
    EXPECT_TRUE(child.RemoveItem(1, 1, false));
    EXPECT_EQ(Describe(catalog->m_lstChildren), "2 50 3 4 5 6 7 +");
    EXPECT_EQ(Counts(child), "4 4");
    // Lets go of the catalog while the tab still exists: the tab is declared after the box manager
    // and so is destroyed first.
    child.SetCatalog(nullptr, nullptr);
    EXPECT_EQ(child.GetItemAt(1), nullptr);
}

// Two listening windows stand for the shell and the main window, and record which removals are
// announced to which of them and in what order.
TEST_F(PageMgr, RemovalsAreAnnouncedToTheShellAndTheMainWindow) {
    // Declared before the windows, so that the runtime folder is set when their processes start
    // and is still there when they end.
    PrivateRuntime runtime;
    ListeningWindow shell, main;
    ASSERT_TRUE(shell.Start("KeldoPageTestShell"));
    ASSERT_TRUE(main.Start("KeldoPageTestMain"));
    // From here on the code under test posts to these two windows, so they must be up and their
    // handles known before the first removal.
    InitResources(shell.Handle(), 7890);
    ResourceD::GetInstance()->SetMainWnd(main.Handle());

    std::unique_ptr<CPageAppMgrD> pm = Tab();
    Grid(*pm, 4, 3);
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(Shortcut(21));
    children.push_back(Shortcut(22));
    pm->m_lstItems.push_back(Catalog(30, std::move(children)));
    Fill(*pm, 1, 3, true);
    // The box's delete command: the children first, then the catalog.
    EXPECT_TRUE(pm->RemoveItemById(30));
    // A removal with notify; one without says nothing.
    EXPECT_TRUE(pm->RemoveItemAt(1, 1, true));
    // Item 1 is gone by now, so position 1 means item 2, and this removal makes no announcement.
    EXPECT_TRUE(pm->RemoveItemAt(1, 1, false));
    EXPECT_EQ(shell.Messages(), (std::vector<std::string>{"post msg=2237 w=21 l=0", "post msg=2237 w=22 l=0",
                                                          "post msg=2237 w=30 l=0", "post msg=2237 w=1 l=0"}));
    // Item 2, removed without notice, is not remembered either. The children of the catalog are,
    // along with the catalog itself.
    EXPECT_EQ(pm->GetRemovedIds(), (std::set<int>{1, 21, 22, 30}));

    // A child removed in the catalog box: the shell and the main window.
    std::vector<std::unique_ptr<CBaseItemD>> more;
    more.push_back(Shortcut(41));
    more.push_back(Shortcut(42));
    pm->m_lstItems.push_front(Catalog(40, std::move(more)));
    CPageChildMgrD child(gui::Rect::FromXYWH(0, 0, 300, 300));
    child.SetCatalog(AsCatalog(pm->FindTopItem(40)), pm.get());
    Grid(child, 2, 2);
    child.Repaginate();
    // Position 2 is child 42, announced; position 1 is then 41, taken out silently.
    EXPECT_TRUE(child.RemoveItemAt(2, 1, true));
    EXPECT_TRUE(child.RemoveItemAt(1, 1, false));
    // Messages returns what arrived since the last call, so the four announcements from before do
    // not show up again.
    EXPECT_EQ(shell.Messages(), std::vector<std::string>{"post msg=2237 w=42 l=0"});
    // The first time this window is read, so it covers the whole test: the tab's own removals sent
    // nothing here, and the catalog box's sent one message with a number of its own.
    EXPECT_EQ(main.Messages(), std::vector<std::string>{"post msg=2326 w=42 l=0"});
}

}  // namespace
