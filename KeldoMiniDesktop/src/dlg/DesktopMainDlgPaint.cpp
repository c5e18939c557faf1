// The desktop window's layout and painting: title bar, tabs, bottom bar,
// the two tips, the tool tips of its buttons, and its scene.
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"

#include "KeldoMiniDesktop/src/dlg/HideDesktopDlg.h"

#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"
#include "KeldoMiniDesktop/src/dlg/SceneWriter.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"

namespace {

constexpr gui::Color kWhite = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kBlack = gui::MakeArgb(255, 0, 0, 0);
// A title button under the mouse: alpha factor 100/255.
constexpr float kHoverOpacity = 100.0f / 255.0f;
constexpr int kBottomBarHeight = 30;

// The tool ids of the buttons.
enum ToolId {
    // The ids of the minimise, maximise and close buttons are also the values m_nHoverButton is
    // compared with in DrawTitleBar and DumpScene, so tool id and hover id have to stay the same
    // number.
    kToolMin = 4,
    kToolClose = 5,
    kToolSettings = 6,
    kToolLogin = 8,
    kToolSkin = 10,
    kToolRelogin = 11,
    kToolTitleLogin = 12,
    kToolSwitch = 13,
    kToolPluginManager = 14,
    kToolMax = 15,
    kToolTitleRelogin = 16,
    kToolMail = 20,
    kToolCloudBackup = 21,
    kToolMsgManager = 22,
    kToolOneKeyHide = 23,
    kToolCheckUpgrade = 25,
    // Added to a tab's own id: tab 3 becomes tool 203, clear of the fixed ids, which end at 25.
    kToolTabBase = 200,
};

// A missing picture gives an empty rectangle, which the layout and DumpScene read as "not there",
// so the result can be stored without a test of its own.
gui::Rect PictureAt(const gui::Image* picture, int x, int y) {
    return picture ? gui::Rect::FromXYWH(x, y, picture->Width(), picture->Height()) : gui::Rect{};
}

gui::TextFormat OneLine(gui::TextAlign vertical = gui::TextAlign::kNear) {
    gui::TextFormat f;
    f.noWrap = true;
    f.endEllipsis = true;
    f.vertical = vertical;
    return f;
}

// The tooltip knows a tool by window and id together, so an update has to name the same pair as
// the add did. That is why AddTools registers the fixed ids before it calls UpdateTools.
void SetTool(gui::WindowHandle tooltip, gui::WindowHandle window, uint64_t id, const gui::Rect& rect,
             const StdString& text, bool add) {
    if (!tooltip) return;
    gui::ToolInfo ti;
    ti.hwnd = window;
    ti.id = id;
    ti.rect = rect;
    ti.text = text.CStr();
    // The message carries the address of the local ti, and ti.text points into the caller's
    // string. Neither is sure to last beyond this call, so the message is sent and not posted.
    const int64_t info = static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti));
    if (add) {
        gui::SendMessage(tooltip, gui::TTM_ADDTOOLW, 0, info);
    } else {
        gui::SendMessage(tooltip, gui::TTM_NEWTOOLRECTW, 0, info);
        gui::SendMessage(tooltip, gui::TTM_UPDATETIPTEXTW, 0, info);
    }
}

}  // namespace

// ---- layout ----

