// The item box and the desktop window in the test program, on the test's
// Xvfb with real clicks: the page bar for each page count and its place,
// a dot's slide, the page kept through a resize, and what a click on a
// tile opens (a recording xdg-open first in PATH, a recording $BROWSER, the
// 999 ms rule over the tick the test sets, the delete hint of a tile whose
// target is gone, answered by the scripted dialog).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "desktop/DesktopScene.h"
#include "desktop/ListeningWindow.h"
#include "desktop/PageFixture.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using namespace desktoptest;

namespace {

constexpr int kWaitMs = 60000;

// A box of the test program: it paints what the desktop's boxes paint of
// their own (background, tiles, page bar) and takes clicks as the main
// window does (the page bar, else a tile pressed and released in place).
class TestBox : public CCtrlBoxDlgD {
public:
    using CCtrlBoxDlgD::CCtrlBoxDlgD;

protected:
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) override {
        if (message == gui::WM_PAINT) {
            gui::PaintStruct ps;
            if (gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps)) {
                ++m_nPaintCount;
                DrawBackground(*g);
                DrawItems(*g);
                DrawPageBar(*g);
            }
            gui::EndPaint(m_hWnd, &ps);
            *handled = true;
            return 0;
        }
        if (message == gui::WM_LBUTTONUP && (m_drag.item || m_bCapturing)) {
            // A dragged tile is put down, as the boxes do.
            OnBoxLButtonUp();
            *handled = true;
            return 0;
        }
        if (message == gui::WM_LBUTTONUP) {
            const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
            const bool pressedHere = m_bButtonDown && p == m_ptPress;
            m_bButtonDown = false;
            if (!OnPageBarClick(p) && pressedHere) OnItemClick(p);
            *handled = true;
            return 0;
        }
        return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
    }
};

class ItemBoxGui : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The items' icon environment leaves no display; these tests need the harness's.
        m_display.Set(guitest::DisplayName().c_str());
        CBaseItemD::SetIconMetrics(u"small");
        // As the program does at its start.
        ASSERT_TRUE(CCtrlBoxDlgD::RegisterWindowClass());
    }
    void TearDown() override {
        m_box.reset();
        CCtrlBoxDlgD::SetTickForTests(nullptr);
        PageTest::TearDown();
    }

    // A shown box of the size at the screen's top left, over a tab of
    // `items` shortcuts.
    TestBox& ShowBox(int width, int height, int items) {
        m_box.reset();
        m_tab = Tab(1);
        Fill(*m_tab, 1, items, false);
        m_box = std::make_unique<TestBox>(0);
        m_box->InitBox(Root(), gui::Rect::FromXYWH(20, 20, width, height));
        m_box->SetPageMgr(m_tab.get());
        EXPECT_TRUE(m_box->Create(u"test box")) << folder.Log();
        m_box->RelayoutPages();
        gui::ShowWindow(m_box->GetSafeHwnd(), gui::SW_SHOWNA);
        EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(m_box->GetSafeHwnd())); },
                                       kWaitMs));
        return *m_box;
    }
    Scene BoxScene() const { return Scene(m_box->DumpScene()); }
    // A real click at a client point of the box.
    bool ClickBox(gui::Point client) {
        gui::Rect r;
        gui::GetWindowRect(m_box->GetSafeHwnd(), &r);
        return guitest::MoveMouse(r.left + client.x, r.top + client.y) && guitest::Click(1);
    }
    // The dots' page numbers ("1 2 3").
    static std::string DotPages(const Scene& s) {
        std::string pages;
        for (const SceneLine& d : s.All("dot")) pages += (pages.empty() ? "" : " ") + d.Field("page");
        return pages;
    }

    ScopedEnv m_display{"DISPLAY", nullptr};
    std::unique_ptr<CPageAppMgrD> m_tab;
    std::unique_ptr<TestBox> m_box;
};

}  // namespace

