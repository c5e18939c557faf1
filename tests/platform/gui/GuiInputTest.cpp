// Real input through xdotool into the system's mouse, key and character
// messages.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestWindows.h"
#include "GuiKeldomsg.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/HotKey.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/SystemValues.h"
#include "support/GuiHarness.h"
#include "utils/core/StringConvert.h"

using namespace gui;

namespace {

// Every expected coordinate is worked out from this geometry. Client point (40, 30) is screen
// point (140, 150), and the right edge is at 100 + 300 = 400, so kLeft + kWidth + 50 = 450 lies
// outside the window.
constexpr int kLeft = 100, kTop = 120, kWidth = 300, kHeight = 200;

// Tests call Open themselves because class name and style differ between them, and one test opens
// two windows in turn. Input sent by xdotool goes through the X server and arrives some time
// later, so a test sends it, pumps until the log holds the last message it expects, and only then
// compares. The log and the hook work on this thread, while messages are pumped.
class GuiInput : public testing::Test {
protected:
    void Open(const char16_t* className = u"KeldoTestInput", uint32_t classStyle = 0) {
        // Double clicks are told apart by the server's times: a long limit
        // keeps a loaded machine from splitting one.
        SetDoubleClickTime(5000);
        window = std::make_unique<RecordingWindow>(className, classStyle);
        // The control state is sampled while the key message is being handled. By the time a test
        // looks at the log, xdotool has already let go of the modifier. GetKeyState is negative
        // while the key is down.
        window->hook = [this](uint32_t m, uint64_t w, int64_t, int64_t*) {
            if (m == WM_KEYDOWN && w == 'A') controlAtA.push_back(GetKeyState(VK_CONTROL) < 0);
            return false;
        };
        hwnd = window->CreateTopLevel(kLeft, kTop, kWidth, kHeight);
        ASSERT_NE(hwnd, 0u);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        xwin = GetXWindowId(hwnd);
        // Both conditions are needed before any input is sent: the pointer only reaches a window
        // that is on the screen, and xdotool's keys go to whichever window holds the X focus.
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin) && guitest::HasXFocus(xwin); }));
        ASSERT_EQ(GetFocus(), hwnd);
        // Start from a known place inside the window.
        ASSERT_TRUE(guitest::MoveMouse(kLeft + 10, kTop + 10));
        // Waiting for this first move before clearing keeps it, and the messages of creation and
        // showing, out of what the tests count.
        ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEMOVE) > 0; }));
        window->log.clear();
    }
    // Some tests destroy the window themselves, so the handle is checked first. The double click
    // time set by Open outlives the window and has to be put back for later tests.
    void TearDown() override {
        if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
        SetDoubleClickTime(500);
    }
    // The messages of these kinds, in order.
    std::vector<Received> Only(std::initializer_list<uint32_t> kinds) const {
        // The outer loop runs over the log, so the result keeps the order of arrival whatever the
        // order of the kinds. A kind listed twice would give its messages twice.
        std::vector<Received> out;
        for (const Received& r : window->log) {
            for (uint32_t k : kinds) {
                if (r.message == k) out.push_back(r);
            }
        }
        return out;
    }
    std::vector<uint32_t> Kinds(std::initializer_list<uint32_t> kinds) const {
        std::vector<uint32_t> out;
        for (const Received& r : Only(kinds)) out.push_back(r.message);
        return out;
    }
    // One WM_CHAR carries one UTF-16 unit, so a character outside the basic plane adds two units
    // here.
    std::u16string Chars() const {
        std::u16string out;
        for (const Received& r : window->log) {
            if (r.message == WM_CHAR) out.push_back(static_cast<char16_t>(r.wParam));
        }
        return out;
    }

    std::unique_ptr<RecordingWindow> window;
    gui::WindowHandle hwnd = 0;
    // The X server's id of the same window, which the harness needs for focus and visibility. The
    // window calls take hwnd instead.
    unsigned long xwin = 0;
    // Gets one entry for each WM_KEYDOWN of 'A', true if control was down at that moment.
    std::vector<bool> controlAtA;
};

