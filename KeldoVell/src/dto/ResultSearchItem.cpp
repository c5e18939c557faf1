/*
 * Shows the number of hits in a row and opens a search page for the key. The text is made once, in
 * the constructor, so InitResources must have run by then, or text and picture stay empty. Open,
 * in contrast, reads the shared key when it is called.
 */
#include "KeldoVell/src/dto/ResultSearchItem.h"

#include "utils/ShellHandle.h"
#include "utils/core/StringConvert.h"

ResultSearchItem::ResultSearchItem(const StdString& addressPath, int total, const gui::Rect& rcItem)
    : m_strPath(addressPath), m_nTotal(total) {
    m_rcItem = rcItem;
    const int x = rcItem.left;
    const int y = rcItem.top;
    m_rcIcon = gui::Rect::FromXYWH(x + 5, y + 5, 20, 20);
    m_rcText = gui::Rect::FromXYWH(x + 30, y + 6, 500, 18);
    m_pIcon = LoadSearchImage(u"localsearch.png");
    if (total != 0) {
        m_strText = GetText(u"search.dlg.queryresult");
        m_strText.ReplaceAll(u"{0}", DecimalText(total));
    } else {
        m_strText = GetText(u"search.dlg.noresult");
    }
}

void ResultSearchItem::Draw(gui::Canvas& canvas, bool selected) {
    if (selected) {
        if (const gui::Image* back = GetSelectedImage()) canvas.DrawImage(*back, ToRectF(m_rcItem));
    }
    if (m_pIcon) canvas.DrawImage(*m_pIcon, ToRectF(m_rcIcon));
    DrawTrimmed(canvas, m_strText, selected ? kSelectedTextColor : kTextColor, ToRectF(m_rcText));
}

bool ResultSearchItem::HitTest(gui::Point point) const {
    return m_rcItem.Contains(point);
}

StdString ResultSearchItem::GetOpenPath(const StdString& key) const {
    // Normalised first, while the key still holds its own characters. The result fills both
    // parameters: the path "p?q=" and the key "x" give "p?q=x&userInput=x".
    const StdString k = Escape(Escape(NormalizeKey(key)));
    StdString path(m_strPath);
    path.Append(k).Append(u"&userInput=").Append(k);
    return path;
}

void ResultSearchItem::Open() {
    StdString url = GetBaseUrl();
    url.Append(GetOpenPath(GetCurrentSearchKey()));
    ShellHandle::GetInstance()->OpenUrl(url);
}
