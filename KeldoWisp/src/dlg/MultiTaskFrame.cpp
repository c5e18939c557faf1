/*
 * Lets the user tick offered URLs, narrow them by a key and choose a save folder, then passes the
 * result to the main window by messages. MultiTaskStore holds the items and their ticks: BuildList
 * renders them as HTML rows, while row events and the key filter write to the store. The control
 * pointers are filled on "windowinit", and code that uses them tests for null first. The download
 * button and SubmitWithoutConfirmation both end in SubmitChosen, which reads the ticks from the
 * store and the folder from m_saveFolder.
 */
#include "KeldoWisp/src/dlg/MultiTaskFrame.h"

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dlg/DownLoadFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "ui/UIManager.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kHighlight = "#d2e7f9";

StdString MultiText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

// A list cell's markup: the system text of a wide name or URL.
StdString CellText(const StdString& wide) {
    return MarkupText(SysText(wide));
}

// For values inside double-quoted attributes such as id and title; text between tags goes through
// CellText instead.
StdString CellAttr(const StdString& wide) {
    return MarkupAttr(SysText(wide));
}

}  // namespace

// A row counts as highlighted while it carries the "bkcolor" attribute. Marked rows are restored
// first, the target included, so entering the highlighted row again saves its own background and
// not the highlight colour.
void HighlightListItem(UIControl* control) {
    UIControl* item = control ? control->FindAncestorByClass("tasklistitem") : nullptr;
    UIControl* list = item ? item->FindAncestorByClass("mutitasklist") : nullptr;
    if (!list) return;
    for (UIControl* other : list->FindAllByClass("tasklistitem")) {
        std::string color;
        // Presence is tested, not the value, so a row saved with an empty colour is still
        // restored.
        if (!other->GetAttributeIfPresent("bkcolor", color)) continue;
        other->SetCss("background-color", color);
        other->Style().hoverBackgroundColor = other->GetAttribute("bkcolorhover");
        other->SetCss("background-image", other->GetAttribute("bkpic"));
        other->Style().hoverBackgroundImage = other->GetAttribute("bkpichover");
        // The saved values go once they are applied; left in place, they would mark the row as
        // highlighted on the next pass.
        for (const char* name : {"bkcolor", "bkcolorhover", "bkpic", "bkpichover"}) other->RemoveAttribute(name);
        other->Invalidate();
    }
    // Must run before the colour is set below, or the highlight itself would be saved as the row's
    // background.
    item->SetAttribute("bkcolor", item->Style().backgroundColor, false);
    item->SetAttribute("bkcolorhover", item->Style().hoverBackgroundColor, false);
    item->SetAttribute("bkpic", item->Style().backgroundImage, false);
    item->SetAttribute("bkpichover", item->Style().hoverBackgroundImage, false);
    item->SetCss("background-color", kHighlight);
}

MultiTaskFrame::~MultiTaskFrame() {
    // The window goes with its object, whichever window owns it.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

int64_t MultiTaskFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(kListWindowCorner, kListWindowCorner);
    return 0;
}

// Can be called repeatedly: a live window is kept, and a handle whose window is gone is zeroed
// before a new one is created with m_main as parent.
bool MultiTaskFrame::EnsureWindow() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) return true;
    m_hWnd = 0;
    // Made hidden: BuildList shows it once the list is in.
    return Create(m_main, kWindowName, gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_TOOLWINDOW, 0, 0, kWidth,
                  kHeight) != 0;
}

void MultiTaskFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (cls == "closebtn") {
        // Only closing by the button drops the page's items; SubmitChosen also calls CloseWindow
        // but still needs them in the store.
        MultiTaskStore::GetInstance()->ClearPageItems();
        CloseWindow();
    } else if (cls == "viewbtn") {
        if (m_folderError) m_folderError->Hide();
        BrowseFolder();
    } else if (cls == "downbtn") {
        OnDownloadButton();
    }
}

// Looks controls up by their layout class, so a class renamed in the layout leaves its pointer
// null and its feature silently idle.
void MultiTaskFrame::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    const std::pair<const char16_t*, const char*> texts[] = {
        {u"keldowisp.multi.frame.title", "remind_text"},
        {u"keldowisp.multi.download.key.filter", "keyfilttext"},
        {u"keldowisp.multi.download.file", "selectdownfile"},
        {u"keldowisp.multi.saveto", "multiframesaveto"},
        {u"keldowisp.multi.view", "viewbtn"},
        {u"keldowisp.multi.download.now", "downbtn"},
    };
    for (const auto& t : texts)
        if (UIControl* c = m_manager.FindControlByClass(t.second)) c->SetText(MultiText(t.first));
    m_list = m_manager.FindControlByClass("downfilelist");
    m_folderInput = m_manager.FindControlByClass("urlkeyfiltration");
    m_keyInput = m_manager.FindControlByClass("urlkeyfiltinput");
    m_folderError = m_manager.FindControlByClass("dirpathcheck");
    m_folderErrorText = m_manager.FindControlByClass("invalidtip");
    if (m_folderInput) m_folderInput->OnNotify += MakeDelegate(this, &MultiTaskFrame::OnFolderInputNotify);
    if (m_keyInput) m_keyInput->OnNotify += MakeDelegate(this, &MultiTaskFrame::OnKeyFilterNotify);
}

