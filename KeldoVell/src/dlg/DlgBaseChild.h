// The base of the shell's settings pages: each page is a modeless child
// dialog of the settings window, which makes it once (Create), shows and
// hides it by its window (GetHwnd), places it (Relayout after a move into
// the page area) and fills it again when it reopens at it (Reload). The
// operations keep the order the settings window calls them in.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class DlgBaseChild {
public:
    virtual ~DlgBaseChild() = default;
    // Makes the page's dialog as a child of the settings window; its window.
    virtual gui::WindowHandle Create() = 0;
    virtual gui::WindowHandle GetHwnd() = 0;
    // Three operations no page gives a body of its own: nothing, false,
    // nothing.
    virtual void Refresh() {}
    virtual bool IsBusy() { return false; }
    virtual void SetMode(int32_t) {}
    // The page's texts and values from their sources again.
    virtual void Reload() {}
    // The controls placed for the page's size.
    virtual void Relayout() {}
};
