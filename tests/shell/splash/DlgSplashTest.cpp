// The start-up splash with the shell's picture (this program embeds it as
// resource 111): what it shows and where, its bar, its dots, a parked start,
// and the calls between the splash thread, its owner and other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "SplashTestSupport.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Image.h"
#include "platform/gui/Resources.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "utils/ShellMessages.h"

using namespace gui;

namespace {

// The owner: a window of the test's thread that records the splash's
// ready message.
struct OwnerRecord {
    std::atomic<int> ready{0};
    std::atomic<bool> offThread{false};
    std::thread::id thread;
    // Ends the splash from inside the ready message, when set.
    DlgSplash* endFromReady = nullptr;
    bool endedFromReady = false;
};
OwnerRecord* g_owner = nullptr;

int64_t OwnerProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_VELL_SPLASH_READY && g_owner) {
        ++g_owner->ready;
        if (std::this_thread::get_id() != g_owner->thread) g_owner->offThread = true;
        if (g_owner->endFromReady) g_owner->endedFromReady = EndDialog(g_owner->endFromReady->GetHwnd(), 4);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class OwnerWindow {
public:
    explicit OwnerWindow(OwnerRecord& record) {
        record.thread = std::this_thread::get_id();
        g_owner = &record;
        WindowClass cls;
        cls.name = u"KeldoSplashTestOwner";
        cls.proc = &OwnerProc;
        RegisterClass(cls);
        hwnd = CreateWindowEx(0, cls.name, u"splash owner", WS_POPUP, 10, 10, 80, 60, 0, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOWNA);
    }
    ~OwnerWindow() {
        DestroyWindow(hwnd);
        g_owner = nullptr;
    }
    WindowHandle hwnd = 0;
};

std::unique_ptr<Image> ShellPicture() {
    ResourceData res;
    if (!FindResource(nullptr, DlgSplash::kPictureType, DlgSplash::kPictureId, &res)) return nullptr;
    return Image::FromMemory(res.data, res.size);
}

// Points of the picture, in its own pixels, that the screen is compared at.
const Point kPicturePoints[] = {{150, 150}, {20, 20}, {400, 300}, {540, 385}};

bool ShowsPicture(const Image& picture, const Rect& dialog) {
    for (Point p : kPicturePoints) {
        if (!NearColour(guitest::ScreenPixel(dialog.left + p.x, dialog.top + p.y), picture.GetPixel(p.x, p.y) & 0xFFFFFF))
            return false;
    }
    return true;
}

bool ShowsNoPicture(const Image& picture, const Rect& dialog) {
    for (Point p : kPicturePoints) {
        if (NearColour(guitest::ScreenPixel(dialog.left + p.x, dialog.top + p.y), picture.GetPixel(p.x, p.y) & 0xFFFFFF))
            return false;
    }
    return true;
}

class DlgSplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadInstalledFonts();
        picture = ShellPicture();
        ASSERT_TRUE(picture && !picture->IsNull());
    }
    SplashInstallation inst;
    std::unique_ptr<Image> picture;
};