void CDesktopMainDlg::LayoutTitleButtons() {
    // Works from the right edge inwards, leaving 5 pixels between buttons. With a width of 300 and
    // pictures 20 wide, close spans 273 to 293, maximise 248 to 268 and minimise 223 to 243.
    const int width = m_rcWindow.Width();
    const int closeWidth = m_pBtnClose ? m_pBtnClose->Width() : 0;
    m_rcBtnClose = PictureAt(m_pBtnClose.get(), width - 7 - closeWidth, 9);
    int next = m_rcBtnClose.left - 5;
    m_rcBtnMax = gui::Rect{};
    // Where maximise is left out, next still holds the place beside close, so minimise moves up
    // and leaves no gap.
    if (ResourceD::GetInstance()->IsBigDesktopInstalled() && m_pBtnMax) {
        m_rcBtnMax = PictureAt(m_pBtnMax.get(), next - m_pBtnMax->Width(), 9);
        next = m_rcBtnMax.left - 5;
    }
    m_rcBtnMin = m_pBtnMin ? PictureAt(m_pBtnMin.get(), next - m_pBtnMin->Width(), 9) : gui::Rect{};
    // Comes after m_rcBtnMin, because TitleTextRect ends the text at that button, and before the
    // login tip, which hangs from the title text. The text depends on the login state and the user
    // name, so a change of either calls for a new layout.
    m_rcTitleText = TitleTextRect(nullptr);
    if (IsLoginTipShown()) m_rcLoginTip = LoginTipRect();
}

bool CDesktopMainDlg::BottomBarLaidOut() const {
    // m_pBtnLogin and m_pRedDot are not required: the login button falls back to the relogin
    // picture, and the dot is tested where it is placed.
    return m_pBtnSettings && m_pBtnSkin && m_pBtnRelogin && m_pBtnCheckUpgrade && m_pBtnSwitchBig &&
           m_pBtnPluginManager && m_pBtnMail && m_pBtnCloudBackup && m_pBtnMsgManager && m_pBtnOneKeyHide;
}

void CDesktopMainDlg::LayoutBottomBar() {
    // Cleared ahead of the early return and the optional buttons, so that a button left out this
    // time does not keep its rectangle from an earlier layout.
    for (gui::Rect* r : {&m_rcBtnSettings, &m_rcBtnSkin, &m_rcBtnLogin, &m_rcBtnCheckUpgrade, &m_rcBtnMail,
                         &m_rcBtnCloudBackup, &m_rcBtnMsgManager, &m_rcBtnOneKeyHide, &m_rcBtnSwitchBig,
                         &m_rcBtnPluginManager, &m_rcRedDot})
        *r = gui::Rect{};
    // Without every picture no button is there to click.
    if (!BottomBarLaidOut()) return;
    const int width = m_rcWindow.Width(), bottom = m_rcWindow.Height() - 5;
    int x = 5;
    gui::Rect last;
    // Puts a picture at x, its lower edge 5 pixels above the window's, and moves x 10 past it:
    // pictures 20 wide land at 5 to 25, 35 to 55 and so on. The picture is dereferenced here, so
    // it must not be null; the test of BottomBarLaidOut() above sees to that.
    auto place = [&](const gui::Image* picture, gui::Rect* rect) {
        *rect = PictureAt(picture, x, bottom - picture->Height());
        x = rect->right + 10;
        last = *rect;
    };
    place(m_pBtnSettings.get(), &m_rcBtnSettings);
    place(m_pBtnSkin.get(), &m_rcBtnSkin);
    // DrawBottomBar makes the same choice. The two must agree, since the rectangle takes its size
    // from the picture that will be drawn in it.
    place(m_bLoggedIn ? m_pBtnRelogin.get() : (m_pBtnLogin ? m_pBtnLogin.get() : m_pBtnRelogin.get()), &m_rcBtnLogin);
    place(m_pBtnCheckUpgrade.get(), &m_rcBtnCheckUpgrade);
    place(m_pBtnMail.get(), &m_rcBtnMail);
    place(m_pBtnCloudBackup.get(), &m_rcBtnCloudBackup);
    place(m_pBtnMsgManager.get(), &m_rcBtnMsgManager);
    place(m_pBtnOneKeyHide.get(), &m_rcBtnOneKeyHide);
    if (ResourceD::GetInstance()->IsBigDesktopInstalled()) place(m_pBtnSwitchBig.get(), &m_rcBtnSwitchBig);
    const gui::Image* manager = m_pBtnPluginManager.get();
    // Placed from the right edge, so it can run into the row from the left. With pictures 20 wide
    // and the switch button present, the row ends at 5 + 9 * 20 + 8 * 10 = 265. A window 300 wide
    // puts this button at 270 and keeps it; one 295 wide puts it at 265 and leaves it out.
    const gui::Rect plugin =
        PictureAt(manager, width - 10 - manager->Width(), bottom - manager->Height() - 3);
    // Left out where it would cover the last button on the left.
    if (plugin.left > last.right) {
        m_rcBtnPluginManager = plugin;
        // The dot overlaps the button's upper right corner, 4 pixels in and 1 above, and is placed
        // only together with the button.
        if (m_pRedDot) m_rcRedDot = PictureAt(m_pRedDot.get(), plugin.right - 4, plugin.top - 1);
    }
    if (ResourceD::GetInstance()->IsShowHideTip()) m_rcHideTip = HideTipRect();
}

