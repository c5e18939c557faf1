// The dialog's picture (background, arrows, check boxes, buttons, the
// message icon, the wait animation and the detailed message with its
// link), its label colours and its mouse: hover, press and click areas.
#include <chrono>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/ShellHandle.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kPaintSource[] = "src/dlg/DlgLoginPaint.cpp";
constexpr gui::Color kLinkBlue = gui::MakeArgb(255, 0, 0, 255);
constexpr gui::Color kButtonText = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kHoverVeil = gui::MakeArgb(70, 255, 255, 255);
constexpr int kMessageLineHeight = 16;

// A picture that is absent or empty is skipped, so the rest of the dialog is still painted.
void DrawPicture(gui::Canvas& canvas, const std::unique_ptr<gui::Image>& image, int x, int y) {
    if (image && !image->IsNull()) canvas.DrawImage(*image, static_cast<float>(x), static_cast<float>(y));
}

// The text's "\n" (a backslash and an n) as line breaks.
std::vector<StdString> LoginMessageLines(const StdString& text) {
    std::vector<StdString> lines;
    const std::u16string& s = text.Str();
    size_t from = 0;
    for (;;) {
        // Searches for two characters, hence the step of 2 below. For ab, the mark and c, the mark
        // is found at 2, the first line is ab and the search goes on at 4.
        const size_t at = s.find(u"\\n", from);
        lines.push_back(StdString(s.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from)));
        // The rest is added before the loop ends, so the list has at least one line: an empty text
        // gives one empty line, and a mark at the end gives an empty last line.
        if (at == std::u16string::npos) break;
        from = at + 2;
    }
    return lines;
}

}  // namespace

void DlgLogin::OnPaint() {
    gui::PaintStruct ps;
    // Silent: the dialog runs without ever showing itself.
    if (m_bSilent) {
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        // The paint is begun and ended although nothing is drawn. This validates the window's
        // update region; otherwise the system would keep sending paint messages.
        if (gui::BeginPaint(m_hWnd, &ps)) gui::EndPaint(m_hWnd, &ps);
        return;
    }
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &ps);
    if (!canvas) return;
    DrawPicture(*canvas, m_bProxyPanel ? m_imgBackProxy : m_imgBack, 0, 0);
    // The edit boxes' frames.
    for (int id : {IDC_COMBO_USERNAME, IDC_EDIT_PASSWORD, IDC_COMBO_PROXYTYPE, IDC_EDIT_PROXYADDR, IDC_EDIT_PROXYPORT,
                   IDC_EDIT_PROXYUSER, IDC_EDIT_PROXYPWD}) {
        const gui::Rect r = ControlRect(id);
        // ControlRect gives an empty rectangle for a control that is not there, and no frame is
        // drawn for it.
        if (r.IsEmpty()) continue;
        const gui::RectF box(r);
        // Two nested frames, both outside the box so that the control does not cover them. A box
        // at 100 with width 50 gets one from 98.5, 53 wide, and one from 97.5, 55 wide.
        canvas->DrawRectangle(gui::RectF{box.x - 1.5f, box.y - 1.5f, box.width + 3, box.height + 3}, 1, m_brushColor);
        canvas->DrawRectangle(gui::RectF{box.x - 2.5f, box.y - 2.5f, box.width + 5, box.height + 5}, 1, m_penColor);
    }
    DrawPicture(*canvas, m_bProxyPanel ? m_imgNetOpen : m_imgNetClosed, 16, 260);
    const int checkW = m_imgCheckOn->IsNull() ? 13 : m_imgCheckOn->Width();
    DrawPicture(*canvas, m_bRememberPwd ? m_imgCheckOn : m_imgCheckOff, 127, 180);
    // This box is placed by its right edge at 281: a picture 13 wide starts at 268.
    DrawPicture(*canvas, m_bAutoLogin ? m_imgCheckOn : m_imgCheckOff, 281 - checkW, 180);
    if (m_bCloseHover) canvas->FillRect(gui::RectF(m_rcClose), kHoverVeil);
    DrawPicture(*canvas, m_imgClose, m_rcClose.left, m_rcClose.top);
    if (m_bMsgIcon && !m_bBusy) DrawPicture(*canvas, m_imgMsgIcon, m_rcMessage.left - 16, m_rcMessage.top);
    // m_bWaitShown comes from the animation thread and m_bBusy from the dialog. Asking for both
    // keeps a late frame from showing after a failed attempt has cleared m_bBusy.
    if (m_bWaitShown && m_bBusy && !m_imgWait->IsNull()) {
        // The modulo keeps the frame number, which the animation thread sets, inside the picture's
        // range; the maximum with 1 avoids a division by zero.
        m_imgWait->SelectActiveFrame(m_nWaitFrame % std::max(1, m_imgWait->FrameCount()));
        DrawPicture(*canvas, m_imgWait, 48, 58);
    }
    // Emptied on each paint and filled again by the two paint methods below and by the label's
    // text at the end. The observer thus gets what this one paint showed.
    m_shown = ShownTexts();
    PaintLoginButton(*canvas);
    if (m_bErrorShown) PaintDetailedMessage(*canvas);
    gui::EndPaint(m_hWnd, &ps);
    const gui::WindowHandle label = gui::GetDlgItem(m_hWnd, IDC_STATIC_MESSAGE);
    if (label && gui::IsWindowVisible(label)) m_shown.message = gui::GetWindowText(label);
    if (m_shownObserver) m_shownObserver(m_shown);
}

