// Dialogs under Xvfb: templates laid out from dialog units with the real
// font, modal loops and their results, the dialog procedure's answers,
// dialog keys and F1 through real key presses, the two standard controls,
// the dialog class copied under another name, and round corners.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "GuiDialogTemplates.h"
#include "platform/ChildProcess.h"
#include "platform/WindowMessage.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "support/GuiHarness.h"

using namespace gui;

namespace {

// The tests build dialogs from the shared templates and check geometry, message answers, modal
// results and the pixels that reach the X server. A test that needs a font or a dialog loads the
// installed fonts first, because dialog units are measured from the font. Modal tests are driven
// from inside: a Recorder's hook posts itself a message in WM_INITDIALOG, and the modal loop then
// delivers it as the cue to act. Pixel tests pump messages so that painting happens, flush the
// display, and only then read the window or the screen.
uint32_t Rgb(Color c) {
    return c & 0xFFFFFF;
}

Rect ClientRect(WindowHandle h) {
    Rect r;
    GetClientRect(h, &r);
    return r;
}

Rect ScreenRect(WindowHandle h) {
    Rect r;
    GetWindowRect(h, &r);
    return r;
}

// A modeless dialog of the template, shown.
WindowHandle ShowDialog(DialogTemplate t) {
    // The template is taken by value, so adding WS_VISIBLE leaves the caller's copy as it was.
    t.style |= WS_VISIBLE;
    return CreateDialogParam(GetProgramInstance(), t, 0, &PlainDialogProc, 0);
}

// The control's rectangle in its dialog's client area.
Rect ChildRect(WindowHandle dialog, int id) {
    Rect r = ScreenRect(GetDlgItem(dialog, id));
    // The dialog's client origin, converted to screen coordinates, is subtracted from the
    // control's screen rectangle. A frame around the dialog would therefore not shift the result.
    Point o{0, 0};
    ClientToScreen(dialog, &o);
    return r.Offset(-o.x, -o.y);
}

TEST(GuiDialog, BaseUnitsComeFromTheDialogsOwnFont) {
    LoadInstalledFonts();
    std::unique_ptr<Font> font = CreateDialogFont(SplashTemplate());
    EXPECT_EQ(font->ResolvedFamily(), StdString(u"Liberation Sans"));
    // 8 * 96 / 72 is 10.67, which becomes a whole 11 pixels.
    EXPECT_DOUBLE_EQ(font->PixelSize(), 11.0);  // 8 points at 96 dots per inch
    // Liberation Sans at 11 pixels: the alphabet is 322 pixels wide (6 per
    // character as the system rounds it), ascent 10 and descent 2.
    EXPECT_EQ(GetDialogBaseUnits(*font), (Size{6, 12}));
    // Another font, other units: nothing is fixed at the usual 6 x 12.
    DialogTemplate large = SplashTemplate();
    // Only the point size differs from the first template, so larger units can come from nothing
    // but the font.
    large.pointSize = 16;
    Size big = GetDialogBaseUnits(*CreateDialogFont(large));
    EXPECT_GT(big.cx, 6);
    EXPECT_GT(big.cy, 12);
    // Without DS_SETFONT the 8-point "MS Shell Dlg" all the same.
    DialogTemplate plain = SplashTemplate();
    plain.style &= ~DS_SETFONT;
    // With DS_SETFONT cleared the 16 has no effect: the units stay those of the 8-point font.
    plain.pointSize = 16;
    EXPECT_EQ(GetDialogBaseUnits(*CreateDialogFont(plain)), (Size{6, 12}));
}

TEST(GuiDialog, ATemplateIsLaidOutInPixelsFromItsDialogUnits) {
    LoadInstalledFonts();
    RegisterMainDialogClass();
    // The expected client size is units times base over 4 across and over 8 down, with halves
    // rounded up. 367 * 6 / 4 is 550.5 and gives 551; 261 * 12 / 8 is 391.5 and gives 392; 291 *
    // 12 / 8 is 436.5 and gives 437. Truncating would lose a pixel in each of these.
    struct Case {
        const char* name;
        DialogTemplate dialog;
        Size client;
    } cases[] = {
        {"1300", SplashTemplate(), Size{551, 392}},  // 367 x 261 units
        {"1800", MainTemplate(), Size{783, 437}},    // 522 x 291 units
    };
    MonitorInfo mon;
    ASSERT_TRUE(GetMonitorInfoFromPoint(Point{0, 0}, MONITOR_DEFAULTTOPRIMARY, &mon));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle h = CreateDialogParam(GetProgramInstance(), c.dialog, 0, &PlainDialogProc, 0);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(ClientRect(h), (Rect{0, 0, c.client.cx, c.client.cy}));
        // DS_CENTER: the middle of the work area.
        Rect r = ScreenRect(h);
        // The client size stands in for the window size here, which holds because these styles
        // give the dialog no caption or border.
        EXPECT_EQ(r.left, mon.work.left + (mon.work.Width() - c.client.cx) / 2);
        EXPECT_EQ(r.top, mon.work.top + (mon.work.Height() - c.client.cy) / 2);
        // No WS_VISIBLE: made hidden, also on the X server.
        EXPECT_FALSE(IsWindowVisible(h));
        // Requests still buffered on the client side would make the check on the X server
        // meaningless, so they are sent first.
        FlushDisplay();
        EXPECT_FALSE(guitest::IsShownOnScreen(GetXWindowId(h)));
        // A template that names no class gets the standard dialog class; one that names a class
        // keeps it.
        EXPECT_EQ(GetClassName(h), c.dialog.className.IsEmpty() ? StdString(kDialogClassName) : c.dialog.className);
        DestroyWindow(h);
    }
    // The controls of 1300, from their units: the text at (13, 238) 354 x 8,
    // the bar at (0, 250) 367 x 11.
    WindowHandle h = CreateDialogParam(GetProgramInstance(), SplashTemplate(), 0, &PlainDialogProc, 0);
    ASSERT_NE(h, 0u);
    // Position and size are each converted on their own: 13 * 6 / 4 is 19.5 and gives 20, 238 * 12
    // / 8 is 357, 354 * 6 / 4 is 531 and 8 * 12 / 8 is 12. For the bar, 11 * 12 / 8 is 16.5 and
    // gives 17.
    EXPECT_EQ(ChildRect(h, 1301), Rect::FromXYWH(20, 357, 531, 12));
    EXPECT_EQ(ChildRect(h, 1302), Rect::FromXYWH(0, 375, 551, 17));
    EXPECT_EQ(GetClassName(GetDlgItem(h, 1302)), StdString(kProgressClassName));
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(h, 1301)), 1301);
    // An id that no control has yields the null handle.
    EXPECT_EQ(GetDlgItem(h, 1399), 0u);
    // In template order: the first control on top.
    EXPECT_EQ(GetWindow(h, GW_CHILD), GetDlgItem(h, 1301));
    // MapDialogRect converts edges, not sizes: the right edge 367 becomes 551 and the bottom edge
    // 246 becomes 369. Here that agrees with the control's own rectangle, since 20 + 531 is 551
    // and 357 + 12 is 369.
    Rect units{13, 238, 13 + 354, 238 + 8};
    ASSERT_TRUE(MapDialogRect(h, &units));
    EXPECT_EQ(units, (Rect{20, 357, 551, 369}));
    DestroyWindow(h);
    // A larger font makes a larger dialog of the same template.
    DialogTemplate large = SplashTemplate();
    large.pointSize = 16;
    // The expected size is worked out from the units this font measures, so the check doesn't
    // depend on what 16 points come to in pixels.
    Size base = GetDialogBaseUnits(*CreateDialogFont(large));
    h = CreateDialogParam(GetProgramInstance(), large, 0, &PlainDialogProc, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ClientRect(h), (Rect{0, 0, MulDiv(367, base.cx, 4), MulDiv(261, base.cy, 8)}));
    DestroyWindow(h);
}