StdString CDesktopMainDlg::TitleText() const {
    ResourceD* resource = ResourceD::GetInstance();
    if (m_bLoggedIn) return resource->GetString(u"desktop.title.txt.welcome") + u" " + m_strUserName;
    return resource->GetString(u"desktop.title.not.login");
}

gui::Rect CDesktopMainDlg::TitleTextRect(gui::Canvas*) const {
    const int logoWidth = m_pTitleMain ? m_pTitleMain->Width() : 0;
    const int logoHeight = m_pTitleMain ? m_pTitleMain->Height() : 16;
    // The logo is painted at x 7, so 14 leaves 7 pixels between it and the text.
    const int left = logoWidth + 14;
    int textWidth = 0;
    if (m_pTextFont) {
        const gui::Canvas& measure = gui::MeasuringCanvas();
        // The cast drops the fraction of the measured width and the 1 makes up for it: 120.6 gives
        // 121, so the text is not shortened to an ellipsis for want of part of a pixel.
        textWidth = static_cast<int>(measure.MeasureText(TitleText(), *m_pTextFont).width) + 1;
    }
    // It ends before the minimise button at the latest.
    const int limit = m_rcBtnMin.IsEmpty() ? m_rcWindow.Width() - 7 : m_rcBtnMin.left;
    // The outer max matters in a narrow window: with left at 94 and limit at 80 the right edge
    // stays at 94, a width of zero instead of a negative one.
    return gui::Rect{left, 9, std::max(left, std::min(left + textWidth, limit)), 9 + logoHeight};
}

bool CDesktopMainDlg::IsLoginTipShown() const {
    return m_bShowLoginTip && !m_bLoggedIn && m_pLoginTip;
}

// A bubble of the tip's text: 36 pixels wider than the text, or half the
// window's width less 12 when that does not fit in the window (the text
// then wraps); the caller keeps it inside the window.
static gui::Rect TipBubble(const gui::Font* font, const StdString& text, int windowWidth, int x, int pictureHeight,
                           int* textHeight) {
    // The text is measured twice, first on one line to find the width, then wrapped to find the
    // height. The bubble is returned at y 0, and the callers move it to its place.
    const gui::Canvas& measure = gui::MeasuringCanvas();
    int width = font ? static_cast<int>(measure.MeasureText(text, *font).width) + 36 : 36;
    // In a window 200 wide, a text of 180 would need 216, more than 192, so the bubble shrinks to
    // 88 and the text wraps at 52.
    if (width > windowWidth - 8) width = windowWidth / 2 - 12;
    // The same 36 is taken off in OnPaint when the text is drawn. If the two differed, the lines
    // would break elsewhere than measured here and might not fit the height. The floor of 1 keeps
    // the wrap width positive in a very narrow window.
    const int wrap = std::max(1, width - 36);
    *textHeight = font ? static_cast<int>(measure.MeasureText(text, *font, static_cast<float>(wrap)).height) : 0;
    // Of the 19, painting gives 7 to the arrow's side, which leaves 12 around the text: a text 48
    // high asks for 67, unless the picture is taller.
    return gui::Rect::FromXYWH(x, 0, width, std::max(pictureHeight, *textHeight + 19));
}

