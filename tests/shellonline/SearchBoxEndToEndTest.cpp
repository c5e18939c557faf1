// The search box in the real shell with the real KeldoHS on an installation
// holding two libraries built by kpgbuild (eight pages with the test word,
// one with a Chinese title), under the test's own Xvfb: Ctrl pressed twice
// and keys typed through xdotool, rows chosen by keys and clicks, the
// addresses opened through the session's recording browser, screenshots
// of the box, its rows and its options under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Window.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/KpgFixture.h"
#include "support/TempDir.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

// The box's windows have a class of their own.
constexpr const char16_t* kDialogClass = u"KeldoVellSearchBox";
constexpr int kBoxWidth = 600;
constexpr int kBoxHeight = 90;
constexpr uint32_t kShowSearchBox = 2112;

// One plain request to the server, its reply (empty when none came).
std::string Ask(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    }
    if (fd >= 0) close(fd);
    return reply;
}

class SearchBoxTest : public ::testing::Test {
protected:
    // The two libraries, built by kpgbuild once for all the tests: eight
    // pages with the test word, and a library with a Chinese title.
    static void SetUpTestSuite() {
        built = new TempDir();
        KpgFixture words;
        for (int i = 1; i <= 8; ++i) {
            const std::string n = std::to_string(i);
            words.WriteFile(
                "pages/quasar" + n + ".html",
                "<html><head><title>Quasar topic " + n + "</title></head><body>quasar notes " + n + "</body></html>");
        }
        ASSERT_EQ(words.Build(*built / "quasar.kpg", "quasarlib", "1.0", {"--build-index"}), 0);
        KpgFixture chinese;
        chinese.WriteFile("pages/route.html",
                          "<html><head><title>路由器配置指南 nebula</title></head><body>nebula 路由器</body></html>");
        ASSERT_EQ(chinese.Build(*built / "nebula.kpg", "nebulalib", "1.0", {"--build-index", "--language", "zh_cn"}),
                  0);
    }
    static void TearDownTestSuite() {
        delete built;
        built = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(built);
        session.UseFastUnwinderForPrograms();
        fs::create_directories(in.Path("libraries"));
        for (const char* library : {"quasar.kpg", "nebula.kpg"}) {
            std::error_code ec;
            ASSERT_TRUE(fs::copy_file(*built / library, in.Path(std::string("libraries/") + library), ec)) << library;
        }
        if (!in.Exists("KeldoIndexProcessor"))
            fs::copy_file(KELDO_BIN_DIR "/KeldoIndexProcessor", in.Path("KeldoIndexProcessor"));
    }
    void TearDown() override { guitest::ClearWorkArea(); }

