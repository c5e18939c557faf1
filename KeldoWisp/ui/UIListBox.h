// The control of a "listbox" element: a list of text entries kept sorted
// (letter case aside, then by code unit), drawn one row each on a white
// ground, one of them selectable by a click ("selchange" when the selection
// changes). A vertical scroll bar appears when the rows are taller than
// the control, a horizontal one when the horizontal extent (set by the
// owner, in pixels, as wide as the widest entry wants) is wider; arrows,
// track clicks, the thumbs and the wheel scroll them.
//
// The control's text is its entries, one a line (what a scene dump shows);
// it is never measured or drawn as text. The state word carries the
// selected index + 1 in its top 16 bits (0: none), also for the dump.
#pragma once

#include <string>
#include <vector>

#include "ui/UIControl.h"

class UIListBox : public UIControl {
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kBarSize = 14;
    static constexpr int kTextIndent = 4;
    static constexpr int kWheelRows = 3;
    static constexpr int kNoSelection = -1;

    explicit UIListBox(UIControl* parent);

    UIRect EstimateSize() override;
    void DoEvent(UIEvent& event) override;
    void Paint(gui::Canvas& canvas) override;

    // Inserts the entry at its sorted place; its index.
    int AddString(const StdString& text);
    // Removes the entry; false for an index outside the list.
    bool DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const StdString& GetString(int index) const { return m_entries[static_cast<size_t>(index)]; }
    const std::vector<StdString>& GetStrings() const { return m_entries; }
    int GetCurSel() const { return m_selected; }
    void SetCurSel(int index);
    // Scrolls so the entry is the first row shown (as far as the list goes).
    void SetTopIndex(int index);
    int GetTopIndex() const;
    void SetHorizontalExtent(int pixels);
    int GetHorizontalExtent() const { return m_extent; }
    int GetScrollX() const { return m_scrollX; }
    int GetScrollY() const { return m_scrollY; }
    // The entry's text width in the control's font.
    int MeasureEntry(const StdString& text);

    // ---- geometry in window coordinates (for painting and hits) ----
    struct Bars {
        UIRect inner;      // inside the border, less the bars
        UIRect vertical;   // empty when not shown
        UIRect horizontal; // empty when not shown
    };
    Bars GetBars() const;

private:
    enum class Part { kNone, kRows, kUp, kDown, kUpPage, kDownPage, kVThumb, kLeft, kRight, kLeftPage, kRightPage, kHThumb };
    struct Thumb {
        UIRect rect;
        int travel = 0;  // pixels the thumb can move
    };
    Thumb VerticalThumb(const Bars& bars) const;
    Thumb HorizontalThumb(const Bars& bars) const;
    Part PartAt(int x, int y) const;
    int ContentHeight() const { return GetCount() * kRowHeight; }
    int MaxScrollY() const;
    int MaxScrollX() const;
    void ScrollTo(int x, int y);
    void Step(Part part);
    void UpdateText();
    void PaintBar(gui::Canvas& canvas, const UIRect& bar, const Thumb& thumb, bool vertical);

    std::vector<StdString> m_entries;
    int m_selected = kNoSelection;
    int m_extent = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    Part m_dragging = Part::kNone;
    int m_dragAnchor = 0;  // mouse coordinate minus the thumb's at the press
};
