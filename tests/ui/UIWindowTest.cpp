// A window that owns a manager and a parsed tree, on Xvfb with real input
// from xdotool: hover colours, enter and leave, clicks, focus, the tooltip
// pop-up, child commands, layered painting, control timers, and controls
// removed while notifications and timers still point to them.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/GuiTestWindows.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"
#include "ui/CWindowWnd.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMarkup.h"
#include "utils/core/StringConvert.h"

using namespace gui;

namespace {

// A layout window as the toolkit's windows are built: the manager bound in
// WM_CREATE, the tree parsed from markup, every message offered to the
// manager before the default handling; notifications recorded.
class LayoutWindow : public CWindowWnd, public INotifyUI {
public:
    // Only stores the markup. The tree is built during WM_CREATE, so root stays null until Open,
    // and a test can set up the manager between construction and Open, as the layered test does.
    explicit LayoutWindow(std::string markup) : m_markup(std::move(markup)) {}
    ~LayoutWindow() override {
        // The tree goes in the destructor body, while the manager member is still alive; members
        // are destroyed only after the body ends.
        delete root;
        root = nullptr;
    }

    gui::WindowHandle Open(int x, int y, int width, int height, uint32_t exStyle = 0) {
        return Create(0, u"layout window", WS_POPUP, exStyle, x, y, width, height);
    }
    UIControl* Find(const std::string& cls) const { return root ? root->FindByClass(cls) : nullptr; }
    // Names in order of arrival; an empty filter keeps them all, which lets a test check that
    // nothing else was notified.
    std::vector<std::string> Names(const std::string& only = std::string()) const {
        std::vector<std::string> out;
        for (const auto& n : notes) {
            if (only.empty() || n.first == only) out.push_back(n.first);
        }
        return out;
    }
    // The pointers are as they were when notified and may belong to controls removed since, so
    // compare them but do not dereference them.
    std::vector<UIControl*> Senders(const std::string& name) const {
        std::vector<UIControl*> out;
        for (const auto& n : notes) {
            if (n.first == name) out.push_back(n.second);
        }
        return out;
    }
    void Notify(UINotify& n) override {
        // Recorded before the hook runs, so a hook that removes the sender still leaves its entry.
        // The hook comes last because it may destroy the window; no member is read after it.
        notes.emplace_back(WideToUtf8(n.name), n.sender);
        if (onNotify) onNotify(n);
    }

    UIManager manager;
    UIControl* root = nullptr;
    std::vector<std::pair<std::string, UIControl*>> notes;
    std::function<void(UINotify&)> onNotify;
    bool deleteOnFinal = false;  // a window on the heap that goes with its window
    std::vector<uint64_t> timerIds;  // WM_TIMER as it reached the window
    // Settle posts this message and waits for the count to grow. Tests that post messages of their
    // own need another number, such as WM_USER + 1.
    static constexpr uint32_t kMarker = WM_USER + 77;
    size_t markers = 0;

protected:
    void OnFinalMessage(gui::WindowHandle) override {
        // Must stay the last statement, as the object is gone after it. Windows held by the
        // fixture's unique_ptr keep the flag false, or they would be deleted twice.
        if (deleteOnFinal) delete this;
    }
    const char16_t* GetWindowClassName() const override { return u"KeldoTestLayout"; }
    // Without this class style a window gets a second plain press instead of a double-click
    // message, and the double-click test could not pass.
    uint32_t GetClassStyle() const override { return CS_DBLCLKS; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        if (message == WM_CREATE) {
            manager.Init(m_hWnd);
            TiXmlElement element("root");
            // When the markup does not parse, root stays null and creation still succeeds, so the
            // failure shows up later as Find returning null.
            if (UIMarkup::ParseElement(m_markup, &element)) root = UIControlFactory::BuildRoot(&element, &manager);
            manager.AttachRoot(root);
            manager.AddNotifier(this);
            return 0;
        }
        // Recorded before the manager can consume the message. These are the window's timer ids,
        // not the local ids that controls pass to SetTimer.
        if (message == WM_TIMER) timerIds.push_back(wParam);
        if (message == kMarker) ++markers;
        // The result is a local, so it can be returned without reading a member even when a
        // handler has deleted this window during the call.
        int64_t result = 0;
        if (manager.MessageHandler(message, wParam, lParam, &result)) return result;
        return CWindowWnd::HandleMessage(message, wParam, lParam);
    }

private:
    std::string m_markup;
};

// The events that reach a control (through its OnEvent list) while the
// log lives.
struct EventLog {
    // The control's event list keeps a delegate to this address, which is why the log cannot be
    // copied and has to take itself off the list when it ends.
    explicit EventLog(UIControl* control) : m_control(control) { control->OnEvent += MakeDelegate(this, &EventLog::On); }
    ~EventLog() {
        // The control may have gone before the log; the reference then gives null and there is no
        // list left to leave.
        if (UIControl* c = m_control.Get()) c->OnEvent.Remove(MakeDelegate(this, &EventLog::On));
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<UIEvent> events;
    bool On(void* p) {
        // Stored by value, so the events can be read after the dispatch has ended.
        events.push_back(*static_cast<UIEvent*>(p));
        return true;
    }
    std::vector<int> Types(std::initializer_list<int> only) const {
        std::vector<int> out;
        for (const UIEvent& e : events) {
            if (std::find(only.begin(), only.end(), e.type) != only.end()) out.push_back(e.type);
        }
        return out;
    }
    size_t Count(int type) const {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [type](const UIEvent& e) { return e.type == type; }));
    }

private:
    UIControlRef m_control;
};

