// The list pages of the main window: the downloading list rebuilt from the
// store, the finished and dustbin pages written whole (command bar and
// list) each time they are shown, the placeholders of an empty list, and
// the delegates of the items and controls of those two pages.
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MainFrameItems.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"

using namespace wispitems;

namespace {

// Name under which the two page builders log markup that does not parse.
const char* const kPagesSource = "dlg/MainFramePages";

// A text by key as element content: the toolkit reads markup, so its
// characters are escaped.
StdString Html(const char16_t* key) {
    // The result is used both as a label between tags and inside quoted title attributes, so one
    // escaping has to suit both places.
    StdString text = ListText(key);
    // The ampersand has to go first: the three replacements below write ampersands of their own,
    // and doing it last would escape those again, so a less-than sign would show up as the letters
    // of its entity.
    text.ReplaceAll(u"&", u"&amp;");
    text.ReplaceAll(u"<", u"&lt;");
    text.ReplaceAll(u">", u"&gt;");
    // Needed for the title attributes: a bare double quote in a text would end the attribute
    // early, and the rest would be read as markup.
    text.ReplaceAll(u"\"", u"&quot;");
    return text;
}

// Opens the command bar and leaves it open. The page builders append the blocks and write the end
// tag just before ListOpen(), so a block added after that tag would fall outside the bar.
StdString Banner() {
    return u"<div style=\"width:803px;height:35px;margin-left:1px;background:url(img/bannerbg.png) repeat-x \">";
}

// Shared by the new-task and the settings button. ClearBlock writes its own style, with a variant
// for an empty dustbin.
const char16_t* const kButtonStyle =
    u"margin-left:4px;margin-top:3px;padding-left:14px;padding-right:4px;font-size:12px;color:#026ab9;";

StdString NewTaskBlock() {
    return StdString(u"<div class=\"addtask\" style=\"float:left;width:94px;height:35px;\">"
                     u"<div class=\"btncontainer\" "
                     u"style=\"margin-left:10px;margin-top:6px;width:82px;height:22px;cursor:pointer;\">"
                     u"<div class=\"addtaskbtn\" title=\"") +
           Html(u"keldowisp.create.new.stask") + u"\" style=\"" + kButtonStyle + u"\">" +
           Html(u"keldowisp.create.new.stask") + u"</div></div></div>";
}

// The flag changes only the text of the style, a blank before its last semicolon; size and picture
// are the same either way.
StdString Divider(bool trailingBlank) {
    return StdString(u"<div class=\"divider\" style=\"float:left;width:2px;height:16px;background:url(img/divider.png) "
                     u"no-repeat") +
           (trailingBlank ? u" ;" : u";") + u"\"></div>";
}

// One entry of an operation bar. A null cls makes it a divider, and the other two fields are then
// not read. The fields are bare pointers, filled in this file from string literals.
struct BarButton {
    const char16_t* cls;
    const char16_t* eventType;
    const char16_t* titleKey;
};

// Writes one div per entry, in the order given. A button carries its list in tasklistclass and its
// command in eventtype. Classes, width and event types go into the markup unescaped, so they must
// hold no quotes; only the title passes through Html.
StdString OperationBar(const char16_t* listClass, const char16_t* width, const std::vector<BarButton>& buttons) {
    StdString html = StdString(u"<div class=\"menu_inbar\" style=\"float:left;width:") + width + u";\">";
    for (const BarButton& b : buttons) {
        // Dividers leave the loop body here, because the null eventType and titleKey of such an
        // entry must not reach the string building below.
        if (!b.cls) {
            html.Append(u"<div class=\"divider\"></div>");
            continue;
        }
        html.Append(StdString(u"<div class=\"") + b.cls + u"\" tasklistclass=\"" + listClass +
                    u"\" style=\"cursor:pointer;\" eventtype=\"" + b.eventType + u"\" title=\"" + Html(b.titleKey) +
                    u"\"></div>");
    }
    return html + u"</div>";
}

// The inner class is the same on both pages, although it names the downloading list; tasklistclass
// is what tells the finished list from the dustbin.
StdString SortButton(const char16_t* listClass) {
    return StdString(u"<div class=\"btnsort\" style=\"margin-left:10px;margin-top:6px;width:25px;height:22px;"
                     u"cursor:pointer;\" title=\"") +
           Html(u"keldowisp.task.sort") + u"\"><div class=\"menu_sort_downloading\" tasklistclass=\"" + listClass +
           u"\" eventtype=\"tasksort\" title=\"task sort\" style=\"cursor:pointer;\"> </div></div>";
}

StdString SettingsBlock(const char16_t* style) {
    return StdString(u"<div class=\"setting\" style=\"") + style +
           u"\"><div class=\"btncontainer\" style=\"margin-top:6px;height:22px;cursor:pointer;\">"
           u"<div class=\"settingbtn\" title=\"" +
           Html(u"keldowisp.tip.setup") + u"\" style=\"" + kButtonStyle + u"\">" + Html(u"keldowisp.tip.setup") +
           u"</div></div></div>";
}

// The greyed look is decided when the page is written, from the records read for it.
// OnClearButtonEnter asks the store again at the time of the event.
StdString ClearBlock(bool empty) {
    StdString style = u"margin-left:4px;margin-top:3px;padding-left:14px;padding-right:4px;font-size:12px;cursor:pointer;";
    StdString extra;
    if (empty) {
        style.Append(u"background:url(img/clearblack.png);color:#999999;");
        extra = u" disabled=\"disabled\"";
    }
    return StdString(u"<div class=\"cleartask\" style=\"float:right;width:88px;height:35px;\">"
                     u"<div class=\"cleartaskbtncontainer\" style=\"margin-top:6px;height:22px;\">"
                     u"<div class=\"cleartaskbtn\" title=\"") +
           Html(u"keldowisp.tip.clearall") + u"\" style=\"" + style + u"\"" + extra + u">" +
           Html(u"keldowisp.tip.clearall") + u"</div></div></div>";
}

// The list: the window's body leaves 601 pixels below the 35 of the bar.
StdString ListOpen() {
    // Leaves the list div open: the builders append the items or the placeholder, then its end
    // tag. 35 for the bar and 601 here make 636 pixels, so a change of one height has to be
    // matched in the other.
    return u"<div class=\"taskListDiv\" style=\"width:803px;height:601px;overflow-y:scroll;overflow-x:hidden;"
           u"vscrollbar_track:url(img/track.png);vscrollbar_arrow_top:url(img/arrow_up.png);"
           u"vscrollbar_arrow_bottom:url(img/arrow_down.png);vscrollbar_slider_bg:url(img/slider.png);"
           u"vscrollbar_slider_img:url(img/slider_mark.png);\">";
}

// A placeholder: its picture and one or two lines (the second with the
// new-task link).
StdString Placeholder(const char16_t* picture, const char16_t* firstKey, const char16_t* secondKey,
                      const char16_t* linkKey, const char16_t* width) {
    // Opens the outer block and writes the picture; each of the two returns below closes that
    // block itself.
    StdString html = StdString(u"<div style=\"margin-top:80px;margin-left:150px;\">"
                               u"<div style=\"float:left;background:url(") +
                     picture + u");width:95px;height:95px;margin-left:120px;margin-top:170px;\"></div>";
    // The one-line form. It reads neither linkKey nor width, so a caller that passes a null
    // secondKey may pass null for those as well.
    if (!secondKey)
        return html + u"<div style=\"float:left;margin-top:190px;margin-left:20px;font-size:14px;color:#999999;\">" +
               Html(firstKey) + u"</div></div>";
    // The two-line form. The four end tags that close it belong to the second line, the box of the
    // given width, the text block and the outer block opened above.
    html.Append(StdString(u"<div style=\"float:left;margin-top:190px;margin-left:20px;font-size:14px;color:#999999;"
                          u"position: relative;\"><div style=\"width:") +
                width + u";\"><div>" + Html(firstKey) + u"</div><div style=\"height:14px;\"><span>" +
                Html(secondKey) +
                u"</span><span class=\"addtaskbtn\" style=\"color:#0564ed;font-size:14px;background:url(none);  "
                u"text-decoration:underline; cursor:pointer;\">" +
                Html(linkKey) + u"</span></div></div></div></div>");
    return html;
}

}  // namespace

