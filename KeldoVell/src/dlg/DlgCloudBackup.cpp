/*
 * Runs the cloud backup window, an HTML page on which the user stores a named backup with the
 * service or recovers one. Clicks enter through Notify and are told apart in OnClick by the
 * control's class; transfers are handed to CloudBackupManager::DoAction together with this
 * window's handle. Outcomes arrive as window messages, and OnCopyDataResult turns them into page
 * states, list contents or the restart question. Polling timers watch the list states while a
 * drop-down waits, and deletes go through a queue that a timer drains under m_lock. The window
 * must exist before a list is requested, and Close hides it instead of destroying it, so its state
 * lasts until the next showing.
 */
#include "KeldoVell/src/dlg/DlgCloudBackup.h"

#include <cstring>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgRevertConfirm.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/HFileEx.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCloudLogSource = "src\\dlg\\DlgCloudBackup";
// WS_VISIBLE puts the window on screen as soon as Create returns, which is why ShowCloudBackup
// cannot tell a new window from an old one by its visibility. DlgRevertConfirm is created with the
// same style.
constexpr uint32_t kCloudStyle = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW;

// The views of the two drop-downs.
enum ListView { kViewLoading, kViewError, kViewList, kViewNone };

}  // namespace

// A null global or manager falls back to the shared instance, so both pointers can be used below
// without a test. Neither is deleted here; they have to outlive the window.
DlgCloudBackup::DlgCloudBackup(gui::WindowHandle mainWindow, GlobalFun* global, CloudBackupManager* manager)
    : m_hMainWnd(mainWindow),
      m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pManager(manager ? manager : CloudBackupManager::GetInstance()) {}

// The confirm window goes first because it was created with m_hWnd as its parent: destroying that
// one first would take the child's handle away while its object still lives. IsWindow covers a
// handle whose window has already gone.
DlgCloudBackup::~DlgCloudBackup() {
    m_pRevertConfirm.reset();
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

// ---- showing ----

void DlgCloudBackup::ShowCloudBackup() {
    // Tells a window made by this call from one that was merely hidden. Both are centred and set
    // back to the start page, whereas a window already on screen keeps its page and place and is
    // just brought to the front.
    bool created = false;
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        const StdString title = Text(u"desktop.button.cloudbackup.tip");
        if (!Create(0, title.CStr(), kCloudStyle, gui::WS_EX_APPWINDOW, 0, 0, kWidth, kHeight)) return;
        created = true;
        // Has to follow Create, since RequestBackupList returns at once while there is no window
        // handle. A later showing of the same window does not ask again here.
        RequestBackupList();
    }
    if (created || !gui::IsWindowVisible(m_hWnd)) {
        CenterWindow();
        ResetPage();
    }
    ForceWindowForeground(m_hWnd);
}

// The base class runs first, and its result is dropped: returning 0 lets the creation go on.
int64_t DlgCloudBackup::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(kCornerSize, kCornerSize);
    return 0;
}

// Gives the path of the page: program folder, skin folder, "cloudbackup/", then the page's name.
// The parts are joined without separators, so the skin folder must bring its own trailing one. An
// empty current skin falls back to the default skin, and the folder used is kept in
// m_strSkinFolder.
std::string DlgCloudBackup::GetSkinFile() {
    m_strSkinFolder = WideToUtf8(SkinConfigDao::GetInstance()->GetCurSkinPath());
    if (m_strSkinFolder.empty()) m_strSkinFolder = SkinConfigDao::kDefaultSkin;
    // The page's pictures are found under its own folder (the window's
    // manager keeps it, so the other windows keep theirs).
    return HFileEx::NormalizeDirPath(m_pGlobal->GetExeDir() + m_strSkinFolder + "cloudbackup/") +
           "newcloudbackup.html";
}

// ---- messages ----

int64_t DlgCloudBackup::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // The messages that need special treatment are settled first; what breaks out of this switch
    // is offered to OnPrivateMessage and, if that does not know it, to the base class. WM_CLOSE
    // takes that whole way after Close, while SC_CLOSE ends here.
    switch (message) {
        case gui::WM_KILLFOCUS: return gui::DefWindowProc(m_hWnd, message, wParam, lParam);
        case gui::WM_CLOSE: Close(); break;
        case gui::WM_SYSCOMMAND:
            // The low four bits of a WM_SYSCOMMAND wParam belong to the system and must be masked
            // off before comparing: 0xF063, for one, becomes 0xF060.
            if ((wParam & 0xFFF0) == gui::SC_CLOSE) {
                Close();
                return 0;
            }
            break;
        case gui::WM_COPYDATA: OnCopyDataResult(reinterpret_cast<const gui::CopyDataStruct*>(lParam)); return 1;
        // A double click on the caption never maximises the window.
        case gui::WM_NCLBUTTONDBLCLK: return 0;
        case gui::WM_TIMER:
            // The range test relies on the timer ids lying in one run from kTimerBackupList to
            // kTimerDeleteQueue; a new timer of this window needs an id between them to be routed
            // here. The same ids serve as message numbers in OnPrivateMessage, where the work of
            // each timer is done.
            if (wParam >= kTimerBackupList && wParam <= kTimerDeleteQueue) {
                CloudBackupManager::CloudTimerProc(m_hWnd, message, wParam, 0);
                return 0;
            }
            break;
        default: break;
    }
    bool handled = true;
    const int64_t result = OnPrivateMessage(message, wParam, lParam, handled);
    if (handled) return result;
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

