// One element of a layout file: a node of the control tree. A control owns
// its children (and deletes them), carries a style record (UIStyle.h), is
// measured, placed, painted and hit-tested by the layout rules below, and
// receives the input events its window's UIManager routes to it.
//
// The element classes (links, inputs, images, selects, spans) derive from
// UIControl, override some of the virtual operations below (kept in this
// order) and register a creator with UIControlFactory.
//
// Layout, in short (UIControlLayout.cpp): widths and heights are content
// sizes to which paddings and borders are added; the first child that is
// not absolute decides whether the children stack as blocks or flow as
// floated lines; margins add up; absolutely placed children are set
// against their parent's box and painted and hit first by the manager (its
// floating set). Each control caches its measure until ResetMeasure;
// Relayout climbs only while boxes change and invalidates what moved.
//
// Events (Event, DoEvent): a disabled control ("disabled" as the disabled
// value) drops every event; otherwise its OnEvent delegates are asked
// first, then DoEvent reacts and passes the event to the parent, so
// presses, releases, moves, enter and leave reach every ancestor. A press
// and a release inside the same control send it the notification "click"
// (and each pressed ancestor holding the point its own, after it).
//
// Lifetime: code that sends events or notifications must expect a handler
// to remove controls, the sender included; UIControlRef tells whether a
// control still exists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "ui/UIEvent.h"
#include "ui/UIEventSource.h"
#include "ui/UIFont.h"
#include "ui/UIRect.h"
#include "ui/UIStyle.h"
#include "utils/core/StdString.h"

class TiXmlElement;
class UIManager;
class UIScrollBar;
struct UIAnimation;

namespace gui {
class Canvas;
class Image;
}  // namespace gui

class UIControl;

// A control pointer that knows whether its control still exists.
class UIControlRef {
public:
    UIControlRef() = default;
    explicit UIControlRef(UIControl* control);
    // The control, or null once it was destroyed.
    UIControl* Get() const { return m_alive.expired() ? nullptr : m_control; }

private:
    UIControl* m_control = nullptr;
    std::weak_ptr<int> m_alive;
};

class UIControl {
public:
    static constexpr uint32_t kStateHover = 0x08;
    static constexpr uint32_t kStatePressed = 0x40;
    // The control timer of the animation steps.
    static constexpr uint32_t kAnimationTimer = 4097;

    // Takes the parent's manager; the parent adds the child itself (Parse,
    // AddChild).
    explicit UIControl(UIControl* parent);
    UIControl(const UIControl&) = delete;
    UIControl& operator=(const UIControl&) = delete;

    // ---- virtual operations, in slot order ----
    // Measures the control; the box (its position is SetPos's).
    virtual UIRect EstimateSize();
    virtual void DoEvent(UIEvent& event);
    virtual void Paint(gui::Canvas& canvas);
    // Leaves the manager's floating set, stops the control's timers, leaves
    // the pressed, hot and focused slots and the GIF frame changer, drops
    // its queued notifications, then deletes the children.
    virtual ~UIControl();
    virtual void Event(UIEvent& event);
    // A different text is stored and laid out again; the same text changes
    // nothing.
    virtual void SetText(const StdString& text);
    // Replaces the children with a markup fragment; false (and the old
    // children kept) when it does not parse or nests too deep.
    virtual bool SetInnerHtml(const StdString& markup);
    virtual void SetAttribute(const std::string& name, const std::string& value, bool invalidate);
    virtual bool RemoveAttribute(const std::string& name);
    // The effective font: what the control, its parent and its grandparent
    // set (the current font, else the own font), completed by the defaults.
    virtual UIFont GetFont();
    virtual void Parse(TiXmlElement* element);
    virtual void ParseText(TiXmlElement* element);
    virtual void ParseAttributes(TiXmlElement* element);
    // The control and its subtree leave the manager's GIF frame changer.
    virtual void ReleaseFromManager();

