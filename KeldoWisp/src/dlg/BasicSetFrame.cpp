/*
 * Runs the settings window with its tabs for downloads, messages and the proxy. Settings travel
 * from the store into the members (LoadSettings) and from there to the controls (RefreshControls);
 * OK takes them back through the checks in Save to the store, the download engine, the settings
 * file and the proxy store. Clicks on switches change members and controls but not the store, so
 * Cancel undoes them by loading and showing the stored values again. The controls have to be found
 * before settings are shown. Closing only hides the window, so its members live on between
 * openings.
 */
#include "KeldoWisp/src/dlg/BasicSetFrame.h"

#include <cstdlib>

#include "KeldoWisp/src/dao/AesIVProxyDAO.h"
#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "utils/DesktopProxy.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kSetFrameSource[] = "dlg/BasicSetFrame";
constexpr uint32_t kSetFrameStyle = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_CAPTION | gui::WS_SYSMENU |
                                    gui::WS_THICKFRAME | gui::WS_MINIMIZEBOX | gui::WS_MAXIMIZEBOX;
// The longest folder, in bytes of narrow text, a task is saved in.
constexpr size_t kMaxSaveFolderBytes = 160;

const char kRadio[] = "url(img/radio.png)";
const char kRadioSelected[] = "url(img/radio_selected.png)";
const char kRadioSelectedBig[] = "url(img/radio_selected_big.png)";
const char kCheckOn[] = "url(img/icon_message_list_selected.png)";
const char kCheckOnBig[] = "url(img/icon_message_list_selected_big.png)";
const char kCheckOff[] = "url(img/icon_message_list.png)";
const char kCheckOffBig[] = "url(img/icon_message_list_big.png)";

// The markup of the repair row for English texts, which run longer.
const char16_t kEnglishRepairRows[] =
    u"<div style=\"width:480px;height:22px\"><span class=\"beforerepair\" style=\"font-size:12px\"></span></div>"
    u"<div style=\"width:480px;height:24px\"><span class=\"repairactive\" "
    u"style=\"background-image:url(img/right_selected.png);color:#ffffff;font-size:12px;cursor:pointer;"
    u"text-align:center;padding:2px;padding-left:10px;padding-right:10px;margin-left:2px;margin-right:2px\">"
    u"</span><span class=\"beforehelp\" style=\"font-size:12px\"></span><span class=\"repairhelp\" "
    u"style=\"font-size:12px;font-weight:bold;color:#5f87c5;text-decoration:underline;cursor:pointer\"></span>"
    u"</div>";

// Looks up the text stored under a key; nothing is set here, unlike the SetText of a control.
StdString SetText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

// The message box of a save that stops; false for the caller to return.
bool Refuse(const char16_t* key) {
    plat::GetDesktopDialog().ShowMessage(SetText(u"keldowisp.proxy.port.caption"), SetText(key), plat::kMbOk,
                                         plat::kInfinite);
    return false;
}

// Only the exact lower-case "true" counts as on, the form Switch writes; an empty value, "1" or
// "True" reads as off.
bool IsOn(const std::string& value) {
    return value == "true";
}

std::string Switch(bool on) {
    return on ? "true" : "false";
}

void SetReadOnly(UIControl* input, bool readOnly) {
    if (!input) return;
    if (readOnly)
        input->SetAttribute("readonly", "readonly", true);
    else
        input->RemoveAttribute("readonly");
}

void SetImage(UIControl* control, const char* image) {
    if (control) control->SetCss("background-image", image);
}

// The click's two steps: the larger picture, then the normal one.
void AnimateImage(UIControl* control, const char* big, const char* normal) {
    if (!control) return;
    UIControl::Animate(control, "background-image", big, 150);
    UIControl::Animate(control, "background-image", normal, 50);
}

// The digits before the first other character, without leading zeros or
// surrounding blanks.
StdString NormaliseRate(const StdString& text) {
    std::u16string digits;
    for (char16_t c : text.Str()) {
        if (c < u'0' || c > u'9') break;
        digits.push_back(c);
    }
    // "0050abc" has become "0050" by now and leaves as "50". "000" and "abc" both end up empty,
    // which Save takes as no speed limit.
    size_t zeros = 0;
    while (zeros < digits.size() && digits[zeros] == u'0') ++zeros;
    StdString result(digits.substr(zeros));
    result.Trim();
    return result;
}