// Empties the list and adds one item per record, in the order the store returns them; select is
// handed unchanged to each AddTask. Any control pointer into the old list is stale after this, so
// items have to be looked up again.
void MainFrame::FillDownloadingList(bool select) {
    std::vector<DownloadTaskDTO> records = DownloadTaskDao::GetInstance()->CopyTasksByCategory(kCategoryDownloading);
    if (m_taskListDiv) m_taskListDiv->SetInnerHtml(StdString());
    for (DownloadTaskDTO& record : records) AddTask(record.BuildItemHtml(), select);
}

// Folds the file lists of a page just written. OnZipListToggleEvent later opens them one at a
// time, telling open from folded by the display style.
void MainFrame::HideZipLists(UIControl* container) {
    if (!container) return;
    for (UIControl* block : container->FindAllByClass("ziplist")) block->Hide();
}

// Builds the markup in one string, sets it, and only then looks up and binds controls:
// SetInnerHtml replaces the box's content, so delegates bound before it would go with the old
// controls.
void MainFrame::FillFinishedList() {
    if (!m_finishedBox) return;
    std::vector<DownloadTaskDTO> records = DownloadTaskDao::GetInstance()->CopyTasksByCategory(kCategoryFinished);
    // The end tag before ListOpen() closes the bar that Banner() opened. The entry of three nulls
    // is the divider between the delete and the two open buttons.
    StdString html = Banner() + NewTaskBlock() + Divider(true) +
                     OperationBar(u"download_finished", u"450px",
                                  {{u"menu_movetodustbin_finished", u"movetodustbin", u"keldowisp.menu.deltask"},
                                   {nullptr, nullptr, nullptr},
                                   {u"menu_openfolder_finished", u"openfolder", u"keldowisp.menu.open.floder"},
                                   {u"menu_openfile_finished", u"openfile", u"keldowisp.menu.open.file"}}) +
                     Divider(false) + SortButton(u"download_finished") +
                     SettingsBlock(u"float:right;height:35px;margin-right:-2px;") + u"</div>" + ListOpen();
    for (DownloadTaskDTO& record : records) html.Append(record.BuildFinishedItemHtml());
    html.Append(u"</div>");
    // A failed parse is only logged. The binding below still runs and relies on its null checks
    // and on loops that do nothing when no control is found.
    if (!m_finishedBox->SetInnerHtml(html))
        Log::Write(Log::kInfo, kPagesSource, __LINE__, "FillFinishedList: the page does not parse");
    HideZipLists(m_finishedBox);
    UIControl* list = Find(m_finishedBox, "taskListDiv");
    if (list) list->OnEvent += MakeDelegate(this, &MainFrame::OnListKeyDown);
    UpdateListBar(list);
    for (UIControl* item : m_finishedBox->FindAllByClass("taskitem")) BindFinishedItem(item);
    // The rows of a zip list get delegates of their own, so that a single file in it can be
    // selected and double-clicked apart from the task it belongs to.
    for (UIControl* member : m_finishedBox->FindAllByClass("ziptaskitem")) {
        member->OnEvent += MakeDelegate(this, &MainFrame::OnFinishedItemEvent);
        member->OnEvent += MakeDelegate(this, &MainFrame::OnFinishedItemDoubleClick);
    }
}