    // ---- tree and position ----
    // index -1 or past the end appends; otherwise inserts before that child.
    void AddChild(UIControl* child, int index = -1);
    // Deletes the child when it is one (its subtree leaves the manager's
    // pressed, hot and focused slots); the pointer becomes null.
    bool RemoveChild(UIControl*& child);
    // With a parent: the parent removes it and lays out again; without one
    // it is deleted. The pointer becomes null.
    static void Remove(UIControl*& control);
    UIControl* GetParent() const { return m_parent; }
    const std::vector<UIControl*>& GetChildren() const;
    int IndexInParent() const;
    const StdString& GetText() const { return m_text; }
    const StdString& GetTitle() const { return m_title; }
    void SetTitle(const StdString& title) { m_title = title; }
    // The box, measured first when the measure is not cached.
    UIRect GetPos();
    // The box as last laid out (no measuring).
    const UIRect& GetBox() const { return m_box; }
    UIRect GetVisibleRect() const { return m_visible; }
    bool IsMeasured() const { return m_measured; }
    // Forgets the cached measures of the subtree (computed widths unless
    // given in pixels, heights unless given).
    void ResetMeasure();

    // ---- lookup (exact, case-sensitive) ----
    // The first descendant in document order whose class is name; never
    // the control itself.
    UIControl* FindByClass(const std::string& name) const;
    std::vector<UIControl*> FindAllByClass(const std::string& name) const;
    // names separated by ","; firstOnly stops at the first match.
    std::vector<UIControl*> FindAllByTag(const std::string& names, bool firstOnly) const;
    // The control itself or its nearest ancestor of that class.
    UIControl* FindAncestorByClass(const std::string& name);
    // False when the control or an ancestor has display "none".
    bool IsVisible() const;

    // ---- attributes ("disabled" has a field of its own) ----
    // Copies the value into out when there is one (else out stays).
    bool GetAttributeIfPresent(const std::string& name, std::string& out) const;
    // The mapped value, "" when absent ("disabled" is never in the map).
    std::string GetAttribute(const std::string& name) const;
    bool IsDisabled() const { return m_disabled == "disabled"; }
    const std::string& GetDisabledValue() const { return m_disabled; }

    // ---- showing, hiding and repainting ----
    void Show();
    void Hide();
    // Invalidates the visible rectangle, joined with the one of the last
    // invalidation when it moved.
    void Invalidate();
    // Lays the control out again and climbs to the ancestors while boxes
    // change (or always, with force); invalidates where it stopped.
    void Relayout(bool force = false);
    void ScrollToShow(UIControl* descendant);
    void ResetScroll();
    // TTM_ADDTOOLW or TTM_DELTOOLW of the title over the visible rectangle.
    void ShowTooltip(uint32_t message);
    // The GIF backgrounds of the subtree (and what an element shows itself,
    // as an image its picture) join the manager's frame changers.
    virtual void RegisterGifs();

    // ---- layout, painting and hit testing (UIControlLayout.cpp) ----
    // Measures and places the control (not for title, head, style, script).
    void Layout(const UIRect* parentRect);
    void SetPos(const UIRect* parentRect);
    gui::Size LayoutChildren();
    gui::Size LayoutBlock();
    gui::Size LayoutFloat();
    void PlaceAbsoluteChildren();
    // The visible rectangles of the control and its subtree emptied.
    void ClearVisible();
    // The control's visible rectangle was set (or a child added): its
    // subtree and its ancestors' are no longer known to be empty.
    void ForgetCleared();
    // The content width the nearest sized ancestor leaves, INT_MAX less the
    // insets on the way when none is sized.
    int AvailableWidth() const;
    // The text's size in the control's font, wrapped at words within
    // maxWidth (none: one line per paragraph); 0 x 0 without a manager.
    gui::Size MeasureText(const StdString& text, int maxWidth = -1);
    // The number of units at the start of text that stay narrower than
    // width (at least one character; pairs are not split).
    int FitPrefix(const StdString& text, float width);
    void DrawText(gui::Canvas& canvas);
    void PaintChildren(gui::Canvas& canvas);
    void PaintAlphaVeil(gui::Canvas& canvas);
    void PaintBorders(gui::Canvas& canvas);
    // The picture of path, kept until another path is asked for.
    gui::Image* GetBackgroundImage(const std::string& path);
    // The picture when it loaded and holds pixels, else null.
    static gui::Image* Usable(gui::Image* image);
    // True for a picture path ending in "gif" (any case): one that may
    // animate, registered with the manager.
    static bool IsGifPath(const std::string& path);
    void ForgetBackgroundImage();
    // The deepest control under the point (kind 18: a wheel turn, which a
    // control with a scroll bar keeps), or null.
    UIControl* HitTest(int kind, int x, int y);

