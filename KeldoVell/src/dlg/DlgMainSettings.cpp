// The main dialog as the settings window: a title bar with a close button,
// a navigation strip of page names on the left, the page area on the right
// and OK, Cancel and Apply below, all drawn here; the pages are child
// dialogs inside the page area: the basic and path pages, one page for
// each interface of the configuration libraries (shown and hidden through
// the library), and the skin page.
//
// Everything runs on the main dialog's thread; a skin change reloads the
// pictures under the image lock.
#include <mutex>
#include <string>

#include "KeldoVell/src/dao/FeatureReporter.h"
#include "KeldoVell/src/dao/InitConfigDao.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "KeldoVell/src/dao/InterfaceManagerDao.h"
#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dlg/DlgBaseSetting.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/dlg/DlgPathSetting.h"
#include "KeldoVell/src/dlg/DlgSkinSetting.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// The program's own pictures of the window.
constexpr uint32_t kTitleImage = 3001;
constexpr uint32_t kCloseImage = 3002;
constexpr uint32_t kNaviImage = 3003;
constexpr uint32_t kNaviMarkImage = 3005;
// Three faces of one button. The layout is measured from this one alone, and the disabled and
// hover pictures are drawn stretched into the same rectangles.
constexpr uint32_t kButtonImage = 3006;
constexpr uint32_t kButtonDisabledImage = 3007;
constexpr uint32_t kButtonHoverImage = 200;
constexpr uint32_t kNaviSelectedImage = 214;
constexpr uint32_t kBackgroundImage = 213;
// The control Apply disables, which the dialog does not have.
constexpr int kApplyControl = 1804;
// The basic page's control that takes the focus.
constexpr int kBasicFocusControl = 1152;
constexpr int kNaviRow = 30;
// One more than the row height, which leaves a single free pixel between rows for the separating
// line.
constexpr int kNaviPitch = 31;
// OK and Apply send the commit code to KeldoWisp, Cancel and the close button the other one.
constexpr uint64_t kWispSkinCommit = 2125;
constexpr uint64_t kWispSkinCancel = 2126;
constexpr int kOkNotify = 1;

const char16_t kSettingFace[] = u"微软雅黑";
const char16_t* const kDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
const char16_t* const kDesktopTitle = u"Keldo Vell Desktop";
constexpr gui::Color kBlack = gui::MakeArgb(255, 0, 0, 0);
constexpr gui::Color kWhite = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kNaviLine = gui::MakeArgb(255, 0x96, 0x96, 0x96);

// A picture that could not be loaded counts as 0 wide, so the layout can be computed without
// testing each picture.
int WidthOf(const std::unique_ptr<gui::Image>& image) {
    return image ? image->Width() : 0;
}

int HeightOf(const std::unique_ptr<gui::Image>& image) {
    return image ? image->Height() : 0;
}

gui::Rect Offset(gui::Rect r, int dx) {
    r.left += dx;
    r.right += dx;
    return r;
}

}  // namespace

