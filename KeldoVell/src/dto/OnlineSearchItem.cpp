/*
 * Lays out a row's icon, label and key inside its rectangle, paints them, and builds the address
 * that Open hands to the shell. The row stores no key: Draw, GetTip and Open ask for the shared
 * current key when they run, so an existing row follows a later change of it. The address is
 * nested: the encoded key goes into the template, and the filled template travels as the url
 * parameter of a login request.
 */
#include "KeldoVell/src/dto/OnlineSearchItem.h"

#include "utils/ShellHandle.h"
#include "utils/core/StringConvert.h"

OnlineSearchItem::OnlineSearchItem(const StdString& label, const StdString& iconFile, const StdString& addressTemplate,
                                   const gui::Rect& rcItem, int encodingKind)
    : m_strLabel(label), m_strIconFile(iconFile), m_strTemplate(addressTemplate), m_nEncodingKind(encodingKind) {
    m_rcItem = rcItem;
    const int x = rcItem.left;
    const int y = rcItem.top;
    m_rcIcon = gui::Rect::FromXYWH(x + 5, y + 5, 20, 20);
    m_rcLabel = gui::Rect::FromXYWH(x + 30, y + 6, 130, 18);
    m_rcKey = gui::Rect::FromXYWH(x + 162, y + 6, 400, 18);
    m_pIcon = LoadSearchImage(iconFile);
}

void OnlineSearchItem::Draw(gui::Canvas& canvas, bool selected) {
    if (selected) {
        if (const gui::Image* back = GetSelectedImage()) canvas.DrawImage(*back, ToRectF(m_rcItem));
    }
    if (m_pIcon) canvas.DrawImage(*m_pIcon, ToRectF(m_rcIcon));
    const gui::Color color = selected ? kSelectedTextColor : kTextColor;
    DrawTrimmed(canvas, m_strLabel, color, ToRectF(m_rcLabel));
    DrawTrimmed(canvas, GetCurrentSearchKey(), color, ToRectF(m_rcKey));
}

bool OnlineSearchItem::GetTip(gui::Rect* rect, StdString* text) const {
    *rect = m_rcItem;
    *text = GetCurrentSearchKey();
    return true;
}

bool OnlineSearchItem::HitTest(gui::Point point) const {
    return m_rcItem.Contains(point);
}

StdString OnlineSearchItem::EncodeKey(const StdString& key, int encodingKind) {
    if (encodingKind == 1) return UrlEncode(key);
    if (encodingKind == 2) return Escape(Escape(Escape(key)));
    return key;
}

StdString OnlineSearchItem::GetOpenPath(const StdString& key) const {
    StdString address(m_strTemplate);
    address.ReplaceAll(u"{0}", EncodeKey(key, m_nEncodingKind));
    StdString path(u"/loginSupport.cgi?desktime=700&action=AutoLogin&url=");
    // The filled address is encoded twice, over the key's own encoding: a "%" that EncodeKey left
    // becomes "%25" and then "%2525". Two decodings give back the address with the key still
    // encoded.
    path.Append(UrlEncode(UrlEncode(address)));
    return path;
}

void OnlineSearchItem::Open() {
    StdString url = GetBaseUrl();
    url.Append(GetOpenPath(GetCurrentSearchKey()));
    ShellHandle::GetInstance()->OpenUrl(url);
}