TEST_F(GuiInput, PressReleaseAndMoveArriveInClientCoordinates) {
    Open();
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 40, kTop + 30));
    ASSERT_TRUE(guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::Click(3));
    // The context menu request follows the right button's release, so once it is logged the
    // presses and releases before it are logged too.
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_CONTEXTMENU) == 1; }));
    std::vector<Received> got = Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP});
    ASSERT_GE(got.size(), 5u);
    // Counted from the end, because the pointer may have logged more than one move on its way. The
    // last five must be the move and the four button messages; with seven entries the move is at
    // index 2.
    const Received& move = got[got.size() - 5];
    EXPECT_EQ(move.message, WM_MOUSEMOVE);
    EXPECT_EQ(move.lParam, MakeLParam(40, 30));
    EXPECT_EQ(Kinds({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}),
              (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
    Received down = window->Last(WM_LBUTTONDOWN);
    EXPECT_EQ(down.lParam, MakeLParam(40, 30));
    // The button flags describe the state after the event: a press includes its own button, a
    // release no longer does.
    EXPECT_EQ(down.wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(window->Last(WM_LBUTTONUP).wParam & MK_LBUTTON, 0u);
    // The right button's release asks for the context menu at the screen point.
    EXPECT_EQ(window->Last(WM_CONTEXTMENU).lParam, MakeLParam(kLeft + 40, kTop + 30));
}

TEST_F(GuiInput, TheWheelTurnsBothWaysWithScreenCoordinates) {
    Open();
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 50, kTop + 60));
    // X reports the wheel as buttons: 4 is a turn up, 5 a turn down. Each click becomes one
    // message of a single notch, 120 or -120.
    ASSERT_TRUE(guitest::Click(4));
    ASSERT_TRUE(guitest::Click(5));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEWHEEL) == 2; }));
    std::vector<Received> wheel = Only({WM_MOUSEWHEEL});
    EXPECT_EQ(GetWheelDelta(wheel[0].wParam), 120);  // away from the user
    EXPECT_EQ(GetWheelDelta(wheel[1].wParam), -120);
    for (const Received& r : wheel) EXPECT_EQ(r.lParam, MakeLParam(kLeft + 50, kTop + 60));
}

TEST_F(GuiInput, ADoubleClickIsOneOnlyForAClassThatAsksForIt) {
    struct Case {
        const char16_t* className;
        uint32_t classStyle;
        std::vector<uint32_t> expected;
    } cases[] = {
        {u"KeldoTestDoubleClicks", CS_DBLCLKS, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {u"KeldoTestSingleClicks", 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    // The style belongs to the window class, so each case registers a class name of its own. Both
    // get the same two clicks, and only the third message differs: WM_LBUTTONDBLCLK with
    // CS_DBLCLKS, a second WM_LBUTTONDOWN without it.
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.className));
        Open(c.className, c.classStyle);
        ASSERT_TRUE(guitest::Click(1, 2, 30));
        // The second release ends both sequences, so waiting for it works for either case.
        ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_LBUTTONUP) == 2; }));
        EXPECT_EQ(Kinds({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), c.expected);
        // Open puts the next window at the same place, so this one has to go first.
        DestroyWindow(hwnd);
    }
}