// Called again after a skin change: the pictures and the text colour are replaced each time, while
// the fonts and the cursor do not depend on the skin and are made once. The lock is the one
// PaintSettings holds while it draws. The layout is computed last because its sizes are those of
// the new pictures.
void DlgMain::LoadSettingsImages() {
    std::lock_guard<std::recursive_mutex> g(m_imageLock);
    const gui::ModuleInstance module = m_pGlobal->GetInstanceHandle();
    const SkinXmlDao* skin = SkinXmlDao::GetInstance();
    auto resource = [module](const char16_t* type, uint32_t id) {
        return ImageUtils::LoadResImage(type, module, id, true);
    };
    // A skin's picture when its file is there, else the program's own.
    auto skinned = [&](const char* item, const char16_t* type, uint32_t id) {
        return ImageUtils::LoadSkinOrResImage(skin->GetItemName(item), type, module, id, true);
    };
    // Only the title, the close button and the navigation background can come from a skin; the
    // other pictures are the program's own.
    m_imgSetTitle = skinned("SetTitle", u"PNG", kTitleImage);
    m_imgSetClose = skinned("SetClose", u"PNG", kCloseImage);
    m_imgNaviBkg = skinned("SetNaviBkg", u"JPG", kNaviImage);
    m_imgNaviMark = resource(u"PNG", kNaviMarkImage);
    m_imgButton = resource(u"PNG", kButtonImage);
    m_imgButtonDisabled = resource(u"PNG", kButtonDisabledImage);
    m_imgButtonHover = resource(u"PNG", kButtonHoverImage);
    m_imgNaviSelected = resource(u"PNG", kNaviSelectedImage);
    m_imgSetBackground = resource(u"PNG", kBackgroundImage);
    m_naviTextColor = skin->GetColor();
    if (!m_fontSetting) m_fontSetting = CreateGdiFont(0, -12, kSettingFace);
    if (!m_fontNaviSelected) m_fontNaviSelected = CreateGdiFont(900, -13, kSettingFace);
    if (!m_hHandCursor) m_hHandCursor = gui::LoadCursor(gui::IDC_HAND);
    ComputeSettingsGeometry();
}

// Derives every rectangle from the picture sizes. Take a title of 600x30, a close picture of
// 40x20, a navigation picture of 120x400 and a button of 70x24: the window is 600 wide and
// 30+400+24+24 = 478 high, the close button spans x 560 to 600 and y 3 to 23, and the page area x
// 125 to 592 and y 32 to 429.
void DlgMain::ComputeSettingsGeometry() {
    const int Wt = WidthOf(m_imgSetTitle), Ht = HeightOf(m_imgSetTitle);
    const int Wc = WidthOf(m_imgSetClose), Hc = HeightOf(m_imgSetClose);
    const int Wn = WidthOf(m_imgNaviBkg), Hn = HeightOf(m_imgNaviBkg);
    const int Wb = WidthOf(m_imgButton), Hb = HeightOf(m_imgButton);
    const int Hwin = Ht + Hn + Hb + 24;
    m_rcTitle = gui::Rect{0, 0, Wt, Ht - 1};
    m_rcClose = gui::Rect{Wt - Wc, 3, Wt, Hc + 3};
    m_rcNavi = gui::Rect{0, Ht - 1, Wn, Ht + Hn + 48};
    m_rcPage = gui::Rect{Wn + 5, Ht + 2, Wt - 8, Ht + Hn - 1};
    // The buttons are laid out from the right, each 8 pixels from the next. With the sizes above,
    // Apply spans x 522 to 592, Cancel 444 to 514 and OK 366 to 436, all of them y 446 to 470.
    m_rcApply = gui::Rect{Wt - 8 - Wb, Hwin - 8 - Hb, Wt - 8, Hwin - 8};
    m_rcCancel = Offset(m_rcApply, -(Wb + 8));
    m_rcOk = Offset(m_rcCancel, -(Wb + 8));
    // With a title 30 high, row 0 spans y 29 to 59 and row 1 y 60 to 90; the free pixel at y 59
    // takes the line PaintSettings draws.
    for (NaviItem& item : m_vtNaviItems)
        item.rect = gui::Rect{0, Ht - 1 + kNaviPitch * item.index, Wn, Ht - 1 + kNaviPitch * item.index + kNaviRow};
    // Without a window or a title picture the rectangles are still stored, but nothing is resized,
    // as the window would otherwise shrink to no width.
    if (!m_hWnd || Wt <= 0 || Hwin <= 0) return;
    // The centre is kept: the dialog is made centred in its own units, which
    // the pictures' size replaces (windows centred on it stay centred).
    gui::Rect window;
    // Half of the size difference goes to each side. A window 500 wide at x 100 that becomes 600
    // wide moves to x 50, and its centre stays at 350.
    if (gui::GetWindowRect(m_hWnd, &window) && (window.Width() != Wt || window.Height() != Hwin))
        gui::SetWindowPos(m_hWnd, 0, window.left + (window.Width() - Wt) / 2, window.top + (window.Height() - Hwin) / 2,
                          Wt, Hwin, gui::SWP_NOZORDER | gui::SWP_NOACTIVATE);
    // The pages follow the page area of the new pictures.
    for (const auto& [text, page] : m_mapPages) {
        // Pages whose window has not been created yet are skipped; ShowSettingsPageWindow places
        // them when they are shown.
        if (!page->GetHwnd()) continue;
        gui::MoveWindow(page->GetHwnd(), m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(), true);
        page->Relayout();
    }
}

