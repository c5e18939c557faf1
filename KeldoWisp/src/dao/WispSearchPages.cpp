// The result pages of the search pane, built from the result model.
// Texts of the online reply are escaped for their place (content or
// attribute) so that a reply can add no element, attribute or link.
#include <tinyxml.h>

#include <algorithm>

#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

namespace {

StdString PageText(const char* keySuffix) {
    return GlobalResource::GetInstance()->GetText(SysToWide(keySuffix));
}

// Escapes markup characters and quotes alike, so the result fits both as element content and as an
// attribute value. TinyXML works on narrow strings, hence the way through system text and back.
StdString XmlEncoded(const StdString& text) {
    std::string out;
    TiXmlBase::EncodeString(SysText(text), &out);
    return SysToWide(out);
}

StdString ServerRoot() {
    GlobalResource* res = GlobalResource::GetInstance();
    // There is no slash at the end; the callers append a path that starts with one.
    StdString root = u"http://";
    root.Append(res->GetServerHost()).Append(u":").Append(SysToWide(std::to_string(res->GetServerPort())));
    return root;
}

StdString DateSortText(const StdString& date) {
    StdString text = date;
    // A date without a clock time counts as midnight, so "2012-05-06" and "2012-05-06 00:00:00"
    // compare as equal. An empty date becomes " 00:00:00" and sorts before those that begin with a
    // digit.
    if (text.Find(u' ') < 0) text.Append(u" 00:00:00");
    return text;
}

StdString UpperName(const StdString& name) {
    StdString text = name;
    text.ToUpper();
    return text;
}

// Gives the attribute with its leading blank and quotes but escapes nothing; the value must come
// in ready for an attribute.
StdString Attr(const char* name, const StdString& value) {
    StdString text = SysToWide(std::string(" ") + name + "=\"");
    text.Append(value).Append(u"\"");
    return text;
}

}  // namespace

int WispSearchDao::PageCount(int resultCount, int pageSize) {
    if (resultCount <= 0 || pageSize < 1) return 0;
    if (pageSize == 1) return resultCount;
    // For example, 25 results at page size 10 give 25 / 10 + 1 = 3 pages, the last with five
    // items.
    return resultCount / pageSize + 1;
}

std::string WispSearchDao::FileTypeKey(const StdString& fileType) {
    static const std::pair<const char16_t*, const char*> kKeys[] = {
        {u"FT-txt", "txt"}, {u"FT-word", "doc"}, {u"FT-kpg", "kpg"}, {u"FT-htm", "html"},
        {u"FT-pdf", "pdf"}, {u"FT-xls", "xls"},  {u"FT-ppt", "ppt"}};
    // The type is compared without regard to case; an unknown or empty one falls through to "zip".
    // BuildItemHtml picks the icon by this key.
    for (const auto& key : kKeys)
        if (fileType.EqualsIgnoreCase(key.first)) return key.second;
    return "zip";
}

StdString WispSearchDao::DisplayName(const SearchResultItem& item) {
    StdString name = XmlEncoded(item.name);
    // The suffix is cut after the escaping, which works because ".kpg" holds nothing that gets
    // escaped: "a&b.kpg" becomes "a&amp;b.kpg" and then "a&amp;b". Callers must not escape the
    // returned name again.
    if (name.EndsWithIgnoreCase(u".kpg")) name = name.SubString(0, name.Length() - 4);
    // The language is shown only together with a version; without one the name stands alone.
    if (!item.productVersion.IsEmpty()) {
        StdString language;
        if (item.language.EqualsIgnoreCase(u"zh"))
            language = PageText("keldowisp.tab.search.search_keyword.language_chinese");
        else if (item.language.EqualsIgnoreCase(u"en"))
            language = PageText("keldowisp.tab.search.search_keyword.language_english");
        name.Append(u" (")
            .Append(PageText("keldowisp.tab.search.search_result.item.version"))
            .Append(u" ")
            .Append(XmlEncoded(item.productVersion))
            .Append(u", ")
            .Append(language)
            .Append(u")");
    }
    return name;
}

