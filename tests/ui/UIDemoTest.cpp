// build/bin/uidemo on Xvfb with real input from xdotool, read through its
// notification lines and its scene dumps (keldomsg send to its window):
// the demo skin's window as its expected scene, clicks bubbling through
// nested containers, the scroll bar's thumb, arrows, track, drag and wheel,
// an animation that ends at its targets, and a layout without a root.
// Screenshots go to build/ui-screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "UITestTree.h"
#include "support/Eventually.h"
#include "support/ImageFiles.h"
#include "support/GuiHarness.h"
#include "support/PipedChild.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"

namespace {

using uitest::kSkin;
const std::string kBin = KELDO_BIN_DIR;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

Box ParseBox(const std::string& text) {
    Box b;
    sscanf(text.c_str(), "%d,%d,%dx%d", &b.x, &b.y, &b.w, &b.h);
    return b;
}

// One line of a scene: its fields by name (box, vis, thumb, pos, ...).
struct SceneLine {
    std::map<std::string, std::string> fields;
    bool found = false;
    Box Get(const std::string& name) const { return ParseBox(Field(name)); }
    std::string Field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    int Int(const std::string& name) const { return atoi(Field(name).c_str()); }
};

// Every line holding all the parts, in order.
std::vector<SceneLine> FindLines(const std::string& scene, const std::vector<std::string>& parts) {
    std::vector<SceneLine> lines;
    size_t start = 0;
    while (start < scene.size()) {
        size_t end = scene.find('\n', start);
        if (end == std::string::npos) end = scene.size();
        std::string line = scene.substr(start, end - start);
        start = end + 1;
        bool all = true;
        for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
        if (!all) continue;
        SceneLine out;
        out.found = true;
        size_t pos = 0;
        while (pos < line.size()) {
            size_t blank = line.find(' ', pos);
            if (blank == std::string::npos) blank = line.size();
            std::string word = line.substr(pos, blank - pos);
            size_t eq = word.find('=');
            if (eq != std::string::npos) out.fields[word.substr(0, eq)] = word.substr(eq + 1);
            pos = blank + 1;
        }
        lines.push_back(out);
    }
    return lines;
}

SceneLine FindLine(const std::string& scene, const std::vector<std::string>& parts) {
    std::vector<SceneLine> lines = FindLines(scene, parts);
    return lines.empty() ? SceneLine() : lines.front();
}

// One run of the demo with its dump folder.
class Demo {
public:
    bool Start(const std::vector<std::string>& args, const std::string& skin = kSkin) {
        std::vector<std::string> argv{kBin + "/uidemo", "--skin", skin};
        argv.insert(argv.end(), args.begin(), args.end());
        plat::SpawnOptions options;
        options.environment.push_back(std::string(UIManager::kDumpDirVariable) + "=" + m_dumps.Path());
        if (!m_child.Start(argv, options)) return false;
        std::string first = m_child.ReadLine(30000);
        unsigned long handle = 0;
        if (sscanf(first.c_str(), "window %lu x11=%lu", &handle, &xwin) != 2) return false;
        hwnd = std::to_string(handle);
        if (!Eventually([&] { return guitest::IsShownOnScreen(xwin); }, 30000)) return false;
        origin = guitest::XWindowOrigin(xwin);
        return true;
    }
    // The window's scene now (its dump through keldomsg).
    std::string Scene() {
        std::string answer;
        if (!guitest::RunTool(
                {kBin + "/keldomsg", "send", hwnd, std::to_string(UIManager::kDumpSceneMessage), "0", "0"}, &answer))
            return std::string();
        if (answer.find('1') != 0) return std::string();
        std::ifstream in(m_dumps / (hwnd + ".scene"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }
    SceneLine Line(const std::vector<std::string>& parts) { return FindLine(Scene(), parts); }
    // The next notification line, or "" after the time.
    std::string Next(int timeoutMs = 20000) { return m_child.ReadLine(timeoutMs); }
    // The notification lines up to and including the first with the part.
    std::vector<std::string> Until(const std::string& part) {
        std::vector<std::string> out;
        for (;;) {
            std::string line = Next();
            if (line.empty()) return out;
            out.push_back(line);
            if (line.find(part) != std::string::npos) return out;
        }
    }
    // A point of a client rectangle on the screen.
    bool MoveTo(const Box& b, int dx, int dy) { return guitest::MoveMouse(origin.x + b.x + dx, origin.y + b.y + dy); }
    bool MoveToCentre(const Box& b) { return MoveTo(b, b.w / 2, b.h / 2); }
    void Screenshot(const std::string& name) { guitest::SaveWindowScreenshot(name, xwin, "ui-screenshots"); }
    bool Close() { return guitest::SendDeleteWindow(xwin); }
    plat::ChildProcess& Process() { return m_child.proc; }

    std::string hwnd;
    unsigned long xwin = 0;
    gui::Point origin;

private:
    TempDir m_dumps;
    PipedChild m_child;
};

// The first line where two scenes differ, both versions.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int n = 1;; ++n) {
        bool more = static_cast<bool>(std::getline(x, p)), other = static_cast<bool>(std::getline(y, q));
        if (!more && !other) return "(none)";
        if (!more) p = "(end)";
        if (!other) q = "(end)";
        if (p != q) return std::to_string(n) + ":\n  got      " + p + "\n  expected " + q;
    }
}

class UIDemo : public testing::Test {
protected:
    void SetUp() override {
        // Nothing hovered when a window comes up.
        ASSERT_TRUE(guitest::MoveMouse(2, 2));
    }
};

int ThumbOffset(const SceneLine& list) {
    return list.Get("thumb").y - (list.Get("scrollbar").y + 14);
}

TEST_F(UIDemo, TheSkinsWindowAsItsExpectedSceneAndItsClicksInBubblingOrder) {
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "demo.xml"}));
    EXPECT_EQ(demo.Next(), "notify name=windowinit class=window tag=div text=- v1=0 v2=0");
    std::string scene = demo.Scene();
    std::string expected = ReadAll(KELDO_SOURCE_DIR "/tests/fixtures/ui/demo-window.scene");
    if (scene != expected) {
        std::filesystem::path out = std::filesystem::path(kBin).parent_path() / "ui-scenes";
        std::filesystem::create_directories(out);
        std::ofstream(out / "demo-window.scene", std::ios::binary) << scene;
    }
    EXPECT_TRUE(scene == expected) << "scene demo-window differs (saved under build/ui-scenes/) at line "
                                   << FirstDifference(scene, expected);
    // Painted: the caption's colour.
    EXPECT_TRUE(Eventually([&] { return guitest::ScreenPixel(demo.origin.x + 3, demo.origin.y + 3) == 0x304860; }));
    demo.Screenshot("demo-window");

    struct Case {
        const char* id;
        std::vector<std::string> classes;  // of the click lines, in order
    } cases[] = {
        {"First", {"btn", "group", "toolbar", "window"}},
        {"Second", {"btn", "box", "group", "toolbar", "window"}},
        {"Third", {"btn", "toolbar", "window"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SceneLine button = FindLine(scene, {"class=btn", std::string("text=\"") + c.id + "\""});
        ASSERT_TRUE(button.found);
        ASSERT_TRUE(demo.MoveToCentre(button.Get("box")));
        ASSERT_TRUE(guitest::Click(1));
        std::vector<std::string> clicks;
        for (const std::string& line : demo.Until("name=click class=window")) {
            if (line.find("notify name=click ") == 0) clicks.push_back(line);
        }
        ASSERT_EQ(clicks.size(), c.classes.size());
        for (size_t i = 0; i < clicks.size(); ++i)
            EXPECT_NE(clicks[i].find("class=" + c.classes[i] + " tag=div"), std::string::npos) << clicks[i];
        EXPECT_NE(clicks[0].find(std::string("text=") + c.id + " "), std::string::npos) << clicks[0];
    }
    ASSERT_TRUE(demo.Close());
    unsigned int code = 99;
    EXPECT_EQ(demo.Process().Wait(20000), plat::WaitResult::kSignalled);
    demo.Process().GetExitCode(&code);
    EXPECT_EQ(code, 0u);
}

TEST_F(UIDemo, ThumbSizes) {
    // Content twice as tall as the box, and 100 times; boxes without
    // borders, so the bar is the box's height and the track 28 less.
    Demo demo;
    ASSERT_TRUE(demo.Start({"--text",
                            "<div style='width:420px;height:220px'>"
                            "<div class='list' style='float:left;width:200px;height:200px;border:0px'>"
                            "<div class='twice' style='width:100px;height:400px'/></div>"
                            "<div class='list' style='float:left;width:200px;height:200px;border:0px'>"
                            "<div class='hundred' style='width:100px;height:20000px'/></div>"
                            "</div>"}));
    std::vector<SceneLine> lists = FindLines(demo.Scene(), {"class=list"});
    ASSERT_EQ(lists.size(), 2u);
    const SceneLine& twice = lists[0];
    const SceneLine& hundred = lists[1];
    EXPECT_EQ(twice.Get("scrollbar").h, 200);
    EXPECT_EQ(twice.Get("thumb").h, 172 / 2);
    EXPECT_EQ(hundred.Get("thumb").h, 16);
    demo.Screenshot("demo-thumbs");
}

TEST_F(UIDemo, ArrowsTrackDragAndWheelMoveTheThumbByTwentyPixels) {
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "demo.xml"}));
    SceneLine list = demo.Line({"class=list"});
    ASSERT_TRUE(list.found);
    const Box bar = list.Get("scrollbar");
    const Box thumb = list.Get("thumb");
    const int track = bar.h - 28;
    const int free = track - thumb.h;
    const int scrollable = list.Int("content") - bar.h;
    ASSERT_EQ(ThumbOffset(list), 0);

    // A click on the track below the thumb: 20 pixels, not a page.
    ASSERT_TRUE(demo.MoveTo(bar, 7, bar.h - 40));
    ASSERT_TRUE(guitest::Click(1));
    EXPECT_TRUE(Eventually([&] { return ThumbOffset(demo.Line({"class=list"})) == 20; }, 20000));

    // The wheel towards the user over a row (a child of the list) scrolls
    // down; away from the user back up.
    ASSERT_TRUE(demo.MoveTo(list.Get("box"), 40, 40));
    ASSERT_EQ(FindLine(demo.Scene(), {"class=row", "state=0x08"}).found, true) << "over a row";
    ASSERT_TRUE(guitest::Click(5));
    EXPECT_TRUE(Eventually([&] { return ThumbOffset(demo.Line({"class=list"})) == 40; }, 20000));
    ASSERT_TRUE(guitest::Click(4));
    EXPECT_TRUE(Eventually([&] { return ThumbOffset(demo.Line({"class=list"})) == 20; }, 20000));

    // Holding the bottom arrow: the thumb goes down in 20-pixel steps until
    // it reaches the bottom, seen dump by dump.
    // The offset before the press counts as seen: on a loaded machine the
    // first dump after it may already find the thumb at the bottom.
    ASSERT_TRUE(demo.MoveTo(bar, 7, bar.h - 7));
    std::vector<int> seen{ThumbOffset(demo.Line({"class=list"}))};
    ASSERT_EQ(seen[0], 20);
    ASSERT_TRUE(guitest::MouseDown(1));
    EXPECT_TRUE(Eventually(
        [&] {
            int offset = ThumbOffset(demo.Line({"class=list"}));
            if (seen.back() != offset) seen.push_back(offset);
            return offset == free;
        },
        60000));
    ASSERT_TRUE(guitest::MouseUp(1));
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        if (seen[i] != free) {
            EXPECT_EQ(seen[i] % 20, 0) << seen[i];
        }
    }
    SceneLine bottom = demo.Line({"class=list"});
    EXPECT_EQ(bottom.Int("pos"), scrollable);
    EXPECT_TRUE(FindLine(demo.Scene(), {"class=row", "text=\"Item 1000\""}).Get("vis").h > 0);
    demo.Screenshot("demo-scrolled-to-the-end");

    // Dragging the thumb past either end stops at that end.
    Box at = bottom.Get("thumb");
    ASSERT_TRUE(demo.MoveTo(at, 7, at.h / 2));
    ASSERT_TRUE(guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(demo.origin.x + at.x + 7, 0));
    EXPECT_TRUE(Eventually([&] { return ThumbOffset(demo.Line({"class=list"})) == 0; }, 20000));
    EXPECT_EQ(demo.Line({"class=list"}).Int("pos"), 0);
    ASSERT_TRUE(guitest::MoveMouse(demo.origin.x + at.x + 7, 1020));
    EXPECT_TRUE(Eventually([&] { return ThumbOffset(demo.Line({"class=list"})) == free; }, 20000));
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_EQ(demo.Line({"class=list"}).Int("pos"), scrollable);
}

