/*
 * Runs the guide window: pages through its steps, tracks the check boxes and hands the choices to
 * the shell. The windowinit notification starts InitWindow, which looks up the controls, lets
 * PluginDao add pages, collects the final page list and binds the handlers. The buttons act on
 * release, moving through ShowStep or ending through OnFinish or ConfirmCancel. Finishing sends
 * the ticked options, while a confirmed cancel sends the stored ones and marks the guide as given
 * up in the registry. The final window message posts the quit that ends the program's loop.
 */
#include "KeldoGuide/src/dlg/KeldoSettingGuideDlg.h"

#include <cerrno>

#include "KeldoGuide/src/dao/PluginDao.h"
#include "KeldoGuide/src/utils/GlobalResource.h"
#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "ui/HtmlWindow.h"
#include "utils/RegeditUtils.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "ui/UIEvent.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kGuideDlgSource[] = "src/dlg/KeldoSettingGuideDlg.cpp";
const char kBindFailed[] = "Bind mouse button click event failed.";
const char kPostFailed[] = "Post message fail error code =[%d]";
constexpr int kCornerSize = 4;

const char kBlack[] = "#000000";
const char kWhite[] = "#ffffff";
const char kGrey[] = "#b3a9a9";
const char kCheckedBox[] = "url(img/checkedbox.png)";
const char kUncheckedBox[] = "url(img/checkbox.png)";
const char kButtonPressed[] = "url(img/btn1.png)";
const char kButtonReleased[] = "url(img/btn2.png)";
const char kLinkPressed[] = "url(img/login_clicked.png)";
const char kLinkReleased[] = "url(img/login.png)";

// These names serve as layout classes and as keys of m_mapCheckBoxes. A new one also needs an
// entry in the stored table of InitWindow, where at() throws for an unknown key.
const char* const kCheckBoxes[] = {"checkboxa", "checkboxb", "checkboxc", "checkboxd"};
const char* const kConfigTexts[][2] = {{"configtexta", "guide.selfsoftware.openvell.value"},
                                       {"configtextb", "guide.selfsoftware.openhomepage.value"},
                                       {"configtextc", "guide.selfsoftware.createlink.value"},
                                       {"configtextd", "guide.selfsoftware.createquicklunch.value"}};

// The registry value that marks the guide as given up.
const char16_t kGuideKey[] = u"SOFTWARE\\Keldo\\KeldoVell\\Guide";

StdString Text(const char* key) {
    return GuideGlobalResource::GetInstance()->GetText(SysToWide(key));
}

const char16_t* Flag(bool on) {
    return on ? u"1" : u"0";
}

// The event's kind when it is one the buttons act on: 13 down, 14 up, 0
// for every other.
int ButtonEvent(void* record) {
    const int type = static_cast<UIEvent*>(record)->type;
    return type == UIEVENT_BUTTONDOWN || type == UIEVENT_BUTTONUP ? type : 0;
}
}  // namespace

// The class name comes from the shared resources, which must be initialised before the window is
// constructed. It is kept as a member because GetWindowClassName hands out a pointer into it.
KeldoSettingGuide::KeldoSettingGuide() : m_strClassName(Text("guid.dlg.classname").Str()) {}

KeldoSettingGuide::~KeldoSettingGuide() = default;

const char16_t* KeldoSettingGuide::GetWindowClassName() const {
    return m_strClassName.c_str();
}

std::string KeldoSettingGuide::GetSkinFile() {
    return GuideGlobalResource::GetInstance()->GetProgramDir() + "skins/default/cloudbackup/settingguide/guide.html";
}

UIControl* KeldoSettingGuide::Find(const char* cls) const {
    return m_manager.FindControlByClass(cls);
}

// Accepts null, so a layout that lacks a control just goes without that text.
void KeldoSettingGuide::SetTextOf(UIControl* control, const StdString& text) {
    if (control) control->SetText(text);
}

void KeldoSettingGuide::Notify(UINotify& msg) {
    if (msg.name == u"windowinit") InitWindow();
}

