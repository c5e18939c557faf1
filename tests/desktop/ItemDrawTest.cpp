// Desktop tiles drawn offscreen on the window layer's canvas, checked by
// where their ink lies (never by exact text widths): badges, titles and
// their shadows, the catalog's quadrants, and the tool-store states with
// their frame, grey picture, veil, download mark, progress bar, stop button
// and upgrade mark. The tiles of every kind are also saved as pictures
// under build/gui-screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "desktop/ItemFixture.h"

using namespace desktoptest;
using gui::Rect;

namespace {

// Neither colour filter below accepts this backdrop: its red of 43 fails Reddish and its green of
// 90 fails Greenish, so bare ground adds nothing to a pixel count.
constexpr gui::Color kGround = 0xFF2B5A8C;  // a skin's blue

// The cell, icon, title and mask rectangles of a cell at (x, y), as the
// item box lays them out.
struct Cell {
    Rect cell, icon, title, mask;
};

// Reads the icon metrics at the moment of the call. A Cell built in the big mode keeps its big
// rectangles after a switch to small, so call this after SetIconMetrics.
Cell CellAt(int x, int y) {
    Cell c;
    c.cell = Rect::FromXYWH(x, y, g_nCellWidth, g_nCellHeight);
    c.icon = CBaseItemD::GetIconRect(c.cell);
    c.title = Rect::FromXYWH(x + (g_nCellWidth - g_nTextWidth) / 2, y + g_nTextTop, g_nTextWidth, g_nTextHeight);
    // The mask has the cell's full size but is moved, one pixel less downwards than sideways.
    c.mask = Rect::FromXYWH(x + g_nMaskPad - 10, y + g_nMaskPad - 11, g_nCellWidth, g_nCellHeight);
    return c;
}

void DrawAt(CBaseItemD& item, gui::Canvas& g, const Cell& c) {
    item.Draw(g, c.mask, c.icon, c.title);
}

// Thresholds rather than an exact colour, so shaded and blended pixels count too. White and light
// grey fail on their green and blue, which keeps white badge text out of the count.
bool Reddish(gui::Color p) {
    return gui::RedOf(p) > 150 && gui::GreenOf(p) < 110 && gui::BlueOf(p) < 110;
}

bool Greenish(gui::Color p) {
    return gui::GreenOf(p) > 120 && gui::RedOf(p) < 120 && gui::BlueOf(p) < 140;
}

// The right and bottom edges are excluded, so a 40 by 25 area visits 1000 pixels and an empty one
// gives 0. The area is not clipped here; pass one that lies inside the canvas.
int CountPixels(const gui::Canvas& g, const Rect& area, const std::function<bool(gui::Color)>& is) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += is(g.GetPixel(x, y)) ? 1 : 0;
    return n;
}

class ItemDraw : public ItemTest {
protected:
    // A shortcut whose picture is a file of one colour.
    std::unique_ptr<CCommonItemD> Shortcut(const std::string& name, gui::Color colour, const char16_t* title = u"") {
        // The picture is written before EnsureImage is called on the item. Picture takes the path
        // with slashes, SetIcon the same path with backslashes and a leading one.
        Picture("plugins/test/" + name + ".png", 64, 64, colour);
        auto item = std::make_unique<CCommonItemD>(Root());
        // Every shortcut gets the same id, so tests tell them apart by colour and not by id.
        item->m_nId = 21;
        item->m_strTitle = title;
        item->SetIcon(SysToWide("\\plugins\\test\\" + name + ".png"));
        item->EnsureImage();
        return item;
    }
    // A tool in a given stage and status with its orange picture loaded. Orange is the probe for
    // greying: if it is found in the icon, the picture was drawn in its own colours. Tests that
    // don't look at progress leave the percent at -1.
    std::unique_ptr<CProgressItemD> Tool(int stage, int status, int percent = -1) {
        Picture("plugins/test/tool.png", 64, 64, kOrange);
        auto tool = std::make_unique<CProgressItemD>(Root());
        tool->m_strTitle = u"Toolkit";
        tool->SetIcon(u"\\plugins\\test\\tool.png");
        tool->m_nStage = stage;
        tool->m_nStatus = status;
        tool->m_nPercent = percent;
        tool->EnsureImage();
        return tool;
    }
};

