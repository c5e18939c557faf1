// The rows of the search box's result window. Each row lays itself out,
// draws itself, tells the window's tooltip what it is, answers whether a
// point lies on it and opens its target in the browser. SearchItemDao owns,
// orders and selects them; the result window paints them through it.
//
// What every row shares (the row font, the pictures of "images/search/",
// the tooltip, the shell's texts and the server's address) is loaded once
// by SearchItemDto::InitResources and kept to the end of the program.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"
#include "utils/core/StdString.h"

class GlobalFun;

// The search key of the running search: the result window sets it when a
// search starts, the rows read it when they draw and open (any thread).
void SetCurrentSearchKey(const StdString& key);
StdString GetCurrentSearchKey();

class SearchItemDto {
public:
    // Colours of the rows.
    static constexpr gui::Color kTextColor = 0xFF000000;
    static constexpr gui::Color kSelectedTextColor = 0xFFFFFFFF;
    static constexpr gui::Color kSecondLineColor = gui::MakeArgb(255, 0, 128, 0);
    static constexpr gui::Color kHighlightColor = 0xFF0000FF;
    // The widest tip of the tooltip.
    static constexpr int kTipWidth = 400;

    virtual ~SearchItemDto() = default;
    virtual void Draw(gui::Canvas& canvas, bool selected);
    // The row's tooltip: its rectangle and text through GetTip.
    virtual void ShowTip();
    virtual bool HitTest(gui::Point point) const;
    virtual void Open();
    // What ShowTip shows; false for a row without a tip.
    virtual bool GetTip(gui::Rect* rect, StdString* text) const;

    // The shared resources, from the program folder of global (its texts,
    // the server's host and port): the row font, the picture folder and its
    // "selected.png" and "seperator.png". Again only after ReleaseResources.
    static void InitResources(const GlobalFun* global);
    static void ReleaseResources();
    // The result window's tooltip and its window (0, 0: none).
    static void SetTooltip(gui::WindowHandle tooltip, gui::WindowHandle owner);
    // "http://<host>:<port>".
    static StdString GetBaseUrl();
    // The shell's text of a key (empty without resources).
    static StdString GetText(const StdString& key);
    // <program folder>images/search/.
    static std::string GetImageFolder();
    // The picture file of the folder: a plain file name only (no folder
    // part, no parent reference), else null; null when it does not decode.
    static std::unique_ptr<gui::Image> LoadSearchImage(const StdString& name);
    static const gui::Font* GetFont();
    static const gui::Image* GetSelectedImage();
    static const gui::Image* GetSeparatorImage();
    // The key's quotation marks and multiplication sign made plain, as the
    // server's query reads them: U+201C/U+201D a double quote, U+2018/U+2019
    // an apostrophe, U+00D7 an asterisk.
    static StdString NormalizeKey(const StdString& key);
    // The last tip shown: its rectangle and text (what the tooltip got).
    static StdString GetLastTipText();

    // The tooltip's tool over the rectangle of the result window with the
    // text, at most kTipWidth pixels wide (sent to the tooltip: a worker
    // calls it holding no lock the window's thread may wait for).
    static void SetTip(const gui::Rect& rect, const StdString& text);

protected:
    // The text trimmed to the layout rectangle with an ellipsis.
    static void DrawTrimmed(gui::Canvas& canvas, const StdString& text, gui::Color color, const gui::RectF& layout);
    static gui::RectF ToRectF(const gui::Rect& r) { return gui::RectF(r); }

    gui::Rect m_rcItem;  // the row's rectangle in the result window
    std::unique_ptr<gui::Image> m_pIcon;
};
