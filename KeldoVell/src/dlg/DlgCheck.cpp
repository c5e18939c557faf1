/*
 * Runs a small modal window that shows a check in progress as a text with growing dots, then its
 * outcome with a confirm button. ShowModal runs the dialog, whose procedure finds the object
 * through g_pDlgCheck; OnInitDialog loads pictures, places the parts and starts the animation
 * thread. That thread writes the next text under m_textLock and posts a redraw, so painting stays
 * with the window's thread. SetState switches the picture the same way. m_clockLock guards the
 * animation's stop flag and its manual steps. Close stops the thread, tells the owner and ends the
 * dialog.
 */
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
    // GetShownText has an answer even before the first animation step.
    m_strShownText = Text(u"upgrade.check.stc.text");
}

DlgCheck::~DlgCheck() {
    // The thread must be joined before its members go; destroying a joinable std::thread ends the
    // process.
    StopAnimation();
    // Another object may have run ShowModal since, so the pointer is cleared only while it still
    // names this one.
    if (g_pDlgCheck == this) g_pDlgCheck = nullptr;
}

StdString DlgCheck::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

gui::DialogTemplate DlgCheck::Template() {
    gui::DialogTemplate t;
    // Frameless; the background picture gives its size.
    t.style = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN | gui::DS_CENTER | gui::DS_SETFONT;
    // In dialog units, and only a start size: Place resizes the window to the background picture
    // in pixels. Without the pictures this size stays.
    t.cx = 120;
    t.cy = 60;
    t.faceName = kCheckFace;
    t.pointSize = 9;
    return t;
}

// Blocks until the dialog ends. The object can be shown again: each run starts at kChecking, so a
// state set before the call is lost. The parent is passed as 0, so m_hOwner is not disabled
// meanwhile; it just receives the message from Close.
int64_t DlgCheck::ShowModal() {
    // Must precede DialogBoxParam, because WM_INITDIALOG arrives inside that call and DialogProc
    // ignores messages while the pointer is null.
    g_pDlgCheck = this;
    m_nState = kChecking;
    gui::DialogTemplate t = Template();
    t.title = Text(u"tray.hint");
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), t, 0, &DialogProc, 0);
    // Does nothing after Close, which has joined the thread already; it covers a dialog that ended
    // another way.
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
    // An outcome stays until the user confirms it.
    if (m_hWnd && m_nState == kChecking) gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

// Reached from the close button, the confirm button, WM_CLOSE and WM_DESTROY. The exchange lets
// just the first call of a showing through, so the WM_DESTROY that follows EndDialog does not tell
// the owner a second time. OnInitDialog clears the flag for the next showing.
void DlgCheck::Close() {
    if (m_bClosed.exchange(true)) return;
    StopAnimation();
    // Sent, not posted: the owner has handled the message before the dialog is ended.
    gui::SendMessage(m_hOwner, WM_VELL_UPDATE_CHECK_DONE, 0, 0);
    if (m_hWnd) gui::EndDialog(m_hWnd, gui::IDCANCEL);
}

// May come from another thread. The state is stored before the redraw is posted, so the paint that
// follows sees it. Without a window only the value is kept. The animation thread is left running;
// its text is just not drawn in an outcome state.
void DlgCheck::SetState(int state) {
    m_nState = state;
    if (const gui::WindowHandle hwnd = m_hWnd) gui::PostMessage(hwnd, kCheckRedraw, 0, 0);
}

bool DlgCheck::IsResultState() const {
    // One read for both comparisons, as another thread may change the state between two.
    const int state = m_nState;
    return state == kNoUpdate || state == kSeedError;
}

std::vector<StdString> DlgCheck::GetPaintedTexts() const {
    std::lock_guard<std::mutex> g(m_textLock);
    return m_paintedTexts;
}

uint64_t DlgCheck::GetConfirmPaints() const {
    std::lock_guard<std::mutex> g(m_textLock);
    return m_nConfirmPaints;
}