    // Starts the shell and waits until the server finds the test word.
    void StartShell() {
        shell = &session.StartShell();
        ASSERT_NE(WaitForWindow(shelltest::kMainDialogClass), 0u) << shell->Output();
        ASSERT_TRUE(in.WaitForIndexWork()) << in.Log();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string reply = Ask(in.ServerPort(), "/SearchKey.cgi?actionType=query&querykey=quasar");
                return reply.find("search_data") != std::string::npos;
            },
            kLongWaitMs))
            << in.Log();
        back = WaitForWindow(kDialogClass, u"Keldo Vell Search");
        ASSERT_NE(back, 0u);
        backX = XWindowOf(back);
        ASSERT_NE(backX, 0u);
        frontX = XWindowOf(WaitForWindow(kDialogClass, u"Keldo Vell Search Input"));
        ASSERT_NE(frontX, 0u);
    }
    // Keys go to the input once it has the focus.
    void WaitForInputFocus() {
        ASSERT_TRUE(WaitUntil([&] { return guitest::HasXFocus(frontX); }));
    }
    // The box by message 2112 to the main window.
    void OpenByMessage() {
        ASSERT_TRUE(Post(WaitForWindow(shelltest::kMainDialogClass), kShowSearchBox));
        ASSERT_TRUE(WaitUntilShown(backX));
        WaitForInputFocus();
    }
    // The result window shown now (of any height when height < 0): the
    // shell's window under the box, 600 wide; 0 when none is.
    unsigned long ShownResultWindow(int height) {
        const gui::Rect box = XWindowRect(backX);
        for (unsigned long x : XWindowsWithProperty("_KELDO_WINDOW_HANDLE")) {
            const gui::Rect r = XWindowRect(x);
            if (r.left == box.left && r.top == box.bottom - 20 && r.Width() == kBoxWidth &&
                (height < 0 || r.Height() == height) && IsShown(x))
                return x;
        }
        return 0;
    }
    // The result window once it shows; 0 when it does not.
    unsigned long ResultWindow(int height) {
        unsigned long found = 0;
        WaitUntil([&] { return (found = ShownResultWindow(height)) != 0; }, kLongWaitMs);
        return found;
    }
    bool WaitUntilNoResultWindow() {
        return WaitUntil([&] { return ShownResultWindow(-1) == 0; });
    }
    // Up three times to the first online row, then Down `downs` times,
    // until the row with its middle at y shows chosen: each typed letter
    // starts a search, and one of an earlier part of the key that ends
    // after the keys brings the choice back to its default. The first
    // online row shows chosen when the rows come; x 590 holds no text.
    void ChooseRow(unsigned long result, int downs, int y) {
        const gui::Rect r = XWindowRect(result);
        uint32_t chosen = 0;
        ASSERT_TRUE(WaitUntil([&] {
            chosen = guitest::ScreenPixel(r.left + 590, r.top + 15);
            return ShowsPainting(result) && chosen != guitest::ScreenPixel(r.left + 590, r.top + y);
        }));
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int i = 0; i < 3; ++i) Key("Up");
                for (int i = 0; i < downs; ++i) Key("Down");
                return WaitUntil(
                    [&] {
                        return guitest::ScreenPixel(r.left + 590, r.top + y) == chosen &&
                               guitest::ScreenPixel(r.left + 590, r.top + 15) != chosen;
                    },
                    2000);
            },
            kLongWaitMs));
    }
    void Type(const std::string& text) { ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "30", text})); }
    void Key(const std::string& key) { ASSERT_TRUE(guitest::Xdotool({"key", key})); }
    std::string Base() const { return "http://localhost:" + std::to_string(in.ServerPort()); }
    // What the box opened in the browser (the shell's home page at its
    // start left out).
    std::vector<std::string> Opened() const {
        std::vector<std::string> urls;
        for (const std::string& url : session.BrowserUrls())
            if (url.find("/index.cgi?") == std::string::npos) urls.push_back(url);
        return urls;
    }
    std::string WaitForOpened(size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return Opened().size() >= count; }, kLongWaitMs)) << in.Log();
        const std::vector<std::string> urls = Opened();
        return urls.size() >= count ? urls[count - 1] : std::string();
    }
    // Clicks the summary row until it opens (it is there once the search of
    // the input has ended: an earlier letter's rows may show first); the
    // address.
    std::string OpenSummary(size_t count) {
        const unsigned long result = ResultWindow(-1);
        EXPECT_NE(result, 0u);
        EXPECT_TRUE(WaitUntil(
            [&] {
                ClickAt(result, 100, 75);
                return WaitUntil([&] { return Opened().size() >= count; }, 2000);
            },
            kLongWaitMs));
        const std::vector<std::string> urls = Opened();
        return urls.size() >= count ? urls[count - 1] : std::string();
    }
    // Selects the whole input, as a person does with Home and Shift+End.
    void SelectInput() {
        Key("Home");
        Key("shift+End");
    }

    static TempDir* built;
    ShellSession session;
    Installation& in = session.Install();
    Program* shell = nullptr;
    plat::WindowHandle back = 0;
    unsigned long backX = 0;
    unsigned long frontX = 0;
};

TempDir* SearchBoxTest::built = nullptr;

}  // namespace

TEST_F(SearchBoxTest, CtrlPressedTwiceOpensTheBoxCentredInTheWorkArea) {
    StartShell();
    const gui::Size screen = gui::GetScreenSize();
    // A panel on the left: the box is centred in the area right of it.
    ASSERT_TRUE(guitest::SetWorkArea(gui::Rect{200, 0, screen.cx, screen.cy}));
    ASSERT_FALSE(IsShown(backX));
    Key("ctrl");
    Key("ctrl");
    ASSERT_TRUE(WaitUntilShown(backX)) << in.Log();
    // Painted, the edit's white box over the back.
    EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(backX); }));
    const int left = 200 + (screen.cx - 200 - kBoxWidth) / 2;
    const int top = (screen.cy - kBoxHeight) / 2;
    EXPECT_TRUE(WaitUntil([&] {
        const gui::Rect r = XWindowRect(backX);
        return r.left == left && r.top == top;
    })) << XWindowRect(backX).left
        << "," << XWindowRect(backX).top << " not " << left << "," << top;
    const gui::Rect r = XWindowRect(backX);
    EXPECT_TRUE(WaitUntil([&] { return guitest::ScreenPixel(r.left + 300, r.top + 42) == 0xFFFFFF; }));
    ScreenshotArea("search-box", r);
}