TEST_F(UIDemo, WithoutABottomArrowPictureThereIsNoBar) {
    Demo demo;
    ASSERT_TRUE(demo.Start({"--text",
                            "<div style='width:220px;height:220px;background-color:#000000'>"
                            "<div class='barelist' style='width:200px;height:200px'>"
                            "<div style='width:100px;height:2000px'/></div></div>"}));
    SceneLine list = demo.Line({"class=barelist"});
    ASSERT_TRUE(list.found);
    EXPECT_EQ(list.Get("scrollbar").w, 0);
    EXPECT_TRUE(Eventually([&] { return guitest::ScreenPixel(demo.origin.x + 195, demo.origin.y + 100) == 0xFFFFFF; }));
    demo.Screenshot("demo-no-bar");
}

TEST_F(UIDemo, AnAnimationsDumpsEndAtItsTargets) {
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "demo.xml"}));
    SceneLine panel = demo.Line({"class=panel"});
    ASSERT_TRUE(panel.found);
    EXPECT_EQ(panel.Get("box").w, 100);
    EXPECT_EQ(panel.Int("alpha"), 100);
    ASSERT_TRUE(demo.MoveTo(panel.Get("box"), 10, 10));
    ASSERT_TRUE(guitest::Click(1));
    std::vector<int> widths;
    EXPECT_TRUE(Eventually(
        [&] {
            SceneLine now = demo.Line({"class=panel"});
            if (!now.found) return false;
            int w = now.Get("box").w;
            if (widths.empty() || widths.back() != w) widths.push_back(w);
            return w == 220 && now.Get("box").h == 120 && now.Int("alpha") == 40;
        },
        20000));
    for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1]);
    // Over: nothing moves any more.
    SceneLine end = demo.Line({"class=panel"});
    EXPECT_EQ(end.Get("box").w, 220);
    demo.Screenshot("demo-animated");
}

