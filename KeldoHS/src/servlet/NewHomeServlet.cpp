/*
 * Renders the new page set's home page as one HTML document. DoGet picks the open tab, collects
 * markup in one UTF-16 text and hands it to the response, while menus and tables from other
 * classes are written to the response directly; collected text must be flushed before those
 * writes, or parts of the page change places. Menu entries and tab bodies follow the same tab
 * number, and a tab that is not open stays hidden and without its list. The notice switch and the
 * last page's size are shared by all requests; the over-size answer and the permission to reset
 * restore flags sit in the servlet object.
 */
#include "servlet/NewHomeServlet.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ameliorate/dao/AmeliorateManage.h"
#include "comparelibrary/service/CmpLibraryService.h"
#include "extend/dao/OpenAdDao.h"
#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "icloud/dao/RestoreLibsConfig.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "note/dao/NoteDao.h"
#include "servlet/PageRender.h"
#include "servlet/common/HomePageRequest.h"
#include "servlet/common/LibTableRender.h"
#include "servlet/new/NewResultWriters.h"
#include "upgrade/dto/DownloadState.h"
#include "utils/DeskTime.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NewHomeServlet)

std::atomic<bool> NewHomeServlet::s_bShowTips{true};
// Length in UTF-16 units of the last full page, used as the reserve for the next one. The start
// value is 65,536 and DoGet adds 16,384, so the first page reserves 81,920 units. It is a hint
// only: when pages are rendered at the same time the last store wins, and a poor value costs
// memory or a reallocation but no text.
std::atomic<size_t> NewHomeServlet::s_nLastPageUnits{64 * 1024};