// Replaces all rows, so pointers to earlier row controls must not be kept. The key filter passes
// false twice: refilling the folder on a text change would overwrite what the user typed there,
// and centring would move the window.
void MultiTaskFrame::BuildList(bool center, bool fillFolder) {
    if (!EnsureWindow()) return;
    StdString html =
        StdString(u"<div class=\"mutitaskhead\" style=\"width:410px;height:20px;background-color:#E2EFFD\">\n") +
        u"<div style=\"float:left;width:260px;height:20px;line-height:20px;font-size:12px;padding-left:5px\">" +
        MarkupText(SysText(MultiText(u"keldowisp.multi.list.name"))) + u"</div>\n" +
        u"<div style=\"float:left;width:145px;height:20px;line-height:20px;font-size:12px\">" +
        MarkupText(SysText(MultiText(u"keldowisp.multi.list.url"))) + u"</div>\n</div>\n" +
        u"<div class=\"mutitasklist\">\n";
    for (const MultiTaskItem& item : MultiTaskStore::GetInstance()->CopyShownItems()) {
        // The proposed name stands in, as both text and tooltip, while the item has no file name.
        const StdString name = item.fileName.IsEmpty() ? item.proposedName : item.fileName;
        // The id carries the item's number and strCheck its tick; OnItemEvent reads both back, so
        // the names must match there. The name column takes 5 + 255 = 260 px and the URL 140,
        // which is 400 of the row's 410.
        html.Append(StdString(u"<div class=\"tasklistitem\" style=\"width:410px;height:48px\">\n") +
                u"<div style=\"float:left;width:255px;height:48px;margin-left:5px;margin-top:3px;font-size:12px\">\n" +
                u"<div class=\"itemcheck\" id=\"" + CellAttr(item.number) +
                u"\" strCheck=\"" + StdString(item.selected ? u"true" : u"false") +
                u"\" style=\"float:left;width:13px;height:13px;margin-top:3px;background-image:url(img/" +
                StdString(item.selected ? u"checkboxed.png" : u"checkbox.png") + u");cursor:pointer\"></div>\n" +
                u"<div title=\"" + CellAttr(name) +
                u"\" style=\"float:left;width:235px;height:48px;line-height:20px;font-size:12px;padding-left:5px;"
                u"text-overflow:ellipsis\">" +
                CellText(name) + u"</div>\n</div>\n" + u"<div title=\"" + CellAttr(item.url) +
                u"\" style=\"float:left;width:140px;height:20px;line-height:20px;margin-top:3px;font-size:12px;"
                u"text-overflow:ellipsis\">" +
                CellText(item.url) + u"</div>\n</div>\n");
    }
    html.Append(u"</div>\n");
    // New markup means new controls, so the handlers are attached again after every rebuild.
    if (m_list && m_list->SetInnerHtml(html)) {
        for (UIControl* list : m_list->FindAllByClass("mutitasklist")) {
            for (UIControl* item : list->FindAllByClass("tasklistitem")) {
                item->OnEvent += MakeDelegate(this, &MultiTaskFrame::OnItemEvent);
                if (UIControl* check = item->FindByClass("itemcheck"))
                    check->OnEvent += MakeDelegate(this, &MultiTaskFrame::OnItemEvent);
            }
        }
    }
    if (center) CenterWindow();
    // The zeros are ignored because of the two flags; only the stacking order changes.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    if (fillFolder) FillSaveFolder();
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

// Sets the member as well as the field, since SubmitWithoutConfirmation uses m_saveFolder without
// reading the field.
void MultiTaskFrame::FillSaveFolder() {
    m_saveFolder = TrimmedCopy(SysToWide(BasicSetDao::GetInstance()->GetDownloadDirectory()));
    if (m_folderInput) m_folderInput->SetText(m_saveFolder);
}

bool MultiTaskFrame::OnFolderInputNotify(void*) {
    // Typing in the folder clears the error it showed.
    if (m_folderError) m_folderError->Hide();
    return true;
}

// The store applies the filter first, because BuildList then draws whatever the store reports as
// shown.
bool MultiTaskFrame::OnKeyFilterNotify(void* notify) {
    auto* n = static_cast<UINotify*>(notify);
    if (!n || n->name != u"textchanged" || !m_keyInput) return true;
    MultiTaskStore::GetInstance()->FilterShownItems(m_keyInput->GetText());
    BuildList(false, false);
    return true;
}

// Serves both rows and their check boxes. Entering either moves the highlight, while a left or
// right press counts only on the box.
bool MultiTaskFrame::OnItemEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || !e->sender) return true;
    if (e->type == UIEVENT_MOUSEENTER) {
        HighlightListItem(e->sender);
    } else if ((e->type == UIEVENT_BUTTONDOWN || e->type == UIEVENT_RBUTTONDOWN) &&
               e->sender->GetClass() == "itemcheck") {
        UIControl* check = e->sender;
        const std::string state = check->GetAttribute("strCheck");
        if (state != "true" && state != "false") return true;
        // The new state is the opposite of the stored one: "false" gives selected = true, the
        // ticked image and strCheck "true", and the next press reverses all three.
        const bool selected = state == "false";
        check->SetCss("background-image", selected ? "url(img/checkboxed.png)" : "url(img/checkbox.png)");
        check->SetAttribute("strCheck", selected ? "true" : "false", false);
        // The store must be told too, since submitting reads ticks from there and not from the
        // markup.
        MultiTaskStore::GetInstance()->SetItemSelected(check->GetAttribute("id"), selected);
        // The item's own handling (and the click on the list) is done.
        return false;
    }
    return true;
}