TEST_F(UIDemo, ALayoutWithoutARootEndsWithAClearMessage) {
    TempDir out;
    plat::ChildProcess proc;
    plat::SpawnOptions options;
    FILE* err = fopen((out / "stderr").c_str(), "w");
    ASSERT_NE(err, nullptr);
    options.stderrFd = fileno(err);
    ASSERT_TRUE(proc.Start({kBin + "/uidemo", "--skin", kSkin, "--layout", "missing.xml"}, options));
    fclose(err);
    ASSERT_EQ(proc.Wait(30000), plat::WaitResult::kSignalled);
    unsigned int code = 0;
    proc.GetExitCode(&code);
    EXPECT_EQ(code, 1u);
    EXPECT_NE(ReadAll(out / "stderr").find("the layout gives no root: missing.xml"), std::string::npos);
}

}  // namespace

namespace {

// The demo skin in a folder of its own with the two animated GIFs of
// widgets.xml, written here with giflib's encoder: 48 x 48, two frames of
// 200 ms, red then blue (anim.gif) and green then yellow (bganim.gif).
class WidgetSkin {
public:
    WidgetSkin() {
        for (const auto& entry : std::filesystem::directory_iterator(kSkin))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(m_dir.Path()) / entry.path().filename());
        Write("anim.gif", 0xFF0000, 0x0000FF);
        Write("bganim.gif", 0x00FF00, 0xFFFF00);
    }
    std::string Path() const { return m_dir.Slash(); }

private:
    void Write(const std::string& name, uint32_t a, uint32_t b) {
        std::vector<imagefiles::GifFrame> frames(2);
        for (size_t i = 0; i < 2; ++i) {
            frames[i].width = frames[i].height = 48;
            frames[i].indices.assign(48 * 48, static_cast<uint8_t>(i));
            frames[i].delay = 20;
        }
        imagefiles::WriteFile(m_dir / name, imagefiles::Gif(48, 48, {a, b}, frames));
    }
    TempDir m_dir;
};