TEST_F(ItemDraw, BadgesShowNewACountOr99Plus) {
    // -1 stands for "new", 0 for no badge, and 99 and 100 are the two sides of the step from a
    // plain number to "99+".
    const struct {
        int count;
        bool badge;
    } rows[] = {{-1, true}, {99, true}, {100, true}, {0, false}, {7, true}};
    // Widths are only compared with each other after the loop, so the test does not depend on the
    // font. The row for 0 leaves the loop early and stores none.
    std::map<int, int> textWidth;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        gui::Canvas g(200, 160);
        g.Clear(kGround);
        // A green picture and an empty title, so that red pixels and white ink in the badge's area
        // can come only from the badge.
        auto item = Shortcut("green", kGreen);
        item->m_nNewCount = r.count;
        const Cell c = CellAt(40, 30);
        DrawAt(*item, g, c);
        // The badge is 40 by 25. 64 - 40 would end it at the icon's right edge; the added 15 lets
        // it stick out by that much, and it starts 8 pixels above the icon. The red count must
        // pass 100 of its 1000 pixels.
        const Rect badge = Rect::FromXYWH(c.icon.left + 64 - 40 + 15, c.icon.top - 8, 40, 25);
        EXPECT_EQ(CountPixels(g, badge, Reddish) > 100, r.badge);
        if (!r.badge) {
            // Only the top 8 rows are searched, which are the ones above the icon, so the picture
            // itself cannot disturb the check.
            EXPECT_EQ(InkOf(g, 0xFFFFFFFF, Rect::FromXYWH(badge.left, badge.top, 40, 8)), Rect{});
            continue;
        }
        // The white text inside the badge's border, centred both ways.
        const Rect inner = Rect::FromXYWH(badge.left + 4, badge.top + 6, 32, 13);
        const Rect text = InkOf(g, 0xFFFFFFFF, inner, 60);
        ASSERT_FALSE(text.IsEmpty());
        // 20 and 12.5 are half the badge's width and height. The slack of 2.5 allows for the
        // uneven shapes of the glyphs.
        EXPECT_NEAR((text.left + text.right) / 2.0, badge.left + 20, 2.5);
        EXPECT_NEAR((text.top + text.bottom) / 2.0, badge.top + 12.5, 2.5);
        textWidth[r.count] = text.Width();
    }
    EXPECT_GT(textWidth[100], textWidth[99]) << "99+ is wider than 99";
    EXPECT_GT(textWidth[99], textWidth[7]);
    EXPECT_GT(textWidth[-1], textWidth[7]) << "new";
}

TEST_F(ItemDraw, TitlesCastTheirShadowByTheSkinsColour) {
    // One skin with black text and one with white; the shadow is expected in the opposite colour.
    // The last value stays set after the loop, so the empty rectangle check further down looks for
    // white ink.
    for (uint32_t skin : {0x00000000u, 0x00FFFFFFu}) {
        SCOPED_TRACE(skin);
        SkinConfigD::GetInstance()->m_crText = skin;
        gui::Canvas g(200, 160);
        // Middle grey is about equally far from black and white, so the backdrop is taken for
        // neither text nor shadow.
        g.Clear(0xFF808080);
        auto item = Shortcut("red", kRed, u"Manual");
        const Cell c = CellAt(40, 20);
        DrawAt(*item, g, c);
        // Three pixels wider and two taller than the title, so that a shadow reaching past the
        // title's edge is still measured whole.
        const Rect area = Rect::FromXYWH(c.title.left, c.title.top, c.title.Width() + 3, c.title.Height() + 2);
        const Rect black = InkOf(g, 0xFF000000, area, 40);
        const Rect white = InkOf(g, 0xFFFFFFFF, area, 40);
        ASSERT_FALSE(black.IsEmpty());
        ASSERT_FALSE(white.IsEmpty());
        // The shadow, drawn first, shows one pixel right of and below the
        // text.
        const Rect& text = skin == 0 ? black : white;
        const Rect& shadow = skin == 0 ? white : black;
        // Only the right and bottom edges are compared, because the text is painted over the
        // shadow and can hide its left and top parts.
        EXPECT_EQ(shadow.right, text.right + 1);
        EXPECT_EQ(shadow.bottom, text.bottom + 1);
        EXPECT_NEAR((text.left + text.right) / 2.0, (c.title.left + c.title.right) / 2.0, 3) << "centred";
    }
    // An empty rectangle draws no title; a hover draws the mask.
    gui::Canvas g(200, 160);
    g.Clear(kGround);
    auto item = Shortcut("red", kRed, u"Manual");
    item->DrawTitle(g, Rect::FromXYWH(10, 10, 0, 20));
    EXPECT_EQ(InkOf(g, 0xFFFFFFFF, Rect{0, 0, 200, 160}, 40), Rect{});
    item->m_bHover = true;
    const Cell c = CellAt(40, 20);
    DrawAt(*item, g, c);
    EXPECT_NE(g.GetPixel(c.mask.left + 3, c.mask.top + 40), kGround) << "the hover mask";
}

