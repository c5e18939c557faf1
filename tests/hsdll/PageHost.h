// A host for the settings page as the shell's settings window will be one:
// a toolkit window of the test's own that the page is shown in, recording
// the page's messages (2130 sent, 2028 posted), and the page driven with
// real clicks (xdotool) at the places its scene dump gives. The desktop's
// boxes and folder chooser are a scripted double in the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HSDllLibrary.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "ui/WindowImplBase.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace hsdlltest {

constexpr int kHostX = 40, kHostY = 30;
constexpr int kHostWidth = 660, kHostHeight = 480;
// Where the page is shown in the host: left, top, right, bottom.
constexpr int kPageLeft = 20, kPageTop = 16;

struct Message {
    uint32_t code;
    uint64_t wParam;
};

class HostWindow : public WindowImplBase {
public:
    gui::WindowHandle Open() {
        return Create(0, u"settings host", gui::WS_POPUP, 0, kHostX, kHostY, kHostWidth, kHostHeight);
    }
    void Notify(UINotify&) override {}
    size_t Count(uint32_t code) const {
        size_t n = 0;
        for (const Message& m : messages) n += m.code == code;
        return n;
    }
    std::vector<Message> messages;

protected:
    const char16_t* GetWindowClassName() const override { return u"KeldoTestSettingsHost"; }
    std::string GetSkinText() override {
        return "<div class='host' style='width:660px;height:480px;background-color:#eef1f5'/>";
    }
    int64_t HandleCustomMessage(uint32_t message, uint64_t wParam, int64_t, bool& handled) override {
        if (message == WM_VELL_SETTINGS_CHANGED || message == WM_VELL_PUSH_INTERVAL)
            messages.push_back(Message{message, wParam});
        handled = false;
        return 0;
    }
};

// One control of a scene dump line.
struct SceneControl {
    std::string tag;
    UIRect box;
    uint32_t state = 0;
    std::string color;
    std::string text;
    int depth = 0;
};

// "0 div class=x box=1,2,3x4 vis=... display=... state=0x08 bg=- img=- font=12/F/8/#333333 text=\"...\""
// Every line in order, with its class.
inline std::vector<std::pair<std::string, SceneControl>> ParseSceneLines(const std::string& scene) {
    std::vector<std::pair<std::string, SceneControl>> out;
    std::istringstream in(scene);
    std::string line;
    while (std::getline(in, line)) {
        SceneControl c;
        std::istringstream words(line);
        std::string cls, word;
        words >> c.depth >> c.tag;
        while (words >> word) {
            if (word.rfind("class=", 0) == 0) cls = word.substr(6);
            if (word.rfind("box=", 0) == 0)
                sscanf(word.c_str() + 4, "%d,%d,%dx%d", &c.box.x, &c.box.y, &c.box.width, &c.box.height);
            if (word.rfind("state=", 0) == 0) c.state = static_cast<uint32_t>(strtoul(word.c_str() + 6, nullptr, 16));
            if (word.rfind("font=", 0) == 0) c.color = word.substr(word.rfind('/') + 1);
        }
        const size_t text = line.find(" text=\"");
        if (text != std::string::npos) {
            // Up to the closing quote: a tooltip or the disabled mark may follow.
            std::string unescaped;
            for (size_t i = text + 7; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char n = line[++i];
                    unescaped.push_back(n == 'n' ? '\n' : n);
                } else {
                    unescaped.push_back(line[i]);
                }
            }
            c.text = unescaped;
        }
        out.emplace_back(cls, c);
    }
    return out;
}

// The controls by class (the last of a class).
inline std::map<std::string, SceneControl> ParseScene(const std::string& scene) {
    std::map<std::string, SceneControl> out;
    for (auto& [cls, c] : ParseSceneLines(scene))
        if (!cls.empty() && cls != "-") out[cls] = c;
    return out;
}

