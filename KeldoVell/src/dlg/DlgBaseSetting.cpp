/*
 * Shows the settings page for message tips, start and exit, updates and the account, and moves its
 * values between the controls and their stores. The window, the page object and the address flag
 * are file-level variables shared by the static dialog procedure and the small helpers, so one
 * page is served at a time. Reload fills the controls, first from WM_INITDIALOG and again on
 * reopening, and Relayout places them from their measured sizes. Clicking a box stores nothing by
 * itself; Save does that. After WM_DESTROY the window handle is 0, and Reload, Relayout and Save
 * return at once.
 */
#include "KeldoVell/src/dlg/DlgBaseSetting.h"

#include <algorithm>
#include <cerrno>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dto/ConfigHsDto.h"
#include "KeldoVell/src/utils/DlgItemLayout.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/DeskPlugUtils.h"
#include "utils/ShellHandle.h"
#include "utils/ShellMessages.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kBaseSettingSource = "src/dlg/DlgBaseSetting.cpp";
const char16_t kBaseSettingFace[] = u"微软雅黑";
const char16_t kHostLocal[] = u"localhost";
const char16_t kHostLoopback[] = u"127.0.0.1";
constexpr gui::Color kBaseSettingLinkBlue = gui::MakeArgb(255, 0, 0, 255);
constexpr gui::Color kBaseSettingWhite = gui::MakeArgb(255, 255, 255, 255);

// The page of the process: its dialog procedure finds it here.
DlgBaseSetting* g_pBaseSetting = nullptr;
// The page's window, and whether the address changed.
gui::WindowHandle g_hBaseSettingWnd = 0;
// Outlives the window: OnDestroy leaves it alone, so it can still be asked after the page has
// closed. LoadServerAddress raises it when it has to choose an address, and Save sets it or clears
// it by comparing the selection with the stored address.
bool g_bAddressChanged = false;

// The controls and the keys of their texts.
struct PageText {
    int id;
    const char16_t* key;
};
// The table serves two places: LoadTexts sets each text, and Relayout resets the heights of the
// rows that are not group boxes. A new control with a text needs a row here, or it gets neither.
const PageText kPageTexts[] = {
    {DlgBaseSetting::IDC_GROUP_MSGTIPS, u"DlgBaseSetting.statictext.msgtips"},
    {DlgBaseSetting::IDC_CHECK_OPENMSGTIPS, u"DlgBaseSetting.statictext.openmsgtips"},
    {DlgBaseSetting::IDC_CHECK_PUSHAD, u"DlgBaseSetting.statictext.pushad"},
    {DlgBaseSetting::IDC_GROUP_STARTEXIT, u"DlgBaseSetting.statictext.startandexit"},
    {DlgBaseSetting::IDC_CHECK_AUTOSTART, u"DlgBaseSetting.statictext.autostartdesktop"},
    {DlgBaseSetting::IDC_CHECK_HOMEPAGE, u"DlgBaseSetting.statictext.openhomepage"},
    {DlgBaseSetting::IDC_CHECK_AUTOLOGIN, u"DlgBaseSetting.statictext.autologin"},
    {DlgBaseSetting::IDC_STATIC_HOSTIP, u"DlgAccountSetting.statictext.selectLocalHostIp"},
    {DlgBaseSetting::IDC_GROUP_UPDATE, u"DlgBaseSetting.statictext.autoupdatesoft"},
    {DlgBaseSetting::IDC_CHECK_AUTOUPDATE, u"DlgBaseSetting.checkbox.autoupdatesoft"},
    {DlgBaseSetting::IDC_STATIC_UPDATETIP, u"DlgBaseSetting.statictext.softupdatetip"},
    {DlgBaseSetting::IDC_LINK_CHECKUPDATE, u"DlgAccountSetting.statictext.checkvellupdate"},
    {DlgBaseSetting::IDC_GROUP_ACCOUNT, u"DlgAccountSetting.statictext.setingpage"},
    {DlgBaseSetting::IDC_LINK_MODIFYPWD, u"DlgAccountSetting.statictext.modifyuserpwd"},
    {DlgBaseSetting::IDC_STATIC_MODIFYPWDTIP, u"DlgAccountSetting.statictext.opentlusermangernet"},
};

// The controls whose width follows their text.
const int kFittedControls[] = {
    DlgBaseSetting::IDC_CHECK_AUTOSTART,  DlgBaseSetting::IDC_CHECK_AUTOLOGIN,    DlgBaseSetting::IDC_CHECK_AUTOUPDATE,
    DlgBaseSetting::IDC_CHECK_OPENMSGTIPS, DlgBaseSetting::IDC_CHECK_PUSHAD,       DlgBaseSetting::IDC_LINK_MODIFYPWD,
    DlgBaseSetting::IDC_CHECK_HOMEPAGE,   DlgBaseSetting::IDC_STATIC_MODIFYPWDTIP, DlgBaseSetting::IDC_LINK_CHECKUPDATE,
    DlgBaseSetting::IDC_STATIC_HOSTIP,
};

