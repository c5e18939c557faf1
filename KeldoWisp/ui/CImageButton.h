// The image button of an "imagebutton" element: a push button drawn from
// three pictures in slots of its own (hover, normal, disabled; not owned,
// they must outlive it) and an enabled-look flag (on at creation). It draws
// the hover picture while the mouse is over it, else the normal one, or the
// disabled one while the look is off (nothing for an empty slot), then its
// text centred on one line with no background. The look is only a look: a
// button drawn disabled still takes clicks (a page says why it refuses).
// While the mouse is over it the cursor is the hand, and it repaints as the
// mouse enters and leaves.
//
// With type="checkbox" it is a check box: a click toggles its checked state
// before the "click" notification goes out, and it draws its box picture
// (the checked slots while checked) at its left, vertically centred, and
// its text on one line after it.
//
// The state word shows both flags (kStateChecked, kStateLookDisabled), so
// a scene dump tells them.
#pragma once

#include <cstdint>

#include "ui/UIControl.h"

namespace gui {
class Cursor;
class Image;
}  // namespace gui

class CImageButton : public UIControl {
public:
    static constexpr uint32_t kStateChecked = 0x01;
    static constexpr uint32_t kStateLookDisabled = 0x02;
    // Pixels between a check box's picture and its text.
    static constexpr int kCheckTextGap = 6;

    explicit CImageButton(UIControl* parent);

    void DoEvent(UIEvent& event) override;
    void Paint(gui::Canvas& canvas) override;
    void ParseAttributes(TiXmlElement* element) override;

    void SetImages(const gui::Image* hover, const gui::Image* normal, const gui::Image* disabled);
    // A check box's pictures while it is checked.
    void SetCheckedImages(const gui::Image* hover, const gui::Image* normal);
    void SetEnabledLook(bool enabled);
    bool GetEnabledLook() const { return !(m_state & kStateLookDisabled); }
    bool IsCheckBox() const { return m_checkBox; }
    bool IsChecked() const { return (m_state & kStateChecked) != 0; }
    void SetChecked(bool checked);

private:
    // The picture the state asks for, null for an empty slot.
    const gui::Image* CurrentImage() const;

    const gui::Image* m_hover = nullptr;
    const gui::Image* m_normal = nullptr;
    const gui::Image* m_disabled = nullptr;
    const gui::Image* m_checkedHover = nullptr;
    const gui::Image* m_checkedNormal = nullptr;
    const gui::Cursor* m_previousCursor = nullptr;
    bool m_cursorSet = false;
    bool m_checkBox = false;
};
