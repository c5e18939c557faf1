// The basic settings page (dialog 1900), one per process: message
// reminders and advertisements, the start with the session and the home
// page, automatic login, the host name the server's page links use
// ("localhost" or "127.0.0.1"), update reminders with a link that checks
// for a new version now, and a link to the account's password page.
//
// Reload fills it from the system configuration store (ConfigHsDao), the
// start with the session (IsAutoStartEnabled), the account library
// (UserUtils) and appearance/tray.xml; when tray.xml names no host yet,
// the first display asks the running KeldoHS at "localhost", then at
// "127.0.0.1", writes the host that answered ("localhost" when neither
// did) and marks the address changed. Save (the settings window's OK and
// Apply) writes every value back. Changing a switch tells the settings
// window (2130, so it enables Apply); the advertisement switch and the
// address choice do not.
//
// The page draws itself white with a help mark beside the address choice,
// whose tooltip gives its text when it shows; the two link texts are blue,
// and a press on them (or on the mark) opens their address (http and https
// only) or runs the main window's update check (1587). DeskPlug, loaded
// from plugins/deskplug/, answers whether leaving the shell asks first.
//
// All calls come from the shell's main thread.
#pragma once

#include <memory>
#include <string>

#include "KeldoVell/src/dlg/DlgBaseChild.h"
#include "platform/Module.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;
namespace gui {
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

class DlgBaseSetting : public DlgBaseChild {
public:
    enum ControlId : int {
        IDC_GROUP_MSGTIPS = 1911,
        IDC_CHECK_OPENMSGTIPS = 1912,
        IDC_CHECK_PUSHAD = 1908,
        IDC_GROUP_STARTEXIT = 1901,
        IDC_CHECK_AUTOSTART = 1902,
        IDC_CHECK_HOMEPAGE = 1904,
        IDC_CHECK_AUTOLOGIN = 1913,
        IDC_STATIC_HOSTIP = 1152,
        IDC_COMBO_HOSTIP = 1900,
        IDC_GROUP_UPDATE = 1903,
        IDC_CHECK_AUTOUPDATE = 3203,
        IDC_STATIC_UPDATETIP = 2308,
        IDC_LINK_CHECKUPDATE = 2307,
        IDC_GROUP_ACCOUNT = 2301,
        IDC_LINK_MODIFYPWD = 2305,
        IDC_STATIC_MODIFYPWDTIP = 2306,
    };
    // The help mark (PNG resource 1805) and its tooltip's width.
    static constexpr uint32_t kHelpIconId = 1805;
    static constexpr int kTipWidth = 80;

    // parent: the settings window. global: the shell's record (the
    // process's by default).
    explicit DlgBaseSetting(gui::WindowHandle parent, GlobalFun* global = nullptr);
    ~DlgBaseSetting() override;
    DlgBaseSetting(const DlgBaseSetting&) = delete;
    DlgBaseSetting& operator=(const DlgBaseSetting&) = delete;

    // The page of the process (the one made last), null before.
    static DlgBaseSetting* GetInstance();

    gui::WindowHandle Create() override;
    gui::WindowHandle GetHwnd() override;
    void Reload() override;
    void Relayout() override;
    // OK and Apply of the settings window.
    void Save();
    // Whether the address changed at the last Reload or Save (the settings
    // window then asks to restart); false until then.
    static bool IsServerAddressChanged();
    // The automatic-login box is usable only while someone is logged in.
    void EnableAutoLogin(bool enable);
    // DeskPlug's answers through the page's library (true without it).
    bool IsExitConfirmEnabled() const;
    bool IsForwardBerths() const;
    // The help mark's place in the page (empty before it is loaded).
    gui::RectF GetHelpIconRect() const { return m_rcHelpIcon; }

    // DeskPlug of the program folder: taken from the process when it is
    // loaded there already, else loaded; a failed load is logged. True when
    // the page loaded it itself.
    static bool LoadDeskPlug(const std::string& exeDir, plat::Module& module);
    static gui::DialogTemplate Template();

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnCommand(int id);
    int64_t OnCtlColorStatic(uint64_t wParam, int64_t lParam);
    void OnPaint();
    void OnMouseMove(gui::Point client);
    void OnLButtonDown(gui::Point client);
    void OnDestroy();
    // Reload's steps.
    void LoadValues();
    void LoadTexts();
    void LoadServerAddress();
    void MakeFonts();
    void MakeTooltip();
    // The mark's rectangle in whole pixels (empty without the picture).
    gui::Rect HelpIconArea() const;
    // The control's rectangle on the screen holds the client point.
    bool IsOver(int id, gui::Point client) const;
    StdString Text(const char16_t* key) const;
    void OpenLink(const StdString& url) const;
    StdString SelectedAddress() const;

    gui::WindowHandle m_hParent;
    GlobalFun* m_pGlobal;
    std::unique_ptr<gui::Font> m_fontNormal;
    std::unique_ptr<gui::Font> m_fontGroup;
    std::unique_ptr<gui::Font> m_fontLink;
    plat::Module m_deskPlug;
    bool m_bOwnDeskPlug = false;
    std::string m_strUnused;
    gui::Color m_brushWhite = 0;
    gui::RectF m_rcHelpIcon;
    std::unique_ptr<gui::Image> m_imgHelp;
    gui::WindowHandle m_hToolTip = 0;
    // The tooltip's text while the tooltip reads it.
    std::u16string m_tipText;
};