// The controls of the normal font and of the group font.
const int kNormalFontControls[] = {
    DlgBaseSetting::IDC_CHECK_AUTOUPDATE, DlgBaseSetting::IDC_CHECK_OPENMSGTIPS, DlgBaseSetting::IDC_CHECK_PUSHAD,
    DlgBaseSetting::IDC_CHECK_AUTOSTART,  DlgBaseSetting::IDC_CHECK_HOMEPAGE,    DlgBaseSetting::IDC_CHECK_AUTOLOGIN,
    DlgBaseSetting::IDC_STATIC_UPDATETIP, DlgBaseSetting::IDC_STATIC_HOSTIP,     DlgBaseSetting::IDC_COMBO_HOSTIP,
};
// Relayout uses this list as well, to leave the group boxes out of the height reset: their size
// comes from the controls inside them, not from their own text.
const int kGroupFontControls[] = {DlgBaseSetting::IDC_GROUP_MSGTIPS, DlgBaseSetting::IDC_GROUP_STARTEXIT,
                                  DlgBaseSetting::IDC_GROUP_UPDATE, DlgBaseSetting::IDC_GROUP_ACCOUNT};

// An automatic check box changes its own mark before WM_COMMAND reaches the page, so OnCommand
// already finds the new state and never has to toggle it.
gui::DialogItemTemplate PageCheck(int id, int x, int y) {
    return gui::DialogItem(id, gui::kButtonClassName, gui::WS_TABSTOP | gui::BS_AUTOCHECKBOX, x, y, 120, 10);
}

// A text of the page: transparent, and it follows the page's repaints.
gui::DialogItemTemplate PageLabel(int id, int x, int y, int cx) {
    // The style has no SS_NOTIFY, so mouse messages over a label go through to the page. The two
    // links depend on this: OnMouseMove and OnLButtonDown find them with IsOver. SS_NOPREFIX shows
    // an ampersand in a text as it is.
    return gui::DialogItem(id, gui::kStaticClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX | gui::SS_CENTERIMAGE, x, y,
                    cx, 10, gui::WS_EX_TRANSPARENT);
}

gui::DialogItemTemplate PageGroup(int id, int y, int cy) {
    // Seven units of margin on both sides of the 330 unit wide page: 7 + 316 = 323.
    return gui::DialogItem(id, gui::kButtonClassName, gui::BS_GROUPBOX, 7, y, 316, cy, gui::WS_EX_TRANSPARENT);
}

gui::WindowHandle BaseSettingItem(int id) {
    return gui::GetDlgItem(g_hBaseSettingWnd, id);
}

bool IsBaseSettingChecked(int id) {
    return gui::IsDlgButtonChecked(g_hBaseSettingWnd, id) == gui::BST_CHECKED;
}

void SetBaseSettingChecked(int id, bool checked) {
    gui::CheckDlgButton(g_hBaseSettingWnd, id, checked ? gui::BST_CHECKED : gui::BST_UNCHECKED);
}

const char16_t* SwitchText(bool on) {
    return on ? u"1" : u"0";
}

}  // namespace

DlgBaseSetting::DlgBaseSetting(gui::WindowHandle parent, GlobalFun* global)
    : m_hParent(parent), m_pGlobal(global ? global : GlobalFun::GetInstance()) {}

DlgBaseSetting::~DlgBaseSetting() {
    // The window goes first, while g_pBaseSetting still points here, so that WM_DESTROY reaches
    // OnDestroy and the fonts, the module and the handle are released there. If the parent has
    // already destroyed the page, the handle is 0 and this step is skipped.
    if (g_hBaseSettingWnd && gui::IsWindow(g_hBaseSettingWnd)) gui::DestroyWindow(g_hBaseSettingWnd);
    if (g_pBaseSetting == this) g_pBaseSetting = nullptr;
}

DlgBaseSetting* DlgBaseSetting::GetInstance() {
    // Null until Create has run, since Create and not the constructor publishes the page.
    return g_pBaseSetting;
}

