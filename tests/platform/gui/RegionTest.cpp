// Regions: the system's round rectangles and the set operations the paint
// cycle and window shapes use.
#include <gtest/gtest.h>

#include "platform/gui/Region.h"

using namespace gui;

namespace {

TEST(GuiRegion, RoundRectanglesCutTheirCorners) {
    Region r = Region::RoundRect(0, 0, 61, 41, 6, 6);
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 61, 41}));
    struct Probe {
        int x, y;
        bool inside;
    } probes[] = {{0, 0, false}, {60, 0, false}, {0, 40, false}, {60, 40, false}, {1, 0, true},
                  {0, 1, true},  {3, 3, true},   {30, 20, true},  {61, 20, false}, {59, 40, true}};
    for (const Probe& p : probes) EXPECT_EQ(r.Contains(Point{p.x, p.y}), p.inside) << p.x << "," << p.y;
    // No corners: the whole rectangle; an empty one: nothing.
    EXPECT_EQ(Region::RoundRect(0, 0, 10, 10, 0, 0), Region(Rect{0, 0, 10, 10}));
    EXPECT_TRUE(Region::RoundRect(5, 5, 5, 9, 4, 4).IsEmpty());
    // Corners larger than the rectangle give an ellipse.
    Region ellipse = Region::RoundRect(0, 0, 20, 20, 100, 100);
    EXPECT_TRUE(ellipse.Contains(Point{10, 10}));
    EXPECT_FALSE(ellipse.Contains(Point{1, 1}));
}

TEST(GuiRegion, TheSystemsRoundRectRegionLeavesOutTheLastColumnAndRow) {
    Region r = CreateRoundRectRgn(0, 0, 61, 41, 7, 7);
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 60, 40}));
    EXPECT_EQ(r, Region::RoundRect(0, 0, 60, 40, 7, 7));
    // Corners below 2 pixels: the whole rectangle, the last column and row kept.
    EXPECT_EQ(CreateRoundRectRgn(0, 0, 10, 10, 1, 7), Region(Rect{0, 0, 10, 10}));
    // Swapped edges and negative corners are taken as the system takes them.
    EXPECT_EQ(CreateRoundRectRgn(61, 41, 0, 0, -7, -7), r);
    // Corners larger than the rectangle are cut to it.
    EXPECT_EQ(CreateRoundRectRgn(0, 0, 21, 21, 100, 100), Region::RoundRect(0, 0, 20, 20, 21, 21));
}

TEST(GuiRegion, SetOperations) {
    Region r(Rect{0, 0, 10, 10});
    r.Union(Rect{20, 0, 30, 10});
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 30, 10}));
    EXPECT_FALSE(r.Contains(Point{15, 5}));
    r.Subtract(Rect{5, 0, 25, 10});
    EXPECT_TRUE(r.Contains(Point{4, 5}));
    EXPECT_FALSE(r.Contains(Point{5, 5}));
    EXPECT_EQ(r.Rects().size(), 2u);
    r.Intersect(Rect{0, 0, 3, 3});
    EXPECT_EQ(r, Region(Rect{0, 0, 3, 3}));
    r.Offset(10, 10);
    EXPECT_EQ(r.Bounds(), (Rect{10, 10, 13, 13}));
    Region x(Rect{0, 0, 4, 4});
    x.Xor(Region(Rect{2, 0, 6, 4}));
    EXPECT_TRUE(x.Contains(Point{1, 1}));
    EXPECT_FALSE(x.Contains(Point{3, 1}));
    EXPECT_TRUE(x.Contains(Point{5, 1}));
    Region copy = x;
    x.Clear();
    EXPECT_TRUE(x.IsEmpty());
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_TRUE(Region(Rect{3, 3, 3, 9}).IsEmpty());
}

}  // namespace