// The window sits away from the screen's edges, so tests can move the pointer outside it and read
// the background to its left and above.
constexpr int kWindowLeft = 200, kWindowTop = 150;

// With the panel's padding of 20, the button lies at 20,20 and is 80x40; the next box starts at
// 20+40+10=70 and the long-titled one at 70+40+5=115, ending at 135. Tests use the free space
// right of x=100 to hit the panel alone. The second box has no title, which the tooltip test
// needs.
const char* kPanel =
    "<div class='root' style='width:300px;height:200px;background-color:#ffffff'>"
    "<style>.btn:hover{background-color:#ff0000}</style>"
    "<div class='panel' style='width:200px;height:150px;padding:20px;background-color:#eeeeee'>"
    "<div class='btn' title='提示 tip' style='width:80px;height:40px;background-color:#0000ff'/>"
    "<div class='other' style='width:80px;height:40px;margin-top:10px;background-color:#00ff00'/>"
    "<div class='long' style='width:80px;height:20px;margin-top:5px;background-color:#888888' title='"
    "a tooltip long enough to wrap at the pop-up width the toolkit asks for, two hundred and sixty pixels'/>"
    "</div></div>";

class UIWindow : public testing::Test {
protected:
    void SetUp() override {
        // A slow run cannot split a double click with this long time. The price is that two
        // presses close together pair up within five seconds, so tests wanting single clicks move
        // the mouse in between.
        SetDoubleClickTime(5000);
        // The tooltip test's waits of 400 and 500 ms are chosen against this value: a pop-up that
        // was going to appear would have done so by then.
        SetMouseHoverTime(150);
    }
    void TearDown() override {
        // The window is destroyed while its C++ object still exists, since destruction sends it
        // messages. A test may have no window here, or one already destroyed, so both are checked.
        if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
        window.reset();
        // These settings are not part of the fixture object and would carry over into later tests.
        SetDoubleClickTime(500);
        SetMouseHoverTime(400);
    }
    LayoutWindow& Open(const std::string& markup, int width = 300, int height = 200, uint32_t exStyle = 0) {
        window = std::make_unique<LayoutWindow>(markup);
        hwnd = window->Open(kWindowLeft, kWindowTop, width, height, exStyle);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a reference.
        EXPECT_NE(hwnd, 0u);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        xwin = GetXWindowId(hwnd);
        EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin) && window->manager.PaintCount() > 0; }));
        Settle();
        return *window;
    }
    // Until a marker posted now came through and nothing is left queued:
    // every paint the changes before asked for has run.
    void Settle() {
        // The count is read before posting, so only a marker handled from now on ends the wait.
        // The marker alone is not enough: paint messages come after posted ones, so the queue must
        // also be seen empty, and PM_NOREMOVE looks without taking anything.
        size_t markers = window->markers;
        PostMessage(hwnd, LayoutWindow::kMarker, 0, 0);
        EXPECT_TRUE(guitest::PumpUntil([&] {
            Msg probe;
            return window->markers > markers && !PeekMessage(&probe, PM_NOREMOVE);
        }));
    }
    // A point of a control on the screen.
    gui::Point OnScreen(UIControl* c, int dx = 5, int dy = 5) const {
        // The box is relative to the window, and a WS_POPUP window without a frame has its client
        // area at its own corner, so adding the window position is enough. The button at 20,20
        // with the default offset gives 200+20+5=225 and 150+20+5=175.
        UIRect box = c->GetVisibleRect();
        return gui::Point{kWindowLeft + box.x + dx, kWindowTop + box.y + dy};
    }
    bool MoveTo(UIControl* c, int dx = 5, int dy = 5) {
        gui::Point p = OnScreen(c, dx, dy);
        return guitest::MoveMouse(p.x, p.y);
    }
    void SaveAll(const std::string& name) {
        guitest::SaveWindowScreenshot(name, xwin);
        guitest::SaveScene(name);
        // An ofstream creates no folder, so gui-screenshots must exist by now for the dump to be
        // written.
        std::ofstream(std::string(KELDO_BIN_DIR) + "/../gui-screenshots/" + name + ".ui") << window->manager.DumpScene();
    }

    std::unique_ptr<LayoutWindow> window;
    gui::WindowHandle hwnd = 0;
    unsigned long xwin = 0;
};