// The colours a screen point shows over a few frame delays.
std::vector<uint32_t> ColoursAt(int x, int y) {
    std::vector<uint32_t> seen;
    Eventually(
        [&] {
            uint32_t c = guitest::ScreenPixel(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            return seen.size() >= 2;
        },
        20000);
    return seen;
}

TEST_F(UIDemo, TheSelectChoosesAnOptionAndItsDropDownClosesWhenTheFocusLeaves) {
    WidgetSkin skin;
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "widgets.xml"}, skin.Path()));
    EXPECT_EQ(demo.Next(), "notify name=windowinit class=window tag=div text=- v1=0 v2=0");
    SceneLine select = demo.Line({"class=select"});
    ASSERT_TRUE(select.found);
    const Box box = select.Get("vis");
    demo.Screenshot("select-closed");

    // The first click opens the drop-down (the focus comes first); the
    // second option lies 20 px below the first, under the border.
    ASSERT_TRUE(demo.MoveToCentre(box));
    ASSERT_TRUE(guitest::Click(1));
    const int firstItemTop = box.y + box.h - 1 + 1;
    Box second{box.x, firstItemTop + 20, box.w, 20};
    // The drop-down paints its white items over the window's grey.
    EXPECT_TRUE(Eventually([&] {
        return guitest::ScreenPixel(demo.origin.x + second.x + second.w - 10, demo.origin.y + second.y + 2) == 0xFFFFFF;
    }));
    demo.Screenshot("select-open");
    ASSERT_TRUE(demo.MoveToCentre(second));
    ASSERT_TRUE(guitest::Click(1));
    std::vector<std::string> lines = demo.Until("name=delete_dropdown_wnd");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "notify name=textchanged class=select tag=select text=Second v1=0 v2=0"),
        lines.end())
        << (lines.empty() ? "(none)" : lines.back());

    // Opened again, then the focus leaves: a click on the caption closes it.
    ASSERT_TRUE(demo.MoveToCentre(box));
    ASSERT_TRUE(guitest::Click(1));
    EXPECT_TRUE(Eventually([&] {
        return guitest::ScreenPixel(demo.origin.x + second.x + second.w - 10, demo.origin.y + second.y + 2) == 0xFFFFFF;
    }));
    SceneLine caption = demo.Line({"class=caption"});
    ASSERT_TRUE(demo.MoveToCentre(caption.Get("box")));
    ASSERT_TRUE(guitest::Click(1));
    lines = demo.Until("name=delete_dropdown_wnd");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("name=delete_dropdown_wnd class=select"), std::string::npos) << lines.back();
    for (const std::string& line : lines) EXPECT_EQ(line.find("name=textchanged"), std::string::npos) << line;
    ASSERT_TRUE(demo.Close());
    EXPECT_EQ(demo.Process().Wait(20000), plat::WaitResult::kSignalled);
}

