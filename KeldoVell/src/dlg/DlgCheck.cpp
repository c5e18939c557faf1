#include "KeldoVell/src/dlg/DlgCheck.h"

#include <algorithm>
#include <chrono>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"

namespace {

const char* const kCheckSource = "src/dlg/DlgCheck.cpp";
const char16_t kCheckFace[] = u"微软雅黑";
// The animation thread's request to paint again.
constexpr uint32_t kCheckRedraw = gui::WM_APP + 215;

// The window of the process while it runs: its procedure finds it here.
DlgCheck* g_pDlgCheck = nullptr;

}  // namespace

DlgCheck::DlgCheck(gui::WindowHandle owner, GlobalFun* global)
    : m_hOwner(owner), m_pGlobal(global ? global : GlobalFun::GetInstance()) {
    m_strShownText = Text(u"upgrade.check.stc.text");
}

DlgCheck::~DlgCheck() {
    StopAnimation();
    if (g_pDlgCheck == this) g_pDlgCheck = nullptr;
}

StdString DlgCheck::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

gui::DialogTemplate DlgCheck::Template() {
    gui::DialogTemplate t;
    // Frameless; the background picture gives its size.
    t.style = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN | gui::DS_CENTER | gui::DS_SETFONT;
    t.cx = 120;
    t.cy = 60;
    t.faceName = kCheckFace;
    t.pointSize = 9;
    return t;
}

int64_t DlgCheck::ShowModal() {
    g_pDlgCheck = this;
    gui::DialogTemplate t = Template();
    t.title = Text(u"tray.hint");
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), t, 0, &DialogProc, 0);
    StopAnimation();
    m_hWnd = 0;
    return result;
}

void DlgCheck::Start() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Start");
    ShowModal();
}

void DlgCheck::Show() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Show");
    if (m_hWnd) gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

void DlgCheck::Hide() {
    Log::Write(Log::kInfo, kCheckSource, __LINE__, "DlgCheck::Hide");
    if (m_hWnd) gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void DlgCheck::Close() {
    if (m_bClosed.exchange(true)) return;
    StopAnimation();
    gui::SendMessage(m_hOwner, WM_VELL_UPDATE_CHECK_DONE, 0, 0);
    if (m_hWnd) gui::EndDialog(m_hWnd, gui::IDCANCEL);
}

StdString DlgCheck::GetShownText() const {
    std::lock_guard<std::mutex> g(m_textLock);
    return m_strShownText;
}

uint64_t DlgCheck::GetShownCount() const {
    std::lock_guard<std::mutex> g(m_textLock);
    return m_nShown;
}

bool DlgCheck::IsAnimating() const {
    return m_animation.joinable();
}

void DlgCheck::UseManualClock(bool manual) {
    std::lock_guard<std::mutex> g(m_clockLock);
    m_bManualClock = manual;
    m_clockChanged.notify_all();
}

void DlgCheck::StepClock() {
    std::lock_guard<std::mutex> g(m_clockLock);
    ++m_nStepsGiven;
    m_clockChanged.notify_all();
}

// --- the animation ---

void DlgCheck::StartAnimation() {
    StopAnimation();
    {
        std::lock_guard<std::mutex> g(m_clockLock);
        m_bStop = false;
    }
    m_animation = std::thread(&DlgCheck::Animate, this);
}

void DlgCheck::StopAnimation() {
    if (!m_animation.joinable()) return;
    {
        std::lock_guard<std::mutex> g(m_clockLock);
        m_bStop = true;
        m_clockChanged.notify_all();
    }
    m_animation.join();
}

void DlgCheck::Animate() {
    const gui::WindowHandle hwnd = m_hWnd;
    StdString base;
    {
        std::lock_guard<std::mutex> g(m_textLock);
        base = m_strBaseText;
    }
    StdString current = base;
    int dots = 0;
    uint64_t stepsUsed = 0;
    {
        std::lock_guard<std::mutex> g(m_clockLock);
        stepsUsed = m_nStepsGiven;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_textLock);
            m_strShownText = current;
            ++m_nShown;
        }
        gui::PostMessage(hwnd, kCheckRedraw, 0, 0);
        if (dots == kDotsPerRound) {
            current = base;
            dots = 0;
        } else {
            current.Append(u".");
            ++dots;
        }
        std::unique_lock<std::mutex> l(m_clockLock);
        if (m_bManualClock) {
            m_clockChanged.wait(l, [&] { return m_bStop || !m_bManualClock || m_nStepsGiven > stepsUsed; });
            if (m_nStepsGiven > stepsUsed) ++stepsUsed;
        } else {
            m_clockChanged.wait_for(l, std::chrono::milliseconds(kStepMs), [&] { return m_bStop || m_bManualClock; });
        }
        if (m_bStop) return;
    }
}

// --- the window ---

int64_t DlgCheck::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgCheck* self = g_pDlgCheck;
    if (!self) return 0;
    if (message == gui::WM_INITDIALOG) {
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        return 0;
    }
    if (hwnd != self->m_hWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

void DlgCheck::OnInitDialog() {
    using namespace gui;
    m_bClosed = false;
    // 1. A task-bar entry with the program's icon.
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    m_pGlobal->SetWindowIcon(m_hWnd);
    m_nReserved = 0;
    // 2.
    LoadPictures();
    // 3.
    Place();
    // 4. Round corners.
    Rect client;
    GetClientRect(m_hWnd, &client);
    const int corner = std::max(2, client.Width() * 3 / 100);
    const Region round = CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, corner, corner);
    SetWindowRgn(m_hWnd, &round, true);
    // 5.
    {
        std::lock_guard<std::mutex> g(m_textLock);
        m_strBaseText = Text(u"upgrade.check.stc.text");
    }
    StartAnimation();
    // 6.
    SetForegroundWindow(m_hWnd);
}