TEST_F(UIWindow, TheHoverColourFollowsTheMouseWithEnterAndLeave) {
    LayoutWindow& w = Open(kPanel);
    UIControl* btn = w.Find("btn");
    ASSERT_NE(btn, nullptr);
    EventLog log(btn);
    // The offset 2,2 lies in the panel's padding, so the pointer starts off the button and the
    // normal blue can be checked first.
    ASSERT_TRUE(MoveTo(w.Find("panel"), 2, 2));
    gui::Point inside = OnScreen(btn, 40, 20);
    EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::ScreenPixel(inside.x, inside.y) == 0x0000FF; }));
    ASSERT_TRUE(MoveTo(btn, 40, 20));
    // Read from the screen rather than from the manager, so it proves that the new state was also
    // painted. Pixels compare as 0xRRGGBB.
    EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::ScreenPixel(inside.x, inside.y) == 0xFF0000; }));
    EXPECT_NE(btn->GetState() & UIControl::kStateHover, 0u);
    EXPECT_EQ(w.manager.GetHot(), btn);
    SaveAll("ui-hover");
    EXPECT_NE(w.manager.DumpScene().find("class=btn box=20,20,80x40 vis=20,20,80x40 display=block state=0x08 bg=#ff0000"),
              std::string::npos);
    ASSERT_TRUE(MoveTo(w.Find("other"), 40, 20));
    EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::ScreenPixel(inside.x, inside.y) == 0x0000FF; }));
    // Exactly one enter and one leave: moves within the button must not repeat the enter.
    EXPECT_EQ(log.Types({UIEVENT_MOUSEENTER, UIEVENT_MOUSELEAVE}),
              (std::vector<int>{UIEVENT_MOUSEENTER, UIEVENT_MOUSELEAVE}));
    EXPECT_GT(log.Count(UIEVENT_MOUSEMOVE), 0u);
}

TEST_F(UIWindow, ClicksInOrderAndAReleaseOutside) {
    LayoutWindow& w = Open(kPanel);
    UIControl* btn = w.Find("btn");
    UIControl* panel = w.Find("panel");
    EventLog log(btn);
    ASSERT_TRUE(MoveTo(btn));
    ASSERT_TRUE(guitest::Click(1));
    // One click is notified three times, from the button up through its parents: button, panel,
    // root.
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.Senders("click").size() == 3; }));
    EXPECT_EQ(w.Senders("click"), (std::vector<UIControl*>{btn, panel, w.root}));
    // Pressed on the button, released over the panel: the button gets the
    // release all the same (and no click); the panel and root click.
    // (Each press away from the last, so that none makes a double click.)
    w.notes.clear();
    log.events.clear();
    ASSERT_TRUE(MoveTo(btn, 30, 20));
    ASSERT_TRUE(guitest::MouseDown(1));
    // The point 150,140 is right of and below every child of the panel, so the release lands on
    // the panel itself.
    ASSERT_TRUE(MoveTo(panel, 150, 140));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_BUTTONUP) == 1; }));
    // A wrong click could still follow the release event; settling first makes its absence
    // meaningful. Panel and root click because both the press and the release fell inside them.
    Settle();
    EXPECT_EQ(w.Senders("click"), (std::vector<UIControl*>{panel, w.root}));
    EXPECT_EQ(w.manager.GetPressed(), nullptr);
    // Released outside the window: the capture brings the release, nothing clicks.
    w.notes.clear();
    ASSERT_TRUE(MoveTo(btn, 60, 35));
    ASSERT_TRUE(guitest::MouseDown(1));
    // 500,400 is well outside the 300x200 window, so only the mouse capture can bring the release
    // back.
    ASSERT_TRUE(guitest::MoveMouse(kWindowLeft + 500, kWindowTop + 400));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_BUTTONUP) == 2; }));
    Settle();
    EXPECT_TRUE(w.Senders("click").empty());
    EXPECT_FALSE(w.manager.IsCaptured());
    EXPECT_EQ(GetCapture(), 0u);
    // Another control removed while the button is held: the release still
    // clicks it, and it stays the hot control.
    w.notes.clear();
    ASSERT_TRUE(MoveTo(btn, 10, 30));
    ASSERT_TRUE(guitest::MouseDown(1));
    // The press must have reached the manager before the other control is removed, otherwise the
    // removal would happen with no button held.
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.manager.GetPressed() == btn; }));
    UIControl* other = w.Find("other");
    UIControl::Remove(other);
    EXPECT_EQ(w.manager.GetHot(), btn);
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.Senders("click").size() == 3; }));
    EXPECT_EQ(w.Senders("click"), (std::vector<UIControl*>{btn, panel, w.root}));
}