TEST_F(ItemBoxGui, ThePageBarOfEachPageCount) {
    // 387 x 600: 5 columns and 4 rows, 20 tiles to a page.
    const struct {
        int pages;
        int dots;
        bool arrows;
    } rows[] = {{1, 0, false}, {2, 2, false}, {3, 3, false}, {5, 3, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pages);
        TestBox& box = ShowBox(387, 600, r.pages * 20);
        ASSERT_EQ(m_tab->CellCount(), 20);
        ASSERT_EQ(m_tab->m_nPageCount, r.pages);
        Scene s = BoxScene();
        EXPECT_EQ(s.Of("pagebar").found, r.pages > 1) << s.Text();
        EXPECT_EQ(static_cast<int>(s.All("dot").size()), r.dots);
        EXPECT_EQ(s.All("arrow").size(), r.arrows ? 2u : 0u) << s.Text();
        if (r.pages == 2) {
            // Two dots centred on the box.
            const std::vector<SceneLine> dots = s.All("dot");
            EXPECT_EQ(dots[0].Rect().right, 387 / 2);
            EXPECT_EQ(dots[1].Rect().left, 387 / 2);
        }
        if (r.pages == 5) {
            const struct {
                int page;
                const char* dots;
            } windows[] = {{1, "1 2 3"}, {3, "2 3 4"}, {5, "3 4 5"}};
            for (const auto& w : windows) {
                m_tab->m_nCurPage = w.page;
                box.UpdatePageBar();
                s = BoxScene();
                EXPECT_EQ(DotPages(s), w.dots) << "page " << w.page;
                EXPECT_EQ(s.Of("arrow", "name", "prev").Field("enabled"), w.page > 1 ? "1" : "0");
                EXPECT_EQ(s.Of("arrow", "name", "next").Field("enabled"), w.page < 5 ? "1" : "0");
            }
            gui::InvalidateRect(box.GetSafeHwnd(), nullptr, false);
            guitest::PumpUntil([&] { return BoxScene().Of("box").Int("paints") > 1; }, kWaitMs);
            guitest::SaveWindowScreenshot("desktop-box-page-bar", gui::GetXWindowId(box.GetSafeHwnd()));
        }
    }
}

TEST_F(ItemBoxGui, TheBarStands78PixelsAboveTheBottomOfANarrowBoxAnd48OfAWideOne) {
    for (const int width : {387, 388}) {
        SCOPED_TRACE(width);
        ShowBox(width, 600, 60);
        const gui::Rect bar = BoxScene().Of("pagebar").Rect();
        EXPECT_EQ(600 - bar.top, width == 387 ? 78 : 48);
    }
}

TEST_F(ItemBoxGui, ADotClickSlidesToItsPage) {
    TestBox& box = ShowBox(387, 600, 60);
    ASSERT_EQ(BoxScene().Of("box").Field("page"), "1");
    const SceneLine third = BoxScene().Of("dot", "page", "3");
    ASSERT_TRUE(third.found);
    ASSERT_TRUE(ClickBox(third.Centre()));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_tab->m_nCurPage == 3; }, kWaitMs)) << BoxScene().Text();
    EXPECT_EQ(BoxScene().Of("dot", "current", "1").Field("page"), "3");
    EXPECT_EQ(BoxScene().Of("tile", "cell", "1").Field("id"), "41");
    guitest::SaveWindowScreenshot("desktop-box-page-3", gui::GetXWindowId(box.GetSafeHwnd()));
}