gui::Rect CDesktopMainDlg::LoginTipRect() const {
    int textHeight = 0;
    const int x = std::max(4, m_rcTitleText.left - 12);
    gui::Rect r = TipBubble(m_pTextFont.get(), ResourceD::GetInstance()->GetString(u"desktop.login.tips"),
                            m_rcWindow.Width(), x, m_pLoginTip ? m_pLoginTip->Height() : 0, &textHeight);
    // Moves the bubble left until it ends 4 pixels inside the window, but not past x 4. In a
    // window 200 wide, a bubble from 122 to 210 overflows by 14 and ends up at 108 to 196.
    const int overflow = r.right - (m_rcWindow.Width() - 4);
    if (overflow > 0) r = r.Offset(-std::min(overflow, r.left - 4), 0);
    return r.Offset(0, m_rcTitleText.bottom);
}

gui::Rect CDesktopMainDlg::HideTipRect() const {
    // Needs the one-key-hide button's rectangle, so LayoutBottomBar asks for the tip after placing
    // the row. Painting and DumpScene skip the tip when this result is empty.
    if (m_rcBtnOneKeyHide.IsEmpty() || !m_pCloudTip) return gui::Rect{};
    int textHeight = 0;
    const int x = std::max(4, (m_rcBtnOneKeyHide.left + m_rcBtnOneKeyHide.right) / 2 - 16);
    gui::Rect r = TipBubble(m_pTextFont.get(), ResourceD::GetInstance()->GetString(u"desktop.onekeyhide.tips"),
                            m_rcWindow.Width(), x, m_pCloudTip->Height(), &textHeight);
    // Kept inside the window.
    const int overflow = r.right - (m_rcWindow.Width() - 4);
    if (overflow > 0) r = r.Offset(-std::min(overflow, r.left - 4), 0);
    // The bubble stands above its button, ending 2 pixels over it, whereas the login tip hangs
    // below the title text.
    return r.Offset(0, m_rcBtnOneKeyHide.top - 2 - r.Height());
}

// ---- tool tips ----

void CDesktopMainDlg::AddTools() {
    ResourceD* resource = ResourceD::GetInstance();
    const struct {
        int id;
        const char16_t* key;
    } tools[] = {
        {kToolTitleRelogin, u"desktop.button.relogin"}, {kToolRelogin, u"desktop.button.relogin"},
        {kToolMin, u"desktop.btn.title.min"},           {kToolMax, u"desktop.btn.title.max"},
        {kToolClose, u"desktop.btn.title.close"},       {kToolSettings, u"desktop.btn.title.set"},
        {kToolLogin, u"desktop.button.login.tip"},      {kToolTitleLogin, u"desktop.button.login.tip"},
        {kToolSkin, u"desktop.button.skin.setting"},    {kToolSwitch, u"desktop.button.switch.bigdesktop"},
        {kToolPluginManager, u"desktop.button.plugin.manager"},
        {kToolCheckUpgrade, u"DesktopDlg.popmenu.vell.checkupgrade"},
        {kToolMail, u"common.mailto.tip"},               {kToolCloudBackup, u"desktop.button.cloudbackup.tip"},
        {kToolMsgManager, u"desktop.button.msgmanager.tip"}, {kToolOneKeyHide, u"desktop.button.onekeyhide.tip"},
    };
    // The fixed tools start with an empty rectangle; the UpdateTools() call at the end gives them
    // the places that the layout has stored by then.
    for (const auto& t : tools) SetTool(m_tooltip, m_hWnd, static_cast<uint64_t>(t.id), gui::Rect{},
                                        resource->GetString(t.key), true);
    for (const TabButton& tab : m_vecTabRects)
        SetTool(m_tooltip, m_hWnd, static_cast<uint64_t>(kToolTabBase + tab.id), tab.rect, tab.name, true);
    UpdateTools();
}