TEST_F(UIDemo, TheAnimatedGifsPlayInAnImageAndAsABackground) {
    WidgetSkin skin;
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "widgets.xml"}, skin.Path()));
    std::string scene = demo.Scene();
    SceneLine still = FindLine(scene, {"class=still"});
    SceneLine anim = FindLine(scene, {"class=anim"});
    SceneLine background = FindLine(scene, {"class=animbg"});
    ASSERT_TRUE(still.found && anim.found && background.found);
    EXPECT_EQ(still.Get("box").w, 16);
    EXPECT_EQ(anim.Get("box").w, 48);
    EXPECT_EQ(anim.Get("box").h, 48);
    const Box a = anim.Get("box"), b = background.Get("box");
    std::vector<uint32_t> image = ColoursAt(demo.origin.x + a.x + a.w / 2, demo.origin.y + a.y + a.h / 2);
    std::vector<uint32_t> back = ColoursAt(demo.origin.x + b.x + b.w / 2, demo.origin.y + b.y + b.h / 2);
    demo.Screenshot("images");
    std::sort(image.begin(), image.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(image, (std::vector<uint32_t>{0x0000FF, 0xFF0000}));
    EXPECT_EQ(back, (std::vector<uint32_t>{0x00FF00, 0xFFFF00}));
    ASSERT_TRUE(demo.Close());
    EXPECT_EQ(demo.Process().Wait(20000), plat::WaitResult::kSignalled);
}

}  // namespace

