// The main window's tab group over the download, resource and search
// result panes, the large and small search bars, the flow from a keyword
// to the result pages (the search runs on WispSearchDao's workers; the
// window polls it every 250 ms on timer 5), sorting and paging, and the
// panes' messages 2418-2423.
#include <cctype>

#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MainFrameItems.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "ui/UIManager.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

using namespace wispitems;

namespace {

const char* const kSearchSource = "dlg\\MainFrame";

// Both limits are allowed lengths: CheckSearchKeyword accepts 2 and 128 characters and refuses 1
// and 129.
constexpr int kMinKeywordLength = 2;
constexpr int kMaxKeywordLength = 128;
constexpr int kSummaryKeywordLength = 45;

// The paging bar's box: its parts' widths and the result list's width.
constexpr int kPageNumberWidth = 45;
constexpr int kPagingFixedWidth = 217;
constexpr int kResultListWidth = 803;

// These two arrays run in parallel: the radio at an index selects the code at the same index, so
// entries have to be added or moved in both, and the loop bound of 3 in OnLanguageRadioEvent has
// to follow.
const char* const kLanguageRadios[] = {"searchlangallradio", "searchlangchineseradio", "searchlangenglishradio"};
const char* const kLanguageCodes[] = {"all", "zh", "en"};

StdString SearchText(const char* key) {
    return GlobalResource::GetInstance()->GetText(SysToWide(std::string("keldowisp.tab.search.") + key));
}

// Accepts null so that the result of Find can be passed without a test at each call.
void SetVisible(UIControl* control, bool visible) {
    if (!control) return;
    if (visible)
        control->Show();
    else
        control->Hide();
}

// A control that was not found counts as not visible.
bool Shown(UIControl* control) {
    return control && control->IsVisible();
}

// The notification record a notify delegate gets.
UINotify* NotifyOf(void* notify) {
    return static_cast<UINotify*>(notify);
}

bool IsReturnOf(const UINotify* n) {
    return n && n->name == u"return" && n->sender;
}

// The first decimal number in the text; fallback when it holds none.
int FirstNumber(const std::string& text, int fallback) {
    // Text before the number is skipped, so "Page 12 of 30" gives 12. The cast is needed because
    // isdigit is undefined for negative char values, which bytes above 127 can be.
    size_t at = 0;
    while (at < text.size() && !isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == text.size()) return fallback;
    int value = 0;
    // The bound keeps the value inside an int: the largest value that still takes a digit is
    // 99999999, which grows to 999999999 at most. Of "1234567890" the first nine digits are used
    // and the rest is ignored.
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at])) && value < 100000000)
        value = value * 10 + (text[at++] - '0');
    return value;
}

// A click on a link of this program's pages (the server's own addresses):
// the address of its attribute opened.
bool OpenLinkOnClick(UIEvent* e, const char* attribute) {
    if (!IsClickOf(e)) return true;
    const std::string url = e->sender->GetAttribute(attribute);
    // A link without an address opens nothing, yet its click still counts as handled.
    if (!url.empty()) ShellHandle::GetInstance()->OpenUrl(SysToWide(url));
    return false;
}

}  // namespace

// ---- build-up ----

void MainFrame::InitTabControls() {
    // Has to run before the search bars are bound and the sort options are filled, because those
    // steps use the pointers stored here. A part the layout lacks should leave a null pointer,
    // which is why the later code tests before use.
    UIControl* root = m_root;
    m_downloadPane = Find(root, "right");
    m_resourcePane = Find(root, "resourcetab");
    m_searchPane = Find(root, "searchresoulttab");
    m_searchText = Find(root, "searchtext");
    m_searchButton = Find(root, "searchbtn");
    m_pushContent = Find(root, "pubdatecontent");
    m_smallSearchText = Find(root, "smallsearchbartext");
    m_smallSearchButton = Find(root, "smallsearchbarbtn");
    m_resultSorting = Find(root, "resultsorting");
    m_resultContent = Find(root, "searchrescontent");
    m_resultPage = Find(root, "resultpage");
}

void MainFrame::AdjustTabWidths() {
    // The English texts are longer than the layout's tabs.
    if (!StrEqualsIgnoreCase(GlobalResource::GetInstance()->GetUserForumLanguage(), "en_us")) return;
    for (const char* cls :
         {"downloadtabbtn", "downloadtabbtntext", "resourcetabbtn", "resourcetabtext", "searchresulttabbtn"})
        if (UIControl* c = Find(m_root, cls)) c->SetCss("width", "125px");
    if (UIControl* c = Find(m_root, "searchresulttabtext")) c->SetCss("width", "104px");
}

