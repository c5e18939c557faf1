/*
 * Sets up the login window and steers its messages. ShowModal publishes the object in g_pLogin and
 * runs a modal dialog built from an in-memory template; DialogProc finds the object there and
 * hands each message of the current window to OnMessage, which passes the work on to the login,
 * account, painting and closing methods. The template gives only rough sizes: OnInitDialog loads
 * the pictures, takes the window size from them, fills and places the controls, then shows the
 * window. Its order matters, since layout needs the pictures, link widths need the texts and font,
 * and the automatic-login thread needs the accounts. One object can serve several showings in
 * turn, so the state of a showing is reset at each start.
 */
#include "KeldoVell/src/dlg/DlgLogin.h"

#include <algorithm>

#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dlg/KeldoNetworkPromptDlg.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/Resources.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Resources.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kInitSource[] = "src/dlg/DlgLogin.cpp";
const char16_t kLabelFace[] = u"微软雅黑";

// The one login object of the process, for the dialog procedure.
std::atomic<DlgLogin*> g_pLogin{nullptr};

// The pictures of the program (the login's built-in ones).
enum : uint32_t {
    kResLogin = 187,
    kResLoginProxy = 186,
    kResClose = 164,
    kResButton = 162,
    kResButtonBusy = 189,
    kResButtonHover = 201,
    kResNetClosed = 166,
    kResNetOpen = 190,
    kResCheckOn = 197,
    kResCheckOff = 198,
    kResMsgIcon = 171,
    kResWait = 112,
};

// The window measures and draws every picture it has: a missing one is
// there, empty.
std::unique_ptr<gui::Image> OrEmpty(std::unique_ptr<gui::Image> image) {
    return image ? std::move(image) : std::make_unique<gui::Image>();
}

std::unique_ptr<gui::Image> LoginResourcePicture(gui::ModuleInstance module, uint32_t id, bool premultiply) {
    return OrEmpty(ImageUtils::LoadResImage(u"PNG", module, id, premultiply));
}

// The skin's picture of the item when its file is there, else the program's.
std::unique_ptr<gui::Image> LoginSkinPicture(const char* item, gui::ModuleInstance module, uint32_t id, bool premultiply) {
    return OrEmpty(ImageUtils::LoadSkinOrResImage(SkinXmlDao::GetInstance()->GetItemName(item), u"PNG", module, id,
                                                  premultiply));
}

gui::Color LoginSkinTextColor() {
    return SkinXmlDao::ToGuiColor(SkinXmlDao::GetInstance()->GetColor());
}

// The 10 by 10 size at the origin is only a placeholder; PlaceControls later moves the controls to
// their pixel positions.
gui::DialogItemTemplate LoginItem(int id, const char16_t* cls, uint32_t style, uint32_t exStyle = 0) {
    gui::DialogItemTemplate item;
    item.id = static_cast<uint32_t>(id);
    item.className = StdString(cls);
    item.style = style;
    item.exStyle = exStyle;
    item.cx = 10;
    item.cy = 10;
    return item;
}

// A transparent label of the dialog.
gui::DialogItemTemplate LoginLabel(int id, uint32_t align = gui::SS_LEFT, bool visible = true) {
    // SS_NOPREFIX keeps an ampersand in a translated text from turning into an underline.
    // SS_CENTERIMAGE centres the right-aligned captions vertically beside their boxes, but it also
    // holds a static to a single line, so left-aligned labels go without it and can wrap.
    return LoginItem(id, gui::kStaticClassName,
                (visible ? gui::WS_VISIBLE : 0u) | align | gui::SS_NOPREFIX |
                    (align == gui::SS_LEFT ? 0u : gui::SS_CENTERIMAGE),
                gui::WS_EX_TRANSPARENT);
}

}  // namespace

// Failing to create an event is only logged, and construction goes on. No window exists until
// ShowModal.
DlgLogin::DlgLogin(gui::WindowHandle owner, GlobalFun* global)
    : m_hOwner(owner), m_pGlobal(global ? global : GlobalFun::GetInstance()) {
    m_penColor = gui::MakeArgb(255, 252, 252, 252);
    m_brushColor = gui::MakeArgb(255, 191, 191, 191);
    m_hHandCursor = gui::LoadCursor(gui::IDC_HAND);
    if (!m_hLoginEvent.Create(VELL_LOGIN_EVENT))
        Log::Write(Log::kError, kInitSource, __LINE__, "Create event [%s] failed", VELL_LOGIN_EVENT);
    if (!m_hCloseEvent.Create(VELL_CLOSE_EVENT))
        Log::Write(Log::kError, kInitSource, __LINE__, "Create event [%s] failed", VELL_CLOSE_EVENT);
    // A stored proxy type other than 0 makes the window open with its proxy panel unfolded.
    m_bProxyPanel = UserUtils::GetProxyType() != 0;
}

