// The paint and message manager of a layout-file window: one per window.
// It binds the control tree to the native window. It paints the tree on
// the window's back buffer (layered windows through UpdateLayeredWindow),
// turns window messages into input events for the controls (UIEvent.h),
// keeps the hot, pressed and focused controls and the mouse capture, runs
// control timers on the window's timers, delivers named notifications
// (now or queued) to the sender's OnNotify delegates and to the window's
// notifiers, and holds the window's style rules, skin folder, resolved
// image paths, GIF frame changers and tooltip window.
//
// A window owns its manager and its root control: it calls Init in its
// WM_CREATE, builds the root (UIControlFactory::BuildRoot), AttachRoot,
// and passes every message to MessageHandler (a true answer means the
// message was consumed and *result is its answer; false: the window's
// default handling follows). Without a window (Init not called) the tree
// still lays out and measures text offscreen, so layouts can be tested
// without a display.
//
// Everything runs on the window's thread, but for StartAnimationTimer
// (AnimateStyles may be called from any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Messages.h"
#include "ui/UIControl.h"
#include "ui/UIEvent.h"
#include "ui/UIFont.h"
#include "ui/UIRect.h"
#include "ui/UIResGifImgList.h"
#include "ui/UIStyle.h"
#include "utils/core/StdString.h"

class TiXmlElement;

namespace gui {
class Canvas;
class Font;
class Image;
}  // namespace gui

class UIManager {
public:
    // The toolkit's own messages, beside the GIF frame changers' 10574
    // (UIResGifImgList::kFrameMessage).
    // A child window's WM_COMMAND goes back to it as this message.
    static constexpr uint32_t kChildCommandMessage = 0x2111;
    // The two below lie at the top of the application range: the system's
    // own messages are all below WM_APP (0x8000), its registered ones from
    // 0xC000 on, so no message of the system or of a peer can mean them.
    // While KELDO_UI_DUMP_DIR names a folder, this message (48896) makes a
    // window write DumpScene to <folder>/<window handle>.scene and answer
    // 1; without the variable it does nothing. For tests and people
    // (`keldomsg send <handle> 48896 0 0`).
    static constexpr uint32_t kDumpSceneMessage = 0xBF00;
    static constexpr const char* kDumpDirVariable = "KELDO_UI_DUMP_DIR";
    // Posted by AnimateStyles from another thread: the window's thread
    // starts the animation timers asked for (its timers are its own).
    static constexpr uint32_t kStartAnimationMessage = 0xBF01;
    static constexpr uint32_t kAnimationIntervalMs = 25;
    // Distinct system timer ids a window gives its control timers.
    static constexpr int kTimerIds = 255;
    // The layered marker of an ordinary window; any other value paints
    // through UpdateLayeredWindow with the blend's constant alpha.
    static constexpr int kNotLayered = -1;

    UIManager();
    ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // The module of window classes, icons and the tooltip window; called
    // once by the program at start-up (null is the program itself).
    static void SetInstance(gui::ModuleInstance instance);
    static gui::ModuleInstance GetInstance();
    // The loop of a program whose windows are toolkit windows: gets,
    // translates and dispatches this thread's messages until WM_QUIT. A
    // hook, when given, sees each message before it is translated and keeps
    // it from its window by answering true.
    using PreTranslateHook = std::function<bool(gui::Msg& msg)>;
    static void MessageLoop(const PreTranslateHook& preTranslate = nullptr);
    // The family a font without one uses, chosen once per process:
    // "微软雅黑" when fontconfig has it (a face of that name or the
    // installation's fallback for it), else the desktop's sans face.
    static StdString GetDefaultFontFamily();

    // Binds the window: the default font, the tooltip window, the frame
    // changers' window.
    void Init(gui::WindowHandle window);
    // Clears the focus, forgets the hot and pressed controls, sets the root
    // (the window owns it).
    void AttachRoot(UIControl* root);
    UIControl* GetRoot() const { return m_root; }

    // The absolute controls, painted after the root and hit first, in the
    // order they were added (one under a hidden ancestor neither). Each
    // answers whether the set changed.
    bool AddFloat(UIControl* control);
    bool RemoveFloat(UIControl* control);
    const std::vector<UIControl*>& GetFloats() const { return m_floats; }

