// The list items of a task record in the toolkit's layout language: the
// downloading item, the finished item with its member block, the dustbin
// item and the member row. Record texts go in as XML-escaped attributes and
// as doubly escaped element text (the toolkit unescapes the HTML entities
// of a text once more after the XML parse); texts by key unescaped.
#include <tinyxml.h>

#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "utils/HtmlEscape.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// The width in px of a full progress bar; BuildItemHtml scales it by the downloaded share.
constexpr double kProgressWidth = 339.0;

// The text goes on as it is. Where a caller hands it straight to Pair or into an element, a quote
// or an ampersand in the resource would reach the XML parser raw.
StdString ItemText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

StdString Attr(const std::string& text) {
    return MarkupAttr(text);
}

// For element content only, since attributes go through Attr. By the double escaping, an ampersand
// goes out as &amp;amp; so that the XML parse leaves &amp; and the toolkit's own unescaping leaves
// the bare character.
StdString TitleText(const std::string& text) {
    return MarkupText(text);
}

StdString Num(int64_t v) {
    return DecimalText(v);
}

// Unsigned counterpart of Num, for values above the signed 64-bit range; ids pass through it too,
// so an id of -1 would be written as 18446744073709551615.
StdString UNum(uint64_t v) {
    return SysToWide(UInt64ToString(v));
}

StdString SizeText(uint64_t bytes) {
    return SysToWide(FormatFileSize(bytes));
}

// The attribute pair name="value" with a leading blank.
StdString Pair(const char16_t* name, const StdString& value) {
    // Does no escaping itself, so a value from a record must have passed Attr first. The leading
    // blank lets calls be chained directly behind a tag name or another pair.
    return StdString(u" ") + name + u"=\"" + value + u"\"";
}

// The defaults describe a finished item with both buttons usable, so LookOf sets only what
// differs. The extra fields hold a complete disabled attribute with its leading blank, or nothing.
struct LoadStateLook {
    StdString text;
    StdString style = u"color:#000000;";
    StdString deleteStyle = u"background:url(img/delete.png) no-repeat;";
    StdString deleteExtra;
    StdString openStyle = u"background:url(img/file.png) no-repeat;";
    StdString openExtra;
};

// The package state's text and the finished item's buttons; the dustbin
// shows only the loaded and failed states.
LoadStateLook LookOf(const std::string& state, bool dustbin) {
    LoadStateLook look;
    const StdString disabled = u" disabled=\"disabled\"";
    // With dustbin set, "-1" and "100" match no later branch either and keep the defaults with an
    // empty text, which BuildDustbinItemHtml takes as the sign to leave the element out.
    if (state == "-1" && !dustbin) {
        look.text = ItemText(u"keldowisp.libload.waiting.state.text");
        look.deleteStyle = u"background:url(img/delete_disable.png) no-repeat;";
        look.deleteExtra = disabled;
    } else if (state == "100" && !dustbin) {
        // Unlike "-1", which blocks only deleting, this state blocks opening as well.
        // UpdateFinishedBar tests the same "100" for its open button.
        look.text = ItemText(u"keldowisp.libload.loading.state.text");
        look.style = u"color:#0000ff;";
        look.deleteStyle = u"background:url(img/delete_disable.png) no-repeat;";
        look.deleteExtra = disabled;
        look.openStyle = u"background:url(img/file_grey.png) no-repeat;";
        look.openExtra = disabled;
    } else if (state == "0") {
        look.text = ItemText(u"keldowisp.libload.success.state.text");
    } else if (state == "-2") {
        look.text = ItemText(u"keldowisp.libload.fail.state.text");
        look.style = u"color:#ff005b;";
    }
    return look;
}

StdString LoadStateElement(const LoadStateLook& look) {
    return u"<div class=\"libloadstate\" style=\"" + look.style + u"\">" + look.text + u"</div>";
}