// Sets handled to true up front and clears it in the default branch, so a new case needs nothing
// more than its return. The result messages carry 1 in wParam for success; any other value shows
// the failed panel.
int64_t DlgCloudBackup::OnPrivateMessage(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    handled = true;
    switch (message) {
        case kMsgClearProgress: SetTextOf("backuporrecoverytext", m_strProgress); return 0;
        case kMsgShowBackupResult: ShowBackupResult(wParam == 1, wParam == 1); return 0;
        case kMsgShowRecoveryResult: ShowRecoveryResult(wParam == 1, wParam == 1); return 0;
        case kMsgSkinChanged: {
            // lParam points into the sender's memory: only the shell's own.
            if (lParam && gui::IsMessageFromOtherProgram()) {
                Log::Write(Log::kWarning, kCloudLogSource, __LINE__, "message 1126 from another program refused");
                return 0;
            }
            const char* folder = reinterpret_cast<const char*>(lParam);
            ApplySkin(folder ? std::string(folder) : std::string());
            return 0;
        }
        case kTimerBackupList: PollBackupList(); return 0;
        case kTimerRecoveryList: PollRecoveryList(); return 0;
        case kTimerOpenRecoveryList: OpenRecoveryListNow(); return 0;
        case kTimerDeleteQueue: DrainDeleteQueue(); return 0;
        default: handled = false; return 0;
    }
}

int64_t DlgCloudBackup::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam);
}

void DlgCloudBackup::OnCopyDataResult(const gui::CopyDataStruct* data) {
    if (!data) {
        Log::Write(Log::kWarning, kCloudLogSource, __LINE__, " Window pCopyData is NULL");
        return;
    }
    // The data belongs to the sender and is valid just for the length of the message, so the text
    // is copied. strnlen stops at cbData when the sender left out the closing NUL, and a null
    // pointer gives an empty text.
    const char* bytes = static_cast<const char*>(data->lpData);
    // The text up to its first NUL.
    const std::string text = bytes ? std::string(bytes, strnlen(bytes, data->cbData)) : std::string();
    switch (data->dwData) {
        case CloudBackupManager::kCopyDataNameList:
            // One answer serves both drop-downs, so the backup page and the recovery page are
            // filled together, whichever of them asked.
            FillBackupNameList(text);
            FillRecoveryNameList(text);
            break;
        case CloudBackupManager::kCopyDataRecovery:
            if (text == "recoverySuccess") {
                ShowRecoveryResult(true, true);
                // A recovery that needs no restart is reported to the service as status 0, the
                // same as a restart the user declined.
                NotifyRestartChoice(false);
            } else if (text == "recoveryFailed") {
                ShowRecoveryResult(false, false);
            } else if (text == "recoveryRestart" || text == "recoveryCheckUpgrade" ||
                       text == "recoveryRestartImmediately") {
                // The three words lead to the same question. Which form it takes comes from the
                // manager's recovery result, not from the word received.
                OnRestartQuestion();
            }
            break;
        case CloudBackupManager::kCopyDataBackup:
            if (text == "backupSuccess") {
                SendRequestToHS(SysText(m_pGlobal->GetServerHost()), m_pGlobal->GetHSPort(),
                                "/cloudMessageServlet.cgi?action=modifytime");
                // Beyond showing the panel this fetches the list again, so the new backup turns up
                // in both drop-downs.
                ShowBackupResult(true, true);
            } else if (text == "backupFailed") {
                ShowBackupResult(false, false);
            }
            break;
        case kCopyDataProgress:
            // The progress line is the system's narrow text.
            SetTextOf("backuporrecoverytext", SysToWide(text));
            break;
        case CloudBackupManager::kCopyDataDesktopAbsent:
            // Done but not ok selects the "backup_empty" panel. The backup itself counts as
            // finished, so the list is refreshed as well, and then the user is asked about a
            // restart.
            ShowBackupResult(true, false);
            if (ShowRevertConfirm(kRevertBackupRestart)) {
                ApplyRestartChoice(kRevertBackupRestart);
                HideHtmlWindow(m_hWnd);
            }
            break;
        default: break;
    }
}

// ---- clicks ----

void DlgCloudBackup::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (msg.name.EqualsIgnoreCase(u"click") && msg.sender) OnClick(msg);
}

