/*
 * Runs a frameless picture tip modally and turns a mouse press into its result. DoModal passes the
 * object to the dialog procedure, and HandleDialogMessage shares the messages out. WM_INITDIALOG
 * loads the pictures and derives from their sizes the two button rectangles, which painting, hover
 * and the press decision all read. The press itself ends nothing: it stores its point and starts a
 * window move, and the end of that move picks the result.
 */
#include "KeldoMiniDesktop/src/dlg/HideDesktopDlg.h"

#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "ui/RgbToColorRef.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kHideTipSource = "src/dlg/HideDesktopDlg";

// Made once, on first use.
thread_local std::unique_ptr<gui::Font> t_tipFont;

std::unique_ptr<gui::Image> LoadTipPicture(const std::string& path) {
    return DlgUtils::LoadDialogPicture(path, kHideTipSource, "CHideDesktopDlg");
}

// Draws a button one pixel short on the right and bottom: a 20 by 20 place is painted as 19 by 19,
// while the hover and press tests keep the full rectangle.
gui::Rect LessOnePixel(const gui::Rect& r) {
    return gui::Rect{r.left, r.top, r.right - 1, r.bottom - 1};
}

}  // namespace

gui::DialogTemplate CHideDesktopDlg::DialogTemplate() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::WS_VISIBLE | gui::DS_SETFONT;
    t.cx = 137;
    t.cy = 114;
    t.pointSize = 12;
    t.faceName = u"微软雅黑";
    return t;
}

std::string CHideDesktopDlg::BackgroundName(const std::string& language) {
    return StrEqualsIgnoreCase(language, "zh_cn") ? "bg_hidedesktoptip_cn.png" : "bg_hidedesktoptip_en.png";
}

// Defaulted here because the header only forward-declares gui::Image, and unique_ptr needs the
// full type to delete it.
CHideDesktopDlg::~CHideDesktopDlg() = default;

int64_t CHideDesktopDlg::DoModal() {
    // Without a parent, as its template is made.
    const int64_t result =
        gui::DialogBoxParam(gui::GetProgramInstance(), DialogTemplate(), 0, &gui::ObjectDialogProc<CHideDesktopDlg>,
                            static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    m_hWnd = 0;
    m_pBkg.reset();
    m_pOk.reset();
    m_pClose.reset();
    m_pOkHover.reset();
    m_pCloseHover.reset();
    return result;
}

int64_t CHideDesktopDlg::HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam,
                                             int64_t lParam) {
    // Taken from every message, but meaningful only for the two mouse cases that use it.
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_INITDIALOG:
            m_hWnd = hwnd;
            OnInitDialog();
            return 0;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(p); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown(p); return 1;
        case gui::WM_EXITSIZEMOVE:
            // The drag of the press is over: its point decides.
            if (m_bPressed) {
                // Cleared first, so that a later move which no press started decides nothing.
                m_bPressed = false;
                // The press point is in client coordinates, which travel with the window, so the
                // drag does not change the button it hits. A press outside both buttons only moves
                // the tip.
                if (m_rcClose.Contains(m_ptPress))
                    gui::EndDialog(m_hWnd, gui::IDCANCEL);
                else if (m_rcOk.Contains(m_ptPress))
                    gui::EndDialog(m_hWnd, gui::IDOK);
            }
            return 1;
        case gui::WM_COMMAND:
            // Escape and the close request, as any dialog's.
            if (gui::LoWord(wParam) == gui::IDCANCEL) gui::EndDialog(m_hWnd, gui::IDCANCEL);
            return 1;
        default: return 0;
    }
}

