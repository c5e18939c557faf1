/*
 * Runs a modal box that draws its own background, pictures and lines of text and leaves only the
 * licence to a real control. ShowModal publishes the object in g_pDlgAbout, where the static
 * dialog procedure finds it. WM_INITDIALOG then loads texts, font and pictures, and Place derives
 * the rectangles from the picture sizes. Painting and mouse handling read these same rectangles,
 * so what is drawn and what reacts stay together. EndDialog ends the loop; Destroy lets the
 * pictures and the published pointer go.
 */
#include "KeldoVell/src/dlg/DlgAbout.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t kAboutFace[] = u"微软雅黑";
constexpr gui::Color kWhite = gui::MakeArgb(255, 255, 255, 255);
// The hot close button: its picture under a white veil.
constexpr gui::Color kHotVeil = gui::MakeArgb(90, 255, 255, 255);
// The most of license.txt the box takes.
constexpr size_t kMaxLicenseBytes = size_t(1) << 20;

// The one box DialogProc serves; a later ShowModal on another object takes the place over.
DlgAbout* g_pDlgAbout = nullptr;

}  // namespace

DlgAbout::DlgAbout(gui::WindowHandle owner, GlobalFun* global, const SkinXmlDao* skin)
    : m_hOwner(owner),
      m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pSkin(skin ? skin : SkinXmlDao::GetInstance()) {
    m_hHandCursor = gui::LoadCursor(gui::IDC_HAND);
}

DlgAbout::~DlgAbout() {
    Destroy();
}

StdString DlgAbout::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

gui::DialogTemplate DlgAbout::Template() {
    using namespace gui;
    DialogTemplate t;
    // WS_CLIPCHILDREN keeps OnPaint, which clears the whole client area, from painting over the
    // licence box.
    t.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | DS_CENTER | DS_SETFONT;
    // Dialog units, and only a start: Place gives the window the background's pixel size and moves
    // the licence box. The template's size remains only when there is no background picture.
    t.cx = 178;
    t.cy = 150;
    t.faceName = kAboutFace;
    t.pointSize = 9;
    t.items = {DialogItem(IDC_EDIT_LICENSE, kEditClassName,
                          WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 10, 60, 158, 32)};
    return t;
}

int DlgAbout::ShowModal() {
    // Must be set before the dialog is made, because WM_INITDIALOG arrives inside the
    // DialogBoxParam call.
    g_pDlgAbout = this;
    gui::DialogTemplate t = Template();
    // Not shown (there is no frame); names the window for the desktop.
    t.title = Text(u"tray.about.title");
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), t, 0, &DialogProc, 0);
    // The window is gone once the modal call returns; a zero handle makes a later Reskin do
    // nothing and Destroy skip the window.
    m_hWnd = 0;
    return static_cast<int>(result);
}

void DlgAbout::Destroy() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    m_hWnd = 0;
    // Cleared after the window is destroyed, so that its last messages still find the object, and
    // only when the pointer is this object's own.
    if (g_pDlgAbout == this) g_pDlgAbout = nullptr;
    m_imgBack.reset();
    m_imgClose.reset();
    m_imgLogo.reset();
}

void DlgAbout::LoadPictures() {
    const gui::ModuleInstance module = m_pGlobal->GetInstanceHandle();
    // A skin's picture when its file is there, else the program's own.
    auto load = [&](const char* item, uint32_t id) {
        return ImageUtils::LoadSkinOrResImage(item ? m_pSkin->GetItemName(item) : StdString(), u"PNG", module, id,
                                              true);
    };
    m_imgBack = load("aboutBkg", kBackground);
    m_imgClose = load("BtnClose", kCloseButton);
    m_imgLogo = load(nullptr, kLogo);
    m_textColor = m_pSkin->GetColor();
}