// Reads decimal text up to the first character that is no digit. Empty text gives 0, which is how
// an empty port is stored as 0.
int Number(const std::string& text) {
    return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

// Looked up at each call rather than kept, since the main window may be absent; the callers test
// for a null handle before sending anything.
gui::WindowHandle FindMainWindow() {
    return plat::FindWindow(kWispClassName, kWispClassName);
}

}  // namespace

BasicSetFrame::BasicSetFrame(gui::WindowHandle owner) : m_owner(owner) {}

BasicSetFrame::~BasicSetFrame() = default;

void BasicSetFrame::Open(int tab) {
    // The window is built at the first call only. Later calls find the handle still set, because
    // Hide does not destroy the window, and they do not reload the settings either: Cancel has
    // already put the stored values back, and OK has saved those on show.
    if (!m_hWnd) Create(m_owner, u"BasicSetFrame", kSetFrameStyle, 0, 0, 0, kWidth, kHeight);
    if (!m_hWnd) return;
    CenterWindow();
    SelectTab(tab, false);
    // The owner comes forward first and this window after it; the other way round the owner would
    // be the last one activated.
    if (m_owner) gui::SetForegroundWindow(m_owner);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    gui::SetForegroundWindow(m_hWnd);
}

// ---- build-up ----

void BasicSetFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
    } else if (msg.name.EqualsIgnoreCase(u"click") && msg.sender) {
        OnClick(msg.sender);
    }
}

// The order matters: the controls are looked up first, then LoadSettings fills the members, and
// RefreshControls copies them into the controls found. Run before FindControls, RefreshControls
// would have no controls to write to.
void BasicSetFrame::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    // The English rows replace the markup before SetLabelTexts runs, because that method finds the
    // spans beforerepair, repairactive, beforehelp and repairhelp by class. Replaced afterwards,
    // the new spans would stay without text.
    if (UIControl* repair = m_manager.FindControlByClass("repairtextandbtn"))
        if (GlobalResource::GetInstance()->GetText(u"keldowisp.userforum.lang") == StdString(u"en_us"))
            repair->SetInnerHtml(kEnglishRepairRows);
    FindControls();
    SetLabelTexts();
    if (UIControl* repair = m_manager.FindControlByClass("repairactive")) repair->SetCss("color", "#ffffff");
    if (m_rateInput) m_rateInput->OnNotify += MakeDelegate(this, &BasicSetFrame::OnRateTextChanged);
    LoadSettings();
    RefreshControls();
}

// Collects the controls by class name. A name may be missing from the markup, so the users of
// these pointers test for null. OnClick compares against many of the same names, so a renamed
// class has to change in both places.
void BasicSetFrame::FindControls() {
    auto find = [this](const char* cls) { return m_manager.FindControlByClass(cls); };
    const char* panels[] = {"set_right_down", "set_right_task", "set_right_agent"};
    const char* tabs[] = {"basic_set", "msg_set", "agent_set"};
    const char* titles[] = {"basic_set_title", "msg_set_title", "agent_set_title"};
    // One index ties a panel, its tab and its title together and is also the index SelectTab
    // takes, so the three lists above must keep the same order.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = find(panels[i]);
        m_tabs[i] = find(tabs[i]);
        m_tabTitles[i] = find(titles[i]);
    }
    m_downloadPath = find("download_path");
    m_rateInput = find("dlrate_speed_num");
    m_taskSum = find("down_tasksum");
    m_proxyAddress = find("custom_address");
    m_proxyPort = find("custom_port");
    m_proxyUser = find("custom_username");
    m_proxyPassword = find("custom_password");
    m_selectPath = find("select_path");
    m_recordRadio = find("record_vidio");
    m_referRadio = find("refer_vidio");
    m_fullSpeedRadio = find("priotity_vidio");
    m_limitRadio = find("selfdefine_vidio");
    m_noProxyRadio = find("unuse_agent_radio");
    m_desktopProxyRadio = find("use_ie_agent_radio");
    m_ownProxyRadio = find("custom_agent_radio");
    m_tipFrameCheck = find("suspension_frame_check");
    m_finishedCheck = find("task_finish_check");
    m_failedCheck = find("task_fail_check");
}

