/*
 * Runs a small skinned popup with three pictured choices and a close button, painted and
 * hit-tested by the code itself instead of through child controls. DoModal creates the window and
 * loops until End raises the ended flag. OnInitDialog loads the pictures, takes the window's size
 * from the background and lays out the rectangles that painting, hover and clicks then share. The
 * arrays of three are kept in slot order, not in the order of the Area values. A click goes from
 * OnLButtonUp to Act, which ends the run before it tells the box or the shell.
 */
#include "KeldoMiniDesktop/src/dlg/DesktopAddShortDlgD.h"

#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "ui/RgbToColorRef.h"
#include "utils/HFile.h"

namespace {

const char* const kAddShortSource = "DesktopAddShortDlgD";
const char* const kPopupImg = "plugins/desktop/img/";

// Made once, on first use.
thread_local std::unique_ptr<gui::Font> t_popupFont;

// The picture of the file; null (logged) when it does not load.
std::unique_ptr<gui::Image> LoadPopupPicture(const std::string& path) {
    return DlgUtils::LoadDialogPicture(path, kAddShortSource, "DesktopAddShortDlgD");
}

// Index of a choice in the arrays of three: choice 3 sits in slot 1 and choice 2 in slot 2. Areas
// that are no choice give -1, which callers must test before indexing.
int PopupSlot(DesktopAddShortDlgD::Area area) {
    switch (area) {
        case DesktopAddShortDlgD::kChoice1: return 0;
        case DesktopAddShortDlgD::kChoice3: return 1;
        case DesktopAddShortDlgD::kChoice2: return 2;
        default: return -1;
    }
}

}  // namespace

// The style has no WS_VISIBLE, so the window stays hidden until OnInitDialog or DialogProc shows
// it. The 240 x 100 dialog units are only a starting size; the background picture's pixels replace
// them.
gui::DialogTemplate DesktopAddShortDlgD::DialogTemplate() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::DS_SETFONT;
    t.exStyle = gui::WS_EX_TOOLWINDOW;
    t.cx = 240;
    t.cy = 100;
    t.pointSize = 9;
    t.faceName = u"微软雅黑";
    return t;
}

// Destroys a window that is still there, because its DWLP_USER slot points at this object and
// later messages would reach freed memory.
DesktopAddShortDlgD::~DesktopAddShortDlgD() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