// The class of the clicked control decides, compared without regard to case, and the first match
// wins. Controls with other classes fall through without effect. The branches that open a page or
// start a backup pass the login gate first.
void DlgCloudBackup::OnClick(UINotify& msg) {
    const std::string cls = msg.sender->GetClass();
    auto is = [&cls](const char* name) { return StrEqualsIgnoreCase(cls, name); };
    if (is("closebtn")) {
        Close();
    } else if (is("backup")) {
        HideStatePanels();
        if (PassLoginGate()) ShowBackupPage();
    } else if (is("recovery")) {
        HideStatePanels();
        if (PassLoginGate()) ShowRecoveryPage();
    } else if (is("backupbtn")) {
        if (PassLoginGate()) ShowBackupPage();
    } else if (is("recoverybtn")) {
        if (PassLoginGate()) ShowRecoveryPage();
    } else if (is("declare_text")) {
        ShowClass("declarediv", true);
        if (!m_bAgreed) ShowClass("selectstatementwarmming", false);
    } else if (is("declare_close")) {
        ShowClass("declarediv", false);
        if (!m_bAgreed) ShowClass("selectstatementwarmming", true);
    } else if (is("declare_pic") || is("agreedisclaimer")) {
        ToggleAgreement();
    } else if (is("btnbackupok")) {
        ShowBackupListView(kViewNone);
        HideStatePanels();
        if (PassLoginGate()) ConfirmBackup();
    } else if (is("btnbackupcancel") || is("btnrecoverycancel")) {
        ResetPage();
    } else if (is("btnrecoveryok")) {
        ShowRecoveryListView(kViewNone);
        HideStatePanels();
        // StartRecovery reads the name from this member, so it must be stored before the call.
        // Unlike the backup name it is not trimmed.
        m_strRecoveryName = WideToUtf8(InputText("inputrecoveryname"));
        StartRecovery();
    } else if (is("desktopEx") || is("collectEx") || is("configEx") || is("homeEx")) {
        FlipInclude(cls);
    } else if (is("selectDownloadArrow")) {
        HideStatePanels();
        ToggleBackupListPanel();
    } else if (is("inputnamepanel")) {
        HideStatePanels();
        ToggleRecoveryListPanel();
    } else if (is("declaredlg")) {
        // A click on the page's background closes the open name list unless it landed on the input
        // or on the list itself. Here a missing control merely skips its own test; the recovery
        // branch below needs both controls.
        UIControl* input = Find("inputbknametextpanel");
        UIControl* list = Find("backupnamelist");
        if (input && input->GetPos().Contains(msg.ptMouse.x, msg.ptMouse.y)) return;
        if (list && !list->GetPos().Contains(msg.ptMouse.x, msg.ptMouse.y)) list->Hide();
    } else if (is("selectrecoverydlg")) {
        UIControl* input = Find("recovryinputnametextpanel");
        UIControl* list = Find("recoverynamelist");
        if (!input || !list) return;
        if (!input->GetPos().Contains(msg.ptMouse.x, msg.ptMouse.y) &&
            !list->GetPos().Contains(msg.ptMouse.x, msg.ptMouse.y))
            list->Hide();
    } else if (is("retrybackupgetlist")) {
        // The state must change before the timer starts. Were it still kCloudListFailed, the first
        // tick of PollBackupList would stop the timer and bring the error view back before the new
        // answer came.
        m_nBackupListState = kCloudListRetrying;
        ShowBackupListView(kViewLoading);
        StartTimer(kTimerBackupList, kListPollMs);
        RequestBackupList();
    } else if (is("retryrecoverygetlist")) {
        m_nRecoveryListState = kCloudListRetrying;
        ShowRecoveryListView(kViewLoading);
        StartTimer(kTimerRecoveryList, kListPollMs);
        RequestBackupList();
    }
}

// True when either the manager or the program knows a login. Otherwise the main window is asked to
// show its login, and the answer is still false even if the user logs in there: the clicked action
// is not resumed and has to be clicked again.
bool DlgCloudBackup::PassLoginGate() {
    if (m_pManager->IsLoggedIn() || m_pGlobal->IsLoggedIn()) return true;
    gui::SendMessage(m_hMainWnd, WM_VELL_LOGIN, 0, 0);
    return false;
}

void DlgCloudBackup::FlipInclude(const std::string& cls) {
    // A class other than the first three falls to the home flag, so callers must pass one of the
    // four names, as OnClick does. The flag is flipped first, and the picture is then drawn from
    // its new value.
    bool* flag = StrEqualsIgnoreCase(cls, "desktopEx")   ? &m_bIncludeDesktop
                 : StrEqualsIgnoreCase(cls, "collectEx") ? &m_bIncludeCollect
                 : StrEqualsIgnoreCase(cls, "configEx")  ? &m_bIncludeConfig
                                                         : &m_bIncludeHome;
    *flag = !*flag;
    for (const char* name : {"desktopEx", "collectEx", "configEx", "homeEx"})
        if (StrEqualsIgnoreCase(cls, name)) SetCssOf(name, "background-image", *flag ? kCheckedImage : kUncheckedImage);
}

// ---- backup ----