void DlgAbout::Place() {
    // 2. The background's size, the place kept, round corners of 2 px.
    gui::Rect window;
    gui::GetWindowRect(m_hWnd, &window);
    // Missing pictures do not stop the layout: the window keeps its present size, and an absent
    // logo or close button counts as 0 by 0 below.
    const int W = m_imgBack ? m_imgBack->Width() : window.Width();
    const int H = m_imgBack ? m_imgBack->Height() : window.Height();
    gui::SetWindowPos(m_hWnd, 0, window.left, window.top, W, H, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    // One pixel more than the window each way, since such regions leave out their right and bottom
    // edge.
    const gui::Region round = gui::CreateRoundRectRgn(0, 0, W + 1, H + 1, 2, 2);
    gui::SetWindowRgn(m_hWnd, &round, true);
    // 3.
    const int lw = m_imgLogo ? m_imgLogo->Width() : 0;
    const int lh = m_imgLogo ? m_imgLogo->Height() : 0;
    const int cw = m_imgClose ? m_imgClose->Width() : 0;
    const int ch = m_imgClose ? m_imgClose->Height() : 0;
    // Seven pixels from the top and right: with W = 400 and a 20 by 20 picture the button covers x
    // 373 to 393 and y 7 to 27.
    m_rcClose = gui::Rect{W - cw - 7, 7, W - 7, ch + 7};
    m_rcTitle = gui::Rect{7, 7, W, 20};
    m_ptLogo = gui::Point{20, 30};
    // Two rows share the logo's height. With a logo of 100 by 60 the version row spans y 30 to 60
    // and the date row 60 to 90; names end at x 210 and values start at 215.
    m_rcVersionName = gui::Rect{20, 30, lw + 110, 30 + lh / 2};
    m_rcVersionValue = gui::Rect{lw + 115, 30, W - 20, 30 + lh / 2};
    m_rcDateValue = gui::Rect{lw + 115, 30 + lh / 2, W - 20, 30 + lh};
    int shift = 0;
    if (m_font) {
        const gui::Canvas& measure = gui::MeasuringCanvas();
        shift = static_cast<int>(measure.MeasureText(m_strVersionValue, *m_font).height -
                                 measure.MeasureText(m_strDateValue, *m_font).height);
    }
    m_rcDateName = gui::Rect{20 - shift, 30 + lh / 2, lw + 110, 30 + lh};
    m_rcNotice = gui::Rect{20, lh + 110, W - 20, lh + 160};
    const gui::WindowHandle box = gui::GetDlgItem(m_hWnd, IDC_EDIT_LICENSE);
    // With a logo 60 high the box covers y 95 to 160, and the notice starts at 170. The width is
    // kept at 1 or more for a very narrow background.
    gui::SetWindowPos(box, 0, 20, lh + 35, std::max(1, W - 40), 65, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
}

void DlgAbout::OnInitDialog() {
    // 1.
    m_strTitle = Text(u"tray.about.title");
    m_strVersionName = Text(u"tray.about.version.name");
    m_strVersionValue = Text(u"tray.about.version.value");
    m_strDateName = Text(u"tray.about.date.name");
    m_strDateValue = Text(u"tray.about.date.value");
    m_strNotice = Text(u"tray.about.copyright");
    // A negative height asks, in the GDI manner, for characters of 12 pixels rather than a line
    // cell. The font is needed before Place, which measures with it.
    m_font = CreateGdiFont(0, -12, kAboutFace);
    LoadPictures();
    Place();
    // The control only borrows the font; m_font owns it and has to outlive the box's use of it.
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_LICENSE, gui::WM_SETFONT,
                            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_font.get())), 1);
    // 4. A missing or empty file leaves the box empty.
    std::ifstream in(m_pGlobal->GetExeDir() + "license.txt", std::ios::binary);
    std::string bytes;
    if (in) {
        // The buffer starts at the limit and is cut to what was read: a file of 3000 bytes gives
        // gcount 3000, a longer one than 1048576 bytes ends there.
        bytes.resize(kMaxLicenseBytes);
        in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    gui::SetDlgItemText(m_hWnd, IDC_EDIT_LICENSE, Utf8ToWString(bytes));
}

void DlgAbout::Reskin() {
    if (!m_hWnd) return;
    // Place is not run again: the window keeps its size, and the new background and close button
    // are drawn into the places of the old ones.
    LoadPictures();
    gui::InvalidateRect(m_hWnd, nullptr, true);
}