TEST_F(UIWindow, LeavingTheWindowGivesTheHotControlItsLeave) {
    LayoutWindow& w = Open(kPanel);
    UIControl* btn = w.Find("btn");
    EventLog log(btn);
    ASSERT_TRUE(MoveTo(btn));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_MOUSEENTER) == 1; }));
    // The pointer goes straight out of the window, so no other control takes over as the hot one;
    // the leave has to come from the window being left.
    ASSERT_TRUE(guitest::MoveMouse(kWindowLeft + 600, kWindowTop + 500));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_MOUSELEAVE) == 1; }));
    EXPECT_EQ(w.manager.GetHot(), nullptr);
    EXPECT_EQ(btn->GetState() & UIControl::kStateHover, 0u);
    // Coming back starts again.
    ASSERT_TRUE(MoveTo(btn, 10, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_MOUSEENTER) == 2; }));
}

TEST_F(UIWindow, PressesMoveTheFocusWithItsNotifications) {
    LayoutWindow& w = Open(kPanel);
    UIControl* btn = w.Find("btn");
    UIControl* other = w.Find("other");
    ASSERT_TRUE(MoveTo(btn));
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(MoveTo(other));
    ASSERT_TRUE(guitest::Click(1));
    // The second setfocus is the last of the expected sequence, so once it is there the killfocus
    // before it has been recorded too.
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.Senders("setfocus").size() == 2; }));
    std::vector<std::pair<std::string, UIControl*>> focus;
    for (const auto& n : w.notes) {
        // The presses also produce clicks; only the focus notes are kept, in their order of
        // arrival, because the old control must lose the focus before the new one gets it.
        if (n.first == "setfocus" || n.first == "killfocus") focus.push_back(n);
    }
    std::vector<std::pair<std::string, UIControl*>> expected{{"setfocus", btn}, {"killfocus", btn}, {"setfocus", other}};
    EXPECT_EQ(focus, expected);
    EXPECT_EQ(w.manager.GetFocus(), other);
    EXPECT_EQ(GetFocus(), hwnd);
}