// A null control is logged and skipped, so callers hand over the result of Find directly, and one
// missing part of the layout does not stop the binding of the others.
void MainFrame::BindEvent(UIControl* control, bool (MainFrame::*handler)(void*)) {
    if (!control) {
        Log::Write(Log::kError, kSearchSource, __LINE__, "Bind mouse button click event failed.");
        return;
    }
    control->OnEvent += MakeDelegate(this, handler);
}

void MainFrame::BindTabGroup() {
    UIControl* group = Find(m_root, "tabgroup");
    if (!group) {
        // Passing null binds nothing and is done just for the log line; the search bars below do
        // the same when their text field is missing.
        BindEvent(nullptr, &MainFrame::OnTabEvent);
        return;
    }
    for (UIControl* tab : group->GetChildren()) BindEvent(tab, &MainFrame::OnTabEvent);
}

void MainFrame::InitSearchLanguage() {
    const std::pair<const char*, const char*> labels[] = {{"searchlangalltext", "search_keyword.language_all"},
                                                          {"searchlangchinesetext", "search_keyword.language_chinese"},
                                                          {"searchlangenglishtext", "search_keyword.language_english"}};
    for (const auto& label : labels)
        if (UIControl* c = Find(m_root, label.first)) c->SetText(SearchText(label.second));
    WispSearchDao* dao = WispSearchDao::GetInstance();
    // GetSearchLanguage later compares the text of this control with the Chinese and English
    // labels of the same resource keys, so the option texts have to equal those labels. Any other
    // text is taken as "all".
    if (UIControl* c = Find(m_root, "smallsearchbarlang")) c->SetInnerHtml(dao->BuildLanguageOptionsHtml());
    if (m_resultSorting) m_resultSorting->SetInnerHtml(dao->BuildSortOptionsHtml());
}

void MainFrame::BindLanguageRadios() {
    for (const char* cls : kLanguageRadios) BindEvent(Find(m_root, cls), &MainFrame::OnLanguageRadioEvent);
}

// The button's click and the return key in the field arrive by different events, but both end in
// SearchFrom, which gets the sender to tell the two bars apart.
void MainFrame::BindSearchBar() {
    BindEvent(m_searchButton, &MainFrame::OnSearchButtonEvent);
    if (m_searchText)
        m_searchText->OnNotify += MakeDelegate(this, &MainFrame::OnSearchTextNotify);
    else
        BindEvent(nullptr, &MainFrame::OnSearchButtonEvent);
}

void MainFrame::BindInputTipCloseButtons() {
    BindEvent(Find(m_root, "closeinvalidetips"), &MainFrame::OnInputTipCloseEvent);
    BindEvent(Find(m_root, "smallcloseinvalidetips"), &MainFrame::OnInputTipCloseEvent);
}

void MainFrame::BindSmallSearchBar() {
    BindEvent(m_smallSearchButton, &MainFrame::OnSearchButtonEvent);
    if (m_smallSearchText)
        m_smallSearchText->OnNotify += MakeDelegate(this, &MainFrame::OnSearchTextNotify);
    else
        BindEvent(nullptr, &MainFrame::OnSearchButtonEvent);
}

// ---- tabs ----

bool MainFrame::OnTabEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e) return false;
    // The handler is bound to the tabs, so the sender is the tab even when the mouse is over its
    // close button. The control under the mouse decides which of the two is meant.
    UIControl* hit = m_manager.FindControlAt(1, e->ptMouse.x, e->ptMouse.y);
    if (hit && hit->GetClass() == "closesearchresulttabbtn") {
        // Over the close button nothing but a click is acted on, and the tab beneath is not
        // selected.
        if (!IsClickOf(e)) return true;
        CloseSearchTab();
        return false;
    }
    UIControl* tab = e->sender;
    if (!tab) return true;
    if (IsClickOf(e)) {
        // The reset paints every tab, the selected one included, so the marking has to come after
        // it.
        ResetTabColors();
        MarkTabSelected(tab);
        SwitchTab(tab);
    }
    return false;
}