void DlgCloudBackup::ConfirmBackup() {
    std::string name = WideToUtf8(InputText("inputbackupname"));
    StrTrim(name);
    // Stored ahead of the checks, as StartBackup takes the name from this member. A refused name
    // therefore stays in it until the next attempt overwrites it.
    m_strBackupName = name;
    if (const char16_t* rule = CheckBackupName(name)) {
        Box(rule, plat::kMbOk);
        return;
    }
    CloudBackupRecord record;
    // A name already stored replaces that backup after a question and adds none, so the limit on
    // stored backups applies to new names alone. With kMaxStoredBackups entries in the list a new
    // name is refused; if the manager has no list to give, the limit is not tested.
    if (m_pManager->FindBackup(name, record)) {
        if (Box(u"desktop.button.cloudbackup.replace", plat::kMbYesNo) != plat::kIdYes) return;
    } else {
        std::vector<CloudBackupRecord> list;
        if (m_pManager->GetBackupList(list) && list.size() >= kMaxStoredBackups) {
            Box(u"desktop.button.cloudbackup.moreten.item", plat::kMbOk);
            return;
        }
    }
    StartBackup();
}

// Measures a name in GBK bytes, the unit of kMaxNameGbkBytes, one character at a time. ASCII
// counts one byte, so "a中" gives 1 + 2 = 3, though it is four bytes long in UTF-8.
size_t DlgCloudBackup::GbkByteLength(const std::string& utf8) {
    const std::u16string wide = Utf8ToWString(utf8);
    size_t bytes = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] < 0x80) {
            ++bytes;
            continue;
        }
        // A character GBK lacks (or a surrogate pair) counts as two bytes.
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
        const std::u16string one = wide.substr(i, pair ? 2 : 1);
        // Steps over the low half of the pair, which would otherwise be counted a second time as a
        // character of its own.
        if (pair) ++i;
        const std::string gbk = WStringToGbk(one);
        // The conversion is trusted only if it leads back to the same character. One that GBK
        // lacks may come out as a one-byte substitute such as "?", which converts back to
        // something else and so is counted as two bytes.
        bytes += GbkToWString(gbk) == one ? gbk.size() : 2;
    }
    return bytes;
}

// Returns the text key of the first rule the name breaks, or null for a name that may be used. The
// name is expected trimmed, since one made of blanks would pass the first test. A length of
// exactly kMaxNameGbkBytes is still allowed.
const char16_t* DlgCloudBackup::CheckBackupName(const std::string& name) {
    if (name.empty()) return u"desktop.button.cloudbackup.backupfilename.empty";
    if (GbkByteLength(name) > kMaxNameGbkBytes) return u"desktop.button.backname.too.length";
    // In UTF-8 no byte of a longer character equals one of these.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return u"desktop.button.novilad.file.chars";
    return nullptr;
}

void DlgCloudBackup::StartBackup() {
    const struct {
        bool included;
        const char16_t* source;
    } parts[] = {{m_bIncludeDesktop, u"backup_desktop"},
                 {m_bIncludeCollect, u"backup_collect"},
                 {m_bIncludeConfig, u"backup_config"},
                 {m_bIncludeHome, u"backup_home"}};
    // One usage message for each part that is ticked, sent before the action starts.
    for (const auto& part : parts)
        if (part.included) m_pGlobal->PostFeatureMessage(u"cloudbackup", part.source);
    // Locks the agreement tick while the backup runs; ShowBackupResult unlocks it whatever the
    // outcome was.
    SetDisabled("declare_pic", true);
    ShowClass("arrow_backup", true);
    ShowClass("backuping", true);
    ShowClass("backup_success", false);
    ShowClass("backup_failed", false);
    ShowClass("backup_empty", false);
    auto flag = [](bool set) { return StdString(set ? u"1" : u"0"); };
    CloudBackupManager::ParamMap params;
    params[u"url"] = Text(u"keldovell.cloudbackup.upload.url");
    // Window handles travel as decimal text, because the parameter map holds strings.
    params[u"hwnd"] = SysToWide(HandleText(m_hWnd));
    params[u"vellHwnd"] = SysToWide(HandleText(m_hMainWnd));
    params[u"backupname"] = Utf8ToStdString(m_strBackupName);
    params[u"strHome"] = flag(m_bIncludeHome);
    params[u"strCollect"] = flag(m_bIncludeCollect);
    params[u"strConfig"] = flag(m_bIncludeConfig);
    params[u"strDesktop"] = flag(m_bIncludeDesktop);
    m_pManager->DoAction(u"backupFromeModule", params);
}

// Exactly one of the three result panels is shown: done and ok gives success, done without ok
// gives empty, and not done gives failed whatever ok says. The progress panels are taken down in
// each case.
void DlgCloudBackup::ShowBackupResult(bool done, bool ok) {
    SetDisabled("declare_pic", false);
    ShowClass("arrow_backup", false);
    ShowClass("backuping", false);
    ShowClass("backup_success", done && ok);
    ShowClass("backup_failed", !done);
    ShowClass("backup_empty", done && !ok);
    if (done) RequestBackupList();
    ShowClass("showremind", false);
}

// Same choice of panel as ShowBackupResult, but without a new list request, since a recovery
// leaves the stored backups as they were.
void DlgCloudBackup::ShowRecoveryResult(bool done, bool ok) {
    ShowClass("arrow_recover", false);
    ShowClass("recovering", false);
    ShowClass("recover_success", done && ok);
    ShowClass("recover_failed", !done);
    ShowClass("recover_empty", done && !ok);
    ShowClass("showremind", false);
}

