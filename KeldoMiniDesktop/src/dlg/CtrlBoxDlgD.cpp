/*
 * Runs the borderless box window that shows a page manager's items as tiles. DialogProc binds the
 * window to its object, Dispatch takes slide frames and scene dumps for itself, and WindowProc
 * spreads the other messages over the mouse, menu, size and page handlers. Tiles are walked
 * through WalkPageTiles, so drawing, sliding and the scene dump agree on which tile has which
 * cell. The box keeps plain pointers to the hovered and current item, which ForgetGoneItems must
 * check against the list before they are used. InitBox has to come before the window is created.
 */
#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"

#include <chrono>
#include <cstdlib>
#include <map>

#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"
#include "KeldoMiniDesktop/src/dlg/DesktopAddShortDlgD.h"
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/dlg/SceneWriter.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DropTarget.h"
#include "platform/gui/Font.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/Menu.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Resources.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCtrlBoxSource = "src/dlg/CtrlBoxDlgD";
// Dialog 102 in dialog units, and its font.
constexpr int kBoxWidthUnits = 195;
constexpr int kBoxHeightUnits = 270;
const char16_t* const kBoxFace = u"微软雅黑";
constexpr int kBoxPointSize = 9;
constexpr uint64_t kToolId = 1;
constexpr int kTipMaxWidth = 260;
constexpr int kSlideFrames = 20;
// What they ask of the shell.
constexpr uint64_t kShellPluginManager = 2236;
constexpr uint64_t kShellCheckUpgrade = 2226;
constexpr uint32_t kMsgItemsChanged = 4030;

// Holds the clock a test has set. An empty function, the initial state, makes GetTick use the
// steady clock.
std::function<uint32_t()>& TestTick() {
    static std::function<uint32_t()> tick;
    return tick;
}

// The boxes of this thread by window: the modal loop hands each message to
// its own box's PreTranslateMessage.
thread_local std::map<gui::WindowHandle, CCtrlBoxDlgD*> t_boxes;

std::string Narrow(const StdString& text) {
    return SysText(text);
}

// The rectangle of a cell's part.
gui::Rect MaskRect(const CellRect& c) {
    return gui::Rect::FromXYWH(c.x + g_nMaskPad - 10, c.y + g_nMaskPad - 11, g_nCellWidth, g_nCellHeight);
}
// Centres the text below the icon: in a cell 100 wide, a text 80 wide starts (100 - 80) / 2 = 10
// pixels in.
gui::Rect TextRect(const CellRect& c) {
    return gui::Rect::FromXYWH(c.x + (g_nCellWidth - g_nTextWidth) / 2, c.y + g_nTextTop, g_nTextWidth, g_nTextHeight);
}

}  // namespace

// ---- the class, the template and the process-wide rules ----

bool CCtrlBoxDlgD::RegisterWindowClass() {
    // Copies the stock dialog class and changes only its name, so the window keeps the dialog
    // behaviour that DialogProc builds on. Must have run before DoModal or Create, whose template
    // names this class.
    gui::WindowClass cls;
    if (!gui::GetClassInfo(gui::kDialogClassName, &cls)) return false;
    cls.name = kClassName;
    return gui::RegisterClass(cls) != gui::RegisterResult::kInvalid;
}

gui::DialogTemplate CCtrlBoxDlgD::DialogTemplate(const StdString& title) {
    gui::DialogTemplate t;
    // No caption: the window manager draws no frame, the box paints itself.
    t.style = gui::WS_POPUP | gui::DS_SETFONT;
    t.cx = kBoxWidthUnits;
    t.cy = kBoxHeightUnits;
    t.className = kClassName;
    t.title = title;
    t.pointSize = kBoxPointSize;
    t.faceName = kBoxFace;
    return t;
}

