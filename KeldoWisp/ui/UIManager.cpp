/*
 * Serves one window's tree of controls: it finds and paints them and provides their timers,
 * notifications, style rules, pictures and fonts. Init must come before window work, on the
 * window's thread, because timers, repaints and posts use the handle and thread stored there.
 * Root, floats, focus and timer records are plain pointers, so a control that goes away has to be
 * taken out of them; UIControlRef is used where it may vanish while something waits. Receivers of
 * a notification may even destroy the manager, so delivery checks m_alive after each one.
 */
#include "ui/UIManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "ui/UIResourceCache.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"

namespace {

// Atomic, so the value can be set and read from different threads.
std::atomic<gui::ModuleInstance> g_instance{nullptr};

struct DefaultFont {
    std::mutex lock;
    bool chosen = false;
    StdString family;
};

// Made at the first call and never deleted, so code that runs while static objects are destroyed
// can still use it.
DefaultFont& TheDefaultFont() {
    static auto* f = new DefaultFont;
    return *f;
}

}  // namespace

void UIManager::SetInstance(gui::ModuleInstance instance) {
    g_instance.store(instance);
}

gui::ModuleInstance UIManager::GetInstance() {
    return g_instance.load();
}

// Chooses once under the lock and keeps the answer, even an empty one, so a failure is logged a
// single time.
StdString UIManager::GetDefaultFontFamily() {
    DefaultFont& f = TheDefaultFont();
    std::lock_guard<std::mutex> g(f.lock);
    if (!f.chosen) {
        f.chosen = true;
        const StdString preferred(u"微软雅黑");
        f.family = gui::IsFontFaceAvailable(preferred) ? preferred : gui::GetDefaultSansFace();
        if (f.family.IsEmpty()) LOG_WARN("Init Default Font failed");
    }
    return f.family;
}

UIManager::UIManager() = default;

// The system timers are killed and the GIFs stopped explicitly, since clearing the records alone
// would not stop a system timer.
UIManager::~UIManager() {
    m_queue.clear();
    m_floats.clear();
    RemoveAllTimers();
    m_resolvedPaths.clear();
    m_gifs.StopAll();
    m_notifiers.clear();
    m_rules.clear();
}