void BasicSetFrame::SetLabelTexts() {
    // Each pair is a text key and the class of the control that shows it. Several of these
    // classes, such as "record_text", are click targets in OnClick too, so that a label works like
    // the radio or box beside it.
    const std::pair<const char16_t*, const char*> labels[] = {
        {u"keldowisp.basicsetframe.settitle", "set_title"},
        {u"keldowisp.basicsetframe.basicsettitle", "basic_set_title"},
        {u"keldowisp.basicsetframe.msgsettitle", "msg_set_title"},
        {u"keldowisp.basicsetframe.agentsettitle", "agent_set_title"},
        {u"keldowisp.basicsetframe.downnumtitle", "down_num_title"},
        {u"keldowisp.basicsetframe.downtasksumtitle", "down_tasksum_title"},
        {u"keldowisp.basicsetframe.tipframe", "down_suspension_frame"},
        {u"keldowisp.basicsetframe.tipframeshowtext", "suspension_frame_text"},
        {u"keldowisp.basicsetframe.commondirtext", "commondir_text"},
        {u"keldowisp.basicsetframe.recordtext", "record_text"},
        {u"keldowisp.basicsetframe.refertext", "refer_text"},
        {u"keldowisp.basicsetframe.selectpathtext", "select_path_text"},
        {u"keldowisp.basicsetframe.closeallbrowser", "beforerepair"},
        {u"keldowisp.basicsetframe.repairactive", "repairactive"},
        {u"keldowisp.basicsetframe.notsolve", "beforehelp"},
        {u"keldowisp.basicsetframe.help", "repairhelp"},
        {u"keldowisp.basicsetframe.downaboutprompt", "down_about_prompt"},
        {u"keldowisp.basicsetframe.taskfinishtext", "task_finish_text"},
        {u"keldowisp.basicsetframe.taskfailtext", "task_fail_text"},
        {u"keldowisp.basicsetframe.agencysetting", "agency_setting"},
        {u"keldowisp.basicsetframe.unuseagenttext", "unuse_agent_text"},
        {u"keldowisp.basicsetframe.useieagenttext", "use_ie_agent_text"},
        {u"keldowisp.basicsetframe.customagenttext", "custom_agent_text"},
        {u"keldowisp.basicsetframe.customaddresstext", "custom_address_text"},
        {u"keldowisp.basicsetframe.customporttext", "custom_port_text"},
        {u"keldowisp.basicsetframe.customusernametitle", "custom_username_title"},
        {u"keldowisp.basicsetframe.custompasswordtext", "custom_password_text"},
        {u"keldowisp.basicsetframe.btnoktext", "btn_ok_text"},
        {u"keldowisp.basicsetframe.btncanceltext", "btn_cancel_text"},
        {u"keldowisp.basicsetframe.ctrldlrate", "dlratetitle"},
        {u"keldowisp.basicsetframe.priotitytext", "priotity_text"},
        {u"keldowisp.basicsetframe.selfdefinetext", "selfdefine_text"},
        {u"keldowisp.basicsetframe.hintrate", "dlratehint"},
    };
    for (const auto& label : labels)
        if (UIControl* c = m_manager.FindControlByClass(label.second)) c->SetText(SetText(label.first));
}

// ---- store to window to controls ----

void BasicSetFrame::LoadSettings() {
    const BasicSetRecord record = BasicSetDao::GetInstance()->GetSettings();
    m_maxTasks = SysToWide(record.basic.maxdowntasknum);
    m_useLastFolder = IsOn(record.basic.lastcatalog);
    m_useAppointedFolder = IsOn(record.basic.appointcatalog);
    m_speedLimitOn = IsOn(record.basic.isusectrlrate);
    m_showTipFrame = IsOn(record.basic.showtipframe);
    m_rateText = SysToWide(record.basic.dlrate);
    m_appointedFolder = SysToWide(record.basic.appointedFolder);
    m_finishedBubble = IsOn(record.msg.taskdownloadedshow);
    m_failedBubble = IsOn(record.msg.taskdownfailedshow);
    // A proxy record marked as in use wins over the proxy part of the settings, which serves only
    // when there is no such record.
    ProxyRecord proxy;
    if (!DownloadTaskDao::GetInstance()->GetProxyStore().GetOnlineRecord(&proxy)) {
        // No proxy in use is stored: the settings' switches and proxy texts,
        // so that Cancel undoes every edit here too.
        m_noProxy = IsOn(record.agency.unuseproxy);
        // The switches are narrowed to exactly one, in the order none, desktop, own. With
        // useieproxy and usecustomproxy both "true" and unuseproxy "false" the desktop proxy wins;
        // with all three off the next line but one picks no proxy. m_proxyType needs no value
        // here, as Save derives it from the switches.
        m_desktopProxy = !m_noProxy && IsOn(record.agency.useieproxy);
        m_ownProxy = !m_noProxy && !m_desktopProxy && IsOn(record.agency.usecustomproxy);
        if (!m_noProxy && !m_desktopProxy && !m_ownProxy) m_noProxy = true;
        m_address = SysToWide(record.agency.address);
        m_portText = SysToWide(record.agency.port);
        m_user = SysToWide(record.agency.user);
        m_password = SysToWide(record.agency.password);
        return;
    }
    // Types are 0 for no proxy, 1 for the desktop's and 2 for the user's own, the numbers
    // SetProxyChoice takes as well. Another number leaves the switches and m_proxyType as they
    // were, while the texts below are still taken over.
    if (proxy.nType >= 0 && proxy.nType <= 2) {
        m_noProxy = proxy.nType == 0;
        m_desktopProxy = proxy.nType == 1;
        m_ownProxy = proxy.nType == 2;
        m_proxyType = proxy.nType;
    }
    m_address = SysToWide(proxy.strAddress);
    m_portText = DecimalText(proxy.nPort);
    m_user = SysToWide(proxy.strUserName);
    m_password = SysToWide(proxy.strPassword);
}