// A countdown comes before a running attempt. For 5 seconds left the text is the login word, a
// bracket, 5, the unit and the closing bracket. It also clears m_bLogging in that case, so calling
// it is more than a query.
StdString DlgLogin::LoginButtonText() {
    const int countdown = CurrentCountdown();
    if (countdown > 0) {
        m_bLogging = false;
        return Text(u"LoginDlg.button.login") + StdString(u"(") +
               StdString(Utf8ToWString(std::to_string(countdown))) + Text(u"LoginDlg.button.login.timesec") +
               StdString(u")");
    }
    if (m_bLogging) return Text(u"LoginDlg.button.cancel");
    return Text(u"LoginDlg.button.login");
}

void DlgLogin::PaintLoginButton(gui::Canvas& canvas) {
    // Fetched before busy is worked out, because the call can clear m_bLogging.
    const StdString text = LoginButtonText();
    const bool busy = m_bLogging || CurrentCountdown() > 0;
    DrawPicture(canvas, busy ? m_imgLoginBusy : (m_bLoginHover ? m_imgLoginHover : m_imgLogin), m_rcLogin.left, m_rcLogin.top);
    gui::TextFormat format;
    format.horizontal = gui::TextAlign::kCenter;
    format.vertical = gui::TextAlign::kCenter;
    format.noWrap = true;
    format.endEllipsis = true;
    canvas.DrawText(text, *m_labelFont, kButtonText, gui::RectF(m_rcLogin), format);
    m_shown.button = text;
}

// The message of a refused name or password, with its link.
void DlgLogin::PaintDetailedMessage(gui::Canvas& canvas) {
    const bool expired = m_bAccountExpired != 0;
    const int portal = m_nPortalFailCount;
    // An expired account comes first. Otherwise a count of 0 to 4 gives the wrong name or password
    // text with a link to change the password; 5 and more, or a negative count, gives the text for
    // too many errors without a link.
    const char16_t* key = expired ? u"LoginDlg.statictext.alarm.err.accountexpired"
                                  : (portal >= 0 && portal < 5 ? u"LoginDlg.statictext.alarm.err.nameorpassword"
                                                               : u"LoginDlg.statictext.alarm.err.pswerrexcedmax");
    const char16_t* link = expired ? u"LoginDlg.statictext.alarm.err.applayForAccountExtent"
                                   : (portal >= 0 && portal < 5 ? u"LoginDlg.statictext.alarm.err.changepassword"
                                                                : nullptr);
    gui::TextFormat format;
    format.noWrap = true;
    const int left = m_rcMessage.left;
    int y = m_rcMessage.top - 2;
    float end = static_cast<float>(left);
    m_shown.detail = Text(key);
    const std::vector<StdString> lines = LoginMessageLines(m_shown.detail);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only lines after the first move down, so y ends at the last line. With a top of 52, two
        // lines lie at 50 and 66.
        if (i > 0) y += kMessageLineHeight;
        const gui::SizeF size = canvas.MeasureText(lines[i], *m_messageFont);
        canvas.DrawText(lines[i], *m_messageFont, m_textColor,
                        gui::RectF{static_cast<float>(left), static_cast<float>(y), size.width + 2,
                                   static_cast<float>(kMessageLineHeight) + 2},
                        format);
        // Overwritten for each line, so it ends as the right edge of the last one, where the link
        // follows.
        end = static_cast<float>(left) + size.width;
    }
    // Emptied before the return below, so that a message without a link leaves no clickable area
    // behind from an earlier paint.
    m_rcMessageLink = gui::Rect{};
    if (!link) return;
    const StdString linkText = Text(link);
    m_shown.link = linkText;
    const gui::SizeF size = canvas.MeasureText(linkText, *m_linkFont);
    int x = static_cast<int>(end) + 4;
    // In English the link gets a line of its own below the text; in other languages it follows 4
    // to the right of it.
    if (m_pGlobal->GetLanguage() == "en_us") {
        x = left;
        y += kMessageLineHeight;
    }
    // The same rectangle is used for drawing and, through AreaAt, for the cursor and the click.
    m_rcMessageLink = gui::Rect::FromXYWH(x, y, static_cast<int>(size.width) + 2, kMessageLineHeight);
    canvas.DrawText(linkText, *m_linkFont, kLinkBlue, gui::RectF(m_rcMessageLink), format);
}

