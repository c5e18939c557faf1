// The shell's search box: a painted strip in the middle of the work area
// (this window, with its per-pixel alpha), the input over it
// (DlgSearchFront), the result rows under it (DlgSearchResult) and the
// options (DlgSearchOption). It opens on Ctrl pressed twice within 800 ms
// anywhere on the display (unless the option "Hotkey" is "false") and on
// message 2112 to the shell's main window.
//
// All four windows live on the shell's main thread; only SearchItemDao's
// worker talks to them from another thread (3041 and 3043, sent).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"
#include "utils/core/StdString.h"

class DlgSearchFront;
class DlgSearchOption;
class DlgSearchResult;
class GlobalFun;
class SearchItemDao;
class SearchOptions;

// Messages inside the search box (3041 and 3043: SearchItemDao.h).
constexpr uint32_t SEARCHBOX_MSG_EMPTY_KEY = 3038;
constexpr uint32_t SEARCHBOX_MSG_OPTIONS_DONE = 3039;  // wParam, lParam: screen x, y of the OK click
constexpr uint32_t SEARCHBOX_MSG_KEY_CHANGED = 3040;
constexpr uint32_t SEARCHBOX_MSG_FOCUS_INPUT = 3042;

class DlgSearchBack {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 90;
    // The longest time between the two Ctrl presses that open the box.
    static constexpr uint32_t kDoublePressMs = 800;
    static constexpr const char16_t* kHotKeyAtomName = u"SearchHotKey";
    static constexpr const char16_t* kProductName = u"Keldo Vell";

    // The shell's own (null: GlobalFun::GetInstance and the shell's options).
    explicit DlgSearchBack(const GlobalFun* global = nullptr, SearchOptions* options = nullptr,
                           SearchItemDao* dao = nullptr);
    ~DlgSearchBack();
    DlgSearchBack(const DlgSearchBack&) = delete;
    DlgSearchBack& operator=(const DlgSearchBack&) = delete;

    // The window and its three children, hidden; owned by the desktop
    // launcher's window when it is one of this process.
    bool Create();
    bool IsCreated() const { return m_hWnd != 0; }
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    void Show();
    void HideAll();
    // The four skin pictures and the text colour again, then a repaint.
    void ReloadSkin();
    // The hot key given back, the children and the window destroyed.
    void Destroy();
    // Centred in the work area; the children follow.
    void Reposition();

    DlgSearchFront* GetFront() const { return m_pFront.get(); }
    DlgSearchResult* GetResult() const { return m_pResult.get(); }
    DlgSearchOption* GetOption() const { return m_pOption.get(); }

    // The double-press rule: the press at now (ms) opens the box when the
    // last remembered press was at most kDoublePressMs before it (the
    // press is then forgotten); otherwise now is remembered (0: none).
    static bool IsSecondPress(uint64_t& lastPress, uint64_t now);
    // The box centred in the work area.
    static gui::Rect CentredIn(const gui::Rect& work);

    // The window's messages (gui::ObjectDialogProc).
    int64_t HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    void OnInit();
    void LoadSkin();
    void Paint();
    void OnHotKey(uint64_t id, uint32_t time);
    void OnLeftButtonUp(gui::Point client);
    void FocusInput();
    void OnKeyUp(uint64_t key);
    std::string SkinImagePath(const char* key, const char* fallback) const;

    const GlobalFun* m_pGlobal;
    SearchOptions* m_pOptions;
    SearchItemDao* m_pDao;
    gui::WindowHandle m_hWnd = 0;
    uint16_t m_nHotKeyAtom = 0;
    bool m_bHotKeyRegistered = false;
    uint64_t m_nLastPress = 0;
    gui::Rect m_rcWindow;  // screen
    std::unique_ptr<gui::Font> m_pLabelFont;
    std::unique_ptr<DlgSearchFront> m_pFront;
    std::unique_ptr<DlgSearchResult> m_pResult;
    std::unique_ptr<DlgSearchOption> m_pOption;
    std::unique_ptr<gui::Image> m_pBackground;
    std::unique_ptr<gui::Image> m_pClose;
    std::unique_ptr<gui::Image> m_pCheckOn;
    std::unique_ptr<gui::Image> m_pCheckOff;
    const gui::Cursor* m_pHand = nullptr;
    uint32_t m_nSkinColor = 0;
    gui::Color m_nTextArgb = 0xFFFFFFFF;
    const gui::Rect m_rcBackground = gui::Rect::FromXYWH(0, 0, 600, 90);
    const gui::Rect m_rcClose = gui::Rect::FromXYWH(574, 6, 16, 16);
    const gui::Rect m_rcCheck = gui::Rect::FromXYWH(2, 64, 24, 24);
    const gui::Rect m_rcOption = gui::Rect::FromXYWH(516, 5, 55, 25);
    const gui::Rect m_rcProduct = gui::Rect::FromXYWH(10, 5, 100, 25);
    const gui::Rect m_rcCheckLabel = gui::Rect::FromXYWH(25, 68, 400, 25);
};
