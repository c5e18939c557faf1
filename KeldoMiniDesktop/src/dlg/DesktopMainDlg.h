// The desktop's one top-level window: the item box with a title bar, a row
// of tabs (one page manager per tab), the tiles of the current tab, a
// bottom bar of command buttons and two tip bubbles. The shell finds it by
// its class and title, and it talks to the shell only through messages:
// it posts its commands to the shell's window (its handle came on the
// command line) and takes the user, counts, skins, backups and plug-in
// changes the shell sends it.
//
// It is created hidden and paints nothing until the shell shows it
// (message 2324, or 4037 and a show). At its start it converts the older
// desktop's data (in convert mode), builds the tabs' data files, loads one
// page manager per tab and registers itself with the shell (5032). It
// saves on message 4030 and at its end (WM_DESTROY, exit code 0).
//
// DesktopMainDlg.cpp: start, tabs, pages, saving and the commands;
// DesktopMainDlgPaint.cpp: layout, painting, tool tips and the scene;
// DesktopMainDlgInput.cpp: the mouse; DesktopMainDlgMessages.cpp: the
// messages of the shell and of the desktop's own windows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/dao/DataExportD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dao/PageChildMgrD.h"
#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"
#include "KeldoMiniDesktop/src/utils/ItemTable.h"
#include "platform/Module.h"
#include "utils/core/StdString.h"

class CHideDesktopDlg;
class DesktopChildDlg;
class TiXmlElement;

class CDesktopMainDlg : public CCtrlBoxDlgD {
public:
    static constexpr const char16_t* kTitle = u"Keldo Vell Desktop";

    // The messages of the shell to the desktop.
    static constexpr uint32_t kMsgShow = 2324;
    static constexpr uint32_t kMsgTopmost = 2325;
    static constexpr uint32_t kMsgChildRemoved = 2326;
    static constexpr uint32_t kMsgDrawNew = 2037;
    static constexpr uint32_t kMsgOneKeyHide = 2834;
    static constexpr uint32_t kMsgItemsChanged = 4030;
    static constexpr uint32_t kMsgChildItemOpened = 4031;
    static constexpr uint32_t kMsgStarted = 4037;
    static constexpr uint32_t kMsgLoadVerifiedIcons = 4038;
    static constexpr uint32_t kMsgSwitchIconMode = 4043;
    static constexpr uint32_t kMsgEnable = 4125;
    static constexpr uint32_t kMsgBlink = 4129;
    static constexpr uint32_t kMsgMoveToCatalog = 11033;
    static constexpr uint32_t kMsgAddToCatalog = 11034;
    // The copy-data kinds.
    // The catalog box's place beside a main window of the rectangle whose
    // title and tab bars are `top` high and bottom bar `bottom` high: the
    // wide box beside a window of 384 pixels or more, else the narrow one;
    // at the window's left when the screen has room there, else at its right.
    static gui::Rect ChildBoxRect(const gui::Rect& window, int top, int bottom);

    static constexpr uint64_t kCopyLoginUser = 1;
    static constexpr uint64_t kCopyMessage = 2;
    static constexpr uint64_t kCopyBackupIcons = 2425;
    static constexpr uint64_t kCopyRestoreIcons = 2426;
    static constexpr uint64_t kCopyPluginData = 13000;
    static constexpr uint64_t kCopyPluginStatus = 13003;
    static constexpr uint64_t kCopySkin = 22222;
    // What the desktop posts to the shell.
    static constexpr uint32_t kShellRegister = 5032;
    static constexpr uint32_t kShellSwitchBig = 5030;
    static constexpr uint32_t kShellLogin = 4028;
    static constexpr uint32_t kShellRelogin = 4036;
    static constexpr uint32_t kShellSettings = 4025;
    static constexpr uint32_t kShellSkinSettings = 4124;
    static constexpr uint32_t kShellExitAll = 4027;
    static constexpr uint32_t kShellMail = 11040;
    static constexpr uint32_t kShellCloudBackup = 11041;
    static constexpr uint32_t kShellMsgManager = 11046;
    static constexpr uint32_t kShellDesktopHidden = 11047;
    // The record of 11033.
    using MoveRecord = MoveToCatalogRecord;