StdString OnlinePanel(const std::string& browseUrl) {
    // The outer panel is written even without an address, so items keep the same structure; only
    // the inner button depends on it.
    StdString html = u"<div class=\"onlineoperpanel\">";
    if (!browseUrl.empty())
        html.Append(u"<div class=\"onlineoper\"" + Pair(u"title", ItemText(u"keldowisp.online.btn.tips")) +
                Pair(u"browserUrl", Attr(browseUrl)) + u"></div>");
    return html + u"</div>";
}

// The name is needed in two forms: escaped once for the tooltip attribute and twice for the
// visible text. Neither can stand in for the other.
StdString TitleElement(const char16_t* cls, const std::string& name) {
    return StdString(u"<div class=\"") + cls + u"\"" + Pair(u"title", Attr(name)) + u">" + TitleText(name) +
           u"</div>";
}

}  // namespace

// Reads state as it is at the time of the call. BuildItemHtml therefore calls it after its switch,
// and a finished record goes out there with dlstate 1 instead of 4.
StdString DownloadTaskDTO::ItemAttributes(const std::string& name) const {
    return Pair(u"downloadid", UNum(static_cast<uint64_t>(id))) +
                     Pair(u"href", Attr(m_url)) + Pair(u"dlstate", Num(state)) + Pair(u"path", Attr(m_path)) +
                     Pair(u"filename", Attr(name)) + Pair(u"tasktype", Attr(m_displayicon));
}

StdString DownloadTaskDTO::TitleAndSizePanel(const std::string& name) const {
    StdString html;
    html.Append(u"\t<div class=\"taskitempanel\">" + TitleElement(u"tasktitle", name) + u"<div><div class=\"taskfilesize\">" +
            SizeText(filesize) + u"</div>");
    // Only the split archive error gets a message line here; a record with any other error shows
    // just its title and size.
    if (error == kErrorSplitArchive) {
        // Attr and TitleText take narrow text, so the wide error text is converted back before it
        // is escaped.
        const std::string message = SysText(GetDisplayErrorText());
        html.Append(u"<div class=\"taskmsginfo\"" + Pair(u"title", Attr(message)) + u">" + TitleText(message) + u"</div>");
    }
    html.Append(u"</div></div>\n\t" + OnlinePanel(m_browseurl) + u"\n");
    return html;
}

std::string DownloadTaskDTO::ItemName() {
    // The fallback is stored in the record, not just returned, so GetFileName gives the proposed
    // name from then on. This is why the item builders cannot be const. With both names empty the
    // result is empty.
    if (m_filename.empty()) m_filename = m_proposedName;
    return m_filename;
}