namespace {

// DoGet records this number at its very start, so a request that just turns the notice off and
// gets no page is recorded as well.
constexpr int kNewHomeFeature = 862;
const char16_t kImgTransparent[] = u"css/images/transparent.gif";
const char16_t kNewImgTransparent[] = u"css/new/images/transparent.gif";
// The end of a library tab: its table and its container.
const char16_t kTabEnd[] = u"</table>\n</div>\n";

using Text16 = std::u16string;

// The text goes between tags as it stands, so markup in a bundle text takes effect. Inside an
// attribute use A instead.
Text16 T(const char* key) {
    return GetBundleText(key).Str();
}
// A bundle text as an attribute's value.
Text16 A(const char* key) {
    // Without the escape a quote in a translated text would end the attribute early.
    return EscapeHtmlAttribute(GetBundleText(key)).Str();
}

// One "var" line of the head's script block: bundle texts and request
// values go through the script escape, so each stays inside its quotes.
void Var(Text16& o, const char16_t* name, const StdString& value, bool doubleQuoted = false) {
    AppendScriptVar(o, name, value.Str(), doubleQuoted ? u'"' : u'\'');
}
void KeyVar(Text16& o, const char16_t* name, const char* key, bool doubleQuoted = false) {
    Var(o, name, GetBundleText(key), doubleQuoted);
}

// A script variable and the bundle key of its text. The two pointers differ in character width, so
// a pair written in the wrong order does not compile.
struct NamedKey {
    const char16_t* name;
    const char* key;
};
void KeyVars(Text16& o, std::initializer_list<NamedKey> vars, bool doubleQuoted) {
    for (const NamedKey& v : vars) KeyVar(o, v.name, v.key, doubleQuoted);
}

// Puts the stamp behind the address, so "js/sort.js" with stamp "X" becomes "js/sort.js?time=X". A
// new stamp makes a new address, and the browser then fetches the file again and does not take its
// cached copy. Nothing is escaped here: the bundle's version text has to arrive already escaped
// for an attribute.
Text16 Stamped(const char16_t* address, const StdString& stamp) {
    return Text16(address) + u"?time=" + stamp.Str();
}
void Sheet(Text16& o, const Text16& href, bool selfClosing = true) {
    o += u"<link rel=\"stylesheet\" type=\"text/css\" href=\"" + href + (selfClosing ? u"\" />\n" : u"\">\n");
}
// The charset attribute tells the browser how to decode a script whose reply names no charset
// itself. The address goes into the attribute unchanged.
void Script(Text16& o, const Text16& src, bool utf8 = false) {
    o += u"<script type=\"text/javascript\" src=\"" + src + (utf8 ? u"\" charset=\"utf-8\"" : u"\"") +
         u"></script>\n";
}

// One operation of a library tab's bar: handler, title key (none: no
// title), icon class, text key.
struct Operation {
    // The handler is placed unescaped inside a double-quoted onclick attribute, so it must not
    // contain a double quote. Calls with single-quoted arguments are fine.
    const char16_t* handler;
    const char* titleKey;
    const char16_t* icon;
    const char* textKey;
};
void WriteOperation(Text16& o, const Operation& op) {
    o += u"<span class=\"kpg_cursor_hand\" onclick=\"";
    o += op.handler;
    o += u"\"";
    // A null title key leaves the whole attribute out, and A is not called with it. The upload and
    // delete operations of the other documents tab use this.
    if (op.titleKey) o += u" title=\"" + A(op.titleKey) + u"\"";
    o += u">\n<img src=\"";
    o += kNewImgTransparent;
    o += u"\" class=\"icon_kpg kpg_vAlignMid ";
    o += op.icon;
    o += u"\" /><span class=\"kpg_span_txt_ML3R10\">" + T(op.textKey) + u"</span>\n</span>\n";
}

// The search form of a list: ids, handlers and the hidden inputs of every
// list search.
struct ListSearch {
    // Almost all members are pointers of the same type and the callers fill them by position, so
    // two swapped entries compile without a warning and show up only as a form that misbehaves in
    // the browser. Add new members at the end, or check each caller.
    const char16_t* formId;
    const char16_t* inputId;
    const char16_t* inputClass;
    const char16_t* focus;
    const char16_t* blur;
    const char16_t* submitId;
    const char16_t* listId;
    const char16_t* listClass;
    const char16_t* listHandler;
    const char16_t* boxClass;
};
void WriteListSearchForm(Text16& o, const ListSearch& s) {
    o += u"<form id=\"";
    o += s.formId;
    o += u"\" name=\"";
    o += s.formId;
    // The "return" in onsubmit matters: when newCheckQuery gives false the browser drops the post.
    // The script receives the form and the input element, which it finds by the same inputId that
    // is written on the text field below, so both always agree.
    o += u"\" method=\"post\" onsubmit=\"return newCheckQuery(this,document.getElementById('";
    o += s.inputId;
    // These hidden inputs carry the query. The visible text field further down has an id but no
    // name, and a browser does not submit a field without a name, so the typed words reach the
    // server only if a script copies them into one of these.
    o += u"'));\" style=\"vertical-align: bottom;\">\n"
         u"<input type=\"hidden\" name=\"lib\" value=\"\" />\n"
         u"<input type=\"hidden\" name=\"v\" value=\"productSearch\" />\n"
         u"<input type=\"hidden\" name=\"iq\" />\n"
         u"<input type=\"hidden\" name=\"userInput\" />\n"
         u"<div class=\"";
    o += s.boxClass;
    o += u"\">\n<input type=\"text\" class=\"";
    o += s.inputClass;
    o += u"\" id=\"";
    o += s.inputId;
    o += u"\" autocomplete=\"off\" onfocus=\"";
    o += s.focus;
    o += u"\" onblur=\"";
    o += s.blur;
    o += u"\" value=\"\" title=\"" + A("msgph.search.key.input") + u"\" />\n<input type=\"submit\" id=\"";
    o += s.submitId;
    o += u"\" value=\"\" />\n<ul id=\"";
    o += s.listId;
    o += u"\" class=\"";
    o += s.listClass;
    o += u"\" style=\"display:none\" onclick=\"";
    // The word list passes its own id to the handler, for example
    // vf_click_search_words('vf-search-words'). That lets one handler serve several lists on the
    // page.
    o += s.listHandler;
    o += u"('";
    o += s.listId;
    o += u"');\"></ul>\n</div>\n</form>\n";
}

// The search area of a library tab: the tip and the form in a one-row
// table.
void WriteTabSearchArea(Text16& o, const char16_t* wrapperClass, const char* tipKey, const ListSearch& s) {
    // The right-hand cell is left open while WriteListSearchForm adds the form, and the text after
    // it closes cell, row and table. The last div clears the floats, so that what follows starts
    // below the search area.
    o += u"<div class=\"";
    o += wrapperClass;
    o += u"\">\n<table>\n<tr>\n<td><span class=\"search_my_tip\">" + T(tipKey) + u"</span></td>\n<td>\n";
    WriteListSearchForm(o, s);
    o += u"</td>\n</tr>\n</table>\n<div class=\"kpg_clrBoth\"></div>\n</div>\n";
}

void WriteIndexNotice(Text16& o) {
    Config* config = Config::GetInstance();
    // Once the index is ready nothing is written, not even an empty container, so a page script
    // has to allow for the notice being absent. Before that the text shows the total and the
    // remaining count as they were when the page was rendered.
    if (config->IsIndexInitDone()) return;
    o += u"<div id=\"kpg_checklib\" class=\"kpg_checklib_tips\">\n<div id=\"kpg_tips_content\" "
         u"class=\"kpg_tips_content\">" +
         GetBundleText("load.library.tips1", DecimalText(config->GetInitIndexTotal()),
                       DecimalText(config->GetInitIndexLeft()))
             .Str() +
         u"</div>\n</div>\n";
}

// The suffix keeps the ids of the two library tabs apart, since both notices can be on one page:
// "_def" gives kpg_ClearOvertimeLib_def for the custom tab, and an empty suffix gives
// kpg_ClearOvertimeLib for the management tab. A new caller needs a suffix of its own.
void WriteOverSizeNotice(Text16& o, const char16_t* suffix, bool show) {
    if (!show) return;
    // The clean-up link is handed to the bundle text as its argument, so a translation can place
    // it anywhere in the sentence. The finished text therefore contains markup and must not be
    // escaped afterwards.
    const StdString link = StdString(u"<span class=\"clearOvertime\" onclick=\"customer_manage_clear()\">") +
                           GetBundleText("localkpgmanage.table.cleanup") + u" </span>";
    o += Text16(u"<div id=\"kpg_ClearOvertimeLib") + suffix + u"\" class=\"kpg_clearlib_tips\">\n<span id=\"kpg_tips_clear" +
         suffix + u"\" class=\"kpg_tips_overtime\">" + GetBundleText("load.library.tips3", link).Str() +
         u"</span>\n<span id=\"close_Overtime_Amind" + suffix +
         u"\"><img onclick=\"closeOverTimeAmind();\" class=\"icon_kpg icon_kpg_close_overtime kpg_cursor_hand\" src=\"" +
         kImgTransparent + u"\" /></span>\n</div>\n";
}

// The panel is written for any state and only its display style differs: "200" shows it, while any
// other value, the empty one included, leaves it hidden in the page.
void WriteRestorePanel(Text16& o, const std::string& state) {
    o += Text16(u"<div class=\"dl-online-libs\" style=\"display:") + (state == "200" ? u"block" : u"none") +
         u"\">\n<p>" + T("recovery.download.all.libs") +
         u"</p>\n<div class=\"btns-opers\">\n<a href=\"javascript:void(0);\" class=\"dl-btn-online\" "
         u"onclick=\"restoreDlLibs();\">" +
         T("recovery.download.all.libs.yes") +
         u"</a>\n<a href=\"javascript:void(0);\" class=\"undl-btn-online\" onclick=\"noRestoreDlLibs();\">" +
         T("recovery.download.all.libs.no") + u"</a>\n</div>\n</div>\n";
}

// One search toolbar of the search result block.
struct SearchBar {
    // Used for the bars above the result frame. They hold the same kind of form as the tabs but
    // need their own ids, because tab and bar stand in the page together.
    const char16_t* toolbarId;
    const char16_t* tipClass;
    const char* tipKey;
    ListSearch search;
};
StdString WriteSearchBar(const SearchBar& bar) {
    Text16 o = Text16(u"<div id=\"") + bar.toolbarId +
               u"\" class=\"kpg_toolbar\">\n<div class=\"kpg_list_srh_wrapper\" style=\"float:right; \">\n<table>\n"
               u"<tr>\n<td><span class=\"" +
               bar.tipClass + u"\">" + T(bar.tipKey) + u"</span></td>\n<td>\n";
    WriteListSearchForm(o, bar.search);
    o += u"</td>\n</tr>\n</table>\n</div>\n</div>\n";
    return StdString(std::move(o));
}

// One entry of the left menu.
struct MenuEntry {
    // This text and imgAttrs are glued directly behind "<div" and "<img", so a value that is not
    // empty has to begin with a space. A class belongs in entryClass and not in here:
    // WriteMenuEntry writes the class attribute itself, and a browser ignores a second one on the
    // same element.
    const char16_t* attrs;  // id, class and navi_name, as far as the entry has them
    const char16_t* entryClass;
    const char16_t* handler;
    const char* textKey;
    const char16_t* icon;
    const char16_t* imgSrc;
    const char16_t* imgAttrs;  // before class: id and type of the assistant's image
    bool current;
    bool first;
};
void WriteMenuEntry(Text16& o, const MenuEntry& e, const Text16& afterText) {
    // Joins the entry's own class with the mark of the open tab. The note entry becomes
    // "navi_kpg_annotate_left_navi kpg_navi_current" when open, the custom entry just
    // "kpg_navi_current", and an entry with neither gets no class attribute at all.
    Text16 cls = e.entryClass ? e.entryClass : u"";
    if (e.current) cls += cls.empty() ? u"kpg_navi_current" : u" kpg_navi_current";
    o += u"<div";
    o += e.attrs;
    if (!cls.empty()) o += u" class=\"" + cls + u"\"";
    o += Text16(u" onclick=\"") + e.handler + u"\" title=\"" + A(e.textKey) + u"\">\n<div class=\"kpg_menu_normal\">\n<img" +
         e.imgAttrs + u" class=\"icon_kpg kpg_vAlignMid " + e.icon + u"\" src=\"" + e.imgSrc +
         u"\" /><span class=\"kpg_menu_txt kpg_color_navi_main_menu kpg_mrgLeft3\">" + T(e.textKey) + u"</span>" +
         afterText + u"\n";
    // The first entry has no selection image at its right edge; its caller puts the icon for a new
    // folder there through afterText.
    if (!e.first)
        o += Text16(u"<div class=\"kpg_float_right\"><img class=\"menu_kpg_selected\" src=\"") + kImgTransparent +
             u"\" /></div>\n";
    o += u"<div class=\"kpg_clrRight\"></div>\n</div>\n</div>\n";
}

}  // namespace