// Copies every loaded member to its control, without animation because no click led here. It
// overwrites whatever is typed in the boxes, which is what makes Cancel work.
void BasicSetFrame::RefreshControls() {
    SetReadOnly(m_downloadPath, !m_useAppointedFolder);
    SetReadOnly(m_rateInput, !m_speedLimitOn);
    if (m_selectPath) m_selectPath->SetCss("background-image", m_useAppointedFolder ? "url(img/scan_hover.png)" : "");
    // Without a proxy the four inputs are locked. With the desktop's, address and port stay locked
    // because TakeDesktopProxy supplies them, while user and password can be typed. With an own
    // proxy all four are open. SetProxyChoice applies the same rule after a click.
    if (m_noProxy)
        SetProxyInputsEditable(false, false);
    else if (m_desktopProxy)
        SetProxyInputsEditable(false, true);
    else
        SetProxyInputsEditable(true, true);
    // The way from member to control; Save reads the same boxes back, so an input added here needs
    // its counterpart there.
    const std::pair<UIControl*, const StdString*> texts[] = {
        {m_taskSum, &m_maxTasks},     {m_downloadPath, &m_appointedFolder}, {m_rateInput, &m_rateText},
        {m_proxyAddress, &m_address}, {m_proxyPort, &m_portText},           {m_proxyUser, &m_user},
        {m_proxyPassword, &m_password},
    };
    for (const auto& t : texts)
        if (t.first) t.first->SetText(*t.second);
    ShowFolderImages(false);
    ShowSpeedImages(false);
    ShowCheck(m_tipFrameCheck, m_showTipFrame, false);
    ShowCheck(m_finishedCheck, m_finishedBubble, false);
    ShowCheck(m_failedCheck, m_failedBubble, false);
    ShowProxyImages(false);
}

// Only the radio that is now selected animates; the others of its group change at once, so a click
// moves one picture.
void BasicSetFrame::ShowRadio(UIControl* radio, bool selected, bool animate) {
    if (!selected) {
        SetImage(radio, kRadio);
    } else if (animate) {
        AnimateImage(radio, kRadioSelectedBig, kRadioSelected);
    } else {
        SetImage(radio, kRadioSelected);
    }
}

// Unlike a radio, a box animates in both states, because a click can switch it on or off.
void BasicSetFrame::ShowCheck(UIControl* box, bool on, bool animate) {
    if (animate)
        AnimateImage(box, on ? kCheckOnBig : kCheckOffBig, on ? kCheckOn : kCheckOff);
    else
        SetImage(box, on ? kCheckOn : kCheckOff);
}

void BasicSetFrame::ShowFolderImages(bool animate) {
    ShowRadio(m_recordRadio, m_useLastFolder, animate);
    ShowRadio(m_referRadio, m_useAppointedFolder, animate);
}

// Both pictures come from one flag, so exactly one of the two radios is shown as selected.
void BasicSetFrame::ShowSpeedImages(bool animate) {
    ShowRadio(m_fullSpeedRadio, !m_speedLimitOn, animate);
    ShowRadio(m_limitRadio, m_speedLimitOn, animate);
}

void BasicSetFrame::ShowProxyImages(bool animate) {
    ShowRadio(m_noProxyRadio, m_noProxy, animate);
    ShowRadio(m_desktopProxyRadio, m_desktopProxy, animate);
    ShowRadio(m_ownProxyRadio, m_ownProxy, animate);
}

void BasicSetFrame::SetProxyInputsEditable(bool addressAndPort, bool userAndPassword) {
    SetReadOnly(m_proxyAddress, !addressAndPort);
    SetReadOnly(m_proxyPort, !addressAndPort);
    SetReadOnly(m_proxyUser, !userAndPassword);
    SetReadOnly(m_proxyPassword, !userAndPassword);
}