TEST_F(GuiInput, KeysArriveAsVirtualKeysAndCharacters) {
    Open();
    struct Case {
        const char* keys;
        uint32_t key;
        char16_t typed;  // 0: no character
        bool control;
    } cases[] = {
        {"Tab", VK_TAB, u'\t', false},       {"Return", VK_RETURN, u'\r', false}, {"Escape", VK_ESCAPE, 0x1B, false},
        {"ctrl+a", 'A', 0x01, true},          {"a", 'A', u'a', false},             {"Delete", VK_DELETE, 0, false},
        {"shift+a", 'A', u'A', false},
    };
    // Control turns a letter into its control character, so ctrl+a types 0x01, while shift+a keeps
    // the virtual key 'A' and changes only the character. The plain "a" comes after "ctrl+a" and
    // so also shows that control did not stick.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        window->log.clear();
        controlAtA.clear();
        ASSERT_TRUE(guitest::Xdotool({"key", c.keys}));
        // Waits for the release of the key itself, not just any release, since a combination such
        // as ctrl+a also sends the modifier's own messages. The character comes before that
        // release and is in the log by then.
        ASSERT_TRUE(guitest::PumpUntil([&] {
            for (const Received& r : window->log) {
                if (r.message == WM_KEYUP && r.wParam == c.key) return true;
            }
            return false;
        }));
        std::vector<Received> downs;
        // For ctrl+a the log also holds the press of the control key. Only presses of the tested
        // key are counted, and there must be exactly one.
        for (const Received& r : Only({WM_KEYDOWN})) {
            if (r.wParam == c.key) downs.push_back(r);
        }
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].hwnd, hwnd);
        std::u16string chars = Chars();
        if (c.typed) {
            EXPECT_EQ(chars, std::u16string(1, c.typed));
        } else {
            EXPECT_TRUE(chars.empty());
        }
        if (c.key == 'A') {
            ASSERT_EQ(controlAtA.size(), 1u);
            EXPECT_EQ(controlAtA[0], c.control);
        }
    }
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);  // let go again
}

TEST_F(GuiInput, TypedChineseArrivesAsUtf16UnitsWithASurrogatePair) {
    Open();
    // The characters are bound before typing, as an ordinary keyboard layout has no keys for them.
    ASSERT_TRUE(guitest::BindCharacters(U"中文输入😀"));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "20", "中文输入😀"}));
    std::u16string expected = u"中文输入\U0001F600";
    // The wait ends at the expected length or beyond, so a surplus unit shows up in the comparison
    // below instead of as a timeout.
    ASSERT_TRUE(guitest::PumpUntil([&] { return Chars().size() >= expected.size(); }));
    EXPECT_EQ(Chars(), expected);
    // Four Chinese characters take one unit each and U+1F600 takes two, so five characters make
    // six units: the pair 0xD83D, 0xDE00 sits at indexes 4 and 5.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[4], 0xD83D);
    EXPECT_EQ(expected[5], 0xDE00);
}

TEST_F(GuiInput, AModifierAloneIsTheOneHotKeyTakenAndEachPressOfItIsPosted) {
    Open();
    // Only modifiers alone are looked for: anything else would be taken
    // and never posted.
    const struct {
        const char* what;
        uint32_t modifiers;
        uint32_t key;
    } refused[] = {
        {"a key alone", 0, 'A'},
        {"a key with a modifier", MOD_CONTROL, 'A'},
        {"nothing", 0, 0},
        {"an unknown modifier", 0x0008, 0},
    };
    // The same id 7 is used here and in the registration that succeeds below, so a refused call
    // must not leave the id occupied.
    for (const auto& r : refused) EXPECT_FALSE(RegisterHotKey(hwnd, 7, r.modifiers, r.key)) << r.what;
    ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_CONTROL, 0));
    EXPECT_FALSE(RegisterHotKey(hwnd, 7, MOD_SHIFT, 0)) << "the id is in use";
    // An ordinary key goes first. Had it posted a hot key as well, the log would hold more than
    // the single message of the control press.
    ASSERT_TRUE(guitest::Xdotool({"key", "a"}));
    ASSERT_TRUE(guitest::Xdotool({"key", "ctrl"}));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_HOTKEY) == 1; })) << window->Count(WM_HOTKEY);
    const std::vector<Received> posted = Only({WM_HOTKEY});
    EXPECT_EQ(posted[0].wParam, 7u);
    // The low word holds the modifiers and the high word the virtual key, which is 0 for a
    // modifier alone.
    EXPECT_EQ(posted[0].lParam, MakeLParam(static_cast<int>(MOD_CONTROL), 0));
    EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
    EXPECT_FALSE(UnregisterHotKey(hwnd, 7));
}