// Leaves m_searchRunning set even when it stops the search. OnSearchFinished clears it once the
// poll sees that the DAO has come to rest.
void MainFrame::CloseSearchTab() {
    SetVisible(m_searchPane, false);
    SetVisible(Find(m_root, "searchresulttabbtn"), false);
    if (UIControl* resourceTab = Find(m_root, "resourcetabbtn")) {
        ResetTabColors();
        MarkTabSelected(resourceTab);
        SwitchTab(resourceTab);
        // Timer 5 goes on polling until the newest request has ended.
        if (m_searchRunning) WispSearchDao::GetInstance()->StopAll();
        resourceTab->Show();
    }
    // SwitchTab has already shown this pane if the resource tab exists; this covers a layout
    // without that tab, so that the window is not left empty.
    SetVisible(m_resourcePane, true);
}

void MainFrame::ResetTabColors() {
    UIControl* group = Find(m_root, "tabgroup");
    if (!group) return;
    for (UIControl* tab : group->GetChildren()) tab->SetCss("background-color", "#c2d1e6");
    if (UIControl* close = group->FindByClass("closesearchresulttabbtn"))
        close->SetCss("background-image", "url(img/close_square_seclect.png) no-repeat;");
}

void MainFrame::MarkTabSelected(UIControl* tab) {
    if (!tab) return;
    tab->SetCss("background-color", "#ffffff");
    if (UIControl* close = tab->FindByClass("closesearchresulttabbtn"))
        close->SetCss("background-image", "url(img/close_square_seclect.png) no-repeat;");
}

void MainFrame::SwitchTab(UIControl* tab) {
    // All panes are hidden first, so at most one is visible afterwards. GetSearchLanguage,
    // StartSearch and ShowFirstResultPage rely on that when they ask which pane is shown. A null
    // tab or an unknown class leaves all three hidden.
    for (UIControl* pane : {m_downloadPane, m_resourcePane, m_searchPane}) SetVisible(pane, false);
    SetVisible(Find(m_root, "searchinputtips"), false);
    SetVisible(Find(m_root, "smallsearchinputtips"), false);
    if (!tab) return;
    const std::string& cls = tab->GetClass();
    if (cls == "downloadtabbtn") {
        if (!m_downloadPane) return;
        m_downloadPane->Show();
        SendFeatureStatistic("KeldoWisp_Show_MyDownloadTab");
    } else if (cls == "resourcetabbtn") {
        // The area for pushed items appears only when there are some.
        SetVisible(Find(m_root, "pushdata"), m_pushDataPresent);
        SetVisible(m_resourcePane, true);
        SendFeatureStatistic("KeldoWisp_Show_ResourceDiscoverTab");
    } else if (cls == "searchresulttabbtn") {
        SetVisible(m_searchPane, true);
        UIControl* field = Find(m_root, "searchresultfield");
        // The search tab has three states. A running search shows the wait page, a search without
        // result keeps the page already in the status area, and otherwise the result list is
        // shown. The running state is tested first, so a new search hides the outcome of the one
        // before.
        if (m_searchRunning) {
            SetVisible(field, false);
            if (UIControl* status = Find(m_root, "refeshsearchresult")) {
                status->SetInnerHtml(WispSearchDao::GetInstance()->BuildWaitHtml());
                status->Show();
            }
        } else if (m_searchWithoutResult) {
            // The status area keeps its error or no-result page.
            SetVisible(field, false);
        } else {
            SetVisible(field, true);
        }
        SendFeatureStatistic("KeldoWisp_Show_SearchResultTab");
    }
}

// When no tab has the class, the colours are still reset and SwitchTab gets null, which hides all
// the panes.
void MainFrame::SelectTabButton(const char* cls) {
    UIControl* tab = Find(m_root, cls);
    ResetTabColors();
    MarkTabSelected(tab);
    SwitchTab(tab);
}

void MainFrame::SwitchToDownloadTab() {
    SelectTabButton("downloadtabbtn");
}

void MainFrame::SwitchToResourceTab() {
    SelectTabButton("resourcetabbtn");
    SendFeatureStatistic("KeldoWisp_Show_ResourceDiscoverTab");
}

// ---- the search language ----

bool MainFrame::OnLanguageRadioEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    for (size_t i = 0; i < 3; ++i) {
        if (e->sender->GetClass() == kLanguageRadios[i]) {
            m_searchLanguage = kLanguageCodes[i];
            // This image is also the record of the choice: GetSearchLanguage finds the selected
            // radio by its background image, so a renamed picture has to be changed there too.
            e->sender->SetCss("background-image", "url(img/radio_selected.png)");
        } else if (UIControl* radio = Find(m_root, kLanguageRadios[i])) {
            radio->SetCss("background-image", "url(img/radio.png)");
        }
    }
    return false;
}