// The value is cut to 32 bits and wraps after about 49.7 days, so two ticks may only be compared
// by their unsigned difference, as OnItemClick does.
uint32_t CCtrlBoxDlgD::GetTick() {
    if (TestTick()) return TestTick()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void CCtrlBoxDlgD::SetTickForTests(std::function<uint32_t()> tick) {
    TestTick() = std::move(tick);
}

// The slash added to the folder keeps a sibling from matching: with the folder /tmp, the program
// /tmp/box is inside, but /tmpfiles/box is not. Both paths are brought to the same long form with
// forward slashes first. An empty folder matches nothing, since otherwise a lone slash would match
// every absolute path.
bool CCtrlBoxDlgD::IsRunFromFolder(const std::string& programPath, const std::string& tempFolder) {
    if (tempFolder.empty()) return false;
    const std::string program = GetLongPath(HFile::ToSlashPath(programPath));
    const std::string folder = HFile::AppendSlash(GetLongPath(HFile::ToSlashPath(tempFolder)));
    return StrStartsWithIgnoreCase(program, folder);
}

bool CCtrlBoxDlgD::IsRunFromTempFolder() {
    return IsRunFromFolder(plat::GetProgramPath(), HFile::GetTempDir());
}

void CCtrlBoxDlgD::SetRoundRegion8(gui::WindowHandle window) {
    gui::Rect r;
    if (!gui::GetWindowRect(window, &r)) return;
    gui::Region region = gui::CreateRoundRectRgn(0, 0, r.Width(), r.Height(), 8, 8);
    gui::SetWindowRgn(window, &region, true);
}

// The window rectangle serves only for its size; the outline starts at 0, 0, so the canvas must
// draw in window coordinates.
void CCtrlBoxDlgD::DrawRoundBorder(gui::WindowHandle window, gui::Canvas& g) {
    gui::Rect wr;
    if (!gui::GetWindowRect(window, &wr)) return;
    const float left = 0, top = 0;
    const float right = static_cast<float>(wr.Width()), bottom = static_cast<float>(wr.Height());
    gui::GraphicsPath path;
    path.AddArc(right - 24, top, 26, 26, 270, 90);
    path.AddArc(right - 24, bottom - 24, 23, 23, 0, 90);
    path.AddArc(left, bottom - 24, 25, 25, 90, 90);
    path.AddArc(left, top, 14, 14, 180, 90);
    path.CloseFigure();
    const gui::Color black = gui::MakeArgb(255, 0, 0, 0);
    g.DrawPath(path, 1, black);
    g.DrawRectangle(gui::RectF(left, top, right - 2, bottom - 2), 1, black);
}

// ---- life ----

CCtrlBoxDlgD::CCtrlBoxDlgD(gui::WindowHandle parent) : m_hParent(parent) {}

// The order matters. The map entry goes first, so no message loop finds this object any more. Then
// the window's back pointer is cleared, so the messages that DestroyWindow sends find no object in
// DialogProc and are not handed to a half-destroyed one. The menus go last, when no window uses
// them.
CCtrlBoxDlgD::~CCtrlBoxDlgD() {
    if (m_hWnd) t_boxes.erase(m_hWnd);
    if (m_tooltip && gui::IsWindow(m_tooltip)) gui::DestroyWindow(m_tooltip);
    if (m_hWnd && gui::IsWindow(m_hWnd)) {
        // The window may outlive nothing of this object.
        gui::SetWindowLongPtr(m_hWnd, gui::DWLP_USER, 0);
        gui::DestroyWindow(m_hWnd);
    }
    DestroyMenus();
}

// Runs its own message loop until EndModal sets the flag or the window disappears. Returns -1 when
// the window cannot be created, else the result last given to EndModal. The flag is cleared before
// the window is created, so an EndModal called during OnInitDialog still ends the loop at once.
int64_t CCtrlBoxDlgD::DoModal(const StdString& title) {
    m_bModal = true;
    m_bEndModal = false;
    const gui::WindowHandle hwnd = gui::CreateDialogParam(gui::GetProgramInstance(), DialogTemplate(title),
                                                          m_hParent, &CCtrlBoxDlgD::DialogProc,
                                                          static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    if (!hwnd) return -1;
    gui::Msg msg;
    while (!m_bEndModal && gui::IsWindow(hwnd)) {
        if (!gui::GetMessage(&msg)) {
            // The quit message was meant for the whole thread. It is posted again with its exit
            // code, so that the loop around this one ends too.
            gui::PostQuitMessage(static_cast<int>(static_cast<int64_t>(msg.wParam)));
            break;
        }
        // The message may belong to another box of this thread, so the box is looked up for each
        // message rather than taken to be this one. Messages for child windows find no box and are
        // dispatched as usual.
        auto it = t_boxes.find(msg.hwnd);
        CCtrlBoxDlgD* box = it != t_boxes.end() ? it->second : nullptr;
        if (box && box->PreTranslateMessage(msg)) continue;
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
    if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
    m_bModal = false;
    return m_nModalResult;
}

// Returns at once and leaves the messages to the caller's loop. That loop has to call
// PreTranslateMessage itself if tips and the swallowed keys are to work as under DoModal.
bool CCtrlBoxDlgD::Create(const StdString& title) {
    const gui::WindowHandle hwnd = gui::CreateDialogParam(gui::GetProgramInstance(), DialogTemplate(title),
                                                          m_hParent, &CCtrlBoxDlgD::DialogProc,
                                                          static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    return hwnd != 0;
}

// A modal box only sets the flag here and DoModal destroys the window after its loop; a modeless
// box has no such loop, so its window is destroyed on the spot.
void CCtrlBoxDlgD::EndModal(int64_t result) {
    m_nModalResult = result;
    m_bEndModal = true;
    if (!m_bModal && m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
    // The loop may wait for a message: one makes it look again.
    if (m_bModal && m_hWnd) gui::PostMessage(m_hWnd, gui::WM_NULL, 0, 0);
}

// The object arrives as the parameter of WM_INITDIALOG and is stored in the window for later
// messages. Messages sent before that, or after the destructor has cleared the pointer, find null
// and get the default handling.
int64_t CCtrlBoxDlgD::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) {
        gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
        auto* self = reinterpret_cast<CCtrlBoxDlgD*>(static_cast<intptr_t>(lParam));
        if (!self) return 0;
        self->m_hWnd = hwnd;
        t_boxes[hwnd] = self;
        return self->OnInitDialog() ? 1 : 0;
    }
    auto* self = reinterpret_cast<CCtrlBoxDlgD*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!self) return 0;
    bool handled = false;
    const int64_t result = self->Dispatch(message, wParam, lParam, &handled);
    // Done after Dispatch, so a handler of this last message still sees a valid m_hWnd. Afterwards
    // the destructor finds 0 and does not destroy the window again.
    if (message == gui::WM_NCDESTROY) {
        t_boxes.erase(hwnd);
        self->m_hWnd = 0;
    }
    if (!handled) return 0;
    // A dialog procedure's own return value only says whether the message was handled; the real
    // result travels in DWLP_MSGRESULT.
    gui::SetWindowLongPtr(hwnd, gui::DWLP_MSGRESULT, result);
    return 1;
}

// Comes before WindowProc, so during a slide the ordinary painting, which would show the resting
// page, does not run. A paint then only copies the frame that DrawSlideFrame left on the memory
// canvas.
int64_t CCtrlBoxDlgD::Dispatch(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) {
    if (message == gui::WM_PAINT && m_bSliding) {
        // A frame of the page slide, painted on the memory surface.
        gui::PaintStruct ps;
        if (gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps)) {
            if (m_memCanvas) {
                std::unique_ptr<gui::Image> frame = m_memCanvas->Snapshot();
                const gui::RectF part(m_rcSlideFrame);
                if (frame) g->DrawImage(*frame, part, part, gui::ImageWrap::kClamp);
            }
        }
        // Called even when BeginPaint gave no canvas, so each begun paint is also ended.
        gui::EndPaint(m_hWnd, &ps);
        *handled = true;
        return 0;
    }
    if (message == kDumpSceneMessage) {
        *handled = true;
        return WriteSceneDump() ? 1 : 0;
    }
    return WindowProc(message, wParam, lParam, handled);
}

// ---- the messages of the box ----

int64_t CCtrlBoxDlgD::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) {
    *handled = true;
    // Worked out for every message, but it means a position only for those that carry client
    // coordinates in lParam; the other cases must not use it.
    const gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_PAINT: {
            // The subclasses paint; the base only validates.
            gui::PaintStruct ps;
            gui::BeginPaint(m_hWnd, &ps);
            gui::EndPaint(m_hWnd, &ps);
            return 0;
        }
        case gui::WM_ERASEBKGND:
        case gui::WM_HELP:
            // For WM_ERASEBKGND the 1 says that the background is dealt with, so the system does
            // not fill it first and the box does not flicker.
            return 1;
        case gui::WM_DROPFILES:
            // A box that takes no drops lets them go.
            if (!gui::IsMessageFromOtherProgram()) gui::DragFinish(wParam);
            return 0;
        case gui::WM_MEASUREITEM:
        case gui::WM_DRAWITEM:
            if (OnMenuOwnerMessage(message, lParam)) return 1;
            *handled = false;
            return 0;
        case gui::WM_LBUTTONDOWN:
            if (IgnoresMouse()) return 0;
            // Remembers where the press began, with its item, cell and page. OnMouseMove starts a
            // drag only once the pointer has left this point, so a plain click stays a click.
            m_ptPress = point;
            m_bButtonDown = true;
            m_pCurItem = ItemAt(point, &m_nPressOrdinal);
            m_nPressPage = m_pPageMgr ? m_pPageMgr->m_nCurPage : -1;
            return 0;
        case gui::WM_MOUSEMOVE:
            if (IgnoresMouse()) return 0;
            OnMouseMove(wParam, point);
            return 0;
        case gui::WM_LBUTTONUP:
            if (IgnoresMouse()) return 0;
            OnBoxLButtonUp();
            return 0;
        case gui::WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case gui::WM_SETCURSOR:
            if (OnSetCursor(lParam)) return 1;
            *handled = false;
            return 0;
        case gui::WM_SIZE:
            OnSize();
            return 0;
        case gui::WM_RBUTTONUP:
            if (IgnoresMouse()) return 0;
            // Kept because the menu command arrives later: OnOpenItem clicks at this point, not
            // where the mouse is by then.
            m_ptMenu = point;
            OnRButtonUp(wParam, point);
            return 0;
        case kMsgDragBegin:
            OnDragBegin(wParam, lParam);
            return m_nDragAnswer;
        case kMsgDragEnd:
            OnDragEnd(wParam, lParam);
            return 0;
        case kMsgAddShortcut:
            Log::Write(Log::kInfo, kCtrlBoxSource, __LINE__, "CCtrlBoxDlgD, add shortcut of mode %d asked",
                       static_cast<int>(wParam));
            AddItem(static_cast<int>(wParam), StdString());
            return 0;
        case gui::WM_COMMAND:
            switch (gui::LoWord(wParam)) {
                case kCmdAddFolder: OnAddFolderShortcut(); return 0;
                case kCmdAddFile: OnAddFileShortcut(); return 0;
                case kCmdAddUrl: OnAddUrlShortcut(); return 0;
                case kCmdOpen: OnOpenItem(); return 0;
                case kCmdDelete: OnDeleteItem(); return 0;
                case kCmdPrevPage: OnMoveToPrevPage(); return 0;
                case kCmdNextPage: OnMoveToNextPage(); return 0;
                case kCmdEdit: OnEditItem(); return 0;
                case kCmdMoveTo: OnMoveToCatalog(); return 0;
                // These two commands belong to the shell. They are posted to its window, so the
                // box does not wait for the answer.
                case kCmdPluginManager:
                    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), gui::WM_COMMAND, kShellPluginManager, 0);
                    return 0;
                case kCmdCheckUpgrade:
                    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), gui::WM_COMMAND, kShellCheckUpgrade, 0);
                    return 0;
                default: break;
            }
            *handled = false;
            return 0;
        default:
            *handled = false;
            return 0;
    }
}