TEST_F(GuiInput, KeysGoToTheChildThatHasTheFocus) {
    Open();
    RecordingWindow child(u"KeldoTestInputChild");
    gui::WindowHandle c = child.Create(hwnd, u"", WS_CHILD | WS_VISIBLE, 0, 10, 10, 50, 20);
    ASSERT_NE(c, 0u);
    // SetFocus returns the window that had the focus before. The two focus messages are sent
    // during the call, so they can be counted without pumping.
    EXPECT_EQ(SetFocus(c), hwnd);
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(window->Count(WM_KILLFOCUS), 1u);
    EXPECT_EQ(child.Count(WM_SETFOCUS), 1u);
    // The X focus stays on the top-level window.
    EXPECT_TRUE(guitest::HasXFocus(xwin));
    ASSERT_TRUE(guitest::Xdotool({"key", "b"}));
    // The release is the last message of the key press, so the child's character is logged by
    // then, and a press sent to the parent by mistake would be too.
    ASSERT_TRUE(guitest::PumpUntil([&] { return child.Count(WM_KEYUP) == 1; }));
    EXPECT_EQ(child.Last(WM_CHAR).wParam, u'b');
    EXPECT_EQ(window->Count(WM_KEYDOWN), 0u);
    DestroyWindow(c);
}

TEST_F(GuiInput, LeaveAndHoverAreTrackedOnce) {
    Open();
    // The short time lets the hover come soon while the pointer rests where Open left it.
    SetMouseHoverTime(50);
    TrackMouseEventInfo track;
    track.flags = TME_LEAVE | TME_HOVER;
    track.hwnd = hwnd;
    ASSERT_TRUE(TrackMouseEvent(track));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEHOVER) == 1; }));
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 50, kTop + 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSELEAVE) == 1; }));
    // Tracking ends with its message: coming back and leaving again says nothing.
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 20, kTop + 20));
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 60, kTop + 10));
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 30, kTop + 30));
    // The move to (30, 30) serves as an end mark. Input arrives in order, so once this move is
    // logged, a second leave message from the trip outside would have been logged before it.
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEMOVE) > 0 && window->Last(WM_MOUSEMOVE).lParam == MakeLParam(30, 30); }));
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 1u);
    EXPECT_EQ(window->Count(WM_MOUSEHOVER), 1u);
    SetMouseHoverTime(400);
}

TEST_F(GuiInput, TheCaptureTakesTheMouseOutsideTheWindow) {
    Open();
    RecordingWindow other(u"KeldoTestInputOther");
    gui::WindowHandle o = other.CreateTopLevel(kLeft + kWidth + 20, kTop, 100, 100);
    // SW_SHOWNA shows the window without activating it, so the first window stays the active one.
    ShowWindow(o, SW_SHOWNA);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(GetXWindowId(o)); }));
    EXPECT_EQ(SetCapture(hwnd), 0u);
    EXPECT_EQ(GetCapture(), hwnd);
    // Over the other window, the moves still come here, in this window's
    // coordinates.
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 50, kTop + 30));
    // The other window covers screen x from 420 to 520 and the pointer is at 450. Seen from the
    // capturing window that is client x 350, past its width of 300: captured coordinates are not
    // clipped to the client area.
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Last(WM_MOUSEMOVE).lParam == MakeLParam(kWidth + 50, 30); }));
    EXPECT_EQ(other.Count(WM_MOUSEMOVE), 0u);
    ASSERT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(window->Count(WM_CAPTURECHANGED), 1u);
    // The pointer goes to a new point, still over the other window, because without motion there
    // would be no move to deliver.
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 60, kTop + 40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return other.Count(WM_MOUSEMOVE) > 0; }));
    DestroyWindow(o);
}

