// What the settings pages' window tests share: a top-level window that
// plays the settings window (it records the messages it gets), a window
// that plays the main dialog, real clicks on a page's controls, and the
// scene dump read back (a control's line, its rectangle).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "support/GuiHarness.h"
#include "utils/core/StdString.h"

namespace settingstest {

// A top-level window that records what it gets from WM_USER on.
class RecordingWindow {
public:
    RecordingWindow(const char16_t* className, const gui::Rect& place) {
        gui::WindowClass cls;
        cls.name = StdString(className);
        cls.proc = &Proc;
        gui::RegisterClass(cls);
        m_hwnd = gui::CreateWindowEx(0, cls.name, StdString(u"settings"), gui::WS_POPUP | gui::WS_CLIPCHILDREN,
                                     place.left, place.top, place.Width(), place.Height(), 0, nullptr, nullptr);
        gui::SetWindowLongPtr(m_hwnd, gui::GWLP_USERDATA, static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    }
    ~RecordingWindow() {
        if (gui::IsWindow(m_hwnd)) gui::DestroyWindow(m_hwnd);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    gui::WindowHandle Handle() const { return m_hwnd; }
    size_t Count(uint32_t message) const {
        size_t n = 0;
        for (uint32_t m : m_messages) n += m == message;
        return n;
    }
    void Clear() { m_messages.clear(); }

private:
    static int64_t Proc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
        auto* self = reinterpret_cast<RecordingWindow*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::GWLP_USERDATA)));
        if (self && message >= gui::WM_USER) {
            self->m_messages.push_back(message);
            return 0;
        }
        if (message == gui::WM_PAINT) {
            // The window's own face around the page.
            gui::PaintStruct ps;
            if (gui::Canvas* canvas = gui::BeginPaint(hwnd, &ps)) canvas->Clear(gui::kDialogBackground);
            gui::EndPaint(hwnd, &ps);
            return 0;
        }
        if (message == gui::WM_ERASEBKGND) return 1;
        return gui::DefWindowProc(hwnd, message, wParam, lParam);
    }

    gui::WindowHandle m_hwnd = 0;
    std::vector<uint32_t> m_messages;
};

// The line of the scene dump that tells the window (empty when none does).
inline std::string SceneLine(gui::WindowHandle hwnd) {
    const std::string scene = gui::DescribeWindows();
    const std::string tag = "[" + std::to_string(hwnd) + "] ";
    const size_t at = scene.find(tag);
    if (at == std::string::npos) return std::string();
    return scene.substr(at, scene.find('\n', at) - at);
}

// The screen rectangle a scene line gives (after the quoted title).
inline gui::Rect SceneRect(const std::string& line) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    int x = 0, y = 0, w = 0, h = 0;
    if (close == std::string::npos || sscanf(line.c_str() + close + 1, " %d,%d %dx%d", &x, &y, &w, &h) != 4)
        return gui::Rect{};
    return gui::Rect::FromXYWH(x, y, w, h);
}

// The control's rectangle in the dialog's client area, from the scene.
inline gui::Rect SceneClientRect(gui::WindowHandle dialog, int id) {
    const gui::Rect screen = SceneRect(SceneLine(gui::GetDlgItem(dialog, id)));
    gui::Point origin{0, 0};
    gui::ClientToScreen(dialog, &origin);
    return screen.Offset(-origin.x, -origin.y);
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline gui::Rect ScreenRect(gui::WindowHandle hwnd) {
    gui::Rect r;
    gui::GetWindowRect(hwnd, &r);
    return r;
}

// A real click at a point of the window's client area.
inline bool ClickClient(gui::WindowHandle hwnd, int x, int y) {
    gui::Point p{x, y};
    gui::ClientToScreen(hwnd, &p);
    return guitest::MoveMouse(p.x, p.y) && guitest::Click(1);
}

// A real click a few pixels into the control (on a check box: its box).
inline bool ClickControl(gui::WindowHandle dialog, int id, int dx = 6) {
    const gui::Rect r = ScreenRect(gui::GetDlgItem(dialog, id));
    return guitest::MoveMouse(r.left + dx, (r.top + r.bottom) / 2) && guitest::Click(1);
}

// The window shown and mapped, with what it paints done.
inline bool ShowAndWait(gui::WindowHandle hwnd) {
    gui::ShowWindow(hwnd, gui::SW_SHOWNORMAL);
    const unsigned long xid = gui::GetXWindowId(hwnd);
    const bool shown = guitest::PumpUntil([&] {
        gui::FlushDisplay();
        return guitest::IsShownOnScreen(xid);
    });
    guitest::PumpPending();
    return shown;
}

// The cursor this thread shows now.
inline const gui::Cursor* ShownCursor() {
    const gui::Cursor* shown = gui::SetCursor(nullptr);
    gui::SetCursor(shown);
    return shown;
}

}  // namespace settingstest