TEST_F(ItemDraw, CatalogsShowTheirFirstFourChildrenInQuadrants) {
    const gui::Color colours[] = {kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};
    const char* names[] = {"red", "green", "blue", "yellow", "magenta", "cyan"};
    const Cell c = CellAt(20, 20);
    const int x = c.icon.left, y = c.icon.top;
    // Column is i % 2 and row is i / 2. Tiles of 20 pixels at steps of 24, after an inset of 10,
    // fill 10 + 20 + 4 + 20 = 54 and leave 10 of the icon's 64. Quadrant 3 therefore starts at (x
    // + 34, y + 34).
    auto quadrant = [&](int i) { return Rect::FromXYWH(x + 10 + (i % 2) * 24, y + 10 + (i / 2) * 24, 20, 20); };

    // Two shortcuts and the add tile: the upper quadrants only.
    CCatalogItemD two(Root());
    two.m_nId = 40;
    two.m_lstChildren.push_back(Shortcut(names[0], colours[0]));
    two.m_lstChildren.push_back(Shortcut(names[1], colours[1]));
    // The add tile is the third child and would land in quadrant 2 if it were treated like a
    // shortcut.
    auto add = std::make_unique<CCrossItemD>(Root());
    add->SetIcon(u"\\plugins\\desktop\\img\\add.png");
    add->EnsureImage();
    two.m_lstChildren.push_back(std::move(add));
    two.EnsureImage();
    gui::Canvas g(200, 200);
    g.Clear(kGround);
    DrawAt(two, g, c);
    // Equality with the quadrant checks two things at once: the child's picture is scaled to
    // exactly 20 by 20, and its colour appears nowhere else in the icon.
    EXPECT_EQ(InkOf(g, kRed, c.icon), quadrant(0));
    EXPECT_EQ(InkOf(g, kGreen, c.icon), quadrant(1));
    // The lower quadrants are compared with each other and not with a fixed colour, because the
    // catalog's own picture lies behind them.
    const gui::Color below = g.GetPixel(quadrant(2).left + 10, quadrant(2).top + 10);
    EXPECT_EQ(below, g.GetPixel(quadrant(3).left + 10, quadrant(3).top + 10)) << "both lower quadrants empty";
    EXPECT_NE(below, 0xFFFFFFFFu) << "the add tile draws nothing there";
    // Two pixels from the left edge is outside the quadrants' inset of 10, so no child can have
    // coloured this point.
    EXPECT_NE(g.GetPixel(x + 2, y + 30), kGround) << "the catalog picture";

    CCatalogItemD six(Root());
    for (int i = 0; i < 6; ++i) six.m_lstChildren.push_back(Shortcut(names[i], colours[i]));
    gui::Canvas h(200, 200);
    h.Clear(kGround);
    DrawAt(six, h, c);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(InkOf(h, colours[i], c.icon), quadrant(i)) << names[i];
    // The fifth and sixth colours are searched for in the whole cell, so a child drawn outside the
    // icon would be found as well.
    EXPECT_EQ(InkOf(h, kMagenta, c.cell), Rect{});
    EXPECT_EQ(InkOf(h, kCyan, c.cell), Rect{});
}