class PageFixture : public testing::Test {
protected:
    void SetUp() override {
        // The installation's fonts: the page's face resolves as it does there.
        static const bool fonts = gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
        ASSERT_TRUE(fonts);
        plat::SetDesktopDialog(&dialog);
        // The host's skin: the drop-down of a select takes its rules.
        WriteAll(skin / "commonctrl.html",
                 "<html><head><style>"
                 ".selectOptions { background-color:#ffffff; border:1px solid #a9b7c9 }"
                 ".selectOptionItem { height:20px; line-height:20px; padding-left:6px; color:#333333;"
                 " font-size:12px; font-family:微软雅黑 }"
                 ".selectOptionItem:hover { background-color:#dde8f8 }"
                 "</style></head><body></body></html>");
        UIResourceCache::GetInstance()->SetFolders(skin.Path());
        lib = std::make_unique<Library>(LibraryFolder());
        ASSERT_TRUE(lib->HasAll());
        host = std::make_unique<HostWindow>();
        hostHwnd = host->Open();
        ASSERT_NE(hostHwnd, 0u);
        gui::ShowWindow(hostHwnd, gui::SW_SHOWNORMAL);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(hostHwnd)); }));
    }
    void TearDown() override {
        if (lib) lib->OnDlgDestroy();
        if (hostHwnd && gui::IsWindow(hostHwnd)) gui::DestroyWindow(hostHwnd);
        host.reset();
        guitest::PumpPending();
        plat::SetDesktopDialog(nullptr);
        UIResourceCache::GetInstance()->SetFolders("");
    }

    // The folder the library is loaded from.
    virtual std::string LibraryFolder() const { return kLibraryFolder; }
    // The folder InitResource is given.
    virtual std::string HomeFolder() const { return home->Slash(); }
    // InitResource, the page's name from the list, and ShowDlg at width x height.
    void Show(int width = 579, int height = 430) {
        lib->InitResource(HomeFolder().c_str());
        std::vector<std::string> names = lib->PageNames();
        ASSERT_EQ(names.size(), 1u);
        page = names[0];
        lib->ShowDlg(page, hostHwnd, kPageLeft, kPageTop, kPageLeft + width, kPageTop + height);
        pageHwnd = PageWindow();
        ASSERT_NE(pageHwnd, 0u);
        ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(gui::GetXWindowId(pageHwnd)); }));
        Scene();
    }
    // The page: the host's child window of the page's class.
    gui::WindowHandle PageWindow() const {
        for (gui::WindowHandle child : gui::GetChildren(hostHwnd))
            if (gui::GetClassName(child) == u"KeldoHSDllPage") return child;
        return 0;
    }
    size_t PageWindowCount() const {
        size_t n = 0;
        for (gui::WindowHandle child : gui::GetChildren(hostHwnd)) n += gui::GetClassName(child) == u"KeldoHSDllPage";
        return n;
    }
    // The page's scene dump (its window writes it on request), parsed.
    const std::map<std::string, SceneControl>& Scene(gui::WindowHandle window = 0) {
        if (!window) window = pageHwnd;
        ScopedEnv dumpDir(UIManager::kDumpDirVariable, dumps.Path().c_str());
        const std::string file = dumps / (std::to_string(window) + ".scene");
        std::filesystem::remove(file);
        gui::SendMessage(window, UIManager::kDumpSceneMessage, 0, 0);
        lastScene = ReadAll(file);
        scene = ParseScene(lastScene);
        return scene;
    }
    const SceneControl& Control(const std::string& id) {
        Scene();
        static const SceneControl none;
        auto it = scene.find(id);
        EXPECT_NE(it, scene.end()) << id << "\n" << lastScene;
        return it == scene.end() ? none : it->second;
    }
    // A real click at a point of the page (or of another window).
    void ClickAt(int x, int y, gui::WindowHandle window = 0) {
        gui::Point p{x, y};
        gui::ClientToScreen(window ? window : pageHwnd, &p);
        ASSERT_TRUE(guitest::MoveMouse(p.x, p.y));
        ASSERT_TRUE(guitest::Click(1));
        guitest::PumpPending();
    }
    void Click(const std::string& id, int dx = -1) {
        const UIRect box = Control(id).box;
        ClickAt(box.x + (dx >= 0 ? dx : box.width / 2), box.y + box.height / 2);
    }
    // Clicks a control whose click ends in a box, a message or a change:
    // waits until done holds.
    bool ClickUntil(const std::string& id, const std::function<bool()>& done) {
        Click(id);
        return guitest::PumpUntil(done);
    }
    // The boxes shown so far (text and caption).
    std::vector<std::pair<std::string, std::string>> Boxes() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& b : dialog.Boxes()) out.emplace_back(WideToUtf8(b.text), WideToUtf8(b.title));
        return out;
    }
    std::string Shot(const std::string& name) {
        return guitest::SaveWindowScreenshot(name, gui::GetXWindowId(hostHwnd), "ui-screenshots");
    }
    std::vector<std::string> ListEntries() {
        std::vector<std::string> out;
        std::istringstream in(Control("2006").text);
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }

    size_t Changes() const { return host->Count(WM_VELL_SETTINGS_CHANGED); }
    bool WaitChanges(size_t n) {
        return guitest::PumpUntil([&] { return Changes() >= n; });
    }
    bool WaitBoxes(size_t n) {
        return guitest::PumpUntil([&] { return dialog.Boxes().size() >= n; });
    }
    // Clicks a button whose handler asks the chooser for the folder, and
    // waits until the handler has run.
    void Choose(const std::string& button, const std::string& folder) {
        const size_t asked = dialog.FolderRequests().size();
        dialog.PushFolder(folder);
        Click(button);
        ASSERT_TRUE(guitest::PumpUntil([&] { return dialog.FolderRequests().size() > asked; }));
        guitest::PumpPending();
    }
    std::pair<std::string, std::string> LastBox() const {
        auto boxes = Boxes();
        return boxes.empty() ? std::pair<std::string, std::string>() : boxes.back();
    }
    gui::WindowHandle DropDown() const {
        for (gui::WindowHandle child : gui::GetChildren(pageHwnd))
            if (gui::GetClassName(child) == u"SelectOptions" && gui::IsWindowVisible(child)) return child;
        return 0;
    }
    // The drop-down of the interval list, opened by a click on it (the
    // click's handling makes it at once, or never).
    gui::WindowHandle OpenIntervals() {
        Click("2015");
        gui::WindowHandle found = 0;
        guitest::PumpUntil([&] { return (found = DropDown()) != 0; });
        return found;
    }
    void ChooseInterval(int index, const std::string& shot = std::string()) {
        gui::WindowHandle dropDown = OpenIntervals();
        ASSERT_NE(dropDown, 0u) << lastScene;
        if (!shot.empty()) {
            EXPECT_FALSE(Shot(shot).empty());
        }
        ScopedEnv dumpDir(UIManager::kDumpDirVariable, dumps.Path().c_str());
        const std::string file = dumps / (std::to_string(dropDown) + ".scene");
        gui::SendMessage(dropDown, UIManager::kDumpSceneMessage, 0, 0);
        std::vector<UIRect> items;
        for (auto& [cls, c] : ParseSceneLines(ReadAll(file)))
            if (cls == "selectOptionItem") items.push_back(c.box);
        ASSERT_EQ(items.size(), 5u);
        const UIRect& r = items[static_cast<size_t>(index)];
        ClickAt(r.x + r.width / 2, r.y + r.height / 2, dropDown);
        ASSERT_TRUE(guitest::PumpUntil([&] { return !gui::IsWindow(dropDown); }));
    }

    TempDir skin;
    TempDir dumps;
    std::unique_ptr<Home> home = std::make_unique<Home>();
    plat::ScriptedDesktopDialog dialog;
    std::unique_ptr<Library> lib;
    std::unique_ptr<HostWindow> host;
    gui::WindowHandle hostHwnd = 0;
    gui::WindowHandle pageHwnd = 0;
    std::string page;
    std::map<std::string, SceneControl> scene;
    std::string lastScene;
};

}  // namespace hsdlltest