// ---- the list and the drop-downs ----

void DlgCloudBackup::RequestBackupList() {
    if (!m_hWnd) return;
    // The mark is cleared before the request goes out, so a drop-down opened in the meantime shows
    // its loading view and polls instead of offering the old list.
    m_pManager->ClearBackupListValid();
    CloudBackupManager::ParamMap params;
    params[u"hwnd"] = SysToWide(HandleText(m_hWnd));
    m_pManager->DoAction(u"getbackuplist", params);
}

void DlgCloudBackup::ShowBackupListView(int view) {
    ShowClass("listloading", view == kViewLoading);
    ShowClass("errorbackuplist", view == kViewError);
    ShowClass("backupnamelist", view == kViewList);
    // Showing the control is not enough here: kViewNone writes "display: none" into the list's
    // style, and that has to be undone when the list is wanted again.
    if (view == kViewList) SetCssOf("backupnamelist", "display", "block");
    if (view == kViewNone) SetCssOf("backupnamelist", "display", "none");
}

void DlgCloudBackup::ShowRecoveryListView(int view) {
    ShowClass("recoveryloading", view == kViewLoading);
    ShowClass("errorrecovery", view == kViewError);
    ShowClass("recoverynamelist", view == kViewList);
}

void DlgCloudBackup::ToggleBackupListPanel() {
    UIControl* panel = Find("nameinfolistpanel");
    if (!panel) return;
    // Any earlier wait ends first, on closing as on opening, so no tick changes the view of a
    // panel the user has just closed. The branch that needs the timer starts it anew.
    StopTimer(kTimerBackupList);
    // The panel's own display style is the record of open or closed; there is no separate flag.
    // Code that opens or closes the panel must therefore set the style along with Show or Hide, as
    // OnItemChosen does.
    if (panel->Css("display") == "none") {
        if (m_pManager->IsBackupListValid()) {
            ShowBackupListView(kViewList);
        } else {
            ShowBackupListView(kViewLoading);
            StartTimer(kTimerBackupList, kListPollMs);
        }
        panel->SetCss("display", "block");
        panel->Show();
    } else {
        panel->SetCss("display", "none");
        panel->Hide();
    }
}

void DlgCloudBackup::ToggleRecoveryListPanel() {
    UIControl* panel = Find("recoveryinfolistpanel");
    if (!panel) return;
    StopTimer(kTimerRecoveryList);
    if (panel->Css("display") == "none") {
        if (m_pManager->IsBackupListValid()) {
            // Opening a ready list also puts its first entry into the input, replacing what stood
            // there. While the list is still loading the input is left alone.
            FillFirstRecoveryName();
            ShowRecoveryListView(kViewList);
        } else {
            ShowRecoveryListView(kViewLoading);
            StartTimer(kTimerRecoveryList, kListPollMs);
        }
        panel->SetCss("display", "block");
        panel->Show();
    } else {
        panel->SetCss("display", "none");
        panel->Hide();
    }
}

void DlgCloudBackup::FillFirstRecoveryName() {
    std::vector<CloudBackupRecord> list;
    if (m_pManager->GetBackupList(list) && !list.empty())
        SetInputText("inputrecoveryname", Utf8ToStdString(list.front().strBackupName));
}

// Runs at each tick while the drop-down waits. A final state stops the timer and picks the view,
// an empty list counting as a list; a retry keeps the loading view, and other states leave the
// view alone and wait for the next tick.
void DlgCloudBackup::PollBackupList() {
    switch (m_nBackupListState) {
        case kCloudListFilled:
        case kCloudListEmpty:
            StopTimer(kTimerBackupList);
            ShowBackupListView(kViewList);
            break;
        case kCloudListFailed:
            StopTimer(kTimerBackupList);
            ShowBackupListView(kViewError);
            break;
        case kCloudListRetrying: ShowBackupListView(kViewLoading); break;
        default: break;
    }
}

void DlgCloudBackup::PollRecoveryList() {
    switch (m_nRecoveryListState) {
        case kCloudListFilled:
        case kCloudListEmpty:
            StopTimer(kTimerRecoveryList);
            ShowRecoveryListView(kViewList);
            break;
        case kCloudListFailed:
            StopTimer(kTimerRecoveryList);
            ShowRecoveryListView(kViewError);
            break;
        case kCloudListRetrying: ShowRecoveryListView(kViewLoading); break;
        default: break;
    }
}

bool DlgCloudBackup::OnBackupItemChosen(void* event) {
    return OnItemChosen(event, "inputbackupname", "nameinfolistpanel");
}

bool DlgCloudBackup::OnRecoveryItemChosen(void* event) {
    return OnItemChosen(event, "inputrecoveryname", "recoveryinfolistpanel");
}