DlgLogin::~DlgLogin() {
    // The threads use this object's fields, so they have to end before anything else is taken
    // down.
    StopWorkers();
    // The pointer is cleared only if it still names this object, so a login object shown later is
    // not unhooked. The local copy is needed because a failed exchange writes the found value into
    // it.
    DlgLogin* self = this;
    g_pLogin.compare_exchange_strong(self, nullptr);
    m_hLoginEvent.Close();
    m_hCloseEvent.Close();
}

void DlgLogin::ShowModal(gui::WindowHandle owner) {
    // Must come before DialogBoxParam, which sends WM_INITDIALOG before it returns; without the
    // pointer DialogProc would drop that message and the window would stay unprepared. It stays
    // set after the dialog ends, until the destructor clears it.
    g_pLogin = this;
    gui::PostMessage(owner, WM_VELL_UPDATE_CHECK, 0, 0);
    gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), Template(Text(u"LoginDlg.statictext.logintitle")), owner,
                        &DialogProc, 0);
    gui::PostMessage(owner, WM_VELL_UPDATE_CHECK_DONE, 0, 0);
}

bool DlgLogin::IsLogin() const {
    return m_bLogin || m_pGlobal->IsLoggedIn();
}

// More than a query: the false answer also sets m_bLogin, so IsLogin no longer depends on
// GlobalFun's flag alone, and it wipes the failure count and time.
bool DlgLogin::NeedsLogin() {
    if (!m_pGlobal->IsLoggedIn() && !m_bAccountInfoDone) return true;
    m_bLogin = true;
    m_nFailCount = 0;
    m_llLastFailTime = 0;
    return false;
}

void DlgLogin::Close() {
    // A copy is taken because the WM_DESTROY handler zeroes m_hShowing while this method is still
    // running.
    const gui::WindowHandle hwnd = m_hShowing;
    if (!hwnd) return;
    CloseOperation();
    // Gone at once, so that the next showing does not stand on this one.
    if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
}

gui::DialogTemplate DlgLogin::Template(const StdString& title) {
    using namespace gui;
    DialogTemplate t;
    // Shown by the initialisation itself: a silent dialog is never mapped.
    t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    // Provisional size in dialog units; OnInitDialog replaces it with the pixel size of the
    // background picture.
    t.cx = 300;
    t.cy = 180;
    t.title = title;
    t.faceName = kLabelFace;
    t.pointSize = 9;
    const uint32_t edit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    // The order of the items is the tab order: account, password, then the proxy boxes. The labels
    // have no WS_TABSTOP, so the keyboard skips them.
    t.items = {
        LoginItem(IDC_COMBO_USERNAME, kComboBoxClassName, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL),
        LoginItem(IDC_EDIT_PASSWORD, kEditClassName, edit | ES_PASSWORD),
        LoginLabel(IDC_STATIC_ACCOUNT, SS_RIGHT),
        LoginLabel(IDC_STATIC_PASSWORD, SS_RIGHT),
        LoginLabel(IDC_STATIC_REGISTER),
        LoginLabel(IDC_STATIC_FORGETPWD),
        LoginLabel(IDC_STATIC_REMEMBERPWD),
        LoginLabel(IDC_STATIC_AUTOLOGIN),
        LoginLabel(IDC_STATIC_NETSETTING),
        LoginLabel(IDC_STATIC_HOWSET),
        LoginLabel(IDC_STATIC_MESSAGE, SS_LEFT, false),
        LoginItem(IDC_COMBO_PROXYTYPE, kComboBoxClassName, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST),
        LoginItem(IDC_EDIT_PROXYADDR, kEditClassName, edit),
        LoginItem(IDC_EDIT_PROXYPORT, kEditClassName, edit | ES_NUMBER),
        LoginItem(IDC_EDIT_PROXYUSER, kEditClassName, edit),
        LoginItem(IDC_EDIT_PROXYPWD, kEditClassName, edit | ES_PASSWORD),
        LoginLabel(IDC_STATIC_HTTPTYPE, SS_RIGHT),
        LoginLabel(IDC_STATIC_ADDRESS, SS_RIGHT),
        LoginLabel(IDC_STATIC_PORT, SS_RIGHT),
        LoginLabel(IDC_STATIC_PROXYUSER, SS_RIGHT),
        LoginLabel(IDC_STATIC_PROXYPWD, SS_RIGHT),
        // Kept from the system's template; nothing uses them.
        LoginLabel(IDC_BUTTON_UNUSED, SS_LEFT, false),
        LoginLabel(IDC_GROUP_UNUSED, SS_LEFT, false),
        LoginLabel(IDC_STATIC_UNUSED1, SS_LEFT, false),
        LoginLabel(IDC_STATIC_UNUSED2, SS_LEFT, false),
    };
    return t;
}

