// Canvas offscreen: fills, lines, pictures, clips and the alpha veil by
// pixel; text by where its ink lies, never by exact widths.
#include <gtest/gtest.h>

#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/Region.h"
#include "support/ImageFiles.h"

using namespace gui;

namespace {

// Colours are 0xAARRGGBB. All four are fully opaque, so drawing one of them replaces whatever lies
// below, and the tests can compare such pixels exactly.
constexpr Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// The bounding box of the pixels that are not transparent.
Rect Ink(const Canvas& c) {
    // The box starts inside out: left and top at the far edges, right and bottom at 0. The first
    // inked pixel then sets all four sides through min and max.
    Rect r{c.Width(), c.Height(), 0, 0};
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            if (AlphaOf(c.GetPixel(x, y)) == 0) continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            // Right and bottom are exclusive, hence the + 1: a single inked pixel at (3, 1) gives
            // {3, 1, 4, 2}.
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
    }
    // With no ink the box is still inside out. Returning Rect{} instead gives blank canvases one
    // value that callers can compare with.
    return r.IsEmpty() ? Rect{} : r;
}

std::unique_ptr<Font> TestFont(double size = 14) {
    return CreateFontFromStyle(u"Liberation Sans", size, 0);
}

TEST(GuiCanvas, FillsCoverTheirRectangleExactly) {
    Canvas c(20, 10);
    EXPECT_EQ(c.GetPixel(0, 0), 0u);  // transparent black at first
    // RectF takes x, y, width and height, unlike Rect, which takes four edges. This one covers
    // columns 2 to 6 and rows 3 to 6, so the probes at x = 7 and y = 7 lie just outside.
    c.FillRect(RectF(2, 3, 5, 4), kRed);
    struct Probe {
        int x, y;
        Color expected;
    } probes[] = {{2, 3, kRed}, {6, 6, kRed}, {1, 3, 0}, {7, 3, 0}, {2, 2, 0}, {2, 7, 0}};
    for (const Probe& p : probes) EXPECT_EQ(c.GetPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
    // Half-transparent over opaque blends; Clear replaces.
    c.FillRect(RectF(2, 3, 1, 1), 0x800000FF);
    // The source alpha 0x80 is 128/255, about 0.502. Blue becomes 255 * 0.502 = 128, red keeps the
    // remaining 127, and the opaque ground keeps alpha at 255.
    Color mixed = c.GetPixel(2, 3);
    EXPECT_EQ(AlphaOf(mixed), 255);
    EXPECT_NEAR(RedOf(mixed), 127, 2);
    EXPECT_NEAR(BlueOf(mixed), 128, 2);
    c.Clear(kBlue);
    EXPECT_EQ(c.GetPixel(19, 9), kBlue);
    EXPECT_EQ(c.GetPixel(2, 3), kBlue);
}

TEST(GuiCanvas, LinesCoverThePixelRowsOfTheSystem) {
    struct Case {
        float y;
        float width;
        // An odd width is centred on the middle of pixel row y: width 3 at y = 5 spans 5.5 - 1.5
        // to 5.5 + 1.5, which is rows 4, 5 and 6. An even width is centred on the coordinate
        // itself: width 2 at y = 6 spans 5 to 7, which is rows 5 and 6.
        std::vector<int> rows;
    } cases[] = {{5, 1, {5}}, {6, 2, {5, 6}}, {5, 3, {4, 5, 6}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        Canvas c(20, 12);
        c.DrawLine(PointF{0, k.y}, PointF{20, k.y}, k.width, kRed);
        std::vector<int> rows;
        for (int y = 0; y < 12; ++y) {
            // Only full red counts. A one-pixel line smeared by antialiasing over two rows would
            // match neither, leave the list empty and fail the comparison.
            if (c.GetPixel(10, y) == kRed) rows.push_back(y);
        }
        EXPECT_EQ(rows, k.rows);
    }
    Canvas v(10, 10);
    // The same rule for columns: x = 3 with width 1 fills column 3 alone, and both neighbours must
    // stay untouched, not merely faint.
    v.DrawLine(PointF{3, 0}, PointF{3, 10}, 1, kBlue);
    EXPECT_EQ(v.GetPixel(3, 5), kBlue);
    EXPECT_EQ(v.GetPixel(2, 5), 0u);
    EXPECT_EQ(v.GetPixel(4, 5), 0u);
}

TEST(GuiCanvas, PicturesAtNaturalSizeStretchedAndTiled) {
    // 2 x 1: red, blue.
    auto picture = Image::FromMemory(imagefiles::Png(2, 1, {kRed, kBlue}).data(), 0);
    std::string bytes = imagefiles::Png(2, 1, {kRed, kBlue});
    picture = Image::FromMemory(bytes.data(), bytes.size());
    ASSERT_FALSE(picture->IsNull());

    Canvas natural(6, 3);
    // Without a target size one picture pixel fills one canvas pixel, so the 2 x 1 picture covers
    // just (3, 1) and (4, 1).
    natural.DrawImage(*picture, 3, 1);
    EXPECT_EQ(natural.GetPixel(3, 1), kRed);
    EXPECT_EQ(natural.GetPixel(4, 1), kBlue);
    EXPECT_EQ(natural.GetPixel(5, 1), 0u);
    EXPECT_EQ(natural.GetPixel(3, 2), 0u);

    Canvas stretched(8, 2);
    stretched.DrawImage(*picture, RectF(0, 0, 8, 2));
    // The exact match at the outer corners shows that stretching does not fade the border into the
    // transparent surroundings.
    EXPECT_EQ(stretched.GetPixel(0, 0), kRed);
    EXPECT_EQ(stretched.GetPixel(7, 1), kBlue);
    EXPECT_EQ(RedOf(stretched.GetPixel(1, 0)), 255);

    // A source rectangle past the picture repeats it when tiled, keeps the
    // edge when clamped.
    Canvas tiled(4, 1), clamped(4, 1);
    // The source is 4 wide but the picture only 2. Column 2 reads source x = 2, which tiling wraps
    // to 0 (red) and clamping holds at 1 (blue). The rows come out as red, blue, red, blue and
    // red, blue, blue, blue.
    tiled.DrawImage(*picture, RectF(0, 0, 4, 1), RectF(0, 0, 4, 1), ImageWrap::kTile);
    clamped.DrawImage(*picture, RectF(0, 0, 4, 1), RectF(0, 0, 4, 1), ImageWrap::kClamp);
    EXPECT_EQ(tiled.GetPixel(2, 0), kRed);
    EXPECT_EQ(tiled.GetPixel(3, 0), kBlue);
    EXPECT_EQ(clamped.GetPixel(2, 0), kBlue);
    EXPECT_EQ(clamped.GetPixel(3, 0), kBlue);

    // A premultiplied picture is drawn as it is.
    bytes = imagefiles::Png(1, 1, {0x80FF0000});
    auto half = Image::FromMemory(bytes.data(), bytes.size());
    Canvas straight(1, 1);
    straight.DrawImage(*half, 0, 0);
    EXPECT_NEAR(AlphaOf(straight.GetPixel(0, 0)), 128, 1);
    // GetPixel gives the colour without alpha multiplied in: half-transparent red still reads 255,
    // where a premultiplied value would be about 128.
    EXPECT_NEAR(RedOf(straight.GetPixel(0, 0)), 255, 2);
}

TEST(GuiCanvas, ClipsKeepDrawingInsideAndResetToTheBase) {
    Canvas c(10, 10);
    c.SetClip(RectF(2, 2, 3, 3));
    c.FillRect(RectF(0, 0, 10, 10), kRed);
    EXPECT_EQ(c.GetPixel(2, 2), kRed);
    EXPECT_EQ(c.GetPixel(5, 5), 0u);
    // The first clip covers pixels 2 to 4 both ways, and intersecting leaves 3 to 4. Pixel (2, 2)
    // therefore keeps its red while (3, 3) turns blue.
    c.IntersectClip(RectF(3, 3, 10, 10));
    c.FillRect(RectF(0, 0, 10, 10), kBlue);
    EXPECT_EQ(c.GetPixel(2, 2), kRed);
    EXPECT_EQ(c.GetPixel(3, 3), kBlue);
    c.ResetClip();
    // Pixel (9, 9) lay outside both earlier clips, so it can only turn blue if the reset really
    // dropped them.
    c.FillRect(RectF(9, 9, 1, 1), kBlue);
    EXPECT_EQ(c.GetPixel(9, 9), kBlue);
    Region region(Rect{0, 0, 2, 10});
    region.Union(Rect{8, 0, 10, 10});
    c.SetClip(region);
    // Clear obeys the clip too: it reaches columns 0 to 1 and 8 to 9, while (5, 5) in the gap is
    // still transparent, as no earlier fill got there.
    c.Clear(kWhite);
    EXPECT_EQ(c.GetPixel(0, 5), kWhite);
    EXPECT_EQ(c.GetPixel(9, 5), kWhite);
    EXPECT_EQ(c.GetPixel(5, 5), 0u);
}

TEST(GuiCanvas, TheAlphaVeilWhitens) {
    struct Case {
        int alpha;
        int expectedGreen;  // of a red pixel under the veil
    } cases[] = {{100, 0}, {30, 178}, {50, 128}, {0, 255}, {150, 0}, {-5, 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alpha);
        Canvas c(4, 4);
        c.FillRect(RectF(0, 0, 4, 4), kRed);
        c.PaintAlphaVeil(RectF(0, 0, 4, 4), k.alpha);
        Color p = c.GetPixel(1, 1);
        // Red is full in both the ground and the white veil, so no mixture may change it; green
        // and blue start at 0 and must rise together.
        EXPECT_EQ(RedOf(p), 255);
        EXPECT_NEAR(GreenOf(p), k.expectedGreen, 1);
        EXPECT_EQ(GreenOf(p), BlueOf(p));
    }
}

TEST(GuiCanvas, TextMeasuresWithBlanksAndWrapsWithinAWidth) {
    Canvas c(10, 10);
    auto font = TestFont();
    SizeF a = c.MeasureText(u"a", *font);
    SizeF abcd = c.MeasureText(u"abcd", *font);
    SizeF blanks = c.MeasureText(u" a ", *font);
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.height, 0);
    EXPECT_GT(abcd.width, a.width * 2);
    EXPECT_GT(blanks.width, a.width);
    EXPECT_EQ(c.MeasureText(u"", *font).width, 0);
    StdString longText = u"several words that do not fit on one narrow line";
    SizeF one = c.MeasureText(longText, *font);
    SizeF wrapped = c.MeasureText(longText, *font, 60);
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, one.height * 2);
    // Text is text: markup characters are shown, not read.
    EXPECT_GT(c.MeasureText(u"<b>x</b>", *font).width, c.MeasureText(u"x", *font).width * 3);
}