StdString WispSearchDao::OnlineAddress(const SearchResultItem& item) {
    StdString address = ServerRoot();
    // The view address travels as a parameter inside another address and gets two rounds of
    // UrlEncode. The plain "&" written here is escaped by XmlEncoded below, so the result is ready
    // for an attribute.
    address.Append(u"/loginSupport.cgi?action=AutoLogin&url=").Append(UrlEncode(UrlEncode(item.viewUrl)));
    return XmlEncoded(address);
}

void WispSearchDao::SortResults(const std::string& sortKey) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_results.empty()) return;
    // The sort key is the label the user sees, in the current language, and not an option value
    // such as "time_asc". It is compared with the text of each of the four labels.
    auto is = [&](const char* key) {
        return sortKey == SysText(PageText((std::string("keldowisp.tab.search.search_result.") + key).c_str()));
    };
    // Dates are compared as text, which gives the order in time only because they are written year
    // first with fixed widths.
    auto byDate = [](const SearchResultItem& a, const SearchResultItem& b) {
        return DateSortText(a.date).Str() < DateSortText(b.date).Str();
    };
    auto byName = [](const SearchResultItem& a, const SearchResultItem& b) {
        return UpperName(a.name).Str() < UpperName(b.name).Str();
    };
    // The list itself is reordered, so later pages that ask for no sorting follow the same order.
    if (is("sort_timeasc"))
        std::stable_sort(m_results.begin(), m_results.end(), byDate);
    else if (is("sort_timedesc"))
        std::stable_sort(m_results.begin(), m_results.end(),
                         [&](const SearchResultItem& a, const SearchResultItem& b) { return byDate(b, a); });
    else if (is("sort_nameasc"))
        std::stable_sort(m_results.begin(), m_results.end(), byName);
    else if (is("sort_namedesc"))
        std::stable_sort(m_results.begin(), m_results.end(),
                         [&](const SearchResultItem& a, const SearchResultItem& b) { return byName(b, a); });
}

StdString WispSearchDao::GetDefaultFirstPageHtml(int pageSize) {
    return GetPageHtml(1, pageSize, SysText(PageText("keldowisp.tab.search.search_result.sort_timedesc")));
}

StdString WispSearchDao::GetFirstPageHtml(int pageSize, const std::string& sortKey) {
    return GetPageHtml(1, pageSize, sortKey);
}

StdString WispSearchDao::GetResultPageHtml(int page, int pageSize) {
    // The empty key means no sorting, so turning pages keeps the order chosen last.
    return GetPageHtml(page, pageSize, std::string());
}

StdString WispSearchDao::GetPageHtml(int page, int pageSize, const std::string& sortKey) {
    // Held for the whole page, so that the sort, the count and the items read belong to the same
    // list. SortResults and BuildMoreResultsHtml take the lock again, which needs it to be
    // re-entrant.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (page < 1 || pageSize < 1 || m_results.empty()) return StdString();
    if (!sortKey.empty()) SortResults(sortKey);
    const int count = static_cast<int>(m_results.size());
    const int pages = PageCount(count, pageSize);
    // A page beyond the last ends beyond the results: no item, no block.
    const int end = page == pages ? count : page * pageSize;
    // With 25 results at page size 10, page 2 covers the indexes 10 to 19 and page 3 covers 20 to
    // 24, since the last page ends at the count and not at 30.
    const int begin = page > 1 ? (page - 1) * pageSize : 0;
    StdString html;
    for (int i = begin; i < std::min(end, count); ++i) html.Append(BuildItemHtml(m_results[static_cast<size_t>(i)]));
    // Only the page that reaches the last result gets the link to more results.
    if (end == count) html.Append(BuildMoreResultsHtml());
    return html;
}

