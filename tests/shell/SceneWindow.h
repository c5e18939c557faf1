// A toolkit window of a shell that runs with KELDO_UI_DUMP_DIR set: its
// controls as its scene dump tells them (UIManager::DumpScene, asked for
// with keldomsg), and real input at their places.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/WindowMessage.h"
#include "platform/gui/GuiTypes.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"

namespace shelltest {

// One control of a scene: its fields by name, its text and tooltip, and
// whether it is disabled.
struct Control {
    bool found = false;
    std::map<std::string, std::string> fields;
    std::string text;
    std::string title;
    bool disabled = false;

    std::string Field(const std::string& name) const {
        if (name == "text") return text;
        if (name == "title") return title;
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    // The box in the window's client coordinates.
    gui::Rect Box() const {
        int x = 0, y = 0, w = 0, h = 0;
        sscanf(Field("box").c_str(), "%d,%d,%dx%d", &x, &y, &w, &h);
        return gui::Rect{x, y, x + w, y + h};
    }
    // The colour of the effective font.
    std::string Color() const {
        const std::string font = Field("font");
        return font.substr(font.rfind('/') + 1);
    }

    // The quoted text after key=" on the line.
    static std::string Quoted(const std::string& line, const std::string& key) {
        const size_t at = line.find(" " + key + "=\"");
        if (at == std::string::npos) return std::string();
        std::string out;
        for (size_t i = at + key.size() + 3; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            out.push_back(line[i]);
        }
        return out;
    }
    static Control Parse(const std::string& line) {
        Control c;
        c.found = true;
        const size_t text = line.find(" text=\"");
        c.text = Quoted(line, "text");
        c.title = Quoted(line, "title");
        c.disabled = line.size() >= 9 && line.compare(line.size() - 9, 9, " disabled") == 0;
        for (size_t pos = 0; pos < text;) {
            size_t blank = line.find(' ', pos);
            if (blank == std::string::npos || blank > text) blank = text;
            const std::string word = line.substr(pos, blank - pos);
            const size_t eq = word.find('=');
            if (eq != std::string::npos) c.fields[word.substr(0, eq)] = word.substr(eq + 1);
            pos = blank + 1;
        }
        return c;
    }
};

class SceneWindow {
public:
    // dumps: the shell's KELDO_UI_DUMP_DIR.
    explicit SceneWindow(const std::string& dumps) : m_dumps(dumps) {}

    // Waits for the window of the class.
    bool Find(const char16_t* className) {
        handle = WaitForWindow(className, nullptr, kWaitMs);
        xwin = handle ? XWindowOf(handle) : 0;
        return xwin != 0;
    }
    gui::Rect Rect() const { return XWindowRect(xwin); }
    bool Shown() const { return IsShown(xwin); }
    std::string Scene() const {
        if (Keldomsg({"send", std::to_string(handle), std::to_string(UIManager::kDumpSceneMessage), "0", "0"}) != "1")
            return std::string();
        return ReadAll(m_dumps + "/" + std::to_string(handle) + ".scene");
    }
    // Every control now, in document order.
    std::vector<Control> Controls() const {
        std::vector<Control> controls;
        const std::string scene = Scene();
        for (size_t start = 0; start < scene.size();) {
            size_t end = scene.find('\n', start);
            if (end == std::string::npos) end = scene.size();
            controls.push_back(Control::Parse(scene.substr(start, end - start)));
            start = end + 1;
        }
        return controls;
    }
    // The first control of the class, with the field's value when one is
    // given; found is false when there is none.
    Control Of(const std::string& cls, const std::string& withField = std::string(),
               const std::string& value = std::string()) const {
        for (const Control& c : Controls()) {
            if (c.Field("class") == cls && (withField.empty() || c.Field(withField) == value)) return c;
        }
        return Control();
    }
    // The screen point at the centre of a control's box.
    gui::Point Centre(const Control& c) const {
        const gui::Rect r = Rect(), b = c.Box();
        return gui::Point{r.left + (b.left + b.right) / 2, r.top + (b.top + b.bottom) / 2};
    }
    bool Hover(const std::string& cls) const {
        const gui::Point p = Centre(Of(cls));
        return guitest::MoveMouse(p.x, p.y);
    }
    bool Click(const std::string& cls) const { return Hover(cls) && guitest::Click(1); }

    plat::WindowHandle handle = 0;
    unsigned long xwin = 0;

private:
    std::string m_dumps;
};

}  // namespace shelltest