TEST(GuiCanvas, TextInkFollowsTheAlignmentBothWays) {
    auto font = TestFont(16);
    // The box is the whole canvas, so the distance of the ink from the canvas edges shows the
    // alignment directly.
    const RectF box(0, 0, 200, 60);
    struct Case {
        TextAlign h, v;
    } cases[] = {{TextAlign::kNear, TextAlign::kNear},   {TextAlign::kCenter, TextAlign::kCenter},
                 {TextAlign::kFar, TextAlign::kFar},     {TextAlign::kFar, TextAlign::kNear},
                 {TextAlign::kNear, TextAlign::kFar}};
    for (const Case& k : cases) {
        for (bool noWrap : {false, true}) {
            // The trace packs the case into one number: horizontal times 10 plus vertical, with
            // 100 added for noWrap.
            SCOPED_TRACE(static_cast<int>(k.h) * 10 + static_cast<int>(k.v) + (noWrap ? 100 : 0));
            Canvas c(200, 60);
            TextFormat format;
            format.horizontal = k.h;
            format.vertical = k.v;
            format.noWrap = noWrap;
            c.DrawText(u"Hi", *font, kBlack, box, format);
            Rect ink = Ink(c);
            // An empty Rect{} has left and top at 0 and would pass the kNear checks below, so
            // missing ink has to stop the test here.
            ASSERT_FALSE(ink.IsEmpty());
            int cx = (ink.left + ink.right) / 2, cy = (ink.top + ink.bottom) / 2;
            if (k.h == TextAlign::kNear) {
                EXPECT_LT(ink.left, 10);
            }
            if (k.h == TextAlign::kCenter) {
                EXPECT_NEAR(cx, 100, 8);
            }
            if (k.h == TextAlign::kFar) {
                EXPECT_GT(ink.right, 190);
            }
            if (k.v == TextAlign::kNear) {
                EXPECT_LT(ink.top, 12);
            }
            if (k.v == TextAlign::kCenter) {
                EXPECT_NEAR(cy, 30, 8);
            }
            if (k.v == TextAlign::kFar) {
                EXPECT_GT(ink.bottom, 50);
            }
        }
    }
}