TEST(GuiDialog, MulDivRoundsAsTheSystemDoes) {
    // Halves round away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. A zero divisor and a result
    // too large for an int, such as 2^30 * 8, both give -1. The last two cases fall just below a
    // whole number (about 549.997 and 394.998), so truncating would give 549 and 394.
    struct Case {
        int a, b, c, expected;
    } cases[] = {{367, 6, 4, 551}, {291, 12, 8, 437},   {5, 1, 2, 3},           {-5, 1, 2, -3},
                 {7, 1, 0, -1},    {1 << 30, 8, 1, -1}, {14552, 96, 2540, 550}, {10451, 96, 2540, 395}};
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(GuiDialog, DialogBoxParamRunsUntilEndDialogWithTheOwnerDisabled) {
    LoadInstalledFonts();
    WindowHandle owner = CreateDialogParam(GetProgramInstance(), MainTemplate(), 0, &PlainDialogProc, 0);
    ASSERT_NE(owner, 0u);
    Recorder dialog;
    // Starts as true so that the later check fails if the hook never gets to WM_USER.
    bool ownerEnabledInside = true;
    dialog.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        // Posted rather than handled on the spot, so that EndDialog is called from within the
        // running modal loop. The second dialog below covers ending before the loop starts.
        if (m == WM_INITDIALOG) PostMessage(h, WM_USER, 0, 0);
        if (m == WM_USER) {
            ownerEnabledInside = IsWindowEnabled(owner);
            EndDialog(h, 42);
            return 1;
        }
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), SplashTemplate(), owner, &RecorderProc, dialog.Param()), 42);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    ASSERT_FALSE(dialog.log.empty());
    // WM_INITDIALOG is sure to be the first entry, because RecorderProc has no Recorder to write
    // to until that message stores it in DWLP_USER. The reference stays valid since the dialog is
    // gone and the log no longer grows.
    const Seen& init = dialog.log.front();
    EXPECT_EQ(init.message, WM_INITDIALOG);
    EXPECT_EQ(init.lParam, dialog.Param());
    EXPECT_EQ(init.wParam, 0u);  // no control takes the focus
    EXPECT_FALSE(IsWindow(init.hwnd));

    // Ended in WM_INITDIALOG: no loop, the result all the same.
    Recorder early;
    early.hook = [](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) EndDialog(h, 3);
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), SplashTemplate(), owner, &RecorderProc, early.Param()), 3);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The dialog ended before it was due to be shown, so it must not appear even briefly.
    EXPECT_EQ(early.Count(WM_SHOWWINDOW), 0u);

    // A class nobody registered: -1, nothing made.
    DialogTemplate unknown = SplashTemplate();
    // Item 1 is the progress bar, so the failure comes at the second control, after a valid first
    // one. The owner must still be enabled afterwards.
    unknown.items[1].className = u"KeldoNoSuchControl";
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), unknown, owner, &PlainDialogProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST(GuiDialog, ModalLoopsNestAndEachEndsWithItsOwnDialog) {
    LoadInstalledFonts();
    Recorder outer, inner;
    WindowHandle outerDialog = 0;
    int64_t innerResult = 0;
    bool outerEndedWhileInner = false;
    // The order is: the outer loop delivers WM_USER, the hook runs the inner dialog and blocks
    // there, the inner hook ends the outer dialog and then its own, and control returns here. Only
    // then can the outer loop see that it has ended.
    outer.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) {
            outerDialog = h;
            PostMessage(h, WM_USER, 0, 0);
        }
        if (m == WM_USER) {
            innerResult = DialogBoxParam(GetProgramInstance(), SplashTemplate(), h, &RecorderProc, inner.Param());
            // The outer dialog was ended from inside: its loop ends once
            // this returns, not before.
            outerEndedWhileInner = !IsWindowVisible(h) && IsWindow(h);
            return 1;
        }
        return 0;
    };
    inner.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) PostMessage(h, WM_USER + 1, 0, 0);
        if (m == WM_USER + 1) {
            // EndDialog on the outer dialog hides it and records the result 1, but its window
            // lives on until its own loop gets control back.
            EndDialog(outerDialog, 1);
            // The inner loop goes on until its own dialog ends.
            PostMessage(h, WM_USER + 2, 0, 0);
        }
        if (m == WM_USER + 2) EndDialog(h, 2);
        return 0;
    };
    // The outer dialog is visible from the start, so finding it hidden later is the work of
    // EndDialog.
    DialogTemplate shown = SplashTemplate();
    shown.style |= WS_VISIBLE;
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), shown, 0, &RecorderProc, outer.Param()), 1);
    EXPECT_EQ(innerResult, 2);
    EXPECT_TRUE(outerEndedWhileInner);
    EXPECT_EQ(inner.Count(WM_USER + 2), 1u);
    EXPECT_FALSE(IsWindow(outerDialog));
}