// The order of the steps matters: plug-in pages are added and the maintenance page removed before
// the page list is taken, and the check boxes are known before their handlers, values and pictures
// are set.
void KeldoSettingGuide::InitWindow() {
    // 1.
    m_hVellWnd = GuideGlobalResource::GetInstance()->GetVellWindow();
    if (!m_hVellWnd)
        Log::Write(Log::kError, kGuideDlgSource, __LINE__, "Find Vell window fail error code =[%d]", errno);
    // 2.
    m_pGuide = Find("guide");
    m_pCaption = Find("caption");
    m_pContent = Find("content");
    m_pConfigOptions = Find("configoptions");
    m_pLogin = Find("login");
    m_pPrevious = Find("previous");
    m_pNext = Find("next");
    m_pFinish = Find("finish");
    m_pCancel = Find("cancel");
    // 3.
    int position = -1;
    // With the second step at index 1 the first plug-in page goes to 2. Without a second step the
    // position stays -1, and PluginDao then loads the declarations but adds no page.
    if (UIControl* second = Find("secondstep")) position = second->IndexInParent() + 1;
    PluginDao* plugins = PluginDao::GetInstance();
    if (m_pContent) plugins->AddGuidePluginPages(m_pContent, position);
    // 4.
    UIControl* maintenance = Find("maintenace");
    // Asked after AddGuidePluginPages, because the hidden flag is set while the plug-in files are
    // parsed there.
    if (maintenance && plugins->HasHiddenPlugin() && m_pContent) UIControl::Remove(maintenance);
    // 5.
    m_vtPages.clear();
    // Taken after the pages have settled: ShowStep uses the list by index, so a page added or
    // removed later would leave it stale.
    if (m_pContent) m_vtPages = m_pContent->GetChildren();
    // 6.
    if (m_pConfigOptions) {
        for (UIControl* child : m_pConfigOptions->GetChildren()) {
            for (const char* cls : kCheckBoxes) {
                // Only boxes present in the layout get an entry. The false is a placeholder until
                // the stored value is read further down.
                if (child->FindByClass(cls)) m_mapCheckBoxes.emplace(cls, false);
            }
        }
    }
    // 7.
    SetCaptionRectFromControl(m_manager);
    // 8.
    SetTextOf(Find("keldovelllogotext"), Text("guide.main.title.value"));
    SetTextOf(Find("nextstep"), Text("guide.init.nextstep.value"));
    SetTextOf(Find("previousbottontext"), Text("guide.main.previous.value"));
    SetTextOf(Find("nextbottontext"), Text("guide.main.next.value"));
    SetTextOf(Find("cancelbottontext"), Text("guide.main.cancel.value"));
    if (m_pNext) {
        m_pNext->Relayout();
        m_pNext->Invalidate();
    }
    // 9.
    using Handler = bool (KeldoSettingGuide::*)(void*);
    auto bind = [this](UIControl* control, Handler handler) {
        if (!control) {
            Log::Write(Log::kError, kGuideDlgSource, __LINE__, kBindFailed);
            return;
        }
        control->OnEvent.Add(CDelegate<KeldoSettingGuide, KeldoSettingGuide>(this, handler));
    };
    bind(Find("closebtn"), &KeldoSettingGuide::OnCloseButtonEvent);
    // Looked up again, since the page found above may have been removed. The outer test keeps a
    // page dropped on purpose from being logged as a failed binding.
    if (UIControl* maintenancePage = Find("maintenace"))
        bind(maintenancePage->FindByClass("setupattention"), &KeldoSettingGuide::OnSetupAttentionEvent);
    bind(m_pPrevious, &KeldoSettingGuide::OnPreviousEvent);
    bind(m_pNext, &KeldoSettingGuide::OnNextEvent);
    bind(m_pFinish, &KeldoSettingGuide::OnFinishEvent);
    bind(m_pCancel, &KeldoSettingGuide::OnCancelEvent);
    bind(m_pLogin, &KeldoSettingGuide::OnLoginEvent);
    // 10.
    for (const auto& box : m_mapCheckBoxes) {
        if (UIControl* control = Find(box.first.c_str()))
            control->OnEvent.Add(CDelegate<KeldoSettingGuide, KeldoSettingGuide>(this, &KeldoSettingGuide::OnCheckBoxEvent));
    }
    // 11.
    ConfigHsDao* config = ConfigHsDao::GetInstance();
    // Loads the configuration that is read just below and again later by PostStoredOptions and
    // BuildOptionsText.
    config->InitConfigData();
    // 12.
    const std::map<std::string, bool> stored = {{"checkboxa", config->IsAutoStartDesktop()},
                                                {"checkboxb", config->IsOpenHomePage()},
                                                {"checkboxc", config->IsCreateLink()},
                                                {"checkboxd", config->IsCreateQuickLaunch()}};
    for (auto& box : m_mapCheckBoxes) box.second = stored.at(box.first);
    // 13.
    for (const auto& box : m_mapCheckBoxes) DrawCheckBox(box.first);
    // 14.
    if (m_pContent) FillStepTexts();
}

