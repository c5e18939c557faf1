// The one-key-hide tip: a frameless picture dialog (resource 135, no
// parent) telling how the desktop hides with one key, with a close button
// and an acknowledge button labelled from the desktop's texts. A press
// first drags the tip until the button is let go; then the press point
// decides: the acknowledge button ends it with IDOK, the close button with
// IDCANCEL. Escape and the window manager's close end it with IDCANCEL as
// any dialog's do, so it has a way out even when a picture is missing
// (which leaves both buttons without a place).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTypes.h"

namespace gui {
class Image;
}  // namespace gui

class CHideDesktopDlg {
public:
    static constexpr uint32_t kDialogResource = 135;
    static gui::DialogTemplate DialogTemplate();
    // The background's file name for the language text ("zh_cn" in any
    // case the Chinese one, any other the English one).
    static std::string BackgroundName(const std::string& language);

    CHideDesktopDlg() = default;
    ~CHideDesktopDlg();
    CHideDesktopDlg(const CHideDesktopDlg&) = delete;
    CHideDesktopDlg& operator=(const CHideDesktopDlg&) = delete;

    // Runs it at the cursor: IDOK or IDCANCEL (-1 when it could not be made).
    int64_t DoModal();

    // While it runs (for the desktop's scene): its window, the button
    // rectangles in client coordinates, the background's file name, the
    // hover flags.
    gui::WindowHandle GetSafeHwnd() const { return m_hWnd; }
    const gui::Rect& OkRect() const { return m_rcOk; }
    const gui::Rect& CloseRect() const { return m_rcClose; }
    const std::string& BackgroundFile() const { return m_strBackground; }
    bool IsHoverOk() const { return m_bHoverOk; }
    bool IsHoverClose() const { return m_bHoverClose; }

    int64_t HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    void OnInitDialog();
    void OnPaint();
    void OnMouseMove(const gui::Point& point);
    void OnLButtonDown(const gui::Point& point);

    gui::WindowHandle m_hWnd = 0;
    std::string m_strBackground;
    std::unique_ptr<gui::Image> m_pBkg;
    std::unique_ptr<gui::Image> m_pOk;
    std::unique_ptr<gui::Image> m_pClose;
    std::unique_ptr<gui::Image> m_pOkHover;
    std::unique_ptr<gui::Image> m_pCloseHover;
    gui::Rect m_rcOk;
    gui::Rect m_rcClose;
    bool m_bHoverOk = false;
    bool m_bHoverClose = false;
    // The press whose drag runs: its point decides once the drag is over.
    bool m_bPressed = false;
    gui::Point m_ptPress;
};