void CDesktopMainDlg::UpdateTools() {
    ResourceD* resource = ResourceD::GetInstance();
    auto rect = [&](int id, const gui::Rect& r, const char16_t* key) {
        SetTool(m_tooltip, m_hWnd, static_cast<uint64_t>(id), r, resource->GetString(key), false);
    };
    const gui::Rect none;
    rect(kToolMin, m_rcBtnMin, u"desktop.btn.title.min");
    rect(kToolMax, m_rcBtnMax, u"desktop.btn.title.max");
    rect(kToolClose, m_rcBtnClose, u"desktop.btn.title.close");
    // The title text and the login button carry two tools each, one for either login state. The
    // one that does not apply gets the empty rectangle, so the two do not compete for the same
    // spot. A change of m_bLoggedIn shows in the tips after the next call.
    rect(kToolTitleRelogin, m_bLoggedIn ? m_rcTitleText : none, u"desktop.button.relogin");
    rect(kToolTitleLogin, m_bLoggedIn ? none : m_rcTitleText, u"desktop.button.login.tip");
    rect(kToolSettings, m_rcBtnSettings, u"desktop.btn.title.set");
    rect(kToolSkin, m_rcBtnSkin, u"desktop.button.skin.setting");
    rect(kToolRelogin, m_bLoggedIn ? m_rcBtnLogin : none, u"desktop.button.relogin");
    rect(kToolLogin, m_bLoggedIn ? none : m_rcBtnLogin, u"desktop.button.login.tip");
    rect(kToolCheckUpgrade, m_rcBtnCheckUpgrade, u"DesktopDlg.popmenu.vell.checkupgrade");
    rect(kToolMail, m_rcBtnMail, u"common.mailto.tip");
    rect(kToolCloudBackup, m_rcBtnCloudBackup, u"desktop.button.cloudbackup.tip");
    rect(kToolMsgManager, m_rcBtnMsgManager, u"desktop.button.msgmanager.tip");
    rect(kToolOneKeyHide, m_rcBtnOneKeyHide, u"desktop.button.onekeyhide.tip");
    rect(kToolSwitch, m_rcBtnSwitchBig, u"desktop.button.switch.bigdesktop");
    rect(kToolPluginManager, m_rcBtnPluginManager, u"desktop.button.plugin.manager");
    for (const TabButton& tab : m_vecTabRects)
        SetTool(m_tooltip, m_hWnd, static_cast<uint64_t>(kToolTabBase + tab.id), tab.rect, tab.name, true);
}

// ---- painting ----