gui::DialogTemplate DlgBaseSetting::Template() {
    using namespace gui;
    DialogTemplate t;
    // Hidden until the settings window shows it; Relayout places the
    // controls for its size.
    t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    t.cx = 330;
    t.cy = 260;
    t.faceName = kBaseSettingFace;
    t.pointSize = 9;
    t.items = {
        PageCheck(IDC_CHECK_OPENMSGTIPS, 28, 22),
        PageCheck(IDC_CHECK_PUSHAD, 180, 22),
        PageCheck(IDC_CHECK_AUTOSTART, 28, 62),
        PageCheck(IDC_CHECK_HOMEPAGE, 180, 62),
        PageCheck(IDC_CHECK_AUTOLOGIN, 28, 88),
        PageLabel(IDC_STATIC_HOSTIP, 180, 90, 60),
        DialogItem(IDC_COMBO_HOSTIP, kComboBoxClassName, WS_TABSTOP | CBS_DROPDOWNLIST, 240, 88, 70, 12),
        PageCheck(IDC_CHECK_AUTOUPDATE, 28, 128),
        PageLabel(IDC_STATIC_UPDATETIP, 28, 150, 290),
        PageLabel(IDC_LINK_CHECKUPDATE, 28, 164, 120),
        PageLabel(IDC_LINK_MODIFYPWD, 28, 200, 120),
        PageLabel(IDC_STATIC_MODIFYPWDTIP, 28, 226, 290),
        // Last, at the bottom of the stack: a group box is only its frame.
        PageGroup(IDC_GROUP_MSGTIPS, 6, 32),
        PageGroup(IDC_GROUP_STARTEXIT, 48, 58),
        PageGroup(IDC_GROUP_UPDATE, 114, 66),
        PageGroup(IDC_GROUP_ACCOUNT, 188, 60),
    };
    return t;
}

gui::WindowHandle DlgBaseSetting::Create() {
    // Set before the call below, during which WM_INITDIALOG arrives and runs Reload. When Create
    // returns, the controls are already filled.
    g_pBaseSetting = this;
    return gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), Template(), m_hParent, &DialogProc, 0);
}

gui::WindowHandle DlgBaseSetting::GetHwnd() {
    return g_hBaseSettingWnd;
}

bool DlgBaseSetting::IsServerAddressChanged() {
    return g_bAddressChanged;
}

void DlgBaseSetting::EnableAutoLogin(bool enable) {
    // Without a page window there is no box to find, and the call has no effect.
    if (gui::WindowHandle box = BaseSettingItem(IDC_CHECK_AUTOLOGIN)) gui::EnableWindow(box, enable);
}

bool DlgBaseSetting::IsExitConfirmEnabled() const {
    // This question and the next go to the module that Reload attached to or loaded.
    return DeskPlugUtils::IsExitConfirmEnabled(m_deskPlug);
}

bool DlgBaseSetting::IsForwardBerths() const {
    return DeskPlugUtils::IsForwardBerthsEnabled(m_deskPlug);
}

bool DlgBaseSetting::LoadDeskPlug(const std::string& exeDir, plat::Module& module) {
    const std::string folder = exeDir + "plugins/deskplug/";
    const char* const name = "DeskPlug.dll";
    // The result tells who must unload, not whether the module is usable. An attached module gives
    // false because it is not this page's to unload; a failed load also gives false and is logged
    // with its path. Only a module loaded by this call gives true, which Reload keeps in
    // m_bOwnDeskPlug for OnDestroy.
    if (module.Attach(folder, name)) return false;
    const std::string path = folder + name;
    module.Load(folder, name, [&path](int lastError) {
        Log::Write(Log::kError, kBaseSettingSource, __LINE__, "LoadLibrary:[%s] failed, LastError is [%d]",
                   path.c_str(), lastError);
    });
    return module.IsLoaded();
}

StdString DlgBaseSetting::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

// --- Reload ---

void DlgBaseSetting::Reload() {
    if (!g_hBaseSettingWnd) return;
    // Texts, address and fonts come before Relayout, because it computes its columns and rows from
    // the widths and heights the controls have at that moment.
    LoadValues();
    LoadTexts();
    LoadServerAddress();
    MakeFonts();
    Relayout();
    // The mark's place comes with the next Relayout (the settings window's
    // after it places the page).
    if (!m_imgHelp) m_imgHelp = m_pGlobal->LoadImageFromResource(u"PNG", kHelpIconId);
    // A repeated Reload finds the module loaded and leaves the ownership flag as the first one set
    // it; asking again would attach and lose the duty to unload.
    if (!m_deskPlug.IsLoaded()) m_bOwnDeskPlug = LoadDeskPlug(m_pGlobal->GetExeDir(), m_deskPlug);
    m_brushWhite = kBaseSettingWhite;
    MakeTooltip();
    gui::InvalidateRect(g_hBaseSettingWnd, nullptr, true);
}

