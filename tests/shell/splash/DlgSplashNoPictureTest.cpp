// The start-up splash without a picture: this program has no resource 111,
// and libraries of the test have one that is empty or does not decode. Either way the
// splash takes the default size, paints no picture, and its text and bar
// still work.
#include <gtest/gtest.h>

#include "SplashTestSupport.h"
#include "platform/Module.h"
#include "platform/gui/Resources.h"
#include "support/LogCapture.h"

using namespace gui;

namespace {

struct MissingPictureCase {
    const char* name;
    const char* module;  // the module of the resources; null: the program
    const char* line;    // the Error line of the failed step
};

const MissingPictureCase kCases[] = {
    {"no resource", nullptr, "FindResource function failed. Error number is [2]."},
    {"empty", "libsplashemptypicture.so", "SizeofResource function failed. Error number is [0]."},
    {"does not decode", "libsplashbrokenpicture.so", "OleLoadPicture function failed."},
};

TEST(DlgSplashNoPicture, TheSplashTakesTheDefaultSizeAndPaintsNoPictureWhileTextAndBarWork) {
    LoadInstalledFonts();
    for (const MissingPictureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SplashInstallation inst;
        plat::Module module;
        if (c.module) {
            ASSERT_TRUE(module.Load(KELDO_SPLASH_MODULE_DIR, c.module));
            inst.fun->SetInstanceHandle(GetModuleInstance(module));
        }
        DlgSplash splash(0, inst.fun.get());
        SplashThread thread(splash);
        ASSERT_TRUE(WaitSetUp(splash));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_TRUE(log.Contains("m_pPicture is null. Set default number[m_szHiMetric.cx=14552][m_szHiMetric.cy=10451]."));

        // 14552 x 10451 in 0.01 mm at 96 dots per inch.
        const Rect d = RectOf(splash.GetHwnd());
        const Rect text = ItemRect(splash, DlgSplash::kTextId);
        const Rect bar = ItemRect(splash, DlgSplash::kProgressId);
        EXPECT_EQ(d.Width(), 550);
        EXPECT_EQ(text.top - d.top, 395);
        EXPECT_EQ(bar.top, text.bottom);
        EXPECT_EQ(d.bottom, bar.bottom);
        // Only the dialog's background where the picture would be.
        EXPECT_TRUE(guitest::PumpUntil(
            [&] {
                for (Point p : {Point{5, 5}, Point{150, 150}, Point{275, 200}, Point{545, 390}}) {
                    if (!NearColour(guitest::ScreenPixel(d.left + p.x, d.top + p.y), Rgb(kDialogBackground), 0))
                        return false;
                }
                return true;
            },
            kSplashWaitMs));

        EXPECT_TRUE(SplashText(splash).StartsWith(inst.Text(u"tray.start.wait.hint") + u"."));
        splash.Advance(40);
        EXPECT_EQ(BarPos(splash), 40);
        EXPECT_TRUE(WaitBarDrawn(bar, 0.2, 0.6));
        if (!c.module) guitest::SaveScreenshot("splash-no-picture", d);
        EndDialog(splash.GetHwnd(), 1);
        ASSERT_TRUE(thread.WaitEnd());
    }
}

}  // namespace