// A picture that does not load leaves both rectangles untouched and the window at its template
// size, but the title is already set by then.
void CHideDesktopDlg::OnInitDialog() {
    // 1.
    if (!t_tipFont) t_tipFont = gui::CreateFontIndirect(HfontUtils::GetUiLogFont(12));
    ResourceD* resource = ResourceD::GetInstance();
    // Also the name another program finds it by.
    gui::SetWindowText(m_hWnd, resource->GetString(u"hidedesktopdlg.button.know"));
    std::string folder = resource->GetProgramFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // 2.
    m_strBackground = BackgroundName(WideToUtf8(resource->GetString(u"KeldoVell.language").CStr()));
    // 3. The first picture that does not load ends the set-up.
    if (!(m_pBkg = LoadTipPicture(folder + "img/" + m_strBackground)) ||
        !(m_pOk = LoadTipPicture(folder + "img/addBtnOK_cur.png")) ||
        !(m_pClose = LoadTipPicture(folder + "img/del.png")) ||
        !(m_pOkHover = LoadTipPicture(folder + "img/addBtnOK.png")) ||
        !(m_pCloseHover = LoadTipPicture(folder + "img/del_hover.png")))
        return;
    // 4.
    const int w = m_pBkg->Width(), h = m_pBkg->Height();
    // Measured from the right edge: with a background 400 wide and a picture 20 wide, left is 400
    // - 7 - 20 = 373, which leaves 7 pixels free.
    m_rcClose = gui::Rect::FromXYWH(w - 7 - m_pClose->Width(), 8, m_pClose->Width(), m_pClose->Height());
    m_rcOk = gui::Rect::FromXYWH(w - 82, h - 35, m_pOk->Width(), m_pOk->Height());
    // 5.
    gui::Point cursor;
    gui::GetCursorPos(&cursor);
    // The window takes the background's size so that the rectangles, computed in picture pixels,
    // match the client area. A cursor at 1000,800 puts the corner at 810,440.
    gui::SetWindowPos(m_hWnd, 0, cursor.x - 190, cursor.y - 360, w, h, gui::SWP_NOZORDER);
}

void CHideDesktopDlg::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps);
    if (!g) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    if (m_pBkg) g->DrawImage(*m_pBkg, gui::RectF(client));
    const gui::Image* close = m_bHoverClose ? m_pCloseHover.get() : m_pClose.get();
    if (close) g->DrawImage(*close, gui::RectF(LessOnePixel(m_rcClose)));
    const gui::Image* ok = m_bHoverOk ? m_pOkHover.get() : m_pOk.get();
    if (ok) g->DrawImage(*ok, gui::RectF(LessOnePixel(m_rcOk)));
    if (t_tipFont && !m_rcOk.IsEmpty()) {
        gui::TextFormat centred;
        centred.horizontal = gui::TextAlign::kCenter;
        centred.vertical = gui::TextAlign::kCenter;
        centred.endEllipsis = true;
        g->DrawText(ResourceD::GetInstance()->GetString(u"hidedesktopdlg.button.know"), *t_tipFont, RgbToColorRef(0),
                    gui::RectF(m_rcOk.Offset(0, 2)), centred);
    }
    gui::EndPaint(m_hWnd, &ps);
}

// Repaints a button only when the pointer enters or leaves its rectangle, not on each move.
void CHideDesktopDlg::OnMouseMove(const gui::Point& point) {
    const bool overOk = m_rcOk.Contains(point), overClose = m_rcClose.Contains(point);
    if (overOk != m_bHoverOk) {
        m_bHoverOk = overOk;
        gui::InvalidateRect(m_hWnd, &m_rcOk, true);
    }
    if (overClose != m_bHoverClose) {
        m_bHoverClose = overClose;
        gui::InvalidateRect(m_hWnd, &m_rcClose, true);
    }
}

void CHideDesktopDlg::OnLButtonDown(const gui::Point& point) {
    // The tip moves with the mouse until the button is let go (the layer
    // tells it by WM_EXITSIZEMOVE); then the press point decides.
    m_bPressed = true;
    // Stored before the send below, since the end of the move may be reported before that call
    // returns.
    m_ptPress = point;
    gui::Point screen = point;
    gui::ClientToScreen(m_hWnd, &screen);
    // Acts as a drag by a title bar, which this window does not have; the command takes screen
    // coordinates, unlike m_ptPress.
    gui::SendMessage(m_hWnd, gui::WM_SYSCOMMAND, gui::SC_MOVE | static_cast<uint64_t>(gui::HTCAPTION),
                     gui::MakeLParam(screen.x, screen.y));
}
