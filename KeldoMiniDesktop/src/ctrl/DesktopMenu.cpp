/*
 * Keeps an owner-drawn pop-up menu whose rows carry a DesktopMenuItem pointer as item data.
 * CreatePopupMenu must come first, since the methods that add rows or track the menu fail without
 * a handle. It also registers the object under that handle, so that FromHandle can lead a window
 * message back to it. MeasureItem then sizes a row, and DrawItem paints its background, icon and
 * label in that order through the virtual helpers.
 */
#include "KeldoMiniDesktop/src/ctrl/DesktopMenu.h"

#include <algorithm>
#include <map>

#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"

namespace {
// One map for each thread, so a handle is found only on the thread that created its menu.
thread_local std::map<gui::MenuHandle, DesktopMenu*> t_desktopMenus;

DesktopMenuItem* EntryOf(uint64_t data) {
    return reinterpret_cast<DesktopMenuItem*>(static_cast<uintptr_t>(data));
}
}  // namespace

DesktopMenu::DesktopMenu() : m_pFont(HfontUtils::CreateDefaultFont()) {}

DesktopMenu::~DesktopMenu() {
    if (m_hMenu) {
        // The entry goes even if the menu itself is gone already; otherwise FromHandle could
        // return this dead object for the old handle value.
        t_desktopMenus.erase(m_hMenu);
        // A sub-menu went with the menu it hangs under already.
        if (gui::IsMenu(m_hMenu)) {
            // Its sub-menus have objects of their own, which destroy them.
            for (int i = gui::GetMenuItemCount(m_hMenu) - 1; i >= 0; --i)
                if (gui::GetSubMenu(m_hMenu, i)) gui::ModifyMenu(m_hMenu, static_cast<uint32_t>(i), gui::MF_BYPOSITION, 0, StdString());
            gui::DestroyMenu(m_hMenu);
        }
    }
}

DesktopMenu* DesktopMenu::FromHandle(gui::MenuHandle menu) {
    auto it = t_desktopMenus.find(menu);
    return it == t_desktopMenus.end() ? nullptr : it->second;
}

bool DesktopMenu::CreatePopupMenu() {
    // A second call keeps the first menu and its rows.
    if (m_hMenu) return true;
    m_hMenu = gui::CreatePopupMenu();
    if (!m_hMenu) return false;
    t_desktopMenus[m_hMenu] = this;
    return true;
}

// The row stores the bare pointer, so the entry must live as long as the row can be measured or
// drawn.
bool DesktopMenu::AppendEntry(DesktopMenuItem* entry) {
    if (!m_hMenu || !entry) return false;
    return gui::AppendMenu(m_hMenu, gui::MF_OWNERDRAW, static_cast<uint64_t>(entry->m_nCommandId), StdString(),
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry)));
}

// The sub-menu needs its handle before this call. That handle takes the place of the command id,
// so the entry's own m_nCommandId is not passed on.
bool DesktopMenu::AppendPopup(DesktopMenuItem* entry, const DesktopMenu& sub) {
    if (!m_hMenu || !entry || !sub.GetHandle()) return false;
    return gui::AppendMenu(m_hMenu, gui::MF_OWNERDRAW | gui::MF_POPUP, sub.GetHandle(), StdString(),
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry)));
}

bool DesktopMenu::InsertEntry(uint32_t position, DesktopMenuItem* entry) {
    if (!m_hMenu || !entry) return false;
    return gui::InsertMenu(m_hMenu, position, gui::MF_BYPOSITION | gui::MF_OWNERDRAW,
                           static_cast<uint64_t>(entry->m_nCommandId), StdString(),
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry)));
}

void DesktopMenu::EnableEntry(int commandId, bool enable) {
    if (m_hMenu)
        gui::EnableMenuItem(m_hMenu, static_cast<uint32_t>(commandId),
                            gui::MF_BYCOMMAND | (enable ? gui::MF_ENABLED : gui::MF_GRAYED));
}

int64_t DesktopMenu::Track(uint32_t flags, int x, int y, gui::WindowHandle owner) {
    if (!m_hMenu) return 0;
    return gui::TrackPopupMenu(m_hMenu, flags, x, y, owner);
}