TEST(GuiDialog, AQuitEndsEveryModalLoopAndReachesTheOuterLoop) {
    LoadInstalledFonts();
    Recorder outer, inner;
    // Any value but 0 will do: it shows that the inner call returned and stored its result.
    int64_t innerResult = 7;
    outer.hook = [&](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) PostMessage(h, WM_USER, 0, 0);
        if (m == WM_USER)
            innerResult = DialogBoxParam(GetProgramInstance(), SplashTemplate(), h, &RecorderProc, inner.Param());
        return 0;
    };
    inner.hook = [](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_INITDIALOG) PostMessage(h, WM_USER, 0, 0);
        // The quit is posted while two modal loops are on the stack. The inner one returns 0 and
        // passes the quit on, and the outer one does the same.
        if (m == WM_USER) PostQuitMessage(5);
        return 0;
    };
    EXPECT_EQ(DialogBoxParam(GetProgramInstance(), SplashTemplate(), 0, &RecorderProc, outer.Param()), 0);
    EXPECT_EQ(innerResult, 0);
    Msg msg;
    // Taking the message out matters beyond the check: the tests share a thread, and a WM_QUIT
    // left in the queue would end the next modal loop.
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
}

TEST(GuiDialog, HandledMessagesAnswerWhatDwlpMsgResultHolds) {
    LoadInstalledFonts();
    Recorder r;
    // Two separate things come back from a dialog procedure: the return value says whether the
    // message was handled, and DWLP_MSGRESULT holds the answer the sender gets. Returning 77
    // directly would not deliver 77.
    r.hook = [](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m == WM_USER + 1) {
            SetWindowLongPtr(h, DWLP_MSGRESULT, 77);
            return 1;
        }
        return m == WM_USER + 2 ? 1 : 0;  // handled, no answer of its own
    };
    WindowHandle h = CreateDialogParam(GetProgramInstance(), SplashTemplate(), 0, &RecorderProc, r.Param());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetWindowLongPtr(h, DWLP_USER), r.Param());
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 77);
    // The slot is cleared before each message.
    EXPECT_EQ(SendMessage(h, WM_USER + 2, 0, 0), 0);
    // Not handled: the default handling answers (the text of the title).
    EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), static_cast<int64_t>(SplashTemplate().title.Length()));
    // Another program gets the same answers.
    int64_t remote = 0;
    ASSERT_TRUE(plat::SendMessage(h, WM_USER + 1, 0, 0, &remote));
    EXPECT_EQ(remote, 77);
    // The dialog procedure can be swapped.
    auto old = reinterpret_cast<DlgProc>(static_cast<intptr_t>(
        SetWindowLongPtr(h, DWLP_DLGPROC, static_cast<int64_t>(reinterpret_cast<intptr_t>(&PlainDialogProc)))));
    EXPECT_EQ(old, &RecorderProc);
    // PlainDialogProc handles nothing, so the answer falls back to the default 0. DWLP_USER still
    // holds the Recorder, which is why RecorderProc can be put back below without another
    // WM_INITDIALOG.
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 0);
    // The window's close asks for Cancel.
    SetWindowLongPtr(h, DWLP_DLGPROC, static_cast<int64_t>(reinterpret_cast<intptr_t>(&RecorderProc)));
    // WM_CLOSE alone doesn't destroy the dialog. It becomes a WM_COMMAND with IDCANCEL, and as
    // this hook doesn't act on it, the window is still there afterwards.
    PostMessage(h, WM_CLOSE, 0, 0);
    ASSERT_TRUE(guitest::PumpUntil([&] { return r.Count(WM_COMMAND) == 1; }));
    EXPECT_EQ(r.Last(WM_COMMAND).wParam, MakeWParam(IDCANCEL, BN_CLICKED));
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
    // The handle is no longer a window, so EndDialog reports failure.
    EXPECT_FALSE(EndDialog(h, 1));
}

