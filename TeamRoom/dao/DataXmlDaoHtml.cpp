// The row lists of the group-space pages, written from the topic records
// under the data lock: the rows of a group's topic list, the rows of the
// my-downloads list and the recent-downloads box. Every record text is
// escaped for its place (element text, attribute, script string).
#include <algorithm>
#include <string>

#include "TeamRoom/dao/DataXmlDao.h"
#include "TeamRoom/utils/GlobalResource.h"
#include "TeamRoom/utils/HtmlEncode.h"
#include "TeamRoom/utils/TextUtils.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t kPictures[] = u"teamroom/css/images/myteam/";
const size_t kDateDigits = 10;

void Lit(std::u16string& out, const char16_t* text) {
    out += text;
}

// A picture of the myteam folder.
void Picture(std::u16string& out, const char16_t* name) {
    out += kPictures;
    out += name;
}

// The record's date as the local day: the decimal date cut to its first 10
// digits (a stamp in milliseconds reads as its seconds).
StdString DateText(int64_t date) {
    std::string digits = std::to_string(date);
    if (digits.size() > kDateDigits) digits.resize(kDateDigits);
    if (digits.size() < kDateDigits) digits.insert(0, kDateDigits - digits.size(), '0');
    return SysToWide(TimestampToDateText(digits));
}

// onclick="name('topic id');return false;" with the id escaped for both places.
void Call(std::u16string& out, const char16_t* name, const StdString& id) {
    out += u" onclick=\"";
    out += name;
    out += u"('";
    AppendScriptAttribute(out, id);
    out += u"');return false;\"";
}

// A link of class cls calling the function with the topic id, and its text.
void Button(std::u16string& out, const char16_t* cls, const char16_t* function, const StdString& id,
            const char16_t* key) {
    out += u"<a class=\"";
    out += cls;
    out += u"\" href=\"javascript:void(0);\"";
    Call(out, function, id);
    out += u">";
    AppendHtmlText(out, Text(key));
    out += u"</a>";
}

// A picture the user clicks, calling the function with the topic id.
void PictureButton(std::u16string& out, const char16_t* name, const char16_t* function, const StdString& id) {
    out += u"<img class=\"cursor_pt\" src=\"";
    Picture(out, name);
    out += u"\"";
    Call(out, function, id);
    out += u" />";
}

// The tip of a state: its picture and text.
void Tip(std::u16string& out, const char16_t* picture, const char16_t* key) {
    out += u"<p class=\"ts_status_tip\"><img src=\"";
    Picture(out, picture);
    out += u"\" />";
    AppendHtmlText(out, Text(key));
    out += u"</p>\n";
}

// The source picture, the title link, the date; then views and size.
void TopicHead(std::u16string& out, const TopicInfoDto& t) {
    const bool fromUs = t.from.EqualsIgnoreCase(Text(u"oursupport.topic.logo.tavrel")) ||
                        t.from.EqualsIgnoreCase(Text(u"oursupport.topic.logo.pcn"));
    Lit(out, u"<h3><div class=\"ts_list_toolname\"><img src=\"");
    Picture(out, fromUs ? u"infofromtl.gif" : u"infofromper.gif");
    Lit(out, u"\" /><a class=\"topic_title\" href=\"javascript:void(0);\" onclick=\"BrowseTopic('");
    AppendScriptAttribute(out, t.url);
    Lit(out, u"');return false;\" title=\"");
    AppendAttribute(out, t.title);
    Lit(out, u"\">");
    AppendHtmlText(out, t.title);
    Lit(out, u"</a><span class=\"infotime\" title=\"");
    AppendAttribute(out, Text(u"oursupport.topic.data"));
    Lit(out, u"\">");
    out += DateText(t.date).Str();
    Lit(out, u"</span></div></h3>\n<div class=\"coninfo\"><span class=\"infoviews\" title=\"");
    AppendAttribute(out, Text(u"oursupport.topic.viewcounts"));
    Lit(out, u"\">");
    out += Int64ToText(t.viewcount).Str();
    Lit(out, u"</span><span class=\"infosize\" title=\"");
    AppendAttribute(out, Text(u"oursupport.topic.size"));
    Lit(out, u"\">");
    out += TopicInfoDto::FormatSize(t.length).Str();
    Lit(out, u"</span></div>\n");
}

