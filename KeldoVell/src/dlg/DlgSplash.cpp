#include "KeldoVell/src/dlg/DlgSplash.h"

#include <cerrno>
#include <chrono>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/PlatWait.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"

namespace {
const char* const kDlgSplashSource = "src/dlg/DlgSplash.cpp";

// HIMETRIC units (0.01 mm) per inch.
constexpr int kHiMetricPerInch = 2540;

// Where a splash without visible window runs until it is shown.
constexpr int kParkedX = -1000;
constexpr int kParkedY = -1000;

int HeightOf(gui::WindowHandle hwnd) {
    gui::Rect r;
    return gui::GetWindowRect(hwnd, &r) ? r.Height() : 0;
}

// A control keeps its size and moves to (x, y) of the dialog.
void MoveControl(gui::WindowHandle control, int x, int y) {
    gui::Rect r;
    if (control && gui::GetWindowRect(control, &r)) gui::MoveWindow(control, x, y, r.Width(), r.Height(), true);
}
}  // namespace

DlgSplash::DlgSplash(gui::WindowHandle owner, const GlobalFun* fun)
    : m_hOwner(owner), m_fun(fun ? *fun : *GlobalFun::GetInstance()), m_strWaitTextKey(u"tray.start.wait.hint") {}

DlgSplash::~DlgSplash() {
    // WM_DESTROY ends the animation; this only covers a dialog that never
    // got so far.
    StopAnimation();
}

gui::DialogTemplate DlgSplash::Template() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::WS_SYSMENU | gui::DS_CENTER | gui::DS_SETFONT | gui::DS_FIXEDSYS;
    t.cx = 367;
    t.cy = 261;
    t.pointSize = 8;
    t.faceName = u"MS Shell Dlg";
    t.items = {
        {static_cast<uint32_t>(kTextId), gui::kStaticClassName, u"", 13, 238, 354, 8,
         gui::WS_CHILD | gui::WS_VISIBLE | gui::SS_LEFT},
        {static_cast<uint32_t>(kProgressId), gui::kProgressClassName, u"", 0, 250, 367, 11,
         gui::WS_CHILD | gui::WS_VISIBLE},
    };
    return t;
}

int64_t DlgSplash::Run() {
    return gui::DialogBoxParam(m_fun.GetInstanceHandle(), Template(), 0, &DlgSplash::DialogProc,
                               static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

void DlgSplash::SetHidden() {
    m_bVisible = false;
}

void DlgSplash::SetWaitTextKey(const StdString& key) {
    std::lock_guard<std::mutex> g(m_keyLock);
    m_strWaitTextKey = key;
}

StdString DlgSplash::WaitTextKey() const {
    std::lock_guard<std::mutex> g(m_keyLock);
    return m_strWaitTextKey;
}

void DlgSplash::Advance(int n) {
    gui::WindowHandle hwnd = m_hWnd.load();
    if (!hwnd) return;
    int64_t pos = gui::SendDlgItemMessage(hwnd, kProgressId, gui::PBM_GETPOS, 0, 0);
    gui::SendDlgItemMessage(hwnd, kProgressId, gui::PBM_SETPOS, static_cast<uint64_t>(pos + n), 0);
}

void DlgSplash::SetNearlyDone() {
    gui::WindowHandle hwnd = m_hWnd.load();
    if (hwnd) gui::SendDlgItemMessage(hwnd, kProgressId, gui::PBM_SETPOS, kNearlyDonePos, 0);
}

int64_t DlgSplash::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
    auto* self = reinterpret_cast<DlgSplash*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!self) return 0;
    switch (message) {
        case gui::WM_INITDIALOG: self->OnInitDialog(hwnd); return 0;
        case gui::WM_PAINT:
            // Painted whole here: the default would find nothing left to paint.
            self->Paint();
            return 1;
        case gui::WM_DESTROY:
            self->StopAnimation();
            self->m_hWnd = 0;
            return 0;
        case WM_VELL_SPLASH_SHOW: {
            const gui::Rect& r = self->m_rcSaved;
            gui::MoveWindow(hwnd, r.left, r.top, r.Width(), r.Height(), true);
            return 0;
        }
        default: return 0;
    }
}

