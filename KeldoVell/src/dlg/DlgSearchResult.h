// The search box's result window: the rows of SearchItemDao under the
// input, parked off the screen while it is not wanted (never hidden), its
// height following the row count.
#pragma once

#include <memory>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"
#include "utils/core/StdString.h"

class GlobalFun;
class SearchItemDao;

class DlgSearchResult {
public:
    // Where the window waits while it is not wanted.
    static constexpr int kParkedX = -10000;
    static constexpr int kParkedY = -10000;
    static constexpr gui::Color kBorderColor = 0xFF0F5FA5;

    DlgSearchResult(const GlobalFun* global, SearchItemDao* dao);
    ~DlgSearchResult();
    DlgSearchResult(const DlgSearchResult&) = delete;
    DlgSearchResult& operator=(const DlgSearchResult&) = delete;

    // The window, owned by the search box's back window.
    bool Create(gui::WindowHandle owner);
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    // Frame under the back window (its screen rectangle) for the row count;
    // moved there when shown and the back is visible.
    void SetPosition(const gui::Rect& back);
    // Moves the window to its frame.
    void MoveToFrame();
    // Off the screen (the frame stays).
    void Park();
    void SetShown(bool shown) { m_bShown = shown; }
    bool IsShown() const { return m_bShown; }
    // Starts the search of the key (the current search key too).
    void StartSearch(const StdString& key);
    const gui::Rect& GetFrame() const { return m_rcFrame; }
    gui::WindowHandle GetTooltip() const { return m_hTooltip; }

    // The window's height for n rows: 50 for each row past three, and 95
    // with more than two rows, else 65. substitute: counts outside 2 to 8
    // count as 2.
    static int HeightFor(int rows, bool substitute);

    // The window's messages (gui::ObjectDialogProc).
    int64_t HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    void Paint();
    void OnRowsChanged(int rows);

    const GlobalFun* m_pGlobal;
    SearchItemDao* m_pDao;
    gui::WindowHandle m_hOwner = 0;
    gui::WindowHandle m_hWnd = 0;
    gui::WindowHandle m_hTooltip = 0;
    gui::Rect m_rcFrame;  // screen rectangle
    gui::Rect m_rcBackground;
    std::unique_ptr<gui::Image> m_pBackground;
    StdString m_strKey;
    bool m_bShown = false;
};