// Shared by both drop-downs: copies the item's "value" into the input and closes the panel.
// Returns true for an event it does not act on, false for a press on an item, even one whose value
// is empty. Left and right buttons count alike.
bool DlgCloudBackup::OnItemChosen(void* record, const char* input, const char* panel) {
    auto* event = static_cast<UIEvent*>(record);
    if (!event || !event->sender) return true;
    if (event->type != UIEVENT_BUTTONDOWN && event->type != UIEVENT_RBUTTONDOWN) return true;
    std::string value;
    if (!event->sender->GetAttributeIfPresent("value", value)) return true;
    if (value.empty()) return false;
    SetInputText(input, Utf8ToStdString(value));
    if (UIControl* box = Find(panel)) {
        box->SetCss("display", "none");
        box->Hide();
    }
    return false;
}

// ---- agreement ----

void DlgCloudBackup::ToggleAgreement() {
    // The tick, its picture and the form change together. Withdrawing the agreement also clears
    // the last success or failure panel before the form is disabled.
    m_bAgreed = !m_bAgreed;
    SetCssOf("declare_pic", "background-image", m_bAgreed ? kCheckedImage : kUncheckedImage);
    if (m_bAgreed) {
        EnableBackupForm();
    } else {
        ShowClass("backup_success", false);
        ShowClass("backup_failed", false);
        DisableBackupForm();
    }
}

// ---- deleting ----

bool DlgCloudBackup::OnDeleteBackupItem(void* record) {
    auto* event = static_cast<UIEvent*>(record);
    if (!event || !event->sender) return true;
    if (event->type != UIEVENT_BUTTONDOWN && event->type != UIEVENT_RBUTTONDOWN) return true;
    UIControl* icon = event->sender;
    std::string value;
    if (!icon->GetAttributeIfPresent("value", value)) return true;
    if (value.empty()) return false;
    // The item is held through a reference object and fetched again after the question, because
    // messages go on being handled while the box is open and the list may be refilled meanwhile.
    // The value was copied into a string for the same reason, and because the icon goes away with
    // its item.
    const UIControlRef item(icon->GetParent());
    if (Box(u"keldovell.cloudbackup.backup.delremind", plat::kMbYesNo) != plat::kIdYes) return false;
    // The whole item goes at once; the service's list follows through the
    // queue.
    if (UIControl* whole = item.Get()) {
        UIControl::Remove(whole);
        if (UIControl* list = Find("backupnamelist")) list->Relayout();
    }
    // The input must not keep the name of a backup that was just removed, so it returns to the
    // name the backup page starts with.
    if (WideToUtf8(InputText("inputbackupname")) == value) SetInputText("inputbackupname", u"default");
    EnqueueDelete(value);
    return false;
}

void DlgCloudBackup::EnqueueDelete(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_deleteQueue.push_back(name);
    // Zero in m_nDeleteTimer means no timer runs, so several deletes in a row share one timer.
    // Should setting it fail, the member stays zero and the next delete tries again.
    if (!m_deleteQueue.empty() && m_nDeleteTimer == 0)
        m_nDeleteTimer = gui::SetTimer(m_hWnd, kTimerDeleteQueue, kDeleteQueueMs);
}

// Works through the queue from the front at a timer tick. Success and a final refusal both move on
// to the next name within the same tick; an earlier refusal leaves the name in front and returns.
// With kDeleteTries at 3, say, two ticks would return and the third would drop the name.
void DlgCloudBackup::DrainDeleteQueue() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    while (!m_deleteQueue.empty()) {
        // A copy, not a reference: the entry is erased below while the name is still being
        // compared.
        const std::string name = m_deleteQueue.front();
        if (name.empty()) {
            m_deleteQueue.pop_front();
            continue;
        }
        if (m_pManager->DeleteBackup(name)) {
            m_nDeleteFailures = 0;
            // The lock is recursive, so a call coming back on this thread during DeleteBackup
            // could have changed the queue. The name is therefore looked up again, and one entry
            // is erased; a second entry of the same name stays queued.
            for (auto it = m_deleteQueue.begin(); it != m_deleteQueue.end(); ++it) {
                if (*it != name) continue;
                m_deleteQueue.erase(it);
                break;
            }
            continue;
        }
        // Refused: tried again at the next tick, a few times in all, so
        // that the window's thread never stays in the drain.
        if (++m_nDeleteFailures < kDeleteTries) return;
        Log::Write(Log::kWarning, kCloudLogSource, __LINE__, "the delete of a backup was refused %d times, dropped",
                   kDeleteTries);
        m_nDeleteFailures = 0;
        m_deleteQueue.pop_front();
    }
    if (m_nDeleteTimer != 0) {
        gui::KillTimer(m_hWnd, kTimerDeleteQueue);
        m_nDeleteTimer = 0;
        // Noted for ShowRecoveryPage, which then asks for a fresh list the next time it opens.
        m_bDeletesDone = true;
    }
}

std::vector<std::string> DlgCloudBackup::GetDeleteQueue() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return std::vector<std::string>(m_deleteQueue.begin(), m_deleteQueue.end());
}

bool DlgCloudBackup::IsDeleteTimerRunning() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_nDeleteTimer != 0;
}