void DlgBaseSetting::LoadValues() {
    // Automatic login is kept per user and looked up by the current user's name. The message,
    // update, home page and advertisement switches come from the configuration object, and the
    // start with the session is asked through IsAutoStartEnabled.
    SetBaseSettingChecked(IDC_CHECK_AUTOLOGIN, UserUtils::GetAutoLoginByName(UserUtils::GetCurUserName()));
    ConfigHsDao* config = ConfigHsDao::GetInstance();
    SetBaseSettingChecked(IDC_CHECK_OPENMSGTIPS, config->IsOpenMessageTip());
    SetBaseSettingChecked(IDC_CHECK_AUTOUPDATE, config->IsAutoUpgrade());
    SetBaseSettingChecked(IDC_CHECK_HOMEPAGE, config->IsOpenHomePage());
    SetBaseSettingChecked(IDC_CHECK_PUSHAD, config->IsPushAD());
    const bool autoStart = IsAutoStartEnabled(*m_pGlobal);
    SetBaseSettingChecked(IDC_CHECK_AUTOSTART, autoStart);
    if (autoStart) gui::EnableWindow(BaseSettingItem(IDC_CHECK_HOMEPAGE), true);
}

void DlgBaseSetting::LoadTexts() {
    for (const PageText& t : kPageTexts) gui::SetDlgItemText(g_hBaseSettingWnd, t.id, Text(t.key));
    const gui::WindowHandle combo = BaseSettingItem(IDC_COMBO_HOSTIP);
    // Reload can run many times on one window, so the two hosts are added only to an empty list;
    // otherwise each reopening would add them again. The combo box copies the strings.
    if (gui::SendMessage(combo, gui::CB_GETCOUNT, 0, 0) == 0) {
        for (const char16_t* host : {kHostLocal, kHostLoopback})
            gui::SendMessage(combo, gui::CB_ADDSTRING, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(host)));
    }
    // Fits each width to the text the control now holds. Relayout builds its right column from
    // these widths, so a longer translation moves the column left.
    for (int id : kFittedControls)
        FitDlgItemWidthToText(g_hBaseSettingWnd, id, gui::GetDlgItemText(g_hBaseSettingWnd, id), 0);
}

void DlgBaseSetting::LoadServerAddress() {
    StdString host = m_pGlobal->GetCfgServerIP();
    if (host.IsEmpty()) {
        // The host the running server answers at; "127.0.0.1" only when
        // it answers there and not at "localhost".
        host = kHostLocal;
        // The second connection is tried only after the first has failed. When neither host
        // answers, "localhost" stays the choice.
        if (!m_pGlobal->CanConnectServer(StdString(kHostLocal)) && m_pGlobal->CanConnectServer(StdString(kHostLoopback)))
            host = kHostLoopback;
        // The chosen address is stored at once, without waiting for Save, so the next Reload finds
        // it and does not test the connections again. The flag is raised to report the change.
        m_pGlobal->SetCfgServerIP(host);
        Log::Write(Log::kInfo, kBaseSettingSource, __LINE__, "write server ip [%s] to tray.xml",
                   WideToUtf8(host).c_str());
        g_bAddressChanged = true;
    }
    // The start index -1 searches the list from its beginning. An address that matches neither
    // entry leaves the selection as it was.
    gui::SendMessage(BaseSettingItem(IDC_COMBO_HOSTIP), gui::CB_SELECTSTRING, static_cast<uint64_t>(-1),
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(host.CStr())));
}

void DlgBaseSetting::MakeFonts() {
    // Each font is made once per window. The controls keep bare pointers to them, so replacing a
    // font on every Reload would leave controls pointing at a deleted one.
    if (!m_fontNormal) m_fontNormal = CreateGdiFont(0, -12, kBaseSettingFace);
    if (!m_fontGroup) m_fontGroup = CreateGdiFont(0, -13, kBaseSettingFace);
    // This font is not sent with WM_SETFONT: the links receive it in OnCtlColorStatic together
    // with their colour.
    if (!m_fontLink) m_fontLink = CreateGdiFont(0, -12, kBaseSettingFace);
    auto setFont = [](int id, const gui::Font* font) {
        gui::SendDlgItemMessage(g_hBaseSettingWnd, id, gui::WM_SETFONT,
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(font)), 1);
    };
    for (int id : kNormalFontControls) setFont(id, m_fontNormal.get());
    for (int id : kGroupFontControls) setFont(id, m_fontGroup.get());
}

void DlgBaseSetting::MakeTooltip() {
    // One tooltip per page window; OnDestroy clears the handle, so a page that is made again gets
    // its own.
    if (m_hToolTip) return;
    m_hToolTip = gui::CreateWindowEx(gui::WS_EX_TOPMOST, gui::TOOLTIPS_CLASS, StdString(),
                                     gui::WS_POPUP | gui::TTS_ALWAYSTIP | gui::TTS_NOPREFIX, 0, 0, 0, 0,
                                     g_hBaseSettingWnd, nullptr, nullptr);
    if (!m_hToolTip) return;
    // One tool for the page; the help mark's place and text come when the
    // mouse reaches it.
    gui::ToolInfo tool;
    // With TTF_SUBCLASS the tooltip watches the page's mouse messages itself, and the page need
    // not relay them.
    tool.flags = gui::TTF_SUBCLASS;
    // The window and the id 0 together identify the tool. OnMouseMove must fill in the same pair,
    // or its update would address a tool that does not exist.
    tool.hwnd = g_hBaseSettingWnd;
    tool.id = 0;
    // The text is asked for when the tip is about to show, through TTN_GETDISPINFO, which
    // OnMessage answers.
    tool.text = gui::LPSTR_TEXTCALLBACK;
    gui::SendMessage(m_hToolTip, gui::TTM_ADDTOOLW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&tool)));
}