// Blocks until the run ends. Position, flag and result are set before the window is created,
// because WM_INITDIALOG arrives during creation and already uses the position. The result starts
// as IDCANCEL, so a loop that stops without End counts as cancelled.
int64_t DesktopAddShortDlgD::DoModal(const gui::Point& at) {
    m_nPosX = at.x;
    m_nPosY = at.y;
    m_bEnded = false;
    m_nResult = gui::IDCANCEL;
    const gui::WindowHandle hwnd =
        gui::CreateDialogParam(gui::GetProgramInstance(), DialogTemplate(), m_hParent, &DesktopAddShortDlgD::DialogProc,
                               static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    if (!hwnd) return -1;
    DlgUtils::RunModal(
        hwnd, m_hParent,
        [](const gui::Msg& msg) {
            // Cancel, Enter and Escape never reach the popup.
            return msg.message == gui::WM_KEYDOWN &&
                   (msg.wParam == 3 || msg.wParam == gui::VK_RETURN || msg.wParam == gui::VK_ESCAPE);
        },
        [this] { return m_bEnded; });
    // The local handle is tested because m_hWnd is already 0 if the window was destroyed during
    // the loop. The pictures go after the window, so no paint can find them half released.
    if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
    m_hWnd = 0;
    FreePictures();
    return m_nResult;
}

// Only marks the run as ended and hides the window; DoModal destroys it later, so this may be
// called from inside a message handler. The empty message wakes a loop that is waiting for input,
// so that it looks at m_bEnded again. If called twice, the last result counts.
void DesktopAddShortDlgD::End(int64_t result) {
    m_nResult = result;
    m_bEnded = true;
    if (m_hWnd) {
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        gui::PostMessage(m_hWnd, gui::WM_NULL, 0, 0);
    }
}

void DesktopAddShortDlgD::Cancel() {
    End(gui::IDCANCEL);
}

// Called before loading and after each run. The font is not among them: it belongs to the thread
// and is kept for the next run.
void DesktopAddShortDlgD::FreePictures() {
    m_pBkg.reset();
    m_pClose.reset();
    m_pFile.reset();
    m_pFolder.reset();
    m_pUrl.reset();
    m_pHover.reset();
}

// For a choice this is the hover rectangle, which is also its click area. Empty for kNone and for
// whatever has not been placed.
gui::Rect DesktopAddShortDlgD::AreaRect(Area area) const {
    if (area == kClose) return m_rcClose;
    const int slot = PopupSlot(area);
    return slot >= 0 ? m_rcHover[slot] : gui::Rect{};
}

gui::Rect DesktopAddShortDlgD::GetLabelRect(Area area) const {
    const int slot = PopupSlot(area);
    return slot >= 0 ? m_rcLabel[slot] : gui::Rect{};
}

gui::Rect DesktopAddShortDlgD::GetShadowRect(Area area) const {
    const int slot = PopupSlot(area);
    return slot >= 0 ? m_rcShadow[slot] : gui::Rect{};
}

// WM_INITDIALOG brings the object in lParam, and it is kept in DWLP_USER for the messages that
// follow. Messages that come earlier find 0 there and are left to the default handling.
int64_t DesktopAddShortDlgD::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) {
        gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
        auto* self = reinterpret_cast<DesktopAddShortDlgD*>(static_cast<intptr_t>(lParam));
        if (!self) return 0;
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        // A picture that did not load left it unplaced: it shows all the
        // same, so that it can be closed.
        if (!gui::IsWindowVisible(hwnd)) {
            gui::ShowWindow(hwnd, gui::SW_SHOWNA);
            gui::SetFocus(hwnd);
        }
        // 0 tells the dialog manager not to set the focus itself, as it has been set already.
        return 0;
    }
    auto* self =
        reinterpret_cast<DesktopAddShortDlgD*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!self) return 0;
    // Cleared before the last message is passed on, so that End, ReloadSkin and the destructor do
    // not use a dead handle.
    if (message == gui::WM_NCDESTROY) self->m_hWnd = 0;
    return self->WindowProc(message, wParam, lParam);
}

int64_t DesktopAddShortDlgD::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_ERASEBKGND:
        // A dialog procedure's own return value only says that the message was handled; the answer
        // goes through DWLP_MSGRESULT. For WM_ERASEBKGND, 1 means no erasing is needed, which
        // avoids flicker since OnPaint draws the background.
        case gui::WM_HELP: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_LBUTTONDOWN: m_ptPressPopup = p; return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(wParam, p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_CLOSE: End(gui::IDCANCEL); return 1;
        case gui::WM_COMMAND:
            if (gui::LoWord(wParam) == gui::IDCANCEL) End(gui::IDCANCEL);
            return 1;
        default: return 0;
    }
}