// Keeps the order of changes, not the number of paints: painting a, a, b, a leaves a, b, a in the
// list.
void DlgCheck::RecordPaint(const StdString& text) {
    std::lock_guard<std::mutex> g(m_textLock);
    // Repaints of one text (a hover, an expose) count once.
    if (m_paintedTexts.empty() || m_paintedTexts.back() != text) m_paintedTexts.push_back(text);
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
    // True from StartAnimation until StopAnimation has joined the thread.
    return m_animation.joinable();
}

// Switching the mode wakes the waiting thread, which moves on by one text and then waits by the
// new clock.
void DlgCheck::UseManualClock(bool manual) {
    std::lock_guard<std::mutex> g(m_clockLock);
    m_bManualClock = manual;
    m_clockChanged.notify_all();
}

// Steps are counted rather than signalled, so in manual mode three quick calls give three texts
// even if the thread was not waiting at the time.
void DlgCheck::StepClock() {
    std::lock_guard<std::mutex> g(m_clockLock);
    ++m_nStepsGiven;
    m_clockChanged.notify_all();
}

// --- the animation ---

void DlgCheck::StartAnimation() {
    // Assigning to a std::thread that is still joinable would end the process, so an earlier run
    // is joined first.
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
        // Set under the lock the waits use; otherwise the flag could change between the thread's
        // test and its sleep, and the wake-up would be lost until the next timeout or step.
        std::lock_guard<std::mutex> g(m_clockLock);
        m_bStop = true;
        m_clockChanged.notify_all();
    }
    // Joined after the lock is released, because the thread needs m_clockLock to leave its wait.
    // It posts its redraws instead of sending them, so it does not wait for the window's thread,
    // which is blocked here.
    m_animation.join();
}