TEST_F(DlgSplashTest, ShowsThePictureWithTheTextAndTheBarBelowItAndTheBarFollowsTheOwner) {
    OwnerRecord record;
    OwnerWindow owner(record);
    ASSERT_TRUE(IsWindowVisible(owner.hwnd));
    DlgSplash splash(owner.hwnd, inst.fun.get());
    SplashThread thread(splash);
    ASSERT_TRUE(guitest::PumpUntil([&] { return record.ready.load() == 1; }, kSplashWaitMs));
    ASSERT_TRUE(WaitSetUp(splash));
    // The ready message ran on the owner's own thread, which the splash hid.
    EXPECT_FALSE(record.offThread.load());
    EXPECT_FALSE(IsWindowVisible(owner.hwnd));

    const WindowHandle h = splash.GetHwnd();
    const Rect d = RectOf(h);
    const Rect text = ItemRect(splash, DlgSplash::kTextId);
    const Rect bar = ItemRect(splash, DlgSplash::kProgressId);
    EXPECT_EQ(d.Width(), picture->Width());
    EXPECT_EQ(text.left, d.left);
    EXPECT_EQ(text.top - d.top, picture->Height());
    EXPECT_GT(text.Height(), 0);
    EXPECT_EQ(bar.left, d.left);
    EXPECT_EQ(bar.top, text.bottom);
    EXPECT_GT(bar.Height(), 0);
    EXPECT_EQ(d.bottom, bar.bottom);
    EXPECT_TRUE(SplashText(splash).StartsWith(inst.Text(u"tray.start.wait.hint") + u"."));
    EXPECT_TRUE(guitest::PumpUntil([&] { return ShowsPicture(*picture, d); }, kSplashWaitMs));

    // The bar starts empty and moves by what the owner adds.
    EXPECT_EQ(BarPos(splash), 0);
    splash.Advance(30);
    EXPECT_EQ(BarPos(splash), 30);
    EXPECT_TRUE(WaitBarDrawn(bar, 0.1, 0.5));
    guitest::SaveScreenshot("splash-shown", d);
    splash.Advance(25);
    EXPECT_EQ(BarPos(splash), 55);
    splash.SetNearlyDone();
    EXPECT_EQ(BarPos(splash), 80);
    splash.Advance(50);
    EXPECT_EQ(BarPos(splash), 100);
    EXPECT_TRUE(guitest::PumpUntil([&] { return NearColour(BarPixel(bar, 0.97), Rgb(kProgressBarColor), 0); },
                                   kSplashWaitMs));

    // The owner's thread ends it: Run gives the result, the dialog is gone.
    EXPECT_TRUE(EndDialog(h, 1));
    ASSERT_TRUE(thread.WaitEnd());
    EXPECT_EQ(thread.Result(), 1);
    EXPECT_EQ(splash.GetHwnd(), 0u);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(record.ready.load(), 1);
    // After the end the owner's calls do nothing.
    splash.Advance(5);
    splash.SetNearlyDone();
}

TEST_F(DlgSplashTest, DotsRunFromOneToSixThenOneAgainAndANewKeyShowsAtTheNextTick) {
    DlgSplash splash(0, inst.fun.get());
    SplashThread thread(splash);
    ASSERT_TRUE(WaitSetUp(splash));
    const StdString base = inst.Text(u"tray.start.wait.hint");
    ASSERT_FALSE(base.IsEmpty());
    std::set<std::u16string> seen;
    auto waitFor = [&](const StdString& wanted) {
        return guitest::PumpUntil(
            [&] {
                StdString now = SplashText(splash);
                seen.insert(now.Str());
                return now == wanted;
            },
            kSplashWaitMs);
    };
    EXPECT_TRUE(waitFor(base + u"......"));
    EXPECT_TRUE(waitFor(base + u"."));
    // Only one to six dots ever.
    for (const std::u16string& s : seen) {
        StdString t(s);
        bool dots = false;
        for (int n = 1; n <= DlgSplash::kMaxDots && !dots; ++n) dots = t == base + StdString(std::u16string(n, u'.'));
        EXPECT_TRUE(dots) << WideToUtf8(t);
    }

    const StdString library = inst.Text(u"tray.library.wait.hint");
    splash.SetWaitTextKey(u"tray.library.wait.hint");
    EXPECT_TRUE(guitest::PumpUntil([&] { return SplashText(splash).StartsWith(library + u"."); }, kSplashWaitMs));
    EXPECT_TRUE(EndDialog(splash.GetHwnd(), 2));
    ASSERT_TRUE(thread.WaitEnd());
    EXPECT_EQ(thread.Result(), 2);
}

TEST_F(DlgSplashTest, AHiddenStartShowsNothingUntilTheShowMessageThenAppearsWhereItWasLaidOut) {
    Rect laidOut;
    {
        DlgSplash shown(0, inst.fun.get());
        SplashThread thread(shown);
        ASSERT_TRUE(WaitSetUp(shown));
        laidOut = RectOf(shown.GetHwnd());
        EXPECT_TRUE(guitest::PumpUntil([&] { return ShowsPicture(*picture, laidOut); }, kSplashWaitMs));
        EndDialog(shown.GetHwnd(), 1);
        ASSERT_TRUE(thread.WaitEnd());
    }
    ASSERT_TRUE(guitest::PumpUntil([&] { return ShowsNoPicture(*picture, laidOut); }, kSplashWaitMs));

    DlgSplash splash(0, inst.fun.get());
    splash.SetHidden();
    SplashThread thread(splash);
    ASSERT_TRUE(WaitSetUp(splash));
    const WindowHandle h = splash.GetHwnd();
    // Parked, and still parked once the dots moved on.
    const StdString first = SplashText(splash);
    ASSERT_TRUE(guitest::PumpUntil([&] { return SplashText(splash) != first; }, kSplashWaitMs));
    EXPECT_EQ(RectOf(h), Rect::FromXYWH(-1000, -1000, 0, 0));
    EXPECT_TRUE(ShowsNoPicture(*picture, laidOut));
    guitest::SaveScreenshot("splash-hidden", laidOut);

    ASSERT_TRUE(PostMessage(h, WM_VELL_SPLASH_SHOW, 0, 0));
    EXPECT_TRUE(guitest::PumpUntil([&] { return RectOf(h) == laidOut; }, kSplashWaitMs));
    EXPECT_TRUE(guitest::PumpUntil([&] { return ShowsPicture(*picture, laidOut); }, kSplashWaitMs));
    guitest::SaveScreenshot("splash-after-show", laidOut);
    EndDialog(h, 1);
    ASSERT_TRUE(thread.WaitEnd());
}

