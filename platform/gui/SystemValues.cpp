/*
 * Answers queries for system metrics, mouse timings and control colours. The settable metrics and
 * times live in process-wide atomics, so a reader and a setter on different threads need no lock.
 * Stored maps a metric's index to its atomic, and both GetSystemMetrics and SetSystemMetric go
 * through it. Screen sizes and the monitor count are asked for at each call, and the colours are
 * fixed.
 */
#include "platform/gui/SystemValues.h"

#include <atomic>

#include "platform/gui/Monitor.h"

namespace gui {

namespace {
std::atomic<int> g_icon{32}, g_smallIcon{16}, g_doubleClickW{4}, g_doubleClickH{4}, g_dragW{4}, g_dragH{4},
    g_hoverW{4}, g_hoverH{4};
std::atomic<uint32_t> g_doubleClickTime{500};
std::atomic<uint32_t> g_hoverTime{400};

// The width and height indexes of an icon share one atomic, so setting SM_CXICON to 48 makes
// SM_CYICON answer 48 too. Null marks an index without a stored value, which SetSystemMetric
// refuses.
std::atomic<int>* Stored(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return &g_icon;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return &g_smallIcon;
        case SM_CXDOUBLECLK:
            return &g_doubleClickW;
        case SM_CYDOUBLECLK:
            return &g_doubleClickH;
        case SM_CXDRAG:
            return &g_dragW;
        case SM_CYDRAG:
            return &g_dragH;
        case SM_CXMOUSEHOVER:
            return &g_hoverW;
        case SM_CYMOUSEHOVER:
            return &g_hoverH;
        default:
            return nullptr;
    }
}
}  // namespace

int GetSystemMetrics(int index) {
    if (std::atomic<int>* v = Stored(index)) return v->load();
    switch (index) {
        case SM_CXSCREEN:
            return GetScreenSize().cx;
        case SM_CYSCREEN:
            return GetScreenSize().cy;
        case SM_CMONITORS:
            return static_cast<int>(GetMonitors().size());
        default:
            return 0;
    }
}

bool SetSystemMetric(int index, int value) {
    std::atomic<int>* v = Stored(index);
    if (!v) return false;
    v->store(value);
    return true;
}

uint32_t GetDoubleClickTime() {
    return g_doubleClickTime.load();
}

void SetDoubleClickTime(uint32_t ms) {
    g_doubleClickTime.store(ms);
}

uint32_t GetMouseHoverTime() {
    return g_hoverTime.load();
}

void SetMouseHoverTime(uint32_t ms) {
    g_hoverTime.store(ms);
}

Color GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return MakeArgb(255, 255, 255, 255);
        case COLOR_BTNFACE: return MakeArgb(255, 240, 240, 240);
        case COLOR_GRAYTEXT: return MakeArgb(255, 109, 109, 109);
        case COLOR_BTNTEXT: return MakeArgb(255, 0, 0, 0);
        // COLOR_WINDOWTEXT has no case of its own and gets its black here.
        default: return MakeArgb(255, 0, 0, 0);
    }
}

}  // namespace gui
