// Styles changed at run time (Css, SetCss) and the animations built on
// them: queued records whose width, height and opacity move in eased steps,
// one per tick of control timer 4097.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ui/UIAnimation.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "utils/StrUtils.h"

namespace {

// Each step waits this long after it is applied; with the timer's 25 ms a
// step comes every 50 ms.
constexpr int kStepPauseMs = 25;
// The length of one step when a duration is cut into steps, rounded up: 150 ms gives 3 steps, 250
// ms gives 5 and 400 ms gives 8.
constexpr int kStepMs = 50;

bool SameBorder(const UIBorder& a, const UIBorder& b) {
    return a.width == b.width && a.color == b.color;
}

// Widths in these two modes depend on the parent, so their cached measures are stale once the
// parent's size changes. Children with pixel widths keep theirs. Only direct children are looked
// at here; ResetMeasure goes down into each one's subtree.
void ResetAutoAndPercentChildren(UIControl* control) {
    for (UIControl* c : control->GetChildren()) {
        int mode = c->Style().widthMode;
        if (mode == UIStyle::kWidthAuto || mode == UIStyle::kWidthPercent) c->ResetMeasure();
    }
}

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

std::string UIControl::Css(const std::string& text) {
    std::string t = text;
    StrTrim(t);
    // A brace anywhere makes the text a change instead of a question. The declarations are all
    // applied first and their wishes collected, so several properties cost one layout. The window
    // is resized only after Relayout, when the root has its new size.
    if (t.find('{') != std::string::npos) {
        bool relayout = false, invalidate = false, force = false;
        ApplyCssText(t, &relayout, &invalidate, &force);
        if (relayout) {
            Relayout(force);
            if (m_manager) m_manager->ResizeToRoot();
        }
        if (invalidate) Invalidate();
        return std::string();
    }
    const UIStyle& s = m_style;
    if (StrEqualsIgnoreCase(t, "background-color")) return s.backgroundColor;
    if (StrEqualsIgnoreCase(t, "background-image")) return s.backgroundImage;
    if (StrEqualsIgnoreCase(t, "width")) return std::to_string(s.width);
    if (StrEqualsIgnoreCase(t, "height")) return std::to_string(s.height);
    if (StrEqualsIgnoreCase(t, "borderLeftWidth")) return std::to_string(s.borderLeft.width);
    if (StrEqualsIgnoreCase(t, "borderTopWidth")) return std::to_string(s.borderTop.width);
    if (StrEqualsIgnoreCase(t, "borderRightWidth")) return std::to_string(s.borderRight.width);
    if (StrEqualsIgnoreCase(t, "borderBottomWidth")) return std::to_string(s.borderBottom.width);
    if (StrEqualsIgnoreCase(t, "display")) return s.display;
    if (StrEqualsIgnoreCase(t, "opacity")) return std::to_string(s.alpha);
    return std::string();
}

void UIControl::ApplyCssText(const std::string& text, bool* relayout, bool* invalidate, bool* force) {
    size_t open = text.find('{');
    if (open == std::string::npos) return;
    size_t close = text.find('}', open + 1);
    // At least one character between the braces.
    if (close == std::string::npos || close < open + 2) return;
    // Splitting at the first colon lets a value contain colons itself, as a URL does. Pieces with
    // no colon or an empty name are skipped and the rest still applied. Names are not trimmed, so
    // a space after a semicolon becomes part of the next name and that name matches nothing.
    for (const std::string& piece : SplitStr(text.substr(open + 1, close - open - 1), ";")) {
        size_t colon = piece.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        bool r = false, i = false, f = false;
        ApplyCssProperty(piece.substr(0, colon), piece.substr(colon + 1), &r, &i, &f);
        *relayout = *relayout || r;
        *invalidate = *invalidate || i;
        *force = *force || f;
    }
}

void UIControl::SetCss(const std::string& name, const std::string& value) {
    bool relayout = false, invalidate = false, force = false;
    ApplyCssProperty(name, value, &relayout, &invalidate, &force);
    if (relayout) {
        Relayout(force);
        if (m_manager) m_manager->ResizeToRoot();
    }
    if (invalidate) Invalidate();
}

// Changes the style only and reports through the flags, which are set to true but never cleared,
// so the caller must start them at false. Layout and repainting are left to Css and SetCss. Names
// that match no branch change nothing.
void UIControl::ApplyCssProperty(const std::string& name, const std::string& value, bool* relayout, bool* invalidate,
                                 bool*) {
    UIStyle& s = m_style;
    const std::string lower = AsciiLower(name);
    if (lower == "background-color") {
        if (s.backgroundColor != value) {
            s.backgroundColor = value;
            *invalidate = true;
        }
    } else if (lower == "opacity") {
        // As given: an animation passes through any value it computes.
        s.alpha = ReadLeadingInt(value);
        *invalidate = true;
    } else if (lower == "background-image") {
        std::string image = ParseUrlValue(value);
        if (image != s.backgroundImage) {
            // Must run before the style takes the new path, because the old path decides whether
            // this control was registered as a GIF.
            if (m_manager && IsGifPath(s.backgroundImage)) m_manager->UnregisterGif(this);
            s.backgroundImage = image;
            if (m_manager && IsGifPath(image)) m_manager->RegisterGif(image, this);
            *invalidate = true;
        }
    } else if (lower == "width") {
        // An empty value is ignored; back() below needs at least one character.
        if (value.empty()) return;
        int before = s.width;
        if (value.back() == '%') {
            s.widthPercent = ReadStyleNumber(value);
            s.width = UIStyle::kUnset;
            s.widthMode = UIStyle::kWidthPercent;
        } else if (value == "auto") {
            s.width = UIStyle::kUnset;
            s.widthPercent = UIStyle::kUnset;
            s.widthMode = UIStyle::kWidthAuto;
        } else {
            s.width = ReadStyleNumber(value);
            s.widthPercent = UIStyle::kUnset;
            s.widthMode = UIStyle::kWidthPixels;
        }
        // Only the stored pixel number is compared, so a new mode that leaves it equal asks for no
        // layout.
        if (s.width != before) {
            *relayout = *invalidate = true;
            ResetAutoAndPercentChildren(this);
        }
    } else if (lower == "height") {
        if (value.empty()) return;
        int before = s.height;
        s.height = ReadStyleNumber(value);
        // Given, so that a later ResetMeasure keeps it.
        s.heightGiven = true;
        if (s.height != before) {
            *relayout = *invalidate = true;
            ResetAutoAndPercentChildren(this);
        }
    } else if (lower == "color") {
        UIFont* font = s.EnsureFont();
        if (font->color != value) {
            font->color = value;
            *invalidate = true;
        }
    } else if (StrStartsWith(lower, "margin")) {
        // The style parser does not say what it changed, and one declaration may set several
        // sides, so all four are copied first and compared afterwards.
        int l = s.marginLeft, r = s.marginRight, t = s.marginTop, b = s.marginBottom;
        ParseStyleProperty(s, name + ":" + value);
        if (l != s.marginLeft || r != s.marginRight || t != s.marginTop || b != s.marginBottom) *relayout = true;
    } else if (StrStartsWith(lower, "border")) {
        UIBorder l = s.borderLeft, t = s.borderTop, r = s.borderRight, b = s.borderBottom;
        ParseStyleProperty(s, name + ":" + value);
        if (!SameBorder(l, s.borderLeft) || !SameBorder(t, s.borderTop) || !SameBorder(r, s.borderRight) ||
            !SameBorder(b, s.borderBottom))
            *relayout = true;
    } else if (lower == "font-weight") {
        UIFont* font = s.EnsureFont();
        if (value == "bold") {
            font->AddFlag(UIFont::kBold);
            *invalidate = true;
        } else if (value == "normal") {
            int before = font->flags;
            // kUnsetFlags is a marker and not a set of flags, so no bit is taken out of it.
            if (font->flags != UIFont::kUnsetFlags) font->flags &= ~UIFont::kBold;
            if (font->flags != before) *invalidate = true;
        }
    }
}

// ---- animation ----

void UIControl::AnimateStyles(const std::map<std::string, std::string>& targets, int durationMs) {
    // Queued animations run one after another, since NextAnimationStep works on the front record
    // only. The steps are not computed here, because the starting values are known only when the
    // record's turn comes.
    if (targets.empty() || durationMs <= 0) return;
    auto animation = std::make_unique<UIAnimation>();
    animation->target = targets;
    animation->duration = durationMs;
    animation->control = this;
    {
        // The lock covers the queue alone and is released before the manager is called.
        std::lock_guard<std::mutex> g(m_animationLock);
        if (!m_animations) m_animations = std::make_unique<std::vector<std::unique_ptr<UIAnimation>>>();
        m_animations->push_back(std::move(animation));
    }
    // The manager starts the timer on the window's thread (a post when
    // called from another one).
    if (m_manager) m_manager->StartAnimationTimer(this);
}

// The running animation counts too: its record stays in the queue until its last step is taken.
size_t UIControl::QueuedAnimations() {
    std::lock_guard<std::mutex> g(m_animationLock);
    return m_animations ? m_animations->size() : 0;
}

// With s = 24 and n = 3, h is 2, so step 0 gives 24 * 1 / 2 = 12 and step 1 gives 24 * 4 / 2 = 48.
// The second formula falls short of s * n by a shrinking square. The sign of s carries through,
// and h is 0 or less only when n is, which keeps the divisions defined.
int64_t UIControl::Ease(int64_t s, int64_t i, int64_t n) {
    int64_t h = (n + 1) / 2;
    if (h <= 0) return 0;
    if (i <= h) return s * (i + 1) * (i + 1) / h;
    return s * n - s * (n - i - 1) * (n - i - 1) / h;
}

// Called by NextAnimationStep with m_animationLock held, so nothing in here may take that lock
// again. Opacity from 30 to 100 over 150 ms gives the steps 42, 78 and 100.
void UIControl::BuildSteps(UIAnimation& animation) {
    animation.prepared = true;
    animation.steps.clear();
    const int64_t n = (static_cast<int64_t>(animation.duration) + kStepMs - 1) / kStepMs;
    if (n <= 1) {
        animation.steps.push_back(animation.target);
        return;
    }
    struct Moving {
        const char* name;
        bool targeted = false;
        bool animated = false;
        int64_t target = 0;
        int64_t current = 0;
        int64_t step = 0;
    };
    Moving moving[3] = {{"width"}, {"height"}, {"opacity"}};
    std::map<std::string, std::string> constants;
    for (const auto& pair : animation.target) {
        Moving* m = nullptr;
        for (Moving& candidate : moving) {
            if (pair.first == candidate.name) m = &candidate;
        }
        if (!m) {
            // Properties that cannot be moved in numbers are repeated in every step with their
            // target value.
            constants.insert(pair);
            continue;
        }
        m->targeted = true;
        m->target = ReadLeadingInt(pair.second);
        // The limit shapes the moving steps only; the last step sets the target text as it was
        // given.
        if (m == &moving[2]) m->target = std::max<int64_t>(0, std::min<int64_t>(100, m->target));
    }
    for (Moving& m : moving) {
        if (!m.targeted) continue;
        // Read when the animation starts, so it continues from where the one before it ended. An
        // unset width or height reads as INT_MAX, one reason why the distance is held in 64 bits.
        m.current = ReadLeadingInt(Css(m.name));
        int64_t distance = m.target - m.current;
        if (distance == 0) continue;
        // Rounded up so that n steps of this size cover the distance, and at least 2. A distance
        // of 70 in 3 steps gives 24.
        int64_t size = std::max<int64_t>(2, (Abs64(distance) + n - 1) / n);
        m.step = distance < 0 ? -size : size;
        m.animated = true;
    }
    for (int64_t i = 0; i <= n - 2; ++i) {
        std::map<std::string, std::string> step;
        for (Moving& m : moving) {
            if (!m.animated) continue;
            int64_t offset = Ease(m.step, i, n);
            // The rounded size and the easing can overshoot. A height going from 0 to 100 in 5
            // steps gets the offsets 6, 26, 60 and then 106, so it drops out there and waits for
            // the last step to set 100.
            if (Abs64(offset) > Abs64(m.target - m.current)) {
                m.animated = false;
                continue;
            }
            step[m.name] = std::to_string(ClampToInt(m.current + offset));
        }
        step.insert(constants.begin(), constants.end());
        // Nothing moves any more and there are no constants, so the list ends early: the height
        // above takes 4 steps instead of 5.
        if (step.empty()) break;
        animation.steps.push_back(std::move(step));
    }
    // The exact targets come last, which makes up for rounding and for properties that dropped
    // out. The list therefore has at least one step.
    animation.steps.push_back(animation.target);
}

void UIControl::NextAnimationStep() {
    std::map<std::string, std::string> step;
    bool took = false;
    {
        std::lock_guard<std::mutex> g(m_animationLock);
        if (m_animations && !m_animations->empty()) {
            UIAnimation& first = *m_animations->front();
            if (!first.prepared) BuildSteps(first);
            if (!first.steps.empty()) {
                // The step is moved out so that it can be applied after the lock is released.
                // SetCss lays out and repaints, and code reached from there may queue another
                // animation, which would block on a lock still held.
                step = std::move(first.steps.front());
                first.steps.erase(first.steps.begin());
                took = true;
            }
            // The reference first is dead after this line. The next tick begins with the following
            // record, or finds the queue empty and stops the timer.
            if (first.steps.empty()) m_animations->erase(m_animations->begin());
        }
    }
    if (!took) {
        if (m_manager) m_manager->KillTimer(this, kAnimationTimer);
        return;
    }
    // Each property is applied with its own layout and repaint, in the map's order: height, then
    // opacity, then width.
    for (const auto& pair : step) SetCss(pair.first, pair.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepPauseMs));
}
