/*
 * Lets a person enter or correct the address, file name and folder of a download and hands the
 * result to the main window. There are two ways in: OpenForNewTask disables the owner while the
 * dialog is up, OpenForBrowserTask makes a window without a parent and fills it from a record.
 * Both reuse an existing window, set the fields and only then show it. Download validates the
 * fields, sends them to the owner as one text and ends in ResetAndHide, as Cancel and close do;
 * that is also where a disabled owner is enabled again.
 */
#include "KeldoWisp/src/dlg/DownLoadFrame.h"

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/utils/FileNameCheck.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/PlatWait.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// Counted in bytes, not characters, and with the closing slash: a folder of 160 bytes that still
// needs its slash comes to 161 and is refused.
constexpr size_t kMaxFolderBytes = 160;

StdString FrameText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

StdString Trimmed(StdString text) {
    text.Trim();
    return text;
}

StdString FieldText(const UIControl* field) {
    return field ? field->GetText() : StdString();
}

}  // namespace

DownLoadFrame::DownLoadFrame(gui::WindowHandle owner) : m_owner(owner) {}

DownLoadFrame::~DownLoadFrame() {
    // The pointers are cleared before the window is destroyed, so a handler called during
    // DestroyWindow finds null and skips the controls and the owner.
    m_urlField = m_nameField = m_saveField = nullptr;
    m_nameTip = m_urlTip = m_saveTip = m_urlTipText = m_nameTipText = m_saveTipText = nullptr;
    m_owner = 0;
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

// The name, style and parent count only when a window is made; while one exists they are ignored
// and it is just centred again.
bool DownLoadFrame::EnsureWindow(const char16_t* name, uint32_t exStyle, gui::WindowHandle parent) {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        m_hWnd = 0;
        // Made hidden: it is shown once its fields are set.
        if (!Create(parent, name, gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW, exStyle, 0, 0, kWidth, kHeight))
            return false;
    }
    CenterWindow();
    return true;
}

void DownLoadFrame::OpenForNewTask(const std::string& url) {
    if (!EnsureWindow(u"DownloadFrame", 0, m_owner)) return;
    if (m_urlField) m_manager.SetFocus(m_urlField);
    SetUrl(SysToWide(url));
    // Must follow SetUrl: a name that fails the check is replaced with one taken from the address
    // field.
    SetFileName(GetFileNameFromUrl(url));
    // Makes the dialog act as modal. Each way of closing it has to go through ResetAndHide, or the
    // main window would stay disabled.
    if (m_owner) gui::EnableWindow(m_owner, false);
    SetDefaultSaveDir();
    ShowAboveOthers();
}

void DownLoadFrame::ShowAboveOthers() {
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    // The system keeps an owned window above its owner; the X server does
    // not, so the window comes to the top itself.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOP, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
}

// Without a record the address, name and cookie stay as they are, and only the folder is set.
void DownLoadFrame::OpenForBrowserTask(const DownloadTaskDTO* record) {
    if (!EnsureWindow(u"KeldoSingleDownloadFrame", gui::WS_EX_TOOLWINDOW, 0)) return;
    if (record) {
        SetUrl(SysToWide(record->GetUrl()));
        SetFileName(SysToWide(record->GetFileName()));
        // Taken after SetFileName, so it holds the name that passed the check or its replacement
        // from the address. It is kept apart from the field, where the person may still change the
        // name.
        m_proposedName = m_fileName;
        m_cookie = SysToWide(record->GetCookie());
    }
    SetDefaultSaveDir();
    ShowAboveOthers();
}

int64_t DownLoadFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    const int64_t result = WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(3, 3);
    return result;
}

int64_t DownLoadFrame::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Swallowed because the default action for a double click on the caption is to maximise the
    // window, and this layout has a fixed size.
    if (message == gui::WM_NCLBUTTONDBLCLK) return 0;
    // Coming to the front is put off to a timer on the root control, which OnFrontTimer answers;
    // without a root the request is dropped.
    if (message == WISP_MSG_FRAME_FRONT && m_root) m_manager.SetTimer(m_root, kFrontTimer, kFrontTimerMs);
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

int64_t DownLoadFrame::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    // The message brings screen coordinates, while the caption rectangle is in client coordinates.
    // The close button lies inside the caption and must count as client area, or pressing it would
    // drag the window instead of clicking.
    gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    gui::ScreenToClient(m_hWnd, &point);
    if (!m_manager.GetCaptionRect().Contains(point.x, point.y)) return gui::HTCLIENT;
    UIControl* control = m_manager.FindControlAt(1, point.x, point.y);
    if (control && control->GetClass() == "closebtn") return gui::HTCLIENT;
    return gui::HTCAPTION;
}