// Needs m_pContent to be set; InitWindow tests it before the call. Classes such as topic and
// description occur on several pages, so each is looked up inside its own page instead of through
// the whole window.
void KeldoSettingGuide::FillStepTexts() {
    const bool chinese = GuideGlobalResource::GetInstance()->GetLanguage() == "zh_cn";
    if (UIControl* first = m_pContent->FindByClass("firststep")) {
        SetTextOf(first->FindByClass("topic"), Text("guid.firststep.title.text"));
        if (UIControl* description = first->FindByClass("description")) {
            description->SetText(Text("guide.init.weclome.value"));
            // English takes more lines.
            if (!chinese) description->SetCss("height", "100px");
        }
        SetTextOf(first->FindByClass("accountconftext"), Text("guide.init.userinfor.value"));
        SetTextOf(first->FindByClass("userdefconftext"), Text("guide.init.mydefination.value"));
    } else {
        Log::Write(Log::kError, kGuideDlgSource, __LINE__, "Could display Setting Guide first step content text");
    }
    if (UIControl* second = m_pContent->FindByClass("secondstep")) {
        SetTextOf(second->FindByClass("topic"), Text("guid.secondstep.title.text"));
        SetTextOf(second->FindByClass("description"), Text("guide.login.info.value"));
        SetTextOf(m_pLogin, Text("guid.secondstep.login.text"));
    } else {
        Log::Write(Log::kError, kGuideDlgSource, __LINE__, "Could display Setting Guide second step content text");
    }
    // The maintenance page's own texts, when it stays.
    if (UIControl* maintenance = m_pContent->FindByClass("maintenace")) {
        SetTextOf(maintenance->FindByClass("topic"), Text("guide.maintenace.title.value"));
        SetTextOf(maintenance->FindByClass("description"), Text("guide.maintenace.info.value"));
        SetTextOf(maintenance->FindByClass("setupattention"), Text("guide.maintenace.setup.value"));
    }
    if (UIControl* third = m_pContent->FindByClass("thirdstep")) {
        SetTextOf(third->FindByClass("topic"), Text("guide.init.mydefination.value"));
        for (const auto& label : kConfigTexts) SetTextOf(Find(label[0]), Text(label[1]));
    } else {
        Log::Write(Log::kError, kGuideDlgSource, __LINE__, "Could display Setting Guide third step content text");
    }
    if (UIControl* fourth = m_pContent->FindByClass("fourthstep"))
        fourth->SetCss("background-image", chinese ? "url(img/finish_zh.png)" : "url(img/finish_en.png)");
}

// Gives the buttons the look of a middle page first, then adjusts for the first and the last page.
// With a single page both adjustments apply: Previous is greyed and Finish takes the place of
// Next.
void KeldoSettingGuide::ShowStep(int step) {
    // Previous on the first page asks for -1 and Next on the last for the page count; both end
    // here with nothing changed, and so does any step when there are no pages. The button handlers
    // therefore need no range check of their own.
    if (step < 0 || static_cast<size_t>(step) >= m_vtPages.size()) return;
    m_nCurrentStep = step;
    // 1.
    for (UIControl* page : m_vtPages) page->Hide();
    m_vtPages[static_cast<size_t>(step)]->Show();
    // 2.
    UIControl* previousText = Find("previousbottontext");
    if (previousText) {
        previousText->SetCss("color", kBlack);
        previousText->Invalidate();
    }
    if (m_pPrevious) {
        m_pPrevious->RemoveAttribute("disabled");
        m_pPrevious->Invalidate();
    }
    // 3.
    if (m_pFinish) m_pFinish->Hide();
    if (UIControl* nextText = Find("nextbottontext")) nextText->SetCss("color", kBlack);
    if (m_pNext) {
        m_pNext->Relayout();
        m_pNext->Invalidate();
        m_pNext->Show();
    }
    // 4.
    if (step == 0) {
        if (previousText) previousText->SetCss("color", kGrey);
        if (m_pPrevious) m_pPrevious->SetAttribute("disabled", "disabled", true);
    }
    // 5.
    if (static_cast<size_t>(step) + 1 == m_vtPages.size()) {
        if (m_pNext) m_pNext->Hide();
        if (m_pFinish) {
            SetTextOf(Find("finishbottontext"), Text("guide.main.done.value"));
            m_pFinish->Relayout();
            m_pFinish->Invalidate();
            m_pFinish->Show();
        }
    }
}