// Reads the language from the bar of the visible pane and also stores it in m_searchLanguage,
// where ShowSearchResultTab picks it up. With neither search pane visible the result is empty.
std::string MainFrame::GetSearchLanguage() {
    std::string language;
    if (Shown(m_searchPane)) {
        const StdString text = Find(m_root, "smallsearchbarlang") ? Find(m_root, "smallsearchbarlang")->GetText()
                                                                  : StdString();
        if (text == SearchText("search_keyword.language_chinese"))
            language = "zh";
        else if (text == SearchText("search_keyword.language_english"))
            language = "en";
        else
            language = "all";
    }
    if (Shown(m_resourcePane)) {
        language.clear();
        if (UIControl* radios = Find(m_root, "seachlanguage")) {
            for (UIControl* child : radios->GetChildren()) {
                // The style holds the bare path, without the "url(...)" that SetCss was given.
                if (!StrEqualsIgnoreCase(child->Style().backgroundImage, "img/radio_selected.png")) continue;
                const std::string& cls = child->GetClass();
                language = cls == "searchlangchineseradio" ? "zh" : cls == "searchlangenglishradio" ? "en" : "all";
            }
        }
    }
    m_searchLanguage = language;
    return language;
}

// ---- starting a search ----

bool MainFrame::OnSearchButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    SearchFrom(e->sender);
    return false;
}

bool MainFrame::OnSearchTextNotify(void* notify) {
    UINotify* n = NotifyOf(notify);
    if (IsReturnOf(n)) SearchFrom(n->sender);
    return false;
}

void MainFrame::SearchFrom(UIControl* sender) {
    // The order matters here: StartSearch reads m_keyword and the language of the pane still
    // visible, and it sets m_searchRunning, by which the tab switch then chooses the wait page. If
    // the search does not start, the user stays on the current pane.
    m_keyword = GetSearchKeyword(sender);
    if (StartSearch()) ShowSearchResultTab(sender);
}

// Takes the text of the bar the sender belongs to. An unknown or null sender gives an empty
// keyword, which StartSearch answers with the notice for empty input.
StdString MainFrame::GetSearchKeyword(UIControl* sender) {
    StdString keyword;
    const std::string cls = sender ? sender->GetClass() : std::string();
    if ((cls == "searchbtn" || cls == "searchtext") && m_searchText)
        keyword = m_searchText->GetText();
    else if ((cls == "smallsearchbarbtn" || cls == "smallsearchbartext") && m_smallSearchText)
        keyword = m_smallSearchText->GetText();
    keyword.Trim();
    return keyword;
}

// Login is checked first, then the keyword, and the DAO is reached only when both are in order.
// False means that no search was started and the tab must not be switched.
bool MainFrame::StartSearch() {
    if (m_loginName.IsEmpty()) {
        if (plat::WindowHandle vell = plat::FindWindow(kVellClassName, nullptr))
            plat::PostMessage(vell, WM_VELL_LOGIN, 0, 0);
        else
            ShowMessageBox(u"keldowisp.tab.search.search_login_tips.text", u"keldowisp.tab.search.search_login_tips",
                           plat::kMbOk | plat::kMbIconInformation);
        return false;
    }
    const std::string language = GetSearchLanguage();
    const StdString notice = CheckSearchKeyword(m_keyword);
    if (!notice.IsEmpty()) {
        const std::pair<const char*, const char*> tips[] = {{"invalideinputtipstext", "searchinputtips"},
                                                            {"smallinvalideinputtipstext", "smallsearchinputtips"}};
        UIControl* panes[] = {m_resourcePane, m_searchPane};
        for (size_t i = 0; i < 2; ++i) {
            // The notice goes to the bar of the visible pane alone, since the other bar cannot be
            // seen.
            if (!Shown(panes[i])) continue;
            if (UIControl* text = Find(m_root, tips[i].first)) text->SetText(notice);
            SetVisible(Find(m_root, tips[i].second), true);
        }
        return false;
    }
    m_searchRunning = true;
    m_searchWithoutResult = false;
    SubmitSearch(language, m_keyword);
    return true;
}