// The switch first settles what differs by state (bar, info text, button), then one common layout
// is filled in. Empty styles mean the toolkit's normal look, so a state sets only what departs
// from a running download.
StdString DownloadTaskDTO::BuildItemHtml() {
    StdString barStyle, barImage = u"url(img/progressfront.png)", info, infoTip, button = u"pausebtn";
    const char16_t* buttonTipKey = u"keldowisp.pasue.btn.tips";
    switch (state) {
        case kTaskWaiting:
            barStyle = u"display:none;";
            info = infoTip = ItemText(u"keldowisp.task.waitting.text");
            break;
        case kTaskFinished:
            // Still in the downloading list: shown as downloading until the
            // engine is asked again.
            state = kTaskDownloading;
            [[fallthrough]];
        case kTaskDownloading:
            info = m_remainingTime;
            infoTip = ItemText(u"keldowisp.task.leaving.downloadtime.tips");
            break;
        // info and infoTip stay empty: a paused item keeps its bar, with the disabled image, but
        // shows no message.
        case kTaskPaused:
            barImage = u"url(img/progressfrontdisable.png)";
            button = u"continuebtn";
            buttonTipKey = u"keldowisp.continue.btn.tips";
            break;
        case kTaskFailed:
            barStyle = u"display:none;";
            // For the two application errors the visible text is the apply description, because
            // the error text is needed below as the value of applydownloadhref.
            info = infoTip = error == kErrorNeedsApplication || error == kErrorNeedsApplicationPage
                                 ? GetApplyDecText()
                                 : GetDisplayErrorText();
            button = u"continuebtn";
            buttonTipKey = u"keldowisp.continue.btn.tips";
            break;
        // Leaves before ItemName runs, so a record in an unknown state is not changed.
        default:
            return StdString();
    }
    const std::string name = ItemName();
    const StdString speedText = state == kTaskDownloading ? SysToWide(m_speedText) : StdString(u"0B/S");
    // The zero test keeps an unknown size from dividing by zero. The cast cuts off the fraction:
    // 50 of 200 bytes give 0.25 * 339 = 84.75, hence 84 px.
    const int width = filesize != 0 ? static_cast<int>(static_cast<float>(downloadsize) / static_cast<float>(filesize) *
                                                       kProgressWidth)
                                    : 0;
    const bool apply = state == kTaskFailed && (error == kErrorNeedsApplication || error == kErrorNeedsApplicationPage);
    // Failure texts can carry record or server text and are escaped; the other states use a
    // resource text or the formatted remaining time, which go in as they are.
    const StdString infoText = state == kTaskFailed ? TitleText(SysText(info)) : info;

    StdString html = u"<div class=\"taskitem\"" + ItemAttributes(name) +
                     Pair(u"ErrorFlag", Num(error)) + u">\n";
    html.Append(u"\t<img class=\"fileicon\"" + Pair(u"src", Attr(GetFileIconKey(name, m_displayicon))) + u"/>\n");
    html.Append(u"\t<div class=\"taskitempanel\">\n\t\t" + TitleElement(u"tasktitle", name) + u"\n");
    html.Append(u"\t\t<div class=\"progressbg\"" + Pair(u"style", barStyle) + u"><div class=\"progressfront\"" +
            Pair(u"style", u"background:" + barImage + u";width:" + Num(width) + u"px;height:2px;") + u"></div></div>\n");
    html.Append(u"\t\t<div class=\"msgcontainer\"><div class=\"msginfo\"" +
            Pair(u"style", state == kTaskFailed ? StdString(u"color:#ff005b;") : StdString()) +
            Pair(u"title", Attr(SysText(infoTip))) + u">" + infoText + u"</div>");
    // The element is written for every state and merely hidden when apply is false, so the layout
    // does not change with the error.
    html.Append(u"<div class=\"taskapply\"" + Pair(u"style", apply ? StdString(u"display:block;") : StdString(u"display:none;")) +
            Pair(u"applydownloadhref", Attr(SysText(GetDisplayErrorText()))) +
            Pair(u"title", ItemText(u"keldowisp.task.dl.apply")) + u">" + ItemText(u"keldowisp.task.dl.apply") +
            u"</div></div>\n\t</div>\n");
    html.Append(u"\t" + OnlinePanel(m_browseurl) + u"\n");
    html.Append(u"\t<div class=\"doingpanel\"><div class=\"downloadsize\">" + SizeText(downloadsize) + u"/" +
            SizeText(filesize) + u"</div><div class=\"downloadspeed\">" + speedText + u"</div></div>\n");
    html.Append(u"\t<div class=\"operator\"><div" + Pair(u"class", button) + Pair(u"title", ItemText(buttonTipKey)) +
            u"></div><div class=\"deltaskbtn\"" + Pair(u"style", u"background:url(img/delete.png) no-repeat;") +
            Pair(u"title", ItemText(u"keldowisp.deltask.btn.tips")) + u"></div></div>\n</div>");
    return html;
}

