// System values the window layer answers with: icon sizes, double-click
// time and distance, hover time and the like. They start at the system's
// usual defaults; programs and tests may set them.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace gui {

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXMOUSEHOVER = 1001;  // ours: the hover rectangle's size
constexpr int SM_CYMOUSEHOVER = 1002;

// Screen sizes and the monitor count come from the X screen of the
// calling thread; the others from the stored values (icon 32, small icon
// 16, double-click rectangle 4 x 4, drag 4 x 4, hover rectangle 4 x 4).
int GetSystemMetrics(int index);
// Sets a stored value (not the screen sizes); false for an unknown index.
bool SetSystemMetric(int index, int value);

// 500 ms at first.
uint32_t GetDoubleClickTime();
void SetDoubleClickTime(uint32_t ms);
// 400 ms at first.
uint32_t GetMouseHoverTime();
void SetMouseHoverTime(uint32_t ms);

// The system's colours the controls draw with: the window background
// (white), its text (black), the button face (the dialog's grey), the grey
// of text that cannot be used and the text on buttons (black); black for
// another index.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
Color GetSysColor(int index);

}  // namespace gui