TEST(GuiCanvas, WrappingNoWrapAndTheEndEllipsis) {
    auto font = TestFont(14);
    const StdString text = u"one two three four five six seven eight nine ten";
    const RectF narrow(0, 0, 90, 100);
    auto draw = [&](TextFormat format, const RectF& box) {
        // The canvas is wider than the 90-pixel box, so ink that runs past the right edge of the
        // box would show up instead of being cut off by the canvas.
        auto c = std::make_unique<Canvas>(120, 100);
        c->DrawText(text, *font, kBlack, box, format);
        return Ink(*c);
    };
    Canvas measure(1, 1);
    float lineHeight = measure.MeasureText(u"one", *font).height;

    Rect wrapped = draw(TextFormat(), narrow);
    EXPECT_GT(wrapped.Height(), lineHeight * 2);  // several lines
    EXPECT_LE(wrapped.right, 90);

    TextFormat noWrap;
    noWrap.noWrap = true;
    Rect clipped = draw(noWrap, narrow);
    EXPECT_LT(clipped.Height(), lineHeight * 1.5);  // one line, cut at the edge
    // The bound is a little under 90 because the cut may fall in a gap between letters.
    EXPECT_GE(clipped.right, 84);

    TextFormat ellipsis = noWrap;
    ellipsis.endEllipsis = true;
    Rect cut = draw(ellipsis, narrow);
    EXPECT_LT(cut.Height(), lineHeight * 1.5);
    EXPECT_LT(cut.right, clipped.right);  // ends with the ellipsis inside the box

    // Wrapping text with an ellipsis stops at the last line that fits.
    TextFormat wrapEllipsis;
    wrapEllipsis.endEllipsis = true;
    // A height of 2.2 lines has room for two lines but not a third. The ink must end within the
    // box, with one pixel allowed for rounding, yet be taller than a single line.
    Rect twoLines = draw(wrapEllipsis, RectF(0, 0, 90, lineHeight * 2.2f));
    EXPECT_LE(twoLines.bottom, static_cast<int>(lineHeight * 2.2f) + 1);
    EXPECT_GT(twoLines.Height(), lineHeight);
    // Nothing is drawn into an empty rectangle.
    EXPECT_TRUE(draw(TextFormat(), RectF(0, 0, 0, 20)).IsEmpty());

    // A word wider than the box breaks between two characters, with no
    // hyphen added: its first line is the word's start as it stands.
    const float start = measure.MeasureText(u"Downloadin", *font).width;
    ASSERT_LT(start, measure.MeasureText(u"Downloading", *font).width);
    Canvas broken(120, 100), alone(120, 100);
    // The box is one pixel wider than the first ten letters, so the line should break before the
    // final "g".
    broken.DrawText(u"Downloading", *font, kBlack, RectF(0, 0, start + 1, 100));
    alone.DrawText(u"Downloadin", *font, kBlack, RectF(0, 0, 120, 100));
    const Rect firstLine = Ink(alone);
    EXPECT_GT(Ink(broken).Height(), firstLine.Height() * 1.5) << "two lines";
    int right = 0;
    // Only the rows of the first line are scanned, which keeps the second line out of the result.
    // An added hyphen or a different break would move this right edge away from that of
    // "Downloadin" drawn alone.
    for (int y = 0; y < firstLine.bottom; ++y)
        for (int x = 0; x < 120; ++x)
            if (AlphaOf(broken.GetPixel(x, y)) != 0) right = std::max(right, x + 1);
    EXPECT_EQ(right, firstLine.right);
}