TEST(GuiDialog, TheBackgroundIsPaintedUnlessTheProcedureTakesWmEraseBkgnd) {
    LoadInstalledFonts();
    Recorder plain, own;
    // Claims the erase without painting anything, so the default background fill is skipped.
    own.hook = [](WindowHandle, uint32_t m, uint64_t, int64_t) -> int64_t { return m == WM_ERASEBKGND ? 1 : 0; };
    // Side by side: a pixel of a window under another is that one's.
    DialogTemplate t = MainTemplate();
    t.style = (t.style | WS_VISIBLE) & ~DS_CENTER;
    // Without a class name the template uses the standard dialog class.
    t.className.Clear();
    t.cx = 100;
    t.cy = 80;
    WindowHandle a = CreateDialogParam(GetProgramInstance(), t, 0, &RecorderProc, plain.Param());
    // At 6 pixels per 4 units, each dialog is 100 units or 150 pixels wide, and an x of 120 units
    // is 180 pixels. The second dialog thus starts clear of the first, and the pixel (50, 50) lies
    // inside both.
    t.x = 120;
    WindowHandle b = CreateDialogParam(GetProgramInstance(), t, 0, &RecorderProc, own.Param());
    ASSERT_TRUE(a && b);
    // The second dialog must have had its WM_PAINT before its pixel is read; otherwise a missing
    // background could just mean that painting hadn't happened yet. The first dialog's colour
    // shows that the default fill has arrived.
    ASSERT_TRUE(guitest::PumpUntil([&] {
        FlushDisplay();
        return own.Count(WM_PAINT) > 0 && guitest::IsShownOnScreen(GetXWindowId(b)) &&
               (guitest::WindowPixel(GetXWindowId(a), 50, 50) & 0xFFFFFF) == Rgb(kDialogBackground);
    }));
    guitest::PumpPending();
    FlushDisplay();
    // Only the absence of the background colour is checked, as nothing defines what an unerased
    // pixel holds.
    EXPECT_NE(guitest::WindowPixel(GetXWindowId(b), 50, 50) & 0xFFFFFF, Rgb(kDialogBackground));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(GuiDialog, DialogKeysAndF1ReachTheDialogProcedure) {
    LoadInstalledFonts();
    // Escape and Return arrive as WM_COMMAND with the button's id, though the template has no
    // buttons. F1 arrives as WM_HELP, and 99 marks that path apart from the two ids.
    struct Case {
        const char* key;
        int64_t result;
    } cases[] = {{"Escape", IDCANCEL}, {"Return", IDOK}, {"F1", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Recorder r;
        // Declared after the Recorder and so destroyed before it: the destructor joins the key
        // thread at the end of each case, before the next one starts.
        KeyPresser presser;
        HelpInfo help;
        r.hook = [&](WindowHandle h, uint32_t m, uint64_t wParam, int64_t lParam) -> int64_t {
            if (m == WM_INITDIALOG) {
                PostMessage(h, WM_USER, 0, 0);
                return 1;  // the focus to the edit box
            }
            // Runs from the posted WM_USER, when the modal loop is already turning.
            // PressWhenFocused waits for the X focus and returns once its thread has started, so
            // the loop is free to take the key.
            if (m == WM_USER) presser.PressWhenFocused(h, c.key);
            if (m == WM_COMMAND && (LoWord(wParam) == IDOK || LoWord(wParam) == IDCANCEL)) EndDialog(h, LoWord(wParam));
            if (m == WM_HELP) {
                // The structure is copied because lParam is only a pointer passed with the
                // message, and the fields are read after the dialog has ended.
                help = *reinterpret_cast<const HelpInfo*>(static_cast<intptr_t>(lParam));
                EndDialog(h, 99);
                return 1;
            }
            return 0;
        };
        DialogTemplate t = KeysTemplate();
        EXPECT_EQ(DialogBoxParam(GetProgramInstance(), t, 0, &RecorderProc, r.Param()), c.result);
        if (c.result == 99) {
            // From the focused edit box up to its dialog.
            EXPECT_EQ(help.contextType, HELPINFO_WINDOW);
            EXPECT_EQ(help.ctrlId, 1001);
            EXPECT_NE(help.item, 0u);
            // In the WM_INITDIALOG entry, wParam is the control due to get the focus. That is the
            // edit box, since the label before it has no WS_TABSTOP.
            EXPECT_EQ(help.item, r.log.front().wParam);  // the control WM_INITDIALOG named
        }
    }
}

TEST(GuiDialog, TheStaticShowsItsTextAndItsIcon) {
    LoadInstalledFonts();
    WindowHandle h = ShowDialog(WaitTemplate());
    ASSERT_NE(h, 0u);
    WindowHandle text = GetDlgItem(h, 1301), icon = GetDlgItem(h, 1302);
    // The icon static takes the icon's size at its place (7, 7).
    EXPECT_EQ(ChildRect(h, 1302), Rect::FromXYWH(MulDiv(7, 6, 4), MulDiv(7, 12, 8), 32, 32));
    // 7 * 6 / 4 and 7 * 12 / 8 are both 10.5, so the icon sits at (11, 11). The template's 20 x 20
    // units would be 30 x 30 pixels, but the icon's own 32 x 32 wins.
    EXPECT_NE(SendMessage(icon, STM_GETICON, 0, 0), 0);
    // The icon's resource number from the template can be read back as the control's text.
    EXPECT_EQ(GetWindowText(icon), StdString(u"#101"));
    ASSERT_TRUE(SetDlgItemText(h, 1301, u"Loading the library…"));
    EXPECT_EQ(GetDlgItemText(h, 1301), StdString(u"Loading the library…"));
    ASSERT_TRUE(guitest::PumpUntil([&] {
        FlushDisplay();
        return guitest::IsShownOnScreen(GetXWindowId(text));
    }));
    // Being shown doesn't mean being painted: pending paint messages are handled first, then
    // flushed, before pixels are counted.
    guitest::PumpPending();
    FlushDisplay();
    // Counts the pixels that differ from the dialog's background, which tells drawn from empty
    // without relying on exact glyph shapes.
    auto inkIn = [](WindowHandle w) {
        Rect r = ClientRect(w);
        int ink = 0;
        for (int y = 0; y < r.bottom; ++y) {
            for (int x = 0; x < r.right; ++x) {
                uint32_t p = guitest::WindowPixel(GetXWindowId(w), x, y) & 0xFFFFFF;
                if (p != Rgb(kDialogBackground)) ++ink;
            }
        }
        return ink;
    };
    int textInk = inkIn(text);
    EXPECT_GT(textInk, 50);
    EXPECT_GT(inkIn(icon), 200);
    // Another text paints again; an empty one leaves the background.
    ASSERT_TRUE(SetDlgItemText(h, 1301, u""));
    guitest::PumpPending();
    FlushDisplay();
    // Zero ink also shows that the old text was erased, not merely left undrawn.
    EXPECT_EQ(inkIn(text), 0);
    ASSERT_TRUE(SetDlgItemText(h, 1301, u"&Prefix && more"));
    // The window text keeps its ampersands as they were set.
    EXPECT_EQ(GetWindowText(text), StdString(u"&Prefix && more"));
    guitest::PumpPending();
    guitest::SaveWindowScreenshot("dialog-wait", GetXWindowId(h));
    DestroyWindow(h);
}

TEST(GuiDialog, TheProgressBarKeepsItsRangeAndPosition) {
    LoadInstalledFonts();
    WindowHandle h = CreateDialogParam(GetProgramInstance(), SplashTemplate(), 0, &PlainDialogProc, 0);
    ASSERT_NE(h, 0u);
    WindowHandle bar = GetDlgItem(h, 1302);
    // Each step gives the answer to the message and the position after it. The setters answer with
    // the old value: setting 150 answers 40 and leaves 100. Stepping 95 by 25 gives 120, which
    // wraps in a range of 100 to 20. Narrowing the range to 30..60 pulls that 20 up to 30.
    // PBM_SETRANGE32 takes the low end in wParam and the high end in lParam, and negative values
    // go through wParam as wrapped unsigned numbers.
    struct Step {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        int64_t answer;
        int pos;
    } steps[] = {
        {PBM_GETPOS, 0, 0, 0, 0},
        {PBM_SETRANGE, 0, MakeLParam(0, 100), MakeLParam(0, 100), 0},
        {PBM_SETPOS, 40, 0, 0, 40},
        {PBM_SETPOS, 150, 0, 40, 100},  // kept inside the range
        {PBM_DELTAPOS, static_cast<uint64_t>(-30), 0, 100, 70},
        {PBM_SETSTEP, 25, 0, 10, 70},
        {PBM_STEPIT, 0, 0, 70, 95},
        {PBM_STEPIT, 0, 0, 95, 20},  // past the top: round again
        {PBM_SETRANGE, 0, MakeLParam(30, 60), MakeLParam(0, 100), 30},
        {PBM_SETRANGE32, static_cast<uint64_t>(-50), 50, MakeLParam(30, 60), 30},
        {PBM_GETRANGE, 1, 0, -50, 30},
        {PBM_GETRANGE, 0, 0, 50, 30},
        {PBM_SETPOS, static_cast<uint64_t>(-80), 0, 30, -50},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SendMessage(bar, s.message, s.wParam, s.lParam), s.answer) << s.message << " " << s.wParam;
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), s.pos) << s.message << " " << s.wParam;
    }
    PBRange range;
    // With a pointer in lParam, PBM_GETRANGE fills in both ends at once, besides the single end it
    // answers with.
    SendMessage(bar, PBM_GETRANGE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&range)));
    EXPECT_EQ(range.low, -50);
    EXPECT_EQ(range.high, 50);
    DestroyWindow(h);
}