TEST_F(ItemBoxGui, ATileTakenAwayUnderTheMouseIsNeverTouchedAgain) {
    TestBox& box = ShowBox(387, 600, 10);
    const gui::WindowHandle hwnd = box.GetSafeHwnd();
    auto moveTo = [&](gui::Point p) { gui::SendMessage(hwnd, gui::WM_MOUSEMOVE, 0, gui::MakeLParam(p.x, p.y)); };
    const gui::Point first = BoxScene().Of("tile", "id", "1").Centre();
    moveTo(first);
    ASSERT_EQ(BoxScene().Of("tile", "id", "1").Field("hover"), "1") << BoxScene().Text();
    // Another program's message takes the tile away (the plug-in data of a
    // removed plug-in): in the program the item is freed then; here the
    // test keeps it, so that a touch of it shows.
    std::unique_ptr<CBaseItemD> gone = std::move(m_tab->m_lstItems.front());
    m_tab->m_lstItems.pop_front();
    m_tab->Repaginate();
    box.RelayoutPages();
    for (const gui::Point p : {BoxScene().Of("tile", "id", "2").Centre(), gui::Point{2, 2}}) {
        moveTo(p);
        EXPECT_TRUE(gone->m_bHover) << "the box wrote into a tile its page no longer holds";
    }
    // Pressed on a tile, then taken away before the release.
    const gui::Point third = BoxScene().Of("tile", "id", "3").Centre();
    moveTo(third);
    gui::SendMessage(hwnd, gui::WM_LBUTTONDOWN, gui::MK_LBUTTON, gui::MakeLParam(third.x, third.y));
    ASSERT_EQ(BoxScene().Of("tile", "id", "3").Field("hover"), "1") << BoxScene().Text();
    auto at = std::find_if(m_tab->m_lstItems.begin(), m_tab->m_lstItems.end(),
                           [](const std::unique_ptr<CBaseItemD>& item) { return item->m_nId == 3; });
    ASSERT_NE(at, m_tab->m_lstItems.end());
    std::unique_ptr<CBaseItemD> pressed = std::move(*at);
    m_tab->m_lstItems.erase(at);
    m_tab->Repaginate();
    box.RelayoutPages();
    moveTo(gui::Point{2, 2});
    EXPECT_TRUE(pressed->m_bHover) << "the box wrote into a tile its page no longer holds";
    gui::SendMessage(hwnd, gui::WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(pressed->m_bHover);
}

TEST_F(ItemBoxGui, ADraggedTileTakesItsPlaceOnAnotherPageShownDuringTheDrag) {
    // 200 x 400: 2 x 2 cells; tiles 1-4 on page 1, 5-8 on page 2.
    TestBox& box = ShowBox(200, 400, 8);
    ASSERT_EQ(m_tab->CellCount(), 4);
    const gui::WindowHandle hwnd = box.GetSafeHwnd();
    auto send = [&](uint32_t message, uint64_t flags, gui::Point p) {
        gui::SendMessage(hwnd, message, flags, gui::MakeLParam(p.x, p.y));
    };
    const gui::Point second = BoxScene().Of("tile", "id", "2").Centre();
    send(gui::WM_MOUSEMOVE, 0, second);
    send(gui::WM_LBUTTONDOWN, gui::MK_LBUTTON, second);
    send(gui::WM_MOUSEMOVE, gui::MK_LBUTTON, gui::Point{second.x + 6, second.y + 4});
    ASSERT_EQ(BoxScene().Of("drag").Field("id"), "2") << BoxScene().Text();
    // The page changes under the running drag; over the second tile there.
    box.GoToPage(2);
    Scene scene = BoxScene();
    ASSERT_EQ(scene.Of("box").Int("page"), 2);
    // (Away from the press, which lay at the same place of page 1.)
    const gui::Point sixth{scene.Of("tile", "id", "6").Centre().x - 3, scene.Of("tile", "id", "6").Centre().y + 2};
    send(gui::WM_MOUSEMOVE, gui::MK_LBUTTON, sixth);
    scene = BoxScene();
    EXPECT_EQ(scene.Of("drag").Field("presspage"), "2") << scene.Text();
    // It left page 1 (whose count fell by one, so page 2's places moved
    // up by one) and stands in front of the tile under the mouse.
    EXPECT_EQ(scene.Of("drag").Field("pressed"), "1");
    EXPECT_EQ(scene.Of("tile", "id", "2").Field("cell"), "1");
    EXPECT_EQ(scene.Of("tile", "id", "6").Field("cell"), "2");
    // Over the third tile there: the dragged tile (not its neighbour)
    // trades places with it.
    const gui::Point seventh = scene.Of("tile", "id", "7").Centre();
    send(gui::WM_MOUSEMOVE, gui::MK_LBUTTON, seventh);
    scene = BoxScene();
    EXPECT_EQ(scene.Of("tile", "id", "2").Field("cell"), "3") << scene.Text();
    EXPECT_EQ(scene.Of("tile", "id", "6").Field("cell"), "1");
    EXPECT_EQ(scene.Of("tile", "id", "7").Field("cell"), "2");
    EXPECT_EQ(scene.Of("drag").Field("pressed"), "3");
    // Put down: page 1 closed its gap, page 2 holds the tile.
    send(gui::WM_LBUTTONUP, 0, seventh);
    box.GoToPage(1);
    std::string order;
    for (const auto& item : m_tab->m_lstItems) order += std::to_string(item->m_nId) + " ";
    EXPECT_EQ(order, "1 3 4 5 6 7 2 8 ");
    scene = BoxScene();
    EXPECT_FALSE(scene.Of("tile", "id", "2").found) << scene.Text();
    EXPECT_FALSE(scene.Of("drag").found);
}

TEST_F(ItemBoxGui, AResizeKeepsThePageOfTheFirstVisibleTile) {
    // 200 x 400: 2 x 2 cells; page 3 starts with the ninth tile.
    TestBox& box = ShowBox(200, 400, 20);
    ASSERT_EQ(m_tab->CellCount(), 4);
    m_tab->m_nCurPage = 3;
    const struct {
        int width;
        int height;
        int cells;
        int page;
    } rows[] = {{320, 400, 8, 2}, {250, 480, 9, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cells);
        gui::MoveWindow(box.GetSafeHwnd(), 20, 20, r.width, r.height, true);
        guitest::PumpPending();
        EXPECT_EQ(m_tab->CellCount(), r.cells);
        EXPECT_EQ(m_tab->m_nCurPage, r.page);
        EXPECT_EQ(box.GetWindowRectangle().Width(), r.width);
    }
}

namespace {

// The desktop window itself in the test program, over the installation
// its builder filled, with tiles of the test on its current tab.
class DesktopTiles : public ItemBoxGui {
protected:
    void SetUp() override {
        ItemBoxGui::SetUp();
        ASSERT_TRUE(m_shell.Start("KeldoDesktopTestShell"));
        InitResources(m_shell.Handle(), 7890);
        fs::create_directories(m_bin.Path());
        // xdg-open and the browser record what they are given.
        WriteAll(m_bin.Path() + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + OpenRecord() + "\"\n");
        fs::permissions(m_bin.Path() + "/xdg-open", fs::perms::owner_all);
        m_path.Set((m_bin.Path() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str());
        m_browser.Set(KELDO_SOURCE_DIR "/tests/support/recording-browser");
        m_record.Set(BrowserRecord().c_str());
        plat::SetDesktopDialog(&m_dialog);
        // Two clicks on a tile in a row are two clicks, however fast.
        m_doubleClick = gui::GetDoubleClickTime();
        gui::SetDoubleClickTime(1);
        CCtrlBoxDlgD::SetTickForTests([this] { return m_tick; });
        m_dialogWindow = std::make_unique<CDesktopMainDlg>(0, u"localhost", u"7890", u"");
        ASSERT_TRUE(m_dialogWindow->Create());
        ASSERT_TRUE(gui::SendMessage(m_dialogWindow->GetHWND(), CDesktopMainDlg::kMsgShow, 0, 0) == 0);
        ASSERT_TRUE(guitest::PumpUntil(
            [&] { return guitest::IsShownOnScreen(gui::GetXWindowId(m_dialogWindow->GetHWND())); }, kWaitMs));
    }
    void TearDown() override {
        m_dialogWindow.reset();
        plat::SetDesktopDialog(nullptr);
        gui::SetDoubleClickTime(m_doubleClick);
        ItemBoxGui::TearDown();
    }

    std::string OpenRecord() const { return m_bin.Path() + "/opened.txt"; }
    std::string BrowserRecord() const { return m_bin.Path() + "/browser.txt"; }
    static size_t Lines(const std::string& file) {
        const std::string text = ReadAll(file);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // A file shortcut of the title "Tile <id>".
    std::unique_ptr<CCommonItemD> FileShortcut(int id, const StdString& link, const StdString& url = StdString()) {
        auto item = Shortcut(id);
        item->m_strTitle = SysToWide("Tile " + std::to_string(id));
        item->SetLink(link);
        item->m_strUrl = url;
        item->m_nShortcutType = CBaseItemD::kShortcut;
        item->m_nTargetKind = CBaseItemD::kTargetFile;
        return item;
    }
    // Shortcuts in front of the tab's tiles, drawn on its first page.
    CCommonItemD* AddShortcut(int id, const StdString& link, const StdString& url = StdString()) {
        auto item = FileShortcut(id, link, url);
        CCommonItemD* made = item.get();
        AddInFront(std::move(item));
        return made;
    }
    // A catalog of the children (and its add tile) in front of the tab's tiles.
    CCatalogItemD* AddCatalog(int id, std::vector<std::unique_ptr<CBaseItemD>> children) {
        auto catalog = Catalog(id, std::move(children));
        CCatalogItemD* made = catalog.get();
        AddInFront(std::move(catalog));
        return made;
    }
    void AddInFront(std::unique_ptr<CBaseItemD> item) {
        CPageAppMgrD* page = m_dialogWindow->GetPage(m_dialogWindow->GetCurrentTab());
        page->m_lstItems.push_front(std::move(item));
        m_dialogWindow->RelayoutPages();
        gui::InvalidateRect(m_dialogWindow->GetHWND(), nullptr, false);
    }
    DesktopChildDlg& Child() const { return *m_dialogWindow->GetChildBox(); }
    Scene ChildBoxScene() const { return Scene(Child().DumpScene()); }
    // A click on the catalog's tile; true once its box shows it.
    bool OpenCatalogBox(int id) {
        const SceneLine tile = WindowScene().Of("tile", "id", std::to_string(id));
        gui::Rect r;
        gui::GetWindowRect(m_dialogWindow->GetHWND(), &r);
        const gui::Point c = tile.Centre();
        if (!tile.found || !guitest::MoveMouse(r.left + c.x, r.top + c.y) || !guitest::Click(1)) return false;
        return guitest::PumpUntil(
            [&] {
                return Child().IsBoxVisible() && Child().GetCatalog() && Child().GetCatalog()->m_nId == id &&
                       ChildBoxScene().Of("tile").found;
            },
            kWaitMs);
    }
    // A real click on a tile of the catalog box.
    bool ClickChildTile(int id) {
        const SceneLine tile = ChildBoxScene().Of("tile", "id", std::to_string(id));
        gui::Rect r;
        gui::GetWindowRect(Child().GetSafeHwnd(), &r);
        const gui::Point c = tile.Centre();
        return tile.found && guitest::MoveMouse(r.left + c.x, r.top + c.y) && guitest::Click(1);
    }
    Scene WindowScene() const { return Scene(m_dialogWindow->DumpScene()); }
    bool ClickTile(int id) {
        const SceneLine tile = WindowScene().Of("tile", "id", std::to_string(id));
        if (!tile.found) return false;
        gui::Rect r;
        gui::GetWindowRect(m_dialogWindow->GetHWND(), &r);
        const gui::Point c = tile.Centre();
        if (!guitest::MoveMouse(r.left + c.x, r.top + c.y) || !guitest::Click(1)) return false;
        // Handled at the tick the test set for it.
        return guitest::PumpUntil([&] { return m_dialogWindow->GetLastClickTick() == m_tick; }, kWaitMs);
    }

    ListeningWindow m_shell;
    PrivateRuntime m_runtime;
    TempDir m_bin;
    ScopedEnv m_path{"PATH", nullptr};
    ScopedEnv m_browser{"BROWSER", nullptr};
    ScopedEnv m_record{"KELDO_BROWSER_RECORD", nullptr};
    plat::ScriptedDesktopDialog m_dialog;
    uint32_t m_tick = 100000;
    uint32_t m_doubleClick = 500;
    std::unique_ptr<CDesktopMainDlg> m_dialogWindow;
};

}  // namespace

TEST_F(DesktopTiles, AClickOpensTheTargetOnceIn999Milliseconds) {
    const std::string file = folder.Path("manual.txt");
    WriteAll(file, "a manual");
    AddShortcut(501, SysToWide(file));
    AddShortcut(502, u"http://example.org/guide");
    AddShortcut(504, StdString(), u"http://example.org/only-an-address");
    guitest::SaveWindowScreenshot("desktop-tiles-in-window", gui::GetXWindowId(m_dialogWindow->GetHWND()));

    // A file through xdg-open.
    ASSERT_TRUE(ClickTile(501));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Lines(OpenRecord()) == 1; }, kWaitMs));
    EXPECT_EQ(ReadAll(OpenRecord()), file + "\n");
    // Again within 999 ms: nothing; and that click restarts the interval.
    m_tick += 999;
    ASSERT_TRUE(ClickTile(501));
    m_tick += 998;
    ASSERT_TRUE(ClickTile(501));
    // A web shortcut after 1000 ms: through the browser.
    m_tick += 1000;
    ASSERT_TRUE(ClickTile(502));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Lines(BrowserRecord()) == 1; }, kWaitMs));
    EXPECT_NE(ReadAll(BrowserRecord()).find("example.org%252Fguide"), std::string::npos) << ReadAll(BrowserRecord());
    EXPECT_EQ(Lines(OpenRecord()), 1u) << "the clicks within 999 ms opened nothing:\n" << ReadAll(OpenRecord());
    // An empty link with an address is a web shortcut.
    m_tick += 1000;
    ASSERT_TRUE(ClickTile(504));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Lines(BrowserRecord()) == 2; }, kWaitMs));
    EXPECT_EQ(m_dialogWindow->GetPage(m_dialogWindow->GetCurrentTab())->FindItem(504)->m_nTargetKind,
              CBaseItemD::kTargetWeb);
    EXPECT_TRUE(m_dialog.Boxes().empty());
}