    bool MessageHandler(uint32_t message, uint64_t wParam, int64_t lParam, int64_t* result);
    // The floating controls first, then the root (kind 1: clicks and moves;
    // 18: the wheel).
    UIControl* FindControlAt(int kind, int x, int y);
    UIControl* FindControlByClass(const std::string& name) const;

    void SetFocus(UIControl* control);
    UIControl* GetFocus() const { return m_focus; }
    UIControl* GetHot() const { return m_hot; }
    UIControl* GetPressed() const { return m_pressed; }
    // Forgets the control as pressed, hot and focused; null forgets all
    // three.
    void ReleaseControl(UIControl* control);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_capture; }
    gui::Point GetMousePos() const { return m_lastMouse; }

    // Control timers: event 24 with the local id in wParam every interval.
    // Each live timer of the window has a system id of its own (17 first,
    // then the next one no record of the window holds); false when the
    // timer runs already, the window has none left (logged) or has no
    // window. A killed timer starts again with its old id.
    bool SetTimer(UIControl* control, uint32_t localId, uint32_t intervalMs);
    bool KillTimer(UIControl* control, uint32_t localId);
    // Whether the control's timer runs (set and neither killed nor stopped).
    bool HasTimer(UIControl* control, uint32_t localId) const;
    // Timer 4097 of the control at 25 ms, from any thread: at once on the
    // window's thread, otherwise by a post to the window.
    void StartAnimationTimer(UIControl* control);
    // Whether the caller runs on the thread of the window Init bound.
    bool OnWindowThread() const;
    // Stops every timer of the control and frees its ids.
    void KillControlTimers(UIControl* control);
    void RemoveAllTimers();

    // Sends a notification to the sender's OnNotify delegates, then to the
    // notifiers in the order they were added; queued: at the start or end
    // of the next message instead.
    void SendNotify(UIControl* sender, const StdString& name, int64_t value1 = 0, int64_t value2 = 0,
                    bool queued = false);
    // The queued notifications of a control that goes away.
    void DropNotifications(UIControl* sender);
    size_t QueuedNotifications() const { return m_queue.size(); }
    void AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);

    // The window's area to paint again (without erasing).
    void Invalidate(const UIRect& rect);

    // ---- style rules ----
    // The rules of every <style> element below element.
    void ParseStyle(TiXmlElement* element);
    // "selector { declarations" (what ParseStyle cuts at each "}"; a closing
    // "}" may follow); the first definition of a selector wins; a selector
    // shorter than 2 characters or an empty body is ignored.
    void AddStyleRule(const std::string& rule);
    UIStyle* FindStyle(const std::string& selector);

    // ---- pictures ----
    // The folder is kept as a folder path; resolved paths are forgotten and
    // every control of the tree loads its background picture again.
    void SetSkinFolder(const std::string& path);
    const std::string& GetSkinFolder() const { return m_skinFolder; }
    // The path as written when a file is there (or no skin folder is set),
    // else under the skin folder when a file is there, else as written;
    // remembered.
    std::string ResolveImagePath(const std::string& path);
    gui::Image* LoadImage(const std::string& path);
    void RegisterGif(const std::string& path, UIControl* control);
    void UnregisterGif(UIControl* control);
    void StartGifs();
    void StopGifs();
    // The window's frame changers (for tests).
    UIResGifImgList& GetGifs() { return m_gifs; }

    // ---- the window ----
    // Sizes the window to the root's box (its client size when the box is
    // empty).
    void ResizeToRoot();
    UIRect GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(const UIRect& rect) { m_caption = rect; }
    gui::Size GetRoundCorner() const { return m_roundCorner; }
    void SetRoundCorner(int width, int height) { m_roundCorner = gui::Size{width, height}; }
    gui::Size GetMinInfo() const { return m_minTrack; }
    void SetMinInfo(int width, int height) { m_minTrack = gui::Size{width, height}; }
    gui::WindowHandle GetPaintWindow() const { return m_window; }
    gui::WindowHandle GetTooltipWindow() const { return m_tooltip; }
    // Layered painting: a window sets a marker other than kNotLayered and
    // the constant alpha (0 paints nothing).
    void SetLayeredMarker(int marker) { m_layered = marker; }
    int GetLayeredMarker() const { return m_layered; }
    void SetBlendAlpha(uint8_t alpha) { m_blendAlpha = alpha; }
    uint8_t GetBlendAlpha() const { return m_blendAlpha; }

    // ---- painting ----
    // Answers WM_PAINT: the tree on the back buffer, then to the window.
    void Paint();
    // The root, then the floating controls in their order.
    void PaintAll(gui::Canvas& canvas);
    // The font texts are measured and drawn with: the family (the generic
    // sans face when fontconfig does not know it), the size as em size in
    // pixels, bold and underline.
    gui::Font* GetTextFont(const UIFont& font);
    // The offscreen surface text is measured on.
    gui::Canvas& MeasureCanvas();

    // The tree as text, one line per control: depth, tag, class, box,
    // visible rectangle, display, state bits, the background colour and
    // picture a paint uses now, the effective font and the text (a
    // password input's as "*"), the alpha when it is set, and for a control
    // with a scroll bar the bar's rectangle, its thumb, the position and the
    // content height, the tooltip when there is one and whether the control
    // is disabled. For tests and people.
    std::string DumpScene();
    // The scene hook: DumpScene into the folder of KELDO_UI_DUMP_DIR as
    // <window handle>.scene (written whole, then renamed); false without
    // the variable, a window or a written file.
    bool WriteSceneDump();
    // How often the tree was painted and invalidated (for tests).
    uint64_t PaintCount() const { return m_paintCount; }
    uint64_t InvalidationCount() const { return m_invalidateCount; }
    UIRect LastInvalidated() const { return m_lastInvalidated; }

