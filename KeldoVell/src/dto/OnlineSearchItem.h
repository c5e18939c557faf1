// A search of the maker's support site for the current key, opened through
// KeldoHS, which logs the user in to the site and forwards the browser.
#pragma once

#include "KeldoVell/src/dto/SearchItemDto.h"

class OnlineSearchItem : public SearchItemDto {
public:
    // kind 1: the key as UTF-8 percent-encoding; kind 2: script-style
    // escaped three times.
    OnlineSearchItem(const StdString& label, const StdString& iconFile, const StdString& addressTemplate,
                     const gui::Rect& rcItem, int encodingKind);

    void Draw(gui::Canvas& canvas, bool selected) override;
    bool GetTip(gui::Rect* rect, StdString* text) const override;
    bool HitTest(gui::Point point) const override;
    void Open() override;

    const StdString& GetLabel() const { return m_strLabel; }
    const gui::Rect& GetRect() const { return m_rcItem; }
    // The key encoded for the template by its kind.
    static StdString EncodeKey(const StdString& key, int encodingKind);
    // The address Open opens for the key (the base address in front).
    StdString GetOpenPath(const StdString& key) const;

private:
    StdString m_strLabel;
    StdString m_strIconFile;
    StdString m_strTemplate;
    int m_nEncodingKind;
    gui::Rect m_rcIcon;
    gui::Rect m_rcLabel;
    gui::Rect m_rcKey;
};