TEST_F(DesktopTiles, AShortcutWhoseTargetIsGoneOffersItsDeletion) {
    AddShortcut(503, SysToWide(folder.Path("gone/manual.pdf")));
    AddShortcut(505, SysToWide(folder.Path("gone/other.pdf")));
    // No: the tile stays, nothing opens.
    m_dialog.PushAnswer(plat::kIdNo);
    ASSERT_TRUE(ClickTile(505));
    ASSERT_TRUE(guitest::PumpUntil([&] { return m_dialog.Boxes().size() == 1; }, kWaitMs));
    EXPECT_TRUE(WindowScene().Of("tile", "id", "505").found);
    // Yes: the tile goes and the shell hears of it.
    m_tick += 1000;
    m_dialog.PushAnswer(plat::kIdYes);
    ASSERT_TRUE(ClickTile(503));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !WindowScene().Of("tile", "id", "503").found; }, kWaitMs));
    const std::vector<plat::ScriptedDesktopDialog::Box> boxes = m_dialog.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text.Str(), u"The target of \"Tile 503\" no longer exists. Do you want to delete the item?");
    EXPECT_EQ(boxes[1].style & plat::kMbTypeMask, plat::kMbYesNo);
    EXPECT_EQ(boxes[1].style & plat::kMbIconMask, plat::kMbIconQuestion);
    const std::vector<std::string> messages = m_shell.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "post msg=2237 w=503 l=0"), messages.end());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "post msg=2237 w=505 l=0"), 0);
    EXPECT_TRUE(ReadAll(OpenRecord()).empty());
}