// The download state block of a row of a group's list.
void StateBlock(std::u16string& out, const TopicInfoDto& t) {
    const char16_t* cls;
    switch (t.downstatus) {
        case TopicInfoDto::kWaiting: cls = u"download_wait"; break;
        case TopicInfoDto::kDownloading: cls = u"download_ing"; break;
        case TopicInfoDto::kComplete: cls = u"download_complete"; break;
        case TopicInfoDto::kFailed: cls = u"download_error"; break;
        case TopicInfoDto::kPause: cls = u"download_pause"; break;
        default: cls = u"download_init";
    }
    Lit(out, u"<div class=\"ts_list_btn ");
    out += cls;
    Lit(out, u"\" taskId=\"");
    AppendAttribute(out, t.id);
    Lit(out, u"\">\n");
    switch (t.downstatus) {
        case TopicInfoDto::kWaiting:
        case TopicInfoDto::kDownloading: {
            const StdString percent = Int64ToText(std::clamp(t.progress, 0, 100));
            PictureButton(out, u"ts_status_pause.gif", u"pausedl", t.id);
            PictureButton(out, u"ts_status_cancel.gif", u"canceldl", t.id);
            Lit(out, u"\n<p class=\"pbar\"><img src=\"");
            Picture(out, u"w1.gif");
            Lit(out, u"\" style=\"width:");
            out += percent.Str();
            Lit(out, u"px;\" /><span class=\"pbarTxt\">");
            out += percent.Str();
            Lit(out, u"%</span></p>\n");
            break;
        }
        case TopicInfoDto::kComplete:
            Button(out, u"openTopic", u"openTopic", t.id, u"oursupport.topic.opendocument");
            Button(out, u"openDir", u"openDir", t.id, u"oursupport.topic.openpath");
            Lit(out, u"\n");
            Tip(out, u"ts_status_finish.png", u"oursupport.topic.downloaded");
            break;
        case TopicInfoDto::kFailed:
            Button(out, u"startdl", u"startdl", t.id, u"oursupport.topic.downagain");
            Lit(out, u"\n<p class=\"ts_status_tip\" title=\"");
            AppendAttribute(out, t.downloaderrmsg);
            Lit(out, u"\"><img src=\"");
            Picture(out, u"ts_status_warning.png");
            Lit(out, u"\" /><span class=\"colorc00\">");
            AppendHtmlText(out, Text(u"oursupport.topic.downerror"));
            Lit(out, u"</span></p>\n");
            break;
        case TopicInfoDto::kPause:
            PictureButton(out, u"ts_status_start.gif", u"startdl", t.id);
            PictureButton(out, u"ts_status_cancel.gif", u"canceldl", t.id);
            Lit(out, u"\n<p class=\"ts_status_tip\">");
            AppendHtmlText(out, Text(u"oursupport.topic.stop"));
            Lit(out, u"</p>\n");
            break;
        default:
            Button(out, u"startdl", u"startdl", t.id, u"oursupport.topic.download");
            Lit(out, u"\n");
            Tip(out, u"ts_status_tip.png", u"oursupport.topic.notdownload");
    }
    Lit(out, u"</div>\n");
}

void TopicRow(std::u16string& out, const TopicInfoDto& t, bool highlighted) {
    Lit(out, highlighted ? u"<div class=\"ts_list_unit ts_btm_dashed hightlightDiv\">\n"
                         : u"<div class=\"ts_list_unit ts_btm_dashed\">\n");
    Lit(out,
        u"<div class=\"os_list_right\">\n"
        u"<input type=\"checkbox\" class=\"single_sel_chk\" onclick=\"checkSelectAll()\" />\n"
        u"<div class=\"ts_list_r_left\">\n");
    TopicHead(out, t);
    Lit(out, u"<div class=\"ts_list_tooldesc\">");
    AppendHtmlText(out, t.description);
    Lit(out, u"</div>\n</div>\n<div class=\"ts_list_r_right\">\n");
    StateBlock(out, t);
    Lit(out, u"</div>\n</div>\n</div>\n");
}

void DownloadRow(std::u16string& out, const TopicInfoDto& t) {
    Lit(out,
        u"<div class=\"ts_list_unit ts_btm_dashed\">\n<div class=\"os_list_right\">\n"
        u"<div class=\"ts_list_r_left\">\n");
    TopicHead(out, t);
    Lit(out, u"<div class=\"ts_list_mydldesc\">");
    AppendHtmlText(out, t.description);
    Lit(out, u"</div>\n</div>\n<div class=\"mydl_list_r_right\">\n<div class=\"mydl_list_btn\">");
    Button(out, u"opendowntopic ts_blue_btn_72_24", u"opendowntopic", t.id, u"oursupport.topic.open");
    Button(out, u"deletetopic ts_yellow_btn_70_22", u"deletetopic", t.id, u"oursupport.topic.delete");
    Lit(out, u"</div>\n</div>\n</div>\n</div>\n");
}