// Thread body. A round starts with the bare text, adds one dot per step up to kDotsPerRound and
// returns to the bare text, so it has kDotsPerRound + 1 texts. The window handle and base text are
// copied once at the start; DialogProc and OnInitDialog set both before the thread exists.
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
        // Steps given before this run do not count for it.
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
            // Uses up one step per pass; further steps let the next waits through at once. A
            // wake-up by a mode change uses none.
            if (m_nStepsGiven > stepsUsed) ++stepsUsed;
        } else {
            // The predicate ends the pause early for a stop or a change to the manual clock, so
            // closing does not have to wait out kStepMs.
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
        // Under the Win32 rule, 0 here keeps the system from setting the default focus;
        // OnInitDialog brings the window forward itself.
        return 0;
    }
    // Drops messages that arrive before WM_INITDIALOG has stored the handle, and those of a
    // different window.
    if (hwnd != self->m_hWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

void DlgCheck::OnInitDialog() {
    using namespace gui;
    m_bClosed = false;
    // Gives the frameless popup its own taskbar button.
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    m_pGlobal->SetWindowIcon(m_hWnd);
    // The last window may have closed with the pointer over a button; without the reset the new
    // one would open with it highlighted.
    m_bCloseHover = false;
    m_bConfirmHover = false;
    // A new window has the template's title until its first paint.
    m_strShownTitle = StdString();
    LoadPictures();
    Place();
    Rect client;
    GetClientRect(m_hWnd, &client);
    // By the Win32 rule a region leaves out its right and bottom edges, hence the + 1 to keep the
    // last column and row.
    const Region round = CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, 5, 5);
    SetWindowRgn(m_hWnd, &round, true);
    {
        std::lock_guard<std::mutex> g(m_textLock);
        m_strBaseText = Text(u"upgrade.check.stc.text");
    }
    // Needs m_hWnd and m_strBaseText, which the thread copies when it starts.
    StartAnimation();
    // Topmost for a moment lifts the window above the others; the second call takes that away
    // again, so it can be covered later.
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(m_hWnd);
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Pictures, fonts and formats are kept between showings. Only those still null are loaded, so a
// picture that failed is tried again at the next showing.
void DlgCheck::LoadPictures() {
    const struct {
        std::unique_ptr<gui::Image>* image;
        uint32_t id;
    } pictures[] = {{&m_imgBackground, kBackground},   {&m_imgTitle, kTitleBar},         {&m_imgBody, kBody},
                    {&m_imgClose, kCloseButton},       {&m_imgCloseHot, kCloseButtonHot}, {&m_imgConfirm, kConfirmButton},
                    {&m_imgConfirmHot, kConfirmButtonHot}};
    for (const auto& p : pictures) {
        if (*p.image) continue;
        *p.image = ImageUtils::LoadResImage(u"PNG", m_pGlobal->GetInstanceHandle(), p.id, false);
    }
    if (!m_fontTitle) m_fontTitle = CreateGdiFont(0, -14, kCheckFace);
    for (std::unique_ptr<gui::Font>* font : {&m_fontBody, &m_fontReason, &m_fontSuggestion, &m_fontButton})
        if (!*font) *font = CreateGdiFont(0, -12, kCheckFace);
    if (!m_bFormatsMade) {
        m_fmtNear.noWrap = true;
        m_fmtNear.vertical = gui::TextAlign::kCenter;
        m_fmtCenter.horizontal = gui::TextAlign::kCenter;
        m_fmtCenter.vertical = gui::TextAlign::kCenter;
        m_fmtCenter.noWrap = true;
        m_bFormatsMade = true;
    }
}

// Derives the hit and drawing rectangles from the picture sizes. With a 300 by 150 background and
// a 60 by 24 confirm picture, the confirm button starts at x 300 - 10 - 60 = 230 and y 150 - 10 -
// 24 = 116, 10 pixels from the right and bottom edges.
void DlgCheck::Place() {
    // Without its pictures the window keeps its size and nothing is placed.
    if (!m_imgBackground || !m_imgTitle || !m_imgClose || !m_imgConfirm) return;
    const int bw = m_imgBackground->Width(), bh = m_imgBackground->Height();
    gui::SetWindowPos(m_hWnd, 0, 0, 0, bw, bh, gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    m_rcTitle = gui::Rect{1, 1, bw - 1, m_imgTitle->Height() - 1};
    m_rcClose = gui::Rect::FromXYWH(bw - 10 - m_imgClose->Width(), 15, m_imgClose->Width(), m_imgClose->Height());
    m_rcBody = gui::Rect{1, m_imgTitle->Height(), bw - 1, bh - 1};
    m_rcConfirm = gui::Rect::FromXYWH(bw - 10 - m_imgConfirm->Width(), bh - 10 - m_imgConfirm->Height(),
                                      m_imgConfirm->Width(), m_imgConfirm->Height());
}

int64_t DlgCheck::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_ERASEBKGND:
            // A dialog procedure's return value only says the message was handled; the real result
            // goes through DWLP_MSGRESULT. Claiming the erase as done avoids flicker, since Paint
            // covers the whole client area.
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        case gui::WM_PAINT: Paint(); return 1;
        case kCheckRedraw: gui::InvalidateRect(m_hWnd, nullptr, false); return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(p, wParam); return 1;
        // A quick second click is a press as well.
        case gui::WM_LBUTTONDOWN:
        case gui::WM_LBUTTONDBLCLK: OnLButtonDown(p); return 1;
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
    // 1.
    if (m_imgBackground) buffer.DrawImage(*m_imgBackground, 0, 0);
    // One state for the whole picture: another thread may set it meanwhile.
    const int state = m_nState;
    DrawTitle(buffer, state);
    DrawCloseButton(buffer);
    DrawBody(buffer, state);
    DrawFrame(buffer, client.Width(), client.Height());
    if (state == kNoUpdate || state == kSeedError) DrawConfirmButton(buffer);
    // The window gets the finished picture in one draw, so the separate layers are not seen being
    // built up.
    if (std::unique_ptr<gui::Image> picture = buffer.Snapshot()) target->DrawImage(*picture, 0, 0);
    gui::EndPaint(m_hWnd, &ps);
}

void DlgCheck::DrawTitle(gui::Canvas& canvas, int state) {
    if (!m_imgTitle || !m_imgBackground || !m_imgClose) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "title immage ,close immage or background immage is not exisit");
        return;
    }
    canvas.DrawImage(*m_imgTitle, 0, 0);
    const StdString title =
        Text(state == kSeedError ? u"upgrade.download.hint.seed.error.title" : u"upgrade.check.dlg.title");
    const gui::RectF layout(static_cast<float>(m_rcTitle.left + 14), static_cast<float>(m_rcTitle.top),
                            static_cast<float>(m_rcTitle.Width() - 14), static_cast<float>(m_rcTitle.Height()));
    if (m_fontTitle) canvas.DrawText(title, *m_fontTitle, gui::MakeArgb(255, 255, 255, 255), layout, m_fmtNear);
    // Paint runs at every animation step, so the window's own title is set only when it differs.
    if (title != m_strShownTitle) {
        m_strShownTitle = title;
        gui::SetWindowText(m_hWnd, title);
    }
}

