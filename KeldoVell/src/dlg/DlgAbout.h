// The about box (dialog 1200): a frameless modal window painted by the
// shell, its size the background picture's, its corners round. It shows
// the product title, the version and date lines, a notice, and the licence
// text of license.txt (UTF-8) in the read-only, word-wrapped, scrolling box
// 1201. The skin may give the background ("aboutBkg") and the close button
// ("BtnClose") and gives the text colour; a skin change while it is open
// re-skins it (Reskin). A drag on the title moves it; a press and release
// on the close button ends it with IDOK.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
class SkinXmlDao;
namespace gui {
class Cursor;
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

class DlgAbout {
public:
    static constexpr uint32_t kDialogId = 1200;
    static constexpr int IDC_EDIT_LICENSE = 1201;
    enum PictureId : uint32_t { kBackground = 3201, kCloseButton = 3102, kLogo = 3202 };

    // global and skin: the process's by default.
    explicit DlgAbout(gui::WindowHandle owner, GlobalFun* global = nullptr, const SkinXmlDao* skin = nullptr);
    ~DlgAbout();
    DlgAbout(const DlgAbout&) = delete;
    DlgAbout& operator=(const DlgAbout&) = delete;

    // Runs the box until it ends; its result.
    int ShowModal();
    // The current skin's pictures and colour again, repainted (nothing
    // while the window is not there).
    void Reskin();
    // Destroys the window and lets the pictures go.
    void Destroy();

    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    gui::Rect GetCloseRect() const { return m_rcClose; }
    gui::Rect GetTitleRect() const { return m_rcTitle; }
    bool IsCloseHot() const { return m_bCloseHot; }
    uint32_t GetTextColor() const { return m_textColor; }

    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog();
    void LoadPictures();
    void Place();
    void OnPaint();
    void OnMouseMove(uint64_t keys, gui::Point p);
    void OnLButtonUp(gui::Point p);
    StdString Text(const char16_t* key) const;

    gui::WindowHandle m_hOwner = 0;
    GlobalFun* m_pGlobal = nullptr;
    const SkinXmlDao* m_pSkin = nullptr;
    gui::WindowHandle m_hWnd = 0;
    std::unique_ptr<gui::Image> m_imgBack, m_imgClose, m_imgLogo;
    gui::Rect m_rcTitle{}, m_rcClose{};
    gui::Point m_ptLogo{};
    gui::Rect m_rcVersionName{}, m_rcVersionValue{}, m_rcDateName{}, m_rcDateValue{}, m_rcNotice{};
    StdString m_strTitle, m_strVersionName, m_strVersionValue, m_strDateName, m_strDateValue, m_strNotice;
    std::unique_ptr<gui::Font> m_font;
    const gui::Cursor* m_hHandCursor = nullptr;
    gui::Point m_ptDown{-1, -1};
    bool m_bCloseHot = false;
    uint32_t m_textColor = 0;
};