// The row class of the recent-downloads box: the file's extension when it is
// one the style sheet draws.
const char16_t* BoxRowClass(const StdString& path) {
    static const char16_t* const kKnown[] = {u"doc",  u"docx", u"pdf", u"ppt", u"pptx", u"txt", u"xls",
                                             u"xlsx", u"zip",  u"rar", u"mp4", u"swf",  u"flv"};
    const int dot = path.ReverseFind(u'.');
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    if (dot < 0 || dot < slash) return u"unknown";
    StdString ext = path.SubString(dot + 1);
    ext.ToLower();
    for (const char16_t* known : kKnown)
        if (ext == known) return known;
    return u"unknown";
}

}  // namespace

size_t DataXmlDao::FirstRowOfPage(int& pageNumber, int pageSize, size_t total) {
    if (pageSize < 1) pageSize = 1;
    const int pages = total == 0 ? 1 : static_cast<int>((total - 1) / static_cast<size_t>(pageSize)) + 1;
    pageNumber = std::clamp(pageNumber, 1, pages);
    return static_cast<size_t>(pageNumber - 1) * static_cast<size_t>(pageSize);
}

StdString DataXmlDao::GetTopicRowsHtml(const std::vector<StdString>& pageIds, size_t highlighted) {
    std::vector<std::pair<TopicInfoDto, bool>> rows;
    {
        HAutoLock g(m_lock);
        for (size_t i = 0; i < pageIds.size(); ++i)
            if (const TopicInfoDto* t = FindTopic(pageIds[i])) rows.emplace_back(*t, i == highlighted);
    }
    std::u16string out = u"<div class=\"kpg_ts_crcon\">\n";
    for (const auto& row : rows) TopicRow(out, row.first, row.second);
    out += u"</div>\n";
    return StdString(std::move(out));
}

StdString DataXmlDao::GetMyDownloadsListHtml(const std::vector<StdString>& ids, int sortCode, int& pageNumber) {
    HAutoLock g(m_lock);
    if (ids.empty()) return StdString();
    const std::vector<const TopicInfoDto*> topics = SortedRecords(ids, sortCode);
    const size_t first = FirstRowOfPage(pageNumber, kMyDownloadsPageSize, ids.size());
    std::u16string out = u"<div class=\"kpg_down_ts_crcon\">\n";
    for (size_t i = first; i < topics.size() && i < first + kMyDownloadsPageSize; ++i) DownloadRow(out, *topics[i]);
    out += u"</div>\n";
    return StdString(std::move(out));
}

StdString DataXmlDao::GetDownloadBoxHtml(const std::vector<StdString>& ids) {
    HAutoLock g(m_lock);
    const std::vector<const TopicInfoDto*> topics = SortedRecords(ids, kDownloadTimeDesc);
    std::u16string out = u"<div class=\"download\">\n<div class=\"title\"><span class=\"showtext\">";
    AppendHtmlText(out, Text(u"teamroom.news.download.mydownload"));
    out += u"</span>";
    if (topics.empty()) {
        out += u"</div>\n";
        AppendHtmlText(out, Text(u"teamroom.news.download.nofile"));
        out += u"\n</div>\n";
        return StdString(std::move(out));
    }
    out += u"<a class=\"dl_more\" href=\"/TeamRoomdown.cgi\" target=\"_blank\">";
    AppendHtmlText(out, Text(u"teamroom.news.download.more"));
    out +=
        u"<img src=\"teamroom/css/images/arrowright.gif\" width=\"9\" height=\"7\" /></a></div>\n"
        u"<ul class=\"listDl\">\n";
    for (size_t i = 0; i < topics.size() && i < static_cast<size_t>(kDownloadBoxRows); ++i) {
        const TopicInfoDto& t = *topics[i];
        out += u"<li class=\"";
        out += BoxRowClass(t.downpath);
        out += u"\" id=\"dl_";
        AppendAttribute(out, t.id);
        out += u"\"><a href=\"javascript:void(0);\"";
        Call(out, u"opendowntopic", t.id);
        out += u" title=\"";
        AppendAttribute(out, t.title);
        out += u"\">";
        AppendHtmlText(out, t.title);
        out += u"</a></li>\n";
    }
    out += u"</ul>\n</div>\n";
    return StdString(std::move(out));
}