// Rebuilds the strip in a fixed order: basic, path, the library pages, skin. With two library
// pages these are 2 and 3 and the skin page is 4. The text of an entry is also the key by which
// its page is found, in m_mapPages or in the library.
void DlgMain::FillNaviItems() {
    m_vtNaviItems.clear();
    m_vtConfigInterfaces.clear();
    InitConfigDao::GetInstance()->GetPageNames(m_vtConfigInterfaces);
    std::vector<StdString> texts = {Text(u"DlgSetting.statictext.basic.setting"),
                                    Text(u"DlgSetting.statictext.path.setting")};
    texts.insert(texts.end(), m_vtConfigInterfaces.begin(), m_vtConfigInterfaces.end());
    texts.push_back(Text(u"DlgSetting.statictext.skin.setting"));
    std::string line;
    for (const StdString& text : texts) {
        NaviItem item;
        // The size before the insertion, so an entry's index is always its position in the vector;
        // SelectSettingsPage and SettingsHit rely on that.
        item.index = static_cast<int>(m_vtNaviItems.size());
        item.text = text;
        m_vtNaviItems.push_back(item);
        line += (line.empty() ? "" : "|") + WideToUtf8(text);
    }
    // The new entries have empty rectangles until this call gives them their rows; without it no
    // click could hit them.
    ComputeSettingsGeometry();
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: settings pages [%s]", line.c_str());
}

// The libraries are loaded first, because FillNaviItems asks them for their page names. The three
// own pages get their windows before the strip is filled, since the layout and the first showing
// skip a page without a window.
void DlgMain::BuildSettings() {
    InitConfigDao::GetInstance()->LoadAll();
    m_pBaseSetting = std::make_unique<DlgBaseSetting>(m_hWnd, m_pGlobal);
    m_pPathSetting = std::make_unique<DlgPathSetting>(m_hWnd, m_pGlobal);
    m_pSkinSetting = std::make_unique<DlgSkinSetting>(m_hWnd, m_pGlobal);
    // The map holds plain pointers to pages owned by the unique_ptr members, so an entry must not
    // be used after its page is replaced or destroyed. The keys must be the same texts that
    // FillNaviItems puts in the strip.
    m_mapPages[Text(u"DlgSetting.statictext.basic.setting")] = m_pBaseSetting.get();
    m_mapPages[Text(u"DlgSetting.statictext.path.setting")] = m_pPathSetting.get();
    m_mapPages[Text(u"DlgSetting.statictext.skin.setting")] = m_pSkinSetting.get();
    m_pBaseSetting->Create();
    m_pPathSetting->Create();
    m_pSkinSetting->Create();
    FillNaviItems();
    m_nCurNaviItem = 0;
    ShowSettingsPageWindow(Text(u"DlgSetting.statictext.basic.setting"));
}

// Does nothing before BuildSettings has run. It does not hide the page shown so far, so a caller
// must first go back to page 0, as OnConfigPlugin does.
void DlgMain::RebuildSettings() {
    if (!m_pBaseSetting) return;
    FillNaviItems();
    m_nCurNaviItem = 0;
    ShowSettingsPageWindow(Text(u"DlgSetting.statictext.basic.setting"));
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, false);
}