// ---- the buttons ----

void KeldoSettingGuide::PressButton(UIControl* button, const char* label, bool pressed) {
    if (button) {
        button->SetCss("background-image", pressed ? kButtonPressed : kButtonReleased);
        button->Invalidate();
    }
    if (UIControl* text = Find(label)) {
        text->SetCss("color", pressed ? kWhite : kBlack);
        text->Invalidate();
    }
}

void KeldoSettingGuide::PressLink(UIControl* link, bool pressed) {
    if (!link) return;
    link->SetCss("background-image", pressed ? kLinkPressed : kLinkReleased);
    link->SetCss("color", pressed ? kWhite : kBlack);
    link->Invalidate();
}

bool KeldoSettingGuide::OnLoginEvent(void* event) {
    const int type = ButtonEvent(event);
    // Events other than button down and up leave with true; false is returned once the release has
    // been acted upon. Previous, Next, Finish and Cancel follow the same pattern.
    if (!type) return true;
    UIControl* link = static_cast<UIEvent*>(event)->sender;
    PressLink(link, type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONDOWN) return true;
    // The handle in lParam lets the shell's answer be matched to this window in OnLoginState,
    // where the login goes on.
    PostToVell(WM_VELL_GUIDE_ASKS_LOGIN, 0, m_hWnd, true);
    return false;
}

bool KeldoSettingGuide::OnSetupAttentionEvent(void* event) {
    const int type = ButtonEvent(event);
    if (!type) return true;
    PressLink(static_cast<UIEvent*>(event)->sender, type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONUP) PostToVell(WM_VELL_SUPPORT_SETTINGS, 0, 0, true);
    return true;
}

bool KeldoSettingGuide::OnPreviousEvent(void* event) {
    const int type = ButtonEvent(event);
    if (!type) return true;
    PressButton(m_pPrevious, "previousbottontext", type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONDOWN) return true;
    ShowStep(m_nCurrentStep - 1);
    return false;
}

bool KeldoSettingGuide::OnNextEvent(void* event) {
    const int type = ButtonEvent(event);
    if (!type) return true;
    PressButton(m_pNext, "nextbottontext", type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONDOWN) return true;
    ShowStep(m_nCurrentStep + 1);
    return false;
}

bool KeldoSettingGuide::OnFinishEvent(void* event) {
    const int type = ButtonEvent(event);
    if (!type) return true;
    PressButton(m_pFinish, "finishbottontext", type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONDOWN) return true;
    OnFinish();
    return false;
}

bool KeldoSettingGuide::OnCancelEvent(void* event) {
    const int type = ButtonEvent(event);
    if (!type) return true;
    PressButton(m_pCancel, "cancelbottontext", type == UIEVENT_BUTTONDOWN);
    if (type == UIEVENT_BUTTONDOWN) return true;
    // The guide closes only after the user confirms; ConfirmCancel has by then posted the stored
    // options and written the registry value.
    if (ConfirmCancel()) Close();
    return false;
}

bool KeldoSettingGuide::OnCloseButtonEvent(void* event) {
    const int type = ButtonEvent(event);
    if (type != UIEVENT_BUTTONUP) return true;
    if (ConfirmCancel()) Close();
    return false;
}