TEST_F(DesktopTiles, TheCatalogBoxOpensAShortcutOnceInAThousandMilliseconds) {
    fs::create_directories(folder.Path("inside"));
    const std::string first = folder.Path("inside/first.txt"), second = folder.Path("inside/second.txt");
    WriteAll(first, "first");
    WriteAll(second, "second");
    std::vector<std::unique_ptr<CBaseItemD>> children;
    children.push_back(FileShortcut(611, SysToWide(first)));
    children.push_back(FileShortcut(612, SysToWide(second)));
    AddCatalog(610, std::move(children));
    ASSERT_TRUE(OpenCatalogBox(610)) << ChildBoxScene().Text();
    // Opened: the box hides itself and lets the catalog go.
    ASSERT_TRUE(ClickChildTile(611));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Lines(OpenRecord()) == 1 && !Child().IsBoxVisible(); }, kWaitMs));
    EXPECT_EQ(Child().GetCatalog(), nullptr);
    // Opened again within 1000 ms: nothing, and the box stays; that open
    // restarts the interval.
    m_tick += 999;
    ASSERT_TRUE(OpenCatalogBox(610));
    ASSERT_TRUE(ClickChildTile(612));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Child().GetLastOpenTick() == m_tick; }, kWaitMs));
    m_tick += 999;
    ASSERT_TRUE(ClickChildTile(612));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Child().GetLastOpenTick() == m_tick; }, kWaitMs));
    EXPECT_TRUE(Child().IsBoxVisible());
    EXPECT_EQ(Lines(OpenRecord()), 1u);
    // After 1000 ms it opens: the first tile, so that the record shows the
    // refused clicks on the second opened nothing, however late their
    // xdg-open would have written.
    m_tick += 1000;
    ASSERT_TRUE(ClickChildTile(611));
    ASSERT_TRUE(guitest::PumpUntil([&] { return Lines(OpenRecord()) >= 2; }, kWaitMs));
    EXPECT_EQ(ReadAll(OpenRecord()), first + "\n" + first + "\n");
}

