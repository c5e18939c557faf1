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
#include "support/TrayDoubles.h"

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

using guitest::LineChild;
using guitest::StartTrayManager;
using guitest::WindowOfLine;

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