int64_t DlgAbout::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgAbout* self = g_pDlgAbout;
    if (!self) return 0;
    if (message == gui::WM_INITDIALOG) {
        // The handle is stored first because OnInitDialog works through m_hWnd. Messages that come
        // earlier differ from the stored handle and get the default handling.
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        return 1;
    }
    if (hwnd != self->m_hWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

int64_t DlgAbout::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        // A dialog procedure hands its real result over through DWLP_MSGRESULT. Reporting the
        // background as erased avoids flicker, since OnPaint fills the whole area itself.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_LBUTTONDOWN: m_ptDown = p; return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(wParam, p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_CLOSE:
        case gui::WM_DESTROY: gui::EndDialog(m_hWnd, gui::IDOK); return 1;
        default: return 0;
    }
}

void DlgAbout::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (!canvas) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    const int W = client.Width(), H = client.Height();
    canvas->Clear(kWhite);
    // Drawn larger than the window so that the picture's rim falls outside: with W = 400 it runs
    // from x -5 to 409, and it passes the bottom by 12.
    if (m_imgBack) canvas->DrawImage(*m_imgBack, gui::RectF(-5, -3, static_cast<float>(W + 14), static_cast<float>(H + 15)));
    if (m_imgClose) {
        canvas->DrawImage(*m_imgClose, gui::RectF(m_rcClose));
        if (m_bCloseHot) canvas->FillRect(gui::RectF(m_rcClose), kHotVeil);
    }
    if (m_imgLogo) canvas->DrawImage(*m_imgLogo, static_cast<float>(m_ptLogo.x), static_cast<float>(m_ptLogo.y));
    if (m_font) {
        const gui::Color color = SkinXmlDao::ToGuiColor(m_textColor);
        gui::TextFormat line;
        line.vertical = gui::TextAlign::kCenter;
        line.noWrap = true;
        line.endEllipsis = true;
        gui::TextFormat name = line;
        // Names are set against the right end of their rectangles and values against the left of
        // theirs, so they meet at a gap of 5 pixels.
        name.horizontal = gui::TextAlign::kFar;
        canvas->DrawText(m_strVersionName, *m_font, color, gui::RectF(m_rcVersionName), name);
        canvas->DrawText(m_strVersionValue, *m_font, color, gui::RectF(m_rcVersionValue), line);
        canvas->DrawText(m_strDateName, *m_font, color, gui::RectF(m_rcDateName), name);
        canvas->DrawText(m_strDateValue, *m_font, color, gui::RectF(m_rcDateValue), line);
        canvas->DrawText(m_strNotice, *m_font, color, gui::RectF(m_rcNotice), gui::TextFormat());
        canvas->DrawText(m_strTitle, *m_font, kWhite, gui::RectF(m_rcTitle), line);
    }
    gui::EndPaint(m_hWnd, &ps);
}

void DlgAbout::OnMouseMove(uint64_t keys, gui::Point p) {
    // A move message without real movement after a press must not start a drag.
    if (p == m_ptDown) return;
    if (keys & gui::MK_LBUTTON) {
        // The title's rectangle reaches the right edge and so overlaps the close button, which has
        // to be excluded. The system then moves the window as if a real caption had been pressed;
        // that message expects screen coordinates.
        if (m_rcTitle.Contains(p) && !m_rcClose.Contains(p)) {
            gui::Point screen = p;
            gui::ClientToScreen(m_hWnd, &screen);
            // At once: the pointer's next moves and its release belong to the drag.
            gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                             gui::MakeLParam(screen.x, screen.y));
        }
        return;
    }
    const bool hot = m_rcClose.Contains(p);
    // Repaints only when the state changes, and then only the button; otherwise each mouse move
    // would cause a repaint.
    if (hot == m_bCloseHot) return;
    m_bCloseHot = hot;
    gui::InvalidateRect(m_hWnd, &m_rcClose, false);
    if (hot) gui::SetCursor(m_hHandCursor);
}

void DlgAbout::OnLButtonUp(gui::Point p) {
    // The press must have begun on the button too: pressing elsewhere and sliding onto it before
    // the release does not close the box.
    if (m_rcClose.Contains(p) && (p == m_ptDown || m_rcClose.Contains(m_ptDown))) gui::EndDialog(m_hWnd, gui::IDOK);
}