// Messages that arrive before WM_INITDIALOG find m_hShowing still zero or naming another window
// and are left to the default handling, so OnMessage runs only for a window that OnInitDialog has
// been entered for.
int64_t DlgLogin::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgLogin* self = g_pLogin;
    if (!self) return 0;
    if (message == gui::WM_INITDIALOG) {
        self->m_hWnd = hwnd;
        self->m_hShowing = hwnd;
        self->OnInitDialog();
        // Zero tells the dialog manager to leave the focus where OnInitDialog put it, instead of
        // choosing a control itself.
        return 0;
    }
    // A window of an earlier showing that is still going.
    if (hwnd != self->m_hShowing) return 0;
    return self->OnMessage(message, wParam, lParam);
}

// Returns 1 for a message it has dealt with and 0 to leave it to the default handling. A message
// whose sender needs a result value stores it in DWLP_MSGRESULT first, because the return value
// itself says only "handled".
int64_t DlgLogin::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case gui::WM_COMMAND: {
            const int id = static_cast<int>(gui::LoWord(wParam));
            const unsigned code = gui::HiWord(wParam);
            // The template has no OK button; the dialog manager sends IDOK for the Enter key.
            // While the lock-out countdown runs, the key is swallowed and no attempt starts.
            if (id == gui::IDOK) {
                if (CurrentCountdown() == 0) OnLogin();
                return 1;
            }
            if (id == IDC_COMBO_USERNAME && code == gui::CBN_SELCHANGE) {
                // The name is read from the list and not from the edit part, because the edit part
                // still holds the old text when CBN_SELCHANGE arrives.
                const int64_t sel = gui::SendDlgItemMessage(m_hWnd, id, gui::CB_GETCURSEL, 0, 0);
                const int64_t length = gui::SendDlgItemMessage(m_hWnd, id, gui::CB_GETLBTEXTLEN, sel, 0);
                // Both calls answer with a negative value when nothing is selected, and then no
                // account is loaded.
                if (sel >= 0 && length >= 0) {
                    // One extra character takes the terminator that CB_GETLBTEXT writes, and the
                    // resize drops it again: a name of 6 characters gets a buffer of 7 and ends as
                    // 6.
                    std::u16string name(static_cast<size_t>(length) + 1, u'\0');
                    gui::SendDlgItemMessage(m_hWnd, id, gui::CB_GETLBTEXT, sel,
                                            reinterpret_cast<int64_t>(&name[0]));
                    name.resize(static_cast<size_t>(length));
                    // The account methods take names as narrow GBK text, so the wide list text is
                    // converted first.
                    LoadAccount(WideToGbk(StdString(name)));
                }
                return 1;
            }
            if (id == IDC_COMBO_USERNAME && code == gui::CBN_EDITCHANGE) {
                // A password filled in for one account must not stay behind when the name is
                // edited into another.
                gui::SetDlgItemText(m_hWnd, IDC_EDIT_PASSWORD, StdString());
                return 1;
            }
            if (id == IDC_COMBO_PROXYTYPE && code == gui::CBN_SELCHANGE) {
                OnProxyTypeChanged();
                return 1;
            }
            return 0;
        }
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_ERASEBKGND:
            // Reports the background as erased so that the system does not fill it first; OnPaint
            // draws the whole picture, and a separate fill would flicker.
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        // WM_CTLCOLORSTATIC is one of the few messages whose result, the brush, is returned
        // directly and not through DWLP_MSGRESULT.
        case gui::WM_CTLCOLORSTATIC: return OnCtlColorStatic(wParam, lParam);
        case gui::WM_SETCURSOR: {
            if (!OnSetCursor()) return 0;
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        }
        case gui::WM_MOUSEMOVE: OnMouseMove({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        // A point outside the client area stands for "over nothing", so leaving the window goes
        // through the same hover code as a move.
        case gui::WM_MOUSELEAVE: OnMouseMove({-1, -1}); return 1;
        case gui::WM_ACTIVATE: gui::FlashWindow(m_hWnd, true); return 1;
        case gui::WM_CLOSE:
        case gui::WM_DESTROY:
            // Both messages can arrive for one showing. The handles are cleared only on
            // WM_DESTROY, since after WM_CLOSE the window may still exist and get messages; once
            // m_hShowing is zero, DialogProc ignores what still comes.
            CloseOperation();
            if (message == gui::WM_DESTROY) {
                m_hWnd = 0;
                m_hShowing = 0;
            }
            return 1;
        case WM_LOGIN_FAILED: OnSetPwdFocus(static_cast<uint8_t>(wParam)); return 1;
        case WM_LOGIN_AUTO: OnLogin(); return 1;
        default: return 0;
    }
}