// An empty return value means the keyword is acceptable; otherwise it is the notice to show. The
// length is that of the text as passed, so the caller has to trim it first.
StdString MainFrame::CheckSearchKeyword(const StdString& keyword) {
    if (keyword.IsEmpty()) return SearchText("search_keyword.notice_empty");
    if (keyword.Length() < kMinKeywordLength) return SearchText("search_keyword.notice_tooshort");
    if (keyword.Length() > kMaxKeywordLength) return SearchText("search_keyword.notice_toolong");
    return StdString();
}

void MainFrame::SubmitSearch(const std::string& language, const StdString& keyword) {
    StdString trimmed = keyword;
    trimmed.Trim();
    // Nothing is submitted for a keyword of blanks, and no timer is started that would wait for a
    // search nobody began.
    if (trimmed.IsEmpty()) return;
    WispSearchDao::GetInstance()->SummitKeyword(trimmed, SysToWide(language));
    SetWindowTimer(kSearchPollTimer, kSearchPollMs);
}

void MainFrame::ShowSearchResultTab(UIControl* sender) {
    const std::string cls = sender ? sender->GetClass() : std::string();
    const bool largeBar = cls == "searchbtn" || cls == "searchtext";
    // Has to come before the tab switch below, which hides the resource pane. The keyword is
    // copied so that the small bar shows what was searched and can be used to refine it.
    if (largeBar && Shown(m_resourcePane)) {
        if (m_smallSearchText) m_smallSearchText->SetText(m_keyword);
        SetVisible(Find(m_root, "searchinputtips"), false);
    }
    if (UIControl* summary = Find(m_root, "searchresulttips")) {
        StdString shown = m_keyword;
        // A keyword of 44 characters is shown whole; from 45 on, the first 45 are shown, followed
        // by " ...". The search itself uses the full keyword.
        if (shown.Length() >= kSummaryKeywordLength) shown = shown.SubString(0, kSummaryKeywordLength) + u" ...";
        // Written anew for each search because ShowFirstResultPage replaces a "{0}" in this text
        // with the number of results, after which the placeholder is gone.
        summary->SetText(SearchText("result_tips") + u" - \"" + shown + u"\"");
    }
    if (cls == "smallsearchbarbtn" || cls == "smallsearchbartext")
        SetVisible(Find(m_root, "smallsearchinputtips"), false);
    if (!m_searchLanguage.empty()) {
        // The next search from the small bar reads its language from this control, so the choice
        // made with the large bar's radios is carried over here.
        if (UIControl* languages = Find(m_root, "smallsearchbarlang")) {
            const char* key = StrEqualsIgnoreCase(m_searchLanguage, "zh")   ? "search_keyword.language_chinese"
                              : StrEqualsIgnoreCase(m_searchLanguage, "en") ? "search_keyword.language_english"
                                                                            : "search_keyword.language_all";
            languages->SetText(SearchText(key));
        }
    }
    SetVisible(Find(m_root, "searchresulttabbtn"), true);
    SelectTabButton("searchresulttabbtn");
}

// ---- poll and outcome ----

bool MainFrame::OnSearchTimer(uint64_t id) {
    // The timers are turned into messages to this window, and HandleSearchMessage does the work.
    // Any other id returns false, which leaves it to the caller.
    if (id == kSearchPollTimer) {
        gui::SendMessage(m_hWnd, WISP_MSG_SEARCH_POLL, 0, 0);
        return true;
    }
    if (id == kAddTipTimer) {
        gui::SendMessage(m_hWnd, WISP_MSG_CLEAR_ADD_TIP, 0, 0);
        return true;
    }
    return false;
}

void MainFrame::OnSearchPoll() {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    // The workers change the search state, so it is read under the DAO's lock. The lock is
    // released at once because OnSearchFinished takes it again.
    dao->EnterLock();
    const bool searching = dao->IsSearching();
    dao->LeaveLock();
    if (searching) return;
    // Killed before the outcome is shown; a timer left running would find the search ended at
    // every tick and rebuild the result page each time.
    gui::KillTimer(m_hWnd, kSearchPollTimer);
    OnSearchFinished();
}

