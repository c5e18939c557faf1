// Layout-file windows (WindowImplBase) on Xvfb: the frame stripped at
// creation, the layout found in the skin folder from any working folder or
// used as a full path, the fallbacks (the window's text, no root at all, no
// shared rules), maximising on the work area, round corners one pixel past
// the window, the window manager's close request, a subclass keeping
// messages from the controls, and the scene dump on request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "ui/UIResourceCache.h"
#include "ui/WindowImplBase.h"
#include "utils/core/StringConvert.h"

using namespace gui;

namespace {

// What reached the default procedure (the saved window procedure).
std::vector<uint32_t> g_defaultMessages;

int64_t RecordingDefault(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    g_defaultMessages.push_back(message);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class SkinWindow : public WindowImplBase {
public:
    std::string file;
    std::string text;
    int roundCorner = 0;
    bool keepPresses = false;  // HandleCustomMessage keeps presses from the controls
    std::vector<std::string> notes;
    std::vector<uint64_t> sysCommands;
    size_t releasesSeen = 0;

    WindowHandle Open(int x, int y, int width, int height) {
        m_OldWndProc = &RecordingDefault;
        return Create(0, u"skin window", WS_OVERLAPPEDWINDOW, 0, x, y, width, height);
    }
    void Notify(UINotify& n) override {
        std::string cls = n.sender ? n.sender->GetClass() : std::string("-");
        notes.push_back(WideToUtf8(n.name) + " " + cls);
    }
    bool Noted(const std::string& note) const { return std::find(notes.begin(), notes.end(), note) != notes.end(); }

protected:
    const char16_t* GetWindowClassName() const override { return u"KeldoTestSkinWindow"; }
    std::string GetSkinFile() override { return file; }
    std::string GetSkinText() override { return text; }
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override {
        if (roundCorner) m_manager.SetRoundCorner(roundCorner, roundCorner);
        return WindowImplBase::OnCreate(message, wParam, lParam, handled);
    }
    int64_t OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override {
        sysCommands.push_back(wParam);
        return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
    }
    int64_t HandleCustomMessage(uint32_t message, uint64_t, int64_t, bool& handled) override {
        if (message == WM_LBUTTONUP) ++releasesSeen;
        handled = keepPresses && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP);
        return 0;
    }
};

constexpr int kImplLeft = 160, kImplTop = 120;

const char* kLayout =
    "<div class='root' style='width:240px;height:120px;background-color:#ff0000'>"
    "<div class='btn' style='width:80px;height:30px;margin-top:20px;margin-left:20px'/>"
    "</div>";

class WindowImplBaseTest : public testing::Test {
protected:
    void SetUp() override {
        g_defaultMessages.clear();
        WriteAll(skin / "commonctrl.html",
                 "<html><head><style>.btn { background-color:#0000ff }</style></head></html>");
        WriteAll(skin / "window.xml", kLayout);
        UIResourceCache::GetInstance()->SetFolders(skin.Path());
    }
    void TearDown() override {
        if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
        window.reset();
        UIResourceCache::GetInstance()->SetFolders("");
    }
    SkinWindow& Make() {
        window = std::make_unique<SkinWindow>();
        return *window;
    }
    WindowHandle Show(SkinWindow& w, int width = 240, int height = 120) {
        hwnd = w.Open(kImplLeft, kImplTop, width, height);
        EXPECT_NE(hwnd, 0u);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        xwin = GetXWindowId(hwnd);
        EXPECT_TRUE(
            guitest::PumpUntil([&] { return guitest::IsShownOnScreen(xwin) && w.GetManager().PaintCount() > 0; }));
        return hwnd;
    }
    bool ClickAt(int x, int y) { return guitest::MoveMouse(x, y) && guitest::Click(1); }