// Follows the order of FillFinishedList: markup, then lookup, then binding. One reading of the
// records decides the clear button, the placeholder and the items, so these three agree with each
// other.
void MainFrame::FillDustbinList() {
    if (!m_dustbinBox) return;
    std::vector<DownloadTaskDTO> records = DownloadTaskDao::GetInstance()->CopyTasksByCategory(kCategoryDustbin);
    StdString html =
        Banner() + NewTaskBlock() + Divider(true) +
        OperationBar(u"download_dusbin", u"130px",
                     {{u"menu_revert_dustbinbar", u"restore", u"keldowisp.dustbinmenu.revert"},
                      {u"menu_deltask_dustbinbar", u"deleteTask", u"keldowisp.dustbinmenu.deletetask"},
                      {nullptr, nullptr, nullptr},
                      {u"menu_openfolder_dustbinbar", u"openfolder", u"keldowisp.dustbinmenu.openfolder"}}) +
        Divider(false) + SortButton(u"download_dusbin") + SettingsBlock(u"float:right;margin-right:-2px;height:35px;") +
        ClearBlock(records.empty()) + u"</div>" + ListOpen();
    // The placeholder stands inside the scrolling list in place of items; with no records the loop
    // after it adds nothing.
    if (records.empty()) html.Append(BuildEmptyDustbinHtml());
    for (DownloadTaskDTO& record : records) html.Append(record.BuildDustbinItemHtml());
    html.Append(u"</div>");
    if (!m_dustbinBox->SetInnerHtml(html))
        Log::Write(Log::kInfo, kPagesSource, __LINE__, "FillDustbinList: the page does not parse");
    // The delegate sits on the container around the clear button, not on the button itself, which
    // may be written as disabled.
    if (UIControl* clear = Find(m_dustbinBox, "cleartaskbtncontainer"))
        clear->OnEvent += MakeDelegate(this, &MainFrame::OnClearButtonEnter);
    UIControl* list = Find(m_dustbinBox, "taskListDiv");
    if (list) list->OnEvent += MakeDelegate(this, &MainFrame::OnListKeyDown);
    UpdateListBar(list);
    for (UIControl* item : m_dustbinBox->FindAllByClass("taskitem")) BindDustbinItem(item);
}

