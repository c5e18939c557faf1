/*
 * Keeps one window handle and its kind as a pair for the whole process. Both setters go through
 * Register, which replaces the pair in one locked step.
 */
#include "KeldoVell/src/utils/DesktopWindowInfo.h"

#include "utils/Singleton.h"

DesktopWindowInfo* DesktopWindowInfo::GetInstance() {
    return Singleton<DesktopWindowInfo>::GetInstance();
}

void DesktopWindowInfo::Register(gui::WindowHandle hwnd, int kind) {
    // The mutex is not recursive, so the setters must not hold it when they call Register.
    std::lock_guard<std::mutex> g(m_mutex);
    m_hWnd = hwnd;
    m_nKind = kind;
}

void DesktopWindowInfo::SetDesktop(gui::WindowHandle hwnd) {
    Register(hwnd, kSmallDesktop);
}

void DesktopWindowInfo::SetKeldoDesktop(gui::WindowHandle hwnd) {
    Register(hwnd, kLargeDesktop);
}

gui::WindowHandle DesktopWindowInfo::GetHandle() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_hWnd;
}

int DesktopWindowInfo::GetKind() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_nKind;
}

bool DesktopWindowInfo::IsDesktop() const {
    std::lock_guard<std::mutex> g(m_mutex);
    // 256 is 0x100 with a low byte of 0, so the large desktop fails this test just as kNone does.
    return (m_nKind & 0xFF) == kSmallDesktop;
}

void DesktopWindowInfo::Reset() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_hWnd = 0;
    m_nKind = kNone;
}