// Tells whether the notice about too much library data is shown. The answer is kept in
// m_nOverSizeNotice, where a negative value means not yet asked, 0 no and 1 yes, so the two
// library tabs of a page cannot disagree even if the data grows between them.
bool NewHomeServlet::ShowsOverSizeNotice() const {
    // Both library tabs ask; the download settings are read once a page.
    if (m_nOverSizeNotice < 0) {
        // The switch is tested first, so the download settings are not read once the notice is
        // turned off. The library size is asked for only if both conditions hold.
        bool show = IsShowTips() && DownloadState::GetInstance()->GetDownloadConfig().bClearOverTimeDoc;
        if (show) {
            // The shift by 30 bits divides by 1,073,741,824 and drops the remainder. A total of
            // 6,000,000,000 gives 5, so a limit of 5 shows the notice and a limit of 6 does not.
            const int32_t gib = static_cast<int32_t>(LibraryDataDTO::GetInstance()->GetTotalLibSize() >> 30);
            show = gib >= Config::GetInstance()->GetSysParam().GetOverTimeLibSize();
        }
        m_nOverSizeNotice = show ? 1 : 0;
    }
    return m_nOverSizeNotice == 1;
}

// The switch belongs to the whole process and not to one user or session. It is atomic because a
// request may clear it while another page is being rendered.
bool NewHomeServlet::IsShowTips() {
    return s_bShowTips.load();
}

void NewHomeServlet::SetShowTipsForTest(bool show) {
    s_bShowTips = show;
}

// Maps the navi parameter to the open tab. Two names lead to the management tab, and whatever is
// not listed, an empty or unknown name included, opens the custom tab, so DoGet always has a valid
// tab number.
int NewHomeServlet::TabOfNavi(const StdString& navi) {
    if (navi == u"kpg_manage" || navi == u"kpg_download") return kTabManage;
    if (navi == u"kpg_other_manage") return kTabOtherDoc;
    if (navi == u"kpg_annotate") return kTabNote;
    return kTabCustom;
}

void NewHomeServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void NewHomeServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    AmeliorateManage::GetInstance()->RecordOtherFeature(kNewHomeFeature);
    // Taken before any rendering, because WaitDeskTime at the end is given this moment as the
    // start of the request.
    const DeskTime::Clock::time_point start = DeskTime::Clock::now();
    HomePageRequest::ApplyJumpTo(request, u"new", true);
    // A request with display "0" is a command and not a page view. It switches the over-size
    // notice off for all later pages, provided MayStore agrees, and ends with an empty body
    // whether or not the switch was changed.
    if (request.GetParameter(u"display") == u"0") {
        if (HomePageRequest::MayStore(request, u"display")) s_bShowTips = false;
        return;
    }
    // Settled here because ManageTabHead, which resets the flags much later, does not get the
    // request. Calling the tab methods without passing through DoGet leaves the member at whatever
    // it held before.
    m_bMayStore = HomePageRequest::MayStore(request, u"restore flags' reset");
    // A home page asks for the advertisement; the server's self-check does not.
    if (request.GetParameter(u"checkserver").IsEmpty()) OpenAdDao::GetInstance()->RequestRefresh();
    // This one number drives the rest of the page: the marked menu entry, the container that is
    // displayed and the list that is filled. Use it for new parts too, so that they cannot get out
    // of step.
    const int tab = TabOfNavi(request.GetParameter(u"navi"));
    const StdString prefix = SearchLanguageCode();
    const StdString version = GetBundleText("keldohs.version");
    const StdString stamp(kReleaseTag);
    SysParam& param = Config::GetInstance()->GetSysParam();

    response.SetContentType(u"text/html;charset=utf-8");
    // The page is built in the reply's own text, sized as the last one was:
    // the large tables are appended once and never moved again.
    Text16 o;
    o.reserve(s_nLastPageUnits.load() + 16 * 1024);
    o += u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
         u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n";
    // Internet Explorer honours this tag only near the top of the head, before style sheets and
    // scripts, so it has to stay ahead of them.
    if (request.GetBrowserType() == 0) o += u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=8\" />\n";
    o += u"<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />\n<title>" +
         T("wintitle.home") +
         u"</title>\n"
         u"<meta http-equiv=\"pragma\" content=\"no-cache\" />\n"
         u"<meta http-equiv=\"cache-control\" content=\"no-cache\" />\n"
         u"<meta http-equiv=\"expires\" content=\"0\" />\n"
         u"<meta http-equiv=\"keywords\" content=\"Home\" />\n"
         u"<meta http-equiv=\"description\" content=\"home page\" />\n"
         u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
    // Escaped once here, since Stamped puts the value into link and script attributes unchanged.
    // The sheets and scripts use one of two stamps: this version text from the bundle, or the
    // release tag, so a change of one leaves the addresses with the other as they are.
    const StdString versionAttr = EscapeHtmlAttribute(version);
    for (const char16_t* sheet :
         {u"css/new/style.css", u"css/new/note.css", u"css/new/collect.css", u"css/new/filemanage.css", u"css/date/date.css"})
        Sheet(o, Stamped(sheet, versionAttr));
    // jQuery has to come first, because scripts without defer or async run in document order and
    // jquery.ui.js and the plug-ins below need it already loaded.
    Script(o, Stamped(u"js/jquery-1.4.2.js", versionAttr));
    for (const char16_t* script : {u"js/jquery.ui.js", u"js/new/jquery_history.js", u"js/notes/date.js", u"js/sort.js"})
        Script(o, Stamped(script, versionAttr), true);
    Script(o, Stamped(u"js/StringUtil.js", versionAttr));
    Sheet(o, Stamped(u"css/ui/jquery.ui.all.css", stamp));
    // Loaded after css/new/style.css, so where both have a rule of equal weight for an element,
    // this sheet wins. Changing the order of the sheets can change how the page looks.
    Sheet(o, Stamped(u"css/style.css", stamp));
    for (const char16_t* script : PageRender::UiDialogScripts()) Script(o, Stamped(script, stamp));
    Script(o, Stamped(u"js/hsgrid.js", StdString(kDialogScriptTag)));
    Sheet(o, Stamped(u"css/flexigrid.css", stamp));
    Sheet(o, Stamped(u"css/compare.css", stamp));
    // The stamp is the compare tag followed by the release tag, so the address changes as soon as
    // either of them does.
    Script(o, Stamped(u"js/compare/compareManage.js", StdString(kCompareScriptTag) + stamp));

    // From here to the closing tag everything lands in one script block, so helpers called in
    // between may add statements but no markup. The block stands before otherManage.js,
    // detailManage.js and the scripts at the end of the page, which therefore find these variables
    // defined while they load.
    o += u"<script type=\"text/javascript\">\n";
    KeyVars(o,
            {{u"compareDialogTitle", "admin.compare.js.title"},
             {u"compareButtonOK", "admin.compare.js.button.ok"},
             {u"compareButtonClear", "admin.compare.js.button.clear"}},
            false);
    Var(o, u"method", request.GetParameter(u"method"), true);
    Var(o, u"method_search_key", request.GetParameter(u"msk"), true);
    Var(o, u"method_search_lang", request.GetParameter(u"msl"), true);
    o += u"var g_bIsNewPage=true;\nvar bIsSubmit = false;\n";
    KeyVars(o,
            {{u"msg_kpglib_chkViewTitle", "admin.jsp.view.tip"},
             {u"msg_kpglib_chkViewVisible", "tip.admin.view"},
             {u"xhref_detail", "xhref.detail"},
             {u"delVFolderSure", "msgph.admin.virtualFolder.del.alert"}},
            false);
    KeyVar(o, u"delsure", "msgph.admin.delete.single.sure", true);
    KeyVar(o, u"notice_init_index", "paramname.init.notice", true);
    Var(o, u"language", prefix, true);
    KeyVar(o, u"title_wait", "msgph.is.loading", true);
    KeyVar(o, u"notice_init_index", "paramname.init.notice", true);
    // These two statements have no semicolon; the line break after the first is what ends it. Keep
    // the breaks if this text is changed, or the whole script block stops parsing.
    o += u"var g_naviKpgType = \"\"\nvar g_naviKpgVer = \"\"\n";
    KeyVars(o,
            {{u"delkpgChooseConfirm", "new.kpg.delChooseConfirm"},
             {u"statisticsEl", "paramname.record.totalrecord"},
             {u"delkpgChooseMsg", "new.kpg.delChooseMessage"},
             {u"kpgCleanOldMsg", "new.kpg.OldVersion.delChooseMessage"},
             {u"delIncludeChooseConfirm", "new.include.delChooseConfirm"},
             {u"delIncludeChooseMsg", "new.include.delChooseMessage"}},
            false);
    Var(o, u"gLan", prefix, true);
    KeyVars(o,
            {{u"gLanNotation", "msgph.seach.keyword.note"},
             {u"strNoteSelectDelete", "msgph.select.delete.note"},
             {u"strNoteSelectExport", "msgph.select.export"}},
            false);
    // Adds its own variables to the open script block, which is why it is given the collected text
    // and not the response.
    PageRender::AppendDateControlTexts(o);
    KeyVars(o,
            {{u"title_spec", "msgph.title.special"},
             {u"content_spec", "msgph.content.special"},
             {u"sdate_format", "msgph.starttime.format.err"},
             {u"endtime_format", "msgph.endtime.format.err"},
             {u"time_compare", "msgph.time.compare"},
             {u"select_import", "msgph.select.import"},
             {u"select_error", "msgph.select.error"},
             {u"select_export", "msgph.select.export"},
             {u"exp_warning", "msgph.warning"},
             {u"select_noNotes", "msgph.select.noNotes"},
             {u"system_busy", "msgph.system.busy"},
             {u"exp_fail", "msgph.export.fail"},
             {u"title_libName", "detail.title.docname"},
             {u"title_libVer", "detail.title.packVer"},
             {u"title_libId", "detail.title.libId"},
             {u"title_prdType", "detail.title.productType"},
             {u"title_prdVer", "detail.title.productVer"}},
            true);
    KeyVars(o,
            {{u"msg_kpglib_maxsize", "msgph.upload.kpglib.selected.max"},
             {u"msg_kpglib_totalsize", "msgph.upload.kpglib.totalsize.max"},
             {u"msg_kpglib_addToQueue", "msgph.upload.kpglib.addingToqueue"},
             {u"msg_kpglib_uploading", "msgph.upload.kpglib.uploading"},
             {u"msg_kpglib_finished", "msgph.upload.kpglib.finished"},
             {u"msg_kpglib_uploadFailed", "msgph.upload.kpglib.retry"},
             {u"msg_kpglib_patchRetry", "msgph.upload.kpglib.patch_retry"},
             {u"msg_kpglib_patchError", "msgph.upload.kpglib.patch_error"},
             {u"msg_kpglib_uploadTotalSucc", "msgph.upload.kpglib.totoal.succeeded"},
             {u"msg_kpglib_uploadTotal", "msgph.upload.kpglib.totoal"},
             {u"msg_kpglib_uploadTotalTmpWord", "msgph.upload.kpglib.totoal.tmpword"},
             {u"msg_kpglib_comma", "msgph.upload.kpglib.totoal.comma"},
             {u"msg_kpglib_cancel", "uicontrol.cancelUpload"},
             {u"msg_kpglib_add", "localkpgmanage.table.addkpgdoc"},
             {u"msg_compare_noselect", "compare.home.error.noselect"},
             {u"msg_compare_selectmore", "compare.home.error.selectmore"},
             {u"msg_compare_selectone", "compare.home.error.selectone"}},
            false);
    // The variable is declared in both cases: with the message if the server is read-only and
    // empty if not. A script can test it for text without first checking that it exists.
    Var(o, u"msg_msgph_servlet_readonly",
        param.IsReadOnly() ? GetBundleText("msgph.servlet.readonly") : StdString());
    KeyVars(o,
            {{u"g_dlSizeExceedMaxNum", "new.collect.exceed.max.download.num"},
             {u"g_selectDleRecWarm", "new.collect.select.delete.warmming"},
             {u"g_selectDownloadRecWarm", "new.collect.select.download.warmming"},
             {u"g_dlRecIsDownloaded", "new.collect.record.is.downloaded"},
             {u"g_checkDelRec", "new.collect.check.delete.record"},
             {u"g_checkDelRecEnd", "new.collect.check.delete.record.end"},
             {u"g_backup_now", "kpg.home.page.cloud.backup.right.now"},
             {u"g_recovery_now", "kpg.home.page.cloud.recovery.right.now"},
             {u"g_checkDeepFolderNum", "new.kpg.not.allowed.too.deep.folder"},
             {u"g_selectOneFolder", "kpg.new.homepage.move.libstofolder.alert"},
             {u"g_selectMoveLibs", "kpg.new.homepage.move.libs.alert"},
             {u"sameNameFolder", "msgph.mgmt.lib.name.same"},
             {u"g_leftNaviTreeNewFolder", "kpg.nw.homepage.new.folder"},
             {u"g_createFolderError", "kpg.new.homepage.server.error"},
             {u"g_createFolderAlarm", "kpg.new.homepage.alarm"},
             {u"g_noMoveLibTip", "kpg.new.homepage.nomove"},
             {u"g_lib_read", "kpg.library.readed"}},
            false);
    // Any value that is not empty switches this on, "0" included. Without the parameter the
    // variable is not declared at all, so a script must check for its existence before reading it.
    if (!request.GetParameter(u"direct_online").IsEmpty()) o += u"var g_direct_online = 1;\n";
    // Starts as true; GetBackHomeTipHtml writes a later script that sets it to false when the tip
    // is not needed. The declaration here has to come before that.
    o += u"var g_isFistTime = true;\n</script>\n";
    Script(o, Stamped(u"js/new/otherManage.js", versionAttr));
    Script(o, Stamped(u"js/new/detailManage.js", versionAttr));
    o += u"</head>\n\n<body>\n<div id=\"kpg_page_outer\">\n";
    // The large reserved text is moved out here, so that the room set aside above can serve the
    // rest of the page without copying the head.
    response.Write(StdString(std::move(o)));
    // A string that was moved from has an unspecified content, so it is set to a fresh empty one
    // before text is appended again.
    o = Text16();
    // Hands over what has been collected and empties the text. Call it before each direct write to
    // the response; otherwise the collected markup lands behind a part it should precede. It
    // writes a copy and not a move, so the text remains usable at once.
    auto flush = [&] {
        response.Write(StdString(o));
        o.clear();
    };

    // Writes straight to the response. No flush is needed here, because the head has just gone out
    // and nothing has been collected since.
    PageRender::WriteNewHomeHeader(response, StdString(u"Home"));

    o += u"<div id=\"kpg_content\">\n";
    o += OpenAdDao::GetInstance()->WriteHomeAdScript().Str();
    o += u"\n<table cellpadding=\"0\" cellspacing=\"0\">\n<tr>\n<td class=\"kpg_content_left_td\">\n"
         u"<div id=\"kpg_cnt_left\">\n";
    // The icon for a new folder sits inside the entry, so a click on it also bubbles up to
    // showTree on the outer element. Its handler is given the event, which is what a script needs
    // to stop that.
    WriteMenuEntry(o,
                   {u" id=\"kpg_cus_behavior\"", nullptr, u"showTree(this)", "new.kpg.navi.tree.title",
                    u"menu_kpg_local_bg", kImgTransparent, u"", tab == kTabCustom, true},
                   u"<div id=\"kpg_cus_create_icon\" class=\"kpg_def_right\" onclick=\"onCreateNewFolder(event)\"></div>");
    o += u"<div id=\"kpg_left_navi_customer_tree\">";
    // The opening tag of the tree container must be out before LibTree's markup follows directly.
    // The closing tag is collected again afterwards.
    flush();
    response.Write(LibTree::GetLeftNaviHtml());
    o += u"</div>\n";
    WriteMenuEntry(o,
                   {u" id=\"kpg_manage_app\" navi_name=\"kpg_manage\"", nullptr, u"manage_show(this)",
                    "newindex.navi.localkpgmanage", u"menu_kpg_local_bg", kNewImgTransparent, u"", tab == kTabManage,
                    false},
                   u"");
    // The product menu starts hidden even when the management tab is open, so showing it is left
    // to the page scripts.
    o += u"<div class=\"kpg_file_navi_list\" style=\"display:none;\">";
    flush();
    response.Write(LibTableRender::WriteProductMenu());
    o += u"</div>\n";
    WriteMenuEntry(o,
                   {u" id=\"navi_kpg_other_manage\" navi_name=\"kpg_other_manage\"", u"navi_kpg_other_manage_leftnavi",
                    u"other_manage_show(this)", "newindex.navi.localotherdocmanage", u"menu_kpg_others_bg",
                    kImgTransparent, u"", tab == kTabOtherDoc, false},
                   u"");
    WriteMenuEntry(o,
                   {u" id=\"navi_kpg_annotate\" navi_name=\"kpg_annotate\"", u"navi_kpg_annotate_left_navi",
                    u"note_showNavi(this)", "newindex.navi.notemanage", u"menu_kpg_remark_bg", kImgTransparent, u"",
                    tab == kTabNote, false},
                   u"");
    flush();
    // The note tree gets its place directly below the note entry, so this write has to stay
    // between that entry and the next one.
    response.Write(GetNoteNaviHtml(tab));
    // This entry is never marked as open, since TabOfNavi has no tab for it. The count in its
    // label starts at 0 inside a hidden span, with ids by which a script can fill it in.
    WriteMenuEntry(o,
                   {u" navi_name=\"kpgwisp\"", nullptr, u"keldowisp_show(this)", "newindex.navi.docdownloadmanage",
                    u"menu_kpg_download_bg", kImgTransparent, u" id=\"download_img\" type=\"static\"", false, false},
                   u"<span id=\"numspan\" class=\"hidden_num_kpg\">\uFF08<span id=\"libnum\">0</span>\uFF09</span>");
    o += u"</div>\n</td>\n<td class=\"kpg_content_right_td\">\n<div id=\"kpg_cnt_right\">\n";
    // The custom tab reads the restore state before the management tab
    // resets it.
    flush();
    // The tables go into the reply as they come, without a copy through
    // their tab's text.
    response.Write(CustomTabHead(tab));
    // The list is built for the open tab alone, which saves the cost of the tables nobody sees
    // yet. The other library tab still gets its tool bar and an empty table.
    if (tab == kTabCustom) response.Write(LibTableRender::WriteCustomLibTable(StdString()));
    // Closes the table and the container that CustomTabHead left open. It must be written even if
    // the list was skipped, or everything that follows would end up inside the tab.
    response.Write(kTabEnd);
    // Has to come after the custom tab, as this call may reset the restore state the custom tab's
    // panel depends on.
    response.Write(ManageTabHead(tab, request.GetParameter(u"searchflag"), request.GetParameter(u"checkserver")));
    if (tab == kTabManage) response.Write(LibTableRender::WriteLibTable(StdString(), StdString()));
    response.Write(kTabEnd);
    response.Write(GetOtherDocTabHtml(tab));
    response.Write(GetNoteTabHtml(tab));
    // The collected text is empty at this point, because it was flushed before the tabs and they
    // were written directly. From here on all parts are collected, so their order in the code is
    // their order in the page.
    o += GetWispPanelHtml().Str();
    o += u"<div id=\"kpg_SearchResult\" name=\"kpg_SearchResult\" style=\"display:none;\">\n"
         u"<div id=\"leftnavShrinkIcon\" class=\"leftnavShrinkIcon icon_kpg_hide\" onclick=\"SearchIndexToggle()\"></div>\n"
         u"<div>\n";
    o += GetBackHomeTipHtml().Str();
    o += u"<div class=\"close_search_layer\"><div id=\"close_search_floor\" onclick=\"closeSearchPage(this)\"></div></div>\n";
    o += GetCustomSearchBarHtml().Str();
    o += GetLibSearchBarHtml().Str();
    o += GetOtherDocSearchBarHtml().Str();
    o += u"<div>\n<iframe id=\"kpg_SearchContent\" name=\"cFrame_110\" class=\"kpg_SearchContent\" frameborder=\"0\" "
         u"scrolling=\"no\"></iframe>\n</div>\n</div>\n</div>\n";
    o += GetOnlineSearchLayerHtml().Str();
    o += u"<div id=\"layer_mask\"></div>\n<div id=\"layer_popup\"></div>\n</div>\n<div class=\"kpg_clrLeft\"></div>\n"
         u"</td>\n<td class=\"minContenttd\"><div class=\"mincontentdiv\"></div></td>\n</tr>\n</table>\n</div>\n";
    // AmeliorateManage supplies this text in GBK, while the page is collected in UTF-16, so it has
    // to be converted before it is joined. The same holds for the text near the end of the body.
    o += u"<div id=\"kpg_footer\">\n<div class=\"kpg_copyright\">" +
         GbkToWString(AmeliorateManage::GetInstance()->NewGetManageDIVText()) + u"<span class=\"kpg_mrgLeft20\">" +
         T("index.footer.copyright") + u"</span></div>\n</div>\n";
    o += u"<div id=\"scrollTop\" class=\"scroll-top-div\" onclick=\"scrollToTop();\" title=\"" +
         A("kpg.homepage.scroll.top") + u"\"></div>\n";
    o += u"<div id=\"ad_keldo_vell\" onclick=\"openCloudWin(event)\">\n<div id=\"ad_msg_keldo_vell\">\n"
         u"<span class=\"close_btn\" onclick=\"closeMsg(event)\"></span>\n<div class=\"ad_message\"></div>\n"
         u"<div id=\"rec_tip_info\" style=\"display:none;\"><input type=\"checkbox\" "
         u"onclick=\"forbiddenRecMsg(event)\" /><span>" +
         T("kpg.home.page.cloud.no.recovery.tip.again") +
         u"</span></div>\n<div class=\"clear_all\"></div>\n"
         u"<div class=\"open-cloud-win\"><a href=\"javascript:void(0);\" onclick=\"openCWin(event)\"></a></div>\n"
         u"<div class=\"pos\"></div>\n<div class=\"small_pos\"></div>\n</div>\n</div>\n";
    o += u"</div>\n";
    // Comes after the advertisement's script has been written. It is also reached when checkserver
    // kept RequestRefresh from being called, so it has to cope with no request before it.
    OpenAdDao::GetInstance()->StopRefresh();
    o += u"<div id=\"support_ad\" style=\"display:none\"></div>\n"
         u"<div id=\"collect_lib\" class=\"collect_lib\" role=\"dialog\" style=\"display:none\"></div>\n";
    o += GbkToWString(AmeliorateManage::GetInstance()->NewGetAmeliorateText());
    o += u"\n</body>\n";
    // The scripts come after the markup, so that the elements already exist when a script looks
    // for them while loading.
    o += GetPageScriptsHtml().Str();
    o += u"</html>\n";
    flush();
    // Read after the last flush, because before it the tail of the page would be missing from the
    // count. The empty reply to display "0" returns earlier and so cannot shrink the reserve for
    // the next page.
    s_nLastPageUnits = response.GetTextBody().Str().size();

    HomePageRequest::WaitDeskTime(start, request);
}