bool CCtrlBoxDlgD::PreTranslateMessage(const gui::Msg& msg) {
    // A press hides the tip and keeps it away while the button drags the
    // window (it would stay behind where the window was).
    const bool mouse = msg.message == gui::WM_MOUSEMOVE || msg.message == gui::WM_LBUTTONDOWN ||
                       msg.message == gui::WM_RBUTTONDOWN || msg.message == gui::WM_MBUTTONDOWN;
    // SendMessage returns only after the tooltip has read the message, so the pointer to it stays
    // valid; posting it would leave a dangling pointer.
    if (mouse && m_tooltip && msg.hwnd == m_hWnd)
        gui::SendMessage(m_tooltip, gui::TTM_RELAYEVENT, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&msg)));
    // Cancel, Enter and Escape would end a dialog: the box keeps running.
    if (msg.message == gui::WM_KEYDOWN &&
        (msg.wParam == 3 || msg.wParam == gui::VK_RETURN || msg.wParam == gui::VK_ESCAPE))
        return true;
    return false;
}

// ---- creation ----

bool CCtrlBoxDlgD::OnInitDialog() {
    // 1.
    m_bTempRun = IsRunFromTempFolder();
    // 2. Files dropped from a file manager.
    gui::DragAcceptFiles(m_hWnd, true);
    // Without WS_EX_APPWINDOW the window is not forced to have a taskbar button of its own.
    const int64_t ex = gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE);
    gui::SetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE, ex & ~static_cast<int64_t>(gui::WS_EX_APPWINDOW));
    // An empty rectangle keeps the size of the template. The move can bring a WM_SIZE while
    // m_bInitialized is still false, in which case OnSize leaves out the background and the
    // layout, whose parts do not exist yet.
    if (!m_rcWindow.IsEmpty())
        gui::MoveWindow(m_hWnd, m_rcWindow.left, m_rcWindow.top, m_rcWindow.Width(), m_rcWindow.Height(), false);
    // 3.
    MeasureTipFont();
    // 4.
    CreateTooltip();
    // 5.
    CreateMenus();
    m_hCurHand = gui::LoadCursor(gui::IDC_HAND);
    m_hCurArrow = gui::LoadCursor(gui::IDC_ARROW);
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    m_memCanvas = std::make_unique<gui::Canvas>(std::max(1, client.Width()), std::max(1, client.Height()));
    m_pAddDlg = std::make_unique<DesktopADDDlg>(m_hWnd);
    m_pAddShortDlg = std::make_unique<DesktopAddShortDlgD>(m_hWnd);
    m_pDotFont = HfontUtils::CreateUiFont();
    // The pictures must be loaded before UpdatePageBar, which takes its measures from them and
    // does nothing without them.
    LoadPageBarImages();
    UpdatePageBar();
    // 6.
    LoadBackground();
    // 7.
    m_bInitialized = true;
    return true;
}

// The tip area is the text height plus 73, so a text 15 high gives 88. UpdateTooltip uses the two
// measures for the area around the pointer in which a tip stays valid.
void CCtrlBoxDlgD::MeasureTipFont() {
    std::unique_ptr<gui::Font> font = gui::CreateFontIndirect(HfontUtils::GetUiLogFont(12));
    const gui::Canvas& measure = gui::MeasuringCanvas();
    const int h = static_cast<int>(measure.MeasureText(u"XXX", *font).height);
    m_nTipWidth = 76;
    m_nTipHeight = h + 73;
}