StdString WispSearchDao::BuildItemHtml(const SearchResultItem& item) {
    // The name and the online address come back escaped and are used as they are; the texts taken
    // straight from the item are escaped below, each for its place.
    const StdString name = DisplayName(item);
    const StdString online = OnlineAddress(item);
    const StdString icon = SysToWide(GetFileIconKey("", FileTypeKey(item.fileType)));
    StdString html = u"<div class=\"resultitem\">\n\t<img class=\"leftpictue\"";
    html.Append(Attr("src", icon)).Append(Attr("itemtype", EscapeHtmlAttribute(item.fileType))).Append(u"></img>\n");
    html.Append(u"\t<div class=\"iteminfo\">\n\t\t<div class=\"itemname\"");
    html.Append(Attr("title", name)).Append(Attr("onlineurl", online)).Append(u">").Append(name).Append(u"</div>\n");
    html.Append(u"\t\t<div class=\"itemadditioninfo\">\n");
    const bool hasDescription = !item.description.IsEmpty();
    if (hasDescription) {
        // The tooltip is put together from plain text and escaped once as a whole, when it becomes
        // the attribute.
        StdString title = item.description;
        if (!item.productVersion.IsEmpty())
            title.Append(u" ")
                .Append(PageText("keldowisp.tab.search.search_result.item.version"))
                .Append(u" ")
                .Append(item.productVersion);
        html.Append(u"            <div class=\"itemdesc\"").Append(Attr("title", EscapeHtmlAttribute(title)));
        html.Append(u">").Append(HtmlEscapeLtGtAmp(item.description)).Append(u"</div>\n");
    }
    // The update date is decoded twice, the publishing date that stands in for it once. The
    // escaping follows the decoding; the other way round, a decoded "<" would reach the markup.
    StdString dateTitle = PageText("keldowisp.tab.search.search_result.item.lastupdate");
    dateTitle.Append(u" ").Append(item.updateDate.IsEmpty() ? UrlDecode(item.date)
                                                            : UrlDecode(UrlDecode(item.updateDate)));
    StdString dateText = PageText("keldowisp.tab.search.search_result.item.publishday");
    dateText.Append(u" ").Append(item.date);
    html.Append(u"\t\t\t <div class=\"itempubdate\"").Append(Attr("title", EscapeHtmlAttribute(dateTitle)));
    // The date is indented only when a description stands before it.
    html.Append(Attr("style", hasDescription ? u"margin-left:30px;" : u"margin-left:0px;"));
    html.Append(u">").Append(HtmlEscapeLtGtAmp(dateText)).Append(u"</div>\n");
    html.Append(u"\t\t</div>\n\t</div>\n\t<div class=\"itemdownload\">\n");
    // Built once, because both buttons below carry the same data about the item.
    StdString attributes = Attr("iskpg", item.package ? u"true" : u"false");
    attributes.Append(Attr("fileext", icon))
        .Append(Attr("kpgname", name))
        .Append(Attr("kpginzip", XmlEncoded(item.pathInArchive)))
        .Append(Attr("displayname", name))
        .Append(Attr("onlineurl", online))
        .Append(Attr("downloadurl", item.downloadUrl));
    // The download address among these attributes was escaped when the reply was read; another
    // pass would turn "&amp;" into "&amp;amp;".
    html.Append(u"\t\t<div class=\"itemredownloadbtn\"").Append(attributes).Append(u">");
    html.Append(PageText("keldowisp.menu.redownlaod")).Append(u"</div>\n");
    html.Append(u"\t\t<div class=\"itemdownloadbtn\"").Append(attributes).Append(u">");
    html.Append(PageText("keldowisp.add.task.download.btn")).Append(u"</div>\n");
    html.Append(u"\t</div>\n</div>\n");
    return html;
}

