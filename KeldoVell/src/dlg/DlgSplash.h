// The start-up splash: dialog 1300, the picture resource 111 ("JPG") with a
// waiting text below it whose trailing dots grow once a second (one to six,
// then one again) and a progress bar (0 to 100) below that.
//
// Threads: Run runs the dialog's modal loop on the calling thread, which
// becomes the splash's window thread (with an X connection of its own); the
// owner's thread (the main dialog's) ends it with gui::EndDialog(GetHwnd(),
// result), which runs on the splash thread. Once set up the splash sends
// WM_VELL_SPLASH_READY to its owner and waits for the answer; the dots
// come from an animation thread that also hides the owner every tick.
// Both calls run on the owner's thread, so a thread of the owner that waits
// for the splash thread to end waits with gui::WaitWhileAnsweringSends,
// never a plain join. Advance, SetNearlyDone and SetWaitTextKey may come
// from any thread; SetHidden comes before Run. The object outlives Run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
namespace gui {
class Image;
}  // namespace gui

class DlgSplash {
public:
    static constexpr uint32_t kDialogId = 1300;
    static constexpr int kTextId = 1301;
    static constexpr int kProgressId = 1302;
    static constexpr uint32_t kPictureId = 111;
    static constexpr const char16_t* kPictureType = u"JPG";
    // The picture's size in 0.01 mm when the resource is missing or does
    // not decode (about 550 x 395 pixels).
    static constexpr int kDefaultHiMetricCx = 14552;
    static constexpr int kDefaultHiMetricCy = 10451;
    static constexpr int kNearlyDonePos = 80;
    static constexpr int kMaxDots = 6;
    static constexpr int kDotIntervalMs = 1000;

    // owner: the main dialog's window, hidden while the splash runs and told
    // when it is set up (0: none). fun: the texts and the module of the
    // picture (GlobalFun::GetInstanceHandle); null takes
    // GlobalFun::GetInstance().
    explicit DlgSplash(gui::WindowHandle owner, const GlobalFun* fun = nullptr);
    ~DlgSplash();
    DlgSplash(const DlgSplash&) = delete;
    DlgSplash& operator=(const DlgSplash&) = delete;

    // Runs dialog 1300 (no parent) until EndDialog; its result, -1 when the
    // dialog could not be made.
    int64_t Run();
    // The splash runs parked at (-1000, -1000), 0 x 0, until
    // WM_VELL_SPLASH_SHOW moves it where it was laid out. Before Run.
    void SetHidden();
    // The key of the waiting text, shown from the animation's next tick.
    void SetWaitTextKey(const StdString& key);
    // Position + n, kept inside 0 to 100.
    void Advance(int n);
    // Position 80.
    void SetNearlyDone();
    // The dialog while it runs (from WM_INITDIALOG to WM_DESTROY); else 0.
    gui::WindowHandle GetHwnd() const { return m_hWnd.load(); }

    // Dialog 1300.
    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnInitDialog(gui::WindowHandle hwnd);
    void LoadPicture();
    void Layout();
    void Paint();
    void Animate();
    void StopAnimation();
    StdString WaitTextKey() const;

    const gui::WindowHandle m_hOwner;
    const GlobalFun& m_fun;
    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::atomic<bool> m_bVisible{true};
    std::unique_ptr<gui::Image> m_picture;
    gui::Size m_szHiMetric;
    gui::Size m_szPixels;
    gui::Rect m_rcSaved;
    mutable std::mutex m_keyLock;
    StdString m_strWaitTextKey;
    // The animation ticks until m_bStop, woken at once by the condition.
    std::thread m_animation;
    std::mutex m_stopLock;
    std::condition_variable m_stopCondition;
    bool m_bStop = false;
    std::atomic<bool> m_bAnimationDone{false};
};