void DownLoadFrame::InitItems() {
    UIControl* root = m_root;
    if (!root) return;
    if (UIControl* caption = root->FindByClass("caption")) m_manager.SetCaptionRect(caption->GetPos());
    const std::pair<const char*, const char16_t*> texts[] = {
        {"captiontext", u"keldowisp.add.task.title"},
        {"invalidurltip", u"keldowisp.add.task.url.invalid.tips"},
        {"urltitle", u"keldowisp.add.task.url.title"},
        {"filenametitle", u"keldowisp.add.task.filename.title"},
        {"savepathtitle", u"keldowisp.add.task.savepath.title"},
        {"scantitle", u"keldowisp.add.task.scan.btn"},
        {"downloadbtntitle", u"keldowisp.add.task.download.btn"},
        {"cancelbtntitle", u"keldowisp.add.task.cancel.btn"},
    };
    for (const auto& t : texts)
        if (UIControl* c = root->FindByClass(t.first)) c->SetText(FrameText(t.second));
    m_urlField = root->FindByClass("downloadurl");
    m_nameField = root->FindByClass("filename");
    m_saveField = root->FindByClass("savepath");
    m_nameTip = root->FindByClass("filenametip");
    m_urlTip = root->FindByClass("urltip");
    m_saveTip = root->FindByClass("dirpathtip");
    m_urlTipText = root->FindByClass("invalidurltip");
    m_nameTipText = root->FindByClass("invalidfilenametip");
    m_saveTipText = root->FindByClass("invaliddirpathtip");
    // These two handlers get the address field's text changes and return key, and the root's
    // timer; Notify doesn't deal with either.
    if (m_urlField) m_urlField->OnNotify += MakeDelegate(this, &DownLoadFrame::OnUrlFieldNotify);
    root->OnEvent += MakeDelegate(this, &DownLoadFrame::OnFrontTimer);
    m_url.Clear();
    m_fileName.Clear();
    SetDefaultSaveDir();
}

void DownLoadFrame::Notify(UINotify& msg) {
    if (msg.name == u"windowinit") {
        InitItems();
        return;
    }
    UIControl* sender = msg.sender;
    if (!sender) return;
    auto is = [sender](const char* cls) { return StrEqualsIgnoreCase(sender->GetClass(), cls); };
    if (msg.name == u"click") {
        if (is("closebtn") || is("cancelbtn")) {
            ResetAndHide();
        } else if (is("scan")) {
            if (m_saveTip) m_saveTip->Hide();
            ChooseSaveDir();
        } else if (is("downloadbtn")) {
            Download();
        }
    } else if (msg.name == u"setfocus") {
        // Going back into a field takes away the complaint about it; the tips of the other fields
        // stay.
        if (is("downloadurl") && m_urlTip) m_urlTip->Hide();
        if (is("filename") && m_nameTip) m_nameTip->Hide();
        if (is("savepath") && m_saveTip) m_saveTip->Hide();
    }
}

// Each change of the address writes the name field anew, so a name typed earlier is lost when the
// address is edited afterwards. The return key does the same as the download button.
bool DownLoadFrame::OnUrlFieldNotify(void* notify) {
    auto* n = static_cast<UINotify*>(notify);
    if (!n) return false;
    if (n->name == u"textchanged") {
        if (m_nameField) {
            m_nameField->SetText(FileNameFromUrlField());
            m_nameField->Invalidate();
        }
        return true;
    }
    if (n->name == u"return") {
        Download();
        return true;
    }
    return false;
}

bool DownLoadFrame::OnFrontTimer(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    // Other events are left alone and return true; only the front timer's tick returns false.
    if (!e || e->type != UIEVENT_TIMER || e->wParam != kFrontTimer) return true;
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    // One tick is enough: a timer left running would keep pulling the window to the front.
    if (m_root) m_manager.KillTimer(m_root, kFrontTimer);
    return false;
}

StdString DownLoadFrame::FileNameFromUrlField() const {
    if (!m_urlField) return StdString();
    return GetFileNameFromUrl(SysText(m_urlField->GetText()));
}

void DownLoadFrame::SetUrl(const StdString& url) {
    m_url = url;
    if (m_urlField) m_urlField->SetText(url);
}

void DownLoadFrame::SetFileName(const StdString& name) {
    // An empty result from CheckFileName means the name is good. An empty name counts as a problem
    // too, so it is replaced with the one from the address field.
    m_fileName = CheckFileName(SysText(name)).IsEmpty() ? name : FileNameFromUrlField();
    if (m_nameField) m_nameField->SetText(m_fileName);
}

void DownLoadFrame::SetDefaultSaveDir() {
    // Read from the settings at each opening; m_saveDir keeps it so that ResetAndHide can put it
    // back.
    m_saveDir = Trimmed(SysToWide(BasicSetDao::GetInstance()->GetDownloadDirectory()));
    if (m_saveField) m_saveField->SetText(m_saveDir);
}

void DownLoadFrame::ShowTip(UIControl* tip, UIControl* tipText, const StdString& message) {
    if (!tip) return;
    if (tipText) tipText->SetText(message);
    tip->Show();
}

// Returns the text to show, or an empty string for a good name. Bad characters leave the switch
// for the return at the end.
StdString DownLoadFrame::CheckFileName(const std::string& name) {
    switch (CheckTaskFileName(name)) {
        case FileNameProblem::kNone: return StdString();
        case FileNameProblem::kTooLong: return FrameText(u"keldowisp.tip.filename.too.length");
        case FileNameProblem::kEmpty: return FrameText(u"keldowisp.tip.vailid.filename.empty");
        case FileNameProblem::kBadChars: break;
    }
    return FrameText(u"keldowisp.tip.novilad.file.chars");
}

