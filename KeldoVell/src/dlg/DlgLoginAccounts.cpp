// The dialog's remembered accounts and proxy settings: what it reads from
// the account library and puts into its controls, the proxy panel, which
// proxy fields can be edited for which kind, and the desktop's proxy.
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Window.h"
#include "utils/DesktopProxy.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Fills the login dialog's account and proxy controls from stored records and keeps them
// consistent as the user changes things. ReadAccountsAndProxy copies the records into members, so
// it has to run before InitUserControl and FillProxyPanel, which build the controls from those
// members. The proxy type box then holds the current kind: ApplyProxyRules reads the selection
// back from it, together with m_bProxyPanel, to decide what can be edited. Choosing the desktop's
// proxy passes its text through ReadRegedit and ApplyHttpRule before it reaches the address and
// port boxes.
const char kAccountsSource[] = "src/dlg/DlgLoginAccounts.cpp";

const int kProxyCaptions[] = {DlgLogin::IDC_STATIC_HTTPTYPE, DlgLogin::IDC_STATIC_ADDRESS, DlgLogin::IDC_STATIC_PORT,
                              DlgLogin::IDC_STATIC_PROXYUSER, DlgLogin::IDC_STATIC_PROXYPWD};
// Unlike the captions, which are only enabled or disabled, these boxes are also switched between
// read-only and writable. The type box is in neither list and is handled separately.
const int kProxyEdits[] = {DlgLogin::IDC_EDIT_PROXYADDR, DlgLogin::IDC_EDIT_PROXYPORT, DlgLogin::IDC_EDIT_PROXYUSER,
                           DlgLogin::IDC_EDIT_PROXYPWD};

}  // namespace

// Picks the HTTP entry out of a per-protocol proxy list. "http=web:8080;ftp=files:21" matches at
// 0, is cut from 5 and ends at the semicolon, giving "web:8080". Text without "http=" comes back
// unchanged, so a plain "web:8080" passes through.
std::string DlgLogin::ApplyHttpRule(const std::string& proxy) {
    const int http = StrFindIgnoreCase(proxy, "http=");
    if (http < 0) return proxy;
    std::string kept = proxy.substr(static_cast<size_t>(http) + 5);
    const size_t semicolon = kept.find(';');
    if (semicolon != std::string::npos) kept.erase(semicolon);
    return kept;
}

void DlgLogin::ReadAccountsAndProxy() {
    m_vtUserNames = UserUtils::GetUserNameList();
    // Resetting first means an empty account list leaves a default record, not the previous
    // account's data.
    m_userData = UserDataRecord();
    if (!m_vtUserNames.empty()) {
        // IsDeferredStart copies m_strUserName under this same lock. The scope ends before the
        // record is read, so the library call below runs without holding it.
        std::lock_guard<std::mutex> g(m_fieldLock);
        m_strUserName = m_vtUserNames.front();
    }
    if (!m_vtUserNames.empty()) UserUtils::GetUserRecord(m_vtUserNames.front(), m_userData);
    m_proxyData = ProxyData();
    UserUtils::GetProxyRecord(m_proxyData);
    // The panel opens with a stored proxy (the library may have been loaded
    // only after the constructor looked).
    m_bProxyPanel = m_proxyData.nType != 0;
}

// With no remembered accounts this returns before touching any control.
void DlgLogin::InitUserControl() {
    if (m_vtUserNames.empty()) return;
    const gui::WindowHandle box = gui::GetDlgItem(m_hWnd, IDC_COMBO_USERNAME);
    if (!gui::SetFocus(box))
        Log::Write(Log::kError, kAccountsSource, __LINE__, "[DlgLogin::InitUserControl]: Set Focus IDC_COMBO_USERNAME failed");
    UserUI();
    gui::SendMessage(box, gui::CB_RESETCONTENT, 0, 0);
    for (const std::string& name : m_vtUserNames) {
        const StdString wide = GbkToWString(name);
        gui::SendMessage(box, gui::CB_ADDSTRING, 0, reinterpret_cast<int64_t>(wide.CStr()));
    }
    // Selecting an entry does not fill the password box or the check box flags; LoadAccount does
    // that for the front name.
    gui::SendMessage(box, gui::CB_SETCURSEL, 0, 0);
    LoadAccount(m_vtUserNames.front());
}

void DlgLogin::UserUI() {
    const gui::WindowHandle box = gui::GetDlgItem(m_hWnd, IDC_COMBO_USERNAME);
    if (!box) Log::Write(Log::kError, kAccountsSource, __LINE__, "DlgLogin::UserUI EnableWindow fail.");
    gui::EnableWindow(box, true);
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_PASSWORD, gui::EM_SETREADONLY, 0, 0);
    gui::ShowWindow(gui::GetDlgItem(m_hWnd, IDC_STATIC_MESSAGE), gui::SW_HIDE);
}

void DlgLogin::LoadAccount(const std::string& name) {
    gui::SetDlgItemText(m_hWnd, IDC_COMBO_USERNAME, StdString(GbkToWString(name)));
    UserDataRecord record;
    UserUtils::GetUserRecord(name, record);
    m_userData = record;
    if (record.bRememberPwd) {
        gui::SetDlgItemText(m_hWnd, IDC_EDIT_PASSWORD, StdString(GbkToWString(record.strPassword)));
        m_bRememberPwd = true;
    } else {
        // Clearing the box keeps the previously shown account's password from staying beside the
        // new name.
        gui::SetDlgItemText(m_hWnd, IDC_EDIT_PASSWORD, StdString());
        m_bRememberPwd = false;
    }
    m_bAutoLogin = record.bAutoLogin;
    InvalidateCheckBoxes();
}

