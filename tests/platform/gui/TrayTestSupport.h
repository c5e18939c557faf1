// What the tray icon tests share: the doubles of a tray (a program that
// writes one line per event and may take commands), the icon pictures and
// the icon records.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestWindows.h"
#include "platform/ChildProcess.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/NotifyIcon.h"
#include "platform/gui/RegisteredMessage.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"

namespace traytest {

constexpr uint32_t kTrayMessage = 2125;
// Every wait of these tests: long enough for a loaded machine.
constexpr int kWaitMs = 60000;
constexpr gui::Color kRed = 0xFFE04020;
constexpr gui::Color kGreen = 0xFF20C040;

// Runs the test's loop until done() holds, at most kWaitMs.
template <class Done>
bool Until(Done done) {
    return guitest::PumpUntil(done, kWaitMs);
}

inline std::string Bin(const char* name) {
    return std::string(KELDO_BIN_DIR) + "/" + name;
}

// A double of a tray: its output lines, read while the test's loop runs.
class LineChild {
public:
    ~LineChild() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (proc.IsRunning()) {
            proc.Terminate();
            proc.Wait(kProcessEndMs);
        }
    }
    bool Start(const std::vector<std::string>& argv, bool withInput = false) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        plat::SpawnOptions options;
        options.stdoutFd = out[1];
        int in[2] = {-1, -1};
        if (withInput) {
            if (pipe2(in, O_CLOEXEC) != 0) return false;
            options.stdinFd = in[0];
        }
        bool ok = proc.Start(argv, options);
        close(out[1]);
        m_out = out[0];
        if (withInput) {
            close(in[0]);
            m_in = in[1];
        }
        m_lines.clear();
        m_partial.clear();
        return ok;
    }
    // Every line so far.
    const std::vector<std::string>& Lines() {
        for (;;) {
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || poll(&p, 1, 0) <= 0) break;
            char buf[4096];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) {
                close(m_out);
                m_out = -1;
                break;
            }
            m_partial.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = m_partial.find('\n')) != std::string::npos) {
                m_lines.push_back(m_partial.substr(0, nl));
                m_partial.erase(0, nl + 1);
            }
        }
        return m_lines;
    }
    size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& l : Lines()) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // The last line that starts with the prefix (empty when none).
    std::string Last(const std::string& prefix) {
        const auto& lines = Lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->compare(0, prefix.size(), prefix) == 0) return *it;
        }
        return std::string();
    }
    // Waits (running the test's loop) until a line with the prefix came.
    bool WaitFor(const std::string& prefix, size_t count = 1) {
        return Until([&] { return Count(prefix) >= count; });
    }
    // Every line so far, for a failure's message.
    std::string All() {
        std::string out;
        for (const std::string& l : Lines()) out += l + "\n";
        return out;
    }
    bool Say(const std::string& line) {
        std::string text = line + "\n";
        return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // SIGTERM (a clean end), or SIGKILL (a crash); waits for the end.
    bool End(bool crash) {
        if (crash)
            proc.Terminate();
        else
            kill(proc.Pid(), SIGTERM);
        return guitest::PumpUntil([&] { return !proc.IsRunning(); }, kProcessEndMs);
    }

    plat::ChildProcess proc;

private:
    int m_in = -1;
    int m_out = -1;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

// The tray manager double of tests/support/traymanager_double.cpp, ready.
inline std::unique_ptr<LineChild> StartTrayManager(std::vector<std::string> options = {}) {
    auto tray = std::make_unique<LineChild>();
    std::vector<std::string> argv{Bin("test_traymanager_double")};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!tray->Start(argv) || !tray->WaitFor("ready ")) return nullptr;
    return tray;
}

// The X window id of a line "word 0xID ...".
inline unsigned long WindowOfLine(const std::string& line) {
    size_t at = line.find("0x");
    return at == std::string::npos ? 0 : std::strtoul(line.c_str() + at, nullptr, 16);
}

// A 32 x 32 picture: a disc of the colour on transparent pixels.
inline std::unique_ptr<gui::Image> Disc(gui::Color color) {
    auto image = std::make_unique<gui::Image>(32, 32);
    uint8_t* bits = image->Bits();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int dx = 2 * x - 31, dy = 2 * y - 31;
            bool in = dx * dx + dy * dy <= 24 * 24;
            uint8_t* p = bits + (y * 32 + x) * 4;
            p[0] = in ? gui::BlueOf(color) : 0;
            p[1] = in ? gui::GreenOf(color) : 0;
            p[2] = in ? gui::RedOf(color) : 0;
            p[3] = in ? 0xFF : 0;
        }
    }
    return image;
}

inline gui::NotifyIconData Record(gui::WindowHandle hwnd, uint32_t id, const gui::Image* icon, const char16_t* tip,
                                  uint32_t flags = gui::NIF_MESSAGE | gui::NIF_ICON | gui::NIF_TIP) {
    gui::NotifyIconData d;
    d.hWnd = hwnd;
    d.uID = id;
    d.uFlags = flags;
    d.uCallbackMessage = kTrayMessage;
    d.hIcon = icon;
    std::u16string text(tip);
    text = text.substr(0, gui::kNotifyTipUnits - 1);
    std::copy(text.begin(), text.end(), d.szTip);
    return d;
}

// The icons' description line of the window's icon (empty when none).
inline std::string IconLine(gui::WindowHandle hwnd, uint32_t id) {
    std::string all = gui::DescribeNotifyIcons();
    std::string head = std::to_string(hwnd) + " " + std::to_string(id) + " ";
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, head.size(), head) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::string();
}

// The side of a docked icon in its description line "... xembed 0xID WxH ...".
inline int SideOfLine(const std::string& line) {
    size_t at = line.find(" xembed 0x");
    size_t space = at == std::string::npos ? at : line.find(' ', at + 10);
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

// The tray thread learns of a tray that came or went from its own events:
// an add that must succeed waits until it does; one that must fail, until
// it does (removing what a tray that is going took meanwhile).
inline bool AddOnceTrayIsKnown(const gui::NotifyIconData& d) {
    return guitest::PumpUntil([&] { return gui::Shell_NotifyIcon(gui::NIM_ADD, &d); }, kWaitMs);
}
inline bool NoTrayIsKnown(const gui::NotifyIconData& d) {
    return guitest::PumpUntil(
        [&] {
            if (!gui::Shell_NotifyIcon(gui::NIM_ADD, &d)) return true;
            gui::Shell_NotifyIcon(gui::NIM_DELETE, &d);
            return false;
        },
        kWaitMs);
}

inline uint32_t TaskbarCreated() {
    return gui::RegisterWindowMessage(u"TaskbarCreated");
}

// A case's window (destroyed at its end: a window outliving its object
// would still get the broadcasts of a later case) and red picture.
struct TrayScene {
    std::unique_ptr<gui::Image> red = Disc(kRed);
    RecordingWindow window{u"KeldoTrayTest"};
    gui::WindowHandle hwnd = window.CreateTopLevel(0, 0, 10, 10);
    int announcements = 0;
    // Counts the "TaskbarCreated" broadcasts that reach the window.
    void CountAnnouncements() {
        window.hook = [this](uint32_t message, uint64_t, int64_t, int64_t*) {
            announcements += message == TaskbarCreated();
            return false;
        };
    }
    ~TrayScene() {
        window.hook = nullptr;
        if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
    }
};

}  // namespace traytest