int64_t DlgLogin::OnCtlColorStatic(uint64_t wParam, int64_t lParam) {
    // wParam carries the address of the colour record, which is changed in place; lParam carries
    // the control's handle.
    auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
    if (!colors) return 0;
    const int id = gui::GetDlgCtrlID(static_cast<gui::WindowHandle>(lParam));
    colors->text = id == IDC_STATIC_REGISTER || id == IDC_STATIC_FORGETPWD ? kLinkBlue : m_textColor;
    colors->transparent = true;
    return 1;
}

// --- the mouse ---

gui::Rect DlgLogin::ControlRect(int id) const {
    const gui::WindowHandle control = gui::GetDlgItem(m_hWnd, id);
    gui::Rect r;
    if (!control || !gui::GetWindowRect(control, &r)) return gui::Rect{};
    // The window's client origin in screen coordinates turns the control's screen rectangle into a
    // client one: a left of 500 with an origin of 400 gives 100.
    gui::Point origin{0, 0};
    gui::ClientToScreen(m_hWnd, &origin);
    return gui::Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

// Both areas hang on the login button: 30 above its top, 12 high and 120 wide, with a gap of 5
// between them. OnPaint draws the boxes at fixed places, so moving the button means changing those
// as well.
gui::Rect DlgLogin::CheckArea(bool autoLogin) const {
    const int top = m_rcLogin.top - 30;
    if (autoLogin) return gui::Rect{m_rcLogin.left + 119, top, m_rcLogin.left + 239, top + 12};
    return gui::Rect{m_rcLogin.left - 6, top, m_rcLogin.left + 114, top + 12};
}

gui::Rect DlgLogin::NetToggleRect() const {
    const int w = m_imgNetClosed->IsNull() ? 12 : m_imgNetClosed->Width();
    const int h = m_imgNetClosed->IsNull() ? 12 : m_imgNetClosed->Height();
    return gui::Rect::FromXYWH(16, 262, w, h);
}

// The first match wins, so the order decides where areas overlap. Cursor, press and release all go
// through here and agree on what lies under the pointer.
DlgLogin::Area DlgLogin::AreaAt(gui::Point p) const {
    if (ControlRect(IDC_STATIC_REGISTER).Contains(p)) return Area::kRegister;
    if (ControlRect(IDC_STATIC_FORGETPWD).Contains(p)) return Area::kForgetPwd;
    if (ControlRect(IDC_STATIC_HOWSET).Contains(p)) return Area::kHowSet;
    if (m_rcClose.Contains(p)) return Area::kClose;
    if (m_rcLogin.Contains(p)) return Area::kLogin;
    if (NetToggleRect().Contains(p) || ControlRect(IDC_STATIC_NETSETTING).Contains(p)) return Area::kNetToggle;
    if (CheckArea(false).Contains(p)) return Area::kRemember;
    if (CheckArea(true).Contains(p)) return Area::kAutoLogin;
    // m_rcMessageLink keeps the place from the last detailed paint, so it counts only while that
    // message is shown.
    if (m_bErrorShown && m_rcMessageLink.Contains(p)) return Area::kLink;
    return Area::kNone;
}

bool DlgLogin::OnSetCursor() {
    gui::Point p;
    if (!gui::GetCursorPos(&p) || !gui::ScreenToClient(m_hWnd, &p)) return false;
    const Area area = AreaAt(p);
    // The toggle and the login button lose the hand while an attempt runs. The close button and
    // the check boxes do not get it at all.
    const bool hand = area == Area::kRegister || area == Area::kForgetPwd || area == Area::kHowSet ||
                      area == Area::kLink || ((area == Area::kNetToggle || area == Area::kLogin) && !m_bLogging);
    if (!hand) return false;
    gui::SetCursor(m_hHandCursor);
    return true;
}

void DlgLogin::OnMouseMove(gui::Point p) {
    const bool close = m_rcClose.Contains(p);
    const bool login = m_rcLogin.Contains(p);
    // Repaints only when the pointer enters or leaves an area, not on every move inside it.
    if (close != m_bCloseHover) {
        m_bCloseHover = close;
        gui::InvalidateRect(m_hWnd, &m_rcClose, false);
    }
    if (login != m_bLoginHover) {
        m_bLoginHover = login;
        gui::InvalidateRect(m_hWnd, &m_rcLogin, false);
    }
    // A leave request is used up once the leave message has come, so it is made again on moves
    // over these areas. It covers a pointer that leaves the window straight from a button, after
    // which no move arrives.
    if (close || login) {
        gui::TrackMouseEventInfo track;
        track.flags = gui::TME_LEAVE;
        track.hwnd = m_hWnd;
        gui::TrackMouseEvent(track);
    }
}

void DlgLogin::OnLButtonDown(gui::Point p) {
    m_pressed = AreaAt(p);
    if (m_pressed != Area::kNone) {
        // With the capture the release arrives here even when the pointer has left the window by
        // then.
        gui::SetCapture(m_hWnd);
        return;
    }
    // Anywhere else drags the window.
    gui::Point screen = p;
    gui::ClientToScreen(m_hWnd, &screen);
    // At once: the pointer's next moves and its release belong to the drag.
    gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                     gui::MakeLParam(screen.x, screen.y));
}