    // The class of the desktop (the boxes' class).
    static bool RegisterWindowClass() { return CCtrlBoxDlgD::RegisterWindowClass(); }

    // parent: the hidden frame that owns the dialog. The host and port
    // texts of the command line, and the user name when one was given.
    CDesktopMainDlg(gui::WindowHandle parent, const StdString& host, const StdString& port, const StdString& userName);
    ~CDesktopMainDlg() override;

    // Runs the window until it ends; its result.
    int64_t DoModal() { return CCtrlBoxDlgD::DoModal(kTitle); }
    // The window made without its own loop (tests run it on theirs).
    bool Create() { return CCtrlBoxDlgD::Create(kTitle); }

    gui::WindowHandle GetHWND() const { return m_hWnd; }
    const StdString& GetHost() const { return m_strHsHost; }
    const StdString& GetPort() const { return m_strHsPort; }
    const StdString& GetUserName() const { return m_strUserName; }
    bool IsLoggedIn() const { return m_bLoggedIn; }
    const std::map<int, TabDocument>& GetTabs() const { return m_mapTabs; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    // 0 free, 1 top, 2 bottom, 3 left, 4 right.
    int GetBerth() const { return m_nBerth; }
    CPageAppMgrD* GetPage(int tab) const;
    // The catalog box (made at the start; null before).
    DesktopChildDlg* GetChildBox() const { return m_pChildDlg.get(); }
    // The path the files of the user (userdata/<name>/) are made under;
    // empty when the name is no plain folder name.
    std::string UserFolderName() const;

    // --- the virtual operations, in their order ---
    bool OnInitDialog() override;
    void SaveItems() override;
    void OpenCatalog(CBaseItemD* item, int ordinal) override;
    void DrawTitleBar(gui::Canvas& g) override;
    void DrawTabBar(gui::Canvas& g) override;
    void DrawBottomBar(gui::Canvas& g) override;
    int GetTopMargin() override;
    int GetBottomMargin() override;
    void DestroyMenus() override;
    void OnRButtonUp(uint64_t flags, const gui::Point& point) override;
    void CreateMenus() override;
    virtual void OnLogin();
    virtual void OnHide();
    virtual void OnCloseButton();
    virtual void OnSettings();
    virtual void OnSkinSettings();
    virtual void OnRelogin();
    virtual void OnSwitchBigDesktop();
    virtual void OnMail();
    virtual void OnCloudBackup();
    virtual void OnMessageManager();
    virtual void HideChildBox();

    // --- the rest ---
    void LoadTitleImages();
    // Only the six pictures a skin may replace.
    void LoadSkinnableImages();
    void LayoutTabs();
    void LayoutTitleButtons();
    void LayoutBottomBar();
    // The whole save: window state, items, deleted product items.
    void SaveAll();
    void SaveProductDeleteItems();
    void BringToFront();
    // The add, edit and move dialogs of both boxes end, cancelled, before a
    // message of the shell takes items away: a dialog holds the item it
    // fills and would write into it after it went.
    void CloseBoxDialogs();
    void SwitchIconMode();
    // A page for a tab that has none; null when the item table lacks it.
    CPageAppMgrD* CreatePageForTab(int tab);
    // The tab goes on the tab bar (its button when both pictures load).
    void AddTabToBar(int tab);
    void SetCurrentTab(int tab);
    // Every tab's cells and pages for the window's client area.
    void LayoutAllPages();
    // The refresh after the shell's records: child box, save, catalog
    // list, pages, layout and paint.
    void CommonRefresh();

    std::string DumpScene() override;

protected:
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) override;
    bool IgnoresMouse() override;

private:
    struct TabButton {
        int id = 0;
        StdString name;
        std::unique_ptr<gui::Image> normal;
        std::unique_ptr<gui::Image> selected;
        gui::Rect rect;
    };
    // A picture of the installation's picture folder, or the skin's first.
    std::unique_ptr<gui::Image> LoadPicture(const std::string& skinPath, const char* defaultName) const;
    std::unique_ptr<gui::Image> LoadDefaultPicture(const char* name) const;
    std::string DefaultPicturePath(const char* name) const;
    void InitDeskPlug();
    // The old data converted (or its check) and the tabs' data files built.
    void InitDataFiles();
    void CreateItemArea();
    void CreateChildBox();
    void WriteCloudRemindFile();
    void AddTools();
    void UpdateTools();
    StdString TitleText() const;
    gui::Rect TitleTextRect(gui::Canvas* measure) const;
    gui::Rect LoginTipRect() const;
    gui::Rect HideTipRect() const;
    bool IsLoginTipShown() const;
    bool BottomBarLaidOut() const;

