// The download assistant's extras of UIControl: its animations, background
// access, child removal and appending, and the file-type icons of its
// lists, over the toolkit's own styles, animation and resource cache.
#include <climits>

#include <tinyxml.h>

#include "platform/gui/FileIcon.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMarkup.h"
#include "ui/UIResourceCache.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr int kFadeInMs = 150;
constexpr int kSlideOpenMs = 250;
constexpr int kSlideCloseMs = 400;
const char* const kAnimationHeight = "animationHeight";

}  // namespace

// The low opacity is set before Show, so the control does not appear at full strength first. The
// three steps then set 42, 78 and 100.
void UIControl::FadeIn(UIControl* control) {
    if (!control) return;
    control->SetCss("opacity", "30");
    control->Show();
    control->AnimateStyles({{"opacity", "100"}}, kFadeInMs);
}

void UIControl::SlideOpen(UIControl* control) {
    if (!control) return;
    // Read before the height is set to 0 below, or the value to grow to would be lost. After a
    // SlideClose the style holds 0, and the attribute that SlideClose wrote supplies the height
    // instead.
    int height = control->Style().height;
    if (height == 0 || height == INT_MAX) height = StrToInt(control->GetAttribute(kAnimationHeight));
    control->SetCss("height", "0px");
    control->Show();
    control->AnimateStyles({{"height", std::to_string(height)}}, kSlideOpenMs);
}

void UIControl::SlideClose(UIControl* control) {
    if (!control) return;
    std::string kept;
    // Kept only once, so closing again while the height is already shrinking does not replace the
    // full height with a smaller one. A height of 80 then passes through 78, 70, 58, 40, 18, 10
    // and 2 before "0px". The control is not hidden afterwards; it stays shown with no height.
    if (!control->GetAttributeIfPresent(kAnimationHeight, kept))
        control->SetAttribute(kAnimationHeight, std::to_string(control->Style().height), false);
    control->AnimateStyles({{"height", "0px"}}, kSlideCloseMs);
}

void UIControl::Animate(UIControl* control, const std::string& name, const std::string& target, int durationMs) {
    if (!control || name.empty() || target.empty() || durationMs <= 0) return;
    // Names other than width, height and opacity do not move: the target is set at the first step
    // and again at each later one.
    control->AnimateStyles({{name, target}}, durationMs);
}

std::string UIControl::GetBackground(UIControl* control, const std::string& name) {
    if (!control) return std::string();
    if (name == "background-color") return control->Style().backgroundColor;
    if (name == "background-image") return control->Style().backgroundImage;
    return std::string();
}

void UIControl::SetBackground(UIControl* control, const std::string& name, const std::string& value) {
    // These names must match exactly, although SetCss itself ignores case.
    if (!control || (name != "background-color" && name != "background-image")) return;
    control->SetCss(name, value);
}

void UIControl::RemoveChildrenByClass(UIControl* control, const std::string& name) {
    if (!control) return;
    // Collected first, because RemoveChild changes the list of children that the loop above walks.
    std::vector<UIControl*> doomed;
    for (UIControl* c : control->GetChildren())
        if (name.empty() || c->GetClass() == name) doomed.push_back(c);
    for (UIControl* c : doomed) {
        // A control under the pointer, in the focus or holding the capture
        // must not outlive its reference in the manager.
        if (UIManager* manager = control->GetManager()) {
            manager->ReleaseControl(nullptr);
            if (manager->IsCaptured()) manager->ReleaseCapture();
        }
        // Sets the loop's own copy to null. The entries in doomed keep their old values and must
        // not be used after this.
        control->RemoveChild(c);
    }
    // One layout for all removals, done even when no child matched.
    control->Relayout();
}

bool UIControl::AddChildrenFromHtml(UIControl* control, const StdString& markup) {
    if (!control) return false;
    // Only a holder for the parsed elements, gone on return. Parsing comes before any change, so a
    // fragment that fails leaves the control as it was.
    TiXmlElement div("div");
    if (!UIMarkup::ParseFragment(WideToUtf8(markup), &div)) return false;
    // Walks elements only, so text standing directly in the fragment gets no control of its own.
    // Appending each at the end keeps the order of the markup.
    for (TiXmlElement* e = div.FirstChildElement(); e; e = e->NextSiblingElement()) {
        UIControl* child = UIControlFactory::GetInstance()->CreateControl(e, control);
        child->AppendParsed(e, -1);
    }
    return true;
}

std::unique_ptr<gui::Image> UIControl::IconBitmapFromPath(const std::string& path) {
    // Icon files carry their own alpha: no mask is asked for.
    return IconFromColorAndMask(gui::FileTypeIcon(HFile::GetFileName(path)), nullptr);
}

std::unique_ptr<gui::Image> UIControl::IconFromColorAndMask(std::unique_ptr<gui::Image> color,
                                                            const gui::Image* mask) {
    if (!color || color->IsNull()) return nullptr;
    if (!mask) return color;
    // The colour image is owned here, so it is deleted when the mask does not fit.
    if (mask->IsNull() || mask->Width() != color->Width() || mask->Height() != color->Height()) return nullptr;
    const int w = color->Width(), h = color->Height();
    const uint8_t* maskBits = mask->ConstBits();
    uint8_t* bits = color->Bits();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows are Pitch() bytes apart, which may be more than four times the width, and the
            // two images may differ in it. With a pitch of 64, the pixel at x 2, y 1 starts at
            // byte 72.
            uint8_t* p = bits + static_cast<size_t>(y) * color->Pitch() + static_cast<size_t>(x) * 4;
            const uint8_t* m = maskBits + static_cast<size_t>(y) * mask->Pitch() + static_cast<size_t>(x) * 4;
            const bool maskBlack = m[0] == 0 && m[1] == 0 && m[2] == 0;
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            // A pixel of 10, 0, 0 with alpha 0 under a black mask pixel gets alpha 255. A black
            // one stays transparent, since its colour does not tell it from an empty pixel.
            if (p[3] == 0 && maskBlack && !black) p[3] = 255;
        }
    }
    return color;
}

void UIControl::AddFileIcon(std::unique_ptr<gui::Image> bitmap, const std::string& key) {
    // The bitmap is owned by this call, so it is deleted when the key is empty.
    if (!bitmap || key.empty()) return;
    UIResourceCache::GetInstance()->AddFileIcon(key, std::move(bitmap));
}

bool UIControl::HasFileIcon(const std::string& key) {
    return UIResourceCache::GetInstance()->HasFileIcon(key);
}

// Blocks its caller until GetMessage answers false.
void RunMessageLoop() {
    gui::Msg msg;
    while (gui::GetMessage(&msg)) {
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
}
