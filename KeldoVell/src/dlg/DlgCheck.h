// The update check window of the main dialog: a frameless modal window
// (dialog 215, an empty frame) with a task-bar entry and the program's
// icon, its size the background picture's (PNG 228, 301 x 150; 222 the
// title bar, 223 the body, 224 the close button and 225 under the mouse,
// 226 the confirm button and 227 under the mouse), its corners round.
// State 0 (checking): the waiting text ("upgrade.check.stc.text") gains a
// dot a second, six of them, then starts bare again; state 1 says no
// update is needed, state 2 that the seed was not fetched, both with a
// confirm button. Close (its buttons, WM_CLOSE, WM_DESTROY) ends the
// animation thread, tells the owner (4127) and ends the window. Everything
// is painted, double-buffered; a missing picture leaves its part out with
// a log line. A press outside the close button drags the window.
//
// Threads: the window and every call but the animation run on the main
// dialog's thread; the thread only changes the shown text (under a lock)
// and asks the window to paint again (a posted message). SetState may come
// from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
        kBody = 223,
        kCloseButton = 224,
        kCloseButtonHot = 225,
        kConfirmButton = 226,
        kConfirmButtonHot = 227,
        kBackground = 228,
    };
    static constexpr gui::Color kFrameColor = 0xFF0F5FA5;
    static constexpr gui::Color kTextColor = 0xFF333333;
    static constexpr gui::Color kReasonColor = 0xFFB50006;
    static constexpr gui::Color kButtonTextColor = 0xFF0078B9;
    enum State { kChecking = 0, kNoUpdate = 1, kSeedError = 2 };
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
    // Hides a window still checking; an outcome stays until confirmed.
    void Hide();

    int GetState() const { return m_nState; }
    // The check's outcome (kNoUpdate, kSeedError), painted at once.
    void SetState(int state);
    // The waiting text the window shows now.
    StdString GetShownText() const;
    // The places the update check draws into (empty while a picture is
    // missing).
    gui::Rect GetTitleRect() const { return m_rcTitle; }
    gui::Rect GetCloseRect() const { return m_rcClose; }
    gui::Rect GetContentRect() const { return m_rcBody; }
    gui::Rect GetConfirmRect() const { return m_rcConfirm; }
    bool IsAnimating() const;

    // The body texts the window painted, oldest first, and how many paints
    // showed the confirm button (the window's paint record).
    std::vector<StdString> GetPaintedTexts() const;
    uint64_t GetConfirmPaints() const;
    // The pointer is over the close button (its hover form is shown).
    bool IsCloseHot() const { return m_bCloseHover; }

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
    void DrawTitle(gui::Canvas& canvas, int state);
    void DrawCloseButton(gui::Canvas& canvas);
    void DrawBody(gui::Canvas& canvas, int state);
    void DrawFrame(gui::Canvas& canvas, int width, int height) const;
    void DrawConfirmButton(gui::Canvas& canvas);
    void OnMouseMove(gui::Point p, uint64_t keys);
    void OnLButtonDown(gui::Point p);
    void OnLButtonUp(gui::Point p);
    bool IsResultState() const;
    void RecordPaint(const StdString& text);
    StdString Text(const char16_t* key) const;

    std::atomic<int> m_nState{kChecking};
    gui::WindowHandle m_hOwner;
    GlobalFun* m_pGlobal;
    // Read by other threads too (a test, a close from another thread).
    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::thread m_animation;
    // Read by tests too.
    std::atomic<bool> m_bCloseHover{false}, m_bConfirmHover{false};
    std::unique_ptr<gui::Image> m_imgBackground, m_imgTitle, m_imgBody, m_imgClose, m_imgCloseHot, m_imgConfirm,
        m_imgConfirmHot;
    std::unique_ptr<gui::Font> m_fontTitle, m_fontBody, m_fontReason, m_fontSuggestion, m_fontButton;
    gui::TextFormat m_fmtNear, m_fmtCenter;
    bool m_bFormatsMade = false;
    gui::Rect m_rcTitle, m_rcClose, m_rcBody, m_rcConfirm;
    gui::Point m_ptDown{-1, -1};
    StdString m_strShownTitle;

    // The shown text, under the window's text lock.
    mutable std::mutex m_textLock;
    StdString m_strShownText;
    StdString m_strBaseText;
    uint64_t m_nShown = 0;
    std::vector<StdString> m_paintedTexts;
    uint64_t m_nConfirmPaints = 0;
    // The animation's stop and clock.
    mutable std::mutex m_clockLock;
    std::condition_variable m_clockChanged;
    bool m_bStop = false;
    bool m_bManualClock = false;
    uint64_t m_nStepsGiven = 0;
    std::atomic<bool> m_bClosed{true};
};