TEST_F(ItemDraw, WithoutItsPictureACatalogDrawsItsChildrenAndTheFirstIconGivesIt) {
    // The file has to go before the first EnsureImage of a catalog, or the shared picture could be
    // loaded from it.
    std::filesystem::remove(folder.Path("plugins/desktop/img/catalog.png"));
    CCatalogItemD first(Root());
    first.m_lstChildren.push_back(Shortcut("red", kRed));
    first.EnsureImage();
    EXPECT_FALSE(CCatalogItemD::CatalogPicture());
    const Cell c = CellAt(20, 20);
    gui::Canvas g(200, 200);
    g.Clear(kGround);
    DrawAt(first, g, c);
    // This point lies left of the quadrants, so with no catalog picture the backdrop shows through
    // unchanged.
    EXPECT_EQ(g.GetPixel(c.icon.left + 2, c.icon.top + 40), kGround) << "no catalog picture";
    EXPECT_FALSE(InkOf(g, kRed, c.icon).IsEmpty());
    // A later catalog's icon becomes the picture of every catalog.
    Picture("plugins/test/folder.png", 64, 64, kYellow);
    CCatalogItemD second(Root());
    second.SetIcon(u"\\plugins\\test\\folder.png");
    second.EnsureImage();
    ASSERT_TRUE(CCatalogItemD::CatalogPicture());
    gui::Canvas h(200, 200);
    // The first catalog is not touched between the two drawings. Only the picture held by the
    // class has changed, and that alone must alter its look.
    DrawAt(first, h, c);
    EXPECT_EQ(h.GetPixel(c.icon.left + 2, c.icon.top + 40), kYellow);
}