// Registers a single tool for the whole box, with no text and no area. UpdateTooltip later gives
// it both for the tile under the mouse, so no tool per tile has to be kept in step with the list.
void CCtrlBoxDlgD::CreateTooltip() {
    m_tooltip = gui::CreateWindowEx(gui::WS_EX_TOPMOST, StdString(gui::TOOLTIPS_CLASS), StdString(),
                                    gui::WS_POPUP | gui::TTS_ALWAYSTIP | gui::TTS_NOPREFIX, 0, 0, 0, 0, m_hWnd,
                                    nullptr, nullptr);
    if (!m_tooltip) return;
    gui::ToolInfo ti;
    ti.hwnd = m_hWnd;
    ti.id = kToolId;
    ti.text = u"";
    gui::SendMessage(m_tooltip, gui::TTM_ADDTOOLW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    // Besides limiting the width, this message lets a tooltip break its text into several lines.
    gui::SendMessage(m_tooltip, gui::TTM_SETMAXTIPWIDTH, 0, kTipMaxWidth);
    gui::SendMessage(m_tooltip, gui::TTM_ACTIVATE, 1, 0);
}

// A picture that cannot be loaded stays null. DrawPicture then skips it, but without the bar, the
// enabled back arrow or the default dot UpdatePageBar makes no layout at all.
void CCtrlBoxDlgD::LoadPageBarImages() {
    const std::string folder = HFile::AppendSlash(Narrow(m_strInstallDir)) + Narrow(m_strImgDir) + "/";
    auto load = [&](const char* name) { return gui::Image::FromFileOrNull(folder + name); };
    m_pPageBkg = load("pageBkg.png");
    m_pPrevEnable = load("pagePrevEnable.png");
    m_pNextEnable = load("pageNextEnable.png");
    m_pPrevDisable = load("pagePrevDisable.png");
    m_pNextDisable = load("pageNextDisable.png");
    m_pPageDefault = load("page_default.png");
    m_pPageCurrent = load("page_current.png");
}

// When neither the skin's picture nor the default can be loaded, the background shown so far is
// kept.
void CCtrlBoxDlgD::LoadBackground() {
    const std::unique_ptr<gui::Image> picture =
        DlgUtils::LoadSkinPicture(SkinConfigD::GetInstance()->GetBoxBackground(),
                                  HFile::AppendSlash(Narrow(m_strInstallDir)) + "plugins/desktop/img/bg.jpg");
    if (picture) DrawBackgroundImage(*picture);
}

// The surface has the size of the screen and is copied one to one later. In a client area 600 high
// a picture 400 high starts at 200, while one 800 high starts at -200 and loses its top. The place
// depends on the client height, so OnSize has to call this again.
void CCtrlBoxDlgD::DrawBackgroundImage(const gui::Image& picture) {
    m_bkgImage.reset();
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    const int width = std::max(1, gui::GetSystemMetrics(gui::SM_CXSCREEN));
    const int height = std::max(1, gui::GetSystemMetrics(gui::SM_CYSCREEN));
    gui::Canvas surface(width, height);
    // Bottom-aligned on the client area, at its natural size.
    surface.DrawImage(picture, 0, static_cast<float>(client.Height() - picture.Height()));
    m_bkgImage = surface.Snapshot();
}

void CCtrlBoxDlgD::ReloadBackground() {
    LoadBackground();
    if (m_pAddDlg) m_pAddDlg->ReloadSkin();
    if (m_pAddShortDlg) m_pAddShortDlg->ReloadSkin();
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, true);
}

// ---- the virtual operations ----

void CCtrlBoxDlgD::InitBox(const StdString& installDir, const gui::Rect& rect) {
    // Both values are read by OnInitDialog, the folder for the pictures and the rectangle for the
    // first position, so they must be set before Create or DoModal.
    m_strInstallDir = installDir;
    m_rcWindow = rect;
}

void CCtrlBoxDlgD::DrawBackground(gui::Canvas& g) {
    if (!m_bkgImage) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    const gui::RectF part(0, 0, static_cast<float>(client.Width()), static_cast<float>(client.Height()));
    g.DrawImage(*m_bkgImage, part, part, gui::ImageWrap::kClamp);
}

// Stores a plain pointer and takes no ownership: the manager must outlive its use here or be
// replaced by another or by null.
void CCtrlBoxDlgD::SetPageMgr(CPageMgrBaseD* pageMgr) {
    m_pPageMgr = pageMgr;
}

void CCtrlBoxDlgD::SetOwnerInfo(BoxOwnerInfo*) {}

// Returns true only when a catalog was opened; a started shortcut gives false as well. While a
// tile is being dragged a click does nothing.
bool CCtrlBoxDlgD::OnItemClick(const gui::Point& point) {
    int ordinal = -1;
    CBaseItemD* item = ItemAt(point, &ordinal);
    // 1.
    if (!m_pPageMgr || !item || m_drag.item) return false;
    // 2.
    if (AsCatalog(item)) {
        OpenCatalog(item, ordinal);
        return true;
    }
    // 3. Every click restarts the interval, also one that does nothing.
    const uint32_t now = GetTick();
    // The unsigned difference stays right across the wrap of the tick: from 4294967290 to 10 it
    // gives 16. A steady run of fast clicks never acts a second time, because each one moves the
    // start of the interval.
    const bool acts = static_cast<uint32_t>(now - m_dwLastClick) > kClickIntervalMs;
    m_dwLastClick = now;
    if (!acts) return false;
    if (dynamic_cast<CCommonItemD*>(item)) {
        m_pCurItem = item;
        OpenShortcut(item);
    } else if (IsAddTile(item)) {
        ShowAddShortcutPopup(m_rcWindow);
    }
    return false;
}

// Visits the tiles of the current page with cell numbers that start at 1. Null entries and add
// tiles in the middle of the list use up no number, and the walk ends at the first number that has
// no cell. The visitor must not add or remove items, since the iterator runs over the live list.
template <class Visit>
void CCtrlBoxDlgD::WalkPageTiles(Visit visit) {
    if (!m_pPageMgr) return;
    int ordinal = 1;
    for (auto it = m_pPageMgr->PageBegin(); it != m_pPageMgr->ListEnd(); ++it) {
        CBaseItemD* item = it->get();
        if (!item) continue;
        // An add tile stands in a cell only as the last entry.
        if (IsAddTile(item) && std::next(it) != m_pPageMgr->ListEnd()) continue;
        CellRect cell;
        if (!m_pPageMgr->GetCellRect(ordinal, &cell)) break;
        visit(item, ordinal, cell);
        ++ordinal;
    }
}

// Gives -1 for an item that is not on the current page, even if the list holds it.
int CCtrlBoxDlgD::OrdinalOnPage(const CBaseItemD* item) {
    int found = -1;
    WalkPageTiles([&](CBaseItemD* tile, int ordinal, const CellRect&) {
        if (tile == item) found = ordinal;
    });
    return found;
}

// The dragged tile keeps its number in the walk, so its cell stays empty and the others do not
// move up. It is drawn last, to lie above them.
void CCtrlBoxDlgD::DrawItems(gui::Canvas& g) {
    WalkPageTiles([&](CBaseItemD* item, int, const CellRect& cell) {
        // The dragged tile follows the mouse instead.
        if (item == m_drag.item) return;
        const gui::Rect cellRect = gui::Rect::FromXYWH(cell.x, cell.y, cell.width, cell.height);
        item->Draw(g, MaskRect(cell), CBaseItemD::GetIconRect(cellRect), TextRect(cell));
    });
    if (m_drag.item) DrawDragImage(g);
}

void CCtrlBoxDlgD::SaveItems() {}

void CCtrlBoxDlgD::OpenCatalog(CBaseItemD*, int) {}

void CCtrlBoxDlgD::DrawTitleBar(gui::Canvas&) {}

void CCtrlBoxDlgD::DrawTabBar(gui::Canvas&) {}

void CCtrlBoxDlgD::DrawBottomBar(gui::Canvas&) {}

int CCtrlBoxDlgD::GetTopMargin() {
    return 0;
}

