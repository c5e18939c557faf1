// What the layout-file windows of the shell and the download assistant
// (the tray menu, the yes/no prompt, the menus, the confirmations,
// the cloud-backup, message-manager, revert and network prompt windows)
// share: dragging by the caption rectangle, rounded corners, the caption
// rectangle taken from the layout, and hiding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "ui/WindowImplBase.h"
#include "utils/core/StdString.h"

class UIManager;

// The shared WM_NCHITTEST: HTCAPTION (the window is dragged) for a point
// (screen coordinates in lParam) inside the manager's caption rectangle
// over a control that is not of class "closebtn"; HTCLIENT elsewhere.
int64_t CaptionHitTest(UIManager& manager, gui::WindowHandle hwnd, int64_t lParam);
// The same with the classes of the controls that are pressed, not dragged.
int64_t CaptionHitTest(UIManager& manager, gui::WindowHandle hwnd, int64_t lParam,
                       const std::vector<std::string>& pressedClasses);
// The shared end of OnCreate, after WindowImplBase::OnCreate: corners
// rounded 3 x 3; answers 0.
int64_t RoundCornerOnCreate(UIManager& manager);
// The box of the first control of class "caption" becomes the window's
// caption rectangle; nothing when there is none.
void SetCaptionRectFromControl(UIManager& manager);
// Hides the window when it has one.
void HideHtmlWindow(gui::WindowHandle hwnd);
// Shows the window and brings it to the front: top-most and at once not
// (no move, no size), then the foreground window.
void ForceWindowForeground(gui::WindowHandle hwnd);
// A message box over the window (plat::GetDesktopDialog, no time-out)
// while the window's thread runs its loop on, the window disabled until
// the box ends; without a window the box is waited for. The answer
// (plat::kIdOk, kIdYes, ...), 0 when the loop ended first.
int RunBoxOverWindow(gui::WindowHandle hwnd, const StdString& caption, const StdString& text, unsigned int style);

// A small layout window dragged by its caption rectangle, with rounded
// corners and no maximising by a double click of its frame: the
// confirmations and detail windows.
class CaptionPopupWindow : public WindowImplBase {
protected:
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
};