void DlgLogin::OnLButtonUp(gui::Point p) {
    const Area pressed = m_pressed;
    // The press is cleared and the capture released before Act, which can open a message box or
    // close the dialog.
    m_pressed = Area::kNone;
    if (gui::GetCapture() == m_hWnd) gui::ReleaseCapture();
    // A click counts only when it is released on the area where it was pressed; moving off first
    // takes it back.
    if (pressed == Area::kNone || AreaAt(p) != pressed) return;
    Act(pressed);
    // Act may have ended the dialog, so the repaint is asked for only while it is showing.
    if (m_hShowing) InvalidateCheckBoxes();
}

void DlgLogin::Act(Area area) {
    switch (area) {
        case Area::kRegister: OpenLink(Text(u"LoLoginDlg.register.url")); return;
        case Area::kForgetPwd: OpenLink(Text(u"LoLoginDlg.forgetpwd.url")); return;
        case Area::kHowSet: OpenProxyHelp(); return;
        case Area::kClose: CloseOperation(); return;
        case Area::kLogin:
            // The button does nothing during the lock-out. While an attempt runs, OnLogin treats
            // the click as a cancel.
            if (CurrentCountdown() == 0) OnLogin();
            return;
        case Area::kNetToggle:
            if (!m_bLogging) OnNetSeting();
            return;
        case Area::kRemember:
            if (m_bLogging) return;
            m_bRememberPwd = !m_bRememberPwd;
            // Automatic login is not left on without the remembered password, so a click here
            // switches it off. The other box keeps the same rule by switching remembering on.
            if (m_bAutoLogin) m_bAutoLogin = false;
            return;
        case Area::kAutoLogin:
            if (m_bLogging) return;
            m_bAutoLogin = !m_bAutoLogin;
            if (m_bAutoLogin) m_bRememberPwd = true;
            return;
        case Area::kLink:
            OpenLink(Text(m_bAccountExpired ? u"LoginDlg.statictext.alarm.err.applayForAccountExtentUrl"
                                            : u"LoginDlg.statictext.alarm.err.changepasswordUrl"));
            return;
        case Area::kNone: return;
    }
}

void DlgLogin::InvalidateCheckBoxes() {
    // Covers both boxes as OnPaint draws them, at 127 and just left of 281, from 180 down.
    const gui::Rect area{112, 170, 330, 200};
    gui::InvalidateRect(m_hWnd, &area, false);
}

void DlgLogin::OpenProxyHelp() {
    StdString id, version;
    if (!m_pGlobal->GetHelpInfomation(id, version)) {
        Log::Write(Log::kError, kPaintSource, __LINE__, "DlgLogin: read HelpInfomation failed");
        return;
    }
    // Both values go into a query string, so they are escaped first. Each appears twice in the
    // path, once for the page and once for its table of contents.
    const StdString lib = EscapeText(id), v = EscapeText(version);
    StdString path(u"/kpg.cgi?fe=1&lib=");
    path.Append(lib).Append(u"&v=").Append(v).Append(u"&tocLib=").Append(lib).Append(u"&tocV=").Append(v);
    path.Append(u"&id=").Append(Text(u"LoginDlg.how.set.url"));
    m_pGlobal->OpenServerPage(path);
}

// The texts can come from the downloaded public-interface file: only web
// addresses are opened.
void DlgLogin::OpenLink(const StdString& url) {
    if (!IsWebAddress(url)) {
        Log::Write(Log::kWarning, kPaintSource, __LINE__, "DlgLogin: the link [%s] is no web address, not opened",
                   WideToUtf8(url).c_str());
        return;
    }
    ShellHandle::GetInstance()->OpenUrl(url);
}
