/*
 * Keeps the contents of the two kinds of tab. The upgrade tab holds separate entries with a read
 * mark, so that a caller can take either everything or only what is new; the other kind holds a
 * single HTML text. Both keep the message count their callers pass in.
 */
#include "KeldoVell/src/extend/msg/dlg/MsgBaseDto.h"

StdString MsgDocUpdateDto::NoDataBlock(const StdString& text) {
    StdString html(u"\t<div class=\"ms-detail\" style=\"display:block;\">");
    html.Append(u"<div class=\"ms-errorpic\" style=\"background: url(images/nodata.png) no-repeat;width:83px;"
                u"height:76px;float: left;margin-right: 10px;margin-top: 40px;margin-left: 230px;\"></div>");
    html.Append(u"<div class=\"ms-errorinfo\" style=\"width:550px;font-size:13px;overflow:hidden;"
                u"margin-left: 0px;\">");
    html.Append(u"<div class=\"ms-errortips\"  style=\"text-align:center;margin-top:10px;width:550px;\">");
    html.Append(text).Append(u"</div></div></div>");
    return html;
}

// Also clears the read marks, so a following GetNewItems does not deliver the same entries twice.
// The message count is left alone.
StdString MsgDocUpdateDto::GetContent() {
    if (m_lstItem.empty()) return NoDataBlock(m_strNoDataText);
    StdString content;
    for (Entry& entry : m_lstItem) {
        content.Append(entry.text);
        entry.isNew = false;
    }
    return content;
}

std::vector<StdString> MsgDocUpdateDto::GetNewItems() {
    std::vector<StdString> items;
    for (Entry& entry : m_lstItem) {
        if (!entry.isNew) continue;
        items.push_back(entry.text);
        entry.isNew = false;
    }
    return items;
}

// The count is the caller's and need not equal the entries added: 3 with one text turns a count of
// 2 into 5 and adds one entry. An empty text drops its count too.
void MsgDocUpdateDto::AppendContent(int count, const StdString& text) {
    if (text.IsEmpty()) return;
    m_lstItem.push_front(Entry{text, true});
    m_nMsgCount += count;
}

// An empty text leaves the tab empty with a count of 0, so GetContent then gives the no-data
// block.
void MsgDocUpdateDto::ReplaceContent(int count, const StdString& text) {
    m_lstItem.clear();
    m_nMsgCount = 0;
    AppendContent(count, text);
}

void MsgSingleHtmlDto::AppendContent(int count, const StdString& text) {
    if (text.IsEmpty()) return;
    m_strHtml.Append(text);
    m_nMsgCount += count;
}

// Takes both values as given: unlike the upgrade tab, an empty text still sets the count.
void MsgSingleHtmlDto::ReplaceContent(int count, const StdString& text) {
    m_nMsgCount = count;
    m_strHtml = text;
}