TEST_F(UIWindow, TheTooltipShowsTheTitleAfterTheHoverTime) {
    LayoutWindow& w = Open(kPanel);
    gui::WindowHandle tip = w.manager.GetTooltipWindow();
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(GetClassName(tip), StdString(u"tooltips_class32"));
    EXPECT_FALSE(IsWindowVisible(tip));
    ASSERT_TRUE(MoveTo(w.Find("btn"), 30, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    EXPECT_EQ(GetWindowText(tip), StdString(u"提示 tip"));
    Rect tipRect;
    ASSERT_TRUE(GetWindowRect(tip, &tipRect));
    gui::Point pointer = OnScreen(w.Find("btn"), 30, 10);
    EXPECT_GT(tipRect.top, pointer.y);  // below the pointer, never under it
    EXPECT_EQ(GetActiveWindow(), hwnd);  // the pop-up took no focus
    unsigned long tipX = GetXWindowId(tip);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(tipX); }));
    // The result is ignored on purpose: this only gives the pop-up time to paint its background
    // before the screenshot, and running out of time does not fail the test.
    guitest::PumpUntil([&] { return guitest::WindowPixel(tipX, 2, 2) == 0xFFFFFFE1u; }, 3000);
    guitest::SaveWindowScreenshot("ui-tooltip", tipX);
    // A press hides it; it stays away while the mouse stays on the tool.
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
    // The condition is never true, so this simply runs the loop for 400 ms, more than twice the
    // hover time of 150 ms, to give an unwanted pop-up its chance.
    guitest::PumpUntil([] { return false; }, 400);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Leaving hides; coming back shows it again.
    ASSERT_TRUE(MoveTo(w.Find("other"), 30, 10));
    // One pixel away from the earlier spot, after a visit to the control without a title; the
    // pop-up suppressed by the press is allowed again.
    ASSERT_TRUE(MoveTo(w.Find("btn"), 31, 11));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    ASSERT_TRUE(guitest::MoveMouse(kWindowLeft + 600, kWindowTop + 500));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
    // A long title wraps at the maximum width.
    ASSERT_TRUE(MoveTo(w.Find("long"), 30, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return IsWindowVisible(tip); }));
    ASSERT_TRUE(GetWindowRect(tip, &tipRect));
    EXPECT_LE(tipRect.Width(), 260);
    // The title has no line breaks of its own, so with the width held to 260 this height shows
    // that it was wrapped.
    EXPECT_GT(tipRect.Height(), 2 * 16);
    guitest::PumpUntil([&] { return guitest::IsShownOnScreen(GetXWindowId(tip)); }, 3000);
    guitest::SaveWindowScreenshot("ui-tooltip-wrapped", GetXWindowId(tip));
    // A control without a title shows none.
    ASSERT_TRUE(MoveTo(w.Find("other"), 30, 10));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
    // Hidden once is not enough; waiting past the hover time shows that the pop-up does not return
    // for a control without a title.
    guitest::PumpUntil([] { return false; }, 500);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(UIWindow, AChildWindowsCommandIsAnsweredByItsOwnMessage) {
    Open(kPanel);
    RecordingWindow child(u"KeldoTestCommandChild");
    child.hook = [](uint32_t m, uint64_t, int64_t, int64_t* result) {
        // False leaves the other messages, such as those of creation, to the child's usual
        // handling.
        if (m != UIManager::kChildCommandMessage) return false;
        *result = 77;
        return true;
    };
    gui::WindowHandle c = child.Create(hwnd, u"child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10);
    ASSERT_NE(c, 0u);
    // SendMessage returns the answer directly, so 77 shows the whole way round: parent, manager,
    // child, and back as the parent's result.
    EXPECT_EQ(SendMessage(hwnd, WM_COMMAND, MakeWParam(5, 1), static_cast<int64_t>(c)), 77);
    Received got = child.Last(UIManager::kChildCommandMessage);
    EXPECT_EQ(got.wParam, MakeWParam(5, 1));
    EXPECT_EQ(got.lParam, static_cast<int64_t>(c));
    // Without a window in lParam the window's own handling answers.
    EXPECT_EQ(SendMessage(hwnd, WM_COMMAND, 5, 0), 0);
    // Destroyed here because the child object is a local and must not go before its window.
    DestroyWindow(c);
}

TEST_F(UIWindow, ALayeredWindowPaintsWithItsAlphaOrItsShape) {
    const std::string markup =
        "<div style='width:80px;height:40px'>"
        "<div style='width:40px;height:40px;background-color:#ff0000'/></div>";
    for (bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "compositing" : "shape");
        if (compositing) {
            ASSERT_TRUE(guitest::ClaimCompositingManager());
        } else {
            // The first pass has to run without a compositing manager, whatever state came before.
            guitest::ReleaseCompositingManager();
        }
        window = std::make_unique<LayoutWindow>(markup);
        // Set before Open so that it is in place when WM_CREATE initialises the manager. Open
        // passes no WS_EX_LAYERED, so the style found below does not come from the creation call.
        window->manager.SetLayeredMarker(0);
        // A window shape can only show or cut out a pixel, so half transparency is tried with
        // compositing only.
        window->manager.SetBlendAlpha(compositing ? 128 : 255);
        hwnd = window->Open(kWindowLeft, kWindowTop, 80, 40);
        ShowWindow(hwnd, SW_SHOWNA);
        xwin = GetXWindowId(hwnd);
        ASSERT_TRUE(guitest::PumpUntil([&] {
            // Read again on each turn, so the test does not go on watching an old X window if the
            // id changes while the window is being shown.
            xwin = GetXWindowId(hwnd);
            return guitest::IsShownOnScreen(xwin) && window->manager.PaintCount() > 0;
        }));
        Settle();
        EXPECT_NE(GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
        if (compositing) {
            EXPECT_EQ(guitest::WindowDepth(xwin), 32);
            uint32_t red = guitest::WindowPixel(xwin, 10, 10);
            // The top byte is alpha: opaque red under a blend of 128 gives 128, with one step
            // allowed for rounding. At 60,10 only the root lies there, which has no background, so
            // alpha is 0.
            EXPECT_NEAR(static_cast<int>(red >> 24), 128, 1);
            EXPECT_EQ(guitest::WindowPixel(xwin, 60, 10) >> 24, 0u);
        } else {
            // Taken three pixels outside the window's corner, as the colour to expect wherever the
            // window is cut away.
            uint32_t background = guitest::ScreenPixel(kWindowLeft - 3, kWindowTop - 3);
            EXPECT_TRUE(guitest::PumpUntil(
                [&] { return guitest::ScreenPixel(kWindowLeft + 10, kWindowTop + 10) == 0xFF0000; }));
            EXPECT_EQ(guitest::ScreenPixel(kWindowLeft + 60, kWindowTop + 10), background);  // cut out of the shape
        }
        SaveAll(compositing ? "ui-layered-alpha" : "ui-layered-shape");
        DestroyWindow(hwnd);
        // Each pass needs a fresh window, and a null pointer leaves TearDown nothing to destroy.
        window.reset();
    }
    guitest::ReleaseCompositingManager();
}

TEST_F(UIWindow, OneBatchOfInvalidationsGivesOnePaint) {
    LayoutWindow& w = Open(kPanel);
    // Open has settled, so no earlier paint is pending and the count is a firm start. Nothing
    // below runs the message loop before Settle, so all four changes wait for the same paint.
    uint64_t paints = w.manager.PaintCount();
    w.Find("btn")->Invalidate();
    w.Find("other")->Invalidate();
    w.Find("panel")->SetText(u"text");
    w.root->Invalidate();
    Settle();
    EXPECT_EQ(w.manager.PaintCount(), paints + 1);
}

TEST_F(UIWindow, ADoubleClickGivesItsCaptureBackAtTheNextRelease) {
    LayoutWindow& w = Open(kPanel);
    UIControl* btn = w.Find("btn");
    EventLog log(btn);
    ASSERT_TRUE(MoveTo(btn));
    ASSERT_TRUE(guitest::Click(1, 2, 30));
    ASSERT_TRUE(guitest::PumpUntil([&] { return log.Count(UIEVENT_DBLCLICK) == 1; }));
    // The second press arrives as the double click itself and its release comes after it; the
    // capture can be checked only once that release is through.
    Settle();
    EXPECT_FALSE(w.manager.IsCaptured());
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(w.manager.GetPressed(), nullptr);
}

// ---- control timers ----

std::string TimerMarkup(int controls) {
    std::string m = "<div style='width:300px;height:200px'>";
    // Classes run from t0 to t(n-1), so lookups need whole names to match: t1 must not find t10.
    // Timers do not need a visible control, so one pixel is enough.
    for (int i = 0; i < controls; ++i) m += "<p class='t" + std::to_string(i) + "' style='width:1px;height:1px'/>";
    return m + "</div>";
}

TEST_F(UIWindow, TimerIdsStartAt17AndAKilledTimerComesBackWithItsId) {
    LayoutWindow& w = Open(TimerMarkup(240));
    std::vector<UIControl*> c;
    for (int i = 0; i < 240; ++i) c.push_back(w.Find("t" + std::to_string(i)));
    ASSERT_TRUE(w.manager.SetTimer(c[0], 7, 40));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !w.timerIds.empty(); }));
    // The control asked for local id 7, while the window's own timer is 17; the manager maps
    // between the two.
    EXPECT_EQ(w.timerIds.front(), 17u);
    // Running already: refused. Killed: the same id again.
    EXPECT_FALSE(w.manager.SetTimer(c[0], 7, 40));
    EXPECT_TRUE(w.manager.KillTimer(c[0], 7));
    EXPECT_FALSE(w.manager.KillTimer(c[0], 7));
    // 238 controls here and c[0] again make 239 timers. The ids 17 to 254 are only 238, so one
    // timer has to take an id from the start of the range.
    for (int i = 1; i < 239; ++i) ASSERT_TRUE(w.manager.SetTimer(c[static_cast<size_t>(i)], 1, 40));
    EXPECT_TRUE(w.manager.SetTimer(c[0], 7, 40));
    w.timerIds.clear();
    std::set<uint64_t> seen;
    ASSERT_TRUE(guitest::PumpUntil([&] {
        // The list repeats ids as timers tick again; the set keeps each once, until all 239 have
        // shown up.
        seen.insert(w.timerIds.begin(), w.timerIds.end());
        return seen.size() >= 239;
    }));
    // 17 to 254 for the first 238, then 0 for the 239th.
    EXPECT_EQ(*seen.rbegin(), 254u);
    EXPECT_EQ(seen.count(0), 1u);
    EXPECT_EQ(seen.count(1), 0u);
    EXPECT_EQ(seen.size(), 239u);
}