// Returns an empty string for a usable folder, otherwise the message. It can change the disk: an
// absolute folder that does not exist is created, with its parents. The length and character
// checks come earlier, so a folder refused by them is never created.
StdString DownLoadFrame::CheckSaveDir(const std::string& folderText) {
    std::string folder = folderText;
    StrTrim(folder);
    if (folder.empty()) return FrameText(u"keldowisp.tip.save.file.empty");
    folder = HFile::AppendSlash(folder);
    if (folder.size() > kMaxFolderBytes) return FrameText(u"keldowisp.tip.save.file.too.length");
    if (!CanConvertToGbk(SysToWide(folder))) return FrameText(u"keldowisp.tip.save.file.valid");
    // A folder relative to wherever the program was started is no folder a
    // person can find again.
    if (!HFileEx::IsAbsolutePath(folder) || (!HFile::IsDirExist(folder) && !HFile::CreateDirs(folder)))
        return FrameText(u"keldowisp.tip.save.file.dir.novalid");
    // Comes after the creation, since a folder must exist before its write access can be tested.
    if (HFileEx::IsReadOnlyDir(folder)) return FrameText(u"keldowisp.tip.save.file.noweight");
    return StdString();
}

// Stops at the first problem, so one tip is raised at a time. The folder comes last, so none is
// created for a bad address or name.
bool DownLoadFrame::Validate() {
    if (!m_urlField || !m_nameField || !m_saveField) return false;
    StdString message;
    if (!CheckDownloadUrl(SysText(m_urlField->GetText()), &message)) {
        ShowTip(m_urlTip, m_urlTipText, message);
        return false;
    }
    message = CheckFileName(SysText(m_nameField->GetText()));
    if (!message.IsEmpty()) {
        ShowTip(m_nameTip, m_nameTipText, message);
        return false;
    }
    message = CheckSaveDir(SysText(m_saveField->GetText()));
    if (!message.IsEmpty()) {
        ShowTip(m_saveTip, m_saveTipText, message);
        return false;
    }
    return true;
}

void DownLoadFrame::Download() {
    if (!Validate()) return;
    if (!m_saveField || !m_urlField || !m_nameField) return;
    const StdString url = FieldText(m_urlField);
    StdString name = FieldText(m_nameField);
    name.TrimLeft();
    // Still empty for a task that didn't come from the browser, so the address supplies it. This
    // must happen before ResetAndHide empties the address field.
    if (m_proposedName.IsEmpty()) m_proposedName = FileNameFromUrlField();
    const StdString folder = Trimmed(FieldText(m_saveField));
    BasicSetDao::GetInstance()->SetLastPath(SysText(folder));
    // The order of the parts is fixed: address, chosen name, folder, proposed name, cookie. If the
    // address gives a.zip and the person types b.zip, the second line is b.zip and the fourth
    // a.zip.
    StdString text = url + u"\r\n" + name + u"\r\n" + folder + u"\r\n" + m_proposedName + u"\r\n" + m_cookie;
    m_proposedName.Clear();
    text.Trim();
    if (m_owner) {
        // Sent with no time limit, so the call waits until the owner has dealt with the text; the
        // request to activate is queued only after that.
        plat::SendCopyData(m_owner, WISP_CD_BROWSER_URLS, 1, Utf16ToBytes(text.Str()), nullptr, plat::kInfinite);
        plat::PostMessage(m_owner, WISP_MSG_ACTIVATE, 0, 0);
    }
    ResetAndHide();
}

void DownLoadFrame::ResetAndHide() {
    m_cookie.Clear();
    // The address is emptied before the name, because SetFileName with an empty name falls back on
    // the address field and would otherwise bring back the old name.
    SetUrl(StdString());
    SetFileName(StdString());
    // Drops a folder that was typed or chosen but not used.
    if (m_saveField) m_saveField->SetText(m_saveDir);
    for (UIControl* tip : {m_urlTip, m_nameTip, m_saveTip})
        if (tip) tip->Hide();
    // The owner is enabled before the dialog is hidden: with a disabled owner, the system could
    // activate another program's window instead. After a browser task the owner is normally
    // enabled, and the focus is then left alone.
    if (m_owner && !gui::IsWindowEnabled(m_owner)) {
        gui::EnableWindow(m_owner, true);
        gui::SetFocus(m_owner);
    }
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void DownLoadFrame::ChooseSaveDir() {
    const StdString chosen = HFile::ChooseFolder(static_cast<uint32_t>(m_hWnd), FrameText(u"keldowisp.setframe.selecte.save.dir"),
                                                 FieldText(m_saveField));
    // An empty result leaves the field unchanged. A chosen folder goes only into the field; it is
    // checked and stored as the last path when Download runs.
    if (chosen.IsEmpty() || !m_saveField) return;
    m_saveField->SetText(SysToWide(HFile::AppendSlash(SysText(chosen))));
}