TEST_F(SearchBoxTest, TypingTheWordShowsFiveLocalRowsChosenByKeys) {
    StartShell();
    OpenByMessage();
    Type("quasar");
    // Two online rows, the summary and five local rows: 345 pixels.
    const unsigned long result = ResultWindow(345);
    ASSERT_NE(result, 0u) << in.Log();
    // A new installation selects the first online row: three times Down
    // reach the first local hit.
    ChooseRow(result, 3, 117);
    const gui::Rect box = XWindowRect(backX);
    const gui::Rect rows = XWindowRect(result);
    ScreenshotArea("search-results", gui::Rect{box.left, box.top, box.right, rows.bottom});
    Key("Return");
    const std::string opened = WaitForOpened(1);
    EXPECT_EQ(opened.rfind(Base() + "/kpg.cgi?", 0), 0u) << opened;
    // Opening a row hides the box.
    EXPECT_TRUE(WaitUntilShown(backX, false));
}

TEST_F(SearchBoxTest, TheSummaryAndTheOnlineRowsOpenThroughTheServer) {
    StartShell();
    OpenByMessage();
    Type("quasar");
    unsigned long result = ResultWindow(345);
    ASSERT_NE(result, 0u) << in.Log();
    // The summary row (y 62 to 92).
    EXPECT_EQ(OpenSummary(1), Base() + "/homeSearch.cgi?method=cloudsearch&q=quasar&userInput=quasar");
    EXPECT_TRUE(WaitUntilShown(backX, false));
    // The first online row, by Down and Up; Up on it moves nothing.
    OpenByMessage();
    result = ResultWindow(345);
    ASSERT_NE(result, 0u);
    Key("Down");
    Key("Up");
    Key("Up");
    Key("Return");
    EXPECT_EQ(WaitForOpened(2), Base() +
                                    "/loginSupport.cgi?desktime=700&action=AutoLogin&url=https%253A%252F%252F"
                                    "support.example.com%252Fsearch%253Flang%253Den%2526keyword%253Dquasar");
    // The second online row by a click: the key escaped three times.
    OpenByMessage();
    result = ResultWindow(345);
    ASSERT_NE(result, 0u);
    ASSERT_TRUE(ClickAt(result, 100, 45));
    EXPECT_EQ(WaitForOpened(3), Base() +
                                    "/loginSupport.cgi?desktime=700&action=AutoLogin&url=https%253A%252F%252F"
                                    "support.example.com%252Fenterprise%252Fsearch%253Flang%253Den%2526keyword%253D"
                                    "quasar");
}

TEST_F(SearchBoxTest, TheKeyIsCutAndClearedAndOnlyTheLastKeysRowsStay) {
    StartShell();
    OpenByMessage();
    // 70 characters with blanks around them: the first 64 are searched.
    const std::string longKey = "quasar" + std::string(64, 'q');
    Type("  " + longKey + "  ");
    // No hit: the online rows and the summary, 95 pixels; the summary
    // opens the cloud search with the key.
    unsigned long result = ResultWindow(95);
    ASSERT_NE(result, 0u) << in.Log();
    const std::string cut = longKey.substr(0, 64);
    EXPECT_EQ(OpenSummary(1), Base() + "/homeSearch.cgi?method=cloudsearch&q=" + cut + "&userInput=" + cut);
    OpenByMessage();
    // Clearing the edit parks the result window.
    SelectInput();
    Key("BackSpace");
    EXPECT_TRUE(WaitUntilNoResultWindow());
    // Two keys typed quickly: only the second one's rows stay.
    Type("quasar");
    SelectInput();
    Type("nebula");
    result = ResultWindow(145);
    ASSERT_NE(result, 0u) << in.Log();
    ChooseRow(result, 3, 117);
    ScreenshotArea("search-results-chinese", gui::Rect{XWindowRect(backX).left, XWindowRect(backX).top,
                                                       XWindowRect(result).right, XWindowRect(result).bottom});
    Key("Return");
    const std::string hit = WaitForOpened(2);
    EXPECT_NE(hit.find("nebulalib"), std::string::npos) << hit;
    // Escape clears the input: the result window goes.
    OpenByMessage();
    ASSERT_NE(ResultWindow(145), 0u);
    Key("Escape");
    EXPECT_TRUE(WaitUntilNoResultWindow());
    EXPECT_TRUE(IsShown(backX));
}