// Ignores the current page and any index outside the strip; ShowSettingsPage counts on the latter
// when it finds no match. The old page is hidden before the new one is shown, as both take up the
// same area.
void DlgMain::SelectSettingsPage(int index) {
    if (index == m_nCurNaviItem || index < 0 || index >= static_cast<int>(m_vtNaviItems.size())) return;
    if (m_nCurNaviItem >= 0 && m_nCurNaviItem < static_cast<int>(m_vtNaviItems.size()))
        HideSettingsPage(m_vtNaviItems[static_cast<size_t>(m_nCurNaviItem)].text);
    ShowSettingsPageWindow(m_vtNaviItems[static_cast<size_t>(index)].text);
    m_nCurNaviItem = index;
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: settings page [%d]", index);
    // Only the strip is redrawn here, for the selection mark; the page is a child window and
    // paints itself.
    InvalidateSettingsRect(m_rcNavi);
}

// An empty text stands for the basic page. A text in m_mapPages is one of the dialog's own pages,
// and any other text is passed on to the configuration library.
void DlgMain::HideSettingsPage(const StdString& text) {
    if (text.IsEmpty()) {
        if (m_pBaseSetting && m_pBaseSetting->GetHwnd()) gui::ShowWindow(m_pBaseSetting->GetHwnd(), gui::SW_HIDE);
        return;
    }
    auto it = m_mapPages.find(text);
    if (it != m_mapPages.end()) {
        if (it->second->GetHwnd()) gui::ShowWindow(it->second->GetHwnd(), gui::SW_HIDE);
        return;
    }
    InitConfigDao::GetInstance()->HideDlg(text);
}

void DlgMain::ShowSettingsPageWindow(const StdString& text) {
    auto it = m_mapPages.find(text);
    if (it == m_mapPages.end()) {
        // ShowDlg gets the right and bottom edges of the page area, whereas MoveWindow below takes
        // a width and a height.
        InitConfigDao::GetInstance()->ShowDlg(text, m_hWnd, m_rcPage.left, m_rcPage.top, m_rcPage.right,
                                              m_rcPage.bottom);
        return;
    }
    DlgBaseChild* page = it->second;
    const gui::WindowHandle window = page->GetHwnd();
    if (!window) return;
    // Placed again at each showing, since the page area may have changed while the page was
    // hidden; Relayout then fits its controls to the new size before it becomes visible.
    gui::MoveWindow(window, m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(), true);
    page->Relayout();
    gui::ShowWindow(window, gui::SW_SHOW);
    if (text == Text(u"DlgSetting.statictext.basic.setting") && page == m_pBaseSetting.get())
        gui::SetFocus(gui::GetDlgItem(window, kBasicFocusControl));
}

void DlgMain::ShowSettingsPage(const char16_t* key, bool reset) {
    const StdString text = Text(key);
    int index = 0;
    // The search ends at the size of the vector when no entry has this text. SelectSettingsPage
    // rejects that index, so the window opens on the page it had before.
    while (index < static_cast<int>(m_vtNaviItems.size()) && m_vtNaviItems[static_cast<size_t>(index)].text != text)
        ++index;
    ShowSettings(reset);
    SelectSettingsPage(index);
}

// The basic and path pages are reloaded at every opening. With reset the library pages are
// refreshed too and Apply starts disabled; without it their values stay as they are and Apply is
// enabled, so that they can be saved.
void DlgMain::ShowSettings(bool reset) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::ShowSettings [%d]", reset ? 1 : 0);
    if (m_pBaseSetting) {
        m_pBaseSetting->Reload();
        m_pBaseSetting->EnableAutoLogin(m_pGlobal->IsLoggedIn());
    }
    if (m_pPathSetting) m_pPathSetting->Reload();
    if (m_pSkinSetting) m_pSkinSetting->ClearSkinChanged();
    if (reset) {
        for (const StdString& page : m_vtConfigInterfaces) InitConfigDao::GetInstance()->RefreshData(page);
        m_bApplyEnabled = false;
    } else {
        m_bApplyEnabled = true;
    }
    BringToFront();
    if (m_pBaseSetting && m_pBaseSetting->GetHwnd())
        gui::SetFocus(gui::GetDlgItem(m_pBaseSetting->GetHwnd(), kBasicFocusControl));
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// The flag decides both how PaintSettings draws Apply and whether OnSettingsApply acts, so setting
// it and redrawing the button belong together.
void DlgMain::MarkSettingsChanged() {
    m_bApplyEnabled = true;
    InvalidateSettingsRect(m_rcApply);
}