    // Messages (DesktopMainDlgMessages.cpp).
    int64_t OnCopyData(uint64_t sender, const gui::CopyDataStruct* record);
    void OnLoginUser(const std::string& name);
    void OnItemMessage(uint64_t itemId, const std::string& bytes);
    int64_t OnBackupIcons(const std::string& path);
    int64_t OnRestoreIcons(const std::string& path);
    void OnPluginData(const std::string& path);
    int64_t OnPluginStatus(uint64_t operation, const std::string& text);
    int64_t OnSkin(const std::string& folder);
    void OnShow();
    void OnEnable(bool enable);
    void OnBlink(bool blink);
    void LoadVerifiedIcons();
    // Kind "1" of 13003 and the verified icons: the item of the key from
    // the configuration file into the tab.
    bool RestoreConfigItem(int tab, uint64_t operation, const std::string& file, const std::string& key,
                           const StdString& version, bool pathIsFull);

    // Mouse (DesktopMainDlgInput.cpp).
    void OnLButtonDown(const gui::Point& point);
    void OnMouseMoveMain(uint64_t flags, const gui::Point& point);
    void OnLButtonUp(const gui::Point& point);
    bool OnSetCursorMain();

    void OnPaint();

    // Frame, docking and sliding (DesktopDock.cpp).
    int64_t OnNcHitTest(const gui::Point& screen);
    void OnMoving(gui::Rect* rect);
    void OnDockTimer(uint64_t id);
    void OnTopmostSettings();
    // The berth the cursor chooses for a window of that rectangle, the
    // rectangle set to it; false (rectangle untouched) for none.
    bool ChooseBerth(const gui::Point& cursor, gui::Rect* rect, int* berth) const;
    void DockAtCursor(gui::Rect* rect);
    // The saved berth again at start-up.
    void DockAtPoint(const gui::Rect& rect, const gui::Point& point);
    void RegisterEdge(int edge);
    // Berth 0: no timer 1, the top-most rule, a normal window again.
    void Unberth();
    void StartSlideOut(const gui::Point& point);
    void SlideOutStep();
    void SlideInStep();
    void EndSlide();

    // --- the members ---
    std::string m_strProgramFolder;
    std::string m_strRoot;
    std::string m_strDataRoot;
    StdString m_strHsHost = u"localhost";
    StdString m_strHsPort = u"7890";
    StdString m_strUserName;
    bool m_bLoggedIn = false;
    std::map<int, TabDocument> m_mapTabs;
    std::vector<TabButton> m_vecTabRects;
    int m_nCurrentTab = 1;
    std::map<int, std::unique_ptr<CPageAppMgrD>> m_mapPages;
    CPageAppMgrD* m_pCurrentPage = nullptr;
    std::unique_ptr<DesktopChildDlg> m_pChildDlg;
    std::unique_ptr<CPageChildMgrD> m_pChildMgr;
    BoxOwnerInfo m_childInfo;
    bool m_bChildOpen = false;
    CBaseItemD* m_pOpenedCatalog = nullptr;