// An empty result leaves the field as it was. Only the field changes here; OnDownloadButton copies
// it to m_saveFolder later.
void MultiTaskFrame::BrowseFolder() {
    const StdString chosen =
        HFile::ChooseFolder(static_cast<uint32_t>(gui::GetActiveWindow() ? gui::GetActiveWindow() : m_hWnd),
                            MultiText(u"keldowisp.setframe.selecte.save.dir"),
                            m_folderInput ? m_folderInput->GetText() : StdString());
    if (chosen.IsEmpty() || !m_folderInput) return;
    m_folderInput->SetText(SysToWide(HFileEx::NormalizeDirPath(SysText(chosen))));
}

// Either failed check returns with the window still open, so the user can correct the choice.
void MultiTaskFrame::OnDownloadButton() {
    bool any = false;
    for (const MultiTaskItem& item : MultiTaskStore::GetInstance()->CopyShownItems()) any = any || item.selected;
    if (!any) {
        RunBoxOverWindow(m_hWnd, StdString(), MultiText(u"keldowisp.repeat.select.download"), plat::kMbOk);
        return;
    }
    if (m_folderInput) m_saveFolder = TrimmedCopy(m_folderInput->GetText());
    // An empty string means the folder is accepted; otherwise it is the message to show.
    const StdString refusal = DownLoadFrame::CheckSaveDir(SysText(m_saveFolder));
    if (!refusal.IsEmpty()) {
        if (m_folderErrorText) m_folderErrorText->SetText(refusal);
        if (m_folderError) m_folderError->Show();
        return;
    }
    SubmitChosen(true);
}

// Uses m_saveFolder as last set, and returns true even when no item turns out to be selected.
bool MultiTaskFrame::SubmitWithoutConfirmation() {
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    SubmitChosen(false);
    return true;
}

void MultiTaskFrame::SubmitChosen(bool bringMainForward) {
    CloseWindow();
    MultiTaskStore* store = MultiTaskStore::GetInstance();
    // Runs before the ticks are counted, so the count reflects the store as this check leaves it.
    store->CheckPageRepeats();
    bool any = false;
    for (const MultiTaskItem& item : store->CopyShownItems()) any = any || item.selected;
    if (any) {
        // SendMessage returns only after the main window has handled the message, so the path has
        // to be stored beforehand. An empty folder leaves the last path unchanged.
        if (!m_saveFolder.IsEmpty()) BasicSetDao::GetInstance()->SetLastPath(HFile::AppendSlash(SysText(m_saveFolder)));
        gui::SendMessage(m_main, WISP_MSG_ADD_OFFERED_ITEMS, 0, 0);
        if (bringMainForward) gui::SendMessage(m_main, WISP_MSG_BRING_TO_FRONT, 0, 0);
    }
    // Outside the block above, so repeats are shown even when no item remains selected.
    if (store->HasRepeats()) gui::SendMessage(m_main, WISP_MSG_SHOW_PAGE_REPEATS, 0, 0);
}

// Hiding comes last: should clearing the key field raise "textchanged", OnKeyFilterNotify would
// rebuild the list and show the window again.
void MultiTaskFrame::CloseWindow() {
    if (m_folderError) m_folderError->Hide();
    if (m_keyInput) m_keyInput->SetText(StdString());
    if (m_hWnd) gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}