// A hook that returns true has consumed the message: it is neither translated nor dispatched.
void UIManager::MessageLoop(const PreTranslateHook& preTranslate) {
    gui::Msg msg;
    while (gui::GetMessage(&msg)) {
        if (preTranslate && preTranslate(msg)) continue;
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
}

// Stores the calling thread as the window's, which OnWindowThread later compares against.
void UIManager::Init(gui::WindowHandle window) {
    m_window = window;
    m_thread = std::this_thread::get_id();
    GetDefaultFontFamily();
    m_tooltip =
        gui::CreateWindowEx(gui::WS_EX_TOPMOST, StdString(gui::TOOLTIPS_CLASS), StdString(),
                            gui::WS_POPUP | gui::TTS_NOPREFIX | gui::TTS_ALWAYSTIP, gui::CW_USEDEFAULT,
                            gui::CW_USEDEFAULT, gui::CW_USEDEFAULT, gui::CW_USEDEFAULT, window, GetInstance(), nullptr);
    m_gifs.SetWindow(window);
}

// Focus, hot and pressed are cleared before the root changes, so none of them still points into
// the old tree. Floats and timers are left as they are.
void UIManager::AttachRoot(UIControl* root) {
    SetFocus(nullptr);
    m_hot = nullptr;
    m_pressed = nullptr;
    m_root = root;
}

// Null and a control already in the list are refused, so RemoveFloat has one entry at most to
// erase.
bool UIManager::AddFloat(UIControl* control) {
    if (!control || std::find(m_floats.begin(), m_floats.end(), control) != m_floats.end()) return false;
    m_floats.push_back(control);
    return true;
}

bool UIManager::RemoveFloat(UIControl* control) {
    auto it = std::find(m_floats.begin(), m_floats.end(), control);
    if (it == m_floats.end()) return false;
    m_floats.erase(it);
    return true;
}

// Floats are asked before the root because they are painted over it; the first one that reports a
// hit wins.
UIControl* UIManager::FindControlAt(int kind, int x, int y) {
    for (UIControl* f : m_floats) {
        // Under a hidden ancestor it is hidden too, though its own
        // rectangle was not laid out again.
        if (!f->IsVisible()) continue;
        if (UIControl* hit = f->HitTest(kind, x, y)) return hit;
    }
    return m_root ? m_root->HitTest(kind, x, y) : nullptr;
}

UIControl* UIManager::FindControlByClass(const std::string& name) const {
    return m_root ? m_root->FindByClass(name) : nullptr;
}

// Null clears all three pointers; a control clears just those that point to it.
void UIManager::ReleaseControl(UIControl* control) {
    if (!control) {
        m_pressed = m_hot = m_focus = nullptr;
        return;
    }
    if (m_pressed == control) m_pressed = nullptr;
    if (m_hot == control) m_hot = nullptr;
    if (m_focus == control) m_focus = nullptr;
}

// ---- timers ----

bool UIManager::IdTaken(uint32_t id) const {
    // Killed records count as well, because SetTimer may start them again under the id they hold.
    for (const TimerInfo& t : m_timers) {
        if (t.window == m_window && t.systemId == id) return true;
    }
    return false;
}

// Returns true when a timer was started. One that already runs gives false and keeps its old
// interval.
bool UIManager::SetTimer(UIControl* control, uint32_t localId, uint32_t intervalMs) {
    if (!control) return false;
    for (TimerInfo& t : m_timers) {
        if (t.control != control || t.localId != localId || t.window != m_window) continue;
        // A killed record is started again with its old system id instead of taking a new one.
        if (!t.killed) return false;
        if (gui::SetTimer(m_window, t.systemId, intervalMs) == 0) return false;
        t.killed = false;
        return true;
    }
    // The next id after the last one given that no record of the window
    // holds: two live timers never share an id.
    for (int step = 1; step <= kTimerIds; ++step) {
        // The search goes round all ids once, starting behind the last one given: after 5 it tries
        // 6, then 7 if 6 is taken. An id just freed is thus not handed out again at once.
        uint32_t id = (m_timerCounter + static_cast<uint32_t>(step)) % kTimerIds;
        if (IdTaken(id)) continue;
        if (gui::SetTimer(m_window, id, intervalMs) == 0) return false;
        m_timerCounter = id;
        // The record is added after the system timer has started, so a failed start leaves nothing
        // behind.
        m_timers.push_back(TimerInfo{control, localId, m_window, id, false});
        return true;
    }
    LOG_ERROR("SetTimer failed: all %d control timer ids of window [%u] are in use", kTimerIds, m_window);
    return false;
}

// Marks the record instead of erasing it: OnTimer then ignores a timer message still under way,
// and the id is not given to another timer.
bool UIManager::KillTimer(UIControl* control, uint32_t localId) {
    for (TimerInfo& t : m_timers) {
        if (t.control != control || t.localId != localId || t.killed) continue;
        t.killed = true;
        if (gui::IsWindow(t.window)) gui::KillTimer(t.window, t.systemId);
        return true;
    }
    return false;
}

bool UIManager::HasTimer(UIControl* control, uint32_t localId) const {
    for (const TimerInfo& t : m_timers) {
        if (t.control == control && t.localId == localId && t.window == m_window && !t.killed) return true;
    }
    return false;
}

// False until Init has stored a window, whatever the thread.
bool UIManager::OnWindowThread() const {
    return m_window != 0 && std::this_thread::get_id() == m_thread.load();
}

void UIManager::StartAnimationTimer(UIControl* control) {
    if (!control || !m_window) return;
    if (OnWindowThread()) {
        // The result is not needed: false for an animation timer that already runs changes
        // nothing.
        SetTimer(control, UIControl::kAnimationTimer, kAnimationIntervalMs);
        return;
    }
    // The window's timers belong to its thread: it starts this one when the
    // post comes through. The reference finds out whether the control
    // still exists by then.
    {
        std::lock_guard<std::mutex> g(m_pendingLock);
        m_pendingAnimations.push_back(UIControlRef(control));
    }
    // Posted after the control is in the list, so the window's thread finds it there when the
    // message arrives.
    gui::PostMessage(m_window, kStartAnimationMessage, 0, 0);
}

// Takes the whole list under the lock and starts the timers outside it, so other threads can add
// controls meanwhile.
void UIManager::StartPendingAnimations() {
    std::vector<UIControlRef> pending;
    {
        std::lock_guard<std::mutex> g(m_pendingLock);
        pending.swap(m_pendingAnimations);
    }
    for (const UIControlRef& ref : pending) {
        UIControl* control = ref.Get();
        // A control that is gone or has moved to another manager since the post is skipped. One
        // listed twice gets a single timer, as SetTimer refuses the second start.
        if (control && control->GetManager() == this)
            SetTimer(control, UIControl::kAnimationTimer, kAnimationIntervalMs);
    }
}

// Unlike KillTimer it erases the records, killed ones too, which frees their ids. It must run
// before a control goes away, or OnTimer would send to a dangling pointer.
void UIManager::KillControlTimers(UIControl* control) {
    auto it = m_timers.begin();
    while (it != m_timers.end()) {
        if (it->control == control && it->window == m_window) {
            if (!it->killed && gui::IsWindow(it->window)) gui::KillTimer(it->window, it->systemId);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void UIManager::RemoveAllTimers() {
    for (const TimerInfo& t : m_timers) {
        // Killed records have no system timer left to stop.
        if (!t.killed && t.window == m_window && gui::IsWindow(t.window)) gui::KillTimer(t.window, t.systemId);
    }
    m_timers.clear();
}

void UIManager::OnTimer(uint64_t wParam) {
    uint32_t id = gui::LoWord(wParam);
    for (const TimerInfo& t : m_timers) {
        if (t.window != m_window || t.systemId != id || t.killed) continue;
        SendEvent(t.control, UIEVENT_TIMER, t.localId);
        // Leaves at once, because the receiver may have set or removed timers and so made the
        // loop's iterator invalid.
        return;
    }
}

// ---- notifications ----

void UIManager::SendNotify(UIControl* sender, const StdString& name, int64_t value1, int64_t value2, bool queued) {
    UINotify record;
    record.name = name;
    record.sender = sender;
    record.timestamp = UITickCount();
    record.ptMouse = m_lastMouse;
    record.wParam = value1;
    record.lParam = value2;
    // A queued record waits for DeliverQueued with a reference that notices the sender's end; any
    // other is delivered before this call returns.
    if (queued) {
        m_queue.push_back(Queued{record, UIControlRef(sender)});
        return;
    }
    Deliver(record, UIControlRef(sender));
}

// The sender's own handlers come first, then the notifiers in the order they were added. If the
// sender is gone, the notifiers still get the record, with a null sender.
void UIManager::Deliver(UINotify& record, const UIControlRef& sender) {
    std::weak_ptr<int> alive = m_alive;
    if (UIControl* s = sender.Get()) s->OnNotify.Fire(&record);
    if (alive.expired()) return;
    // Receivers may add or remove notifiers, so the loop runs over a copy and checks each one
    // against the live list. One removed meanwhile is not called, and one added meanwhile waits
    // for the next record.
    std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end()) continue;
        // A receiver before this one may have removed the sender.
        record.sender = sender.Get();
        n->Notify(record);
        if (alive.expired()) return;
    }
}

void UIManager::DeliverQueued() {
    std::weak_ptr<int> alive = m_alive;
    // What was queued when delivery began; what its receivers queue waits
    // for the next message.
    size_t count = m_queue.size();
    // The queue can shrink below the count when a receiver drops notifications, hence the second
    // test.
    while (count-- > 0 && !m_queue.empty()) {
        // Taken off the queue before delivery, as a receiver may change the queue.
        Queued q = std::move(m_queue.front());
        m_queue.pop_front();
        Deliver(q.record, q.sender);
        if (alive.expired()) return;
    }
}

// Compares the pointer stored when the record was queued, so it finds the sender's records even if
// its reference has already gone empty.
void UIManager::DropNotifications(UIControl* sender) {
    m_queue.erase(
        std::remove_if(m_queue.begin(), m_queue.end(), [sender](const Queued& q) { return q.record.sender == sender; }),
        m_queue.end());
}

void UIManager::AddNotifier(INotifyUI* notifier) {
    if (notifier && std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
        m_notifiers.push_back(notifier);
}

bool UIManager::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void UIManager::Invalidate(const UIRect& rect) {
    // Counted and remembered even when there is no window to repaint.
    ++m_invalidateCount;
    m_lastInvalidated = rect;
    if (!m_window) return;
    gui::Rect r = rect.ToRect();
    gui::InvalidateRect(m_window, &r, false);
}

// ---- style rules ----

void UIManager::ParseStyle(TiXmlElement* element) {
    if (!element) return;
    for (TiXmlElement* style : Jquery::Find(element, "style")) {
        const char* text = style->GetText();
        if (!text) continue;
        std::string rules = text;
        size_t start = 0;
        while (start < rules.size()) {
            // Splits at each closing brace: ".a{x}.b{y}" gives ".a{x" and ".b{y". A last rule
            // without its brace runs to the end of the text.
            size_t end = rules.find('}', start);
            if (end == std::string::npos) end = rules.size();
            AddStyleRule(rules.substr(start, end - start));
            start = end + 1;
        }
    }
}

void UIManager::AddStyleRule(const std::string& rule) {
    std::string piece = rule;
    StrTrim(piece);
    size_t brace = piece.find('{');
    // The selector needs at least two characters: ".a{" passes, "a{" is dropped.
    if (brace == std::string::npos || brace < 2) return;
    std::string selector = piece.substr(0, brace);
    // A whole rule may be given too: the body ends at its "}".
    std::string body = piece.substr(brace + 1, piece.find('}', brace) - brace - 1);
    StrTrim(selector);
    StrTrim(body);
    // The first rule for a selector stays; later ones with the same selector are ignored, not
    // merged.
    if (body.empty() || m_rules.count(selector)) return;
    auto style = std::make_unique<UIStyle>();
    ApplyStyleText(*style, body);
    m_rules.emplace(selector, std::move(style));
}

// The style still belongs to m_rules, so the caller must not delete it. Adding other rules does
// not move it.
UIStyle* UIManager::FindStyle(const std::string& selector) {
    auto it = m_rules.find(selector);
    return it == m_rules.end() ? nullptr : it->second.get();
}

// ---- pictures ----

void UIManager::ForgetBackgroundImages(UIControl* control) {
    // Null is accepted because SetSkinFolder passes m_root, which may not be set yet.
    if (!control) return;
    control->ForgetBackgroundImage();
    for (UIControl* c : control->GetChildren()) ForgetBackgroundImages(c);
}

void UIManager::SetSkinFolder(const std::string& path) {
    m_skinFolder = path.empty() ? std::string() : HFileEx::NormalizeDirPath(path);
    // The remembered paths and the controls' background pictures were found with the old folder,
    // so both are dropped.
    m_resolvedPaths.clear();
    ForgetBackgroundImages(m_root);
}

// The path as given wins over the one in the skin folder, and a path found in neither place is
// returned unchanged. That answer is kept too, so a file that appears later is not looked for in
// the skin folder until SetSkinFolder is called again.
std::string UIManager::ResolveImagePath(const std::string& path) {
    if (m_skinFolder.empty()) return path;
    auto it = m_resolvedPaths.find(path);
    if (it != m_resolvedPaths.end()) return it->second;
    std::string found = path;
    if (!HFile::IsFileExist(path) && HFile::IsFileExist(m_skinFolder + path)) found = m_skinFolder + path;
    m_resolvedPaths[path] = found;
    return found;
}

gui::Image* UIManager::LoadImage(const std::string& path) {
    std::string resolved = ResolveImagePath(path);
    // A GIF for which m_gifs has no frame falls through to the resource cache like any other
    // picture.
    if (StrEndsWithIgnoreCase(resolved, "gif")) {
        if (gui::Image* frame = m_gifs.GetAnimatedImage(resolved)) return frame;
    }
    return UIResourceCache::GetInstance()->GetImage(resolved);
}

void UIManager::RegisterGif(const std::string& path, UIControl* control) {
    // Resolved the same way as in LoadImage, so both ask m_gifs about the same path.
    m_gifs.Attach(ResolveImagePath(path), control);
}

void UIManager::UnregisterGif(UIControl* control) {
    m_gifs.Detach(control);
}

void UIManager::StartGifs() {
    m_gifs.StartAll();
}

void UIManager::StopGifs() {
    m_gifs.StopAll();
}

// ---- the window ----

void UIManager::ResizeToRoot() {
    if (!m_root || !m_window) return;
    gui::GetClientRect(m_window, &m_client);
    const UIRect& box = m_root->GetBox();
    if (box.width == m_client.Width() && box.height == m_client.Height()) return;
    // A root without width or height does not shrink the window to nothing: the present client
    // size is used instead.
    bool sized = box.width > 0 && box.height > 0;
    gui::SetWindowPos(m_window, 0, 0, 0, sized ? box.width : m_client.Width(), sized ? box.height : m_client.Height(),
                      gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_NOACTIVATE | gui::SWP_FRAMECHANGED);
    gui::GetClientRect(m_window, &m_client);
}

// ---- painting ----

void UIManager::Paint() {
    if (!m_window) return;
    gui::Rect update;
    if (!gui::GetUpdateRect(m_window, &update)) return;
    bool layered = m_layered != kNotLayered;
    if (layered) {
        int64_t ex = gui::GetWindowLongPtr(m_window, gui::GWL_EXSTYLE);
        // The style is written just when the bit is missing, not at each paint.
        if (!(ex & gui::WS_EX_LAYERED)) gui::SetWindowLongPtr(m_window, gui::GWL_EXSTYLE, ex | gui::WS_EX_LAYERED);
    }
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_window, &ps);
    gui::GetClientRect(m_window, &m_client);
    if (!canvas) {
        // BeginPaint is paired with EndPaint on this way out as well.
        gui::EndPaint(m_window, &ps);
        return;
    }
    ++m_paintCount;
    PaintAll(*canvas);
    gui::EndPaint(m_window, &ps);
    // Comes after EndPaint, when the drawing is complete, and places the window's content at the
    // client area's origin on the screen.
    if (layered) {
        gui::Point origin{0, 0};
        gui::ClientToScreen(m_window, &origin);
        gui::Size size{m_client.Width(), m_client.Height()};
        gui::UpdateLayeredWindow(m_window, &origin, &size, m_blendAlpha);
    }
}

// The root is painted first and the floats over it, a later one over an earlier one.
void UIManager::PaintAll(gui::Canvas& canvas) {
    if (m_root) m_root->Paint(canvas);
    for (UIControl* f : m_floats) {
        if (f->IsVisible()) f->Paint(canvas);
    }
}

gui::Font* UIManager::GetTextFont(const UIFont& font) {
    UIFont key = font;
    // Colour plays no part in making a font, so fonts that differ just in colour share one entry.
    key.color.clear();
    auto it = m_textFonts.find(key);
    if (it != m_textFonts.end()) return it->second.get();
    auto known = m_knownFamilies.find(font.family);
    if (known == m_knownFamilies.end()) {
        // As a family that cannot be made: the generic sans face.
        StdString family = gui::IsFontFaceAvailable(font.family) ? font.family : StdString(u"sans-serif");
        known = m_knownFamilies.emplace(font.family, family).first;
    }
    // A size of 0 or less becomes one pixel.
    double pixels = std::max(1.0, static_cast<double>(font.size));
    // Unset flags mean a plain face; of the others, bold and underline alone are passed on.
    int style = font.flags == UIFont::kUnsetFlags ? 0 : (font.flags & (UIFont::kBold | UIFont::kUnderline));
    std::unique_ptr<gui::Font> made = gui::CreateFontFromStyle(known->second, pixels, style);
    // Read before the move empties made. The map owns the font, and a null result is kept too, so
    // callers have to test for it.
    gui::Font* raw = made.get();
    m_textFonts.emplace(key, std::move(made));
    return raw;
}

// Made at the first call and kept, so text can be measured when no paint is under way.
gui::Canvas& UIManager::MeasureCanvas() {
    if (!m_measure) m_measure = std::make_unique<gui::Canvas>(1, 1);
    return *m_measure;
}