// The value 1 unloads the plug-in, 0 and 2 load it in the same way, and any other value is
// ignored. The window is hidden first, because its pages and its strip change underneath.
void DlgMain::OnConfigPlugin(uint64_t wParam, const std::string& name) {
    if (wParam != 0 && wParam != 1 && wParam != 2) return;
    // The name comes from the plug-in store and names one plug-in folder.
    if (!HFile::IsPlainFileName(name)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "DlgMain: 4128 with a plug-in name that is no folder name");
        return;
    }
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    const std::string folder = m_pGlobal->GetExeDir() + "plugins/" + name + "/";
    const std::string key = InitPluginsDao::KeyOf(folder);
    InitPluginsDao* loader = InitPluginsDao::GetInstance();
    InitConfigDao* config = InitConfigDao::GetInstance();
    if (wParam == 1) {
        // The configuration side lets go of the plug-in before the loader releases it; loading
        // runs the other way round, the loader first and the configuration last.
        config->UnloadPlugin(key);
        loader->ReleaseSinglePlugin(key);
    } else {
        loader->LoadSinglePlugin(key, true);
        loader->InitPluginResource(key);
        loader->InitPluginOutline(key);
        config->LoadPlugin(key);
        config->InitServerIpAndPort(Text(u"DlgSetting.statictext.maintenace.setting"),
                                    SysText(m_pGlobal->GetServerHost()), m_pGlobal->GetHSPort());
    }
    // Must come before the rebuild. If page 3 is shown, this hides it by its text from the old
    // list; RebuildSettings replaces the list and sets the current index to 0, after which nothing
    // would hide that page.
    SelectSettingsPage(0);
    RebuildSettings();
}

// Shared by OK and Apply; the step numbers continue those of OnSettingsOk. A page that was never
// built is skipped. Changes that need a restart are only marked with SetNeedRestart, and the
// question to the user is left to OnSettingsOk.
void DlgMain::SaveSettings() {
    InitConfigDao* config = InitConfigDao::GetInstance();
    // 3.
    if (m_pBaseSetting) {
        m_pBaseSetting->Save();
        // Asked after Save, which has then taken over the values of the page.
        if (DlgBaseSetting::IsServerAddressChanged()) config->SetNeedRestart();
    }
    // 4.
    if (m_pPathSetting) m_pPathSetting->Save();
    // 5.
    if (m_pSkinSetting && m_pSkinSetting->IsSkinChanged()) {
        m_pGlobal->PostFeatureMessage(u"theme", StdString());
        SkinConfigDao::GetInstance()->CommitSkin(true);
    }
    // 6. KeldoHS reads the folders only when it starts.
    for (const StdString& page : m_vtConfigInterfaces) config->SaveConfig(page);
    // Tested after both the path page and the library pages have been saved, so a folder changed
    // on either is seen.
    if (InterfaceManagerDao::GetInstance()->GetPathConfig().IsChanged()) config->SetNeedRestart();
    // 7. The answer is not used.
    if (m_pBaseSetting) m_pBaseSetting->IsForwardBerths();
    if (const gui::WindowHandle desktop = plat::FindWindow(kDesktopClass, kDesktopTitle))
        gui::SendMessage(desktop, WM_DESKTOP_TOPMOST, 0, 0);
}