TEST(GuiDialog, TheProgressBarIsDrawnAsWideAsItsPosition) {
    LoadInstalledFonts();
    WindowHandle h = ShowDialog(SplashTemplate());
    ASSERT_NE(h, 0u);
    WindowHandle bar = GetDlgItem(h, 1302);
    SetDlgItemText(h, 1301, u"Loading the libraries......");
    unsigned long xid = GetXWindowId(bar);
    int inner = ClientRect(bar).Width() - 2;  // inside the 1-pixel border
    int row = ClientRect(bar).Height() / 2;
    for (int pos : {0, 40, 80, 100}) {
        SCOPED_TRACE(pos);
        SendMessage(bar, PBM_SETPOS, static_cast<uint64_t>(pos), 0);
        // The bar is 551 pixels wide, which leaves 549 inside the border. Position 40 gives 219.6
        // and so 220 filled pixels; position 80 gives 439.2 and so 439.
        int expected = MulDiv(pos, inner, 100);
        int filled = -1;
        ASSERT_TRUE(guitest::PumpUntil([&] {
            FlushDisplay();
            filled = 0;
            // Counts along the middle row from x = 1 to x = inner, leaving out the border column
            // at each end. The count restarts on every try, and the last one appears in the
            // failure message.
            for (int x = 1; x <= inner; ++x)
                filled += (guitest::WindowPixel(xid, x, row) & 0xFFFFFF) == Rgb(kProgressBarColor);
            return filled == expected;
        })) << filled
            << " of " << expected;
        // The bar starts at the left inside the border, the rest is background.
        if (expected > 0) {
            EXPECT_EQ(guitest::WindowPixel(xid, 1, row) & 0xFFFFFF, Rgb(kProgressBarColor));
        }
        // At position 100 the fill reaches the last inner column, so there is no background left
        // to probe.
        if (expected < inner) {
            EXPECT_EQ(guitest::WindowPixel(xid, inner, row) & 0xFFFFFF, Rgb(kProgressBack));
        }
        EXPECT_EQ(guitest::WindowPixel(xid, 0, row) & 0xFFFFFF, Rgb(kProgressBorder));
        if (pos == 40) guitest::SaveWindowScreenshot("dialog-splash-40", GetXWindowId(h));
    }
    DestroyWindow(h);
}