void DlgCheck::DrawCloseButton(gui::Canvas& canvas) {
    if (!m_imgClose || !m_imgCloseHot) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "close button is null");
        return;
    }
    canvas.DrawImage(m_bCloseHover ? *m_imgCloseHot : *m_imgClose, static_cast<float>(m_rcClose.left),
                     static_cast<float>(m_rcClose.top));
}

void DlgCheck::DrawBody(gui::Canvas& canvas, int state) {
    if (!m_imgBody || !m_imgBackground || !m_imgClose || !m_imgConfirm) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "body immage or confirm button immage is not exist");
        return;
    }
    if (!m_fontBody || !m_fontReason || !m_fontSuggestion) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "use a null font to drawbody.");
        return;
    }
    if (!m_bFormatsMade) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "use a null format to drawbody.");
        return;
    }
    canvas.DrawImage(*m_imgBody, gui::RectF(m_rcBody));
    const float left = static_cast<float>(m_rcBody.left + 14);
    const float width = static_cast<float>(m_rcBody.Width() - 14);
    // The text stands in the part above the confirm button.
    const float top = static_cast<float>(m_rcBody.top);
    // Stops at the confirm button's top even while the button is not drawn, so the text does not
    // jump when the outcome appears.
    const float height = static_cast<float>(m_rcConfirm.top > m_rcBody.top ? m_rcConfirm.top - m_rcBody.top
                                                                            : m_rcBody.Height());
    switch (state) {
        case kChecking: {
            const StdString text = GetShownText();
            canvas.DrawText(text, *m_fontBody, kTextColor, gui::RectF(left, top, width, height), m_fmtNear);
            RecordPaint(text);
            break;
        }
        case kNoUpdate: {
            const StdString text = Text(u"upgrade.hint.no.need.update");
            // A text wider than the body starts further left.
            const float needed = canvas.MeasureText(text, *m_fontBody).width;
            // With the body from 1 to 299, left is 15 and width 284. A text of 290 starts at 15 -
            // 6 = 9 and has exactly 290 up to the right edge; one of 310 would start at -11 and is
            // held at 1.
            const float x = needed > width ? std::max(static_cast<float>(m_rcBody.left), left - (needed - width))
                                           : left;
            canvas.DrawText(text, *m_fontBody, kTextColor,
                            gui::RectF(x, top, static_cast<float>(m_rcBody.right) - x, height), m_fmtNear);
            RecordPaint(text);
            break;
        }
        // The error outcome: reason in the upper half, suggestion in the lower, recorded as one
        // entry joined by a line break.
        default: {
            const StdString reason = Text(u"upgrade.download.hint.reason") + Text(u"upgrade.download.hint.net.error.reason");
            const StdString suggestion =
                Text(u"upgrade.download.hint.suggestion") + Text(u"upgrade.download.hint.net.error.suggestion");
            canvas.DrawText(reason, *m_fontReason, kReasonColor, gui::RectF(left, top, width, height / 2), m_fmtNear);
            canvas.DrawText(suggestion, *m_fontSuggestion, kTextColor, gui::RectF(left, top + height / 2, width, height / 2),
                            m_fmtNear);
            RecordPaint(reason + u"\n" + suggestion);
            break;
        }
    }
}