// Returns two sibling elements, the item and its ziplist block, without a common root.
StdString DownloadTaskDTO::BuildFinishedItemHtml() {
    const std::string name = ItemName();
    const LoadStateLook look = LookOf(m_libloadstate, false);
    StdString html = u"<div class=\"taskitem\"" + ItemAttributes(name) +
                     Pair(u"libloadstate", Attr(m_libloadstate)) + Pair(u"zipfilelistid", Attr(m_zipfilelistid)) +
                     u">\n";
    html.Append(u"\t<img class=\"fileicon\"" + Pair(u"src", Attr(GetFileIconKey(name, m_displayicon))) + u"/>\n");
    html.Append(TitleAndSizePanel(name));
    // An empty load state means the task has no package state to show; the panel stays, but
    // without content.
    html.Append(u"\t<div class=\"libloadstatepanel\">" +
            (m_libloadstate.empty() ? StdString() : LoadStateElement(look)) + u"</div>\n");
    html.Append(u"\t<div class=\"operator\"><div class=\"openfile\"" + look.openExtra + Pair(u"style", look.openStyle) +
            Pair(u"title", ItemText(u"keldowisp.openfile.btn.tips")) + u"></div><div class=\"openfloder\"" +
            Pair(u"title", ItemText(u"keldowisp.openfloder.btn.tips")) + u"></div><div class=\"deltaskbtn\"" +
            look.deleteExtra + Pair(u"style", look.deleteStyle) + Pair(u"title", ItemText(u"keldowisp.deltask.btn.tips")) +
            u"></div></div>\n</div>\n");
    // Carries the same value as the item's zipfilelistid attribute, which ties the block to its
    // item. It is written even when there are no members.
    html.Append(u"<div class=\"ziplist\"" + Pair(u"downloadid", Attr(m_zipfilelistid)) + u">");
    // Members are shared between copies of a task, so a name that ItemName fills in for a member
    // appears in all of those copies.
    for (const auto& member : m_members) html.Append(member->BuildMemberItemHtml());
    return html + u"</div>";
}

StdString DownloadTaskDTO::BuildDustbinItemHtml() {
    const std::string name = ItemName();
    const LoadStateLook look = LookOf(m_libloadstate, true);
    // Waiting, downloading and paused tasks share the last class, as does any state other than
    // finished and failed.
    const char16_t* stateClass = state == kTaskFinished ? u"dlstatusimgdone"
                                 : state == kTaskFailed ? u"dlstatusimgfailed"
                                                        : u"dlstatusimgdoing";
    StdString html = u"<div class=\"taskitem\"" + ItemAttributes(name) +
                     Pair(u"libloadstate", Attr(m_libloadstate)) + u">\n";
    html.Append(StdString(u"\t<div class=\"") + stateClass + u"\"></div>\n");
    html.Append(u"\t<img class=\"taskitemimg\"" + Pair(u"src", Attr(GetFileIconKey(name, m_displayicon))) + u"/>\n");
    html.Append(TitleAndSizePanel(name));
    // Both tests are needed: an empty state has no text, and a state such as "100" is set but has
    // none in the dustbin.
    html.Append(u"\t<div class=\"libloadstatedustpanel\">" +
            (m_libloadstate.empty() || look.text.IsEmpty() ? StdString() : LoadStateElement(look)) + u"</div>\n");
    html.Append(u"\t<div class=\"operator\"><div class=\"restorebtn\"" + Pair(u"title", ItemText(u"keldowisp.rollback.btn.tips")) +
            u"></div><div class=\"openfloder\"" + Pair(u"title", ItemText(u"keldowisp.openfloder.btn.tips")) +
            u"></div><div class=\"delfile\"" + Pair(u"title", ItemText(u"keldowisp.deltask.btn.tips")) + u"></div></div>\n</div>");
    return html;
}

// A member row has no size, buttons or online panel. It takes only the text and colour from
// LookOf; the button styles are ignored.
StdString DownloadTaskDTO::BuildMemberItemHtml() {
    const std::string name = ItemName();
    StdString html = u"<div class=\"ziptaskitem\"" + ItemAttributes(name) +
                     Pair(u"libloadstate", Attr(m_libloadstate)) + u">";
    html.Append(u"<img class=\"zipfileicon\"" + Pair(u"src", Attr(GetFileIconKey(name, m_displayicon))) + u"/>");
    html.Append(u"<div class=\"ziptaskitempanel\">" + TitleElement(u"ziptasktitle", name));
    if (!m_libloadstate.empty())
        html.Append(u"<div class=\"ziplibloadstatepanel\">" + LoadStateElement(LookOf(m_libloadstate, false)) + u"</div>");
    return html + u"</div></div>";
}