void DesktopMenu::MeasureItem(gui::MeasureItemStruct* mis) {
    DesktopMenuItem* entry = EntryOf(mis->itemData);
    if (!entry) return;
    const gui::Canvas& measure = gui::MeasuringCanvas();
    const gui::SizeF text = measure.MeasureText(entry->m_strText, *m_pFont);
    const int w = static_cast<int>(text.width + 0.5f), h = static_cast<int>(text.height + 0.5f);
    // With an icon box of 16 and a text of 70 by 15, the row is max(16 + 12, 15) = 28 high and 2 *
    // 16 + 70 + 8 = 110 wide; a picture-only row is 28 by 28.
    const int height = std::max(entry->m_nIconBox + 12, h);
    mis->itemHeight = static_cast<uint32_t>(height);
    mis->itemWidth = static_cast<uint32_t>(entry->m_bPictureOnly ? height : 2 * entry->m_nIconBox + w + 8);
}

void DesktopMenu::DrawItem(const gui::DrawItemStruct& dis) {
    DesktopMenuItem* entry = EntryOf(dis.itemData);
    if (!entry || !dis.canvas) return;
    gui::Canvas& g = *dis.canvas;
    const gui::Rect rect = dis.rcItem.Offset(0, -3);
    const bool selected = (dis.itemState & gui::ODS_SELECTED) != 0;
    const bool disabled = (dis.itemState & (gui::ODS_GRAYED | gui::ODS_DISABLED)) != 0;
    DrawBackground(g, rect, selected, disabled);
    // The normal icon decides whether any is drawn. A selected row falls back to it if it has no
    // selected icon, and a disabled one gets the disabled icon on top. An unselected disabled row
    // shows the disabled icon instead of the normal one.
    if (entry->m_pIcon) {
        const int left = rect.left + 5, top = rect.top + 7;
        if (selected) {
            DrawIcon(g, left, top, entry->m_pIconSelected ? entry->m_pIconSelected.get() : entry->m_pIcon.get());
            if (disabled) DrawIcon(g, left, top, entry->m_pIconDisabled.get());
        } else {
            DrawIcon(g, left, top, disabled && entry->m_pIconDisabled ? entry->m_pIconDisabled.get() : entry->m_pIcon.get());
        }
    }
    if (entry->m_bPictureOnly) return;
    m_crText = selected ? m_crSelectedText : kNormalText;
    // In a row 28 high that starts at x = 0, the icon covers 5 to 19 and the label begins at 25 +
    // 6 = 31.
    const gui::Rect label{rect.left + (rect.Height() - 3) + 6, rect.top, rect.right - 16, rect.bottom};
    DrawLabel(g, label, entry->m_strText, disabled);
}

void DesktopMenu::DrawBackground(gui::Canvas& g, const gui::Rect& rect, bool selected, bool) {
    g.FillRect(gui::RectF(rect), selected ? m_crSelectedBack : m_crNormalBack);
}

// Null is accepted, so DrawItem can pass the icon of a state that has none.
void DesktopMenu::DrawIcon(gui::Canvas& g, int left, int top, const gui::Image* icon) {
    if (!icon) return;
    g.DrawImage(*icon, gui::RectF(static_cast<float>(left), static_cast<float>(top), kIconDrawSize, kIconDrawSize));
}

void DesktopMenu::DrawLabel(gui::Canvas& g, const gui::Rect& rect, const StdString& text, bool disabled) {
    // This replaces the colour DrawItem has just chosen, so a disabled row has grey text even
    // while selected. It must come before DrawLabelText, which takes its colour from m_crText.
    if (disabled) m_crText = kDisabledText;
    DrawLabelText(g, rect, StdString(u" ") + text);
}

void DesktopMenu::DrawLabelText(gui::Canvas& g, const gui::Rect& rect, const StdString& text) {
    gui::TextFormat format;
    format.noWrap = true;
    format.vertical = gui::TextAlign::kCenter;
    g.DrawText(text, *m_pFont, m_crText, gui::RectF(rect), format);
}
