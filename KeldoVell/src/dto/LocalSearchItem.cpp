/*
 * Lays out one search hit when it is constructed and later only paints the stored pieces. The
 * constructor copies the record, derives the icon and text rectangles from the row's top left
 * corner, splits the title round the searched words and builds the second line and the tooltip.
 * Draw picks the colours by selection, and Open goes on only with an address that passes
 * IsServerPath. The static text builders work from their arguments alone.
 */
#include "KeldoVell/src/dto/LocalSearchItem.h"

#include <vector>

#include "utils/ShellHandle.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kLogSource = "src\\dto\\LocalSearchItem";

int Measure(const gui::Canvas* canvas, const StdString& text) {
    const gui::Font* font = SearchItemDto::GetFont();
    if (!canvas || !font || text.IsEmpty()) return 0;
    return static_cast<int>(canvas->MeasureText(text, *font).width);
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// Empty parts are left out: "A>>B>" gives A and B, and an empty path gives no parts.
std::vector<StdString> PathParts(const StdString& path) {
    std::vector<StdString> parts;
    int start = 0;
    while (start <= path.Length()) {
        int end = path.Find(u'>', start);
        if (end < 0) end = path.Length();
        if (end > start) parts.push_back(path.SubString(start, end - start));
        start = end + 1;
    }
    return parts;
}
}  // namespace

LocalSearchItem::LocalSearchItem(const LocalResultRecord& record, const gui::Canvas* measure) : m_record(record) {
    m_rcItem = record.rcItem;
    const int x = m_rcItem.left;
    const int y = m_rcItem.top;
    m_rcIcon = gui::Rect::FromXYWH(x + 25, y + 5, 20, 20);
    m_rcTitle = gui::Rect::FromXYWH(x + 50, y + 6, kTitleWidth, 18);
    m_rcSecondLine = gui::Rect::FromXYWH(x + 50, y + 29, kTitleWidth, 18);
    m_pIcon = LoadSearchImage(record.img);
    LayoutTitle(measure);
    m_strSecondLine = ProductPrefix(record.productName, record.productVersion);
    m_strSecondLine.Append(ShortPath(record.libPath, record.title));
    m_strTip = TipText(record);
}

void LocalSearchItem::LayoutTitle(const gui::Canvas* measure) {
    const StdString& title = m_record.title;
    // Both sides are lowered only for the search; the pieces are cut from the title itself and
    // keep its letter case. This relies on lowering leaving the positions unchanged.
    const int p = ToLowerCopy(title).Find(ToLowerCopy(m_record.highLightKey));
    if (p < 0) {
        m_bNoMatch = true;
        m_strBefore = title;
        m_rcBefore = m_rcTitle;
        return;
    }
    m_strBefore = title.SubString(0, p);
    m_strMatch = title.SubString(p, m_record.highLightKey.Length());
    m_strAfter = title.SubString(p + m_strMatch.Length());
    const int end = m_rcTitle.left + kTitleWidth;
    auto place = [&](int left, const StdString& piece) {
        int right = left + Measure(measure, piece);
        // A piece that would pass the title's end is cut there: with the end at 600, one that
        // starts at 580 and measures 40 stops at 600. One that starts beyond the end gets its own
        // left as its right edge, so a width is never negative.
        if (right > end) right = std::max(left, end);
        return gui::Rect{left, m_rcTitle.top, right, m_rcTitle.bottom};
    };
    m_rcBefore = place(m_rcTitle.left, m_strBefore);
    int matchLeft = m_rcBefore.right;
    // Pieces meet 4 pixels closer unless a blank parts them: the measure
    // of a piece leaves room at its ends.
    if (!m_strBefore.IsEmpty() && !IsBlank(m_strBefore.GetAt(m_strBefore.Length() - 1))) matchLeft -= 4;
    m_rcMatch = place(matchLeft, m_strMatch);
    int afterLeft = m_rcMatch.right;
    if (!m_strAfter.IsEmpty() && !IsBlank(m_strAfter.GetAt(0))) afterLeft -= 4;
    m_rcAfter = place(afterLeft, m_strAfter);
}