bool KeldoSettingGuide::OnCheckBoxEvent(void* event) {
    if (ButtonEvent(event) != UIEVENT_BUTTONUP) return true;
    UIControl* box = static_cast<UIEvent*>(event)->sender;
    // The sender's class must be one of the map's keys; a null sender or an unknown class leaves
    // the boxes as they are.
    auto it = box ? m_mapCheckBoxes.find(box->GetClass()) : m_mapCheckBoxes.end();
    if (it == m_mapCheckBoxes.end()) return true;
    // The map holds the state and the picture follows from it, so flip first and draw afterwards.
    it->second = !it->second;
    DrawCheckBox(it->first);
    return false;
}

void KeldoSettingGuide::DrawCheckBox(const std::string& cls) {
    UIControl* box = Find(cls.c_str());
    auto it = m_mapCheckBoxes.find(cls);
    if (!box || it == m_mapCheckBoxes.end()) return;
    box->SetCss("background-image", it->second ? kCheckedBox : kUncheckedBox);
    box->Invalidate();
}

bool KeldoSettingGuide::IsChecked(const char* cls) const {
    auto it = m_mapCheckBoxes.find(cls);
    // A box the layout lacks counts as unticked here, whereas BuildOptionsText leaves its value
    // empty.
    return it != m_mapCheckBoxes.end() && it->second;
}

// ---- what the guide hands the shell ----

bool KeldoSettingGuide::PostToVell(uint32_t message, uint64_t wParam, int64_t lParam, bool logFailure) {
    if (plat::PostMessage(m_hVellWnd, message, wParam, lParam)) return true;
    if (logFailure) Log::Write(Log::kError, kGuideDlgSource, __LINE__, kPostFailed, errno);
    return false;
}

void KeldoSettingGuide::OnFinish() {
    // 1.
    PostShortcutOptions();
    // 2. Returns once the shell has taken the text.
    SendOptionsText();
    // 3.
    Close();
}

// The home page choice, checkboxb, has no message here; it travels only in the options text.
void KeldoSettingGuide::PostShortcutOptions() {
    PostToVell(WM_VELL_SWITCH_AUTORUN, IsChecked("checkboxa") ? 1 : 0, 0, true);
    PostToVell(WM_VELL_SWITCH_DESKTOP_LINK, IsChecked("checkboxc") ? 1 : 0, 0, true);
    PostToVell(WM_VELL_SWITCH_QUICK_LAUNCH, IsChecked("checkboxd") ? 1 : 0, 0, true);
}

StdString KeldoSettingGuide::BuildOptionsText() const {
    // A check box the layout lacks leaves its value empty.
    auto value = [this](const char* cls) -> StdString {
        auto it = m_mapCheckBoxes.find(cls);
        return it == m_mapCheckBoxes.end() ? StdString() : StdString(Flag(it->second));
    };
    // With checkboxa and checkboxc ticked, checkboxb unticked, checkboxd not in the layout and the
    // message tip off, the lines read autostartdestop=1, openmessagetip=0, openhomepage=0,
    // createlink=1 and createquicklunch= with nothing after it.
    StdString text(u"autostartdestop=");
    text.Append(value("checkboxa"));
    text.Append(u"\nopenmessagetip=");
    // There is no box for this one, so the stored setting is passed on unchanged.
    text.Append(Flag(ConfigHsDao::GetInstance()->IsOpenMessageTip()));
    text.Append(u"\nopenhomepage=");
    text.Append(value("checkboxb"));
    text.Append(u"\ncreatelink=");
    text.Append(value("checkboxc"));
    text.Append(u"\ncreatequicklunch=");
    text.Append(value("checkboxd"));
    return text;
}

void KeldoSettingGuide::SendOptionsText() {
    const std::string bytes = Utf16ToBytes(BuildOptionsText().Str());
    plat::SendCopyData(m_hVellWnd, VELL_COPYDATA_GUIDE_OPTIONS, kOptionsRecord, bytes);
}