TEST(GuiDialog, TheCopiedDialogClassIsFoundByOtherPrograms) {
    LoadInstalledFonts();
    RegisterMainDialogClass();
    WindowClass copy;
    ASSERT_TRUE(GetClassInfo(u"KELDO_VELL_CLASS_NAME", &copy));
    // The copy shares the dialog window procedure, so DWLP_MSGRESULT and the dialog procedure work
    // under the new name too.
    EXPECT_EQ(copy.proc, &DefDlgProc);
    Recorder r;
    // Only this one message is answered. The other one sent below falls through to the default
    // handling and comes back as 0.
    r.hook = [](WindowHandle h, uint32_t m, uint64_t, int64_t) -> int64_t {
        if (m != WM_USER + 5) return 0;
        SetWindowLongPtr(h, DWLP_MSGRESULT, 5);
        return 1;
    };
    WindowHandle h = CreateDialogParam(GetProgramInstance(), MainTemplate(), 0, &RecorderProc, r.Param());
    ASSERT_NE(h, 0u);
    std::string hs = std::to_string(h);
    // The dialog was made without WS_VISIBLE, so this also shows that a hidden window is found by
    // its class.
    EXPECT_EQ(Keldomsg({"find", "--class", "KELDO_VELL_CLASS_NAME"}), hs);
    EXPECT_EQ(plat::FindWindow(u"KELDO_VELL_CLASS_NAME", nullptr), h);
    // What other programs send is answered on the dialog's thread.
    EXPECT_EQ(Keldomsg({"send", hs, std::to_string(WM_USER + 5), "0", "0"}), "5");
    EXPECT_EQ(Keldomsg({"send", hs, "2129", "0", "0"}), "0");
    EXPECT_EQ(r.Count(WM_USER + 5), 1u);
    DestroyWindow(h);
    // The class stays registered, but with its only window gone the search finds nothing.
    EXPECT_EQ(plat::FindWindow(u"KELDO_VELL_CLASS_NAME", nullptr), 0u);
}