int CCtrlBoxDlgD::GetBottomMargin() {
    return 0;
}

// Goes through OnItemClick, so opening from the menu obeys the same interval as a click.
void CCtrlBoxDlgD::OnOpenItem() {
    OnItemClick(m_ptMenu);
}

void CCtrlBoxDlgD::OnDeleteItem() {
    ForgetGoneItems();
    CBaseItemD* item = m_pCurItem;
    if (!item || !m_pPageMgr) return;
    ResourceD* resource = ResourceD::GetInstance();
    CCatalogItemD* catalog = AsCatalog(item);
    // Only a catalog with more than one child brings up the question. The children can include an
    // add tile, so a catalog with nothing else in it goes without asking.
    if (catalog && catalog->m_lstChildren.size() > 1) {
        const int answer = plat::GetDesktopDialog().ShowMessage(
            resource->GetString(u"DesktopDlg.msgbox.title.name"), resource->GetString(u"DesktopDlg.msgbox.delete.catalog"),
            plat::kMbOkCancel | plat::kMbIconQuestion, plat::kInfinite);
        if (answer != plat::kIdOk) return;
        // The question's wait took messages: the catalog may be gone.
        ForgetGoneItems();
        if (m_pCurItem != item) return;
    }
    // Done while the item still exists: the removal below may delete it, and then its hover flag
    // could no longer be written.
    if (m_pHoverItem) m_pHoverItem->m_bHover = false;
    m_pHoverItem = nullptr;
    if (auto* pm = dynamic_cast<CPageAppMgrD*>(m_pPageMgr)) {
        pm->RemoveItemById(item->m_nId);
        pm->Repaginate();
    }
    // Comes after Repaginate, because the number of dots follows from the new page count.
    UpdatePageBar();
    m_pPageMgr->BuildCatalogList();
    m_vecCatalogs = m_pPageMgr->GetCatalogList();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    plat::PostMessage(resource->GetMainWnd(), kMsgItemsChanged, 0, 0);
    m_pCurItem = nullptr;
}

// ---- sizes and pages ----

void CCtrlBoxDlgD::OnSize() {
    // Round corners over the whole window.
    gui::Rect wr;
    if (gui::GetWindowRect(m_hWnd, &wr)) {
        const gui::Region region = gui::CreateRoundRectRgn(0, 0, wr.Width(), wr.Height(), 12, 12);
        gui::SetWindowRgn(m_hWnd, &region, true);
    }
    // Taken before the layout changes, so that the tile now first on the page can be found again
    // when a page holds another number of cells.
    const int first = FirstVisibleOrdinal();
    if (m_bInitialized) {
        m_rcWindow = wr;
        LoadBackground();
        RelayoutPages();
        gui::Rect client;
        gui::GetClientRect(m_hWnd, &client);
        m_memCanvas = std::make_unique<gui::Canvas>(std::max(1, client.Width()), std::max(1, client.Height()));
    }
    if (!m_pPageMgr) return;
    const int cells = m_pPageMgr->CellCount();
    if (cells > 0 && first != 0) {
        // Turns a position in the list into a page: position 13 is on page (13 - 1) / 12 + 1 = 2
        // with 12 cells, and on page 12 / 6 + 1 = 3 with 6. A negative position leads to page 1,
        // and 0, when no tile was found, leaves the page alone.
        const int page = first > 0 ? (first - 1) / cells + 1 : 1;
        if (page >= 1 && page <= m_pPageMgr->m_nPageCount) m_pPageMgr->m_nCurPage = page;
        UpdatePageBar();
    }
}

// Each step needs the one before: the cells are laid out in the page rectangle, the pages follow
// from the cells, and the page bar from the pages.
void CCtrlBoxDlgD::RelayoutPages() {
    if (m_pPageMgr) {
        gui::Rect client;
        gui::GetClientRect(m_hWnd, &client);
        m_pPageMgr->SetPageRect(client);
        m_pPageMgr->LayoutCells();
        m_pPageMgr->Repaginate();
    }
    UpdatePageBar();
}

// Skips the same entries as WalkPageTiles, so the result belongs to the tile really drawn first.
// Gives 0 for an empty list or a page without a drawable tile.
int CCtrlBoxDlgD::FirstVisibleOrdinal() {
    if (!m_pPageMgr || m_pPageMgr->ListBegin() == m_pPageMgr->ListEnd()) return 0;
    for (auto it = m_pPageMgr->PageBegin(); it != m_pPageMgr->ListEnd(); ++it) {
        if (!*it) continue;
        if (IsAddTile(it->get()) && std::next(it) != m_pPageMgr->ListEnd()) continue;
        return m_pPageMgr->GetItemPosition((*it)->m_nId);
    }
    return 0;
}

void CCtrlBoxDlgD::OnIconModeChanged() {
    if (m_pMenuIconMode) m_pMenuIconMode->SetTextKey(IconModeEntryKey());
    RelayoutPages();
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, false);
}

// Sets the places of the bar, the arrows and the dots, which drawing, clicks and the cursor then
// share; it must run after each change of the window size or page count. Below two pages the dot
// count becomes 0, which switches the bar off for all of them.
void CCtrlBoxDlgD::UpdatePageBar() {
    if (!m_pPageBkg || !m_pPrevEnable || !m_pPageDefault || !m_pPageMgr) return;
    const int pages = m_pPageMgr->m_nPageCount;
    if (pages < 2) {
        m_nDotCount = 0;
        return;
    }
    const int w = m_rcWindow.Width(), h = m_rcWindow.Height();
    // The bar is centred: in a window 300 wide, a picture 120 wide starts at 150 - 60 = 90, and
    // the back arrow 12 further in at 102.
    const int bx = w / 2 - m_pPageBkg->Width() / 2;
    const int by = w >= 388 ? h - 48 : h - 78;
    m_rcPageBkg = gui::Rect::FromXYWH(bx, by, m_pPageBkg->Width(), m_pPageBkg->Height());
    const int aw = m_pPrevEnable->Width(), ah = m_pPrevEnable->Height();
    m_rcPrev = gui::Rect::FromXYWH(bx + 12, by + 8, aw, ah);
    m_rcNext = gui::Rect::FromXYWH(m_rcPageBkg.right - 12 - aw, by + 8, aw, ah);
    m_nDotCount = pages == 2 ? 2 : 3;
    const int dw = m_pPageDefault->Width(), dh = m_pPageDefault->Height();
    // Two dots sit on both sides of the middle of the window. Three start just right of the back
    // arrow, whose place is kept even when three pages show no arrows.
    int x = pages == 2 ? w / 2 - dw : m_rcPrev.right + 6;
    m_vecDotRects.clear();
    for (int i = 0; i < m_nDotCount; ++i, x += dw) m_vecDotRects.push_back(gui::Rect::FromXYWH(x, by + 5, dw, dh));
}