    // ---- parsing (UIControlParse.cpp) ----
    void ParseChildren(TiXmlElement* element);
    // Parses the element into this control and inserts it into its parent
    // at index (laid out as a root without parent).
    void AppendParsed(TiXmlElement* element, int index);
    // Every "&" between a ">" and the next "<" written as "&amp;".
    static std::string EscapeAmpersands(const std::string& text);
    // "setspantext": the span children are flowed again.
    bool OnSpanNotify(void* notify);
    // Flows the span children (the span element replaces this).
    void RebuildSpans();

    // ---- styles at run time and animation (UIControlCss.cpp) ----
    // A property name (any case): its current value as text ("width" and
    // "height" in pixels, INT_MAX's digits when unset; "opacity" the alpha;
    // the border widths as "borderLeftWidth" and the like; "display",
    // "background-color" and "background-image" as stored; "" for others).
    // A text with "{": the declarations between the braces are applied,
    // and "" is answered.
    std::string Css(const std::string& text);
    // One property; lays out again or repaints only as much as it changed.
    void SetCss(const std::string& name, const std::string& value);
    // The declarations between the first "{" and the next "}" (each
    // "name:value", not trimmed); what they asked for is joined into the
    // flags.
    void ApplyCssText(const std::string& text, bool* relayout, bool* invalidate, bool* force);
    void ApplyCssProperty(const std::string& name, const std::string& value, bool* relayout, bool* invalidate,
                          bool* force);
    // Moves "width", "height" and "opacity" from their current values to
    // the targets in eased steps of 50 ms (other properties are set with
    // every step), then sets the targets. Any thread may call it while the
    // control lives; the steps run on the window's thread (timer 4097).
    void AnimateStyles(const std::map<std::string, std::string>& targets, int durationMs);
    // Timer 4097: applies the next step of the first queued animation, or
    // stops the timer when none is left.
    void NextAnimationStep();
    // Fills the animation's steps from the control's current values.
    void BuildSteps(UIAnimation& animation);
    // The offset of step i of n for a step size s: speeding up in the first
    // half, slowing down in the second.
    static int64_t Ease(int64_t s, int64_t i, int64_t n);
    // Animations waiting (for tests).
    size_t QueuedAnimations();

    // ---- the download assistant's extras (UIControlExtras.cpp) ----
    // Opacity 30, shown, then opacity to 100 over 150 ms.
    static void FadeIn(UIControl* control);
    // Height 0, shown, then the height grows over 250 ms to the control's
    // height (when that is 0 or unset, the attribute "animationHeight").
    static void SlideOpen(UIControl* control);
    // The height kept in "animationHeight" unless that is there already,
    // then the height shrinks to 0 over 400 ms.
    static void SlideClose(UIControl* control);
    // One style to the target over the duration (nothing for an empty name
    // or target or a duration of 0 or less).
    static void Animate(UIControl* control, const std::string& name, const std::string& target, int durationMs);
    // "background-color" or "background-image" as the style holds it;
    // empty for other names.
    static std::string GetBackground(UIControl* control, const std::string& name);
    // Sets one of those two (repainted when it changed); other names
    // change nothing.
    static void SetBackground(UIControl* control, const std::string& name, const std::string& value);
    // Deletes the direct children of that class (every child for an empty
    // name), each after the manager forgot its hot, focused, pressed and
    // captured control.
    static void RemoveChildrenByClass(UIControl* control, const std::string& name);
    // Appends the controls of a markup fragment as the last children;
    // false when it does not parse.
    static bool AddChildrenFromHtml(UIControl* control, const StdString& markup);
    // The file-type icon of a path by its name alone (the desktop's icon
    // theme, kFileIconSize pixels), never by reading the file; null when
    // none is found.
    static std::unique_ptr<gui::Image> IconBitmapFromPath(const std::string& path);
    // An icon of a colour image and, for an image without alpha, a mask:
    // a pixel of alpha 0 whose mask pixel is black and whose own colour is
    // not black becomes opaque; every other pixel stays as stored. Without
    // a mask the colour image as it is. Null for no image or a mask of
    // another size.
    static std::unique_ptr<gui::Image> IconFromColorAndMask(std::unique_ptr<gui::Image> color,
                                                            const gui::Image* mask);
    // Keeps the icon under the key in the resource cache (nothing for no
    // icon or an empty key).
    static void AddFileIcon(std::unique_ptr<gui::Image> bitmap, const std::string& key);
    static bool HasFileIcon(const std::string& key);