void CDesktopMainDlg::OnPaint() {
    // Without this the window's paint region would stay invalid and the window would be asked to
    // paint again.
    if (m_bStartHidden) {
        // Until the shell shows it the window stays away.
        gui::ValidateRect(m_hWnd, nullptr);
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        return;
    }
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps);
    if (!g) {
        gui::EndPaint(m_hWnd, &ps);
        return;
    }
    ++m_nPaintCount;
    // The order is the stacking order, since later calls paint over earlier ones. The background
    // goes first, and the tips go last so that they cover whatever they overlap.
    DrawBackground(*g);
    DrawTitleBar(*g);
    DrawTabBar(*g);
    DrawBottomBar(*g);
    DrawItems(*g);
    DrawRoundBorder(m_hWnd, *g);
    DrawPageBar(*g);
    ResourceD* resource = ResourceD::GetInstance();
    // The close rectangle is worked out here and not in the layout, so it is up to date only once
    // the tip has been painted. If the bubble is missing or r is empty, its old value stays.
    auto drawTip = [&](const gui::Image* bubble, const gui::Image* close, const gui::Rect& r, gui::Rect* closeRect,
                       const StdString& text, bool arrowUp) {
        if (!bubble || r.IsEmpty()) return;
        DrawPicture(*g, bubble, r);
        // Keeps text and cross out of the 7 pixels on the arrow's side. A bubble from 100 to 167
        // with its arrow up has a body from 107 to 167, and a cross 12 high starts at (107 + 167 -
        // 12) / 2 = 131.
        const int bodyTop = arrowUp ? r.top + 7 : r.top;
        const int bodyBottom = arrowUp ? r.bottom : r.bottom - 7;
        *closeRect = close ? PictureAt(close, r.right - 8 - close->Width(), (bodyTop + bodyBottom - close->Height()) / 2)
                           : gui::Rect{};
        DrawPicture(*g, close, *closeRect);
        gui::TextFormat f;
        f.vertical = gui::TextAlign::kCenter;
        if (m_pTextFont)
            g->DrawText(text, *m_pTextFont, kBlack,
                        gui::RectF(static_cast<float>(r.left + 10), static_cast<float>(bodyTop),
                                   static_cast<float>(r.Width() - 36), static_cast<float>(bodyBottom - bodyTop)),
                        f);
    };
    if (IsLoginTipShown())
        drawTip(m_pLoginTip.get(), m_pLoginTipClose.get(), m_rcLoginTip, &m_rcLoginTipClose,
                resource->GetString(u"desktop.login.tips"), true);
    if (resource->IsShowHideTip())
        drawTip(m_pCloudTip.get(), m_pCloudTipClose.get(), m_rcHideTip, &m_rcHideTipClose,
                resource->GetString(u"desktop.onekeyhide.tips"), false);
    gui::EndPaint(m_hWnd, &ps);
}

void CDesktopMainDlg::DrawTitleBar(gui::Canvas& g) {
    const int width = m_rcWindow.Width();
    if (m_pTitleBkg) DrawPicture(g, m_pTitleBkg.get(), gui::Rect::FromXYWH(0, 0, width, m_pTitleBkg->Height()));
    DrawPicture(g, m_pTitleMain.get(), PictureAt(m_pTitleMain.get(), 7, 7));
    const struct {
        const gui::Image* picture;
        const gui::Rect& rect;
        int tool;
    } buttons[] = {{m_pBtnMin.get(), m_rcBtnMin, kToolMin},
                   {m_pBtnMax.get(), m_rcBtnMax, kToolMax},
                   {m_pBtnClose.get(), m_rcBtnClose, kToolClose}};
    for (const auto& b : buttons)
        DrawPicture(g, b.picture, b.rect, m_nHoverButton == b.tool ? kHoverOpacity : 1.0f);
    if (m_pTextFont) g.DrawText(TitleText(), *m_pTextFont, kWhite, gui::RectF(m_rcTitleText), OneLine(gui::TextAlign::kCenter));
}