// Marks one tab as chosen and hides the other panels before the chosen one appears, so two panels
// are never shown over each other. Open passes fade as false, a click on a tab passes true.
void BasicSetFrame::SelectTab(int index, bool fade) {
    for (int i = 0; i < 3; ++i) {
        const bool selected = i == index;
        if (UIControl* tab = m_tabs[i]) {
            tab->SetCss("background-image",
                        selected ? "url(img/setting_basic_click.png)" : "url(img/setting_basic_unclicked.png)");
            // Only the tabs not shown light up under the mouse.
            tab->Style().hoverBackgroundImage =
                selected ? "img/setting_basic_click.png" : "img/setting_basic_hover.png";
            tab->Invalidate();
        }
        if (m_tabTitles[i]) m_tabTitles[i]->SetCss("color", selected ? "#ffffff" : "#333333");
        if (!selected && m_panels[i]) m_panels[i]->Hide();
    }
    // An index outside 0 to 2 gets this far with every tab unlit and every panel hidden, and then
    // shows nothing.
    if (index < 0 || index > 2 || !m_panels[index]) return;
    if (fade)
        UIControl::FadeIn(m_panels[index]);
    else
        m_panels[index]->Show();
}

// ---- clicks ----

void BasicSetFrame::OnClick(UIControl* sender) {
    const std::string& cls = sender->GetClass();
    auto is = [&cls](const char* a, const char* b = nullptr) {
        return StrEqualsIgnoreCase(cls, a) || (b && StrEqualsIgnoreCase(cls, b));
    };
    if (is("s_close", "btn_cancel")) {
        // The stored values are put back before the window hides, since Open would otherwise show
        // the abandoned edits the next time.
        LoadSettings();
        RefreshControls();
        Hide();
    } else if (is("basic_set")) {
        SelectTab(kBasicTab, true);
    } else if (is("msg_set")) {
        SelectTab(kMessageTab, true);
    } else if (is("agent_set")) {
        SelectTab(kProxyTab, true);
    } else if (is("repairactive")) {
        Repair();
    } else if (is("btn_ok")) {
        // A refused save returns false and the window stays open, so the user can correct the
        // input that stopped it.
        if (Save()) Hide();
    } else if (is("select_path")) {
        Scan();
    } else if (is("priotity_vidio", "priotity_text")) {
        SetSpeedLimit(false);
    } else if (is("selfdefine_vidio", "selfdefine_text")) {
        SetSpeedLimit(true);
    } else if (is("suspension_frame_check", "suspension_frame_text")) {
        m_showTipFrame = !m_showTipFrame;
        ShowCheck(m_tipFrameCheck, m_showTipFrame, true);
    } else if (is("record_vidio", "record_text")) {
        SetFolderChoice(false, true);
    } else if (is("refer_vidio", "refer_text")) {
        SetFolderChoice(true, true);
    } else if (is("task_finish_check", "task_finish_text")) {
        m_finishedBubble = !m_finishedBubble;
        ShowCheck(m_finishedCheck, m_finishedBubble, true);
    } else if (is("task_fail_check", "task_fail_text")) {
        m_failedBubble = !m_failedBubble;
        ShowCheck(m_failedCheck, m_failedBubble, true);
    } else if (is("unuse_agent_radio", "unuse_agent_text")) {
        SetProxyChoice(0, true);
    } else if (is("use_ie_agent_radio", "use_ie_agent_text")) {
        // The choice locks address and port first, and the desktop's values are then written into
        // them by code. If no desktop proxy can be read, the texts already in the boxes remain.
        SetProxyChoice(1, true);
        TakeDesktopProxy();
    } else if (is("custom_agent_radio", "custom_agent_text")) {
        SetProxyChoice(2, true);
    } else if (is("repairhelp")) {
        OpenHelp();
    }
}