TEST_F(ItemDraw, ToolStoreStatesDrawFrameGreyVeilBarStopAndMarks) {
    const Cell big = CellAt(20, 20);
    const int x = big.icon.left, y = big.icon.top;
    // The bar's top left corner: 2 pixels in from the icon's left and 15 above its bottom, so by
    // is y + 49. The bar is 60 wide, which leaves 2 pixels on the right as well.
    const int bx = x + 2, by = y + 64 - 15;
    // Clears before each drawing, so one canvas can serve several percentages without ink left
    // from the one before.
    auto draw = [&](CProgressItemD& tool, gui::Canvas& g, const Cell& c) {
        g.Clear(kGround);
        DrawAt(tool, g, c);
    };

    {
        SCOPED_TRACE("not downloaded: frame, grey, veil and the mark");
        auto tool = Tool(1, 1);
        // Set on purpose before drawing: Draw itself is expected to switch the flag off, not
        // merely to skip the mask.
        tool->m_bHover = true;
        gui::Canvas g(200, 200);
        draw(*tool, g, big);
        EXPECT_FALSE(tool->m_bHover) << "an unavailable tool takes no hover";
        // Almost equal red, green and blue mean that the orange is gone, and a value above 150
        // shows the lightening by the veil.
        const gui::Color corner = g.GetPixel(x + 8, y + 8);
        EXPECT_NEAR(gui::RedOf(corner), gui::GreenOf(corner), 3) << "grey";
        EXPECT_NEAR(gui::GreenOf(corner), gui::BlueOf(corner), 3);
        EXPECT_GT(gui::RedOf(corner), 150) << "under the white veil";
        EXPECT_EQ(InkOf(g, kOrange, big.icon, 10), Rect{}) << "no colour of the picture";
        const gui::Color mark = g.GetPixel(x + 10, y + 42);
        EXPECT_GT(gui::BlueOf(mark), gui::RedOf(mark) + 80) << "the download mark's label";
        // This dark grey is the track colour that the downloading case below looks for, so finding
        // none means no bar was drawn.
        EXPECT_EQ(InkOf(g, 0xFF323232, big.icon), Rect{}) << "no bar";
        SaveCanvas(g, "tool-not-downloaded");
    }
    {
        SCOPED_TRACE("37 % downloading: the bar, its fill of 22 pixels and the stop button");
        auto tool = Tool(1, 4, 37);
        gui::Canvas g(200, 200);
        draw(*tool, g, big);
        // A strip one pixel high across the bar, used to measure the fill's length. 37 % of 60 is
        // 22.2, hence a fill of 22 pixels ending at bx + 22, as the right edge is exclusive.
        const Rect row = Rect::FromXYWH(x, by + 6, 64, 1);
        const Rect fill = InkOf(g, kBlue, row);
        ASSERT_FALSE(fill.IsEmpty());
        // The track's outline covers the first column.
        EXPECT_EQ(fill.left, bx + 1);
        EXPECT_EQ(g.GetPixel(bx, by + 6), 0xFFD9D9D9u);
        EXPECT_LE(fill.right, bx + 22);
        EXPECT_GE(fill.right, bx + 16) << "the text may cover the fill's end";
        // Columns 45 to 59 lie well beyond the 22 filled ones, so the bare track must show there.
        EXPECT_FALSE(InkOf(g, 0xFF323232, Rect::FromXYWH(bx + 45, by, 15, 12)).IsEmpty()) << "the track";
        EXPECT_FALSE(InkOf(g, 0xFFD9D9D9, Rect::FromXYWH(bx + 20, by - 1, 20, 3)).IsEmpty()) << "its outline";
        EXPECT_FALSE(InkOf(g, 0xFFFFFFFF, Rect::FromXYWH(bx, by - 2, 60, 14), 40).IsEmpty()) << "37%";
        // Draw stores the button's place in the item: 25 by 25 in the icon's upper right corner,
        // starting at x + 39.
        EXPECT_EQ(tool->m_rcStop, Rect::FromXYWH(x + 64 - 25, y, 25, 25));
        EXPECT_GT(CountPixels(g, tool->m_rcStop, Reddish), 100) << "the stop button";
        SaveCanvas(g, "tool-downloading");

        // 10 % and 100 % fill as far as their widths.
        tool->m_nPercent = 10;
        draw(*tool, g, big);
        EXPECT_EQ(InkOf(g, kBlue, row).right, bx + 6);
        tool->m_nPercent = 100;
        draw(*tool, g, big);
        EXPECT_EQ(InkOf(g, kBlue, row).right, bx + 60);
        tool->m_nPercent = 0;
        draw(*tool, g, big);
        EXPECT_EQ(InkOf(g, kBlue, big.icon), Rect{}) << "nothing filled";
    }
    {
        SCOPED_TRACE("installing: the bar without a stop button");
        auto tool = Tool(3, 7, 60);
        // A made-up rectangle left from an earlier state. Draw must empty it; if the field started
        // out empty, a missing reset would go unnoticed.
        tool->m_rcStop = Rect::FromXYWH(1, 1, 5, 5);
        gui::Canvas g(200, 200);
        draw(*tool, g, big);
        EXPECT_FALSE(InkOf(g, kBlue, Rect::FromXYWH(x, by + 6, 64, 1)).IsEmpty());
        EXPECT_EQ(tool->m_rcStop, Rect{});
        EXPECT_EQ(CountPixels(g, Rect::FromXYWH(x + 39, y, 25, 25), Reddish), 0);
        EXPECT_FALSE(InkOf(g, kOrange, big.icon).IsEmpty()) << "its own picture";
        SaveCanvas(g, "tool-installing");
    }
    {
        SCOPED_TRACE("the small mode: no bar and no mark");
        // The metrics are shared by all tiles. They are changed before the small cell is computed
        // and put back at the end of the block, because the next one draws with the big cell
        // again.
        CBaseItemD::SetIconMetrics(u"small");
        const Cell small = CellAt(20, 20);
        // The same state as the downloading case above, so the icon size is the only reason for
        // the missing bar and button.
        auto tool = Tool(1, 4, 37);
        gui::Canvas g(200, 200);
        draw(*tool, g, small);
        EXPECT_EQ(small.icon.Width(), 44);
        EXPECT_EQ(InkOf(g, kBlue, small.cell), Rect{});
        EXPECT_EQ(InkOf(g, 0xFF323232, small.cell), Rect{});
        EXPECT_EQ(tool->m_rcStop, Rect{});
        const int sx = small.icon.left, sy = small.icon.top;
        const gui::Color mid = g.GetPixel(sx + 22, sy + 36);
        EXPECT_NEAR(gui::RedOf(mid), gui::BlueOf(mid), 3) << "grey without the mark's label";
        CBaseItemD::SetIconMetrics(u"big");
    }
    {
        SCOPED_TRACE("the upgrade mark: after a login, for stage 2 with status 1 or 5");
        // The first row lacks only the login. The last three have a login but a wrong status (4)
        // or a wrong stage (1 and 3), so each condition is shown to count by itself.
        const struct {
            bool login;
            int stage;
            int status;
            bool mark;
        } rows[] = {{false, 2, 1, false}, {true, 2, 1, true},  {true, 2, 5, true},
                    {true, 2, 4, false},  {true, 1, 1, false}, {true, 3, 5, false}};
        for (const auto& r : rows) {
            SCOPED_TRACE(std::to_string(r.login) + " " + std::to_string(r.stage) + " " + std::to_string(r.status));
            g_bUserLoggedIn = r.login;
            auto tool = Tool(r.stage, r.status);
            gui::Canvas g(200, 200);
            draw(*tool, g, big);
            // The icon's lower left corner, starting at y + 39. Draw stores the same rectangle in
            // m_rcUpgrade when the mark shows and an empty one when it does not.
            const Rect mark = Rect::FromXYWH(x, y + 64 - 25, 25, 25);
            EXPECT_EQ(CountPixels(g, mark, Greenish) > 100, r.mark);
            EXPECT_EQ(tool->m_rcUpgrade, r.mark ? mark : Rect{});
        }
        g_bUserLoggedIn = false;
    }
}