void CDesktopMainDlg::DrawTabBar(gui::Canvas& g) {
    // Without the selected tab's picture neither the strip nor any tab is painted, even if
    // m_vecTabRects holds tabs; DumpScene shows this case as picture 0.
    if (!m_pTabSelected) return;
    if (m_pTabStrip)
        DrawPicture(g, m_pTabStrip.get(),
                    gui::Rect::FromXYWH(0, m_pTitleBkg ? m_pTitleBkg->Height() : 0, m_rcWindow.Width(), m_pTabStrip->Height()));
    const gui::Canvas& measure = gui::MeasuringCanvas();
    for (const TabButton& tab : m_vecTabRects) {
        const bool current = tab.id == m_nCurrentTab;
        if (current) DrawPicture(g, m_pTabSelected.get(), tab.rect);
        const gui::Image* icon = current ? tab.selected.get() : tab.normal.get();
        const int iconWidth = icon ? icon->Width() : 0;
        const int textWidth = m_pTextFont ? static_cast<int>(measure.MeasureText(tab.name, *m_pTextFont).width) : 0;
        // Centres icon and name as one group. For a tab 80 wide, an icon of 16 and a name of 30,
        // the margin is (80 - 16 - 30 - 3) / 2 - 1 = 14, so the icon spans 14 to 30 and the name
        // starts at 32. When they do not fit, the margin stays at 3 and the name ends in an
        // ellipsis.
        const int margin = std::max(3, (tab.rect.Width() - iconWidth - textWidth - 3) / 2 - 1);
        const gui::Rect iconRect = PictureAt(icon, tab.rect.left + margin, tab.rect.top + 5);
        DrawPicture(g, icon, iconRect);
        const int nameLeft = iconRect.right + 2;
        if (m_pTextFont && nameLeft < tab.rect.right)
            g.DrawText(tab.name, *m_pTextFont, current ? kWhite : kBlack,
                       gui::RectF(gui::Rect{nameLeft, tab.rect.top + 4, tab.rect.right, tab.rect.bottom}), OneLine());
    }
}

void CDesktopMainDlg::DrawBottomBar(gui::Canvas& g) {
    const int width = m_rcWindow.Width(), height = m_rcWindow.Height();
    if (m_pBottomBkg) DrawPicture(g, m_pBottomBkg.get(), gui::Rect::FromXYWH(0, height - kBottomBarHeight, width, kBottomBarHeight));
    if (!BottomBarLaidOut()) return;
    DrawPicture(g, m_pBtnSettings.get(), m_rcBtnSettings);
    DrawPicture(g, m_pBtnSkin.get(), m_rcBtnSkin);
    DrawPicture(g, m_bLoggedIn || !m_pBtnLogin ? m_pBtnRelogin.get() : m_pBtnLogin.get(), m_rcBtnLogin);
    DrawPicture(g, m_pBtnCheckUpgrade.get(), m_rcBtnCheckUpgrade);
    DrawPicture(g, m_pBtnMail.get(), m_rcBtnMail);
    DrawPicture(g, m_pBtnCloudBackup.get(), m_rcBtnCloudBackup);
    // While blinking hides the picture, m_rcBtnMsgManager keeps its value, so the neighbours do
    // not move and the tool tip stays in place.
    if (m_bBlinkShown) DrawPicture(g, m_pBtnMsgManager.get(), m_rcBtnMsgManager);
    DrawPicture(g, m_pBtnOneKeyHide.get(), m_rcBtnOneKeyHide);
    DrawPicture(g, m_pBtnSwitchBig.get(), m_rcBtnSwitchBig);
    DrawPicture(g, m_pBtnPluginManager.get(), m_rcBtnPluginManager);
    if (m_bDrawNewItem) DrawPicture(g, m_pRedDot.get(), m_rcRedDot);
}

// ---- the scene ----