// --- the initialisation ---

void DlgLogin::OnInitDialog() {
    using namespace gui;
    const WindowHandle hwnd = m_hWnd;
    // The object outlives its windows, so whatever an earlier showing left behind is reset before
    // anything can paint or react.
    m_bEnded = false;
    m_bClosedOnce = false;
    m_pressed = Area::kNone;
    m_bCloseHover = m_bLoginHover = false;
    m_bErrorShown = false;
    m_bMsgIcon = false;
    m_bBusy = false;
    m_bLogging = false;
    m_rcMessageLink = Rect{};
    // 1.
    SetWindowText(hwnd, Text(u"LoginDlg.statictext.logintitle"));
    // Gives the window its own taskbar button, which an owned popup would not get.
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    m_pGlobal->SetWindowIcon(hwnd);
    m_labelFont = CreateGdiFont(0, -12, kLabelFace);
    m_messageFont = CreateGdiFont(0, -13, kLabelFace);
    LogFont link = MakeLogFont(0, -13, kLabelFace);
    link.underline = 1;
    m_linkFont = CreateFontIndirect(link);
    // Has to run before the sizes below and before PlaceControls, as both read picture widths and
    // heights.
    LoadImages();
    m_textColor = LoginSkinTextColor();
    // 2.
    m_nWidth = m_imgBack->Width() + 1;
    m_nHeightSmall = m_imgBack->Height() + 1;
    m_nHeightLarge = m_imgBackProxy->Height() + 1;
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - m_nWidth / 2;
    // Centred by the larger height even when the panel is folded, so that unfolding it can keep
    // the top edge and still end up centred. With a screen height of 1080 and a large height of
    // 431, y is 540 - 215 = 325.
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - m_nHeightLarge / 2;
    SetWindowPos(hwnd, 0, x, y, m_nWidth, m_nHeightSmall, SWP_NOZORDER | SWP_NOACTIVATE);
    // 3.
    if (!SetFocus(GetDlgItem(hwnd, IDC_COMBO_USERNAME)))
        Log::Write(Log::kError, kInitSource, __LINE__, "[DlgLogin::OnInitDialog]: Set Focus IDC_COMBO_USERNAME failed");
    ReadAccountsAndProxy();
    InitUserControl();
    FillProxyPanel();
    SendDlgItemMessage(hwnd, IDC_COMBO_USERNAME, CB_LIMITTEXT, 50, 0);
    // 4.
    const struct {
        int id;
        const char16_t* key;
    } texts[] = {
        {IDC_STATIC_ACCOUNT, u"LoginDlg.statictext.account"},
        {IDC_STATIC_PASSWORD, u"LoginDlg.statictext.password"},
        {IDC_STATIC_REGISTER, u"LoginDlg.statictext.register"},
        {IDC_STATIC_FORGETPWD, u"LoginDlg.statictext.forgetpassword"},
        {IDC_STATIC_REMEMBERPWD, u"LoginDlg.statictext.rememberpassword"},
        {IDC_STATIC_AUTOLOGIN, u"LoginDlg.statictext.autologin"},
        {IDC_STATIC_NETSETTING, u"LoginDlg.statictext.netsetting"},
        {IDC_STATIC_HOWSET, u"LoginDlg.statictext.how.set"},
        {IDC_STATIC_HTTPTYPE, u"LoginDlg.statictext.httptype"},
        {IDC_STATIC_ADDRESS, u"LoginDlg.statictext.address"},
        {IDC_STATIC_PORT, u"LoginDlg.statictext.port"},
        {IDC_STATIC_PROXYUSER, u"LoginDlg.statictext.proxyusername"},
        {IDC_STATIC_PROXYPWD, u"LoLoginDlg.statictext.proxypassword"},
    };
    // The texts and the font below must be set before FitLabelToText, which measures the text that
    // a label holds at that moment.
    for (const auto& t : texts) SetDlgItemText(hwnd, t.id, Text(t.key));
    for (int id : {IDC_COMBO_USERNAME, IDC_EDIT_PASSWORD, IDC_COMBO_PROXYTYPE, IDC_EDIT_PROXYADDR, IDC_EDIT_PROXYPORT,
                   IDC_EDIT_PROXYUSER, IDC_EDIT_PROXYPWD, IDC_STATIC_ACCOUNT, IDC_STATIC_PASSWORD, IDC_STATIC_REGISTER,
                   IDC_STATIC_FORGETPWD, IDC_STATIC_REMEMBERPWD, IDC_STATIC_AUTOLOGIN, IDC_STATIC_NETSETTING,
                   IDC_STATIC_HOWSET, IDC_STATIC_MESSAGE, IDC_STATIC_HTTPTYPE, IDC_STATIC_ADDRESS, IDC_STATIC_PORT,
                   IDC_STATIC_PROXYUSER, IDC_STATIC_PROXYPWD})
        SendDlgItemMessage(hwnd, id, WM_SETFONT, reinterpret_cast<uint64_t>(m_labelFont.get()), 0);
    m_strVerifyUrl = SysText(Text(u"LoLoginDlg.connetserver.url"));
    // 5. and 6.
    PlaceControls();
    for (int id : {IDC_STATIC_REGISTER, IDC_STATIC_FORGETPWD, IDC_STATIC_HOWSET, IDC_STATIC_NETSETTING})
        FitLabelToText(id);
    // Only the height grows here; SWP_NOMOVE keeps the centred position chosen above.
    if (m_bProxyPanel) SetWindowPos(hwnd, 0, 0, 0, m_nWidth, m_nHeightLarge, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes after the resize, because the region is cut from the current client size and a region
    // for the small window would hide the unfolded panel.
    SetRegion();
    ApplyProxyRules();
    // 7.
    SendDlgItemMessage(hwnd, IDC_COMBO_USERNAME, CB_SETITEMHEIGHT, static_cast<uint64_t>(-1), 17);
    SendDlgItemMessage(hwnd, IDC_COMBO_PROXYTYPE, CB_SETITEMHEIGHT, static_cast<uint64_t>(-1), 17);
    if (m_pGlobal->GetLanguage() != "zh_cn") {
        // Every language but zh_cn gets a narrower proxy type box, 120 pixels instead of the 270
        // set by PlaceControls, with its position and height kept.
        const Rect type = ControlRect(IDC_COMBO_PROXYTYPE);
        MoveWindow(GetDlgItem(hwnd, IDC_COMBO_PROXYTYPE), type.left, type.top, 120, type.Height(), true);
    }
    // The template has no WS_VISIBLE, so in silent mode skipping this block is what keeps the
    // window hidden.
    if (!m_bSilent) {
        ShowWindow(hwnd, SW_SHOW);
        // Going topmost and back lifts the window above the others without leaving it pinned
        // there.
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(hwnd);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetFocus(GetDlgItem(hwnd, IDC_COMBO_USERNAME));
    }
    // 8.
    m_nMaxFailCount = 5;
    const StdString limit = Text(u"LoginDlg.login.errorcount");
    // The limit comes from the language texts. Only a positive number replaces the default: "3"
    // gives 3, while "0" or a negative number leaves 5.
    if (limit.ToInt(0) > 0) m_nMaxFailCount = limit.ToInt(0);
    // 9.
    if (m_autoLoginThread.joinable()) m_autoLoginThread.join();
    // Started last, once the accounts and the automatic-login choice it reads have been prepared.
    // If no thread can be made, the user is told and the dialog stays usable for a typed login.
    try {
        m_autoLoginThread = std::thread([this] { AutoLoginThread(); });
    } catch (const std::system_error& e) {
        Log::Write(Log::kError, kInitSource, __LINE__, "Create _thread_auto_login  failed: %s", e.what());
        RunBox(Text(u"tray.main.create_thread.failed") + StdString(Utf8ToWString(std::to_string(e.code().value()))),
               Text(u"tray.hint"));
    }
}

void DlgLogin::AutoLoginThread() {
    if (m_vtUserNames.empty() || m_pGlobal->IsLoggedIn() || !m_bAutoLogin) return;
    // Posted and not called, so OnLogin runs on the dialog's thread, from its message loop.
    gui::PostMessage(m_hWnd, WM_LOGIN_AUTO, 0, 0);
}

void DlgLogin::LoadImages() {
    const gui::ModuleInstance module = m_pGlobal->GetInstanceHandle();
    LoadSkinImages();
    m_imgLogin = LoginResourcePicture(module, kResButton, true);
    m_imgLoginBusy = LoginResourcePicture(module, kResButtonBusy, true);
    m_imgLoginHover = LoginResourcePicture(module, kResButtonHover, true);
    m_imgNetClosed = LoginResourcePicture(module, kResNetClosed, true);
    m_imgNetOpen = LoginResourcePicture(module, kResNetOpen, true);
    m_imgCheckOn = LoginResourcePicture(module, kResCheckOn, true);
    m_imgCheckOff = LoginResourcePicture(module, kResCheckOff, true);
    m_imgMsgIcon = LoginResourcePicture(module, kResMsgIcon, true);
    // The wait animation: its frames and their delays.
    m_imgWait = std::make_unique<gui::Image>();
    gui::ResourceData gif;
    if (!gui::FindResource(module, u"GIF", kResWait, &gif)) {
        Log::Write(Log::kError, kInitSource, __LINE__, "FindResource function failed. Error number is [%d].", errno);
    } else if (gif.size == 0) {
        Log::Write(Log::kError, kInitSource, __LINE__, "SizeofResource function failed. Error number is [%d].", 0);
    } else if (m_imgWait->Load(gif.data, gif.size) != gui::ImageStatus::kOk) {
        Log::Write(Log::kError, kInitSource, __LINE__, "LoadImageFromRes, CreateStreamOnHGlobal function failed[%d].", 0);
    }
}

// Kept apart from LoadImages so that OnSkinChanged can reread the pictures a skin may replace
// without reloading the fixed ones.
void DlgLogin::LoadSkinImages() {
    const gui::ModuleInstance module = m_pGlobal->GetInstanceHandle();
    m_imgBack = LoginSkinPicture("Login", module, kResLogin, false);
    m_imgBackProxy = LoginSkinPicture("LoginProxy", module, kResLoginProxy, true);
    m_imgClose = LoginSkinPicture("BtnClose", module, kResClose, true);
}

void DlgLogin::OnSkinChanged() {
    LoadSkinImages();
    m_textColor = LoginSkinTextColor();
    // Without a window there is nothing to redraw, and the next OnInitDialog loads the pictures
    // again anyway. Size and layout are not recalculated here.
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, true);
}