TEST_F(DesktopTiles, ToolStoreTilesOfTheCatalogBoxOfferDeletionOrTheirProgramAndKeepTheirBadges) {
    fs::create_directories(folder.Path("tools"));
    const std::string program = folder.Path("tools/chosen-program");
    WriteAll(program, "#!/bin/sh\n");
    std::vector<std::unique_ptr<CBaseItemD>> tools;
    auto gone = Tool(901, 0, 8);
    gone->m_strTitle = u"Gone tool";
    gone->SetLink(SysToWide(folder.Path("tools/gone-program")));
    auto broken = Tool(902, 0, 9);
    broken->m_strTitle = u"Broken tool";
    broken->SetLink(SysToWide(folder.Path("tools/not-found")));
    broken->m_strErrStr = u"not found";
    broken->m_nNewCount = 3;
    CProgressItemD* brokenTool = broken.get();
    tools.push_back(std::move(gone));
    tools.push_back(std::move(broken));
    AddCatalog(DesktopChildDlg::kToolStoreCatalog, std::move(tools));
    // The same broken tool in another catalog: a click clears its badge.
    std::vector<std::unique_ptr<CBaseItemD>> other;
    auto elsewhere = Tool(621, 0, 9);
    elsewhere->m_nNewCount = 2;
    other.push_back(std::move(elsewhere));
    AddCatalog(620, std::move(other));

    ASSERT_TRUE(OpenCatalogBox(DesktopChildDlg::kToolStoreCatalog)) << ChildBoxScene().Text();
    guitest::SaveWindowScreenshot("desktop-child-tool-store", gui::GetXWindowId(Child().GetSafeHwnd()));
    const auto boxCount = [&] { return m_dialog.Boxes().size(); };
    // Status 8 with its program gone: the deletion is offered; Cancel keeps it.
    m_dialog.PushAnswer(plat::kIdCancel);
    ASSERT_TRUE(ClickChildTile(901));
    ASSERT_TRUE(guitest::PumpUntil([&] { return boxCount() == 1; }, kWaitMs));
    plat::ScriptedDesktopDialog::Box box = m_dialog.Boxes().back();
    EXPECT_EQ(box.style & plat::kMbTypeMask, plat::kMbOkCancel);
    EXPECT_EQ(box.style & plat::kMbIconMask, plat::kMbIconWarning);
    EXPECT_NE(box.text.Str().find(u"Gone tool"), std::u16string::npos) << WideToUtf8(box.text);
    EXPECT_TRUE(ChildBoxScene().Of("tile", "id", "901").found);
    // OK deletes it.
    m_dialog.PushAnswer(plat::kIdOk);
    ASSERT_TRUE(ClickChildTile(901));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !ChildBoxScene().Of("tile", "id", "901").found; }, kWaitMs))
        << ChildBoxScene().Text();

    // Status 9: the program is asked for; Cancel changes nothing, and the
    // tool store's badge stays.
    m_dialog.PushAnswer(plat::kIdCancel);
    ASSERT_TRUE(ClickChildTile(902));
    ASSERT_TRUE(guitest::PumpUntil([&] { return boxCount() == 3; }, kWaitMs));
    box = m_dialog.Boxes().back();
    EXPECT_EQ(box.text.Str(), ResourceD::GetInstance()->GetString(u"DesktopDlg.hint.link.error").Str());
    EXPECT_EQ(box.style & plat::kMbTypeMask, plat::kMbOkCancel);
    EXPECT_TRUE(m_dialog.OpenFileRequests().empty());
    EXPECT_EQ(ChildBoxScene().Of("tile", "id", "902").Field("badge"), "3");
    // OK and a chosen program: status 8 with that link, a local file.
    m_dialog.PushAnswer(plat::kIdOk);
    m_dialog.PushOpenFiles({program});
    ASSERT_TRUE(ClickChildTile(902));
    ASSERT_TRUE(guitest::PumpUntil([&] { return brokenTool->m_nStatus == 8; }, kWaitMs));
    EXPECT_EQ(WideToUtf8(brokenTool->GetLink()), program);
    EXPECT_EQ(brokenTool->m_nTargetKind, CBaseItemD::kTargetFile);
    EXPECT_TRUE(brokenTool->m_strErrStr.IsEmpty());
    ASSERT_EQ(m_dialog.OpenFileRequests().size(), 1u);
    ASSERT_EQ(m_dialog.OpenFileRequests()[0].filters.size(), 1u);
    EXPECT_EQ(m_dialog.OpenFileRequests()[0].filters[0].second, "*.*");
    EXPECT_EQ(ChildBoxScene().Of("tile", "id", "902").Field("badge"), "3");
    EXPECT_EQ(boxCount(), 4u);

    // In another catalog the click clears the badge.
    ASSERT_TRUE(OpenCatalogBox(620)) << ChildBoxScene().Text();
    EXPECT_EQ(ChildBoxScene().Of("tile", "id", "621").Field("badge"), "2");
    m_dialog.PushAnswer(plat::kIdCancel);
    ASSERT_TRUE(ClickChildTile(621));
    ASSERT_TRUE(guitest::PumpUntil([&] { return boxCount() == 5; }, kWaitMs));
    ASSERT_TRUE(guitest::PumpUntil([&] { return ChildBoxScene().Of("tile", "id", "621").Field("badge").empty(); }, kWaitMs))
        << ChildBoxScene().Text();
    EXPECT_TRUE(ReadAll(OpenRecord()).empty());
}

TEST_F(DesktopTiles, TheCatalogBoxComesBackOnItsFirstPage) {
    std::vector<std::unique_ptr<CBaseItemD>> children;
    for (int id = 631; id <= 670; ++id) children.push_back(FileShortcut(id, SysToWide(folder.Path("none.txt"))));
    AddCatalog(630, std::move(children));
    ASSERT_TRUE(OpenCatalogBox(630)) << ChildBoxScene().Text();
    ASSERT_GE(ChildBoxScene().Of("box").Int("pages"), 2) << ChildBoxScene().Text();
    Child().GoToPage(2);
    ASSERT_EQ(ChildBoxScene().Of("box").Int("page"), 2);
    // Hidden by the main window, shown again: page 1.
    m_dialogWindow->HideChildBox();
    ASSERT_TRUE(guitest::PumpUntil([&] { return !Child().IsBoxVisible(); }, kWaitMs));
    ASSERT_TRUE(OpenCatalogBox(630));
    EXPECT_EQ(ChildBoxScene().Of("box").Int("page"), 1) << ChildBoxScene().Text();
    EXPECT_EQ(ChildBoxScene().Of("tile", "cell", "1").Field("id"), "631");
}
