// The update window: dialog 1000 of its own class, laid out from its
// pictures, shaped with round corners, dragged by its top band, with the
// error page's buttons and the ways it ends.
#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"

namespace {

const char* const kDlgMainWindowSource = "src/DlgMain";
// Read twice in OnInitDialog, once per size: 32 pixels for the big icon and 16 for the small one.
constexpr uint32_t kIconId = 100;
// The blue band at the top: the title and the drag area.
constexpr int kBandHeight = 39;

}  // namespace

bool DlgMain::RegisterWindowClass() {
    return gui::RegisterDialogClass(kClassName);
}

// The width and height here are dialog units, not pixels; DialogPixelSize converts them with the
// font named here, so changing the font or its size also changes the pixel size.
gui::DialogTemplate DlgMain::Template() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::WS_SYSMENU | gui::DS_CENTER | gui::DS_SETFONT;
    t.cx = kDialogWidthUnits;
    t.cy = kDialogHeightUnits;
    t.className = kClassName;
    t.pointSize = 8;
    t.faceName = u"MS Shell Dlg";
    return t;
}

// Passes this object as the creation parameter, which DialogProc gets back as lParam of
// WM_INITDIALOG. The object has to outlive the call, since each message is sent on to it.
int64_t DlgMain::DoModal() {
    return gui::DialogBoxParam(static_cast<gui::ModuleInstance>(GlobalFun::GetInstance()->GetModuleInstance()),
                               Template(), 0, &DlgMain::DialogProc,
                               static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

int64_t DlgMain::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    // The object pointer is kept in the window itself, so the static procedure can find its
    // DlgMain. Messages that arrive before this one find null there and are left to the default
    // handling.
    if (message == gui::WM_INITDIALOG) gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
    auto* self = reinterpret_cast<DlgMain*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!self) return 0;
    const gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_INITDIALOG: self->OnInitDialog(hwnd); return 0;
        case gui::WM_SIZE: self->OnSize(gui::GetXLParam(lParam), gui::GetYLParam(lParam)); return 0;
        case gui::WM_PAINT: self->OnPaint(); return 1;
        // Every pixel is painted: nothing to erase.
        case gui::WM_ERASEBKGND: return 1;
        case gui::WM_COMMAND:
            // Esc, and the close of the window manager (WM_CLOSE).
            if (gui::LoWord(wParam) == gui::IDCANCEL) self->EndCancel();
            return 1;
        case gui::WM_LBUTTONDOWN: self->OnLButtonDown(point); return 0;
        case gui::WM_MOUSEMOVE: self->OnMouseMove(wParam, point); return 0;
        case gui::WM_LBUTTONUP: self->OnLButtonUp(point); return 0;
        case kEndMessage:
            // In any state; a worker still running stops once the window is
            // gone (the program's entry waits for it).
            gui::EndDialog(hwnd, gui::IDOK);
            return 1;
        // A repaint asked for by message is carried out here, on the window's own thread.
        case kRedrawMessage: gui::InvalidateRect(hwnd, nullptr, true); return 1;
        case gui::WM_DESTROY:
            // The workers' repaints and ends go nowhere from now on.
            self->m_hWnd = 0;
            return 0;
        default: return 0;
    }
}