StdString MainFrame::BuildEmptyDownloadingHtml() {
    return Placeholder(u"img/newdownloading.png", u"keldowisp.tip.none.downloading.task.list",
                       u"keldowisp.tip.none.downloading.task.rightnow", u"keldowisp.mainset_menu.newtask", u"300px");
}

// The second line uses the same key as the downloading placeholder; picture, first line, link text
// and width differ.
StdString MainFrame::BuildEmptyFinishedHtml() {
    return Placeholder(u"img/doneempty.png", u"keldowisp.tip.none.downloaded.task.list",
                       u"keldowisp.tip.none.downloading.task.rightnow", u"keldowisp.tip.none.downloaded.task.newstask",
                       u"320px");
}

// The null second key selects the one-line form, so this placeholder has no new-task link.
StdString MainFrame::BuildEmptyDustbinHtml() {
    return Placeholder(u"img/nodust.png", u"keldowisp.tip.none.task.list", nullptr, nullptr, nullptr);
}

// ---- the items' delegates ----

void MainFrame::BindFinishedItem(UIControl* item) {
    // The item gets four delegates that see the same events. A handler added here has to return
    // true for events that are not its own, as OnZipListToggleEvent does.
    if (!item) return;
    item->OnEvent += MakeDelegate(this, &MainFrame::OnFinishedItemMenu);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDownloadingItemEvent);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnZipListToggleEvent);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnFinishedItemDoubleClick);
    // Pairs a child's class with its handler. A child that is not found is skipped, so items may
    // lack some buttons. The spelling openfloder is what both binding tables look up; changing it
    // in one place alone would leave the button without its handler.
    const std::pair<const char*, bool (MainFrame::*)(void*)> children[] = {
        {"openfile", &MainFrame::OnOpenFileEvent},
        {"openfloder", &MainFrame::OnOpenFolderEvent},
        {"deltaskbtn", &MainFrame::OnDeleteButtonEvent},
        {"onlineoper", &MainFrame::OnOnlinePageEvent},
    };
    for (const auto& child : children)
        if (UIControl* c = item->FindByClass(child.first)) c->OnEvent += MakeDelegate(this, child.second);
}