void DlgLogin::FillProxyPanel() {
    const gui::WindowHandle type = gui::GetDlgItem(m_hWnd, IDC_COMBO_PROXYTYPE);
    gui::SendMessage(type, gui::CB_RESETCONTENT, 0, 0);
    // The order matters: an entry's index is the stored nType, so 0 is no proxy, 1 the desktop's
    // proxy and 2 one typed by hand.
    for (const char16_t* key : {u"LoginDlg.combobox.noneproxy", u"LoginDlg.combobox.IEproxy", u"LoginDlg.combobox.setproxy"}) {
        const StdString text = Text(key);
        gui::SendMessage(type, gui::CB_ADDSTRING, 0, reinterpret_cast<int64_t>(text.CStr()));
    }
    gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYPORT, StdString(Utf8ToWString(std::to_string(m_proxyData.nPort))));
    gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYADDR, StdString(GbkToWString(m_proxyData.strAddress)));
    gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYUSER, StdString(GbkToWString(m_proxyData.strUserName)));
    gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYPWD, StdString(GbkToWString(m_proxyData.strPassword)));
    // Must come before ApplyProxyRules, which reads the selection back from the box.
    gui::SendMessage(type, gui::CB_SETCURSEL, static_cast<uint64_t>(m_proxyData.nType), 0);
    ApplyProxyRules();
}

void DlgLogin::OnNetSeting() {
    // Flipped first because both the new height and ApplyProxyRules depend on it.
    m_bProxyPanel = !m_bProxyPanel;
    gui::Rect r;
    gui::GetWindowRect(m_hWnd, &r);
    gui::SetWindowPos(m_hWnd, 0, r.left, r.top, m_nWidth, m_bProxyPanel ? m_nHeightLarge : m_nHeightSmall,
                      gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    SetRegion();
    ApplyProxyRules();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// Enables everything and makes it writable first, then restricts, so the result does not depend on
// the state left by an earlier call.
void DlgLogin::ApplyProxyRules() {
    const gui::WindowHandle hwnd = m_hWnd;
    for (int id : kProxyCaptions) gui::EnableWindow(gui::GetDlgItem(hwnd, id), true);
    gui::EnableWindow(gui::GetDlgItem(hwnd, IDC_COMBO_PROXYTYPE), true);
    for (int id : kProxyEdits) {
        gui::EnableWindow(gui::GetDlgItem(hwnd, id), true);
        gui::SendDlgItemMessage(hwnd, id, gui::EM_SETREADONLY, 0, 0);
    }
    // A closed panel's controls are disabled, so they cannot take keyboard input.
    if (!m_bProxyPanel) {
        for (int id : kProxyCaptions) gui::EnableWindow(gui::GetDlgItem(hwnd, id), false);
        gui::EnableWindow(gui::GetDlgItem(hwnd, IDC_COMBO_PROXYTYPE), false);
        for (int id : kProxyEdits) gui::EnableWindow(gui::GetDlgItem(hwnd, id), false);
        return;
    }
    const int64_t type = gui::SendDlgItemMessage(hwnd, IDC_COMBO_PROXYTYPE, gui::CB_GETCURSEL, 0, 0);
    auto readOnly = [hwnd](int id) { gui::SendDlgItemMessage(hwnd, id, gui::EM_SETREADONLY, 1, 0); };
    // With nothing selected the box reports -1, which is treated like entry 0: all four boxes
    // become read-only. Entry 1 locks only address and port, leaving user and password editable;
    // entry 2 locks nothing.
    if (type <= 0) {
        for (int id : kProxyEdits) readOnly(id);
    } else if (type == 1) {
        readOnly(IDC_EDIT_PROXYADDR);
        readOnly(IDC_EDIT_PROXYPORT);
    }
}

void DlgLogin::OnProxyTypeChanged() {
    ApplyProxyRules();
    if (gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_PROXYTYPE, gui::CB_GETCURSEL, 0, 0) == 1) {
        std::string address, port;
        // If the text cannot be split, both boxes keep what they showed. Read-only boxes still
        // accept text set by the program, so the rules can be applied first.
        if (SplitProxyText(ApplyHttpRule(ReadRegedit()), &address, &port)) {
            gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYADDR, StdString(Utf8ToWString(address)));
            gui::SetDlgItemText(m_hWnd, IDC_EDIT_PROXYPORT, StdString(Utf8ToWString(port)));
        }
    }
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// The desktop's proxy, which is the system's proxy setting here.
std::string DlgLogin::ReadRegedit() {
    std::string proxy = ReadDesktopProxy();
    if (proxy.empty()) Log::Write(Log::kInfo, kAccountsSource, __LINE__, "[DlgLogin::ReadRegedit]: Open Register table failed");
    // Caps the result at 1024 bytes; an empty setting is logged and returned empty.
    if (proxy.size() > 1024) proxy.resize(1024);
    return proxy;
}

void DlgLogin::SetTypedForTest(const std::string& user, const std::string& password, int proxyType,
                               const std::string& proxyAddr, int proxyPort, const std::string& proxyUser,
                               const std::string& proxyPassword) {
    {
        // One lock covers the whole group, so a reader holding it never sees a half-updated set.
        std::lock_guard<std::mutex> g(m_fieldLock);
        m_strUserName = user;
        m_strPassword = password;
        m_nProxyType = proxyType;
        m_strProxyAddr = proxyAddr;
        m_nProxyPort = proxyPort;
        m_strProxyUser = proxyUser;
        m_strProxyPassword = proxyPassword;
    }
    m_strVerifyUrl = SysText(Text(u"LoLoginDlg.connetserver.url"));
}
