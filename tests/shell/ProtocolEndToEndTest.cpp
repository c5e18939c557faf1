// The main dialog's message protocol end to end: the real KeldoVell and
// KeldoHS of an installation copy, the test as another program that posts
// and sends to the running shell's main dialog and listens with windows of
// the classes the shell writes to. The splash's bar and waiting text are
// read from the screen.
//
// The splash is up from the shell's start until the server reports its
// start. To keep it up, the server's start is held at its read of
// mimetype.ini, which the test makes a pipe and fills when the splash's
// rows are done: the server has only told its port by then, so its own
// loading reports come after the test's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/MessageEndpoint.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/Window.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "utils/MsgRecord.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;

// The server's start waits at mimetype.ini until Release gives it the file.
class HeldServerStart {
public:
    explicit HeldServerStart(Installation& in) : m_path(in.Path("mimetype.ini")), m_text(in.Read("mimetype.ini")) {
        EXPECT_FALSE(m_text.empty());
        EXPECT_EQ(unlink(m_path.c_str()), 0);
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0) << m_path;
    }
    // Once the server opened the pipe, the file's text and its end.
    bool Release() {
        int fd = -1;
        WaitUntil([&] {
            fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0 || errno != ENXIO;
        });
        if (fd < 0) return false;
        // The text is smaller than the pipe holds: the write does not wait.
        const bool written = write(fd, m_text.data(), m_text.size()) == static_cast<ssize_t>(m_text.size());
        close(fd);
        return written;
    }

private:
    std::string m_path;
    std::string m_text;
};

// A text of one of the installation's bundles: by default the one the shell
// merges over its own.
std::string PublicText(Installation& in, const std::string& key,
                       const std::string& bundle = "appearance/publicinterface.properties") {
    std::ifstream file(in.Path(bundle));
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

std::vector<unsigned long> LayerChildren(unsigned long xwin) {
    Display* d = guitest::HarnessDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    std::vector<unsigned long> found;
    if (!XQueryTree(d, xwin, &root, &parent, &children, &n)) return found;
    for (unsigned int i = 0; i < n; ++i)
        if (!guitest::ReadCardinals(children[i], "_KELDO_WINDOW_HANDLE").empty()) found.push_back(children[i]);
    if (children) XFree(children);
    return found;
}

gui::Rect Intersection(const gui::Rect& a, const gui::Rect& b) {
    gui::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return r.right > r.left && r.bottom > r.top ? r : gui::Rect{0, 0, 0, 0};
}

// The waiting text as it looks: its pixels and the column after its last ink.
struct TextLook {
    std::vector<uint32_t> pixels;
    int width = 0;
    int inkEnd = 0;
};

// Up to six dots follow the text and count up once a second: two looks
// show one text when they match left of the shorter one's dots.
constexpr int kDotsWidth = 24;

bool SameText(const TextLook& a, const TextLook& b) {
    if (a.width != b.width || a.pixels.size() != b.pixels.size() || a.width == 0) return false;
    const int columns = std::min(a.inkEnd, b.inkEnd) - kDotsWidth;
    if (columns <= 0) return false;
    const size_t width = static_cast<size_t>(a.width);
    for (size_t row = 0; row < a.pixels.size(); row += width)
        for (size_t x = 0; x < static_cast<size_t>(columns); ++x)
            if (a.pixels[row + x] != b.pixels[row + x]) return false;
    return true;
}

// The splash as the screen shows it: its window, the text and the bar.
struct SplashOnScreen {
    unsigned long xwin = 0;
    gui::Rect rect{0, 0, 0, 0};
    gui::Rect text{0, 0, 0, 0};
    gui::Rect bar{0, 0, 0, 0};  // the control's whole rectangle

    // The columns of the bar's middle row in the bar's colour.
    int Filled() const {
        const gui::Rect row =
            Intersection({bar.left, (bar.top + bar.bottom) / 2, bar.right, (bar.top + bar.bottom) / 2 + 1}, rect);
        int filled = 0;
        for (uint32_t pixel : guitest::ScreenPixels(row)) filled += pixel == (gui::kProgressBarColor & 0xFFFFFF);
        return filled;
    }
    // What the bar shows at the position: the control's inside (within its
    // one-pixel border) filled in proportion, as far as the splash shows it.
    int FilledAt(int pos) const {
        const int inside = bar.Width() - 2;
        const int shown = std::min(bar.right, rect.right) - (bar.left + 1);
        return std::min(gui::MulDiv(pos, inside, 100), shown);
    }
    bool WaitForPosition(int pos) const {
        return WaitUntil([&] { return Filled() == FilledAt(pos); });
    }
    TextLook Text() const {
        TextLook look;
        const gui::Rect area = Intersection(text, rect);
        look.pixels = guitest::ScreenPixels(area);
        look.width = area.Width();
        const uint32_t background = gui::kDialogBackground & 0xFFFFFF;
        const size_t width = static_cast<size_t>(std::max(1, look.width));
        for (size_t i = 0; i < look.pixels.size(); ++i)
            if (look.pixels[i] != background) look.inkEnd = std::max(look.inkEnd, static_cast<int>(i % width) + 1);
        return look;
    }
};

// The shell's splash once it is on the screen with its two controls.
SplashOnScreen WaitForSplash() {
    SplashOnScreen s;
    const plat::WindowHandle splash = WaitForWindow(gui::kDialogClassName);
    if (!splash) return s;
    s.xwin = XWindowOf(splash);
    std::vector<unsigned long> controls;
    WaitUntil([&] {
        controls = LayerChildren(s.xwin);
        return controls.size() == 2 && IsShown(s.xwin);
    });
    if (controls.size() != 2) return SplashOnScreen{};
    s.rect = XWindowRect(s.xwin);
    s.text = XWindowRect(controls[0]);
    s.bar = XWindowRect(controls[1]);
    // The bar lies below the text.
    if (s.bar.top < s.text.top) std::swap(s.text, s.bar);
    return s;
}

struct SentRow {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    int position;  // the bar's position once the dialog handled it
};

// Each row sent, as the server posts them but waiting for the dialog's
// answer, so that the bar's position belongs to that row.
void SendBarRows(plat::WindowHandle main, const SplashOnScreen& splash, const std::vector<SentRow>& rows) {
    for (const SentRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.message << " " << row.wParam << " " << row.lParam);
        int64_t answer = -1;
        ASSERT_TRUE(Send(main, row.message, row.wParam, row.lParam, &answer));
        EXPECT_EQ(answer, 0);
        ASSERT_TRUE(splash.WaitForPosition(row.position))
            << "bar at " << splash.Filled() << " px, " << splash.FilledAt(row.position) << " expected";
    }
}