// Keeps the current page in the middle where it can. With 3 dots and 5 pages, page 3 starts the
// row at 2; page 5 would run past the end, so the row starts at 5 - 3 + 1 = 3; page 1 would start
// at 0 and is raised to 1.
int CCtrlBoxDlgD::FirstDotPage() const {
    if (!m_pPageMgr) return 1;
    const int n = m_nDotCount, m = n / 2, count = m_pPageMgr->m_nPageCount, current = m_pPageMgr->m_nCurPage;
    const int first = current + m > count ? count - n + 1 : current - m;
    return std::max(1, first);
}

// Pages start at 1, so 0 can mean that the dot has not been painted yet; OnPageBarClick then works
// the page out itself.
int CCtrlBoxDlgD::DotPage(int dot) const {
    auto it = m_mapDotPage.find(dot);
    return it == m_mapDotPage.end() ? 0 : it->second;
}

// A picture that failed to load or an empty rectangle draws nothing, so callers pass what they
// have without checking it.
void CCtrlBoxDlgD::DrawPicture(gui::Canvas& g, const gui::Image* picture, const gui::Rect& rect, float opacity) {
    if (!picture || rect.IsEmpty()) return;
    if (opacity >= 1.0f)
        g.DrawImage(*picture, gui::RectF(rect));
    else
        g.DrawImage(*picture, gui::RectF(rect), opacity, gui::ImageColors::kAsStored);
}

void CCtrlBoxDlgD::DrawPageBar(gui::Canvas& g) {
    if (!m_pPageMgr || m_pPageMgr->m_nPageCount < 2 || m_nDotCount == 0) return;
    const int pages = m_pPageMgr->m_nPageCount, current = m_pPageMgr->m_nCurPage;
    DrawPicture(g, m_pPageBkg.get(), m_rcPageBkg);
    // Up to three pages each have a dot of their own, so arrows appear only from four pages on.
    // The click and cursor code must use the same limit.
    if (pages >= 4) {
        DrawPicture(g, current == 1 ? m_pPrevDisable.get() : m_pPrevEnable.get(), m_rcPrev);
        DrawPicture(g, current == pages ? m_pNextDisable.get() : m_pNextEnable.get(), m_rcNext);
    }
    // Filled anew at each paint, so a click goes to the page whose number the dot really shows.
    m_mapDotPage.clear();
    const int first = FirstDotPage();
    gui::TextFormat centred;
    centred.horizontal = gui::TextAlign::kCenter;
    centred.vertical = gui::TextAlign::kCenter;
    centred.noWrap = true;
    for (int i = 0; i < m_nDotCount && i < static_cast<int>(m_vecDotRects.size()); ++i) {
        const int page = first + i;
        m_mapDotPage[i] = page;
        const bool isCurrent = page == current;
        DrawPicture(g, isCurrent ? m_pPageCurrent.get() : m_pPageDefault.get(), m_vecDotRects[i]);
        StdString number;
        number.Format(u"%d", page);
        if (m_pDotFont)
            g.DrawText(number, *m_pDotFont,
                       isCurrent ? gui::MakeArgb(255, 36, 72, 120) : gui::MakeArgb(255, 255, 255, 255),
                       gui::RectF(m_vecDotRects[i]), centred);
    }
}

// Tells whether the click hit the bar, not whether the page changed. The back arrow on page 1 asks
// for page 0, which SlideToPage refuses, but the click still counts as used.
bool CCtrlBoxDlgD::OnPageBarClick(const gui::Point& point) {
    if (!m_pPageMgr || m_pPageMgr->m_nPageCount < 2 || m_nDotCount == 0) return false;
    for (int i = 0; i < m_nDotCount && i < static_cast<int>(m_vecDotRects.size()); ++i) {
        if (!m_vecDotRects[i].Contains(point)) continue;
        const int page = DotPage(i) ? DotPage(i) : FirstDotPage() + i;
        GoToPage(page);
        return true;
    }
    if (m_pPageMgr->m_nPageCount > 3) {
        if (m_rcPrev.Contains(point)) {
            GoToPage(m_pPageMgr->m_nCurPage - 1);
            return true;
        }
        if (m_rcNext.Contains(point)) {
            GoToPage(m_pPageMgr->m_nCurPage + 1);
            return true;
        }
    }
    return false;
}

void CCtrlBoxDlgD::GoToPage(int page) {
    SlideToPage(page);
}

// Paints a whole frame on the memory canvas: background, page bar and both pages side by side. The
// canvas must exist, which SlideToPage sees to.
void CCtrlBoxDlgD::DrawSlideFrame(int shift, int oldPage, int newPage, bool forward) {
    gui::Canvas& g = *m_memCanvas;
    g.Clear(0);
    const int width = m_rcWindow.Width();
    DrawBackground(g);
    DrawPageBar(g);
    auto drawPage = [&](int page, int offset) {
        // WalkPageTiles takes the page from the manager, so the page number is switched for the
        // walk and then put back.
        const int saved = m_pPageMgr->m_nCurPage;
        m_pPageMgr->m_nCurPage = page;
        WalkPageTiles([&](CBaseItemD* item, int, const CellRect& c) {
            CellRect cell = c;
            // The tile acted on has no cell of its own during a slide.
            if (item == m_pCurItem) cell = m_pPageMgr->CellRectAt(gui::Point{0, 0});
            cell.x += offset;
            if (cell.x < 0 || cell.x > width) return;
            const gui::Rect cellRect = gui::Rect::FromXYWH(cell.x, cell.y, cell.width, cell.height);
            // Each tile is clipped to its shifted cell, so long texts or marks do not spill over a
            // neighbour while both move.
            g.SetClip(gui::RectF(cellRect));
            item->Draw(g, MaskRect(cell), CBaseItemD::GetIconRect(cellRect), TextRect(cell));
            g.ResetClip();
        });
        m_pPageMgr->m_nCurPage = saved;
    };
    drawPage(oldPage, shift);
    // The new page is one window width away from the old one. Forward, with a width of 400 and a
    // shift of -100, the old page is at -100 and the new one at 300; backward, a shift of 100 puts
    // the new one at -300.
    drawPage(newPage, forward ? shift + width : shift - width);
}

