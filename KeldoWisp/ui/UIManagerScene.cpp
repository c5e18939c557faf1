// The control tree as text, for tests and people:
//
//   <depth> <tag> class=<c> box=x,y,WxH vis=x,y,WxH display=<d> state=0xNN
//       bg=<colour> img=<picture> font=<size>/<family>/<flags>/<colour> text="..."
//       [alpha=<alpha>] [scrollbar=x,y,WxH thumb=x,y,WxH pos=<position> content=<height>]
//       [title="..."] [disabled]
//
// on one line per control, indented two blanks per level; "-" stands for
// an empty value; the alpha only when it is set, the scroll-bar part only
// for a control that has one, the tooltip only when there is one and the
// mark only on a control that takes no input. The background is what a paint uses now (the
// hover one while hovered), the font the effective one; a password input's text shows as "*".
#include <cstdio>
#include <cstdlib>

#include "platform/AtomicFile.h"
#include "ui/UIManager.h"
#include "ui/UIScrollBar.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

std::string OrDash(const std::string& s) {
    return s.empty() ? std::string("-") : s;
}

std::string RectText(const UIRect& r) {
    char buf[96];
    snprintf(buf, sizeof buf, "%d,%d,%dx%d", r.x, r.y, r.width, r.height);
    return buf;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out + "\"";
}

bool IsPassword(const UIControl* c) {
    return c->GetTag() == "input" && StrEqualsIgnoreCase(c->GetAttribute("type"), "password");
}

void DumpControl(UIControl* c, int depth, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    char state[16];
    snprintf(state, sizeof state, "0x%02x", c->GetState());
    UIFont font = c->GetFont();
    std::string text = WideToUtf8(c->GetText());
    if (IsPassword(c) && !text.empty()) text = "*";
    out += std::to_string(depth) + " " + OrDash(c->GetTag()) + " class=" + OrDash(c->GetClass()) +
           " box=" + RectText(c->GetBox()) + " vis=" + RectText(c->GetVisibleRect()) +
           " display=" + OrDash(c->Style().display) + " state=" + state + " bg=" + OrDash(c->PaintedBackgroundColor()) +
           " img=" + OrDash(c->PaintedBackgroundImage()) + " font=" + std::to_string(font.size) + "/" +
           WideToUtf8(font.family) + "/" + std::to_string(font.flags) + "/" + font.color + " text=" + Quoted(text);
    if (UIStyle::IsSet(c->Style().alpha)) out += " alpha=" + std::to_string(c->Style().alpha);
    if (const UIScrollBar* bar = c->GetScrollBar()) {
        out += " scrollbar=" + RectText(bar->GetRect()) + " thumb=" + RectText(bar->GetThumb().rect) +
               " pos=" + std::to_string(bar->GetOffset()) + " content=" + std::to_string(bar->GetContentHeight());
    }
    if (!c->GetTitle().IsEmpty()) out += " title=" + Quoted(WideToUtf8(c->GetTitle()));
    if (c->IsDisabled()) out += " disabled";
    out += "\n";
    for (UIControl* child : c->GetChildren()) DumpControl(child, depth + 1, out);
}

}  // namespace

std::string UIManager::DumpScene() {
    std::string out;
    if (m_root) DumpControl(m_root, 0, out);
    return out;
}

bool UIManager::WriteSceneDump() {
    const char* dir = getenv(kDumpDirVariable);
    if (!dir || !*dir || !m_window) return false;
    // The file's name is the window's handle, never anything a message
    // carries, so the hook writes nowhere but in that folder.
    std::string path = std::string(dir) + "/" + std::to_string(m_window) + ".scene";
    return WriteFileAtomic(path, DumpScene());
}
