// The desktop window that announced itself to the shell (5032, 5033, or
// found after a desktop launch) and its kind. Read and written under its
// lock from any thread.
#pragma once

#include <mutex>

#include "platform/gui/GuiTypes.h"

class DesktopWindowInfo {
public:
    static constexpr int kSmallDesktop = 1;
    static constexpr int kLargeDesktop = 256;

    static DesktopWindowInfo* GetInstance();

    void Register(gui::WindowHandle hwnd, int kind);
    // 0 while no desktop window is registered.
    gui::WindowHandle GetHwnd() const;
    int GetKind() const;
    void Reset();

private:
    mutable std::mutex m_mutex;
    gui::WindowHandle m_hWnd = 0;
    int m_nKind = 0;
};