// The order matters: the background gives the window size, and the close picture's width is needed
// to place the close button. If either does not load, set-up stops with all rectangles empty.
void DesktopAddShortDlgD::OnInitDialog() {
    // 1.
    FreePictures();
    m_bHoverClose = false;
    m_bHover[0] = m_bHover[1] = m_bHover[2] = false;
    // (-1, -1) stands for no press; it lies outside every area, so no drag or click can start from
    // it.
    m_ptPressPopup = gui::Point{-1, -1};
    m_rcTitle = m_rcClose = gui::Rect{};
    for (int i = 0; i < 3; ++i) m_rcHover[i] = m_rcIcon[i] = m_rcLabel[i] = m_rcShadow[i] = gui::Rect{};
    if (!t_popupFont) t_popupFont = gui::CreateFontIndirect(HfontUtils::GetUiLogFont(12));
    ResourceD* resource = ResourceD::GetInstance();
    m_strCaption = resource->GetString(u"AddShortcutDlg.caption.addshortcut.name");
    m_strLocalFile = resource->GetString(u"AddShortcutDlg.statictext.localfile.name");
    m_strLocalDirectory = resource->GetString(u"AddShortcutDlg.statictext.localdirectory.name");
    m_strUrl = resource->GetString(u"AddShortcutDlg.statictext.URL.name");
    // Also the name another program finds the popup by.
    gui::SetWindowText(m_hWnd, m_strCaption);
    m_strInstallDir = resource->GetRoot();
    // kPopupImg has no leading slash, so the root must end in one.
    if (!m_strInstallDir.empty() && m_strInstallDir.back() != '/') m_strInstallDir += '/';
    m_hCurHand = gui::LoadCursor(gui::IDC_HAND);
    SkinConfigD* skin = SkinConfigD::GetInstance();
    const std::string img = m_strInstallDir + kPopupImg;
    // 2.
    const std::string bkg = skin->GetAddShortcutBackground();
    // The popup's own picture is used only when the skin's file does not exist; a skin file that
    // exists but fails to load is not replaced by it.
    m_pBkg = LoadPopupPicture(HFile::IsFileExist(bkg) ? bkg : img + "addShortcutBkg.png");
    if (!m_pBkg) return;
    m_nWidth = m_pBkg->Width();
    m_nHeight = m_pBkg->Height();
    // 3.
    const std::string close = skin->GetCloseButton();
    m_pClose = LoadPopupPicture(HFile::IsFileExist(close) ? close : img + "btnClose.png");
    if (!m_pClose) return;
    // Step 5 and the close button of step 6; also where a choice picture
    // that does not load ends the set-up, so that the popup still closes.
    const auto place = [this] {
        gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, m_nPosX, m_nPosY, m_nWidth, m_nHeight,
                          gui::SWP_NOACTIVATE | gui::SWP_SHOWWINDOW);
        gui::SetFocus(m_hWnd);
        // With a window 300 wide and a close picture 20 wide, the left edge is 300 - 7 - 20 = 273,
        // which leaves 7 pixels at the right.
        m_rcClose = gui::Rect::FromXYWH(m_nWidth - 7 - m_pClose->Width(), 5, m_pClose->Width(), m_pClose->Height());
        // The title strip runs to the window's right edge and so includes the close button;
        // OnMouseMove has to exclude that button when it looks for a drag.
        m_rcTitle = gui::Rect{10, 5, m_nWidth, m_rcClose.bottom};
    };
    // 4.
    if (!(m_pFile = LoadPopupPicture(img + "addShortcutItemFile.png")) ||
        !(m_pFolder = LoadPopupPicture(img + "addShortcutItemFolder.png")) ||
        !(m_pUrl = LoadPopupPicture(img + "addShortcutItemUrl.png")) ||
        !(m_pHover = LoadPopupPicture(img + "AddBkgTrans.png"))) {
        // The choice rectangles are still empty here, so no choice can be hovered or clicked.
        place();
        return;
    }
    // 5., 6.
    place();
    // The file picture's size serves for all three icons; the other two are drawn into rectangles
    // of that size.
    const int w1 = m_pFile->Width(), h1 = m_pFile->Height();
    // Choice 1, choice 2, choice 3 from the left; kept as choice 1, 3, 2.
    const int lefts[3] = {30, 30 + 2 * (w1 + 54), 30 + w1 + 54};
    // With a 48 x 48 file picture the icons start at 30, 234 and 132. The first label then spans
    // 10 to 98 across and 97 to 132 down, and 14 pixels separate neighbouring labels.
    for (int i = 0; i < 3; ++i) {
        m_rcIcon[i] = gui::Rect::FromXYWH(lefts[i], 40, w1, h1);
        m_rcLabel[i] = gui::Rect{m_rcIcon[i].left - 20, m_rcIcon[i].bottom + 9, m_rcIcon[i].right + 20,
                                 m_rcIcon[i].bottom + 9 + 35};
        m_rcShadow[i] = m_rcLabel[i].Offset(1, 1);
        if (i == 0) {
            m_rcHover[i] =
                gui::Rect{m_rcIcon[i].left - 15, m_rcIcon[i].top, m_rcIcon[i].right + 15, m_rcLabel[i].bottom};
        } else {
            const int left = m_rcIcon[i].left - 10;
            // The width comes from the hover picture, not from the icon. The areas of choices 2
            // and 3 stay apart while that picture is at most 39 pixels wider than the file
            // picture.
            m_rcHover[i] = gui::Rect{left, m_rcIcon[i].top, left + m_pHover->Width() + 15, m_rcLabel[i].bottom};
        }
    }
    // 7.
    gui::Region region = gui::CreateRoundRectRgn(0, 0, m_nWidth + 1, m_nHeight + 1, 5, 5);
    gui::SetWindowRgn(m_hWnd, &region, true);
}