StdString WispSearchDao::BuildMoreResultsHtml() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    StdString target = PageText("keldowisp.tab.search.search_result.jumpurl");
    // Language and keyword come from the current request, the same one the results belong to. The
    // keyword is added as typed; the two rounds of UrlEncode below encode it together with the
    // rest of the target.
    target.Append(u"&amp;resLang=").Append(m_current.language).Append(u"&amp;searchString=").Append(m_current.keyword);
    StdString jump = ServerRoot();
    // Here the address is written with "&amp;" by hand, because it goes into the attribute without
    // passing through XmlEncoded.
    jump.Append(u"/loginSupport.cgi?desktime=700&amp;action=AutoLogin&amp;url=").Append(UrlEncode(UrlEncode(target)));
    const bool zh = GlobalResource::GetInstance()->GetUserForumLanguage() == "zh_cn";
    StdString html = u"<div class=\"moresearchresult\"";
    html.Append(Attr("style", zh ? u"margin-left:300px;" : u"margin-left:200px;")).Append(u">\n");
    html.Append(u"    <div class=\"moresearchresulttext\"").Append(Attr("jumpurl", jump)).Append(u">");
    html.Append(PageText("keldowisp.tab.search.search_result.more")).Append(u"</div>\n</div>\n");
    return html;
}

StdString WispSearchDao::BuildPagingHtml(int pageCount, int page) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const int n = pageCount, p = page;
    // A single page needs no paging bar, and a page number outside 1 to the page count gives none
    // either.
    if (n < 1 || p < 1 || n < p || n == 1) return StdString();
    // 0 stands for the dots.
    std::vector<int> numbers;
    auto range = [&](int from, int to) {
        for (int i = from; i <= to; ++i) numbers.push_back(i);
    };
    // Up to six pages are all shown. Longer bars show the first and the last page, with a run of
    // numbers around the current one and dots for each gap.
    if (n <= 6) {
        range(1, n);
    } else if (p == n) {
        // On the last page the final five are shown: for page 10 of 10 that is 1 ... 6 7 8 9 10.
        numbers = {1, 0};
        range(n - 4, n);
    } else if (p < 5) {
        // Near the start: page 3 of 10 gives 1 2 3 4 5 ... 10.
        range(1, 5);
        numbers.insert(numbers.end(), {0, n});
    } else if (p == 5 && n == 7) {
        // With seven pages the usual window of 4 5 6 would leave dots standing for no page before
        // 7, so the run goes through to the end: 1 ... 3 4 5 6 7.
        numbers = {1, 0};
        range(3, 7);
    } else if (p == 5) {
        // At least eight pages here, since fewer were handled above: page 5 of 10 gives 1 ... 4 5
        // 6 ... 10.
        numbers = {1, 0, 4, 5, 6, 0, n};
    } else if (p + 3 < n) {
        // In the middle, one neighbour on each side: page 6 of 10 gives 1 ... 5 6 7 ... 10.
        numbers = {1, 0, p - 1, p, p + 1, 0, n};
    } else {
        // Within three pages of the end the final five are shown again: page 7 of 10 gives 1 ... 6
        // 7 8 9 10.
        numbers = {1, 0};
        range(n - 4, n);
    }
    StdString html = u"<div class=\"previouspage\">";
    html.Append(PageText("keldowisp.tab.search.search_result.page.previous")).Append(u"</div>\n");
    // The dots can use 0 because page numbers start at 1. The current page gets the same markup as
    // the others.
    for (int number : numbers) {
        if (number == 0)
            html.Append(u"<div class=\"dotpage\">...</div>\n");
        else
            html.Append(u"<div class=\"pagenumber\">").Append(SysToWide(std::to_string(number))).Append(u"</div>\n");
    }
    html.Append(u"<div class=\"nextpage\">");
    html.Append(PageText("keldowisp.tab.search.search_result.page.next")).Append(u"</div>\n");
    return html;
}

StdString WispSearchDao::BuildSortOptionsHtml() {
    StdString html;
    for (const char* option : {"time_asc", "time_desc", "name_asc", "name_desc"}) {
        std::string key = option;
        // The option value keeps its underscore while the text key has none: "time_asc" looks up
        // "sort_timeasc", the same label SortResults compares with.
        key.erase(key.find('_'), 1);
        html.Append(u"\t<option value=\"").Append(SysToWide(option)).Append(u"\">");
        html.Append(PageText(("keldowisp.tab.search.search_result.sort_" + key).c_str())).Append(u"</option>\n");
    }
    return html;
}