    std::unique_ptr<gui::Image> m_pTitleBkg;
    std::unique_ptr<gui::Image> m_pTitleMain;
    std::unique_ptr<gui::Image> m_pBtnMin;
    std::unique_ptr<gui::Image> m_pBtnClose;
    std::unique_ptr<gui::Image> m_pBtnMax;
    std::unique_ptr<gui::Image> m_pTabSelected;
    std::unique_ptr<gui::Image> m_pTabStrip;
    std::unique_ptr<gui::Image> m_pLoginTip;
    std::unique_ptr<gui::Image> m_pLoginTipClose;
    std::unique_ptr<gui::Image> m_pCloudTip;
    std::unique_ptr<gui::Image> m_pCloudTipClose;
    std::unique_ptr<gui::Image> m_pBottomBkg;
    std::unique_ptr<gui::Image> m_pBtnSettings;
    std::unique_ptr<gui::Image> m_pBtnSkin;
    std::unique_ptr<gui::Image> m_pBtnLogin;
    std::unique_ptr<gui::Image> m_pBtnRelogin;
    std::unique_ptr<gui::Image> m_pBtnSwitchBig;
    std::unique_ptr<gui::Image> m_pBtnPluginManager;
    std::unique_ptr<gui::Image> m_pRedDot;
    std::unique_ptr<gui::Image> m_pBtnCheckUpgrade;
    std::unique_ptr<gui::Image> m_pBtnMail;
    std::unique_ptr<gui::Image> m_pBtnCloudBackup;
    std::unique_ptr<gui::Image> m_pBtnMsgManager;
    std::unique_ptr<gui::Image> m_pBtnOneKeyHide;

    gui::Rect m_rcBtnMin;
    gui::Rect m_rcBtnClose;
    gui::Rect m_rcBtnMax;
    gui::Rect m_rcTitleText;
    gui::Rect m_rcBtnSettings;
    gui::Rect m_rcBtnSkin;
    gui::Rect m_rcBtnLogin;
    gui::Rect m_rcBtnCheckUpgrade;
    gui::Rect m_rcBtnMail;
    gui::Rect m_rcBtnCloudBackup;
    gui::Rect m_rcBtnMsgManager;
    gui::Rect m_rcBtnOneKeyHide;
    gui::Rect m_rcBtnSwitchBig;
    gui::Rect m_rcBtnPluginManager;
    gui::Rect m_rcRedDot;
    gui::Rect m_rcLoginTip;
    gui::Rect m_rcLoginTipClose;
    gui::Rect m_rcHideTip;
    gui::Rect m_rcHideTipClose;

    bool m_bShowLoginTip = true;
    bool m_bDrawNewItem = false;
    bool m_bCloudRemind = true;
    bool m_bStartHidden = true;
    bool m_bResizable = true;
    // The docking flags.
    int m_nBerth = 0;
    int m_nEdgeOffsetX = 3;
    int m_nEdgeOffsetY = 3;
    bool m_bDocking = false;
    bool m_bSlidingOut = false;
    bool m_bSlidingIn = false;
    bool m_bNoDock = false;
    bool m_bSlideDone = true;
    bool m_bClosing = false;
    bool m_bHiddenByUser = false;
    bool m_bWatchTimer = false;  // timer 1 runs

    plat::Module m_deskPlug;
    bool m_bBerths = true;
    bool m_bForwardBerths = false;

    DesktopMenuText* m_pAddCatalogEntry = nullptr;
    DesktopMenu* m_pEmptyMenuExtra = nullptr;

    std::unique_ptr<gui::Font> m_pTextFont;
    bool m_bBlinkShown = true;

    DesktopTabTable m_itemTable;
    CDataExportD m_dataExport;
    // The title button under the mouse (0 none, else its tool id).
    int m_nHoverButton = 0;
    bool m_bBlinking = false;
    bool m_bSaved = false;
    // The one-key-hide tip while it runs.
    CHideDesktopDlg* m_pHideTip = nullptr;
};