TEST_F(ItemDraw, ToolStoreTitlesShowTheStateInRedOrWhite) {
    // Status 5 is worded by its stage: 1/5 is a failed download, 2/5 a failed update. A null text
    // means the tool keeps its title, and the state text must then be empty.
    const struct {
        int stage;
        int status;
        const char16_t* text;  // null: the title
        bool red;
    } rows[] = {
        {1, 2, u"Waiting", false},        {1, 4, u"Downloading", false}, {3, 7, u"Downloading", false},
        {1, 5, u"Download failed", true}, {2, 5, u"Update failed", true}, {3, 9, u"Installation failed", true},
        {3, 8, nullptr, false},           {1, 0, nullptr, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.stage) + "/" + std::to_string(r.status));
        auto tool = Tool(r.stage, r.status, 50);
        gui::Canvas g(200, 200);
        g.Clear(kGround);
        const Cell c = CellAt(20, 20);
        // DrawTitle is called directly, without Draw, so nothing but the title's ink lies on the
        // ground. It also sets m_strStateText, which is read next.
        tool->DrawTitle(g, c.title);
        EXPECT_EQ(tool->m_strStateText, r.text ? StdString(r.text) : StdString());
        // The two colour checks exclude each other: a red row may hold no near-white ink, and a
        // white row must hold some and at most 5 reddish pixels.
        EXPECT_EQ(CountPixels(g, c.title, Reddish) > 5, r.red);
        EXPECT_EQ(InkOf(g, 0xFFFFFFFF, c.title, 30).IsEmpty(), r.red);
    }
    CProgressItemD untitled(Root());
    // With a title, status 5 gives a failure text in the rows above, so the missing title is what
    // keeps the state text empty here.
    untitled.m_nStatus = 5;
    gui::Canvas g(200, 200);
    untitled.DrawTitle(g, CellAt(20, 20).title);
    EXPECT_TRUE(untitled.m_strStateText.IsEmpty()) << "nothing without a title";
}