    TempDir skin;
    std::unique_ptr<SkinWindow> window;
    WindowHandle hwnd = 0;
    unsigned long xwin = 0;
};

TEST_F(WindowImplBaseTest, CreationStripsTheFrameAndBuildsTheLayoutFromTheSkin) {
    // From another working folder the relative name is found in the skin.
    TempDir elsewhere;
    std::string old = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
    SkinWindow& w = Make();
    w.file = "window.xml";
    Show(w);
    ASSERT_EQ(chdir(old.c_str()), 0);

    ASSERT_NE(w.GetRoot(), nullptr);
    EXPECT_EQ(w.GetRoot()->GetClass(), "root");
    EXPECT_EQ(w.notes, (std::vector<std::string>{"windowinit root"}));
    EXPECT_EQ(w.GetManager().GetSkinFolder(), skin.Slash());
    // The shared rule painted the button.
    EXPECT_NE(w.GetManager().FindStyle(".btn"), nullptr);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft + 30, kImplTop + 30), 0x0000FFu);
    // The window took the root's size and lost its frame.
    Rect r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.Width(), 240);
    EXPECT_EQ(r.Height(), 120);
    int64_t style = GetWindowLongPtr(hwnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_EQ(style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    std::vector<unsigned long> motif = guitest::ReadCardinals(xwin, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[2], 0u) << "no decorations";
}

TEST_F(WindowImplBaseTest, AFullPathIsUsedUnchanged) {
    TempDir other;
    WriteAll(other / "full.xml", "<div class='full' style='width:100px;height:50px'/>");
    WriteAll(skin / "full.xml", "<div class='wrong' style='width:100px;height:50px'/>");
    SkinWindow& w = Make();
    w.file = other / "full.xml";
    Show(w, 100, 50);
    ASSERT_NE(w.GetRoot(), nullptr);
    EXPECT_EQ(w.GetRoot()->GetClass(), "full");
    // Its pictures are looked for beside it.
    EXPECT_EQ(w.GetManager().GetSkinFolder(), other.Slash());
}

TEST_F(WindowImplBaseTest, Fallbacks) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        bool commonRules;
        const char* rootClass;  // null: no root
    } cases[] = {
        {"a missing file gives the window's text", "missing.xml", "<div class='fromtext'/>", true, "-"},
        {"a broken file too", "broken.xml", "<div class='fromtext'/>", true, "-"},
        {"and an empty text no root", "missing.xml", "", true, nullptr},
        {"no shared rules without commonctrl.html", "window.xml", "", false, "root"},
    };
    WriteAll(skin / "broken.xml", "<div class='x'><div></div");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.commonRules) std::filesystem::remove(skin / "commonctrl.html");
        SkinWindow& w = Make();
        w.file = c.file;
        w.text = c.text;
        hwnd = w.Open(kImplLeft, kImplTop, 200, 100);
        ASSERT_NE(hwnd, 0u);
        EXPECT_EQ(w.GetManager().FindStyle(".btn") != nullptr, c.commonRules);
        if (!c.rootClass) {
            EXPECT_EQ(w.GetRoot(), nullptr);
            EXPECT_TRUE(w.notes.empty()) << "no windowinit";
            EXPECT_FALSE(w.GetManager().RemoveNotifier(&w)) << "never registered";
        } else {
            ASSERT_NE(w.GetRoot(), nullptr);
            // A text's top-level elements are the children of its "div" root.
            if (std::string(c.rootClass) == "-") {
                EXPECT_EQ(w.GetRoot()->GetTag(), "div");
                ASSERT_EQ(w.GetRoot()->GetChildren().size(), 1u);
                EXPECT_EQ(w.GetRoot()->GetChildren()[0]->GetClass(), "fromtext");
            } else {
                EXPECT_EQ(w.GetRoot()->GetClass(), c.rootClass);
            }
            EXPECT_EQ(w.notes.size(), 1u);
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(WindowImplBaseTest, AMaximisedWindowCoversTheWorkAreaAndTheMinimumSizeGoesToTheWindowManager) {
    // A panel of 40 pixels at the top of the screen.
    const Rect work{0, 40, 1280, 1024};
    ASSERT_TRUE(guitest::SetWorkArea(work));
    SkinWindow& w = Make();
    w.file = "window.xml";
    Show(w);
    w.GetManager().SetMinInfo(200, 90);
    ShowWindow(hwnd, SW_MAXIMIZE);
    Rect r;
    EXPECT_TRUE(guitest::PumpUntil([&] { return GetWindowRect(hwnd, &r) && r == work; }))
        << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(guitest::XWindowOrigin(xwin).y, 40);
    // WM_NORMAL_HINTS: flags, x, y, width, height, minimum width and height.
    std::vector<unsigned long> hints = guitest::ReadCardinals(xwin, "WM_NORMAL_HINTS");
    ASSERT_GE(hints.size(), 7u);
    EXPECT_TRUE(hints[0] & 16) << "PMinSize";
    EXPECT_EQ(hints[5], 200u);
    EXPECT_EQ(hints[6], 90u);
    guitest::SaveWindowScreenshot("windowimpl-maximised", xwin, "ui-screenshots");
    EXPECT_TRUE(guitest::ClearWorkArea());
}

TEST_F(WindowImplBaseTest, RoundCornersReachOnePixelPastTheRightAndBottomEdges) {
    SkinWindow& w = Make();
    w.file = "window.xml";
    w.roundCorner = 6;
    Show(w);
    guitest::SaveScreenshot("windowimpl-round-corners",
                            Rect{kImplLeft - 10, kImplTop - 10, kImplLeft + 250, kImplTop + 130}, "ui-screenshots");
    const uint32_t red = 0xFF0000;
    // The region is (0, 0) to (241, 121): only the top-left corner pixel
    // of the window falls outside its ellipse; the other corners' cuts lie
    // outside the window.
    EXPECT_NE(guitest::ScreenPixel(kImplLeft, kImplTop), red);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft + 1, kImplTop), red);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft, kImplTop + 1), red);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft + 239, kImplTop), red);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft, kImplTop + 119), red);
    EXPECT_EQ(guitest::ScreenPixel(kImplLeft + 239, kImplTop + 119), red);
}