namespace {

// Whether a line of the run is a change of that input.
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

TEST_F(UIDemo, InputsTakeTypingTabBetweenThemAndKeepPasswordsInside) {
    Demo demo;
    ASSERT_TRUE(demo.Start({"--layout", "forms.xml"}));
    EXPECT_EQ(demo.Next(), "notify name=windowinit class=window tag=div text=- v1=0 v2=0");
    SceneLine name = demo.Line({"class=name"});
    ASSERT_TRUE(name.found);
    const Box top = demo.Line({"class=caption"}).Get("box");
    EXPECT_TRUE(Eventually([&] {
        return guitest::ScreenPixel(demo.origin.x + top.x + top.w - 4, demo.origin.y + top.y + 2) == 0x304860;
    }));
    demo.Screenshot("forms-inputs-links-spans");
    ASSERT_TRUE(guitest::BindCharacters(U"中文"));
    ASSERT_TRUE(demo.MoveToCentre(name.Get("vis")));
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "20", "中文"}));
    std::vector<std::string> lines = demo.Until("class=name tag=input text=Name中文 ");
    ASSERT_TRUE(HasLine(lines, "name=textchanged class=name tag=input text=Name中文 ")) << lines.size();

    // Tab goes to the password; what it shows and prints is stars.
    ASSERT_TRUE(guitest::Xdotool({"key", "Tab"}));
    ASSERT_TRUE(guitest::Xdotool({"type", "--delay", "20", "xy"}));
    lines = demo.Until("name=textchanged class=secret");
    ASSERT_TRUE(HasLine(lines, "name=textchanged class=secret tag=input text=* "));
    demo.Screenshot("forms-password-editing");
    // Then the read-only input (no typing), the hidden one is skipped, the
    // last one, and from the last one back to the first.
    ASSERT_TRUE(guitest::Xdotool({"key", "Tab", "r", "Tab", "q"}));
    lines = demo.Until("name=textchanged class=last");
    EXPECT_FALSE(HasLine(lines, "name=textchanged class=fixed"));
    EXPECT_FALSE(HasLine(lines, "class=hidden"));
    ASSERT_TRUE(HasLine(lines, "name=textchanged class=last tag=input text=q "));
    ASSERT_TRUE(guitest::Xdotool({"key", "Tab", "w"}));
    lines = demo.Until("name=textchanged class=name");
    ASSERT_TRUE(HasLine(lines, "name=textchanged class=name tag=input text=Name中文w "));

    // A click on the caption takes the focus away: the text is committed.
    SceneLine caption = demo.Line({"class=caption"});
    ASSERT_TRUE(demo.MoveToCentre(caption.Get("box")));
    ASSERT_TRUE(guitest::Click(1));
    demo.Until("name=delete_edit_wnd class=name");
    std::string scene = demo.Scene();
    EXPECT_TRUE(FindLine(scene, {"class=name", "text=\"Name中文w\""}).found) << scene;
    EXPECT_TRUE(FindLine(scene, {"class=secret", "text=\"*\""}).found) << scene;
    EXPECT_EQ(scene.find("passxy"), std::string::npos);
    demo.Screenshot("forms-committed");
    ASSERT_TRUE(demo.Close());
    EXPECT_EQ(demo.Process().Wait(20000), plat::WaitResult::kSignalled);
}
