// The update check window of the main dialog: a frameless modal window
// (dialog 215, no controls) with a task-bar entry and the program's icon,
// its size the background picture's (PNG 228; 222 the title bar, 223, 224
// the close button, 225, 226 the confirm button, 227), its corners round.
// While the check runs (state 0) a thread of its own moves the dots of the
// waiting text ("upgrade.check.stc.text", then one to six dots, and again)
// one step a second; Close stops that thread at once, tells the owner
// (4127) and ends the window. Painting is double-buffered: the background,
// the title, the close button, the content, a frame of four quarter arcs
// (ARGB 0xFF0F5FA5) and, in the result states 1 and 2, the confirm button.
//
// The title, the result texts, the buttons and the mouse come with the
// update check itself; until then they draw nothing and a press and release
// on the close button's place closes the window.
//
// Threads: the window and every call but the animation run on the main
// dialog's thread; the thread only changes the shown text (under a lock)
// and asks the window to paint again (a posted message).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gui/Canvas.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
namespace gui {
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

class DlgCheck {
public:
    static constexpr int kDialogId = 215;
    // The pictures' resource ids.
    enum PictureId : uint32_t {
        kTitleBar = 222,
        kTitleMark = 223,
        kCloseButton = 224,
        kCloseButtonHot = 225,
        kConfirmButton = 226,
        kConfirmButtonHot = 227,
        kBackground = 228,
    };
    static constexpr gui::Color kFrameColor = 0xFF0F5FA5;
    static constexpr int kDotsPerRound = 6;
    static constexpr int kStepMs = 1000;

    // owner: the main dialog, told when the window closes.
    explicit DlgCheck(gui::WindowHandle owner, GlobalFun* global = nullptr);
    ~DlgCheck();
    DlgCheck(const DlgCheck&) = delete;
    DlgCheck& operator=(const DlgCheck&) = delete;

    // Runs the window (no owner window) until Close; its result.
    int64_t ShowModal();
    // Stops the animation, tells the owner (4127), ends the window; a
    // second call of one showing does nothing. From any thread.
    void Close();

    // The main dialog's use: the first showing runs the window (Start),
    // later ones show it again or hide it.
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    void Start();
    void Show();
    void Hide();

    int GetState() const { return m_nState; }
    // The waiting text the window shows now.
    StdString GetShownText() const;
    // The places the update check draws into (empty while a picture is
    // missing).
    gui::Rect GetTitleRect() const { return m_rcTitle; }
    gui::Rect GetCloseRect() const { return m_rcClose; }
    gui::Rect GetContentRect() const { return m_rcContent; }
    gui::Rect GetConfirmRect() const { return m_rcConfirm; }
    bool IsAnimating() const;

    // Tests: the animation's clock steps only when StepClock says so (a
    // step a call), never by itself; the number of texts it has shown.
    void UseManualClock(bool manual);
    void StepClock();
    uint64_t GetShownCount() const;

    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog();
    void LoadPictures();
    void Place();
    void StartAnimation();
    void StopAnimation();
    void Animate();
    void Paint();
    void DrawFrame(gui::Canvas& canvas, int width, int height) const;
    // The update check's own parts (nothing yet).
    void DrawTitle(gui::Canvas& canvas);
    void DrawCloseButton(gui::Canvas& canvas);
    void DrawContent(gui::Canvas& canvas);
    void DrawConfirmButton(gui::Canvas& canvas);
    void OnMouseMove(gui::Point p);
    void OnLButtonDown(gui::Point p);
    void OnLButtonUp(gui::Point p);
    StdString Text(const char16_t* key) const;

    gui::WindowHandle m_hOwner;
    GlobalFun* m_pGlobal;
    // Read by other threads too (a test, a close from another thread).
    std::atomic<gui::WindowHandle> m_hWnd{0};
    int m_nState = 0;
    std::thread m_animation;
    uint32_t m_nReserved = 0;
    std::unique_ptr<gui::Image> m_imgBackground, m_imgTitle, m_imgTitleMark, m_imgClose, m_imgCloseHot, m_imgConfirm,
        m_imgConfirmHot;
    std::unique_ptr<gui::Font> m_fontTitle, m_fontText, m_fontDetail, m_fontButton, m_fontLink;
    gui::TextFormat m_fmtNear, m_fmtCenter, m_fmtNearMiddle, m_fmtNearWrap;
    bool m_bFormatsMade = false;
    gui::Rect m_rcTitle, m_rcClose, m_rcContent, m_rcConfirm;
    gui::Point m_ptDown{-1, -1};

    // The shown text, under the window's text lock.
    mutable std::mutex m_textLock;
    StdString m_strShownText;
    StdString m_strBaseText;
    uint64_t m_nShown = 0;
    // The animation's stop and clock.
    mutable std::mutex m_clockLock;
    std::condition_variable m_clockChanged;
    bool m_bStop = false;
    bool m_bManualClock = false;
    uint64_t m_nStepsGiven = 0;
    std::atomic<bool> m_bClosed{true};
};