bool KeldoSettingGuide::ConfirmCancel() {
    // Kept in a local because m_hWnd may no longer name the window once the box returns; IsWindow
    // needs the handle the box was opened with.
    const gui::WindowHandle self = m_hWnd;
    // As the system's box does, the owner takes no input while it is open.
    gui::EnableWindow(self, false);
    const int answer = gui::MessageBox(self, Text("guide.main.cancel.message"), Text("guide.main.cancel.title"),
                                       plat::kMbOkCancel | plat::kMbIconWarning);
    // The shell may have closed the guide while the box was open.
    if (!gui::IsWindow(self)) return false;
    gui::EnableWindow(self, true);
    // An answer other than OK sends and stores nothing; input was switched on again just before,
    // so the guide can go on.
    if (answer != plat::kIdOk) return false;
    PostStoredOptions();
    WriteGuideGivenUp();
    return true;
}

// Reads the stored configuration, not the check boxes, so ticks made before cancelling have no
// effect on what the shell is told.
void KeldoSettingGuide::PostStoredOptions() {
    const ConfigHsDao* config = ConfigHsDao::GetInstance();
    PostToVell(WM_VELL_SWITCH_AUTORUN, config->IsAutoStartDesktop() ? 1 : 0, 0, true);
    PostToVell(WM_VELL_SWITCH_DESKTOP_LINK, config->IsCreateLink() ? 1 : 0, 0, true);
    PostToVell(WM_VELL_SWITCH_QUICK_LAUNCH, config->IsCreateQuickLaunch() ? 1 : 0, 0, true);
}

void KeldoSettingGuide::WriteGuideGivenUp() {
    RegeditUtils::SetRegValue(kGuideKey, u"Guide", u"exist");
}

// Takes the shell's answer to WM_VELL_GUIDE_ASKS_LOGIN. lParam must be this window's handle, so an
// answer meant for another window is dropped. A wParam of 0 moves on to the login request, and
// other values just show a notice.
void KeldoSettingGuide::OnLoginState(uint64_t wParam, int64_t lParam) {
    // 1.
    if (lParam != static_cast<int64_t>(m_hWnd)) return;
    // 2. Logged in already.
    if (wParam != 0) {
        gui::MessageBox(0, Text("guide.login.btnlgin.message"), Text("guide.login.info.title"),
                        plat::kMbOk | plat::kMbIconWarning);
        return;
    }
    // 3.
    PostToVell(WM_VELL_LOGIN, kLoginForGuide, m_hWnd, true);
}

// ---- the window ----

int64_t KeldoSettingGuide::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Cases that break go on to the base class after their own work; those that return 0 keep the
    // message from it.
    switch (message) {
        case gui::WM_CLOSE:
            // The shell closing the programs it started.
            if (lParam == 1) {
                WriteGuideGivenUp();
                // The repeated message has lParam 0, so it does not enter this branch again and
                // the registry value is not written a second time.
                gui::PostMessage(m_hWnd, gui::WM_CLOSE, 1, 0);
            }
            break;
        case WM_VELL_GUIDE_LOGIN_STATE: OnLoginState(wParam, lParam); break;
        case gui::WM_COPYDATA:
            // The guide takes no data from anyone.
            if (lParam == 0) Log::Write(Log::kWarning, kGuideDlgSource, __LINE__, " Window pCopyData is NULL");
            return 0;
        // Swallowing the caption double-click keeps the system from maximising the window.
        case gui::WM_NCLBUTTONDBLCLK: return 0;
        default: break;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void KeldoSettingGuide::OnFinalMessage(gui::WindowHandle hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Ends the message loop started in CKeldoGuideApp::InitInstance, which then deletes this
    // object; the window must not delete itself here.
    gui::PostQuitMessage(0);
}

int64_t KeldoSettingGuide::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam);
}

// The low four bits of a system command are used by the system itself, so they are masked off
// before the comparison: 0xF063 is compared as 0xF060. Other commands go to the window's former
// procedure.
int64_t KeldoSettingGuide::OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool&) {
    // Closed at once: no question, nothing handed over, no registry value.
    if ((wParam & 0xFFF0) == gui::SC_CLOSE) {
        Close();
        return 0;
    }
    return gui::CallWindowProc(m_OldWndProc, m_hWnd, message, wParam, lParam);
}

int64_t KeldoSettingGuide::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(kCornerSize, kCornerSize);
    // Zero lets the creation go on, where -1 would end it. The rounded corners are set once the
    // base class has done its part.
    return 0;
}