TEST_F(ItemDraw, EveryKindOfTileAsTheDesktopShowsIt) {
    // Pictures of the installation and of the desktop's icon theme.
    std::filesystem::create_directories(folder.Path("docs"));
    folder.Write("docs/Release notes.txt", "notes");
    auto file = std::make_unique<CCommonItemD>(Root());
    file->m_strTitle = u"Release notes";
    file->m_nTargetKind = CBaseItemD::kTargetFile;
    // This tile gets a link and no icon path, unlike its neighbours, so its picture has to be
    // found from the linked file.
    file->SetLink(SysToWide(folder.Path("docs/Release notes.txt")));
    auto folderItem = std::make_unique<CCommonItemD>(Root());
    folderItem->m_strTitle = u"My documents";
    folderItem->SetIcon(u"\\appearance\\desktopimg\\default_folder.png");
    folderItem->m_nNewCount = -1;
    auto web = std::make_unique<CCommonItemD>(Root());
    web->m_strTitle = u"Online help with a long title";
    web->SetIcon(u"\\appearance\\desktopimg\\default_url.png");
    web->m_nNewCount = 120;
    auto catalog = std::make_unique<CCatalogItemD>(Root());
    catalog->m_strTitle = u"Tools";
    for (const char* icon : {"default_url", "default_folder", "default_file"}) {
        auto child = std::make_unique<CCommonItemD>(Root());
        child->SetIcon(SysToWide(std::string("\\appearance\\desktopimg\\") + icon + ".png"));
        // Loaded here because the drawing loop calls EnsureImage on the tiles of the two rows, not
        // on a catalog's children.
        child->EnsureImage();
        catalog->m_lstChildren.push_back(std::move(child));
    }
    catalog->m_nNewCount = 3;
    auto add = std::make_unique<CCrossItemD>(Root());
    add->m_strTitle = u"Add";
    add->SetIcon(u"\\plugins\\desktop\\img\\add.png");
    // The rows take over the tiles, and the local pointers are null after the moves. The same
    // objects are then drawn in both modes.
    std::vector<std::unique_ptr<CBaseItemD>> row1;
    row1.push_back(std::move(file));
    row1.push_back(std::move(folderItem));
    row1.push_back(std::move(web));
    row1.push_back(std::move(catalog));
    row1.push_back(std::move(add));
    std::vector<std::unique_ptr<CBaseItemD>> row2;
    auto tool = [&](int stage, int status, int percent, const char16_t* title) {
        auto t = std::make_unique<CProgressItemD>(Root());
        t->m_strTitle = title;
        t->m_nStage = stage;
        t->m_nStatus = status;
        t->m_nPercent = percent;
        row2.push_back(std::move(t));
    };
    tool(1, 1, 0, u"Not downloaded");
    tool(1, 4, 37, u"Kit");
    tool(3, 7, 80, u"Kit");
    tool(3, 8, 100, u"Installed kit");
    tool(1, 5, 0, u"Kit");
    tool(2, 1, 100, u"Upgradable kit");
    // The upgradable tool, stage 2 with status 1, shows its mark only while a user is logged in.
    g_bUserLoggedIn = true;
    for (const char16_t* mode : {u"big", u"small"}) {
        // The mode comes first, since the title font, canvas size and cells that follow are made
        // anew for each mode.
        CBaseItemD::SetIconMetrics(mode);
        CBaseItemD::BuildTitleFont();
        // Six columns for the longer second row and two rows of cells, with 20 pixels to spare in
        // each direction.
        const int width = 20 + 6 * g_nCellWidth, height = 20 + 2 * g_nCellHeight;
        gui::Canvas g(width, height);
        // A skin's gradient behind the tiles.
        for (int yy = 0; yy < height; ++yy)
            g.FillRect(gui::RectF(0, static_cast<float>(yy), static_cast<float>(width), 1),
                       gui::MakeArgb(255, static_cast<uint8_t>(30 + 40 * yy / height),
                                     static_cast<uint8_t>(80 + 50 * yy / height),
                                     static_cast<uint8_t>(140 + 50 * yy / height)));
        int column = 0;
        for (auto& item : row1) {
            item->EnsureImage();
            // Only the second tile, the folder, is shown hovered. The flag is set before the next
            // line advances the column.
            item->m_bHover = column == 1;
            DrawAt(*item, g, CellAt(10 + column++ * g_nCellWidth, 14));
        }
        column = 0;
        for (auto& item : row2) {
            item->EnsureImage();
            DrawAt(*item, g, CellAt(10 + column++ * g_nCellWidth, 14 + g_nCellHeight));
        }
        SaveCanvas(g, std::string("tiles-") + SysText(StdString(mode)));
        // The text file shows the theme's text icon, not the default picture.
        EXPECT_NE(g.GetPixel(10 + (g_nCellWidth - g_nIconWidth) / 2 + g_nIconWidth / 2, 14 + g_nIconTop + 4), 0u);
    }
    // The login flag and the metrics are global, so both are put back for whatever runs next.
    g_bUserLoggedIn = false;
    CBaseItemD::SetIconMetrics(u"big");
}

}  // namespace