// --- Relayout ---

void DlgBaseSetting::Relayout() {
    const gui::WindowHandle page = g_hBaseSettingWnd;
    if (!page) return;
    // The heights are reset before any of them is read, since the row positions below are sums of
    // them.
    for (const PageText& t : kPageTexts) {
        if (std::find(std::begin(kGroupFontControls), std::end(kGroupFontControls), t.id) == std::end(kGroupFontControls))
            ResetDlgItemHeight(page, t.id);
    }
    ResetDlgItemHeight(page, IDC_COMBO_HOSTIP);
    gui::Rect client;
    gui::GetClientRect(page, &client);
    const int W = client.Width();
    auto h = [page](int id) { return GetDlgItemHeight(page, id); };
    auto w = [page](int id) { return GetDlgItemWidth(page, id); };
    // Without the picture its size counts as 0, and the column is placed as if there were no mark;
    // a later Relayout with the picture loaded makes the room.
    const int iw = m_imgHelp ? m_imgHelp->Width() : 0;
    const int ih = m_imgHelp ? m_imgHelp->Height() : 0;
    // The left edge of the right column, chosen so that its widest row ends 20 pixels before the
    // page's edge. With W = 600, a home page box of 150, a label of 80, a combo box of 110 and a
    // mark of 16, the address row needs 80 + 110 + 16 + 10 = 216, so c is 364. The combo box then
    // starts at 449 and the mark at 564, ending at 580. The 10 is the two gaps of 5.
    const int c = W - 20 - std::max(w(IDC_CHECK_HOMEPAGE), w(IDC_STATIC_HOSTIP) + w(IDC_COMBO_HOSTIP) + iw + 10);
    const int cx = c + w(IDC_STATIC_HOSTIP) + 5;
    // With all controls 16 high, the first group runs from y 10 to 66, and r1 = 81 leaves 15
    // before the second. Its first row at 106 ends at 122, and r2 = 127 follows 5 lower.
    const int r1 = h(IDC_CHECK_OPENMSGTIPS) + 65;
    const int r2 = h(IDC_CHECK_OPENMSGTIPS) + h(IDC_CHECK_AUTOSTART) + 95;
    const int b1 = r2 + h(IDC_CHECK_AUTOLOGIN) + 15;
    const int t2 = b1 + 15;
    // Continuing with heights of 16: b1 is 158 and t2 is 173, the update box sits at 198 to 214,
    // and y3 = 16 * 4 + 155 = 219 again leaves 5 pixels. The constants here carry the gaps and
    // margins of the groups above, so changing one of those means changing this sum too.
    const int y3 = h(IDC_CHECK_OPENMSGTIPS) + h(IDC_CHECK_AUTOSTART) + h(IDC_CHECK_AUTOLOGIN) +
                   h(IDC_CHECK_AUTOUPDATE) + 155;
    const int b2 = y3 + h(IDC_STATIC_UPDATETIP) + h(IDC_LINK_CHECKUPDATE) + 5;
    const int t3 = b2 + 15;
    // In the same example b2 is 256 and t3 is 271; the password link at 296 ends at 312, y4 is 317
    // and the last frame closes at b3 = 348.
    const int y4 = b2 + h(IDC_LINK_MODIFYPWD) + 45;
    const int b3 = y4 + h(IDC_STATIC_MODIFYPWDTIP) + 15;

    MoveDlgItem(page, IDC_GROUP_MSGTIPS, 13, 10);
    // Starting at x 13 with a width of W - 13, the frame reaches the page's right edge; the other
    // groups do the same.
    SetDlgItemSize(page, IDC_GROUP_MSGTIPS, W - 13, h(IDC_CHECK_OPENMSGTIPS) + 40);
    MoveDlgItem(page, IDC_CHECK_OPENMSGTIPS, 43, 35);
    MoveDlgItem(page, IDC_CHECK_PUSHAD, c, 35);
    MoveDlgItem(page, IDC_GROUP_STARTEXIT, 13, r1);
    SetDlgItemSize(page, IDC_GROUP_STARTEXIT, W - 13, b1 - r1);
    MoveDlgItem(page, IDC_CHECK_AUTOSTART, 43, r1 + 25);
    MoveDlgItem(page, IDC_CHECK_HOMEPAGE, c, r1 + 25);
    MoveDlgItem(page, IDC_CHECK_AUTOLOGIN, 43, r2);
    // Centres the label on the combo box beside it: a label of 16 next to a box of 22 starts 3
    // pixels lower.
    MoveDlgItem(page, IDC_STATIC_HOSTIP, c, r2 + (h(IDC_COMBO_HOSTIP) - h(IDC_STATIC_HOSTIP)) / 2);
    MoveDlgItem(page, IDC_COMBO_HOSTIP, cx, r2);
    // The help mark's place is known only once the picture is there.
    if (m_imgHelp) {
        m_rcHelpIcon = gui::RectF(static_cast<float>(cx + w(IDC_COMBO_HOSTIP) + 5),
                                  static_cast<float>(r2 + (h(IDC_COMBO_HOSTIP) - ih) / 2), static_cast<float>(iw),
                                  static_cast<float>(ih));
    }
    MoveDlgItem(page, IDC_GROUP_UPDATE, 13, t2);
    SetDlgItemSize(page, IDC_GROUP_UPDATE, W - 13, b2 - t2);
    MoveDlgItem(page, IDC_CHECK_AUTOUPDATE, 43, t2 + 25);
    MoveDlgItem(page, IDC_STATIC_UPDATETIP, 43, y3);
    MoveDlgItem(page, IDC_LINK_CHECKUPDATE, 43, y3 + h(IDC_STATIC_UPDATETIP));
    MoveDlgItem(page, IDC_GROUP_ACCOUNT, 13, t3);
    SetDlgItemSize(page, IDC_GROUP_ACCOUNT, W - 13, b3 - t3);
    MoveDlgItem(page, IDC_LINK_MODIFYPWD, 43, t3 + 25);
    MoveDlgItem(page, IDC_STATIC_MODIFYPWDTIP, 43, y4);
    // Replaces the width fitted in LoadTexts, so a long tip ends 5 pixels before the page's edge
    // (43 + W - 48) instead of running past it.
    SetDlgItemWidth(page, IDC_STATIC_MODIFYPWDTIP, W - 48);
    gui::InvalidateRect(page, nullptr, true);
}

