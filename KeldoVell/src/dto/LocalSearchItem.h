// A local documentation hit of the search box: its title with the searched
// words marked, a second line with the product and a short path, the whole
// path in the tooltip; opening it opens the hit's page of KeldoHS.
#pragma once

#include "KeldoVell/src/dto/SearchItemDto.h"

// One hit of the server's result file: its eight texts, the row's
// rectangle and the words to mark.
struct LocalResultRecord {
    StdString title;
    StdString libPath;
    StdString libName;
    StdString libVersion;
    StdString productName;
    StdString productVersion;
    StdString url;
    StdString img;
    gui::Rect rcItem;
    StdString highLightKey;
};

class LocalSearchItem : public SearchItemDto {
public:
    // The longest tooltip text.
    static constexpr int kMaxTipLength = 400;
    // The title's width; pieces are cut where it ends.
    static constexpr int kTitleWidth = 550;

    // Lays the row out; canvas measures the title's pieces (null: the
    // pieces are laid out as if each were 0 wide).
    LocalSearchItem(const LocalResultRecord& record, const gui::Canvas* measure);

    void Draw(gui::Canvas& canvas, bool selected) override;
    bool GetTip(gui::Rect* rect, StdString* text) const override;
    bool HitTest(gui::Point point) const override;
    // Opens base address + url, only for an address of the server's own
    // pages (one starting with a single "/"); anything else is logged.
    void Open() override;

    const LocalResultRecord& Record() const { return m_record; }
    const StdString& GetBefore() const { return m_strBefore; }
    const StdString& GetMatch() const { return m_strMatch; }
    const StdString& GetAfter() const { return m_strAfter; }
    bool IsNoMatch() const { return m_bNoMatch; }
    const gui::Rect& GetBeforeRect() const { return m_rcBefore; }
    const gui::Rect& GetMatchRect() const { return m_rcMatch; }
    const gui::Rect& GetAfterRect() const { return m_rcAfter; }
    const StdString& GetSecondLine() const { return m_strSecondLine; }
    const StdString& GetTipText() const { return m_strTip; }

    // "[ProductName ProductVersion]" (the version only when there is one);
    // empty without a product name.
    static StdString ProductPrefix(const StdString& productName, const StdString& productVersion);
    // The path's parts at ">" with the last dropped when it is the title
    // (letter case aside): three or more "first>...>last", two
    // "first>second", one the part; a path of one part as it stands.
    static StdString ShortPath(const StdString& libPath, const StdString& title);
    // "[LibName LibVersion]:" (without a name nothing) and the whole path,
    // cut to kMaxTipLength units.
    static StdString TipText(const LocalResultRecord& record);
    // Whether the hit's address may be opened behind the server's address.
    static bool IsServerPath(const StdString& url);

private:
    void LayoutTitle(const gui::Canvas* measure);

    LocalResultRecord m_record;
    gui::Rect m_rcIcon;
    gui::Rect m_rcTitle;
    StdString m_strBefore;
    StdString m_strMatch;
    StdString m_strAfter;
    gui::Rect m_rcBefore;
    gui::Rect m_rcMatch;
    gui::Rect m_rcAfter;
    bool m_bNoMatch = false;
    StdString m_strSecondLine;
    gui::Rect m_rcSecondLine;
    StdString m_strTip;
};