// The order matters: the handle is stored first because Layout and the hover code read it, the
// pictures are loaded before Layout measures them, and the state is set before the backup thread
// starts, so the thread's own changes of state are not overwritten.
void DlgMain::OnInitDialog(gui::WindowHandle hwnd) {
    GlobalFun* global = GlobalFun::GetInstance();
    // 1.
    m_hWnd = hwnd;
    gui::SetWindowText(hwnd, global->GetText(u"upgrade.main.dlg.title"));
    // 2.
    const auto instance = static_cast<gui::ModuleInstance>(global->GetModuleInstance());
    m_pIconBig = gui::LoadIconResource(instance, kIconId, 32, 32);
    m_pIconSmall = gui::LoadIconResource(instance, kIconId, 16, 16);
    // The window gets only the raw pointer, so the members keep the icons alive for as long as it
    // may draw them. An icon that did not load is skipped and the window opens without it.
    if (m_pIconBig) gui::SendMessage(hwnd, gui::WM_SETICON, gui::ICON_BIG, reinterpret_cast<int64_t>(m_pIconBig.get()));
    if (m_pIconSmall)
        gui::SendMessage(hwnd, gui::WM_SETICON, gui::ICON_SMALL, reinterpret_cast<int64_t>(m_pIconSmall.get()));
    // 3.
    LoadImages();
    Layout();
    InitFonts();
    // 4.
    SetState(kStateBackup);
    StartBackupThread();
    // 5. In front once, then like any other window.
    gui::ShowWindow(hwnd, gui::SW_SHOW);
    const uint32_t keep = gui::SWP_NOMOVE | gui::SWP_NOSIZE;
    // Raising the window to topmost brings it above the others even if it is not given the focus;
    // the second call below takes the topmost flag away again and leaves it in front.
    gui::SetWindowPos(hwnd, gui::HWND_TOPMOST, 0, 0, 0, 0, keep);
    gui::SetForegroundWindow(hwnd);
    gui::SetWindowPos(hwnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

// The id in m_droppedPicture gives null without a load, just as a failed load does, so callers
// meet both cases in the same way.
std::shared_ptr<gui::Image> DlgMain::LoadPicture(int id) const {
    if (id == m_droppedPicture) return nullptr;
    std::unique_ptr<gui::Image> image = GlobalFun::GetInstance()->LoadPngResource(kPictureType, static_cast<uint32_t>(id));
    return std::shared_ptr<gui::Image>(std::move(image));
}

void DlgMain::LoadImages() {
    m_pImgBackground = LoadPicture(kPictureBackground);
    m_pImgClose = LoadPicture(kPictureClose);
    m_pImgCloseHot = LoadPicture(kPictureCloseHot);
    m_pImgBanner = LoadPicture(kPictureBanner);
    m_pImgCancel = LoadPicture(kPictureButton);
    m_pImgRetry = LoadPicture(kPictureButton);
    m_pImgButtonHot = LoadPicture(kPictureButtonHot);
    m_pImgBarHead = LoadPicture(kPictureBarHead);
    m_pImgBarFill = LoadPicture(kPictureBarFill);
    m_pImgBarTrack = LoadPicture(kPictureBarTrack);
}

// A horizontal unit is a quarter of the font's base width and a vertical one an eighth of its base
// height. With base units of 6 by 13, 100 by 80 units become 150 by 130 pixels. Without a font the
// size is 0 by 0.
gui::Size DlgMain::DialogPixelSize() {
    const gui::DialogTemplate t = Template();
    std::unique_ptr<gui::Font> font = gui::CreateDialogFont(t);
    if (!font) return gui::Size{};
    const gui::Size units = gui::GetDialogBaseUnits(*font);
    return gui::Size{gui::MulDiv(t.cx, units.cx, 4), gui::MulDiv(t.cy, units.cy, 8)};
}

// The background picture decides the window size; the client area, or the template's size when
// there is no window, serves only while a needed picture is missing. In that case the rectangles
// keep the values they had.
void DlgMain::Layout() {
    const gui::WindowHandle hwnd = m_hWnd.load();
    gui::Rect client;
    if (hwnd && gui::GetClientRect(hwnd, &client))
        m_szWindow = gui::Size{client.Width(), client.Height()};
    else if (m_szWindow.cx == 0)
        m_szWindow = DialogPixelSize();
    if (!m_pImgBackground || !m_pImgClose || !m_pImgBanner || !m_pImgCancel || !m_pImgRetry || !m_pImgBarFill) {
        Log::Write(Log::kError, kDlgMainWindowSource, __LINE__, "DlgMain::Layout: a picture is missing");
        return;
    }
    const int w = m_pImgBackground->Width();
    const int h = m_pImgBackground->Height();
    m_szWindow = gui::Size{w, h};
    if (hwnd) gui::SetWindowPos(hwnd, 0, 0, 0, w, h, gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    const int closeW = m_pImgClose->Width();
    // The positions are counted from the right and bottom edges. With a 480 by 300 background and
    // a 16 by 16 close picture this is 449, 12, 465, 28; an 80 by 24 Cancel button then lies at
    // 384, 265, 464, 289, and Retry ends 10 pixels to its left, at 374.
    m_rcClose = gui::Rect{w - 15 - closeW, 12, w - 15, 12 + m_pImgClose->Height()};
    m_rcDrag = gui::Rect{0, 0, w, kBandHeight};
    m_rcTitle = gui::Rect{15, 0, w - 15 - closeW, kBandHeight};
    m_rcCancel = gui::Rect{w - 16 - m_pImgCancel->Width(), h - 11 - m_pImgCancel->Height(), w - 16, h - 11};
    m_rcRetry = gui::Rect{m_rcCancel.left - 10 - m_pImgRetry->Width(), m_rcCancel.top, m_rcCancel.left - 10,
                          m_rcCancel.top + m_pImgRetry->Height()};
    m_rcHint = gui::Rect{16, h / 2 + 20, w - 16, h / 2 + 36};
    // The bar starts 10 pixels below the hint, which ends at h / 2 + 36, and keeps the same 16
    // pixel margins.
    m_rcProgress = gui::Rect::FromXYWH(16, h / 2 + 46, w - 32, m_pImgBarFill->Height());
}

// The region is built from the size in the message, so the round corners follow each change of
// size.
void DlgMain::OnSize(int width, int height) {
    const gui::WindowHandle hwnd = m_hWnd.load();
    if (!hwnd) return;
    const gui::Region region = gui::CreateRoundRectRgn(0, 0, width, height, 4, 4);
    gui::SetWindowRgn(hwnd, &region, true);
}

void DlgMain::OnLButtonDown(gui::Point point) {
    // Used twice later: OnMouseMove tests where a drag began, and OnLButtonUp tests whether the
    // mouse has moved since the press.
    m_ptLastDown = point;
}

void DlgMain::SetHover(bool& flag, bool hover, const gui::Rect& rect) {
    // Mouse moves come in large numbers; only a real change of the flag causes a repaint, and only
    // of that button's rectangle.
    if (flag == hover) return;
    flag = hover;
    gui::InvalidateRect(m_hWnd.load(), &rect, true);
}

void DlgMain::OnMouseMove(uint64_t keys, gui::Point point) {
    const gui::WindowHandle hwnd = m_hWnd.load();
    // A drag that starts on the band (not on the close button) moves the
    // window: the layer's caption move takes the mouse from here, keeping
    // the point pressed under it.
    if (point != m_ptLastDown && (keys & gui::MK_LBUTTON) && m_rcDrag.Contains(m_ptLastDown) &&
        !m_rcClose.Contains(m_ptLastDown)) {
        gui::Point screen = m_ptLastDown;
        // WM_NCLBUTTONDOWN carries screen coordinates, while the stored point is relative to the
        // client area.
        gui::ClientToScreen(hwnd, &screen);
        gui::SendMessage(hwnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                         gui::MakeLParam(screen.x, screen.y));
        return;
    }
    // Retry and Cancel belong to the error page, so their hover flags stay untouched in the other
    // states.
    if (GetState() != kStateError) return;
    SetHover(m_bRetryHover, m_rcRetry.Contains(point), m_rcRetry);
    SetHover(m_bCancelHover, m_rcCancel.Contains(point), m_rcCancel);
}

void DlgMain::OnLButtonUp(gui::Point point) {
    if (GetState() != kStateError) return;
    if (m_rcClose.Contains(point)) {
        EndCancel();
        return;
    }
    // A button acts on a click that was pressed where it is released.
    if (point != m_ptLastDown) return;
    if (m_rcRetry.Contains(point)) {
        // The run before has ended; wait for its last lines.
        WaitForWorkers();
        SetState(kStateBackup);
        Redraw();
        // Outside the error state OnMouseMove no longer updates this flag, so it would still be
        // set when the error page comes back.
        m_bRetryHover = false;
        StartBackupThread();
    } else if (m_rcCancel.Contains(point)) {
        EndOk();
    }
}

void DlgMain::EndCancel() {
    if (GetState() != kStateError) return;
    if (const gui::WindowHandle hwnd = m_hWnd.load()) gui::EndDialog(hwnd, gui::IDCANCEL);
}