TEST_F(UIWindow, TwoHundredFiftyFiveTimersAtMostEachTickingItsOwnControl) {
    LayoutWindow& w = Open(TimerMarkup(300));
    // Has to exist before the loop below, since the refused SetTimer calls write the message it
    // looks for.
    LogCapture logs;
    std::map<UIControl*, std::vector<uint64_t>> ticks;
    struct Tick {
        std::map<UIControl*, std::vector<uint64_t>>* ticks;
        UIControl* control;
        bool On(void* p) {
            auto* e = static_cast<UIEvent*>(p);
            // The sender is checked so that an event raised for another control does not count as
            // this one's tick.
            if (e->type == UIEVENT_TIMER && e->sender == control) (*ticks)[control].push_back(e->wParam);
            return true;
        }
    };
    std::vector<std::unique_ptr<Tick>> sinks;
    std::vector<UIControl*> c;
    int started = 0;
    for (int i = 0; i < 300; ++i) {
        UIControl* control = w.Find("t" + std::to_string(i));
        c.push_back(control);
        // Each sink has its own heap object because the delegates keep its address, which must not
        // change when the vector grows.
        sinks.push_back(std::make_unique<Tick>(Tick{&ticks, control}));
        control->OnEvent += MakeDelegate(sinks.back().get(), &Tick::On);
        // A different local id for each control, so a tick sent to the wrong one would show. The
        // last 45 of the 300 are refused.
        if (w.manager.SetTimer(control, static_cast<uint32_t>(1000 + i), 30)) ++started;
    }
    EXPECT_EQ(started, 255);
    EXPECT_TRUE(logs.Contains("SetTimer failed: all 255 control timer ids"));
    w.timerIds.clear();
    ASSERT_TRUE(guitest::PumpUntil([&] {
        if (ticks.size() < 255) return false;
        // Two ticks from each control show that the timers go on repeating, not just that they
        // fired once.
        for (const auto& t : ticks) {
            if (t.second.size() < 2) return false;
        }
        return true;
    }, 30000));
    for (size_t i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        auto it = ticks.find(c[i]);
        if (i >= 255) {
            EXPECT_EQ(it, ticks.end());
            continue;
        }
        ASSERT_NE(it, ticks.end());
        for (uint64_t id : it->second) EXPECT_EQ(id, 1000 + i);  // its own local id
    }
    std::set<uint64_t> systemIds(w.timerIds.begin(), w.timerIds.end());
    // 255 distinct ids for 255 timers: no two controls share one.
    EXPECT_EQ(systemIds.size(), 255u);
    // Removing controls frees their ids for new timers.
    for (int i = 0; i < 10; ++i) {
        UIControl* gone = c[static_cast<size_t>(i)];
        UIControl::Remove(gone);
    }
    // Ten removals make room for exactly ten timers, so the eleventh is refused until c[20] gives
    // its timer up. All of them use local id 5, which needs to be unique only within one control.
    for (int i = 255; i < 265; ++i) EXPECT_TRUE(w.manager.SetTimer(c[static_cast<size_t>(i)], 5, 30));
    EXPECT_FALSE(w.manager.SetTimer(c[265], 5, 30));
    w.manager.KillControlTimers(c[20]);
    EXPECT_TRUE(w.manager.SetTimer(c[265], 5, 30));
}