TEST_F(GuiInput, TheClassCursorIsSetOverTheClientArea) {
    Open();
    // Earlier moves have already asked for a cursor, so the test waits for the count to grow
    // rather than for a first message.
    size_t asked = window->Count(WM_SETCURSOR);
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 60, kTop + 60));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_SETCURSOR) > asked; }));
    Received r = window->Last(WM_SETCURSOR);
    EXPECT_EQ(r.wParam, hwnd);
    EXPECT_EQ(static_cast<int64_t>(LoWord(static_cast<uint64_t>(r.lParam))), HTCLIENT);
    // The low word of lParam is the hit-test code and the high word the mouse message that caused
    // the request.
    EXPECT_EQ(HiWord(static_cast<uint64_t>(r.lParam)), WM_MOUSEMOVE);
    // The window wrapper's class cursor is the arrow; SetCursor tells the one before.
    EXPECT_EQ(SetCursor(LoadCursor(IDC_HAND)), LoadCursor(IDC_ARROW));
    EXPECT_EQ(SetCursor(LoadCursor(IDC_IBEAM)), LoadCursor(IDC_HAND));
    EXPECT_NE(LoadCursor(IDC_IBEAM), nullptr);
}

TEST_F(GuiInput, TheWindowManagersCloseRequestArrivesAsScClose) {
    Open();
    ASSERT_TRUE(guitest::SendDeleteWindow(xwin));
    // The default handling carries the request on: SC_CLOSE leads to WM_CLOSE, which destroys the
    // window. The vanished handle therefore marks the end of the whole chain.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindow(hwnd); }));
    std::vector<Received> got = Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(got[0].wParam, SC_CLOSE);
    EXPECT_EQ(got[1].message, WM_CLOSE);
    EXPECT_EQ(got[2].message, WM_DESTROY);
}

}  // namespace

TEST_F(GuiInput, ARelayedMoveShowsTheToolsTipWhichFollowsItsTextAndGoesOnceThePointerLeaves) {
    Open();
    SetMouseHoverTime(50);
    const WindowHandle tip = CreateWindowEx(WS_EX_TOPMOST, StdString(TOOLTIPS_CLASS), StdString(),
                                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, hwnd, nullptr, nullptr);
    ASSERT_NE(tip, 0u);
    // A tool the window does not let the tooltip watch: its moves are relayed.
    ToolInfo ti;
    ti.hwnd = hwnd;
    ti.id = 1;
    ti.text = u"";
    // The tool messages take the address of ti as a number. The same structure is changed and
    // passed again below, with hwnd and id still naming the tool.
    const int64_t info = static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti));
    ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, info), 1);
    ti.rect = Rect{0, 0, 100, 100};
    ti.text = u"First text";
    SendMessage(tip, TTM_NEWTOOLRECTW, 0, info);
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, info);
    // Replaces the hook set by Open. The tooltip learns of a move only through this relay, which
    // runs while the window handles the move.
    window->hook = [&](uint32_t m, uint64_t w, int64_t l, int64_t*) {
        if (m == WM_MOUSEMOVE) {
            Msg relayed;
            relayed.hwnd = hwnd;
            relayed.message = m;
            relayed.wParam = w;
            relayed.lParam = l;
            SendMessage(tip, TTM_RELAYEVENT, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&relayed)));
        }
        return false;
    };
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 30, kTop + 30));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    EXPECT_EQ(GetWindowText(tip), StdString(u"First text"));
    ti.text = u"Second text";
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, info);
    EXPECT_EQ(GetWindowText(tip), StdString(u"Second text"));
    // Out of the window: no move is relayed, the tip goes all the same.
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 50, kTop + kHeight + 50));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
    // Deactivated, no tip shows.
    SendMessage(tip, TTM_ACTIVATE, 0, 0);
    // Once the count has grown, the hook has relayed this move to the tooltip too, so a hidden tip
    // means that it ignored the move and not that the move is still under way.
    const size_t moves = window->Count(WM_MOUSEMOVE);
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 40, kTop + 40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEMOVE) > moves; }));
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_ACTIVATE, 1, 0);
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 45, kTop + 45));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    // A rectangle moved under the resting pointer (the desktop's boxes set
    // it after the move that was relayed) shows the tip with no further move.
    window->hook = nullptr;
    // An empty rectangle contains no point, so the pointer can come to rest in the window without
    // being over the tool.
    ti.rect = Rect{};
    SendMessage(tip, TTM_NEWTOOLRECTW, 0, info);
    ASSERT_TRUE(guitest::MoveMouse(kLeft + kWidth + 50, kTop + kHeight + 50));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
    const size_t movesIn = window->Count(WM_MOUSEMOVE);
    ASSERT_TRUE(guitest::MoveMouse(kLeft + 60, kTop + 60));
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->Count(WM_MOUSEMOVE) > movesIn; }));
    EXPECT_FALSE(IsWindowVisible(tip));
    // The pointer rests at client point (60, 60), exactly the left top corner of this rectangle,
    // which counts as inside.
    ti.rect = Rect{60, 60, 136, 150};
    SendMessage(tip, TTM_NEWTOOLRECTW, 0, info);
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    DestroyWindow(tip);
    SetMouseHoverTime(400);
}

