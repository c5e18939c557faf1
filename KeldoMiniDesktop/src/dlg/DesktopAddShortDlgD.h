// The add-shortcut popup of the add tile: three pictured choices (a local
// file, a local folder, a web address) and a close button on the skin's
// background, run modally by its box at the point the box gives (dialog
// 105, a frameless top-most pop-up without controls). A choice closes it:
// the file and web-address choices send the box WM_DESKTOP_ADD_SHORTCUT
// (11037, wParam 1 or 3), the folder choice asks the shell for its plug-in
// manager (WM_COMMAND 2236 posted to the shell's window).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

namespace gui {
class Image;
class Font;
}  // namespace gui

class DesktopAddShortDlgD {
public:
    static constexpr uint32_t kDialogResource = 105;
    static constexpr uint32_t kMsgAddShortcut = 11037;
    static constexpr uint32_t kCmdPluginManager = 2236;
    // The areas, in the order the popup tells them.
    enum Area { kNone = 0, kClose, kChoice1, kChoice2, kChoice3 };

    static gui::DialogTemplate DialogTemplate();

    explicit DesktopAddShortDlgD(gui::WindowHandle parent) : m_hParent(parent) {}
    ~DesktopAddShortDlgD();
    DesktopAddShortDlgD(const DesktopAddShortDlgD&) = delete;
    DesktopAddShortDlgD& operator=(const DesktopAddShortDlgD&) = delete;

    // Runs at the screen point (the box's m_nPosX, m_nPosY); IDOK after a
    // choice, IDCANCEL after the close button or Cancel.
    int64_t DoModal(const gui::Point& at);
    // Ends a run with IDCANCEL.
    void Cancel();
    void ReloadSkin();

    gui::WindowHandle GetSafeHwnd() const { return m_hWnd; }
    // Client rectangles (for the box's tests and the scene).
    gui::Rect AreaRect(Area area) const;
    gui::Rect GetTitleRect() const { return m_rcTitle; }
    gui::Rect GetLabelRect(Area area) const;
    gui::Rect GetShadowRect(Area area) const;

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog();
    void OnPaint();
    void OnMouseMove(uint64_t flags, const gui::Point& point);
    void OnLButtonUp(const gui::Point& point);
    void Act(Area area);
    void End(int64_t result);
    void FreePictures();

    gui::WindowHandle m_hParent = 0;
    gui::WindowHandle m_hWnd = 0;
    bool m_bEnded = false;
    int64_t m_nResult = gui::IDCANCEL;

    std::unique_ptr<gui::Image> m_pBkg;
    std::unique_ptr<gui::Image> m_pClose;
    std::unique_ptr<gui::Image> m_pFile;    // choice 1
    std::unique_ptr<gui::Image> m_pFolder;  // choice 3
    std::unique_ptr<gui::Image> m_pUrl;     // choice 2
    std::unique_ptr<gui::Image> m_pHover;
    gui::Point m_ptPressPopup{-1, -1};
    gui::Rect m_rcTitle;
    gui::Rect m_rcClose;
    // Choice 1, choice 3, choice 2, in the system's order.
    gui::Rect m_rcHover[3];
    gui::Rect m_rcIcon[3];
    gui::Rect m_rcLabel[3];
    gui::Rect m_rcShadow[3];
    bool m_bHoverClose = false;
    bool m_bHover[3] = {false, false, false};
    std::string m_strInstallDir;
    StdString m_strCaption;
    StdString m_strLocalFile;
    StdString m_strLocalDirectory;
    StdString m_strUrl;
    int m_nPosX = 0;
    int m_nPosY = 0;
    const void* m_hCurHand = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