// The same for a record's text (UTF-16 units).
std::string ListenedText(const MsgRecord& record) {
    return "text=" + plat::msgwire::EscapeLine(WideToUtf8(record.ToText()));
}

// The copy-data records the window got, those of the codes when given.
std::vector<std::string> CopyDataLines(ListenWindow& window, const std::vector<uint64_t>& codes = {}) {
    std::vector<std::string> lines;
    for (const std::string& m : window.Messages()) {
        if (m.rfind("copydata ", 0) != 0) continue;
        bool wanted = codes.empty();
        for (uint64_t code : codes) wanted = wanted || m.rfind("copydata code=" + std::to_string(code) + " ", 0) == 0;
        if (wanted) lines.push_back(m);
    }
    return lines;
}

MsgRecord DesktopRecord(int type, const char16_t* description) {
    MsgRecord record;
    record.SetType(type);
    record.SetDescription(description);
    return record;
}

// A start whose splash stays up: the reports of libraries before their
// total only count, so the fourth library of four is the third report after
// the total; a total of another kind changes nothing.
TEST(ShellProtocol, LibraryReportsBeforeTheTotalOnlyCount) {
    ShellSession session;
    Installation& in = session.Install();
    HeldServerStart held(in);
    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    const SplashOnScreen splash = WaitForSplash();
    ASSERT_NE(splash.xwin, 0u) << shell.Output();
    ASSERT_TRUE(in.WaitForRunning("KeldoHS")) << shell.Output();
    ASSERT_TRUE(splash.WaitForPosition(0));
    SendBarRows(main, splash,
                {
                    {WM_VELL_LOAD_TOTAL, 2, 10, 0},
                    {WM_VELL_LOAD_STEP, 1, 1, 0},
                    {WM_VELL_LOAD_TOTAL, 1, 4, 0},
                    {WM_VELL_LOAD_STEP, 1, 1, 17},
                    {WM_VELL_LOAD_STEP, 1, 1, 35},
                    // The fourth library: nearly done (80), then its 17.
                    {WM_VELL_LOAD_STEP, 1, 1, 97},
                });
    Screenshot("protocol-splash-counted", splash.xwin);
    // Stopped while the server still waits: the shell ends it and exits 0.
    const pid_t server = in.Running("KeldoHS").front();
    ASSERT_TRUE(Post(main, WM_VELL_EXIT));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(WaitForEnd(server));
}