TEST_F(UIWindow, AControlRemovedWhileItsTimerRuns) {
    LayoutWindow& w = Open(TimerMarkup(3));
    UIControl* a = w.Find("t0");
    UIControl* b = w.Find("t1");
    EventLog bLog(b);
    ASSERT_TRUE(w.manager.SetTimer(a, 1, 20));
    // Two timers on the same control, so removing it has to end both.
    ASSERT_TRUE(w.manager.SetTimer(a, UIControl::kAnimationTimer, 20));
    ASSERT_TRUE(w.manager.SetTimer(b, 2, 20));
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.timerIds.size() >= 6; }));
    UIControl::Remove(a);
    size_t ticksOfB = bLog.Count(UIEVENT_TIMER);
    // Five more ticks of the remaining control keep the loop running long enough for a leftover
    // timer of the removed one to do harm.
    ASSERT_TRUE(guitest::PumpUntil([&] { return bLog.Count(UIEVENT_TIMER) >= ticksOfB + 5; }));
    // The animation timer's step with nothing queued stops it.
    EXPECT_TRUE(w.manager.SetTimer(b, UIControl::kAnimationTimer, 20));
    ASSERT_TRUE(guitest::PumpUntil([&] { return bLog.Count(UIEVENT_TIMER) >= ticksOfB + 8; }));
    // False means there was no such timer left to kill, so it had already stopped by itself.
    EXPECT_FALSE(w.manager.KillTimer(b, UIControl::kAnimationTimer));
}

