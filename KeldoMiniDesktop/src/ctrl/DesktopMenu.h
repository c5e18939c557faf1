// The desktop's owner-drawn pop-up menu: a menu of the window layer whose
// rows are DesktopMenuText entries, measured and drawn here in the menu
// font with the entries' icons. The box that tracks it hands its
// WM_MEASUREITEM and WM_DRAWITEM here (FromHandle finds the menu of a
// row). The menu owns neither its entries nor its sub-menus' objects.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Menu.h"
#include "utils/core/StdString.h"

class DesktopMenuItem;

namespace gui {
class Canvas;
class Font;
class Image;
}  // namespace gui

class DesktopMenu {
public:
    static constexpr gui::Color kNormalBack = gui::MakeArgb(255, 238, 238, 238);
    static constexpr gui::Color kSelectedBack = gui::MakeArgb(255, 25, 80, 145);
    static constexpr gui::Color kSelectedText = gui::MakeArgb(255, 255, 255, 255);
    static constexpr gui::Color kNormalText = gui::MakeArgb(255, 0, 0, 0);
    static constexpr gui::Color kDisabledText = gui::MakeArgb(255, 180, 180, 180);
    // Rows are at least this high (the icon box and its margins).
    static constexpr int kIconDrawSize = 14;

    DesktopMenu();
    virtual ~DesktopMenu();
    DesktopMenu(const DesktopMenu&) = delete;
    DesktopMenu& operator=(const DesktopMenu&) = delete;

    // The menu of this thread that has the handle; null for none.
    static DesktopMenu* FromHandle(gui::MenuHandle menu);

    bool CreatePopupMenu();
    gui::MenuHandle GetHandle() const { return m_hMenu; }
    // Owner-drawn rows with the entry as item data.
    bool AppendEntry(DesktopMenuItem* entry);
    bool AppendPopup(DesktopMenuItem* entry, const DesktopMenu& sub);
    bool InsertEntry(uint32_t position, DesktopMenuItem* entry);
    // MF_ENABLED or MF_GRAYED by command (sub-menus searched too).
    void EnableEntry(int commandId, bool enable);
    // Tracks the menu at the screen point for the owner.
    int64_t Track(uint32_t flags, int x, int y, gui::WindowHandle owner);

    // --- the virtual operations, in their order ---
    virtual void DrawItem(const gui::DrawItemStruct& dis);
    virtual void MeasureItem(gui::MeasureItemStruct* mis);
    virtual void DrawBackground(gui::Canvas& g, const gui::Rect& rect, bool selected, bool disabled);
    virtual void DrawIcon(gui::Canvas& g, int left, int top, const gui::Image* icon);
    virtual void DrawLabel(gui::Canvas& g, const gui::Rect& rect, const StdString& text, bool disabled);
    virtual void DrawLabelText(gui::Canvas& g, const gui::Rect& rect, const StdString& text);

protected:
    gui::Color m_crNormalBack = kNormalBack;
    gui::Color m_crSelectedBack = kSelectedBack;
    gui::Color m_crSelectedText = kSelectedText;
    std::unique_ptr<gui::Font> m_pFont;

private:
    gui::MenuHandle m_hMenu = 0;
    // The colour DrawLabelText writes in, set by DrawItem and DrawLabel.
    gui::Color m_crText = kNormalText;
};