TEST(ShellProtocol, TheRunningShellAnswersItsMessages) {
    ShellSession session;
    Installation& in = session.Install();
    HeldServerStart held(in);
    // A listen window plays the assistant below: the real one stays out.
    in.Remove("KeldoWisp");
    // A window manager that ignores requests to iconify: a window only
    // minimised stays on the screen, a hidden one leaves it.
    ASSERT_NE(session.StartWindowManager(), nullptr);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    const std::string hwnd = std::to_string(main);
    {
        SCOPED_TRACE("the splash's bar and waiting text");
        const SplashOnScreen splash = WaitForSplash();
        ASSERT_NE(splash.xwin, 0u) << shell.Output();
        ASSERT_TRUE(in.WaitForRunning("KeldoHS")) << shell.Output();
        ASSERT_TRUE(splash.WaitForPosition(0));
        SendBarRows(main, splash,
                    {
                        {WM_VELL_LOAD_STEP, 2, 5, 5},  // a step of its own
                        {WM_VELL_LOAD_TOTAL, 1, 4, 5},
                        // Four libraries of four: 70 steps in whole steps.
                        {WM_VELL_LOAD_STEP, 1, 1, 22},
                        {WM_VELL_LOAD_STEP, 1, 1, 40},
                        {WM_VELL_LOAD_STEP, 1, 1, 57},
                        // The fourth: nearly done (80), then its 18.
                        {WM_VELL_LOAD_STEP, 1, 1, 98},
                        {WM_VELL_LOAD_STEP, 2, 5, 100},  // never past the end
                    });
        // The waiting text: the plug-ins' for 2, the libraries' for any
        // other wParam; the start's text before.
        const TextLook starting = splash.Text();
        TextLook plugins, libraries, shown;
        auto sendStage = [&](uint64_t wParam) {
            int64_t answer = -1;
            EXPECT_TRUE(Send(main, WM_VELL_LOAD_STAGE, wParam, 0, &answer));
            EXPECT_EQ(answer, 0);
        };
        auto waitForOther = [&](const TextLook& before) {
            return WaitUntil([&] {
                shown = splash.Text();
                return shown.inkEnd > kDotsWidth && !SameText(shown, before);
            });
        };
        auto waitForSame = [&](const TextLook& expected) {
            return WaitUntil([&] { return SameText(splash.Text(), expected); });
        };
        sendStage(2);
        ASSERT_TRUE(waitForOther(starting));
        plugins = shown;
        sendStage(0);
        ASSERT_TRUE(waitForOther(plugins));
        libraries = shown;
        EXPECT_FALSE(SameText(libraries, starting));
        Screenshot("protocol-splash-libraries", splash.xwin);
        sendStage(2);
        EXPECT_TRUE(waitForSame(plugins));
        sendStage(1);
        EXPECT_TRUE(waitForSame(libraries));
    }
    // The server goes on: its start ends the splash, and the shell opens
    // the home page.
    ASSERT_TRUE(held.Release());
    ASSERT_TRUE(WaitForNoWindow(gui::kDialogClassName)) << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl(1)) << shell.Output();
    const std::string server = "http://localhost:" + std::to_string(in.Port());
    {
        SCOPED_TRACE("2129 answers 0");
        int status = -1;
        EXPECT_EQ(Keldomsg({"send", hwnd, "2129", "0", "0"}, &status), "0");
        EXPECT_EQ(status, 0);
    }
    {
        SCOPED_TRACE("2028 sets the push request's timer in hours, 0 stops it");
        ASSERT_TRUE(Post(main, WM_VELL_PUSH_INTERVAL, 2));
        EXPECT_TRUE(in.WaitForLog("push request timer set to [7200000] ms"));
        const size_t stopped = in.LogCount("push request timer stopped");
        ASSERT_TRUE(Post(main, WM_VELL_PUSH_INTERVAL, 0));
        EXPECT_TRUE(in.WaitForLog("push request timer stopped", stopped + 1));
    }
    {
        SCOPED_TRACE("2126 shows the main dialog, which hides at its paint until it was opened as the settings "
                     "window; with another wParam hides it again");
        const unsigned long xwin = XWindowOf(main);
        ASSERT_NE(xwin, 0u);
        EXPECT_FALSE(IsShown(xwin));
        ASSERT_TRUE(Post(main, WM_VELL_SHOW_MAIN, 0));
        ASSERT_TRUE(in.WaitForLog("DlgMain: not opened as the settings window, hidden")) << in.Log();
        EXPECT_TRUE(WaitUntilShown(xwin, false));
        ASSERT_TRUE(Post(main, WM_VELL_MENU_SETTINGS));
        ASSERT_TRUE(WaitUntilShown(xwin));
        ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
        // The settings window's size follows its pictures (the title bar's
        // width; title, navigation strip and buttons high).
        const gui::Rect r = XWindowRect(xwin);
        EXPECT_EQ(r.Width(), 860);
        EXPECT_EQ(r.Height(), 612);
        // Round corners: the screen behind shows at each corner, the window
        // a few pixels inside it.
        for (const gui::Point& corner : {gui::Point{r.left, r.top}, gui::Point{r.right - 1, r.top},
                                         gui::Point{r.left, r.bottom - 1}, gui::Point{r.right - 1, r.bottom - 1}}) {
            const gui::Point inside{corner.x == r.left ? corner.x + 4 : corner.x - 4,
                                    corner.y == r.top ? corner.y + 4 : corner.y - 4};
            EXPECT_TRUE(WaitUntil([&] {
                return guitest::ScreenPixel(corner.x, corner.y) != guitest::ScreenPixel(inside.x, inside.y);
            })) << corner.x << "," << corner.y;
        }
        std::string title;
        ASSERT_TRUE(guitest::RunTool({"xdotool", "getwindowname", std::to_string(xwin)}, &title));
        while (!title.empty() && title.back() == '\n') title.pop_back();
        EXPECT_EQ(title, PublicText(in, "tray.main.dlg.title", "tray_en_us.properties"));
        EXPECT_FALSE(title.empty());
        ScreenshotArea("protocol-main-dialog", gui::Rect{r.left - 8, r.top - 8, r.right + 8, r.bottom + 8});
        ASSERT_TRUE(Post(main, WM_VELL_SHOW_MAIN, 5));
        EXPECT_TRUE(WaitUntilShown(xwin, false));
    }
    {
        SCOPED_TRACE("4026 opens the server's pages 1 and 2, nothing for 3");
        const size_t before = session.BrowserUrls().size();
        ASSERT_TRUE(Post(main, WM_VELL_OPEN_SERVER_PAGE, 1));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 1));
        EXPECT_EQ(session.BrowserUrls().back(), server + "/index.cgi");
        ASSERT_TRUE(Post(main, WM_VELL_OPEN_SERVER_PAGE, 3));
        ASSERT_TRUE(Post(main, WM_VELL_OPEN_SERVER_PAGE, 2));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 2));
        EXPECT_EQ(session.BrowserUrls().back(), server + "/supportBulletin.cgi");
        EXPECT_EQ(session.BrowserUrls().size(), before + 2);
    }
    {
        SCOPED_TRACE("2041 opens a web address after its name and \"#\", nothing else");
        const std::string refusal = "not an http or https address, not opened";
        const size_t before = session.BrowserUrls().size();
        const size_t refused = in.LogCount(refusal);
        int64_t answer = -1;
        ASSERT_TRUE(SendCopyData(main, VELL_CD_OPEN_TOOL_URL, VELL_CD_OPEN_TOOL_URL, "x#file:///etc/passwd", &answer));
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(in.LogCount(refusal), refused + 1);
        ASSERT_TRUE(SendCopyData(main, VELL_CD_OPEN_TOOL_URL, VELL_CD_OPEN_TOOL_URL, server + "/toolStore.cgi"));
        ASSERT_TRUE(SendCopyData(main, VELL_CD_OPEN_TOOL_URL, VELL_CD_OPEN_TOOL_URL,
                                 "Tool Store#" + server + "/index.cgi?tool=1"));
        ASSERT_TRUE(session.WaitForBrowserUrl(before + 1));
        EXPECT_EQ(session.BrowserUrls().back(), server + "/index.cgi?tool=1");
        EXPECT_EQ(session.BrowserUrls().size(), before + 1);
        EXPECT_EQ(in.LogCount(refusal), refused + 1);
    }
    {
        SCOPED_TRACE("2228 and 2240 reach the windows of their classes");
        ListenWindow& wisp = session.Listen("KeldoWisp");
        ListenWindow& manager = session.Listen("KELDO_VELL_MSGMANAGER_CLASS_NAME");
        ASSERT_TRUE(Post(main, WM_VELL_SEND_WISP_SETTINGS));
        ASSERT_TRUE(wisp.WaitFor("copydata code=0 dwdata=1129 ")) << wisp.Messages().size();
        EXPECT_EQ(CopyDataLines(wisp),
                  (std::vector<std::string>{
                      "copydata code=" + std::to_string(in.Port()) + " dwdata=1127 " + ListenedBytes("localhost"),
                      "copydata code=0 dwdata=1129 " + ListenedBytes(in.Root() + "skins/default/")}));
        ASSERT_TRUE(Post(main, WM_VELL_MSGMANAGER_FORWARD));
        ASSERT_TRUE(manager.WaitFor("copydata code=0 dwdata=4131 "));
        EXPECT_EQ(CopyDataLines(manager), std::vector<std::string>{"copydata code=0 dwdata=4131 hex="});
    }
    {
        SCOPED_TRACE("5027 is answered to the guide's window with 5028 and its lParam");
        ListenWindow& guide = session.Listen(PublicText(in, "guid.dlg.classname"));
        ASSERT_TRUE(Post(main, WM_VELL_GUIDE_ASKS_LOGIN, 0, 77));
        EXPECT_TRUE(guide.WaitFor("post msg=5028 "));
        EXPECT_EQ(guide.Last("post msg=5028 "), "post msg=5028 w=0 l=77");
    }
    {
        SCOPED_TRACE("99 keeps the guide's UTF-16 options as the switches file");
        const std::string options =
            "autostartdestop=1\nopenmessagetip=0\nopenhomepage=1\ncreatelink=0\ncreatequicklunch=1";
        EXPECT_EQ(Keldomsg({"copydata", hwnd, "99", options, "--dwdata", "1"}), "0");
        EXPECT_EQ(ReadAll(session.DataHome() + "/Tavrel/keldovell/userdata/systemconfig_hs"), options);
    }
    {
        SCOPED_TRACE("2036 takes the software's name and version from two lines, never from one");
        const std::string kept = "set software [";
        const size_t before = in.LogCount(kept);
        EXPECT_EQ(Keldomsg({"copydata", hwnd, "2036", "Keldo Vell Pro", "--dwdata", "2036"}), "0");
        EXPECT_EQ(in.LogCount(kept), before);
        EXPECT_EQ(Keldomsg({"copydata", hwnd, "2036", "Keldo Vell Pro\n9.2", "--dwdata", "2036"}), "0");
        EXPECT_TRUE(in.WaitForLog("set software [Keldo Vell Pro] version [9.2] in memory"));
        EXPECT_EQ(in.LogCount(kept), before + 1);
    }
    {
        SCOPED_TRACE("records for the desktop wait for its 5032, then go straight to it");
        const MsgRecord first = DesktopRecord(3, u"Library upgraded");
        const MsgRecord second = DesktopRecord(4, u"Disk nearly full");
        first.SendToWindow(main);
        ListenWindow& desktop = session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
        ASSERT_TRUE(Post(main, WM_VELL_SMALL_DESKTOP_UP, 0, desktop.Handle()));
        ASSERT_TRUE(desktop.WaitFor("copydata code=3 dwdata=2 "));
        second.SendToWindow(main);
        ASSERT_TRUE(desktop.WaitFor("copydata code=4 dwdata=2 "));
        // Before them it got what the server itself had for it meanwhile.
        EXPECT_EQ(CopyDataLines(desktop, {3, 4}),
                  (std::vector<std::string>{"copydata code=3 dwdata=2 " + ListenedText(first),
                                            "copydata code=4 dwdata=2 " + ListenedText(second)}));
    }
    // Stopped as a program of the system stops it.
    ASSERT_TRUE(Post(main, WM_VELL_EXIT));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
}

}  // namespace