TEST(GuiCanvas, PathsOfArcsFillAndStrokeTheirRoundedShape) {
    // A 60 x 12 track with corners of diameter 10, built as the progress
    // bars build it: four quarter arcs, closed.
    GraphicsPath track;
    // The arcs run clockwise from the top right corner, with angles in degrees from the x axis and
    // y pointing down. Each new arc is joined to the last by a straight line: the first ends at
    // (60, 5), the second starts at (60, 7). CloseFigure adds the top side from (5, 0) back to
    // (55, 0).
    track.AddArc(50, 0, 10, 10, 270, 90);
    track.AddArc(50, 2, 10, 10, 0, 90);
    track.AddArc(0, 2, 10, 10, 90, 90);
    track.AddArc(0, 0, 10, 10, 180, 90);
    track.CloseFigure();
    Canvas filled(70, 20);
    filled.FillPath(track, kBlue);
    EXPECT_EQ(Ink(filled), (Rect{0, 0, 60, 12}));
    EXPECT_EQ(filled.GetPixel(30, 6), kBlue);
    EXPECT_EQ(filled.GetPixel(0, 0), 0u) << "a rounded corner";
    EXPECT_EQ(filled.GetPixel(59, 11), 0u);
    EXPECT_EQ(filled.GetPixel(0, 6), kBlue) << "the straight side between the arcs";

    Canvas stroked(70, 20);
    stroked.DrawPath(track, 1, kRed);
    EXPECT_EQ(stroked.GetPixel(30, 0), kRed);
    // The bottom edge lies at y = 12, and a one-pixel stroke there covers row 12, one below the
    // last filled row, 11. This is the same rule as for single lines of odd width.
    EXPECT_EQ(stroked.GetPixel(30, 12), kRed);
    EXPECT_EQ(stroked.GetPixel(30, 6), 0u) << "only the outline";

    // Arcs without area add nothing; an empty path draws nothing.
    GraphicsPath none;
    none.AddArc(5, 5, 0, 10, 0, 90);
    none.AddArc(5, 5, -1, -1, 0, 90);
    EXPECT_TRUE(none.IsEmpty());
    Canvas blank(10, 10);
    blank.FillPath(none, kRed);
    blank.DrawPath(none, 1, kRed);
    EXPECT_EQ(Ink(blank), Rect{});
}