void BasicSetFrame::Hide() {
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

// The click handler for both speed radios: it animates and reports the use. SpeedLimitOn does the
// same switching for HandleMessage, which sends the report itself, so calling this method there
// would report twice.
void BasicSetFrame::SetSpeedLimit(bool on) {
    m_speedLimitOn = on;
    SetReadOnly(m_rateInput, !on);
    ShowSpeedImages(true);
    SendFeatureStatistic("keldowisp_dlspeedcontrol");
}

void BasicSetFrame::SpeedLimitOn(bool animate) {
    m_speedLimitOn = true;
    SetReadOnly(m_rateInput, false);
    ShowSpeedImages(animate);
}

// Sets the two folder flags as opposites, so after a click exactly one of them is on. The path box
// can be typed in only while the appointed folder is chosen, and Scan does nothing otherwise.
void BasicSetFrame::SetFolderChoice(bool appointed, bool animate) {
    m_useAppointedFolder = appointed;
    m_useLastFolder = !appointed;
    SetReadOnly(m_downloadPath, !appointed);
    if (m_selectPath) m_selectPath->SetCss("background-image", appointed ? "url(img/scan_hover.png)" : "");
    ShowFolderImages(animate);
}

// Sets all three switches from one number, which keeps exactly one of them on for types 0 to 2.
// m_proxyType is not touched; it follows in Save, so Cancel has nothing to undo there.
void BasicSetFrame::SetProxyChoice(int type, bool animate) {
    m_noProxy = type == 0;
    m_desktopProxy = type == 1;
    m_ownProxy = type == 2;
    SetProxyInputsEditable(type == 2, type != 0);
    ShowProxyImages(animate);
}

bool BasicSetFrame::ReadDesktopProxyAddress(std::string* address, std::string* port) {
    std::string proxy = ReadDesktopHttpProxy();
    // The desktop may list a proxy per protocol: "http=proxy:8080;https=proxy:8443" is cut to
    // "proxy:8080". "https=" does not match, as an "s" stands before its "=". Text without "http="
    // goes to SplitProxyText whole. The position is found in the lower-cased copy but used on the
    // original, which needs both to have the same length.
    const size_t http = AsciiLower(proxy).find("http=");
    if (http != std::string::npos) {
        proxy = proxy.substr(http + 5);
        const size_t end = proxy.find(';');
        if (end != std::string::npos) proxy.erase(end);
    }
    return SplitProxyText(proxy, address, port);
}

// Writes to the boxes and not to m_address and m_portText; Save picks the values up from the
// boxes. On failure both boxes keep their texts.
void BasicSetFrame::TakeDesktopProxy() {
    std::string address, port;
    if (!ReadDesktopProxyAddress(&address, &port)) return;
    if (m_proxyAddress) m_proxyAddress->SetText(SysToWide(address));
    if (m_proxyPort) m_proxyPort->SetText(SysToWide(port));
}

// The main window does the repair on receiving the message. Without that window nothing is sent
// and no reminder appears.
void BasicSetFrame::Repair() {
    const gui::WindowHandle main = FindMainWindow();
    if (!main) return;
    int64_t answer = 0;
    plat::SendMessage(main, WISP_MSG_REPAIR_SHORTCUT, 0, 0, &answer);
    plat::GetDesktopDialog().ShowMessage(SetText(u"keldowisp.proxy.repair.remind.caption"),
                                         SetText(u"keldowisp.proxy.repair.remind"), plat::kMbOk, plat::kInfinite);
}

void BasicSetFrame::OpenHelp() {
    GlobalResource* global = GlobalResource::GetInstance();
    StdString url;
    // Both CStr pointers belong to temporaries that live until the end of this statement. Kept in
    // pointer variables before the call, they would dangle by the time Format reads them.
    url.Format(u"http://%s:%s", global->GetServerHost().CStr(), DecimalText(global->GetServerPort()).CStr());
    StdString path = global->GetText(u"keldowisp.basicsetframe.helpurl");
    // The path follows the port directly, so it needs its own slash: port 8080 and "help" would
    // otherwise join to "8080help".
    if (!path.StartsWith(u"/")) path = StdString(u"/") + path;
    ShellHandle::GetInstance()->OpenUrl(url + path);
}

void BasicSetFrame::Scan() {
    if (!m_useAppointedFolder) return;
    const StdString chosen =
        HFile::ChooseFolder(static_cast<uint32_t>(m_hWnd), SetText(u"keldowisp.setframe.selecte.save.dir"),
                            m_downloadPath ? m_downloadPath->GetText() : m_appointedFolder);
    // An empty result means no folder was chosen, and both the member and the box keep what they
    // had.
    if (chosen.IsEmpty()) return;
    m_appointedFolder = HFileEx::NormalizeDirPath(chosen);
    if (m_downloadPath) m_downloadPath->SetText(m_appointedFolder);
}

// ---- the rate filter ----

StdString BasicSetFrame::FilterRateText(const StdString& text) {
    // Six digits are kept at most, and five when those six exceed 100000: "1234567" becomes
    // "123456" and then "12345", while "100000" stays as it is. Cutting before strtol also keeps
    // the number small enough never to overflow.
    std::u16string rate = NormaliseRate(text).Str();
    if (rate.size() > 6) rate.resize(6);
    if (strtol(WideToUtf8(StdString(rate)).c_str(), nullptr, 10) > 100000) rate.resize(5);
    return StdString(rate);
}

bool BasicSetFrame::OnRateTextChanged(void* notify) {
    auto* n = static_cast<UINotify*>(notify);
    if (!n || n->name != StdString(u"textchanged") || !m_rateInput) return true;
    const StdString filtered = FilterRateText(m_rateInput->GetText());
    // The box is written only when the filter changed something. Should SetText raise
    // "textchanged" again, the filtered text passes through the filter unaltered and the second
    // round stops here.
    if (filtered != m_rateInput->GetText()) m_rateInput->SetText(filtered);
    return true;
}

int64_t BasicSetFrame::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Another window asks for the speed limit to be ready for typing: the limit goes on, which
    // unlocks the rate box, and only then does the box get the focus. The tab is not selected
    // here.
    if (message == WISP_MSG_SETTINGS_SPEED_PAGE) {
        SpeedLimitOn(false);
        if (m_rateInput) m_manager.SetFocus(m_rateInput);
        SendFeatureStatistic("keldowisp_dlspeedcontrol");
        return 0;
    }
    return CaptionPopupWindow::HandleMessage(message, wParam, lParam);
}