// Cuts the window to a rectangle with rounded corners. The region does not follow a resize by
// itself, so this has to be called again after each change of size.
void DlgLogin::SetRegion() {
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    const gui::Region region = gui::CreateRoundRectRgn(0, 0, client.Width(), client.Height(), 7, 7);
    gui::SetWindowRgn(m_hWnd, &region, true);
}

// The positions of the controls and the drawn areas (client pixels).
void DlgLogin::PlaceControls() {
    using namespace gui;
    const WindowHandle hwnd = m_hWnd;
    const int w = m_nWidth;
    auto place = [hwnd](int id, int x, int y, int cx, int cy) { MoveWindow(GetDlgItem(hwnd, id), x, y, cx, cy, true); };
    // A missing picture is an empty image and not a null pointer, so IsNull is asked; the 16 by 16
    // fallback keeps the close area big enough to hit.
    const int closeW = m_imgClose->IsNull() ? 16 : m_imgClose->Width();
    const int closeH = m_imgClose->IsNull() ? 16 : m_imgClose->Height();
    m_rcClose = Rect::FromXYWH(w - closeW - 16, 13, closeW, closeH);
    // The boxes start at 127 and leave the same margin on the right. For a window 524 wide they
    // get 524 - 254 = 270 pixels and end at 397, in line with the proxy boxes below, whose
    // positions are fixed.
    place(IDC_COMBO_USERNAME, 127, 95, w - 254, 21);
    place(IDC_EDIT_PASSWORD, 127, 138, w - 254, 21);
    // The captions end 8 pixels left of the boxes.
    place(IDC_STATIC_ACCOUNT, 19, 95, 100, 21);
    place(IDC_STATIC_PASSWORD, 19, 138, 100, 21);
    place(IDC_STATIC_REGISTER, w - 118, 95, 100, 21);
    place(IDC_STATIC_FORGETPWD, w - 118, 138, 100, 21);
    const int checkW = m_imgCheckOn->IsNull() ? 13 : m_imgCheckOn->Width();
    // The label starts 3 pixels after its check picture and ends 6 pixels before a second picture
    // whose right edge is at 281. With a 13 pixel picture it starts at 143 and is 281 - 13 - 6 -
    // 143 = 119 wide, so it ends at 262 and leaves 268 to 281 free for the box of the automatic
    // login.
    place(IDC_STATIC_REMEMBERPWD, 127 + checkW + 3, 178, 281 - checkW - 6 - (127 + checkW + 3), 16);
    place(IDC_STATIC_AUTOLOGIN, 284, 178, w - 284 - 20, 16);
    const int buttonW = m_imgLogin->IsNull() ? 234 : m_imgLogin->Width();
    const int buttonH = m_imgLogin->IsNull() ? 32 : m_imgLogin->Height();
    // Centred on the window width: a 234 pixel button in a 524 pixel window starts at 145.
    m_rcLogin = Rect::FromXYWH((w - buttonW) / 2, 208, buttonW, buttonH);
    place(IDC_STATIC_MESSAGE, 66, 58, 340, 40);
    m_rcMessage = Rect{66, 60, 406, 98};
    place(IDC_STATIC_NETSETTING, 45, 261, 100, 18);
    place(IDC_STATIC_HOWSET, 380, 261, 100, 18);
    // The proxy controls are placed even when the panel is folded, so unfolding needs only a
    // taller window.
    place(IDC_COMBO_PROXYTYPE, 127, 300, 270, 21);
    place(IDC_STATIC_HTTPTYPE, 19, 300, 100, 21);
    place(IDC_EDIT_PROXYADDR, 127, 342, 58, 21);
    place(IDC_STATIC_ADDRESS, 19, 342, 100, 21);
    place(IDC_STATIC_PORT, 191, 342, 99, 21);
    place(IDC_EDIT_PROXYPORT, 296, 342, 101, 21);
    place(IDC_EDIT_PROXYUSER, 127, 384, 58, 21);
    place(IDC_STATIC_PROXYUSER, 19, 384, 100, 21);
    place(IDC_STATIC_PROXYPWD, 191, 384, 99, 21);
    place(IDC_EDIT_PROXYPWD, 296, 384, 101, 21);
}

// A link's label takes its text's width (plus 2, or 22 when it is not
// left-aligned), so that only its text is the link.
void DlgLogin::FitLabelToText(int id) {
    const gui::WindowHandle label = gui::GetDlgItem(m_hWnd, id);
    if (!label) return;
    const gui::Canvas& measure = gui::MeasuringCanvas();
    // Measured with m_labelFont, the font the labels were given, since another font would make the
    // width wrong.
    const float width = measure.MeasureText(gui::GetWindowText(label), *m_labelFont).width;
    const uint32_t align = gui::GetWindowStyle(label) & gui::SS_TYPEMASK;
    const int extra = align == gui::SS_LEFT ? 2 : 22;
    const gui::Rect r = ControlRect(id);
    // Adding 0.999 before the cast rounds a fraction up, so the last letter is not cut: 47.3
    // becomes 48, and a left-aligned label is then 50 wide. Position and height stay as
    // PlaceControls set them, so it must have run before.
    gui::MoveWindow(label, r.left, r.top, static_cast<int>(width + 0.999f) + extra, r.Height(), true);
}

StdString DlgLogin::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

std::string DlgLogin::SysText(const StdString& text) const {
    return WideToGbk(text);
}
