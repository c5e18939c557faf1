// The search box's options window: which row Enter opens by default (the
// two online searches or the local documentation), saved with OK.
#pragma once

#include <memory>

#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"

class GlobalFun;
class SearchOptions;

class DlgSearchOption {
public:
    static constexpr int kLabelId = 1144;
    static constexpr int kSupportId = 1148;
    static constexpr int kSupportEId = 1149;
    static constexpr int kLocalId = 1150;
    static constexpr int kWidth = 580;
    static constexpr int kHeight = 125;
    static constexpr gui::Color kBorderColor = 0xFF0F5FA5;

    DlgSearchOption(const GlobalFun* global, SearchOptions* options);
    ~DlgSearchOption();
    DlgSearchOption(const DlgSearchOption&) = delete;
    DlgSearchOption& operator=(const DlgSearchOption&) = delete;

    bool Create(gui::WindowHandle owner);
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    void SetShown(bool shown) { m_bShown = shown; }
    bool IsShown() const { return m_bShown; }
    // A new options file gets its defaults (the second online row where
    // the installation is an enterprise one) and is saved; then the radio
    // button of the default row is checked.
    void InitChoices();
    // The checks into the options, saved; the window hidden, 3039 posted
    // with the click's screen point.
    void SaveChoices(gui::Point screen);

    // The window's messages (gui::ObjectDialogProc).
    int64_t HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    void Layout();
    void Paint();

    const GlobalFun* m_pGlobal;
    SearchOptions* m_pOptions;
    gui::WindowHandle m_hOwner = 0;
    gui::WindowHandle m_hWnd = 0;
    std::unique_ptr<gui::Font> m_pLabelFont;
    std::unique_ptr<gui::Font> m_pOkFont;
    std::unique_ptr<gui::Image> m_pBackground;
    std::unique_ptr<gui::Image> m_pOk;
    gui::Rect m_rcBackground = gui::Rect::FromXYWH(0, 0, 590, 135);
    gui::Rect m_rcOk = gui::Rect::FromXYWH(460, 91, 100, 25);
    bool m_bShown = false;
};