    // ---- fields ----
    const std::string& GetClass() const { return m_class; }
    void SetClass(const std::string& name) { m_class = name; }
    const std::string& GetTag() const { return m_tag; }
    UIStyle& Style() { return m_style; }
    const UIStyle& Style() const { return m_style; }
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    UIManager* GetManager() const { return m_manager; }
    void SetManager(UIManager* manager) { m_manager = manager; }
    UIScrollBar* GetScrollBar() const { return m_scrollBar.get(); }
    bool IsScrollBarDragging() const { return m_scrollBarDragging; }
    void SetScrollBarDragging(bool dragging) { m_scrollBarDragging = dragging; }
    gui::Point GetOffset() const { return gui::Point{m_offsetX, m_offsetY}; }
    void SetOffset(int x, int y) {
        m_offsetX = x;
        m_offsetY = y;
    }
    const std::map<std::string, std::string>* GetAttributes() const { return m_attributes.get(); }
    // The own font, or the current one when painting set it.
    const UIFont* GetCurrentFont() const { return m_style.currentFont ? m_style.currentFont : m_style.ownFont.get(); }
    // The background colour and image a paint uses now (the hover ones
    // while hovered).
    std::string PaintedBackgroundColor() const;
    std::string PaintedBackgroundImage() const;

    UIEventSource OnEvent;
    UIEventSource OnNotify;

protected:
    // Whether the event's point lies in the visible rectangle.
    bool PointInside(const UIEvent& event) const { return m_visible.Contains(event.ptMouse.x, event.ptMouse.y); }
    void SetHandCursorIfPointer();
    void ApplyClassRules();

    std::string m_class;
    std::unique_ptr<std::vector<UIControl*>> m_children;
    UIStyle m_style;
    int m_offsetX = 0;
    int m_offsetY = 0;
    UIControl* m_parent = nullptr;
    uint32_t m_state = 0;
    bool m_measured = false;
    UIRect m_box;
    // Set by the layout only (SetPos, ClearVisible), which keeps
    // m_subtreeCleared right.
    UIRect m_visible;
    UIRect m_previousVisible;
    StdString m_text;
    StdString m_title;
    std::string m_disabled;
    std::string m_tag;
    std::unique_ptr<UIScrollBar> m_scrollBar;
    UIManager* m_manager = nullptr;
    bool m_scrollBarDragging = false;
    // The visible rectangles of the control and all its descendants are
    // empty (ClearVisible ran, nothing was shown since).
    bool m_subtreeCleared = false;
    std::unique_ptr<std::map<std::string, std::string>> m_attributes;
    std::string m_backgroundImagePath;
    gui::Image* m_backgroundImage = nullptr;
    // The animation queue, filled from any thread; the lock guards it.
    std::unique_ptr<std::vector<std::unique_ptr<UIAnimation>>> m_animations;
    std::mutex m_animationLock;

private:
    friend class UIControlRef;
    // Expires with the control (UIControlRef).
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The window thread's message loop: get, translate and dispatch until
// WM_QUIT.
void RunMessageLoop();