std::string CDesktopMainDlg::DumpScene() {
    // The rectangles written here are the ones that layout and painting stored, so the text
    // describes the window as of the last of those runs. Things with an empty rectangle are mostly
    // left out.
    SceneWriter scene;
    ResourceD* resource = ResourceD::GetInstance();
    scene.Line("main")
        .Text("title", gui::GetWindowText(m_hWnd))
        .Flag("starthidden", m_bStartHidden)
        .Flag("loggedin", m_bLoggedIn)
        .Text("user", m_strUserName)
        .Field("tab", m_nCurrentTab)
        .Flag("blinking", m_bBlinking)
        .Flag("closing", m_bClosing)
        .Flag("hiddenbyuser", m_bHiddenByUser)
        .Field("berth", m_nBerth)
        .Flag("slidedone", m_bSlideDone)
        .Flag("slidingin", m_bSlidingIn);
    scene.Line("titletext").Field("rect", m_rcTitleText).Text("text", TitleText());
    const struct {
        const char* name;
        const gui::Rect& rect;
        int tool;
    } titleButtons[] = {{"min", m_rcBtnMin, kToolMin}, {"max", m_rcBtnMax, kToolMax}, {"close", m_rcBtnClose, kToolClose}};
    for (const auto& b : titleButtons)
        if (!b.rect.IsEmpty())
            scene.Line("titlebutton").Text("name", std::string(b.name)).Field("rect", b.rect)
                .Flag("hover", m_nHoverButton == b.tool);
    for (const TabButton& tab : m_vecTabRects)
        scene.Line("tab").Field("id", tab.id).Text("name", tab.name).Field("rect", tab.rect)
            .Flag("current", tab.id == m_nCurrentTab)
            .Field("picture", m_pTabSelected ? m_pTabSelected->Width() : 0);
    const struct {
        const char* name;
        const gui::Rect& rect;
    } buttons[] = {{"settings", m_rcBtnSettings},       {"skin", m_rcBtnSkin},
                   {m_bLoggedIn ? "relogin" : "login", m_rcBtnLogin},
                   {"checkupgrade", m_rcBtnCheckUpgrade}, {"mail", m_rcBtnMail},
                   {"cloudbackup", m_rcBtnCloudBackup},   {"msgmanager", m_rcBtnMsgManager},
                   {"onekeyhide", m_rcBtnOneKeyHide},     {"switch", m_rcBtnSwitchBig},
                   {"pluginmanager", m_rcBtnPluginManager}};
    for (const auto& b : buttons) {
        if (b.rect.IsEmpty()) continue;
        // The message button is listed even while blinking hides it, with its drawn flag off.
        const bool drawn = std::string(b.name) != "msgmanager" || m_bBlinkShown;
        scene.Line("button").Text("name", std::string(b.name)).Field("rect", b.rect).Flag("drawn", drawn);
    }
    if (m_bDrawNewItem && !m_rcRedDot.IsEmpty()) scene.Line("reddot").Field("rect", m_rcRedDot);
    if (IsLoginTipShown())
        scene.Line("tip").Text("name", std::string("login")).Field("rect", m_rcLoginTip)
            .Field("close", m_rcLoginTipClose).Text("text", resource->GetString(u"desktop.login.tips"));
    if (resource->IsShowHideTip() && !m_rcHideTip.IsEmpty())
        scene.Line("tip").Text("name", std::string("onekeyhide")).Field("rect", m_rcHideTip)
            .Field("close", m_rcHideTipClose).Text("text", resource->GetString(u"desktop.onekeyhide.tips"));
    // This tip is a window of its own, apart from the bubble painted at m_rcHideTip. Its
    // rectangle, like the child dialog's below, is asked from the window itself.
    if (m_pHideTip && m_pHideTip->GetSafeHwnd()) {
        gui::Rect tip;
        gui::GetWindowRect(m_pHideTip->GetSafeHwnd(), &tip);
        scene.Line("hidetip")
            .Field("rect", tip)
            .Field("ok", m_pHideTip->OkRect())
            .Field("close", m_pHideTip->CloseRect())
            .Text("background", m_pHideTip->BackgroundFile())
            .Flag("hoverok", m_pHideTip->IsHoverOk())
            .Flag("hoverclose", m_pHideTip->IsHoverClose())
            .Text("handle", std::to_string(m_pHideTip->GetSafeHwnd()));
    }
    if (m_pChildDlg && m_pChildDlg->GetSafeHwnd()) {
        gui::Rect child;
        gui::GetWindowRect(m_pChildDlg->GetSafeHwnd(), &child);
        scene.Line("childbox")
            .Field("rect", child)
            .Flag("visible", m_pChildDlg->IsBoxVisible())
            .Text("handle", std::to_string(m_pChildDlg->GetSafeHwnd()));
    }
    DumpBoxScene(scene);
    return scene.Str() + "\n";
}