void DlgSplash::OnInitDialog(gui::WindowHandle hwnd) {
    m_hWnd = hwnd;
    // The bar starts empty and fills as the owner reports progress.
    gui::SendDlgItemMessage(hwnd, kProgressId, gui::PBM_SETRANGE, 0, gui::MakeLParam(0, 100));
    gui::SendDlgItemMessage(hwnd, kProgressId, gui::PBM_SETPOS, 0, 0);
    LoadPicture();
    if (m_picture) {
        m_szHiMetric.cx = gui::MulDiv(m_picture->Width(), kHiMetricPerInch, gui::kLogPixels);
        m_szHiMetric.cy = gui::MulDiv(m_picture->Height(), kHiMetricPerInch, gui::kLogPixels);
    } else {
        m_szHiMetric.cx = kDefaultHiMetricCx;
        m_szHiMetric.cy = kDefaultHiMetricCy;
        Log::Write(Log::kError, kDlgSplashSource, __LINE__,
                   "m_pPicture is null. Set default number[m_szHiMetric.cx=%d][m_szHiMetric.cy=%d].", m_szHiMetric.cx,
                   m_szHiMetric.cy);
    }
    m_szPixels.cx = gui::MulDiv(m_szHiMetric.cx, gui::kLogPixels, kHiMetricPerInch);
    m_szPixels.cy = gui::MulDiv(m_szHiMetric.cy, gui::kLogPixels, kHiMetricPerInch);
    Layout();
    gui::GetWindowRect(hwnd, &m_rcSaved);
    if (!m_bVisible) gui::MoveWindow(hwnd, kParkedX, kParkedY, 0, 0, false);

    m_bStop = false;
    m_bAnimationDone = false;
    m_animation = std::thread([this] { Animate(); });
    if (m_hOwner) gui::ShowWindow(m_hOwner, gui::SW_HIDE);
    gui::ShowWindow(hwnd, gui::SW_SHOW);
    // Without a time limit, as the system's send: the owner starts the
    // server from this message, however long its thread takes to get to it.
    if (m_hOwner) gui::SendMessageTimeout(m_hOwner, WM_VELL_SPLASH_READY, 0, 0, plat::kInfinite, nullptr);
}

// The picture of the module's resources; none (logged) when it is missing
// or does not decode.
void DlgSplash::LoadPicture() {
    gui::ResourceData res;
    if (!gui::FindResource(m_fun.GetInstanceHandle(), kPictureType, kPictureId, &res)) {
        Log::Write(Log::kError, kDlgSplashSource, __LINE__, "FindResource function failed. Error number is [%d].",
                   errno);
        return;
    }
    if (res.size == 0) {
        Log::Write(Log::kError, kDlgSplashSource, __LINE__, "SizeofResource function failed. Error number is [%d].",
                   0);
        return;
    }
    std::unique_ptr<gui::Image> picture = gui::Image::FromMemory(res.data, res.size);
    if (!picture || picture->IsNull()) {
        Log::Write(Log::kError, kDlgSplashSource, __LINE__, "OleLoadPicture function failed.");
        return;
    }
    m_picture = std::move(picture);
}

// The picture at the top, the text below it, the bar below that; the
// dialog keeps its place and takes their size.
void DlgSplash::Layout() {
    gui::WindowHandle hwnd = m_hWnd.load();
    gui::WindowHandle text = gui::GetDlgItem(hwnd, kTextId);
    gui::WindowHandle bar = gui::GetDlgItem(hwnd, kProgressId);
    int textHeight = HeightOf(text);
    int barHeight = HeightOf(bar);
    MoveControl(text, 0, m_szPixels.cy);
    MoveControl(bar, 0, m_szPixels.cy + textHeight);
    gui::Rect r;
    gui::GetWindowRect(hwnd, &r);
    gui::MoveWindow(hwnd, r.left, r.top, m_szPixels.cx, m_szPixels.cy + textHeight + barHeight, true);
}

void DlgSplash::Paint() {
    gui::WindowHandle hwnd = m_hWnd.load();
    gui::PaintStruct paint;
    gui::Canvas* canvas = gui::BeginPaint(hwnd, &paint);
    if (!canvas) return;
    if (m_picture) {
        canvas->DrawImage(*m_picture,
                          gui::RectF(0, 0, static_cast<float>(m_szPixels.cx), static_cast<float>(m_szPixels.cy)));
    }
    gui::EndPaint(hwnd, &paint);
}

// Each tick: the owner hidden, the text with one to six dots, then a wait
// that StopAnimation cuts short.
void DlgSplash::Animate() {
    int dots = 1;
    for (;;) {
        if (m_hOwner) gui::ShowWindow(m_hOwner, gui::SW_HIDE);
        if (dots == kMaxDots + 1) dots = 1;
        StdString text = m_fun.GetText(WaitTextKey());
        for (int i = 0; i < dots; ++i) text.Append(u".");
        gui::SetDlgItemText(m_hWnd.load(), kTextId, text);
        ++dots;
        std::unique_lock<std::mutex> g(m_stopLock);
        if (m_stopCondition.wait_for(g, std::chrono::milliseconds(kDotIntervalMs), [this] { return m_bStop; })) break;
    }
    m_bAnimationDone = true;
}

// Ends the animation thread. On the dialog's thread the wait answers the
// text changes the last tick may still send it.
void DlgSplash::StopAnimation() {
    if (!m_animation.joinable()) return;
    {
        std::lock_guard<std::mutex> g(m_stopLock);
        m_bStop = true;
    }
    m_stopCondition.notify_all();
    gui::WaitWhileAnsweringSends([this] { return m_bAnimationDone.load(); });
    m_animation.join();
}