int64_t BasicSetFrame::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam, {"s_close"});
}

// ---- OK ----

bool BasicSetFrame::ValidateSaveFolder(const StdString& folder, StdString* errorKey) {
    auto fail = [errorKey](const char16_t* key) {
        *errorKey = key;
        return false;
    };
    if (folder.IsEmpty()) return fail(u"keldowisp.tip.save.file.empty");
    std::string path = SysText(folder);
    if (path.back() != '/') path += "/";
    // The length is counted in bytes and with the closing slash: 159 bytes without a slash become
    // 160 and pass, 160 become 161 and fail. Characters that take several bytes reach the limit
    // sooner.
    if (path.size() > kMaxSaveFolderBytes) return fail(u"keldowisp.tip.save.file.too.length");
    if (!CanConvertToGbk(folder)) return fail(u"keldowisp.tip.save.file.valid");
    if (!HFile::IsDirExist(path)) return fail(u"keldowisp.tip.save.file.dir.novalid");
    if (!HFileEx::IsLocalPath(path)) return fail(u"keldowisp.tip.save.file.nonet");
    if (HFileEx::IsReadOnlyDir(path)) return fail(u"keldowisp.tip.save.file.noweight");
    return true;
}

// Save writes everything the window holds and not just this switch, so LoadSettings must have run
// before; otherwise the members' initial values would replace the stored settings.
void BasicSetFrame::SetTipFrameSwitch(bool show) {
    m_showTipFrame = show;
    ShowCheck(m_tipFrameCheck, m_showTipFrame, true);
    Save();
}

// Reads the limits from the store and not from the members, so the same call serves for new
// settings and for going back to the old ones. The store has to be set before it is called.
void BasicSetFrame::ApplyEngineLimits() {
    const BasicSetting basic = BasicSetDao::GetInstance()->GetBasicSetting();
    const int module = DownloadTaskDao::GetInstance()->GetModuleId();
    DownloadUtils::SetMouduleMaxTasks(module, Number(basic.maxdowntasknum));
    // The rate is multiplied by 1024, so "200" gives 204800, and it is widened to 64 bits before
    // the shift. With the limit off, -1 is passed whatever rate is stored.
    DownloadUtils::SetDlRate(module, IsOn(basic.isusectrlrate) ? static_cast<int64_t>(Number(basic.dlrate)) << 10 : -1);
}