// The container is written in three situations: empty and hidden if another tab is open, hidden if
// the note tab is open but there is no tree, and visible with the tree in it. Scripts can
// therefore rely on finding the notenavilist element.
StdString NewHomeServlet::GetNoteNaviHtml(int tab) const {
    if (tab != kTabNote) return StdString(u"<div class=\"notenavilist\" style=\"display:none;\"></div>\n");
    const StdString tree = NoteTreeHtml();
    return StdString(tree.IsEmpty() ? u"<div class=\"notenavilist\" style=\"display:none;\">"
                                    : u"<div class=\"notenavilist\">") +
           tree + u"</div>\n";
}

// The whole custom tab as one text. DoGet writes the same three pieces one by one to save a copy
// of the table, so a change to their order or conditions has to be made in both places.
StdString NewHomeServlet::GetCustomTabHtml(int tab) const {
    Text16 o = CustomTabHead(tab).Str();
    if (tab == kTabCustom) o += LibTableRender::WriteCustomLibTable(StdString()).Str();
    o += kTabEnd;
    return StdString(std::move(o));
}

// The returned markup is unfinished on purpose: the tab's container and its table are still open.
// The caller adds the list, if this tab is open, and then kTabEnd.
StdString NewHomeServlet::CustomTabHead(int tab) const {
    Text16 o = tab == kTabCustom ? u"<div class=\"mark_show\" id=\"kpg_def_manager\" style=\"display:block;\">\n"
                                 : u"<div id=\"kpg_def_manager\" style=\"display:none;\">\n";
    o += u"<div class=\"kpg_cnt_right_top\">\n<div class=\"kpg_list_oper\">\n";
    const bool compare = CmpLibraryService::LoadComparePlugin();
    // The order here is the order of the buttons on the page. The array holds pointers to
    // literals, so building it for each call is cheap.
    const Operation ops[] = {
        {u"customer_manage_kpg_add()", "paramname.upload.ways.data.01.newexplain", u"icon_kpg_addKPG",
         "localkpgmanage.table.addkpgdoc"},
        {u"customer_uploadVFolder()", nullptr, u"icon_kpg_addKPG", "localothermanage.table.addotherdoc"},
        {u"customer_compareChoose(event)", "compare.home.buttom.title", u"icon_kpg_compare",
         "localkpgmanage.table.startcontrast"},
        {u"customer_manage_refresh()", "localkpgmanage.table.refresh.tip", u"icon_kpg_refresh",
         "localkpgmanage.table.refresh"},
        {u"manage_update()", "localkpgmanage.table.upgrade.tip", u"icon_kpg_upgrade", "localkpgmanage.table.upgrade"},
        {u"customer_manage_clear()", "localkpgmanage.table.cleanup.tip", u"icon_kpg_clear",
         "localkpgmanage.table.cleanup"},
        {u"customer_manage_delete()", "new.kpg.bitch.delete.library.title", u"icon_kpg_del",
         "localkpgmanage.table.delete"},
        {u"manage_moveTo()", "new.kpg.item.moveto.tip.title", u"icon_kpg_move", "new.kpg.item.moveto.tip"},
    };
    // Leaves the compare button out when the compare plug-in is not loaded, so this bar then has
    // seven buttons and not eight. The button is recognised by its icon name, and the string_view
    // makes this a comparison of the characters and not of two pointers. A renamed icon has to be
    // changed here too.
    for (const Operation& op : ops)
        if (compare || op.icon != std::u16string_view(u"icon_kpg_compare")) WriteOperation(o, op);
    o += u"</div>\n";
    // The values follow the order of ListSearch: form, input, input class, focus, blur, submit
    // button, list, list class, list handler and box class.
    WriteTabSearchArea(o, u"kpg_list_srh_wrapper", "msg.sub.search.title",
                       {u"customerlistSearchForm", u"customer_kpg_list_srh_input", u"kpg_list_srh_input",
                        u"customer_onfocus_Classification()", u"customer_onblur_Classification()", u"kpg_list_sumbit",
                        u"customer_classification-search-words", u"classification-search-words",
                        u"customer_classification_click_search_words", u"kpg_list_srh_box"});
    o += u"</div>\n";
    WriteIndexNotice(o);
    WriteOverSizeNotice(o, u"_def", ShowsOverSizeNotice());
    // Only reads the state and leaves it as it is; the reset is left to ManageTabHead, which DoGet
    // calls afterwards. Calling the two in the other order could hide this panel.
    WriteRestorePanel(o, RestoreLibsConfig::GetInstance()->GetState("restart"));
    o += u"<table id=\"kpg_def_mana_local_list\" class=\"kpg_table treeTable\" width=\"99%\" cellpadding=\"1\" "
         u"cellspacing=\"0\" style=\"padding-left:10px;\">\n";
    return StdString(std::move(o));
}