// --- Save ---

StdString DlgBaseSetting::SelectedAddress() const {
    const gui::WindowHandle combo = BaseSettingItem(IDC_COMBO_HOSTIP);
    const int64_t sel = gui::SendMessage(combo, gui::CB_GETCURSEL, 0, 0);
    // A negative index means nothing is selected, and the address is then empty.
    if (sel < 0) return StdString();
    char16_t text[64] = {};
    // The length is checked first because CB_GETLBTEXT is not told the size of the buffer: 63
    // characters and the terminator just fit, and a longer entry gives an empty address.
    if (gui::SendMessage(combo, gui::CB_GETLBTEXTLEN, static_cast<uint64_t>(sel), 0) >= 64) return StdString();
    gui::SendMessage(combo, gui::CB_GETLBTEXT, static_cast<uint64_t>(sel),
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(text)));
    return StdString(text);
}

void DlgBaseSetting::Save() {
    if (!g_hBaseSettingWnd) return;
    ConfigHsDao* config = ConfigHsDao::GetInstance();
    // A reference to the configuration's own record, so the setters below change what the rest of
    // the shell reads, not a copy.
    ConfigHsDto& record = config->GetRecord();
    // 1.
    const bool autoStart = IsBaseSettingChecked(IDC_CHECK_AUTOSTART);
    const bool messageTip = IsBaseSettingChecked(IDC_CHECK_OPENMSGTIPS);
    const bool pushAd = IsBaseSettingChecked(IDC_CHECK_PUSHAD);
    const bool homePage = IsBaseSettingChecked(IDC_CHECK_HOMEPAGE);
    StdString text;
    text.Append(u"autostartdestop=").Append(SwitchText(autoStart));
    text.Append(u"\nopenmessagetip=").Append(SwitchText(messageTip));
    text.Append(u"\npushAD=").Append(SwitchText(pushAd));
    text.Append(u"\nopenhomepage=").Append(SwitchText(homePage));
    // This switch and the next have no control on the page; their current values are written along
    // with the others.
    text.Append(u"\ncreatelink=").Append(SwitchText(config->IsCreateLink()));
    text.Append(u"\ncreatequicklunch=").Append(SwitchText(config->IsCreateQuickLaunch()));
    // 2. The start with the session and the advertisements follow only a
    // stored file.
    if (config->SaveBaseSetInfoFromHs(SysText(text))) {
        // The record in memory changes only after the text was stored, so after a failure it still
        // holds the old switches.
        record.SetAutoStartDesktop(SwitchText(autoStart));
        record.SetOpenMessageTip(SwitchText(messageTip));
        record.SetOpenHomePage(SwitchText(homePage));
        // A copy running from the temporary folder never touches the session's start, in keeping
        // with OnCommand, which refuses that box there.
        if (!m_pGlobal->IsRunFromTempFolder()) ApplyAutoStart(SwitchText(autoStart), *m_pGlobal);
        config->SetPushAD(SwitchText(pushAd));
    }
    // 3.
    UserUtils::ModifyAutoLogin(IsBaseSettingChecked(IDC_CHECK_AUTOLOGIN));
    // 4.
    const bool autoUpgrade = IsBaseSettingChecked(IDC_CHECK_AUTOUPDATE);
    // Saved on its own path, like the automatic login above: neither depends on whether the text
    // of step 2 could be stored.
    config->SaveAutoUpgrade(autoUpgrade);
    record.SetAutoUpgrade(SwitchText(autoUpgrade));
    // 5.
    const StdString host = SelectedAddress();
    if (host == m_pGlobal->GetCfgServerIP()) {
        g_bAddressChanged = false;
    } else {
        m_pGlobal->SetCfgServerIP(host);
        Log::Write(Log::kInfo, kBaseSettingSource, __LINE__, "write server ip [%s] to tray.xml",
                   WideToUtf8(host).c_str());
        g_bAddressChanged = true;
    }
}