TEST_F(GuiInput, PeekingARangeTakesOnlyItsMessagesAndTellsWhatCameFromAnotherProgram) {
    Open();
    window->log.clear();
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    PostMessage(hwnd, WM_MOUSEMOVE, 0, MakeLParam(5, 6));
    PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessage(hwnd, WM_USER + 2, 0, 0);
    Msg msg;
    // The key message was posted third, yet the range filter reaches past the two before it
    // without removing them.
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_FALSE(msg.remote);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    // PM_REMOVE took the only mouse message out of the queue, so the same range now finds nothing.
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    // The others stay, in their order.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // Dispatches what is left. The two messages peeked with PM_REMOVE were never dispatched, so
    // they do not appear in the window's log.
    guitest::PumpPending();
    EXPECT_EQ(Kinds({WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_KEYDOWN}),
              (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));

    // What another program posts or sends is marked as such while it is handled.
    std::vector<bool> remote;
    // The question is asked inside the handler because the mark describes the message being
    // handled at that moment.
    window->hook = [&](uint32_t m, uint64_t, int64_t, int64_t*) {
        if (m == WM_USER + 5) remote.push_back(IsMessageFromOtherProgram());
        return false;
    };
    Keldomsg({"post", std::to_string(hwnd), std::to_string(WM_USER + 5), "0", "0"});
    // Each message is waited for before the next one is sent, so the entries in the vector match
    // the order of the calls.
    ASSERT_TRUE(guitest::PumpUntil([&] { return remote.size() == 1; }));
    Keldomsg({"send", std::to_string(hwnd), std::to_string(WM_USER + 5), "0", "0"});
    ASSERT_TRUE(guitest::PumpUntil([&] { return remote.size() == 2; }));
    // Sent within the program, this one is handled before the call returns and is the third entry.
    // The posted one becomes the fourth when the queue is pumped.
    SendMessage(hwnd, WM_USER + 5, 0, 0);
    PostMessage(hwnd, WM_USER + 5, 0, 0);
    ASSERT_TRUE(guitest::PumpUntil([&] { return remote.size() == 4; }));
    EXPECT_EQ(remote, (std::vector<bool>{true, true, false, false}));
    // The hook refers to the local vector, while the window lives on until TearDown, so the hook
    // is taken off before the vector goes.
    window->hook = nullptr;
}