void DlgMain::OnSettingsOk() {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: settings OK");
    // 1.
    SendCodeToWisp(kWispSkinCommit, std::string());
    // Hidden before anything is saved, so a slow save does not leave the window standing. With a
    // read-only program folder OK ends here: the skin commit has been sent and nothing is saved.
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    // 2.
    if (m_pGlobal->IsExeDirReadOnly()) return;
    // 3. to 7.
    SaveSettings();
    // 8. The box keeps this dialog's loop running.
    InitConfigDao::GetInstance()->AskRestart(
        [this](const StdString& text, const StdString& caption, unsigned int style) {
            return RunBox(text, caption, style);
        });
}

// The test is needed because Apply is only drawn: SettingsHit reports a click on its rectangle
// even while it looks disabled.
void DlgMain::OnSettingsApply() {
    if (!m_bApplyEnabled) return;
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: settings Apply");
    SendCodeToWisp(kWispSkinCommit, std::string());
    OnApplication();
}

void DlgMain::OnApplication() {
    const gui::WindowHandle control = gui::GetDlgItem(m_hWnd, kApplyControl);
    if (!control || !gui::EnableWindow(control, false))
        Log::Write(Log::kWarning, kLogSource, __LINE__, "DlgMain::OnApplication EnableWindow fail");
    SaveSettings();
    // Cleared only after the save, so a page that reports a change while it is being saved does
    // not leave Apply enabled.
    m_bApplyEnabled = false;
    InvalidateSettingsRect(m_rcApply);
}