// --- the dialog procedure ---

int64_t DlgBaseSetting::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgBaseSetting* self = g_pBaseSetting;
    if (!self) return 0;
    if (message == gui::WM_INITDIALOG) {
        // Reload returns at once while this handle is 0, so it has to be stored first.
        g_hBaseSettingWnd = hwnd;
        self->Reload();
        // Zero tells the dialog manager not to set the focus, so making the page does not take it
        // from the settings window.
        return 0;
    }
    if (hwnd != g_hBaseSettingWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

int64_t DlgBaseSetting::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case gui::WM_COMMAND:
            OnCommand(static_cast<int>(gui::LoWord(wParam)));
            return 1;
        // Claims the background as erased; OnPaint fills the whole client area itself, and a
        // separate erase would flicker.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(g_hBaseSettingWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_CTLCOLORSTATIC: return OnCtlColorStatic(wParam, lParam);
        case gui::WM_MOUSEMOVE: OnMouseMove({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown({gui::GetXLParam(lParam), gui::GetYLParam(lParam)}); return 1;
        case gui::WM_NOTIFY: {
            auto* info = reinterpret_cast<gui::NmTtDispInfo*>(static_cast<intptr_t>(lParam));
            // Only a text request from this page's own tooltip is answered; other notifications
            // get the default handling.
            if (!info || info->hdr.code != gui::TTN_GETDISPINFO || info->hdr.hwndFrom != m_hToolTip) return 0;
            // The text is kept in a member because the tooltip reads the pointer after this
            // handler has returned; a local string would be gone by then.
            m_tipText = Text(u"DlgAccountSetting.statictext.whySet").Str();
            info->lpszText = m_tipText.c_str();
            return 1;
        }
        case gui::WM_DESTROY: OnDestroy(); return 1;
        default: return 0;
    }
}

void DlgBaseSetting::OnCommand(int id) {
    switch (id) {
        case IDC_CHECK_AUTOSTART:
            // The box has already marked itself by now, so the mark is taken back before the
            // message is shown. Setting it from code sends no click, so this does not come round
            // again, and the parent is not told of a change.
            if (m_pGlobal->IsRunFromTempFolder()) {
                // A copy in the temporary folder cannot start with the session.
                SetBaseSettingChecked(IDC_CHECK_AUTOSTART, false);
                gui::MessageBox(g_hBaseSettingWnd, Text(u"DlgBaseSetting.statictext.vellintempfolder"),
                                Text(u"DlgBaseSetting.msgbox.title.regedit.failed"), plat::kMbOk);
            } else {
                gui::SendMessage(m_hParent, WM_VELL_SETTINGS_CHANGED, 0, 0);
            }
            break;
        case IDC_CHECK_HOMEPAGE:
        case IDC_CHECK_OPENMSGTIPS:
        case IDC_CHECK_AUTOLOGIN:
        case IDC_CHECK_AUTOUPDATE: gui::SendMessage(m_hParent, WM_VELL_SETTINGS_CHANGED, 0, 0); break;
        default: break;
    }
}

int64_t DlgBaseSetting::OnCtlColorStatic(uint64_t wParam, int64_t lParam) {
    // wParam carries a pointer to a record of colours to fill in, and lParam the control that
    // asks.
    auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
    if (!colors) return 0;
    const int id = gui::GetDlgCtrlID(static_cast<gui::WindowHandle>(lParam));
    colors->transparent = true;
    // Zero stands for "not set", as before the first Reload or after OnDestroy, and then the
    // constant white is used.
    colors->background = m_brushWhite ? m_brushWhite : kBaseSettingWhite;
    // Only the two links get a colour and a font of their own; the other controls keep what they
    // were given.
    if (id == IDC_LINK_MODIFYPWD || id == IDC_LINK_CHECKUPDATE) {
        colors->text = kBaseSettingLinkBlue;
        colors->font = m_fontLink.get();
    }
    return 1;
}

void DlgBaseSetting::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(g_hBaseSettingWnd, &ps);
    if (!canvas) return;
    canvas->Clear(m_brushWhite ? m_brushWhite : kBaseSettingWhite);
    if (m_imgHelp && !m_imgHelp->IsNull()) canvas->DrawImage(*m_imgHelp, m_rcHelpIcon);
    gui::EndPaint(g_hBaseSettingWnd, &ps);
}