// The whole management tab as one text, built from the same pieces DoGet writes separately; keep
// both in step. Like ManageTabHead it may reset the restore state, so it is more than a read in
// spite of being const.
StdString NewHomeServlet::GetManageTabHtml(int tab, const StdString& searchflag, const StdString& checkserver) const {
    Text16 o = ManageTabHead(tab, searchflag, checkserver).Str();
    if (tab == kTabManage) o += LibTableRender::WriteLibTable(StdString(), StdString()).Str();
    o += kTabEnd;
    return StdString(std::move(o));
}

// As with the custom tab, container and table are left open for the list and kTabEnd. Besides
// building markup it may reset the stored restore state, so calling it twice for one page can give
// two different panels.
StdString NewHomeServlet::ManageTabHead(int tab, const StdString& searchflag, const StdString& checkserver) const {
    Text16 o;
    // The open tab is displayed in both cases; searchflag "cloud" merely adds the mark_show class,
    // which the custom tab's container carries whenever it is open.
    if (tab == kTabManage)
        o = searchflag == u"cloud" ? u"<div class=\"mark_show\" id=\"kpg_manage\" style=\"display:block;\">\n"
                                   : u"<div id=\"kpg_manage\" style=\"display:block;\">\n";
    else
        o = u"<div id=\"kpg_manage\" style=\"display:none;\">\n";
    o += u"<div class=\"kpg_cnt_right_top\">\n<div class=\"kpg_list_oper\">\n";
    const bool compare = CmpLibraryService::LoadComparePlugin();
    const Operation ops[] = {
        {u"manage_kpg_add()", "paramname.upload.ways.data.01.newexplain", u"icon_kpg_addKPG",
         "localkpgmanage.table.addkpgdoc"},
        {u"compareChoose(event)", "compare.home.buttom.title", u"icon_kpg_compare", "localkpgmanage.table.startcontrast"},
        {u"manage_refresh()", "localkpgmanage.table.refresh.tip", u"icon_kpg_refresh", "localkpgmanage.table.refresh"},
        {u"manage_update()", "localkpgmanage.table.upgrade.tip", u"icon_kpg_upgrade", "localkpgmanage.table.upgrade"},
        {u"manage_clear()", "localkpgmanage.table.cleanup.tip", u"icon_kpg_clear", "localkpgmanage.table.cleanup"},
        {u"manage_delete()", "localkpgmanage.table.delete.tip", u"icon_kpg_del", "localkpgmanage.table.delete"},
    };
    // Works as in the custom tab: without the compare plug-in five of the six buttons remain.
    for (const Operation& op : ops)
        if (compare || op.icon != std::u16string_view(u"icon_kpg_compare")) WriteOperation(o, op);
    o += u"</div>\n";
    WriteTabSearchArea(o, u"kpg_list_srh_wrapper", "msg.sub.search.title",
                       {u"listSearchForm", u"kpg_list_srh_input", u"kpg_list_srh_input", u"onfocus_Classification()",
                        u"onblur_Classification()", u"kpg_list_sumbit", u"classification-search-words",
                        u"classification-search-words", u"classification_click_search_words", u"kpg_list_srh_box"});
    o += u"</div>\n";
    WriteIndexNotice(o);
    WriteOverSizeNotice(o, u"", ShowsOverSizeNotice());
    // The server's self-check neither sees this panel nor uses up the restore state, so a page
    // opened by a person afterwards still finds it.
    if (checkserver.IsEmpty()) {
        RestoreLibsConfig* restore = RestoreLibsConfig::GetInstance();
        const std::string state = restore->GetState("restart");
        // The state was copied before the reset, so the panel below is still drawn from the old
        // value. With "200" it is shown and the flags are reset; with "100" it stays hidden and
        // they are reset all the same. Any other state is left alone, and so are both when
        // MayStore refused.
        if ((state == "100" || state == "200") && m_bMayStore) restore->Reset();
        WriteRestorePanel(o, state);
    }
    o += u"<table id=\"kpg_mana_local_list\" class=\"kpg_table\" width=\"99%\" cellpadding=\"1\" cellspacing=\"0\" "
         u"border=\"0\" style=\"padding-left:10px;\">\n";
    return StdString(std::move(o));
}