void DlgMain::OnSettingsCancel() {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: settings Cancel");
    SendCodeToWisp(kWispSkinCancel, std::string());
    // RevertSkin has to be told whether the skin was changed, so this comes before
    // ClearSkinChanged wipes that answer. Edits on the basic and path pages are left in place;
    // ShowSettings reloads both pages at the next opening.
    SkinConfigDao::GetInstance()->RevertSkin(m_pSkinSetting && m_pSkinSetting->IsSkinChanged());
    if (m_pSkinSetting) m_pSkinSetting->ClearSkinChanged();
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void DlgMain::InvalidateSettingsRect(const gui::Rect& rect) {
    // The background is not erased first, since PaintSettings covers the whole client area itself;
    // erasing would only add flicker.
    if (m_hWnd) gui::InvalidateRect(m_hWnd, &rect, false);
}

// Draws from back to front: background and frame, title bar, strip, page border, buttons. Each
// successful BeginPaint needs its EndPaint, on the early return as well, or the window would keep
// asking to be painted.
void DlgMain::PaintSettings() {
    gui::PaintStruct paint;
    gui::Canvas* canvas = gui::BeginPaint(m_hWnd, &paint);
    if (!canvas) return;
    if (!m_bSettingsShown) {
        // Nothing opened it yet: the dialog stays out of sight.
        gui::EndPaint(m_hWnd, &paint);
        if (gui::IsWindowVisible(m_hWnd)) {
            gui::ShowWindow(m_hWnd, gui::SW_HIDE);
            Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain: not opened as the settings window, hidden");
        }
        return;
    }
    // Held until the drawing is done, so that LoadSettingsImages cannot replace a picture while it
    // is in use.
    std::lock_guard<std::recursive_mutex> g(m_imageLock);
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    const float W = static_cast<float>(client.Width()), H = static_cast<float>(client.Height());
    gui::TextFormat line;
    line.vertical = gui::TextAlign::kCenter;
    line.noWrap = true;
    line.endEllipsis = true;
    gui::TextFormat centred = line;
    centred.horizontal = gui::TextAlign::kCenter;
    // 1.
    canvas->Clear(kWhite);
    if (m_imgSetBackground) canvas->DrawImage(*m_imgSetBackground, gui::RectF(0, 0, W, H));
    // The half pixel puts the one-pixel line on pixel centres. With a width of 600 it runs from
    // 0.5 to 599.5, which covers columns 0 and 599 and stays inside the window.
    canvas->DrawRectangle(gui::RectF(0.5f, 0.5f, W - 1, H - 1), 1, kBlack);
    // 2.
    if (m_imgSetTitle) canvas->DrawImage(*m_imgSetTitle, gui::RectF(m_rcTitle));
    if (m_imgSetClose) canvas->DrawImage(*m_imgSetClose, gui::RectF(m_rcClose));
    if (m_fontSetting) {
        gui::RectF title(m_rcTitle);
        // The text starts 20 pixels in; the width shrinks by the same amount to keep the right
        // edge, where the ellipsis is placed.
        title.x += 20;
        title.width -= 20;
        canvas->DrawText(Text(u"tray.main.dlg.title"), *m_fontSetting, kWhite, title, line);
    }
    // 3.
    if (m_imgNaviBkg) canvas->DrawImage(*m_imgNaviBkg, gui::RectF(m_rcNavi));
    const gui::Color naviColor = SkinXmlDao::ToGuiColor(m_naviTextColor);
    for (const NaviItem& item : m_vtNaviItems) {
        const gui::RectF row(item.rect);
        // The first row has no line above it, since it begins directly at the title bar.
        if (item.index > 0)
            canvas->FillRect(gui::RectF(row.x, row.y - 1, row.width, 1), kNaviLine);
        const bool selected = item.index == m_nCurNaviItem;
        if (selected) {
            if (m_imgNaviSelected) canvas->DrawImage(*m_imgNaviSelected, row);
            if (m_imgNaviMark) {
                const float mw = static_cast<float>(m_imgNaviMark->Width());
                const float mh = static_cast<float>(m_imgNaviMark->Height());
                // The mark ends 5 pixels before the right edge and is centred in height. In a row
                // 120 wide and 30 high, a mark of 8x12 is drawn at x 107, 9 pixels below the top
                // of the row.
                canvas->DrawImage(*m_imgNaviMark, row.x + row.width - 5 - mw, row.y + (row.height - mh) / 2);
            }
        }
        const gui::Font* font = selected ? m_fontNaviSelected.get() : m_fontSetting.get();
        if (font) canvas->DrawText(item.text, *font, naviColor, gui::RectF(row.x + 35, row.y, row.width - 35, row.height), line);
    }
    // 4.
    canvas->DrawRectangle(gui::RectF(static_cast<float>(m_rcPage.left) - 0.5f, static_cast<float>(m_rcPage.top) - 0.5f,
                                     static_cast<float>(m_rcPage.Width()) + 1, static_cast<float>(m_rcPage.Height()) + 1),
                          1, kBlack);
    // 5.
    const gui::Color buttonText = gui::GetSysColor(gui::COLOR_BTNTEXT);
    auto button = [&](const gui::Rect& rect, const gui::Image* image, const StdString& text, gui::Color color) {
        if (image) canvas->DrawImage(*image, gui::RectF(rect));
        if (m_fontSetting) canvas->DrawText(text, *m_fontSetting, color, gui::RectF(rect), centred);
    };
    button(m_rcOk, (m_bOkHover ? m_imgButtonHover : m_imgButton).get(), Text(u"tray.main.btn.ok"), buttonText);
    button(m_rcCancel, (m_bCancelHover ? m_imgButtonHover : m_imgButton).get(), Text(u"tray.main.btn.cancel"),
           buttonText);
    // A disabled Apply ignores its hover flag, which OnSettingsMouseMove goes on updating.
    if (m_bApplyEnabled)
        button(m_rcApply, (m_bApplyHover ? m_imgButtonHover : m_imgButton).get(), Text(u"tray.main.btn.apply"),
               buttonText);
    else
        button(m_rcApply, m_imgButtonDisabled.get(), Text(u"tray.main.btn.apply"), gui::GetSysColor(gui::COLOR_GRAYTEXT));
    gui::EndPaint(m_hWnd, &paint);
}

// Turns a point into one number: 0 for close, 1 OK, 2 Cancel, 3 Apply, 4 and up for the strip, -1
// for nothing. Row 2 gives 6, and OnSettingsLButtonUp takes the 4 off again. The title bar itself
// is not a target.
int DlgMain::SettingsHit(gui::Point p) const {
    if (m_rcClose.Contains(p)) return 0;
    if (m_rcOk.Contains(p)) return 1;
    if (m_rcCancel.Contains(p)) return 2;
    if (m_rcApply.Contains(p)) return 3;
    for (const NaviItem& item : m_vtNaviItems)
        if (item.rect.Contains(p)) return 4 + item.index;
    return -1;
}

void DlgMain::OnSettingsLButtonDown(gui::Point p) {
    m_ptDown = p;
    // With the capture the release arrives here even if the pointer has left the window. A press
    // on the title takes none, since it may become a drag of the window.
    if (!m_rcTitle.Contains(p)) gui::SetCapture(m_hWnd);
}

void DlgMain::OnSettingsMouseMove(uint64_t keys, gui::Point p) {
    // A move message can arrive without any movement, for instance right after the press; this
    // keeps it from starting a drag.
    if (p == m_ptDown) return;
    if (keys & gui::MK_LBUTTON) {
        if (m_rcTitle.Contains(p) && !m_rcClose.Contains(p)) {
            gui::Point screen = p;
            gui::ClientToScreen(m_hWnd, &screen);
            // At once: the pointer's next moves and its release belong to the drag.
            gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                             gui::MakeLParam(screen.x, screen.y));
        }
        return;
    }
    const bool closeHover = m_rcClose.Contains(p);
    // At most one hover flag changes for each message. When the pointer goes from OK straight to
    // Cancel, the first move clears the flag of OK and returns, and the next one sets that of
    // Cancel.
    if (closeHover != m_bCloseHover) {
        m_bCloseHover = closeHover;
        InvalidateSettingsRect(m_rcClose);
        return;
    }
    for (const NaviItem& item : m_vtNaviItems) {
        if (item.rect.Contains(p)) {
            gui::SetCursor(m_hHandCursor);
            break;
        }
    }
    struct Hover {
        bool* flag;
        const gui::Rect* rect;
    };
    const Hover hovers[] = {{&m_bOkHover, &m_rcOk}, {&m_bCancelHover, &m_rcCancel}, {&m_bApplyHover, &m_rcApply}};
    for (const Hover& h : hovers) {
        const bool over = h.rect->Contains(p);
        if (over != *h.flag) {
            *h.flag = over;
            InvalidateSettingsRect(*h.rect);
            return;
        }
    }
    if (m_rcOk.Contains(p) || m_rcCancel.Contains(p) || m_rcApply.Contains(p)) gui::SetCursor(m_hHandCursor);
}

// Press and release must meet the same target. Pressed on OK (1) and released on Cancel (2),
// nothing happens; pressed and released at different points of the same strip row, the row is
// still selected.
void DlgMain::OnSettingsLButtonUp(gui::Point p) {
    gui::ReleaseCapture();
    int hit = -1;
    if (p == m_ptDown) {
        hit = SettingsHit(p);
    } else {
        const int down = SettingsHit(m_ptDown);
        const int up = SettingsHit(p);
        if (down == up) hit = down;
    }
    switch (hit) {
        case -1: return;
        case 0:
            // Cleared by hand because the window is hidden next and gets no further move that
            // would do it; the button would otherwise look hovered at the next opening. Closing
            // counts as Cancel.
            m_bCloseHover = false;
            OnSettingsCancel();
            return;
        case 1: OnSettingsOk(); return;
        case 2: OnSettingsCancel(); return;
        case 3: OnSettingsApply(); return;
        default: SelectSettingsPage(hit - 4); return;
    }
}