bool DlgBaseSetting::IsOver(int id, gui::Point client) const {
    gui::Rect r;
    const gui::WindowHandle control = BaseSettingItem(id);
    // GetWindowRect answers in screen coordinates, so the client point is converted before the
    // comparison. A control that is not there counts as not hit.
    if (!control || !gui::GetWindowRect(control, &r)) return false;
    gui::Point screen = client;
    gui::ClientToScreen(g_hBaseSettingWnd, &screen);
    return r.Contains(screen);
}

gui::Rect DlgBaseSetting::HelpIconArea() const {
    // Without the picture the area is empty and contains no point, so callers need no check of
    // their own. The conversion to int loses nothing, since Relayout stored whole numbers.
    if (!m_imgHelp) return gui::Rect{};
    return gui::Rect::FromXYWH(static_cast<int>(m_rcHelpIcon.x), static_cast<int>(m_rcHelpIcon.y),
                               static_cast<int>(m_rcHelpIcon.width), static_cast<int>(m_rcHelpIcon.height));
}

void DlgBaseSetting::OnMouseMove(gui::Point client) {
    const gui::Rect icon = HelpIconArea();
    if (icon.Contains(client)) {
        if (m_hToolTip) {
            gui::ToolInfo tool;
            tool.flags = gui::TTF_SUBCLASS;
            tool.hwnd = g_hBaseSettingWnd;
            tool.id = 0;
            // The tool was added without an area; the mark's current rectangle is given on each
            // move over it, so a Relayout in between needs no extra call to the tooltip.
            tool.rect = icon;
            tool.text = gui::LPSTR_TEXTCALLBACK;
            gui::SendMessage(m_hToolTip, gui::TTM_SETTOOLINFOW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&tool)));
            // A maximum width also lets the tooltip break a long text into several lines.
            gui::SendMessage(m_hToolTip, gui::TTM_SETMAXTIPWIDTH, 0, kTipWidth);
        }
        gui::SetCursor(gui::LoadCursor(gui::IDC_HAND));
        return;
    }
    if (IsOver(IDC_LINK_MODIFYPWD, client) || IsOver(IDC_LINK_CHECKUPDATE, client))
        gui::SetCursor(gui::LoadCursor(gui::IDC_HAND));
}

// The texts can come from the downloaded public-interface file: only web
// addresses are opened.
void DlgBaseSetting::OpenLink(const StdString& url) const {
    if (!IsWebAddress(url)) {
        Log::Write(Log::kWarning, kBaseSettingSource, __LINE__,
                   "DlgBaseSetting: the link [%s] is no web address, not opened", WideToUtf8(url).c_str());
        return;
    }
    ShellHandle::GetInstance()->OpenUrl(url);
}

void DlgBaseSetting::OnLButtonDown(gui::Point client) {
    // The links act on the press, not on the release. The update link only posts its message, so
    // this handler returns before the main window begins the check, while the other two open a web
    // address.
    if (IsOver(IDC_LINK_MODIFYPWD, client)) {
        OpenLink(Text(u"DlgAccountSetting.modifypwdurl"));
    } else if (IsOver(IDC_LINK_CHECKUPDATE, client)) {
        // The main dialog's update check (a login first when nobody is).
        gui::PostMessage(m_pGlobal->GetMainWindow(), WM_VELL_MENU_UPGRADE, 0, 0);
    } else if (HelpIconArea().Contains(client)) {
        OpenLink(Text(u"DlgAccountSetting.statictext.whySet.url"));
    }
}

void DlgBaseSetting::OnDestroy() {
    // Empty pointers make MakeFonts build new fonts if the page is created again. The help picture
    // is kept, so a second window has its size from the first Relayout on.
    m_fontNormal.reset();
    m_fontGroup.reset();
    m_fontLink.reset();
    m_brushWhite = 0;
    // Only a module this page loaded itself is unloaded; one it merely attached to may still serve
    // others.
    if (m_bOwnDeskPlug) m_deskPlug.Unload();
    m_bOwnDeskPlug = false;
    // The tooltip is owned by the page's window and is destroyed with it, so only the handle is
    // forgotten.
    m_hToolTip = 0;
    g_hBaseSettingWnd = 0;
}
