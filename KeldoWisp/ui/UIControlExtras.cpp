// The download assistant's extras of UIControl, as stand-ins: they show,
// hide and size at once, and keep no file-type icons.
#include <climits>
#include <mutex>
#include <set>

#include "platform/gui/Image.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"

namespace {

std::mutex g_iconLock;
std::set<std::string>& IconKeys() {
    static std::set<std::string>* keys = new std::set<std::string>;
    return *keys;
}

}  // namespace

void UIControl::FadeIn(UIControl* control) {
    if (!control) return;
    control->SetCss("opacity", "100");
    control->Show();
}

void UIControl::SlideOpen(UIControl* control) {
    if (!control) return;
    int height = control->Style().height;
    if (height == 0 || height == INT_MAX) height = StrToInt(control->GetAttribute("animationHeight"));
    control->SetCss("height", std::to_string(height) + "px");
    control->Show();
}

void UIControl::SlideClose(UIControl* control) {
    if (!control) return;
    std::string kept;
    if (!control->GetAttributeIfPresent("animationHeight", kept))
        control->SetAttribute("animationHeight", std::to_string(control->Style().height), false);
    control->SetCss("height", "0px");
}

void UIControl::Animate(UIControl* control, const std::string& name, const std::string& target, int durationMs) {
    if (!control || name.empty() || target.empty() || durationMs <= 0) return;
    control->SetCss(name, target);
}

std::unique_ptr<gui::Image> UIControl::IconBitmapFromPath(const std::string&) {
    return nullptr;
}

void UIControl::AddFileIcon(std::unique_ptr<gui::Image> bitmap, const std::string& key) {
    if (!bitmap || key.empty()) return;
    std::lock_guard<std::mutex> g(g_iconLock);
    IconKeys().insert(key);
}

bool UIControl::HasFileIcon(const std::string& key) {
    std::lock_guard<std::mutex> g(g_iconLock);
    return IconKeys().count(key) != 0;
}
