// The desktop window that announced itself to the shell (5032, 5033, or
// found after a desktop launch) and its kind. Every access takes the one
// lock and copies the value out, so any thread may read it.
#pragma once

#include <mutex>

#include "platform/gui/GuiTypes.h"

class DesktopWindowInfo {
public:
    static constexpr int kNone = 0;
    static constexpr int kSmallDesktop = 1;    // "KELDO_VELL_DESKTOP_CLASS_NAME"
    static constexpr int kLargeDesktop = 256;  // "KELDO_VELL_KELDODESKTOPD_CLASS_NAME"

    static DesktopWindowInfo* GetInstance();

    void SetDesktop(gui::WindowHandle hwnd);
    void SetKeldoDesktop(gui::WindowHandle hwnd);
    // 0 while no desktop window is registered.
    gui::WindowHandle GetHandle() const;
    int GetKind() const;
    // The small desktop: the kind's low byte says so (256 has none).
    bool IsDesktop() const;
    void Reset();

private:
    void Register(gui::WindowHandle hwnd, int kind);

    mutable std::mutex m_mutex;
    gui::WindowHandle m_hWnd = 0;
    int m_nKind = kNone;
};
