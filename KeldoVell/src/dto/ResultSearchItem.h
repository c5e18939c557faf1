// The summary row: how many local hits the server counted, opening the
// cloud search page of KeldoHS with the key.
#pragma once

#include "KeldoVell/src/dto/SearchItemDto.h"

class ResultSearchItem : public SearchItemDto {
public:
    ResultSearchItem(const StdString& addressPath, int total, const gui::Rect& rcItem);

    void Draw(gui::Canvas& canvas, bool selected) override;
    bool HitTest(gui::Point point) const override;
    void Open() override;

    const StdString& GetDisplayText() const { return m_strText; }
    // The address Open opens for the key (the base address in front).
    StdString GetOpenPath(const StdString& key) const;

private:
    StdString m_strPath;
    int m_nTotal;
    StdString m_strText;
    gui::Rect m_rcIcon;
    gui::Rect m_rcText;
};