bool BasicSetFrame::Save() {
    BasicSetDao* store = BasicSetDao::GetInstance();
    // What the store holds until the file takes the new settings.
    const BasicSetRecord kept = store->GetSettings();
    BasicSetting basic;
    if (m_taskSum) m_maxTasks = m_taskSum->GetText();
    basic.maxdowntasknum = SysText(m_maxTasks);
    basic.lastcatalog = Switch(m_useLastFolder);
    basic.appointcatalog = Switch(m_useAppointedFolder);
    // The record starts empty and replaces the stored one as a whole. The window has no control
    // for lastpath, so without this copy every save would wipe it.
    basic.lastpath = store->GetBasicSetting().lastpath;
    basic.showtipframe = Switch(m_showTipFrame);
    // The tip frame follows the switch even when a check below stops the
    // save.
    if (const gui::WindowHandle main = FindMainWindow())
        plat::PostMessage(main, WISP_MSG_SETTINGS_SAVED, 0, m_showTipFrame ? 1 : 0);

    basic.isusectrlrate = "false";
    const StdString rate = NormaliseRate(m_rateInput ? m_rateInput->GetText() : m_rateText);
    // A limit without a usable rate is dropped: with "000" typed the rate is empty, the limit goes
    // off and the radios below show full speed. The rate is stored even while the limit is off, so
    // it is there again when the limit is switched on.
    if (rate.IsEmpty()) m_speedLimitOn = false;
    m_rateText = rate;
    if (m_speedLimitOn) basic.isusectrlrate = "true";
    basic.dlrate = SysText(m_rateText);
    if (m_rateInput) {
        m_rateInput->SetText(m_rateText);
        SetReadOnly(m_rateInput, !m_speedLimitOn);
    }
    ShowSpeedImages(false);

    StdString folder = m_downloadPath ? m_downloadPath->GetText() : m_appointedFolder;
    // The folder is checked only while it is the one in use; with the last folder chosen, the text
    // is stored as it stands in the box.
    if (m_useAppointedFolder) {
        StdString errorKey;
        if (!ValidateSaveFolder(folder, &errorKey)) return Refuse(errorKey.CStr());
    }
    m_appointedFolder = folder;
    basic.appointedFolder = SysText(folder);
    if (m_useAppointedFolder) GlobalResource::GetInstance()->SetDownloadDirectory(folder);

    store->SetBasicSetting(basic);
    ApplyEngineLimits();
    store->SetMsgSetting(Switch(m_finishedBubble), Switch(m_failedBubble));

    AgencySetting agency;
    agency.unuseproxy = Switch(m_noProxy);
    agency.useieproxy = Switch(m_desktopProxy);
    agency.usecustomproxy = Switch(m_ownProxy);
    // The number for the proxy record follows from the switches. If none were on, the type loaded
    // earlier would stay.
    if (m_noProxy)
        m_proxyType = 0;
    else if (m_desktopProxy)
        m_proxyType = 1;
    else if (m_ownProxy)
        m_proxyType = 2;
    const std::pair<UIControl*, StdString*> inputs[] = {
        {m_proxyAddress, &m_address}, {m_proxyPort, &m_portText}, {m_proxyUser, &m_user}, {m_proxyPassword, &m_password}};
    // The boxes are read even when locked, because the desktop proxy's address and port exist only
    // there after TakeDesktopProxy.
    for (const auto& input : inputs)
        if (input.first) *input.second = input.first->GetText();
    agency.address = SysText(m_address);
    agency.port = SysText(m_portText);
    agency.user = SysText(m_user);
    agency.password = SysText(m_password);

    // An empty port passes as 0.
    const bool portFits = agency.port.empty() || (StrIsDigits(agency.port) && agency.port.size() <= 5 &&
                                                  Number(agency.port) <= 65535);
    if (m_ownProxy && !portFits) return Refuse(u"keldowisp.proxy.port.remind");
    store->SetAgencySetting(agency);
    // A settings file that could not be written keeps the window open with
    // everything as typed, so OK can be pressed again once it can be. The
    // store and the engine go back to what they held: Cancel then undoes
    // the edits, and a later save of the last folder does not write them.
    if (!store->Save()) {
        // The old settings go back first, because ApplyEngineLimits reads the limits from the
        // store.
        store->SetSettings(kept);
        ApplyEngineLimits();
        return Refuse(u"keldowisp.tip.setting.save.failed");
    }

    // The proxy store is changed only after the settings file was written, so a failed write
    // leaves the proxy record in use as it was.
    AesIVProxyDAO& proxies = DownloadTaskDao::GetInstance()->GetProxyStore();
    const std::string own = GlobalResource::GetInstance()->GetWispProxyDataFile();
    const std::string current = proxies.GetDataFilePath();
    // The shell's file is only read: the first save makes KeldoWisp's own.
    if (current != own || !IsSameFileContent(current, own)) proxies.Init(own, AesIVProxyDAO::kWispProgram);
    // Clearing comes before saving so that the record written next is the one LoadSettings finds
    // in use; in the other order the new record would lose that state as well.
    proxies.ClearOnlineState();
    proxies.SaveProxyRecord(m_proxyType, agency.address, Number(agency.port), agency.user, agency.password, 1);
    Log::Write(Log::kInfo, kSetFrameSource, __LINE__, "the settings are saved");
    return true;
}