TEST_F(UIWindow, AHandlerRemovesControlsWhoseNotificationsAreStillQueued) {
    LayoutWindow& w = Open(TimerMarkup(3));
    UIControl* a = w.Find("t0");
    UIControl* b = w.Find("t1");
    UIControl* c = w.Find("t2");
    // The last argument queues the notification instead of delivering it now, so all three wait
    // when the handler below is installed.
    w.manager.SendNotify(a, u"first", 0, 0, true);
    w.manager.SendNotify(b, u"second", 0, 0, true);
    w.manager.SendNotify(c, u"third", 0, 0, true);
    w.onNotify = [&](UINotify& n) {
        if (n.name == u"first") {
            UIControl* sender = n.sender;
            UIControl* other = w.Find("t1");
            // Removes both the control whose notification is being delivered and the one whose
            // notification is next in the queue.
            UIControl::Remove(sender);
            UIControl::Remove(other);
        }
    };
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.Names("third").size() == 1; }));
    // "second" is dropped with its control, while "third", queued behind it, still arrives.
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(w.manager.QueuedNotifications(), 0u);
    // A click handler that removes the button it clicks.
    w.onNotify = [&](UINotify& n) {
        // The root's click comes through this hook too, after the control has gone; Find then
        // gives null, which does not equal the sender.
        if (n.name == u"click" && n.sender == w.Find("t2")) {
            UIControl* gone = n.sender;
            UIControl::Remove(gone);
        }
    };
    w.notes.clear();
    ASSERT_TRUE(w.Find("t2"));
    UIControl* t2 = w.Find("t2");
    // The control was one pixel in size, too small for MoveTo's offset of 5,5. Settle must follow
    // the relayout so that the new box is in place before the mouse moves.
    t2->Style().width = 40;
    t2->Style().height = 40;
    t2->Relayout();
    Settle();
    ASSERT_TRUE(MoveTo(t2));
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(guitest::PumpUntil([&] { return w.Senders("click").size() == 2; }));
    EXPECT_EQ(w.Find("t2"), nullptr);
    EXPECT_EQ(w.Senders("click").back(), w.root);  // the parent still clicks
}

TEST_F(UIWindow, AClickHandlerThatDestroysItsWindow) {
    // The window, its manager and its tree go inside the click; nothing of
    // them is touched afterwards.
    auto* w = new LayoutWindow(kPanel);
    w->deleteOnFinal = true;
    gui::WindowHandle h = w->Open(kWindowLeft, kWindowTop, 300, 200);
    ASSERT_NE(h, 0u);
    ShowWindow(h, SW_SHOWNORMAL);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(GetXWindowId(h)) && w->manager.PaintCount() > 0; }));
    UIControl* btn = w->Find("btn");
    w->manager.SendNotify(btn, u"queued", 0, 0, true);
    // Captures the handle by value, not the window object, which may not outlive the click.
    w->onNotify = [h](UINotify& n) {
        if (n.name == u"click") DestroyWindow(h);
    };
    UIRect box = btn->GetVisibleRect();
    ASSERT_TRUE(guitest::MoveMouse(kWindowLeft + box.x + 5, kWindowTop + box.y + 5));
    ASSERT_TRUE(guitest::Click(1));
    // Only the handle is asked. The object deletes itself with its window, so w and btn must not
    // be used from the click on.
    ASSERT_TRUE(guitest::PumpUntil([&] { return !IsWindow(h); }));
}

}  // namespace