// ---- recovery ----

void DlgCloudBackup::StartRecovery() {
    m_pGlobal->PostFeatureMessage(u"cloudbackup", u"recovery");
    // The state of the list is judged before the name, because without a filled list there is
    // nothing to recover from. Only the message for an empty list leads back to the start page,
    // once it is confirmed.
    switch (m_nRecoveryListState) {
        case kCloudListEmpty:
            if (Box(u"keldovell.cloudbackup.backuplist.nolist", plat::kMbOk) == plat::kIdOk) ResetPage();
            return;
        case kCloudListFailed: Box(u"keldovell.cloudbackup.backuplist.errolist", plat::kMbOk); return;
        case kCloudListRetrying:
        case kCloudListNoAnswer: Box(u"keldovell.cloudbackup.backuplist.nolist", plat::kMbOk); return;
        default: break;
    }
    if (m_strRecoveryName.empty()) {
        Box(u"desktop.button.cloudbackup.recoveryfilename.empty", plat::kMbOk);
        return;
    }
    ShowClass("arrow_recover", true);
    ShowClass("recovering", true);
    ShowClass("recover_success", false);
    ShowClass("recover_failed", false);
    ShowClass("recover_empty", false);
    CloudBackupRecord record;
    // The name may have been typed or deleted since, so it is looked up in the manager's list,
    // which also supplies the download address. An unknown name turns the progress just shown into
    // the failed panel.
    if (!m_pManager->FindBackup(m_strRecoveryName, record)) {
        ShowRecoveryResult(false, false);
        return;
    }
    CloudBackupManager::ParamMap params;
    params[u"url"] = Utf8ToStdString(record.strUrlDownload);
    params[u"hwnd"] = SysToWide(HandleText(m_hWnd));
    params[u"backupname"] = Utf8ToStdString(record.strBackupName);
    m_pManager->DoAction(u"recoverToModule", params);
}

void DlgCloudBackup::OnRestartQuestion() {
    ShowRecoveryResult(true, false);
    const int type = m_pManager->GetRecoveryDesktopResult();
    if (ShowRevertConfirm(type)) {
        // The choice is reported to the service before ApplyRestartChoice asks the main window to
        // restart.
        NotifyRestartChoice(true);
        ApplyRestartChoice(type);
        HideHtmlWindow(m_hWnd);
    } else {
        NotifyRestartChoice(false);
    }
}

// Asks the restart question and returns the answer. The dialog object is made at first use and
// kept; its window is created again if it has gone. If that fails, the answer is no. SetType must
// come before ShowModal, and IsConfirmed is read after it has returned.
bool DlgCloudBackup::ShowRevertConfirm(int type) {
    if (!m_pRevertConfirm) m_pRevertConfirm = std::make_unique<DlgRevertConfirm>(m_hWnd, m_pGlobal);
    if (!m_pRevertConfirm->GetHWND() || !gui::IsWindow(m_pRevertConfirm->GetHWND())) {
        if (!m_pRevertConfirm->Create(m_hWnd, DlgRevertConfirm::kClassName, kCloudStyle, 0, 0, 0,
                                      DlgRevertConfirm::kWidth, DlgRevertConfirm::kHeight))
            return false;
    }
    m_pRevertConfirm->SetType(type);
    m_pRevertConfirm->CenterWindow();
    // In front of this window, which a showing may have raised since.
    ForceWindowForeground(m_pRevertConfirm->GetHWND());
    m_pRevertConfirm->ShowModal();
    return m_pRevertConfirm->IsConfirmed();
}

void DlgCloudBackup::ApplyRestartChoice(int type) {
    switch (type) {
        case kRevertRestart:
        case kRevertBackupRestart:
        // Posted, not sent, so this call returns and the caller can hide the window before the
        // main window's thread gets to the restart.
        case kRevertRestartImmediately: gui::PostMessage(m_hMainWnd, WM_VELL_RESTART, 0, 0); break;
        case kRevertCheckUpgrade:
            // An upgrade has to write into the program folder, so none is started where that
            // folder is read-only.
            if (!m_pGlobal->IsExeDirReadOnly()) m_pGlobal->StartUpgradeProcess(u"-t");
            break;
        default: break;
    }
}

void DlgCloudBackup::NotifyRestartChoice(bool chosen) {
    SendRequestToHS(SysText(m_pGlobal->GetServerHost()), m_pGlobal->GetHSPort(),
                    std::string("/newIcloudActionServlet.cgi?action=modify_restart&status=") + (chosen ? "1" : "0"));
}

// ---- pages ----

void DlgCloudBackup::ResetPage() {
    ShowClass("backupdlg", true);
    ShowClass("selectBackup", true);
    ShowClass("backupto", false);
    ShowClass("showremind", true);
    SetTextOf("showremind", Text(u"desktop.cloudbackup.backup.remind"));
    SetCssOf("backuppic", "background-image", "url(img/cloud_empty.png)");
    SetCssOf("linepic", "background-image", "url(img/line.png)");
    SetCssOf("recoverypic", "background-image", "url(img/local_empty.png)");
    ShowClass("selectrecoverydlg", false);
    ShowClass("declaredlg", false);
}