// The owner ends the splash from inside the ready message, while the splash
// thread waits in that send: the end runs there, and Run ends with the
// animation that had just started.
TEST_F(DlgSplashTest, TheOwnerEndsTheSplashFromItsReadyMessage) {
    OwnerRecord record;
    OwnerWindow owner(record);
    DlgSplash splash(owner.hwnd, inst.fun.get());
    record.endFromReady = &splash;
    SplashThread thread(splash);
    ASSERT_TRUE(thread.WaitEnd());
    EXPECT_TRUE(record.endedFromReady);
    EXPECT_EQ(thread.Result(), 4);
    EXPECT_EQ(record.ready.load(), 1);
    EXPECT_EQ(splash.GetHwnd(), 0u);
}

// The owner's thread is busy for longer than a send's usual limit before it
// gets to the ready message (the main dialog may still be starting up): the
// message still arrives, as the server's start hangs on it.
TEST_F(DlgSplashTest, TheReadyMessageWaitsForABusyOwner) {
    OwnerRecord record;
    OwnerWindow owner(record);
    DlgSplash splash(owner.hwnd, inst.fun.get());
    SplashThread thread(splash);
    // Busy, answering nothing, from before the splash shows (it sends right
    // after) until past a send's usual limit. Visibility is read without a
    // call to the splash thread.
    ASSERT_TRUE(Eventually([&] { return splash.GetHwnd() && IsWindowVisible(splash.GetHwnd()); }, kSplashWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(plat::kDefaultSendTimeoutMs + 1000));
    EXPECT_TRUE(guitest::PumpUntil([&] { return record.ready.load() == 1; }, kSplashWaitMs));
    ASSERT_TRUE(WaitSetUp(splash));
    EXPECT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(owner.hwnd); }, kSplashWaitMs));
    EndDialog(splash.GetHwnd(), 1);
    ASSERT_TRUE(thread.WaitEnd());
}

// A thread that is neither the splash's nor its owner's ends it; the
// object goes right after Run, so an animation that outlived the dialog
// would touch freed memory (the sanitizer passes watch this).
TEST_F(DlgSplashTest, AnotherThreadEndsTheSplashAndItsAnimation) {
    for (int round = 0; round < 3; ++round) {
        auto splash = std::make_unique<DlgSplash>(0, inst.fun.get());
        {
            SplashThread thread(*splash);
            ASSERT_TRUE(WaitSetUp(*splash));
            bool ended = false;
            std::thread ender([&] { ended = EndDialog(splash->GetHwnd(), 5 + round); });
            ender.join();
            EXPECT_TRUE(ended);
            ASSERT_TRUE(thread.WaitEnd());
            EXPECT_EQ(thread.Result(), 5 + round);
        }
        splash.reset();
    }
}

TEST_F(DlgSplashTest, TheReadyMessageReachesAnOwnerInAnotherProgram) {
    PipedChild listener;
    ASSERT_TRUE(listener.Start({KELDO_BIN_DIR "/keldomsg", "listen", "--title", "splash owner"}));
    const std::string handle = listener.ReadLine(kSplashWaitMs);
    ASSERT_FALSE(handle.empty());
    DlgSplash splash(static_cast<WindowHandle>(std::stoul(handle)), inst.fun.get());
    SplashThread thread(splash);
    // Before it the listener may print the posts that hide it.
    bool ready = false;
    while (!ready) {
        std::string line = listener.ReadLine(kSplashWaitMs);
        if (line.empty()) break;
        ready = line == "send msg=2032 w=0 l=0";
    }
    EXPECT_TRUE(ready);
    ASSERT_TRUE(WaitSetUp(splash));
    EndDialog(splash.GetHwnd(), 1);
    ASSERT_TRUE(thread.WaitEnd());
}

}  // namespace