StdString LocalSearchItem::ProductPrefix(const StdString& productName, const StdString& productVersion) {
    if (productName.IsEmpty()) return StdString();
    StdString prefix(u"[");
    prefix.Append(productName);
    if (!productVersion.IsEmpty()) prefix.Append(u" ").Append(productVersion);
    prefix.Append(u"]");
    return prefix;
}

StdString LocalSearchItem::ShortPath(const StdString& libPath, const StdString& title) {
    std::vector<StdString> parts = PathParts(libPath);
    bool droppedTitle = false;
    // The title already stands in the first line, so it is not repeated here: "A>B>C>D" with the
    // title "d" loses D and becomes "A>...>C".
    if (!parts.empty() && parts.back().EqualsIgnoreCase(title)) {
        parts.pop_back();
        droppedTitle = true;
    }
    if (parts.size() >= 3) {
        StdString path(parts.front());
        path.Append(u">...>").Append(parts.back());
        return path;
    }
    if (parts.size() == 2) {
        StdString path(parts[0]);
        path.Append(u">").Append(parts[1]);
        return path;
    }
    // Once the title is dropped, libPath still contains it, so only the part left over is
    // returned. Otherwise libPath goes back unchanged, stray separators included: "Guide>" stays
    // "Guide>".
    if (parts.size() == 1) return droppedTitle ? parts[0] : libPath;
    // Reached when the path is empty, holds separators only or was the title alone.
    return StdString();
}

StdString LocalSearchItem::TipText(const LocalResultRecord& record) {
    StdString tip;
    if (!record.libName.IsEmpty()) {
        tip.Append(u"[").Append(record.libName);
        if (!record.libVersion.IsEmpty()) tip.Append(u" ").Append(record.libVersion);
        tip.Append(u"]:");
    }
    tip.Append(record.libPath);
    // The cut comes last, so the bracketed name counts towards the limit and it is the end of a
    // long path that is lost.
    if (tip.Length() > kMaxTipLength) tip = tip.SubString(0, kMaxTipLength);
    return tip;
}

bool LocalSearchItem::IsServerPath(const StdString& url) {
    // "/doc/a.html" passes; "//host/a.html", "a.html" and an empty address do not.
    return url.StartsWith(u"/") && !url.StartsWith(u"//");
}

void LocalSearchItem::Draw(gui::Canvas& canvas, bool selected) {
    if (selected) {
        if (const gui::Image* back = GetSelectedImage()) canvas.DrawImage(*back, ToRectF(m_rcItem));
    }
    if (m_pIcon) canvas.DrawImage(*m_pIcon, ToRectF(m_rcIcon));
    const gui::Color normal = selected ? kSelectedTextColor : kTextColor;
    // Without a match m_strBefore holds the whole title, and the match and after rectangles were
    // never laid out, so only the full title rectangle is used.
    if (m_bNoMatch) {
        DrawTrimmed(canvas, m_strBefore, normal, ToRectF(m_rcTitle));
    } else {
        DrawTrimmed(canvas, m_strBefore, normal, ToRectF(m_rcBefore));
        DrawTrimmed(canvas, m_strMatch, kHighlightColor, ToRectF(m_rcMatch));
        DrawTrimmed(canvas, m_strAfter, normal, ToRectF(m_rcAfter));
    }
    DrawTrimmed(canvas, m_strSecondLine, selected ? kSelectedTextColor : kSecondLineColor, ToRectF(m_rcSecondLine));
}

bool LocalSearchItem::GetTip(gui::Rect* rect, StdString* text) const {
    *rect = m_rcItem;
    *text = m_strTip;
    // The tooltip belongs to the whole row, the same area HitTest answers for, and is reported
    // even when its text is empty.
    return true;
}

bool LocalSearchItem::HitTest(gui::Point point) const {
    return m_rcItem.Contains(point);
}

void LocalSearchItem::Open() {
    // The address comes from a package: behind the server's address only a
    // path of its own, never "//host" or "@host" that would name another.
    if (!IsServerPath(m_record.url)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "the hit's address [%s] is no page of the server, not opened",
                   WideToUtf8(m_record.url).c_str());
        return;
    }
    // The base address is joined only after the check above, so the part added to it starts with a
    // single "/".
    StdString url = GetBaseUrl();
    url.Append(m_record.url);
    ShellHandle::GetInstance()->OpenUrl(url);
}