private:
    struct TimerInfo {
        UIControl* control = nullptr;
        uint32_t localId = 0;
        gui::WindowHandle window = 0;
        uint32_t systemId = 0;
        bool killed = false;
    };
    struct Queued {
        UINotify record;
        UIControlRef sender;
    };

    void HandleInput(uint32_t message, uint64_t wParam, int64_t lParam);
    // A press: the native focus to the window, the point kept, the control
    // of this manager under it (or null).
    UIControl* PressTarget(int64_t lParam);
    void DeliverQueued();
    void Deliver(UINotify& record, const UIControlRef& sender);
    // Sends the event to the control when it is one of this manager's.
    void SendEvent(UIControl* control, int type, uint64_t wParam = 0, int64_t lParam = 0, uint16_t keyState = 0,
                   uint16_t key = 0, UIControl* sender = nullptr);
    void ForgetBackgroundImages(UIControl* control);
    void OnTimer(uint64_t wParam);
    void StartPendingAnimations();
    bool IdTaken(uint32_t id) const;

    UIControl* m_root = nullptr;
    std::vector<UIControl*> m_floats;
    gui::Size m_minTrack;
    gui::Size m_roundCorner;
    UIRect m_caption;
    gui::WindowHandle m_window = 0;
    gui::WindowHandle m_tooltip = 0;
    gui::Rect m_client;
    std::vector<INotifyUI*> m_notifiers;
    std::deque<Queued> m_queue;
    gui::Point m_lastMouse;
    bool m_tracking = false;
    std::map<std::string, std::unique_ptr<UIStyle>> m_rules;
    UIControl* m_focus = nullptr;
    UIControl* m_hot = nullptr;
    UIControl* m_pressed = nullptr;
    bool m_capture = false;
    // A double click takes the capture without a pressed control; the next
    // release gives it back.
    bool m_captureFromDoubleClick = false;
    uint32_t m_timerCounter = 4096;
    std::vector<TimerInfo> m_timers;
    std::atomic<std::thread::id> m_thread{};
    // Controls whose animation timer another thread asked for.
    std::mutex m_pendingLock;
    std::vector<UIControlRef> m_pendingAnimations;
    UIResGifImgList m_gifs;
    std::string m_skinFolder;
    std::map<std::string, std::string> m_resolvedPaths;
    uint8_t m_blendAlpha = 0;
    int m_layered = kNotLayered;
    std::map<UIFont, std::unique_ptr<gui::Font>> m_textFonts;
    std::map<StdString, StdString> m_knownFamilies;
    std::unique_ptr<gui::Canvas> m_measure;
    uint64_t m_paintCount = 0;
    uint64_t m_invalidateCount = 0;
    UIRect m_lastInvalidated;
    // Expires with the manager: a handler may destroy the window and its
    // manager while the manager still delivers.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