StdString WispSearchDao::BuildLanguageOptionsHtml() {
    // Each pair is the value of the option and the end of the key for its label.
    static const std::pair<const char*, const char*> kOptions[] = {
        {"all_lang", "language_all"}, {"zh_cn", "language_chinese"}, {"en_us", "language_english"}};
    StdString html;
    for (const auto& option : kOptions) {
        html.Append(u"\t<option value=\"").Append(SysToWide(option.first)).Append(u"\">");
        html.Append(PageText((std::string("keldowisp.tab.search.search_keyword.") + option.second).c_str()));
        html.Append(u"</option>\n");
    }
    return html;
}

namespace {

// The wait and the error message share one layout and differ in the picture, the width of the text
// and the text itself.
StdString MessagePane(bool wait) {
    StdString html = u"<div class=\"refreshingdata\" style=\"margin-left:255px;margin-top:260px\">\n";
    html.Append(
        u"    <div class=\"waitting\" style=\"float:left;margin-left:5px;margin-top:10px;width:40px;height:40px;");
    html.Append(wait ? u"background:url(img/waiting.gif) no-repeat;" : u"background:url(img/error.png) no-repeat;");
    html.Append(u"\"></div>\n    <div class=\"waittingtext\" style=\"float:left;margin-left:5px;margin-top:22px;");
    html.Append(wait ? u"width:240px;" : u"width:260px;").Append(u"height:20px;font-size:13px;\">");
    html.Append(PageText(wait ? "keldowisp.tab.search.search_wait.text" : "keldowisp.tab.search.search_error.text"));
    html.Append(u"</div>\n</div>\n");
    return html;
}

}  // namespace

StdString WispSearchDao::BuildWaitHtml() {
    return MessagePane(true);
}

StdString WispSearchDao::BuildErrorHtml() {
    return MessagePane(false);
}

StdString WispSearchDao::BuildNoResultHtml(const StdString& keyword) {
    StdString feedback = ServerRoot();
    // Attr does not escape, so the address already carries "&amp;", as in BuildMoreResultsHtml.
    feedback.Append(u"/loginSupport.cgi?desktime=700&amp;action=AutoLogin&amp;url=")
        .Append(UrlEncode(UrlEncode(PageText("keldowisp.userforum.menu.link"))));
    StdString html =
        u"<div class=\"refreshingdata\" style=\"margin-left:185px;margin-top:200px;width:450px;\">\n"
        u"    <div style=\"width:450px;\"><span style=\"font-size:13px;\">";
    // The keyword is the one piece handed in by the caller, so it is escaped as content: a typed
    // "<" shows as a character and opens no element. The resource texts around it go in unchanged.
    html.Append(PageText("keldowisp.tab.search.search_noresult.text1"))
        .Append(u" </span><span class=\"wispsearchkeyword2\" style=\"font-size:13px;color:#dd4b39;\">")
        .Append(HtmlEscapeLtGtAmp(keyword))
        .Append(u"</span><span style=\"font-size:13px;\"> ")
        .Append(PageText("keldowisp.tab.search.search_noresult.text2"))
        .Append(
            u"</span></div>\n    <div style=\"margin-top:5px;\"><div "
            u"style=\"width:450px;height:20px;line-height:15px;margin-top:5px;\">")
        .Append(PageText("keldowisp.tab.search.search_noresult.text3"))
        .Append(u"</div></div>\n    <div><span style=\"max-width:330px;height:20px;line-height:15px;\">")
        .Append(PageText("keldowisp.tab.search.search_noresult.text4"))
        .Append(
            u"</span><span class=\"feedbackjumpurl\" style=\"float:left;max-width:120px;height:20px;line-height:"
            u"15px;font-weight:bold;color:#0294c7;cursor:pointer;\"")
        .Append(Attr("feedbackurl", feedback))
        .Append(u">")
        .Append(PageText("keldowisp.tab.search.search_noresult.text5"))
        .Append(u"</span></div>\n</div>\n");
    return html;
}
