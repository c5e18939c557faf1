/*
 * Builds an HTML entry for each label of a message record and packs it into a msglist document
 * that MsgTabStore can read. The work goes from the inside out: record texts are escaped as they
 * enter the HTML, the finished HTML is escaped twice to become one query value, and that value
 * goes into an item's content attribute. The functions keep no state of their own; whatever they
 * need from the shell arrives in a context, which is filled once per call when the caller gives
 * none.
 */
#include "KeldoVell/src/extend/msg/dlg/UpgradeMsgItems.h"

#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "utils/HtmlEscape.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kItemsLogSource = "src\\extend\\msg\\dlg\\UpgradeMsgItems";
const char16_t* const kItemsBullet = u"   \u25CF ";

// A text as XML (and so HTML) markup.
StdString ItemXmlText(const StdString& text) {
    // The TinyXML encoder works on narrow strings, hence the way through UTF-8 and back.
    return Utf8ToStdString(MsgXmlText(WideToUtf8(text)));
}

// Chooses one of three forms: a title that sends a message when clicked, plain text, or a link.
// The title must come in unescaped, because it is escaped here for both the tooltip and the text.
StdString TitleBlock(const MsgRecord& record, const MsgRecordLabel& label, const StdString& title,
                     const UpgradeMsgContext& context) {
    const StdString shownTitle = ItemXmlText(title);
    StdString html;
    // Tested before the URL is looked at: for this type the URL goes out as click data and does
    // not become a link, so the check for a local path does not apply.
    if (record.GetType() == kUpgradeToolTitleType) {
        html.Append(u"<div class=\"uadate_title_link\" title=\"").Append(shownTitle);
        html.Append(u"\" style=\"text-overflow:ellipsis;font-size:14px;float:left;width:130px;height:18px;"
                    u"color:#006699;cursor:pointer;\"");
        html.Append(u" onclick=\"action=sendmessage&amp;winHandle=").Append(DecimalText(context.mainWindow));
        html.Append(u"&amp;msg=").Append(u"2041").Append(u"&amp;data=");
        // The data comes back from the attribute as it was before escaping.
        html.Append(ItemXmlText(record.GetDescription() + u"#" + label.GetUrl()));
        html.Append(u"\" >").Append(shownTitle).Append(u"</div>");
        return html;
    }
    const StdString& url = label.GetUrl();
    // An empty URL is an ordinary label without a link and is not logged. Both an empty and a
    // foreign URL end as plain text below.
    if (!url.IsEmpty() && !IsLocalMsgPath(url))
        Log::Write(Log::kInfo, kItemsLogSource, __LINE__, "BuildUpgradeMsgItems, label url is no path on the server: [%s]",
                   SysText(url).c_str());
    if (url.IsEmpty() || !IsLocalMsgPath(url)) {
        html.Append(u"<div class=\"update-title\" title=\"").Append(shownTitle);
        html.Append(u"\" style=\"text-overflow:ellipsis;font-size:12px;float:left;width:160px;height:18px;"
                    u"color:#000000;\">");
        html.Append(shownTitle).Append(u"</div>");
        return html;
    }
    html.Append(u"<div class=\"update-title\" title=\"").Append(shownTitle);
    html.Append(u"\" style=\"float:left;\"><a  style=\"text-overflow:ellipsis;font-size;width:160px;height:18px;"
                u"color:#006699;cursor:pointer;\" href=\"");
    html.Append(BuildMsgLink(url, context.host, context.port));
    html.Append(u"\">").Append(shownTitle).Append(u"</a></div>");
    return html;
}

// The class name stands twice, on the block and in the click text, so the two have to be changed
// together.
StdString NoPromptBlock(const UpgradeMsgContext& context) {
    StdString html(u"<div class=\"uadate-noremind\" style=\"text-overflow:ellipsis;width:170px;height:18px;"
                   u"float:left;font-size:12px;color:#006699;cursor:pointer;\">");
    html.Append(u"<div  title=\"").Append(ItemXmlText(context.noPromptText));
    html.Append(u"\" onclick=\"action=sendmessage&amp;classname=uadate-noremind&amp;changecolor=true&amp;"
                u"color=#bcbcbc&amp;winHandle=");
    html.Append(DecimalText(context.mainWindow)).Append(u"&amp;msg=").Append(u"2040");
    html.Append(u"&amp;data=true\">");
    html.Append(context.noPromptText).Append(u"</div></div>");
    return html;
}

// The lines "a", "" and "b" give "a", the bullet, "b": an empty line leaves no bullet behind. The
// bullet goes before a line and only when text is already there, so none stands at either end.
StdString LabelDescription(const MsgRecordLabel& label) {
    StdString text;
    for (const StdString& line : label.GetMsgs()) {
        if (line.IsEmpty()) continue;
        if (!text.IsEmpty()) text.Append(kItemsBullet);
        text.Append(line);
    }
    return text;
}