// Same scheme as BindFinishedItem, without the zip list toggle and the double-click delegate.
void MainFrame::BindDustbinItem(UIControl* item) {
    if (!item) return;
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDustbinItemMenu);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDownloadingItemEvent);
    const std::pair<const char*, bool (MainFrame::*)(void*)> children[] = {
        {"restorebtn", &MainFrame::OnRestoreButtonEvent},
        {"openfloder", &MainFrame::OnOpenFolderEvent},
        {"delfile", &MainFrame::OnDustbinDeleteButtonEvent},
        {"onlineoper", &MainFrame::OnOnlinePageEvent},
    };
    for (const auto& child : children)
        if (UIControl* c = item->FindByClass(child.first)) c->OnEvent += MakeDelegate(this, child.second);
}

// Reacts to the release of the button and returns true for other events. The list is fetched
// before RestoreTask, so that the bar can be updated afterwards without touching the item, which
// may have left the list by then.
bool MainFrame::OnRestoreButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_BUTTONUP) return true;
    UIControl* item = ItemOf(e->sender);
    UIControl* list = ListOf(item);
    // The button saves at once; the menu's command leaves it to 3038.
    RestoreTask(item, true);
    UpdateListBar(list);
    return false;
}

bool MainFrame::OnDustbinDeleteButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_BUTTONUP) return true;
    DeleteTask(ItemOf(e->sender), true, true);
    return false;
}

bool MainFrame::OnClearButtonEnter(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_MOUSEENTER) return true;
    // An empty dustbin's clear button shows no hover look.
    return !DownloadTaskDao::GetInstance()->GetTasksByCategory(kCategoryDustbin).empty();
}

// The item's zipfilelistid names its block: an item with "17" there toggles the ziplist block
// whose downloadid is "17". Only the first match is toggled. It returns true on all paths, so it
// does not claim the click for itself.
bool MainFrame::OnZipListToggleEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    UIControl* item = e->sender ? e->sender->FindAncestorByClass("taskitem") : nullptr;
    const std::string blockId = item ? item->GetAttribute("zipfilelistid") : std::string();
    // An item with no block id stops here; otherwise the empty text would match a block whose
    // downloadid is empty too.
    if (blockId.empty() || !m_finishedBox) return true;
    for (UIControl* block : m_finishedBox->FindAllByClass("ziplist")) {
        if (block->GetAttribute("downloadid") != blockId) continue;
        if (block->Css("display") == "none")
            block->Show();
        else
            block->Hide();
        // Showing or hiding the block changes the height of the content, so the list has to be
        // laid out again.
        if (UIControl* list = ListOf(item)) list->Relayout(true);
        break;
    }
    return true;
}

// Selects a single row of a zip list. A row is found only when event and sender exist, so the code
// after the check may use e freely.
bool MainFrame::OnFinishedItemEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    UIControl* row = e && e->sender ? e->sender->FindAncestorByClass("ziptaskitem") : nullptr;
    if (!row) return true;
    UIControl* list = row->FindAncestorByClass("taskListDiv");
    if (e->type == UIEVENT_BUTTONDOWN) {
        // The old selection is cleared first; the other way round, clearing could take the new
        // highlight away again.
        ClearSelection(list);
        row->SetCss("background-color", "#d2e7f9");
    }
    UpdateListBar(list);
    return true;
}

// A click on a disabled button is still consumed: nothing opens, yet false is returned as for a
// handled click. The sender is used unchecked, so IsClickOf has to refuse an event without one.
bool MainFrame::OnOpenFileEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    if (!e->sender->IsDisabled()) OpenItemFile(ItemOf(e->sender));
    return false;
}

// Bound by both the finished and the dustbin items. Unlike OnOpenFileEvent it does not look at the
// disabled state.
bool MainFrame::OnOpenFolderEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    OpenTaskFolder(ItemOf(e->sender));
    return false;
}
