/*
 * Draws an "img" element from a source that is either an icon key or a picture path. The factory
 * makes the control, ParseAttributes or SetAttribute brings the source, EstimateSize turns the
 * picture's size into the box, and Paint fetches the picture again on each call. Whether m_src
 * ends in "gif" decides if the control registers with the manager's frame changers, so m_src
 * changes through SetSrc, which keeps the registration in step.
 */
#include "ui/UIImg.h"

#include <tinyxml.h>

#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"

namespace {

// Leaves out untouched and returns false for any other tag.
bool CreateImgForTag(TiXmlElement* e, UIControl* parent, UIControl** out) {
    if (Jquery::GetNodeValue(e) != "img") return false;
    *out = new UIImg(parent);
    return true;
}

UIControlFactory::Registration g_img(&CreateImgForTag);

bool IsGif(const std::string& path) {
    return StrEndsWithIgnoreCase(path, "gif");
}

}  // namespace

UIImg::UIImg(UIControl* parent) : UIControl(parent) {}

// The changers were given this pointer, so the control leaves them before it is gone.
UIImg::~UIImg() {
    if (m_manager && IsGif(m_src)) m_manager->UnregisterGif(this);
}

// The old path tells whether there is a registration to leave, so it is tested before m_src is
// replaced.
void UIImg::SetSrc(const std::string& src) {
    if (m_manager && IsGif(m_src)) {
        // Leaves every changer: the background's joins again below.
        m_manager->UnregisterGif(this);
        m_src = src;
        RegisterGifs();
        return;
    }
    m_src = src;
    if (m_manager && IsGif(m_src) && IsVisible()) m_manager->RegisterGif(m_src, this);
}

void UIImg::RegisterGifs() {
    UIControl::RegisterGifs();
    if (m_manager && IsGif(m_src)) m_manager->RegisterGif(m_src, this);
}

void UIImg::ParseAttributes(TiXmlElement* element) {
    UIControl::ParseAttributes(element);
    std::string src;
    if (GetAttributeIfPresent("src", src) && src != m_src) SetSrc(src);
    // A width in any mode but pixels counts as not given, so it follows the picture.
    m_width = m_style.widthMode == UIStyle::kWidthPixels ? m_style.width : UIStyle::kUnset;
    m_height = m_style.height;
}

void UIImg::SetAttribute(const std::string& name, const std::string& value, bool invalidate) {
    if (name != "src") {
        UIControl::SetAttribute(name, value, invalidate);
        return;
    }
    // The base must not invalidate yet: m_src still names the old picture.
    UIControl::SetAttribute(name, value, false);
    if (value == m_src) return;
    SetSrc(value);
    if (invalidate) {
        Relayout();
        Invalidate();
    }
}

// A hidden control takes no room, whatever its picture.
UIRect UIImg::EstimateSize() {
    UIStyle& s = m_style;
    if (s.IsHidden()) {
        m_box.width = m_box.height = 0;
        m_visible.width = m_visible.height = 0;
        return m_box;
    }
    int64_t width = m_width, height = m_height;
    gui::Image* picture = Picture();
    if (picture && picture->Width() > 0 && picture->Height() > 0) {
        const double iw = picture->Width(), ih = picture->Height();
        const bool givenW = UIStyle::IsSet(m_width), givenH = UIStyle::IsSet(m_height);
        if (!givenW && !givenH) {
            width = picture->Width();
            height = picture->Height();
        } else if (!givenW) {
            // With a 200 by 100 picture and a given height of 50, the width becomes 200 * (50 /
            // 100) = 100.
            width = static_cast<int64_t>(iw * (m_height / ih));
        } else if (!givenH) {
            height = static_cast<int64_t>(ih * (m_width / iw));
        }
    }
    // A size known neither way takes no room.
    const bool knownW = width != UIStyle::kUnset, knownH = height != UIStyle::kUnset;
    // The sum is made in 64 bits, so ClampToInt sees the true value before it is narrowed.
    m_box.width = knownW ? ClampToInt(width + s.HorizontalBorderPadding()) : 0;
    m_box.height = knownH ? ClampToInt(height + s.VerticalBorderPadding()) : 0;
    return m_box;
}

gui::Image* UIImg::Picture() {
    if (m_src.empty() || !m_manager) return nullptr;
    // A source without an extension is an icon key (a file type's icon of
    // the resource cache), never a picture file of the skin.
    if (m_src.find_first_of("./") == std::string::npos) return Usable(UIResourceCache::GetInstance()->GetFileIcon(m_src));
    return Usable(m_manager->LoadImage(m_src));
}

void UIImg::Paint(gui::Canvas& canvas) {
    UIControl::Paint(canvas);
    if (m_src.empty() || !m_manager || m_visible.IsEmpty() || m_style.IsHidden()) return;
    gui::Image* picture = Picture();
    if (!picture) return;
    const UIStyle& s = m_style;
    // Just the borders are taken off, so the picture also covers the padding that EstimateSize
    // added. The 64-bit sums cannot overflow at extreme box values.
    const int64_t x = static_cast<int64_t>(m_box.x) + s.borderLeft.width;
    const int64_t y = static_cast<int64_t>(m_box.y) + s.borderTop.width;
    const int64_t w = static_cast<int64_t>(m_box.width) - s.borderLeft.width - s.borderRight.width;
    const int64_t h = static_cast<int64_t>(m_box.height) - s.borderTop.width - s.borderBottom.width;
    if (w <= 0 || h <= 0) return;
    canvas.SetClip(m_visible.ToRectF());
    canvas.DrawImage(*picture, gui::RectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                          static_cast<float>(h)));
    canvas.ResetClip();
}