// Unlike the library tabs, this one is an empty hidden container when it is not open, without tool
// bar or table. When it is open, the returned text is complete and closes all it opened, so
// kTabEnd must not follow.
StdString NewHomeServlet::GetOtherDocTabHtml(int tab) const {
    if (tab != kTabOtherDoc) return StdString(u"<div id=\"kpg_other_manage\" style=\"display:none;\"></div>\n");
    Text16 o = u"<div id=\"kpg_other_manage\" style=\"display:block;\">\n<div class=\"kpg_cnt_right_top\">\n"
               u"<div class=\"kpg_list_oper\">\n";
    WriteOperation(o, {u"uploadVirtualFolder()", nullptr, u"icon_kpg_addKPG", "localothermanage.table.addotherdoc"});
    WriteOperation(o, {u"other_delete_all()", nullptr, u"icon_kpg_del", "localothermanage.table.delete"});
    o += u"</div>\n";
    WriteTabSearchArea(o, u"kpg_vf_srh_wrapper", "localothermanage.table.otherdocsearchpos",
                       {u"vfSearchForm", u"kpg_vf_srh_input", u"kpg_vf_srh_input", u"onfocus_vf()", u"onblur_vf()",
                        u"kpg_vf_sumbit", u"vf-search-words", u"vf-search-words", u"vf_click_search_words",
                        u"kpg_vf_srh_box"});
    o += u"</div>\n<table id=\"kpg_local_list\" class=\"kpg_table\" width=\"99%\" cellpadding=\"1\" cellspacing=\"0\" "
         u"border=\"0\" style=\"padding-left:10px;\">\n<thead>\n<tr>\n"
         u"<th width=\"30px\" align=\"center\"><input type=\"checkbox\" id=\"otherManage_choose\" title=\"" +
         A("kpg.library.select.all") + u"\" onclick=\"chooseAll(this)\" /></th>\n<th align=\"left\" width=\"70%\">" +
         T("localothermanage.table.title") + u"</th>\n<th align=\"left\" width=\"15%\">" + T("table.title.status") +
         u"</th>\n<th align=\"left\" width=\"15%\">&nbsp;</th>\n</tr>\n</thead>\n<tbody id=\"tbody\">\n";
    StdString rows;
    // The rows come back through the argument and already hold finished markup, so they are added
    // to the table body without escaping.
    LibTree::GetVirtualFolderTableHtml(rows);
    o += rows.Str();
    o += u"\n</tbody>\n</table>\n</div>\n";
    return StdString(std::move(o));
}

// Tool bar and note list are built only if the note tab is open, which avoids reading the notes
// for other pages. The returned text is complete in both cases.
StdString NewHomeServlet::GetNoteTabHtml(int tab) const {
    Text16 o;
    if (tab == kTabNote) {
        o = u"<div id=\"kpg_annotate\" class=\"kpg_annotate\" style=\"display:block;\">\n";
        o += NoteToolBarHtml().Str();
        o += u"\n<div class=\"kpg_note_table_and_pagination\">\n";
        o += NoteListHtml(StdString(), StdString(), StdString(u"1"), StdString(u"15"), StdString(), StdString(),
                          StdString(), StdString())
                 .Str();
        o += u"\n</div>\n</div>\n";
    } else {
        o = u"<div id=\"kpg_annotate\" class=\"kpg_annotate\" style=\"display:none;\"></div>\n";
    }
    // Written for either case and outside the tab's container, so the frame is there even when the
    // tab was not rendered, and it survives a script replacing the container's content.
    o += u"<iframe id=\"kpg_note_download\" name=\"kpg_note_download\" frameborder=\"0\" scrolling=\"no\" src=\"\" "
         u"style=\"display:none;\"></iframe>\n";
    return StdString(std::move(o));
}