void DesktopAddShortDlgD::ReloadSkin() {
    // A closed popup loads its pictures at its next run.
    if (!m_hWnd) return;
    SkinConfigD* skin = SkinConfigD::GetInstance();
    const std::string bkg = skin->GetAddShortcutBackground();
    if (HFile::IsFileExist(bkg)) {
        // Loaded into a local first, so the old background stays if the new one fails. Window size
        // and rectangles are not computed again: the new picture is drawn at the old size.
        if (std::unique_ptr<gui::Image> picture = LoadPopupPicture(bkg)) {
            m_pBkg = std::move(picture);
            const std::string close = skin->GetCloseButton();
            // A close button that does not load is dropped; its area still closes.
            m_pClose =
                LoadPopupPicture(HFile::IsFileExist(close) ? close : m_strInstallDir + kPopupImg + "btnClose.png");
        }
    }
    // Done even when no picture changed, because OnPaint reads the skin's text colour afresh each
    // time.
    gui::InvalidateRect(m_hWnd, nullptr, true);
}

void DesktopAddShortDlgD::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps);
    if (!g) return;
    // 1.
    if (m_pBkg) g->DrawImage(*m_pBkg, gui::RectF(gui::Rect{0, 0, m_nWidth - 1, m_nHeight - 1}));
    // 2.
    if (m_pClose) {
        if (m_bHoverClose) {
            g->DrawImage(*m_pClose, gui::RectF(m_rcClose), 0.3f, gui::ImageColors::kAsStored);
        } else {
            g->DrawImage(*m_pClose, gui::RectF(gui::Rect{m_rcClose.left, m_rcClose.top, m_rcClose.right - 1,
                                                         m_rcClose.bottom - 1}));
        }
    }
    // 3.
    for (int i = 0; i < 3; ++i)
        if (m_bHover[i] && m_pHover) g->DrawImage(*m_pHover, gui::RectF(m_rcHover[i]));
    // 4.
    const gui::Image* pictures[3] = {m_pFile.get(), m_pFolder.get(), m_pUrl.get()};
    // The picture list above follows the slot order, file, folder, web address, to match m_rcIcon.
    for (int i = 0; i < 3; ++i)
        if (pictures[i]) g->DrawImage(*pictures[i], gui::RectF(m_rcIcon[i]));
    if (t_popupFont) {
        // 5.
        gui::TextFormat near;
        near.endEllipsis = true;
        g->DrawText(m_strCaption, *t_popupFont, RgbToColorRef(0xFFFFFF),
                    gui::RectF{10.0f, 5.0f, static_cast<float>(m_nWidth - 10), 35.0f}, near);
        // 6.
        const uint32_t text = SkinConfigD::GetInstance()->m_crText;
        // Black text gets a white shadow and any other colour a black one.
        const uint32_t shadow = text == 0 ? 0xFFFFFFu : 0x000000u;
        gui::TextFormat centred;
        centred.horizontal = gui::TextAlign::kCenter;
        centred.endEllipsis = true;
        const StdString* labels[3] = {&m_strLocalFile, &m_strLocalDirectory, &m_strUrl};
        for (int i = 0; i < 3; ++i) {
            // The shadow goes first, one pixel right and down, so that the text covers it.
            g->DrawText(*labels[i], *t_popupFont, RgbToColorRef(shadow), gui::RectF(m_rcShadow[i]), centred);
            g->DrawText(*labels[i], *t_popupFont, RgbToColorRef(text), gui::RectF(m_rcLabel[i]), centred);
        }
    }
    gui::EndPaint(m_hWnd, &ps);
}