TEST_F(WindowImplBaseTest, TheWindowManagersCloseRequestClosesAndGoesNoFurther) {
    SkinWindow& w = Make();
    w.file = "window.xml";
    Show(w);
    g_defaultMessages.clear();
    ASSERT_TRUE(guitest::SendDeleteWindow(xwin));
    EXPECT_TRUE(guitest::PumpUntil([&] { return !IsWindow(hwnd); }));
    ASSERT_EQ(w.sysCommands.size(), 1u);
    EXPECT_EQ(w.sysCommands[0] & 0xFFF0, SC_CLOSE);
    // WM_CLOSE went its usual way (the default destroys the window); the
    // system command itself never reached the default procedure.
    EXPECT_NE(std::find(g_defaultMessages.begin(), g_defaultMessages.end(), WM_CLOSE), g_defaultMessages.end());
    EXPECT_EQ(std::find(g_defaultMessages.begin(), g_defaultMessages.end(), WM_SYSCOMMAND), g_defaultMessages.end());
    EXPECT_EQ(w.GetHWND(), 0u);

    // The same object makes its window again: a tree of its own, which
    // announces itself and takes clicks (the old one is gone).
    const UIControlRef before(w.GetRoot());
    w.notes.clear();
    Show(w);
    ASSERT_NE(w.GetRoot(), nullptr);
    EXPECT_EQ(before.Get(), nullptr);
    EXPECT_EQ(w.notes, (std::vector<std::string>{"windowinit root"}));
    ASSERT_TRUE(ClickAt(kImplLeft + 40, kImplTop + 30));
    EXPECT_TRUE(guitest::PumpUntil([&] { return w.Noted("click btn"); }));
}

TEST_F(WindowImplBaseTest, ASubclassThatHandlesAMessageKeepsItFromTheControls) {
    SkinWindow& w = Make();
    w.file = "window.xml";
    w.keepPresses = true;
    Show(w);
    ASSERT_TRUE(ClickAt(kImplLeft + 40, kImplTop + 30));
    EXPECT_TRUE(guitest::PumpUntil([&] { return w.releasesSeen == 1; }));
    EXPECT_FALSE(w.Noted("click btn"));
    EXPECT_EQ(w.GetManager().GetPressed(), nullptr);

    w.keepPresses = false;
    ASSERT_TRUE(ClickAt(kImplLeft + 41, kImplTop + 30));
    EXPECT_TRUE(guitest::PumpUntil([&] { return w.Noted("click btn"); }));
}

TEST_F(WindowImplBaseTest, TheSceneDumpOnlyWhileTheVariableNamesAFolder) {
    TempDir dumps;
    SkinWindow& w = Make();
    w.file = "window.xml";
    Show(w);
    const std::string file = dumps / (std::to_string(hwnd) + ".scene");
    {
        ScopedEnv none(UIManager::kDumpDirVariable, nullptr);
        EXPECT_EQ(SendMessage(hwnd, UIManager::kDumpSceneMessage, 0, 0), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    ScopedEnv set(UIManager::kDumpDirVariable, dumps.Path().c_str());
    // Whatever the message carries, the file is named by the handle.
    EXPECT_EQ(SendMessage(hwnd, UIManager::kDumpSceneMessage, 7, 9), 1);
    EXPECT_EQ(ReadAll(file), w.GetManager().DumpScene());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dumps.Path()), {}), 1);
}

}  // namespace