void DlgCloudBackup::ShowBackupPage() {
    SetCssOf("recovery", "background-image", "url(newimg/recovery_default.png)");
    SetCssOf("backup", "background-image", "url(newimg/backup_selected.png)");
    ShowClass("backupdlg_backup", true);
    ShowClass("backupdlg_recovery", false);
    if (UIControl* input = Find("inputbackupname")) m_manager.SetFocus(input);
    SetInputText("inputbackupname", u"default");
    ShowClass("backupnamelist", false);
    ShowClass("errorbackuplist", false);
}

void DlgCloudBackup::ShowRecoveryPage() {
    SetCssOf("backup", "background-image", "url(newimg/backup_default.png)");
    SetCssOf("recovery", "background-image", "url(newimg/recovery_selected.png)");
    ShowClass("backupdlg_backup", false);
    ShowClass("backupdlg_recovery", true);
    SetInputText("inputrecoveryname", StdString());
    ShowClass("errorrecovery", false);
    ShowClass("recoverynamelist", false);
    // The mark is used up here, so one round of deletes leads to one request. That request also
    // clears the list's valid mark, and the drop-down opened by the timer below shows the loading
    // view unless the answer has arrived by then.
    if (m_bDeletesDone) {
        m_bDeletesDone = false;
        RequestBackupList();
    }
    StartTimer(kTimerOpenRecoveryList, kOpenRecoveryListMs);
}

void DlgCloudBackup::OpenRecoveryListNow() {
    // Timers repeat until they are killed, and this one is meant to fire once per opening of the
    // page.
    StopTimer(kTimerOpenRecoveryList);
    if (UIControl* panel = Find("recoveryinfolistpanel")) {
        // Marks the panel closed so that the toggle below is sure to open it; a panel left open
        // from an earlier visit would otherwise be closed by it.
        panel->SetCss("display", "none");
        panel->Hide();
    }
    ToggleRecoveryListPanel();
}

void DlgCloudBackup::HideStatePanels() {
    ShowClass("arrow_backup", false);
    ShowClass("backuping", false);
    ShowClass("backup_success", false);
    ShowClass("backup_failed", false);
    ShowClass("backup_empty", true);
    ShowClass("arrow_recover", false);
    ShowClass("recovering", false);
    ShowClass("recover_success", false);
    ShowClass("recover_failed", false);
    ShowClass("recover_empty", true);
}

// Hides the window and keeps it, together with the page and the handle, for the next
// ShowCloudBackup; the destructor is what destroys it.
void DlgCloudBackup::Close() {
    HideHtmlWindow(m_hWnd);
    m_pManager->Exit();
}

// ---- helpers ----

UIControl* DlgCloudBackup::Find(const char* cls) {
    return m_manager.FindControlByClass(cls);
}

// A control the page does not have is skipped silently, here and in the setters below, so a skin's
// page may leave parts out.
void DlgCloudBackup::ShowClass(const char* cls, bool show) {
    UIControl* control = Find(cls);
    if (!control) return;
    if (show)
        control->Show();
    else
        control->Hide();
}

void DlgCloudBackup::SetTextOf(const char* cls, const StdString& text) {
    if (UIControl* control = Find(cls)) control->SetText(text);
}

void DlgCloudBackup::SetCssOf(const char* cls, const char* property, const char* value) {
    if (UIControl* control = Find(cls)) control->SetCss(property, value);
}

void DlgCloudBackup::SetDisabled(const char* cls, bool disabled) {
    UIControl* control = Find(cls);
    if (!control) return;
    // The attribute's presence is what disables a control in HTML, whatever its value, so enabling
    // removes it instead of setting it to false.
    if (disabled)
        control->SetAttribute("disabled", "disabled", true);
    else
        control->RemoveAttribute("disabled");
}

void DlgCloudBackup::SetInputText(const char* cls, const StdString& text) {
    if (UIControl* control = Find(cls)) control->SetText(text);
}

StdString DlgCloudBackup::InputText(const char* cls) {
    UIControl* control = Find(cls);
    return control ? control->GetText() : StdString();
}

StdString DlgCloudBackup::Text(const char16_t* key) const {
    return m_pGlobal->GetText(key);
}

int DlgCloudBackup::Box(const char16_t* key, unsigned int style) {
    return RunBoxOverWindow(m_hWnd, Text(u"desktop.button.cloudbackup.dlgcaption"), Text(key), style);
}

void DlgCloudBackup::StartTimer(uint32_t id, uint32_t ms) {
    // Setting a timer whose id is already running restarts it with the new interval and adds no
    // second one.
    if (m_hWnd) gui::SetTimer(m_hWnd, id, ms);
}

void DlgCloudBackup::StopTimer(uint32_t id) {
    if (m_hWnd) gui::KillTimer(m_hWnd, id);
}

std::string DlgCloudBackup::HandleText(gui::WindowHandle hwnd) const {
    return std::to_string(static_cast<uint64_t>(hwnd));
}