void CCtrlBoxDlgD::SlideToPage(int page) {
    if (!m_pPageMgr) return;
    const int current = m_pPageMgr->m_nCurPage;
    // Refuses pages out of range, so callers may ask for the page before the first or after the
    // last without checking.
    if (page < 1 || page > m_pPageMgr->m_nPageCount || page == current) return;
    SetArrowCursor();
    const int width = m_rcWindow.Width(), height = m_rcWindow.Height();
    const bool forward = page > current;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    if (!m_memCanvas || m_memCanvas->Width() != client.Width() || m_memCanvas->Height() != client.Height())
        m_memCanvas = std::make_unique<gui::Canvas>(std::max(1, client.Width()), std::max(1, client.Height()));
    // Leaves out the title and bottom bars and a thin edge, so these parts of the window stay
    // still during the slide.
    m_rcSlideFrame = gui::Rect{2, GetTopMargin() + 1, width - 2, height - GetBottomMargin() - 6};
    m_bSliding = true;
    // The division drops the remainder: a width of 390 gives steps of 19 and a last shift of 380.
    // The full repaint after the loop puts the tiles exactly in place.
    const int step = width / kSlideFrames;
    for (int frame = 1; frame <= kSlideFrames; ++frame) {
        const int shift = forward ? -frame * step : frame * step;
        DrawSlideFrame(shift, current, page, forward);
        // No delay between frames: each is shown as soon as it is drawn.
        gui::InvalidateRect(m_hWnd, &m_rcSlideFrame, false);
        // Paints at once. The loop handles no messages, so with the invalidation alone none of the
        // frames would appear before the slide was over.
        gui::UpdateWindow(m_hWnd);
    }
    // Cleared before the last repaint, so that one takes the ordinary painting again; the page
    // number changes only now because every frame needed the old one.
    m_bSliding = false;
    m_pPageMgr->m_nCurPage = page;
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    gui::UpdateWindow(m_hWnd);
}

// ---- hover, cursor, tooltip ----

CBaseItemD* CCtrlBoxDlgD::ItemAt(const gui::Point& point, int* ordinal) {
    // Set first, so the caller reads -1 whenever no item is returned, also for a hit on an empty
    // cell.
    if (ordinal) *ordinal = -1;
    int cell = 0;
    if (!m_pPageMgr || !m_pPageMgr->HitTest(point, &cell)) return nullptr;
    CBaseItemD* item = m_pPageMgr->GetItemAt(cell);
    if (item && ordinal) *ordinal = cell;
    return item;
}

// Compares addresses only and never looks into the item, so it may be asked about a pointer whose
// item is already deleted.
bool CCtrlBoxDlgD::HoldsItem(const CBaseItemD* item) {
    if (!item || !m_pPageMgr) return false;
    for (auto it = m_pPageMgr->ListBegin(); it != m_pPageMgr->ListEnd(); ++it)
        if (it->get() == item) return true;
    return false;
}

// Must run before m_pHoverItem or m_pCurItem is used in a handler, since the list can change
// between two messages and leave them dangling.
void CCtrlBoxDlgD::ForgetGoneItems() {
    if (!HoldsItem(m_pHoverItem)) m_pHoverItem = nullptr;
    if (!HoldsItem(m_pCurItem)) m_pCurItem = nullptr;
}