StdString ItemHtml(const MsgRecord& record, const MsgRecordLabel& label, bool showNoPrompt,
                   const UpgradeMsgContext& context) {
    StdString title = record.GetDescription();
    // One label shows the record's description alone. With two or more, the description "Update"
    // and the label title "Tool" give "Update-Tool", which keeps the entries apart.
    if (record.GetLabels().size() >= 2) title.Append(u"-").Append(label.GetTitle());
    StdString html(u"<div class=\"content-showrect\" style=\"display:block;width:510px;margin-left:10px;"
                   u"padding-left:10px;overflow-y:auto;overflow-x:hidden;\"><div class=\"update-item\">");
    html.Append(u"<div style=\"width:500px;height:16px;\">");
    html.Append(u"<div class=\"msg_head\" style=\"float:left;width:375px;\">");
    html.Append(TitleBlock(record, label, title, context));
    if (showNoPrompt) html.Append(NoPromptBlock(context));
    html.Append(u"</div>");
    html.Append(u"<div class=\"update-date\" style=\"float:left;text-align:right;padding-top:3px;font-size:12px;"
                u"width:110px;height:18px;color:#999999;\">");
    html.Append(context.dateText).Append(u"</div>");
    html.Append(u"</div>");
    // Escaped once, after joining, and used twice: the tooltip carries the whole text in case the
    // box of fixed height cuts it.
    const StdString description = ItemXmlText(LabelDescription(label));
    html.Append(u"<div class=\"update-describe\" title=\"").Append(description);
    html.Append(u"\" style=\"text-overflow:ellipsis;margin-top:3px;font-size:12px;float:left;width:500px;"
                u"height:32px;color:#444444;\">");
    html.Append(description).Append(u"</div>");
    html.Append(u"</div>");
    html.Append(u"<div class=\"separate_line\"></div></div>");
    return html;
}

}  // namespace

// The time is taken here, once, so all documents built from one context show the same date even if
// building them crosses a minute.
UpgradeMsgContext UpgradeMsgContext::FromShell(const GlobalFun& global) {
    UpgradeMsgContext context;
    context.mainWindow = global.GetMainWindow();
    context.host = global.GetServerHost();
    context.port = global.GetHSPort();
    context.dateText = GetNowText();
    context.noPromptText = global.GetText(u"tray.main.btn.noprompt");
    context.tabName = global.GetText(u"message.manager.tab.upgrate");
    context.tabTip = global.GetText(u"message.manager.tab.upgrate.tips");
    return context;
}

// A leading "//" would start the name of another host rather than a path. So "/a/b" passes, while
// "//other/b", a full address and an empty text do not.
bool IsLocalMsgPath(const StdString& url) {
    return url.StartsWith(u"/") && !url.StartsWith(u"//");
}

// Address and path are joined without a separator, so url must begin with "/", which callers check
// with IsLocalMsgPath. Host "hs", port 80 and "/a?b=1&c=2" give an address ending in
// "hs:80/a?b=1&amp;c=2".
StdString BuildMsgLink(const StdString& url, const StdString& host, int port) {
    StdString link;
    link.Format(u"http://%s:%d", host.CStr(), port);
    // "&" as "&amp;"; a quote or angle bracket, never in a path the server
    // writes, kept from ending the attribute.
    return link + EscapeHtmlAttribute(url);
}

// The literal tab id must stay equal to kUpgradeTabId, which the store compares it with. The
// double Escape is the counterpart of the store's double UnEscape, and the XML parser turns
// "&amp;" back into "&" before the pairs are split.
StdString BuildUpgradeTabItem(const UpgradeMsgContext& context) {
    StdString item(u"<item module=\"msg\" action=\"addtab\" content=\"tabid=defUpdate&amp;displayname=");
    item.Append(Escape(Escape(context.tabName))).Append(u"&amp;displaytip=");
    item.Append(Escape(Escape(context.tabTip))).Append(u"&amp;level=").Append(u"1000");
    item.Append(u"\"/>");
    return item;
}

// The tab item goes first because the store works in document order and would drop content for a
// missing tab. The item is put in as finished markup, and the text must be sent as UTF-8 to match
// its declaration.
StdString WrapMsgList(const StdString& item, const UpgradeMsgContext& context) {
    StdString doc(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    doc.Append(u"<msglist>").Append(BuildUpgradeTabItem(context)).Append(item).Append(u"</msglist>");
    return doc;
}

std::vector<StdString> BuildUpgradeMsgItems(const MsgRecord& record, bool showNoPrompt,
                                            const UpgradeMsgContext& context) {
    std::vector<StdString> documents;
    for (const MsgRecordLabel& label : record.GetLabels()) {
        StdString item(u"<item module=\"msg\" action=\"appendcontent\" "
                       u"content=\"tabid=defUpdate&amp;remind=true&amp;contenthtml=");
        // Once escaped, the markup's own quotes and "&" can end neither the attribute nor the
        // query value.
        item.Append(Escape(Escape(ItemHtml(record, label, showNoPrompt, context))));
        item.Append(u"\"/>");
        documents.push_back(WrapMsgList(item, context));
    }
    return documents;
}

std::vector<StdString> BuildUpgradeMsgItems(const MsgRecord& record, bool showNoPrompt) {
    return BuildUpgradeMsgItems(record, showNoPrompt, UpgradeMsgContext::FromShell(*GlobalFun::GetInstance()));
}