void DlgCheck::DrawFrame(gui::Canvas& canvas, int width, int height) const {
    // Four quarter arcs of 3 % of the width and height, inside the client
    // area less 2 pixels.
    const float w = static_cast<float>(width - 2), h = static_cast<float>(height - 2);
    // Whole-number division: 300 by 150 gives arcs 9 wide and 4 high, and a side under 34 pixels
    // gives 0. The path joins one arc to the next with straight lines.
    const float aw = static_cast<float>(width * 3 / 100), ah = static_cast<float>(height * 3 / 100);
    gui::GraphicsPath frame;
    frame.AddArc(0, 0, aw, ah, 180, 90);
    frame.AddArc(w - aw, 0, aw, ah, 270, 90);
    frame.AddArc(w - aw, h - ah, aw, ah, 0, 90);
    frame.AddArc(0, h - ah, aw, ah, 90, 90);
    frame.CloseFigure();
    canvas.DrawPath(frame, 1, kFrameColor);
}

void DlgCheck::DrawConfirmButton(gui::Canvas& canvas) {
    if (!m_imgConfirm || !m_imgConfirmHot) {
        Log::Write(Log::kError, kCheckSource, __LINE__, "confirm button is null.");
        return;
    }
    canvas.DrawImage(m_bConfirmHover ? *m_imgConfirmHot : *m_imgConfirm, static_cast<float>(m_rcConfirm.left),
                     static_cast<float>(m_rcConfirm.top));
    if (m_fontButton)
        canvas.DrawText(Text(u"tray.main.btn.ok"), *m_fontButton, kButtonTextColor, gui::RectF(m_rcConfirm), m_fmtCenter);
    // Counts every drawing of the button, repaints included, unlike RecordPaint.
    std::lock_guard<std::mutex> g(m_textLock);
    ++m_nConfirmPaints;
}

void DlgCheck::OnMouseMove(gui::Point p, uint64_t keys) {
    // A move message without a change of place must not turn a plain press into a drag.
    if (p.x == m_ptDown.x && p.y == m_ptDown.y) return;
    if (keys & gui::MK_LBUTTON) {
        gui::Rect client;
        gui::GetClientRect(m_hWnd, &client);
        if (client.Contains(m_ptDown) && !m_rcClose.Contains(m_ptDown)) {
            // From the press on, so the window follows the whole way.
            gui::Point screen = m_ptDown;
            // Cleared before the drag starts: later moves with the button held then fail the
            // client test, so one press starts one drag.
            m_ptDown = gui::Point{-1, -1};
            gui::ClientToScreen(m_hWnd, &screen);
            // At once: the pointer's next moves and its release belong to the drag.
            gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                             gui::MakeLParam(screen.x, screen.y));
        }
        return;
    }
    const bool closeHover = m_rcClose.Contains(p);
    const bool confirmHover = m_rcConfirm.Contains(p);
    if (closeHover != m_bCloseHover) {
        m_bCloseHover = closeHover;
        gui::InvalidateRect(m_hWnd, &m_rcClose, false);
    }
    if (confirmHover != m_bConfirmHover) {
        m_bConfirmHover = confirmHover;
        // The hover flag is kept during the check too, but the button is drawn only with an
        // outcome, so there is nothing to repaint before.
        if (IsResultState()) gui::InvalidateRect(m_hWnd, &m_rcConfirm, false);
    }
}

void DlgCheck::OnLButtonDown(gui::Point p) {
    m_ptDown = p;
    // A press on a button keeps the release for the window.
    if (m_rcClose.Contains(p) || m_rcConfirm.Contains(p)) gui::SetCapture(m_hWnd);
}

void DlgCheck::OnLButtonUp(gui::Point p) {
    if (gui::GetCapture() == m_hWnd) gui::ReleaseCapture();
    const gui::Point down = m_ptDown;
    // Forgotten before Close can run, so the next release needs a press of its own.
    m_ptDown = gui::Point{-1, -1};
    // A click counts where it began and ended on one button; the confirm
    // button only once the check has its outcome.
    if (m_rcClose.Contains(p) && m_rcClose.Contains(down)) {
        Close();
    } else if (IsResultState() && m_rcConfirm.Contains(p) && m_rcConfirm.Contains(down)) {
        Close();
    }
}