void MainFrame::OnSearchFinished() {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    SetVisible(Find(m_root, "searchresultfield"), false);
    // Success and count are read under one lock, so that both describe the same state of the
    // search.
    dao->EnterLock();
    const bool succeeded = dao->IsSucceeded();
    const int count = dao->GetResultCount();
    dao->LeaveLock();
    UIControl* status = Find(m_root, "refeshsearchresult");
    m_searchRunning = false;
    // Three outcomes are possible: a failed search shows the error page, results lead to the first
    // page, and a successful search with none shows the no-result page. The first and last set
    // m_searchWithoutResult, which tells SwitchTab to keep the result list hidden.
    if (!succeeded) {
        m_searchWithoutResult = true;
        if (status) {
            status->SetInnerHtml(dao->BuildErrorHtml());
            status->Show();
        }
    } else if (count > 0) {
        m_searchWithoutResult = false;
        ComputePageCount();
        ShowFirstResultPage();
    } else {
        m_searchWithoutResult = true;
        if (status) {
            status->SetInnerHtml(dao->BuildNoResultHtml(m_keyword));
            // The link is part of the markup just placed, so it can be found and bound only now.
            BindFeedbackLink();
            status->Show();
        }
    }
}

// Has to run before ShowFirstResultPage: the paging bar's markup, layout and bindings all depend
// on m_pageCount.
void MainFrame::ComputePageCount() {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    dao->EnterLock();
    const int count = dao->GetResultCount();
    dao->LeaveLock();
    m_pageCount = WispSearchDao::PageCount(count, kResultPageSize);
}

void MainFrame::ShowFirstResultPage() {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    m_currentPage = 1;
    SetVisible(Find(m_root, "searchresultfield"), false);
    const StdString page = m_pageCount == 0 ? StdString() : dao->GetDefaultFirstPageHtml(kResultPageSize);
    UIControl* status = Find(m_root, "refeshsearchresult");
    // An empty page is treated like a search without results, even if the count was above zero.
    if (page.IsEmpty()) {
        if (status) {
            status->SetInnerHtml(dao->BuildNoResultHtml(m_keyword));
            BindFeedbackLink();
            status->Show();
        }
        return;
    }
    SetVisible(status, false);
    // The bar's markup comes first because the layout, the highlight and the button looks below
    // act on the controls it creates.
    if (m_resultPage) m_resultPage->SetInnerHtml(dao->BuildPagingHtml(m_pageCount, 1));
    LayoutPagingBar();
    HighlightPageNumber(1);
    SetPagingButtonLook("previouspage", false);
    if (m_resultSorting) m_resultSorting->SetText(SearchText("search_result.sort_timedesc"));
    SetVisible(Find(m_root, "searchresultfield"), true);
    PlaceResultPage(page);
    if (m_resultSorting) m_resultSorting->OnNotify += MakeDelegate(this, &MainFrame::OnResultSortingNotify);
    // The link to more results is bound on the last page only, and a single page is the last one
    // too.
    if (m_pageCount == 1) {
        BindMoreResults();
    } else {
        // Does nothing here, as the current page is 1; the call keeps the same three steps as the
        // other places that bind the bar.
        BindPreviousPage();
        BindPageNumbers();
        BindNextPage();
    }
    if (UIControl* summary = Find(m_root, "searchresulttips")) {
        StdString text = summary->GetText();
        text.ReplaceAll(u"{0}", SysToWide(std::to_string(dao->GetResultCount())));
        summary->SetText(text);
    }
    // Only over its own tab: a search that ends while the user is on
    // another one leaves that pane alone.
    if (!Shown(m_downloadPane) && !Shown(m_resourcePane)) SetVisible(m_searchPane, true);
}

// Every new result page passes through here. The markup replaces the old controls, so scrolling
// back, binding and updating the buttons have to follow it, and pointers to earlier result
// controls are no longer valid.
void MainFrame::PlaceResultPage(const StdString& page) {
    if (!m_resultContent) return;
    m_resultContent->SetInnerHtml(page);
    m_resultContent->ResetScroll();
    BindResultItemNames();
    BindResultDownloadButtons();
    UpdateResultButtons();
}