void CCtrlBoxDlgD::OnMouseMove(uint64_t flags, const gui::Point& point) {
    m_ptMouse = point;
    ForgetGoneItems();
    // The button flag of the message is tested along with m_bButtonDown, because a release outside
    // the window may never have reached the box.
    if (point != m_ptPress && m_bButtonDown && (flags & gui::MK_LBUTTON)) {
        BeginDragIfPressed(point);
        TrackDrag(point);
    } else {
        CBaseItemD* over = ItemAt(point);
        if (over != m_pHoverItem) {
            if (m_pHoverItem) m_pHoverItem->m_bHover = false;
            m_pHoverItem = over;
            if (over) over->m_bHover = true;
        }
        // Off the tiles the tool gets an empty area, so no tip comes up there with the text of the
        // last tile.
        if (!over && m_tooltip) {
            gui::ToolInfo ti;
            ti.hwnd = m_hWnd;
            ti.id = kToolId;
            gui::SendMessage(m_tooltip, gui::TTM_NEWTOOLRECTW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
        }
    }
    gui::InvalidateRect(m_hWnd, nullptr, false);
    // The request for WM_MOUSELEAVE is used up once it is delivered, so it is made again on each
    // move; otherwise the last tile could stay highlighted.
    gui::TrackMouseEventInfo track;
    track.flags = gui::TME_LEAVE;
    track.hwnd = m_hWnd;
    gui::TrackMouseEvent(track);
}

void CCtrlBoxDlgD::OnMouseLeave() {
    ForgetGoneItems();
    if (m_pHoverItem) m_pHoverItem->m_bHover = false;
    m_pHoverItem = nullptr;
    m_ptMouse = gui::Point{0, 0};
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void CCtrlBoxDlgD::SetHandCursor() {
    if (m_hCurHand) gui::SetCursor(m_hCurHand);
}

void CCtrlBoxDlgD::SetArrowCursor() {
    if (m_hCurArrow) gui::SetCursor(m_hCurArrow);
}

bool CCtrlBoxDlgD::OnSetCursor(int64_t lParam) {
    // The hit code is a signed 16-bit value: -1 must not turn into 65535.
    const int64_t hit = static_cast<int16_t>(gui::LoWord(static_cast<uint64_t>(lParam)));
    // These codes are the sizing borders. Returning false leaves the message unhandled, so the
    // default handling can show the sizing arrows.
    if (hit >= gui::HTLEFT && hit <= gui::HTBOTTOMRIGHT) return false;
    gui::Point point;
    // WM_SETCURSOR carries no position, so the pointer is asked for and converted to client
    // coordinates.
    if (!gui::GetCursorPos(&point)) return false;
    gui::ScreenToClient(m_hWnd, &point);
    if (ItemAt(point)) {
        SetHandCursor();
        UpdateTooltip(point);
        return true;
    }
    if (m_pPageMgr && m_pPageMgr->m_nPageCount >= 4 && (m_rcPrev.Contains(point) || m_rcNext.Contains(point))) {
        SetHandCursor();
        return true;
    }
    for (int i = 0; i < m_nDotCount && i < static_cast<int>(m_vecDotRects.size()); ++i) {
        if (m_vecDotRects[i].Contains(point)) {
            SetHandCursor();
            return true;
        }
    }
    return false;
}

void CCtrlBoxDlgD::UpdateTooltip(const gui::Point& client) {
    // A tip already on screen is left alone; changing its text or area on every mouse move would
    // make it flicker.
    if (!m_tooltip || gui::IsWindowVisible(m_tooltip)) return;
    CBaseItemD* item = ItemAt(client);
    if (!item) return;
    const StdString text = item->GetTipText();
    if (text.IsEmpty()) return;
    gui::ToolInfo ti;
    ti.hwnd = m_hWnd;
    ti.id = kToolId;
    ti.text = text.CStr();
    // The area starts at the pointer: at 100, 50 with the measures 76 and 88 it reaches to 176,
    // 138.
    ti.rect = gui::Rect{client.x, client.y, client.x + m_nTipWidth, client.y + m_nTipHeight};
    gui::SendMessage(m_tooltip, gui::TTM_UPDATETIPTEXTW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    gui::SendMessage(m_tooltip, gui::TTM_NEWTOOLRECTW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
}

// ---- opening ----

void CCtrlBoxDlgD::OpenShortcut(CBaseItemD* item) {
    if (!item) return;
    // The stored kind is trusted only for web items; otherwise it is worked out again from the
    // link and written back. Signs of a web address come first, so a link ending in report.cgi
    // counts as web even if such a file exists. Files are tried before folders.
    if (item->m_nTargetKind != CBaseItemD::kTargetWeb) {
        const StdString link = item->GetLink();
        if (link.Find(u"http:") >= 0 || link.Find(u"https:") >= 0 || link.Find(u".cgi") >= 0 ||
            (link.IsEmpty() && !item->GetUrl().IsEmpty())) {
            item->m_nTargetKind = CBaseItemD::kTargetWeb;
        } else {
            const std::string path = SysText(link);
            if (HFile::IsFileExist(path)) {
                item->m_nTargetKind = CBaseItemD::kTargetFile;
            } else if (HFile::IsDirExist(path)) {
                item->m_nTargetKind = CBaseItemD::kTargetFolder;
            } else {
                ResourceD* resource = ResourceD::GetInstance();
                const int answer = plat::GetDesktopDialog().ShowMessage(
                    resource->GetString(u"DesktopDlg.msgbox.title.name"),
                    resource->FormatString(u"DesktopDlg.hint.deleteInvalid.name", item->m_strTitle),
                    plat::kMbYesNo | plat::kMbIconQuestion, plat::kInfinite);
                if (answer == plat::kIdYes) {
                    // OnDeleteItem works on m_pCurItem and first checks that the list still holds
                    // it, which covers a list that changed while the question was open.
                    m_pCurItem = item;
                    OnDeleteItem();
                }
                // A target that is not there is not opened, whatever the answer was.
                return;
            }
        }
    }
    gui::Point cursor;
    gui::GetCursorPos(&cursor);
    item->Open(cursor.x, cursor.y);
}

// Puts the popup's corner 180 left of and 80 above the centre: a rectangle from 100 to 500 gives
// 300 - 180 = 120. The mouse capture is released first, as the popup would otherwise get no mouse
// input.
void CCtrlBoxDlgD::ShowAddShortcutPopup(const gui::Rect& rect) {
    const gui::Point at{(rect.left + rect.right) / 2 - 180, (rect.top + rect.bottom) / 2 - 80};
    gui::ReleaseCapture();
    if (!m_pAddShortDlg) return;
    // DoModal returns only when the popup is closed, so the flag is set exactly while CloseModals
    // has something to cancel.
    m_bAddShortOpen = true;
    m_pAddShortDlg->DoModal(at);
    m_bAddShortOpen = false;
}

void CCtrlBoxDlgD::CloseModals() {
    if (m_pAddDlg && m_bAddDlgOpen) m_pAddDlg->EndDialog(gui::IDCANCEL);
    if (m_pAddShortDlg && m_bAddShortOpen) m_pAddShortDlg->Cancel();
    m_bAddDlgOpen = false;
    m_bAddShortOpen = false;
}

// ---- the scene ----

void CCtrlBoxDlgD::DumpBoxScene(SceneWriter& scene) {
    gui::Rect wr;
    gui::GetWindowRect(m_hWnd, &wr);
    scene.Line("box")
        .Field("rect", wr)
        .Flag("visible", gui::IsWindowVisible(m_hWnd))
        .Flag("enabled", gui::IsWindowEnabled(m_hWnd))
        .Field("page", m_pPageMgr ? m_pPageMgr->m_nCurPage : 0)
        .Field("pages", m_pPageMgr ? m_pPageMgr->m_nPageCount : 0)
        .Field("cells", m_pPageMgr ? m_pPageMgr->CellCount() : 0)
        .Field("paints", static_cast<int>(m_nPaintCount));
    // Uses the same walk as DrawItems, so cell numbers and rectangles are those of the painted
    // page; a tile being dragged is listed too, although DrawItems leaves its cell empty.
    WalkPageTiles([&](CBaseItemD* item, int ordinal, const CellRect& cell) {
        const StdString badge = CBaseItemD::BadgeText(item->m_nNewCount);
        scene.Line("tile")
            .Field("cell", ordinal)
            .Field("id", item->m_nId)
            .Field("rect", gui::Rect::FromXYWH(cell.x, cell.y, cell.width, cell.height))
            .Flag("hover", item->m_bHover)
            .Text("title", item->m_strTitle)
            .Text("badge", badge)
            .Text("tip", item->GetTipText());
    });
    if (m_pPageMgr && m_pPageMgr->m_nPageCount >= 2 && m_nDotCount > 0) {
        scene.Line("pagebar").Field("rect", m_rcPageBkg).Field("dots", m_nDotCount);
        // Worked out anew rather than read from m_mapDotPage, which is empty until the bar has
        // been painted.
        const int first = FirstDotPage();
        for (int i = 0; i < m_nDotCount && i < static_cast<int>(m_vecDotRects.size()); ++i)
            scene.Line("dot")
                .Field("index", i)
                .Field("page", first + i)
                .Flag("current", first + i == m_pPageMgr->m_nCurPage)
                .Field("rect", m_vecDotRects[i]);
        if (m_pPageMgr->m_nPageCount >= 4) {
            scene.Line("arrow").Text("name", std::string("prev")).Field("rect", m_rcPrev)
                .Flag("enabled", m_pPageMgr->m_nCurPage > 1);
            scene.Line("arrow").Text("name", std::string("next")).Field("rect", m_rcNext)
                .Flag("enabled", m_pPageMgr->m_nCurPage < m_pPageMgr->m_nPageCount);
        }
    }
    if (m_tooltip && gui::IsWindowVisible(m_tooltip)) {
        gui::Rect tip;
        gui::GetWindowRect(m_tooltip, &tip);
        scene.Line("tooltip").Field("rect", tip).Text("text", gui::GetWindowText(m_tooltip));
    }
    if (m_drag.item)
        scene.Line("drag")
            .Field("id", m_drag.item->m_nId)
            .Field("grabx", m_drag.grabX)
            .Field("graby", m_drag.grabY)
            .Field("pressed", m_nPressOrdinal)
            .Field("presspage", m_nPressPage)
            .Flag("capture", gui::GetCapture() == m_hWnd);
    DumpMenuScene(scene);
    DumpAddDialogScene(scene);
}

std::string CCtrlBoxDlgD::DumpScene() {
    SceneWriter scene;
    DumpBoxScene(scene);
    return scene.Str() + "\n";
}

bool CCtrlBoxDlgD::WriteSceneDump() {
    const char* dir = getenv(kDumpDirVariable);
    // Without the environment variable, or with an empty one, no file is written and the message
    // is answered with 0. The window handle in the file name keeps the dumps of several boxes
    // apart.
    if (!dir || !*dir || !m_hWnd) return false;
    return WriteFileAtomic(HFile::AppendSlash(dir) + std::to_string(m_hWnd) + ".scene", DumpScene());
}
