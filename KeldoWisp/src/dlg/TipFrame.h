// The tip frame (layout tipframe.html, title "KeldoWispTipFrame"): a small
// top-most window with the total download speed while the main window is
// out of sight, dragged anywhere (its whole tip area is its caption) and
// kept in place in userdata/tipframe_wnd.ini. Once a run, when downloads go
// fast without a speed limit and the processor is busy, it offers to set a
// limit. A double click brings the main window forward, a right click opens
// its menu. Made by the main window, which shows and hides it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/WindowImplBase.h"

class MenuTipFrame;
class UIControl;

class TipFrame : public WindowImplBase {
public:
    static constexpr int kCreateSize = 100;
    // A faster total speed without a limit looks at the processor.
    static constexpr int64_t kFastSpeed = 512000;
    static constexpr int kBusyPercent = 75;
    // The default place: below the work area's top, left of its right edge.
    static constexpr int kDefaultTop = 30;
    static constexpr int kDefaultRightGap = 50;
    // A stored Left must leave this much of the window on the screen.
    static constexpr int kVisibleWidth = 280;

    TipFrame();
    ~TipFrame() override;

    // Made on first use (hidden), placed, the refresh thread's target, shown.
    bool Show();
    void PlaceTipFrame();
    // The window's place and size into the position store and its file.
    void SavePosition();
    void RefreshSpeed();
    void CheckProcessorHint();

    // The processor load in percent; tests replace it (null: the meter).
    static void SetProcessorLoadSource(int (*source)());
    UIControl* GetSpeedText() const { return m_speedNum; }

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"TipFrame"; }
    std::string GetSkinFile() override { return "tipframe.html"; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnNcHitTest(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    int64_t OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;

private:
    void OnWindowInit();
    void ComputeCaptionRect();
    // The hint's panels hidden, the window fitted to the tip area again.
    void HideHint();
    // The window sized to the root's box, its tip area kept in place.
    void FitToContent(int shiftLeft);

    UIControl* m_speedNum = nullptr;
    UIControl* m_staticPanel = nullptr;
    UIControl* m_dynamicPanel = nullptr;
    UIControl* m_tipArea = nullptr;
    UIControl* m_hintLeft = nullptr;
    UIControl* m_hintRight = nullptr;
    int64_t m_lastSpeed = 0;
    std::unique_ptr<MenuTipFrame> m_menu;
    int m_placedLeft = 0;
    int m_placedTop = 0;
    int m_berthState = 0;
    bool m_hintShifted = false;
};
