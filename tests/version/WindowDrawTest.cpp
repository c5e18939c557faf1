// The update window without a display: the progress it shows and how often
// it asks for a repaint (on a clock of the test's own), where its parts lie,
// what a paint puts where (the pictures of the program's resources, painted
// on a canvas of the window's size), the error page's texts, and a window
// with a picture missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "platform/gui/Canvas.h"
#include "version/VersionFixture.h"

using namespace versiontest;

namespace {

// A window record without a window: repaints counted, the clock given.
class TestWindow : public DlgMain {
public:
    int redraws = 0;
    std::chrono::steady_clock::time_point now{};
    void Advance(int ms) { now += std::chrono::milliseconds(ms); }

protected:
    void Redraw() override { ++redraws; }
    std::chrono::steady_clock::time_point Now() const override { return now; }
};

struct ProgressCase {
    const char* what;
    int total;
    std::vector<int> steps;
    std::vector<int> shown;  // after each step
};

TEST(VersionWindowProgressTest, TheShownPercentIsRoundedAndNeverAbove100) {
    const ProgressCase cases[] = {
        {"a total of 0 counts as 1", 0, {1}, {100}},
        {"3 steps of a total of 2", 2, {1, 1, 1}, {50, 100, 100}},
        {"thirds round to the nearest", 3, {1, 1, 1}, {33, 67, 100}},
        {"a half rounds up", 8, {1}, {13}},
        {"several steps at once", 4, {3, 2}, {75, 100}},
        {"a step too small to show", 1000, {4, 1}, {0, 1}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w;
        w.AddProgress(c.total, false);
        EXPECT_EQ(w.GetShownPercent(), 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            w.AddProgress(c.steps[i], true);
            EXPECT_EQ(w.GetShownPercent(), c.shown[i]) << "after step " << i;
        }
    }
}

TEST(VersionWindowProgressTest, RepaintsComeAtMostEvery200MsAndAt100Percent) {
    // Many small steps within 200 ms: the new total's repaint, then only the
    // one at 100 %.
    {
        TestWindow w;
        w.AddProgress(100, false);
        EXPECT_EQ(w.redraws, 1);
        for (int i = 0; i < 99; ++i) {
            w.Advance(1);
            w.AddProgress(1, true);
        }
        EXPECT_EQ(w.GetShownPercent(), 99);
        EXPECT_EQ(w.redraws, 1);
        w.AddProgress(1, true);
        EXPECT_EQ(w.redraws, 2);
        // Past 100 % the percent no longer changes: no repaint.
        w.Advance(1000);
        w.AddProgress(1, true);
        EXPECT_EQ(w.redraws, 2);
    }
    // 199 ms after the last repaint is too early, 200 ms is not; a step that
    // leaves the percent as it was asks for nothing, however late.
    {
        TestWindow w;
        w.AddProgress(10, false);
        w.Advance(199);
        w.AddProgress(1, true);
        EXPECT_EQ(w.redraws, 1);
        w.Advance(1);
        w.AddProgress(1, true);
        EXPECT_EQ(w.redraws, 2);
        w.Advance(1);
        w.AddProgress(1, true);
        EXPECT_EQ(w.redraws, 2);
        w.AddProgress(0, true);
        w.Advance(5000);
        w.AddProgress(0, true);
        EXPECT_EQ(w.redraws, 2);
        EXPECT_EQ(w.GetShownPercent(), 30);
    }
}

// 0xRRGGBB of a pixel.
uint32_t Rgb(const gui::Canvas& c, int x, int y) {
    return c.GetPixel(x, y) & 0xFFFFFF;
}

// The rows and columns of the area whose pixels pass the test.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool Empty() const { return top < 0; }
};
Ink FindInk(const gui::Canvas& c, const gui::Rect& area, const std::function<bool(uint32_t)>& is) {
    Ink ink;
    for (int y = std::max(0, area.top); y < std::min(c.Height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(c.Width(), area.right); ++x) {
            if (!is(Rgb(c, x, y))) continue;
            if (ink.Empty()) ink.top = y, ink.left = x, ink.right = x;
            ink.bottom = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}
int R(uint32_t c) { return (c >> 16) & 0xFF; }
int G(uint32_t c) { return (c >> 8) & 0xFF; }
int B(uint32_t c) { return c & 0xFF; }
// The reason's red, and the hint's dark grey, on the white of the page.
bool IsRed(uint32_t c) { return R(c) > 120 && R(c) - G(c) > 60 && R(c) - B(c) > 60; }
bool IsGrey(uint32_t c) {
    return R(c) < 190 && std::abs(R(c) - G(c)) < 20 && std::abs(G(c) - B(c)) < 20;
}
bool IsWhite(uint32_t c) { return c == 0xFFFFFF; }

class VersionWindowDrawTest : public ::testing::Test {
protected:
    VersionWindowDrawTest() { m_inst.Use(m_inst.Root()); }
    ~VersionWindowDrawTest() override {
        GlobalFun::GetInstance()->SetErrorReason(StdString());
        GlobalFun::GetInstance()->SetErrorSuggestion(StdString());
    }

    // The window's parts made as its start makes them, without a window.
    void Make(TestWindow& w, int dropped = 0) {
        if (dropped) w.DropPicture(dropped);
        w.LoadImages();
        w.Layout();
        w.InitFonts();
    }
    std::unique_ptr<gui::Canvas> Paint(const TestWindow& w) {
        auto canvas = std::make_unique<gui::Canvas>(w.GetWindowSize().cx, w.GetWindowSize().cy);
        w.Paint(*canvas);
        return canvas;
    }
    void ShowError(TestWindow& w, const char16_t* reason, const StdString& suggestion) {
        GlobalFun::GetInstance()->SetErrorReason(reason);
        GlobalFun::GetInstance()->SetErrorSuggestion(suggestion);
        w.SetState(kStateError);
    }

    SigningKey m_key;
    Installation m_inst{m_key};
};

TEST_F(VersionWindowDrawTest, ThePartsLieWhereThePicturesPutThem) {
    TestWindow w;
    Make(w);
    EXPECT_EQ(w.GetWindowSize(), (gui::Size{518, 368}));
    EXPECT_EQ(w.GetCloseRect(), (gui::Rect{491, 12, 503, 24}));
    EXPECT_EQ(w.GetDragRect(), (gui::Rect{0, 0, 518, 39}));
    EXPECT_EQ(w.GetTitleRect(), (gui::Rect{15, 0, 491, 39}));
    EXPECT_EQ(w.GetCancelRect(), (gui::Rect{432, 329, 502, 357}));
    EXPECT_EQ(w.GetRetryRect(), (gui::Rect{352, 329, 422, 357}));
    EXPECT_EQ(w.GetHintRect(), (gui::Rect{16, 204, 502, 220}));
    EXPECT_EQ(w.GetProgressRect(), (gui::Rect{16, 230, 502, 257}));
    EXPECT_GT(w.GetHintFontHeight(), 10);
}

TEST_F(VersionWindowDrawTest, APaintShowsTheBandTheTitleTheBarAndItsHeadAndTheBorder) {
    struct Case {
        int percent;
        int headX;  // bar x + 2 + (486 - 4 - 4) * p / 100
    };
    for (const Case& c : {Case{0, 18}, Case{50, 257}, Case{100, 496}}) {
        SCOPED_TRACE(c.percent);
        TestWindow w;
        Make(w);
        w.AddProgress(100, false);
        w.AddProgress(c.percent, true);
        auto canvas = Paint(w);
        const gui::Canvas& p = *canvas;
        // The blue band with the white title in it; the banner below.
        EXPECT_EQ(Rgb(p, 300, 5), 0x1A86CFu);
        const Ink title = FindInk(p, w.GetTitleRect(), IsWhite);
        ASSERT_FALSE(title.Empty());
        EXPECT_GE(title.left, 15);
        EXPECT_GT(title.top, 5);
        EXPECT_LT(title.bottom, 34);
        EXPECT_NE(Rgb(p, 300, 45), 0x1A86CFu);
        // The grey close cross, not yet hot.
        EXPECT_FALSE(FindInk(p, w.GetCloseRect(), [](uint32_t px) { return R(px) > 150 && R(px) < 220; }).Empty());
        // The bar: filled up to the head, empty after it (a pixel row
        // through the bar's middle, away from the percent).
        const int y = 243;
        if (c.percent > 0) {
            EXPECT_GT(B(Rgb(p, 20, y)), 180u) << std::hex << Rgb(p, 20, y);
            EXPECT_LT(R(Rgb(p, 20, y)), 120u);
            // The head's light seam.
            EXPECT_GT(R(Rgb(p, c.headX + 1, y)), R(Rgb(p, c.headX - 4, y)));
        }
        if (c.percent < 100) {
            EXPECT_EQ(Rgb(p, 495, y), 0xEEF0F3u);
        }
        if (c.percent == 0) {
            EXPECT_EQ(Rgb(p, 20, y), 0xEEF0F3u);
        }
        // The percent in orange over the bar.
        EXPECT_FALSE(FindInk(p, w.GetProgressRect(), [](uint32_t px) { return R(px) > 200 && G(px) > 120 && G(px) < 190 && B(px) < 90; })
                         .Empty());
        // The round border: its blue on the last row and column but one,
        // not at the very corner.
        EXPECT_EQ(Rgb(p, 259, 366), 0x0175BAu);
        EXPECT_EQ(Rgb(p, 516, 200), 0x0175BAu);
        EXPECT_NE(Rgb(p, 516, 366), 0x0175BAu);
        // No button outside the error page.
        EXPECT_EQ(Rgb(p, 467, 343), 0xFFFFFFu);
    }
}

TEST_F(VersionWindowDrawTest, TheErrorPageShowsTheButtonsTheHotCloseTheReasonAndTheSuggestion) {
    TestWindow w;
    Make(w);
    const int fh = w.GetHintFontHeight();
    const gui::Rect band = w.GetHintRect();
    const std::u16string longText =
        u"An unexpected error occurred when backuping the current version, and again, and once more to be sure";

    struct Case {
        const char* what;
        const char16_t* reason;
        StdString suggestion;
        bool wideReason;
        int lines;  // of the suggestion
    };
    const Case cases[] = {
        {"both fit: the reason a line above the band, the suggestion in it", u"failed", u"Please try later.", false, 1},
        {"a long reason is cut, two lines above the band", longText.c_str(), u"Please try later.", true, 1},
        {"a wide suggestion wraps from a line above the band, the reason above it", u"failed",
         StdString(longText.c_str()), false, 2},
        {"a suggestion of many lines ends at the band, above the bar", u"failed",
         StdString(u"Please Update these files manually:\r\na/one\r\na/two\r\na/three\r\na/four"), false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int suggestionTop = c.lines == 1 ? band.top : c.lines == 2 ? band.top - fh : band.bottom - c.lines * fh;
        const int reasonTop = std::min(band.top - (c.wideReason ? 2 : 1) * fh, suggestionTop - fh);
        ShowError(w, c.reason, c.suggestion);
        auto canvas = Paint(w);
        const gui::Canvas& p = *canvas;
        const Ink reason = FindInk(p, gui::Rect{band.left, 39, band.right, w.GetProgressRect().top}, IsRed);
        ASSERT_FALSE(reason.Empty());
        // The ink of a line lies inside it.
        EXPECT_GE(reason.top, reasonTop) << "fh " << fh;
        EXPECT_LT(reason.bottom, reasonTop + band.Height()) << "fh " << fh;
        EXPECT_LE(reason.right, band.right);
        const Ink suggestion = FindInk(p, gui::Rect{band.left, 39, band.right, w.GetProgressRect().top}, IsGrey);
        ASSERT_FALSE(suggestion.Empty());
        EXPECT_GE(suggestion.top, suggestionTop);
        EXPECT_LT(suggestion.top, suggestionTop + fh);
        EXPECT_GT(suggestion.bottom, suggestionTop + (c.lines - 1) * fh);
        // Nothing of it below the bar.
        EXPECT_TRUE(FindInk(p, gui::Rect{band.left, w.GetProgressRect().bottom, band.right, w.GetRetryRect().top}, IsGrey)
                        .Empty());
        // The two never share a row.
        EXPECT_LT(reason.bottom, suggestion.top);
    }
    // The long reason ends in the ellipsis at the band's end: its ink runs
    // up to the right edge instead of stopping at a word.
    ShowError(w, longText.c_str(), u"Please try later.");
    {
        auto canvas = Paint(w);
        const Ink reason = FindInk(*canvas, gui::Rect{band.left, 39, band.right, band.top}, IsRed);
        EXPECT_GT(reason.right, band.right - 20);
    }
    // The buttons with their texts, and the hot close cross.
    auto canvas = Paint(w);
    const gui::Canvas& p = *canvas;
    for (const gui::Rect& button : {w.GetRetryRect(), w.GetCancelRect()}) {
        EXPECT_FALSE(FindInk(p, button, [](uint32_t px) { return B(px) > 150 && R(px) < 60; }).Empty());
        EXPECT_NE(Rgb(p, button.left + 3, button.top + 3), 0xFFFFFFu);
    }
    EXPECT_FALSE(FindInk(p, w.GetCloseRect(), IsWhite).Empty());
}

TEST_F(VersionWindowDrawTest, WithAPictureMissingTheWindowKeepsItsSizeAndDrawsWhatIsLoaded) {
    // Without the banner the window keeps the dialog's size: the background
    // stands alone, nothing is laid out on it.
    {
        TestWindow w;
        Make(w, DlgMain::kPictureBanner);
        EXPECT_EQ(w.GetWindowSize(), DlgMain::DialogPixelSize());
        EXPECT_TRUE(w.GetProgressRect().IsEmpty());
        auto canvas = Paint(w);
        EXPECT_EQ(Rgb(*canvas, 300, 5), 0x1A86CFu);
        EXPECT_EQ(Rgb(*canvas, 300, 117), 0xFFFFFFu);
    }
    // Without the bar's head the layout stands and the bar is left out.
    {
        TestWindow w;
        Make(w, DlgMain::kPictureBarHead);
        EXPECT_EQ(w.GetWindowSize(), (gui::Size{518, 368}));
        auto canvas = Paint(w);
        EXPECT_EQ(Rgb(*canvas, 100, 243), 0xFFFFFFu);
        EXPECT_EQ(Rgb(*canvas, 300, 5), 0x1A86CFu);
        EXPECT_FALSE(FindInk(*canvas, w.GetHintRect(), IsGrey).Empty());
    }
}

}  // namespace