TEST(GuiDialog, RoundCornersCutTheCornersAndTheLastColumnAndRow) {
    LoadInstalledFonts();
    RegisterMainDialogClass();
    WindowHandle h = CreateDialogParam(GetProgramInstance(), MainTemplate(), 0, &PlainDialogProc, 0);
    ASSERT_NE(h, 0u);
    Rect r = ScreenRect(h);
    int w = r.Width(), ht = r.Height();
    Region round = CreateRoundRectRgn(0, 0, w, ht, 7, 7);
    // The region stops one short of the given right and bottom edges: a dialog of 783 x 437 gets
    // bounds of 782 x 436, so its last column and row are cut off.
    EXPECT_EQ(round.Bounds(), (Rect{0, 0, w - 1, ht - 1}));
    ASSERT_TRUE(SetWindowRgn(h, &round, true));
    // The region is set while the dialog is still hidden, so it first appears with its corners
    // already cut.
    ShowWindow(h, SW_SHOW);
    ASSERT_TRUE(guitest::PumpUntil([&] {
        FlushDisplay();
        return guitest::ScreenPixel(r.left + 10, r.top + 10) == Rgb(kDialogBackground);
    }));
    // Since the last column is cut, x = w - 2 is the rightmost one left: (w - 2, ht / 2) is inside
    // while (w - 1, ht / 2) is not. The points (0, 0), (w - 2, 0) and (0, ht - 2) lie within the
    // bounds and are missing only because of the rounding.
    struct Probe {
        int x, y;
        bool inside;
    } probes[] = {{0, 0, false},          {w - 2, 0, false},      {0, ht - 2, false},
                  {3, 3, true},           {w / 2, 0, true},       {w - 2, ht / 2, true},
                  {w - 1, ht / 2, false}, {w / 2, ht - 1, false}, {w / 2, ht - 2, true}};
    for (const Probe& p : probes) {
        // Read from the screen rather than the window, because a cut pixel shows whatever lies
        // behind the dialog.
        bool dialog = guitest::ScreenPixel(r.left + p.x, r.top + p.y) == Rgb(kDialogBackground);
        EXPECT_EQ(dialog, p.inside) << p.x << "," << p.y;
    }
    guitest::SaveScreenshot("dialog-main-corners", Rect{r.left - 4, r.top - 4, r.left + 40, r.top + 40});
    DestroyWindow(h);
}

}  // namespace