TEST_F(SearchBoxTest, AnEnterpriseInstallationDefaultsToTheSecondOnlineRow) {
    in.Write("userdata/enterprise.xml", "<enterprise/>\n");
    ASSERT_FALSE(in.Exists("userdata/search_cloud.ini"));
    StartShell();
    // The options window made at the start wrote the defaults.
    ASSERT_TRUE(WaitUntil([&] { return in.Exists("userdata/search_cloud.ini"); }));
    const std::string ini = in.Read("userdata/search_cloud.ini");
    EXPECT_NE(ini.find("Search_SupportE=true"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Hotkey=true"), std::string::npos) << ini;
    OpenByMessage();
    // The options link (516, 5, 55, 25 in the box).
    const gui::Rect box = XWindowRect(backX);
    ASSERT_TRUE(ClickAt(backX, 540, 15));
    const unsigned long options = [&] {
        unsigned long found = 0;
        WaitUntil([&] {
            for (unsigned long x : XWindowsWithProperty("_KELDO_WINDOW_HANDLE")) {
                const gui::Rect r = XWindowRect(x);
                if (r.left == box.left + 10 && r.top == box.top + 65 && r.Width() == 580 && IsShown(x)) {
                    found = x;
                    return true;
                }
            }
            return false;
        });
        return found;
    }();
    ASSERT_NE(options, 0u);
    Screenshot("search-options", options);
    // The first radio button, then OK (460, 91, 100, 25).
    ASSERT_TRUE(ClickAt(options, 30, 50));
    ASSERT_TRUE(ClickAt(options, 500, 100));
    ASSERT_TRUE(WaitUntilShown(options, false));
    ASSERT_TRUE(WaitUntil([&] {
        return in.Read("userdata/search_cloud.ini").find("Search_Support=true") != std::string::npos;
    })) << in.Read("userdata/search_cloud.ini");
    // After a search the first online row is the default (the input
    // clicked first: the OK click left the focus on the options window).
    ASSERT_TRUE(ClickAt(backX, 300, 42));
    WaitForInputFocus();
    Type("quasar");
    ASSERT_NE(ResultWindow(345), 0u);
    Key("Return");
    const std::string opened = WaitForOpened(1);
    EXPECT_NE(opened.find("support.example.com%252Fsearch"), std::string::npos) << opened;
}

// Keys a window of the test's own got (WM_KEYDOWN's virtual keys).
std::vector<uint64_t>& KeysGot() {
    static std::vector<uint64_t> keys;
    return keys;
}

int64_t KeyWindowProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_KEYDOWN) KeysGot().push_back(wParam);
    return gui::DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(SearchBoxTest, CtrlWithAnotherKeyStillReachesTheFocusedWindow) {
    StartShell();
    gui::WindowClass cls;
    cls.name = u"SearchBoxKeyWindow";
    cls.proc = &KeyWindowProc;
    gui::RegisterClass(cls);
    const gui::WindowHandle own = gui::CreateWindowEx(0, cls.name, u"keys", gui::WS_POPUP | gui::WS_VISIBLE, 20, 20,
                                                      200, 100, 0, nullptr, nullptr);
    ASSERT_NE(own, 0u);
    const unsigned long ownX = gui::GetXWindowId(own);
    gui::SetForegroundWindow(own);
    ASSERT_TRUE(WaitUntil([&] { return guitest::HasXFocus(ownX); }));
    KeysGot().clear();
    Key("ctrl+x");
    ASSERT_TRUE(WaitUntil([&] {
        const auto& k = KeysGot();
        return std::find(k.begin(), k.end(), gui::VK_CONTROL) != k.end() &&
               std::find(k.begin(), k.end(), 'X') != k.end();
    }));
    // One Ctrl press opens nothing.
    EXPECT_FALSE(IsShown(backX));
    gui::DestroyWindow(own);
}

TEST_F(SearchBoxTest, TheHotKeyOptionOffLeavesCtrlPressesAlone) {
    in.Write("userdata/search_cloud.ini",
             "[Search]\nHotkey=false\nSearch_Support=true\nSearch_SupportE=false\nSearch_Local=false\n");
    StartShell();
    OpenByMessage();
    // Opening again would select the whole input, so the next key would
    // replace it: with the option off, Ctrl twice leaves "abc" and "d"
    // follows it (X delivers the presses before the key).
    Type("abc");
    ASSERT_NE(ResultWindow(95), 0u);
    Key("ctrl");
    Key("ctrl");
    Type("d");
    EXPECT_EQ(OpenSummary(1), Base() + "/homeSearch.cgi?method=cloudsearch&q=abcd&userInput=abcd");
    // The check box turns it on and saves it; then Ctrl twice opens the box
    // with the input selected.
    // (The result window covers the check box until Escape empties the input.)
    OpenByMessage();
    Key("Escape");
    ASSERT_TRUE(WaitUntilNoResultWindow());
    ASSERT_TRUE(ClickAt(backX, 14, 76));
    ASSERT_TRUE(WaitUntil([&] {
        return in.Read("userdata/search_cloud.ini").find("Hotkey=true") != std::string::npos;
    })) << in.Read("userdata/search_cloud.ini");
    Key("ctrl");
    Key("ctrl");
    WaitForInputFocus();
    Type("e");
    EXPECT_EQ(OpenSummary(2), Base() + "/homeSearch.cgi?method=cloudsearch&q=e&userInput=e");
}