// The picture's address comes from the bundle, so each language can have its own. It stands inside
// a style attribute and is escaped for that. The panel is hidden at first, whichever tab is open.
StdString NewHomeServlet::GetWispPanelHtml() const {
    return StdString(u"<div id=\"kpg_keldowisp\" style=\"display:none;\">\n<table>\n<tr>\n<td>\n"
                     u"<div class=\"kpg_keldowisp_textregion_msg\">") +
           T("kpg.index.keldowisp.tips") + u"</div>\n<div class=\"kpg_keldowisp_main_msg\" style=\"background:url(" +
           A("kpg.keldowisp.img") + u")  no-repeat\"></div>\n</td>\n</tr>\n</table>\n</div>\n";
}

StdString NewHomeServlet::GetBackHomeTipHtml() const {
    // Without a need for the tip the markup is replaced by a short script that clears
    // g_isFistTime. It assigns a variable declared in the head, so this text is meant for a page
    // that has that script block. Scripts must not expect the back_home_tip element in this case.
    if (!Config::GetInstance()->IsNeedTip())
        return StdString(u"<script type=\"text/javascript\">\ng_isFistTime=false;\n</script>\n");
    return StdString(u"<div class=\"back_home_tip\" id=\"back_home_tip\" style=\"display:none;\">\n"
                     u"<div class=\"back_tip_content\">\n<div class=\"close_back_tip\" onclick=\"closeBackHometip()\"></div>\n"
                     u"<div class=\"back_tip_text\">") +
           T("search.homepage.goback.text") + u"</div>\n<div class=\"back_tip_know\" onclick=\"closeBackHometip()\">" +
           T("search.homepage.goback.know") + u"</div>\n</div>\n</div>\n";
}

// The bar has its own form, input, button and list ids, so it can stand in the page beside the
// custom tab's form. The click handler is the one the library bar uses as well; the list id it is
// given tells the two apart.
StdString NewHomeServlet::GetCustomSearchBarHtml() const {
    return WriteSearchBar({u"kpgcustomger_toolbar", u"ddsearch_my_tip", "msg.sub.search.title",
                           {u"customerlistSearchFormForBar", u"kpg_customer_searchresult_input",
                            u"kpg_customer_searchresult_input", u"onfocus_CustomerClassificationSearch()",
                            u"onblur_CustomerClassificationSearch()", u"kpg_customer_srh_sumbit",
                            u"classification_customer_searchresult_words", u"classification-search-words",
                            u"classification_click_search_words", u"kpg_list_srh_box"}});
}

StdString NewHomeServlet::GetLibSearchBarHtml() const {
    return WriteSearchBar({u"kpgmanage_toolbar", u"ddsearch_my_tip", "msg.sub.search.title",
                           {u"listSearchFormForBar", u"kpg_searchresult_input", u"kpg_searchresult_input",
                            u"onfocus_ClassificationSearch()", u"onblur_ClassificationSearch()",
                            u"kpg_list_srh_sumbit", u"classification-searchresult-words",
                            u"classification-search-words", u"classification_click_search_words",
                            u"kpg_list_srh_box"}});
}

// Follows the other documents tab's form in the same way: the ids differ, while
// vf_click_search_words is shared and told by the list id which form was used.
StdString NewHomeServlet::GetOtherDocSearchBarHtml() const {
    return WriteSearchBar({u"vfkpgmanage_toolbar", u"search_my_tip", "localothermanage.table.otherdocsearchpos",
                           {u"vfSearchFormForBar", u"kpg_vf_searchresult_input", u"kpg_vf_searchresult_input",
                            u"onfocus_vfSearch()", u"onblur_vfSearch()", u"kpg_vf_srh_sumbit", u"vf-searchresult-words",
                            u"vf-search-words", u"vf_click_search_words", u"kpg_list_srh_box"}});
}

// A hidden layer that brings its own style sheet and scripts. These load before its markup, so at
// load time they cannot yet find the layer's elements; code that needs them has to run later, for
// instance from the click handlers.
StdString NewHomeServlet::GetOnlineSearchLayerHtml() const {
    Text16 o;
    Sheet(o, u"css/new/onlinesearch.css");
    for (const char16_t* script : {u"js/new/massData.js", u"js/upgradeLib/t.js", u"js/upgradeLib/upgrade.js"})
        Script(o, script);
    o += u"<div id=\"online-search-layer\" style=\"display:none;\" class=\"online-search-wrapper\">\n"
         u"<div class=\"online-search-result-close\"><span>" +
         T("paramname.upgrade.onlinefindresult") +
         u"</span>\n<div class=\"close-online-layer\"><a class=\"close-btn-icon\" href=\"javascript:void(0);\" "
         u"onclick=\"QueryLibs.closeLayer();\">close</a></div>\n</div>\n";
    o += GetBackHomeTipHtml().Str();
    o += u"<div class=\"content-wrapper\">\n<div class=\"left-content\"></div>\n<div class=\"right-content\">\n"
         u"<div id=\"rightGuessLibsnav\" class=\"right-guess-nav-icon icon_kpg_show_guess\" "
         u"onclick=\"massData.HideOrShow(this)\"></div>\n<div class=\"guess-content-wrapper\">\n<h3>" +
         T("mass.data.user.may.favorite") +
         u"</h3>\n<div class=\"change-another-data\" data-index=\"1\" onclick=\"massData.next(this);\">" +
         T("mass.data.change.another.group") + u"</div>\n</div>\n</div>\n</div>\n</div>\n";
    o += u"<div id=\"upgrade_layer\" style=\"display:none;\"></div>\n";
    return StdString(std::move(o));
}

// Reads the version again and escapes it as DoGet does for the head, so both parts of the page
// carry the same stamp for the same version text.
StdString NewHomeServlet::GetPageScriptsHtml() const {
    const StdString version = EscapeHtmlAttribute(GetBundleText("keldohs.version"));
    Text16 o = u"<script src=\"" + Stamped(u"js/dragcolumn.js", version) + u"\"></script>\n";
    Script(o, Stamped(u"js/new/search/search_common.js", version), true);
    // Scripts run in the order listed, after search_common.js above, so a new one has to be placed
    // behind those whose functions it calls while loading.
    for (const char16_t* script :
         {u"js/new/home.js", u"js/new/newdelcommon.js", u"js/new/kpgmanage.js", u"js/new/leftnav.js",
          u"js/new/note.js", u"js/new/collect.js", u"js/jquery.ui.js", u"js/new/drage_table.js", u"js/new/defmanage.js",
          u"js/new/cloud_mesg.js", u"js/modalPlugin.js"})
        Script(o, Stamped(script, version), true);
    return StdString(std::move(o));
}