bool MainFrame::OnResultSortingNotify(void* notify) {
    UINotify* n = NotifyOf(notify);
    // Other notifications of the sort box are ignored; only a changed text asks for a new order.
    if (!n || n->name != u"textchanged" || !n->sender) return false;
    const StdString page =
        WispSearchDao::GetInstance()->GetFirstPageHtml(kResultPageSize, SysText(n->sender->GetText()));
    // When no page comes back, the old list, page number and paging bar stay together unchanged.
    if (page.IsEmpty()) return false;
    PlaceResultPage(page);
    // Set before the bindings below, which read it to decide which paging buttons get a handler.
    // Sorting does not alter the number of results, so m_pageCount is kept.
    m_currentPage = 1;
    if (m_resultPage) m_resultPage->SetInnerHtml(WispSearchDao::GetInstance()->BuildPagingHtml(m_pageCount, 1));
    LayoutPagingBar();
    HighlightPageNumber(1);
    SetPagingButtonLook("previouspage", false);
    if (m_pageCount == 1) {
        BindMoreResults();
    } else {
        SetPagingButtonLook("nextpage", true);
        BindPreviousPage();
        BindPageNumbers();
        BindNextPage();
    }
    return false;
}

// ---- paging ----

void MainFrame::BindPageNumbers() {
    if (m_pageCount == 1 || !m_resultPage) return;
    for (UIControl* child : m_resultPage->GetChildren())
        if (child->GetClass() == "pagenumber") BindEvent(child, &MainFrame::OnPageNumberEvent);
}

void MainFrame::BindPreviousPage() {
    // Page 1 gets no handler, and that keeps the decrement in OnPreviousPageEvent from going below
    // 1, since it has no test of its own.
    if (m_pageCount > 1 && m_currentPage != 1) BindEvent(Find(m_resultPage, "previouspage"), &MainFrame::OnPreviousPageEvent);
}

void MainFrame::BindNextPage() {
    // The last page gets no handler, so the increment in OnNextPageEvent cannot pass the page
    // count.
    if (m_currentPage != m_pageCount) BindEvent(Find(m_resultPage, "nextpage"), &MainFrame::OnNextPageEvent);
}

bool MainFrame::OnPageNumberEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    const std::string text = SysText(e->sender->GetText());
    // The paging bar is rebuilt below: the sender goes with it.
    if (!text.empty()) {
        // The number is taken from the button's text, so "7" leads to page 7. A text without
        // digits leads to page 1.
        m_currentPage = FirstNumber(text, 1);
        RefreshResultPage();
    }
    HighlightPageNumber(m_currentPage);
    SendFeatureStatistic("KeldoWisp_Switch_Paging");
    return false;
}

bool MainFrame::OnPreviousPageEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    --m_currentPage;
    RefreshResultPage();
    HighlightPageNumber(m_currentPage);
    SendFeatureStatistic("KeldoWisp_Switch_PagingPrevious");
    return false;
}

bool MainFrame::OnNextPageEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    ++m_currentPage;
    RefreshResultPage();
    HighlightPageNumber(m_currentPage);
    SendFeatureStatistic("KeldoWisp_Switch_PagingNext");
    return false;
}

// The caller sets m_currentPage first and highlights the number afterwards, because the bar is
// built anew in here.
void MainFrame::RefreshResultPage() {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    PlaceResultPage(dao->GetResultPageHtml(m_currentPage, kResultPageSize));
    if (m_resultPage) m_resultPage->SetInnerHtml(dao->BuildPagingHtml(m_pageCount, m_currentPage));
    // SendMessage returns only after HandleSearchMessage has bound the new bar's controls, so the
    // handlers are in place before the looks are set.
    gui::SendMessage(m_hWnd, WISP_MSG_REBIND_PAGING, 0, 0);
    SetPagingButtonLook("previouspage", m_currentPage != 1);
    if (m_currentPage == m_pageCount) {
        BindMoreResults();
        SetPagingButtonLook("nextpage", false);
    } else {
        SetPagingButtonLook("nextpage", true);
    }
}

// Clears every number before marking one, so exactly the current page is highlighted and disabled.
// A page outside 1 to m_pageCount changes nothing.
void MainFrame::HighlightPageNumber(int page) {
    if (page < 1 || page > m_pageCount || !m_resultPage) return;
    for (UIControl* child : m_resultPage->GetChildren()) {
        if (child->GetClass() != "pagenumber") continue;
        child->RemoveAttribute("disabled");
        child->SetCss("background-color", "#ffffff");
    }
    if (UIControl* current = FindPageNumber(page)) {
        current->SetCss("background-color", "#ccd7e2");
        current->SetAttribute("disabled", "disabled", true);
    }
}