TEST(GuiCanvas, PicturesAtAnOpacityAndThroughTheGreyMatrix) {
    // Opaque red, green, blue and a half-transparent white.
    const std::string bytes = imagefiles::Png(4, 1, {kRed, 0xFF00FF00, kBlue, 0x80FFFFFF});
    auto picture = Image::FromMemory(bytes.data(), bytes.size());
    ASSERT_FALSE(picture->IsNull());
    Canvas grey(4, 1);
    grey.DrawImage(*picture, RectF(0, 0, 4, 1), 1.0f, ImageColors::kGrey);
    const int expected[] = {77, 150, 28};  // 0.3, 0.59, 0.11 of 255
    for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(x);
        const Color c = grey.GetPixel(x, 0);
        EXPECT_EQ(AlphaOf(c), 255);
        EXPECT_NEAR(RedOf(c), expected[x], 1);
        EXPECT_EQ(RedOf(c), GreenOf(c));
        EXPECT_EQ(GreenOf(c), BlueOf(c));
    }
    EXPECT_NEAR(AlphaOf(grey.GetPixel(3, 0)), 128, 1) << "alpha stays";
    // The three grey weights add up to 1, so white stays white: 0.3 + 0.59 + 0.11 of 255 is 255.
    EXPECT_NEAR(RedOf(grey.GetPixel(3, 0)), 255, 2);

    Canvas half(4, 1);
    half.DrawImage(*picture, RectF(0, 0, 4, 1), 0.5f, ImageColors::kAsStored);
    EXPECT_NEAR(AlphaOf(half.GetPixel(0, 0)), 128, 1);
    EXPECT_NEAR(RedOf(half.GetPixel(0, 0)), 255, 2);
    // Opacity multiplies the alpha a pixel already has: 128 * 0.5 = 64 here, 255 * 0.5 = 128 for
    // the opaque red. The colour itself does not darken.
    EXPECT_NEAR(AlphaOf(half.GetPixel(3, 0)), 64, 1);
    Canvas none(4, 1);
    none.DrawImage(*picture, RectF(0, 0, 4, 1), 0.0f, ImageColors::kGrey);
    EXPECT_EQ(Ink(none), Rect{});
    // Over a white ground the grey picture keeps its target rectangle.
    Canvas ground(8, 4);
    ground.Clear(kWhite);
    // The target covers columns 2 to 5 and rows 1 to 2. Pixel (1, 1), just left of it, must stay
    // white, while (2, 1) shows the grey of the red pixel.
    ground.DrawImage(*picture, RectF(2, 1, 4, 2), 1.0f, ImageColors::kGrey);
    EXPECT_EQ(ground.GetPixel(1, 1), kWhite);
    EXPECT_NEAR(RedOf(ground.GetPixel(2, 1)), 77, 1);
}

}  // namespace