void DlgCheck::LoadPictures() {
    const struct {
        std::unique_ptr<gui::Image>* image;
        uint32_t id;
    } pictures[] = {{&m_imgBackground, kBackground},   {&m_imgTitle, kTitleBar},       {&m_imgTitleMark, kTitleMark},
                    {&m_imgClose, kCloseButton},       {&m_imgCloseHot, kCloseButtonHot}, {&m_imgConfirm, kConfirmButton},
                    {&m_imgConfirmHot, kConfirmButtonHot}};
    for (const auto& p : pictures) {
        if (*p.image) continue;
        auto image = std::make_unique<gui::Image>();
        ImageUtils::LoadImageFromRes(u"PNG", *image, m_pGlobal->GetInstanceHandle(), p.id, false);
        if (!image->IsNull()) *p.image = std::move(image);
    }
    if (!m_fontTitle) m_fontTitle = CreateGdiFont(0, -14, kCheckFace);
    if (!m_fontText) m_fontText = CreateGdiFont(0, -12, kCheckFace);
    if (!m_fontDetail) m_fontDetail = CreateGdiFont(0, -12, kCheckFace);
    if (!m_fontButton) m_fontButton = CreateGdiFont(0, -12, kCheckFace);
    if (!m_fontLink) m_fontLink = CreateGdiFont(0, -12, kCheckFace);
    if (!m_bFormatsMade) {
        m_fmtNear.noWrap = true;
        m_fmtCenter.horizontal = gui::TextAlign::kCenter;
        m_fmtCenter.noWrap = true;
        m_fmtNearMiddle.vertical = gui::TextAlign::kCenter;
        m_bFormatsMade = true;
    }
}

void DlgCheck::Place() {
    // Without its pictures the window keeps its size and nothing is placed.
    if (!m_imgBackground || !m_imgTitle || !m_imgClose || !m_imgConfirm) return;
    const int bw = m_imgBackground->Width(), bh = m_imgBackground->Height();
    gui::SetWindowPos(m_hWnd, 0, 0, 0, bw, bh, gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    m_rcTitle = gui::Rect{1, 1, bw - 1, m_imgTitle->Height() - 1};
    m_rcClose = gui::Rect::FromXYWH(bw - 10 - m_imgClose->Width(), 15, m_imgClose->Width(), m_imgClose->Height());
    m_rcContent = gui::Rect{1, m_imgTitle->Height(), bw - 1, bh - 1};
    m_rcConfirm = gui::Rect::FromXYWH(bw - 10 - m_imgConfirm->Width(), bh - 10 - m_imgConfirm->Height(),
                                      m_imgConfirm->Width(), m_imgConfirm->Height());
}

int64_t DlgCheck::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    (void)wParam;
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_ERASEBKGND:
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        case gui::WM_PAINT: Paint(); return 1;
        case kCheckRedraw: gui::InvalidateRect(m_hWnd, nullptr, false); return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(p); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown(p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_CLOSE:
        case gui::WM_DESTROY: Close(); return 1;
        default: return 0;
    }
}

void DlgCheck::Paint() {
    gui::PaintStruct ps;
    gui::Canvas* target = gui::BeginPaint(m_hWnd, &ps);
    if (!target) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    // Into a picture of the client area first, then onto the window.
    gui::Canvas buffer(std::max(1, client.Width()), std::max(1, client.Height()));
    buffer.Clear(gui::MakeArgb(255, 255, 255, 255));
    if (m_imgBackground) buffer.DrawImage(*m_imgBackground, 0, 0);
    DrawTitle(buffer);
    DrawCloseButton(buffer);
    DrawContent(buffer);
    DrawFrame(buffer, client.Width(), client.Height());
    if (m_nState == 1 || m_nState == 2) DrawConfirmButton(buffer);
    if (std::unique_ptr<gui::Image> picture = buffer.Snapshot()) target->DrawImage(*picture, 0, 0);
    gui::EndPaint(m_hWnd, &ps);
}

void DlgCheck::DrawFrame(gui::Canvas& canvas, int width, int height) const {
    // Four quarter arcs of 3 % of the width and height, inside the client
    // area less 2 pixels.
    const float w = static_cast<float>(width - 2), h = static_cast<float>(height - 2);
    const float aw = static_cast<float>(width * 3 / 100), ah = static_cast<float>(height * 3 / 100);
    gui::GraphicsPath frame;
    frame.AddArc(0, 0, aw, ah, 180, 90);
    frame.AddArc(w - aw, 0, aw, ah, 270, 90);
    frame.AddArc(w - aw, h - ah, aw, ah, 0, 90);
    frame.AddArc(0, h - ah, aw, ah, 90, 90);
    frame.CloseFigure();
    canvas.DrawPath(frame, 1, kFrameColor);
}

// The update check's own parts: nothing yet.
void DlgCheck::DrawTitle(gui::Canvas&) {}
void DlgCheck::DrawCloseButton(gui::Canvas&) {}
void DlgCheck::DrawContent(gui::Canvas&) {}
void DlgCheck::DrawConfirmButton(gui::Canvas&) {}
void DlgCheck::OnMouseMove(gui::Point) {}

void DlgCheck::OnLButtonDown(gui::Point p) {
    m_ptDown = p;
    gui::SetCapture(m_hWnd);
}

void DlgCheck::OnLButtonUp(gui::Point p) {
    if (gui::GetCapture() == m_hWnd) gui::ReleaseCapture();
    // A click counts when it ends where it began: on the close button.
    if (m_rcClose.Contains(p) && m_rcClose.Contains(m_ptDown)) Close();
    m_ptDown = gui::Point{-1, -1};
}
