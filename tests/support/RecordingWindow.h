// A window of the test's own that records every message the program
// under test sends or posts it, one line each, in the order they came.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageWindow.h"
#include "support/Eventually.h"

// A window that records every message it gets, one line each:
// "send|post MSG WPARAM" (and " TEXT" when lParam points at a text of this
// process, for 4128), "copydata DWDATA CODE TEXT".
class RecordingWindow {
public:
    // The plug-in store's 4128 carries the plug-in's name.
    static constexpr uint32_t kConfigPluginMessage = 4128;

    RecordingWindow(const std::u16string& className, const std::u16string& title) {
        m_window.Create(StdString(className), StdString(title), [this](const plat::WindowMessage& m) -> int64_t {
            std::string line;
            if (m.copyData) {
                line = "copydata " + std::to_string(m.dwData) + " " + std::to_string(m.wParam) + " " + m.data;
            } else {
                line = std::string(m.sent ? "send " : "post ") + std::to_string(m.msg) + " " + std::to_string(m.wParam);
                // A window of the same process: the name lives during the send.
                if (m.msg == kConfigPluginMessage && m.sent && m.lParam)
                    line += " " + std::string(reinterpret_cast<const char*>(m.lParam));
            }
            if (m_note) line += m_note(m);
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_got.push_back(line);
            }
            return m_answer ? m_answer(m) : 0;
        });
    }
    // What the window notes of the world at each message, appended to its
    // line (set before the first message).
    void SetNote(std::function<std::string(const plat::WindowMessage&)> note) { m_note = std::move(note); }
    // What the window answers a sent message or copy (0 without one; set
    // before the first message).
    void SetAnswer(std::function<int64_t(const plat::WindowMessage&)> answer) { m_answer = std::move(answer); }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    // Whether the window counts as on the screen (plat::IsWindowVisible).
    void SetVisible(bool visible) { m_window.SetVisible(visible); }
    std::vector<std::string> Got() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }
    size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : Got()) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    bool WaitFor(const std::string& prefix, size_t count = 1) {
        return Eventually([&] { return Count(prefix) >= count; }, 120000);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_got.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_got;
    std::function<std::string(const plat::WindowMessage&)> m_note;
    std::function<int64_t(const plat::WindowMessage&)> m_answer;
    plat::MessageWindow m_window;
};