UIControl* MainFrame::FindPageNumber(int page) {
    UIControl* found = nullptr;
    if (!m_resultPage) return nullptr;
    // A button without a number counts as 0, which matches no page because pages start at 1. If
    // two buttons show the same number, the last one is returned.
    for (UIControl* child : m_resultPage->GetChildren())
        if (child->GetClass() == "pagenumber" && FirstNumber(SysText(child->GetText()), 0) == page) found = child;
    return found;
}

void MainFrame::LayoutPagingBar() {
    if (m_pageCount <= 1 || !m_resultPage) return;
    int width = 510, left = 146;
    // Up to six pages the bar is fitted and centred: 3 pages give 3 * 45 + 217 = 352 px and a
    // margin of (803 - 352) / 2 = 225 px. Beyond six the fixed 510 px is used, with 146 px as its
    // centred margin.
    if (m_pageCount <= 6) {
        width = m_pageCount * kPageNumberWidth + kPagingFixedWidth;
        left = (kResultListWidth - width) / 2;
    }
    m_resultPage->SetCss("width", std::to_string(width) + "px");
    m_resultPage->SetCss("margin-left", std::to_string(left) + "px");
}

void MainFrame::SetPagingButtonLook(const char* cls, bool enabled) {
    UIControl* button = Find(m_resultPage, cls);
    if (!button) return;
    if (enabled) {
        button->RemoveAttribute("disabled");
        button->SetCss("background-color", "#ffffff");
    } else {
        button->SetCss("color", "#97aad0");
        button->SetCss("background-color", "#f4f4f4");
        button->SetAttribute("disabled", "disabled", true);
    }
}

// ---- links ----

void MainFrame::BindMoreResults() {
    // The link is looked for in the result list and not in the paging bar, so the page has to be
    // placed before this is called.
    BindEvent(Find(m_resultContent, "moresearchresulttext"), &MainFrame::OnMoreResultsEvent);
}

void MainFrame::BindFeedbackLink() {
    BindEvent(Find(m_root, "feedbackjumpurl"), &MainFrame::OnFeedbackLinkEvent);
}

bool MainFrame::OnMoreResultsEvent(void* event) {
    return OpenLinkOnClick(static_cast<UIEvent*>(event), "jumpurl");
}

bool MainFrame::OnFeedbackLinkEvent(void* event) {
    return OpenLinkOnClick(static_cast<UIEvent*>(event), "feedbackurl");
}

bool MainFrame::OnInputTipCloseEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    // Both close buttons share this handler, and the sender's class tells which bar's notice to
    // hide.
    if (e->sender->GetClass() == "closeinvalidetips") SetVisible(Find(m_root, "searchinputtips"), false);
    if (e->sender->GetClass() == "smallcloseinvalidetips") SetVisible(Find(m_root, "smallsearchinputtips"), false);
    return false;
}

// ---- messages ----

void MainFrame::SendTaskUrlMessage(uint32_t message, const std::string& url) {
    // SendMessage returns only when the message has been handled, so the pointer into the caller's
    // string stays valid throughout. The earlier pointer is saved and restored because a handler
    // may send another such message before the first one returns.
    const char* previous = m_urlInFlight;
    m_urlInFlight = url.c_str();
    gui::SendMessage(m_hWnd, message, reinterpret_cast<uintptr_t>(m_urlInFlight), 0);
    m_urlInFlight = previous;
}

bool MainFrame::HandleSearchMessage(uint32_t message, uint64_t wParam) {
    // A URL is read only while this window itself sends it.
    auto url = [&]() -> const char* {
        return m_urlInFlight && reinterpret_cast<uintptr_t>(m_urlInFlight) == wParam ? m_urlInFlight : nullptr;
    };
    switch (message) {
        case WISP_MSG_TASK_URL_ADDED:
            // Without a matching URL nothing is updated, but the message still counts as handled.
            // The same holds for the removal message below.
            if (const char* u = url()) OnTaskUrlAdded(u);
            return true;
        case WISP_MSG_REBIND_PAGING:
            BindPreviousPage();
            BindPageNumbers();
            BindNextPage();
            return true;
        case WISP_MSG_CLEAR_ADD_TIP: ClearAddTaskTip(); return true;
        case WISP_MSG_SEARCH_POLL: OnSearchPoll(); return true;
        case WISP_MSG_SHOW_RESOURCE_TAB:
            BringToFront();
            SwitchToResourceTab();
            return true;
        case WISP_MSG_TASK_URL_REMOVED:
            if (const char* u = url()) OnTaskUrlRemoved(u);
            return true;
        default: return false;
    }
}