void DesktopAddShortDlgD::OnMouseMove(uint64_t flags, const gui::Point& point) {
    // Windows may send WM_MOUSEMOVE without any movement; this keeps such a message right after a
    // press from starting a drag.
    if (point == m_ptPressPopup) return;
    if (flags & gui::MK_LBUTTON) {
        // Not from the close button, whose press is a click.
        if (m_rcTitle.Contains(m_ptPressPopup) && !m_rcClose.Contains(m_ptPressPopup) && m_rcTitle.Contains(point) &&
            !m_rcClose.Contains(point)) {
            // Forgotten before the call below, which returns only when the move is over; the
            // system's move loop takes the button release, so OnLButtonUp would not clear it.
            m_ptPressPopup = gui::Point{-1, -1};
            gui::Point screen = point;
            gui::ClientToScreen(m_hWnd, &screen);
            // Pretends a press on a caption, so that the system moves the frameless window itself.
            // This message expects screen coordinates.
            gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                             gui::MakeLParam(screen.x, screen.y));
        }
        return;
    }
    // Close, choice 1, choice 3, choice 2: what changed is redrawn.
    bool* flagsOf[4] = {&m_bHoverClose, &m_bHover[0], &m_bHover[1], &m_bHover[2]};
    const gui::Rect rects[4] = {m_rcClose, m_rcHover[0], m_rcHover[1], m_rcHover[2]};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        const bool over = rects[i].Contains(point);
        if (over == *flagsOf[i]) continue;
        *flagsOf[i] = over;
        gui::InvalidateRect(m_hWnd, &rects[i], true);
        changed = true;
    }
    // The hand cursor is set only on a move that changed no hover state, so not on the one that
    // enters a choice.
    if (changed) return;
    if (m_rcHover[0].Contains(point) || m_rcHover[1].Contains(point) || m_rcHover[2].Contains(point))
        gui::SetCursor(static_cast<const gui::Cursor*>(m_hCurHand));
}

// A click needs its press and its release in the same area. With the 48-pixel icons, a press at
// (40, 50) and a release at (60, 60) both lie in choice 1 and trigger it; a release over another
// area does nothing.
void DesktopAddShortDlgD::OnLButtonUp(const gui::Point& point) {
    const gui::Point press = m_ptPressPopup;
    m_ptPressPopup = gui::Point{-1, -1};
    if (point == press) {
        if (m_rcClose.Contains(point)) return End(gui::IDCANCEL);
        if (m_rcHover[0].Contains(point)) return Act(kChoice1);
        if (m_rcHover[1].Contains(point)) return Act(kChoice3);
        if (m_rcHover[2].Contains(point)) return Act(kChoice2);
        return;
    }
    // Both ends in one area.
    const Area order[4] = {kClose, kChoice3, kChoice1, kChoice2};
    // The first area that holds both points wins, so the order decides where rectangles overlap.
    for (Area area : order) {
        const gui::Rect r = AreaRect(area);
        if (r.Contains(press) && r.Contains(point)) return area == kClose ? End(gui::IDCANCEL) : Act(area);
    }
}

// Ending first hides the popup before the box reacts. SendMessage returns only after the box has
// handled the choice, and DoModal is still running meanwhile, so the box must not delete this
// object in its handler.
void DesktopAddShortDlgD::Act(Area area) {
    End(gui::IDOK);
    if (area == kChoice1) {
        gui::SendMessage(m_hParent, kMsgAddShortcut, 1, 0);
    } else if (area == kChoice2) {
        gui::SendMessage(m_hParent, kMsgAddShortcut, 3, 0);
    } else if (area == kChoice3) {
        // Posted, not sent, so the popup does not wait for the shell.
        plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), gui::WM_COMMAND, kCmdPluginManager, 0);
    }
}
