// The item box: the common base of the desktop's two tile windows (the main
// window and the catalog box). A frameless pop-up of the desktop's window
// class (dialog 102), painted whole by the program through Canvas: the
// skin's background, the page manager's current page of tiles, the page
// bar with its numbered dots and arrows, a tooltip over a tile, the slide
// between pages, the hover mask, and what a click on a tile does.
//
// The box owns none of its items: it shows the list of the page manager
// its owner hands it, asks it for cells and the tile under a point, and
// lets each item draw itself. Everything runs on the window thread.
//
// Tests: with KELDO_UI_DUMP_DIR set, the scene-dump message (48896) makes
// the box write DumpScene to <folder>/<window handle>.scene and answer 1.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

class CBaseItemD;
class DesktopADDDlg;
class DesktopAddShortDlgD;
class DesktopMenu;
class DesktopMenuItem;
class DesktopMenuText;
class SceneWriter;

namespace gui {
class Cursor;
class Font;
class Image;
}  // namespace gui

// The record of 11033: an item moves from a catalog (0: the desktop
// itself) into another.
struct MoveToCatalogRecord {
    int sourceCatalog = 0;
    int targetCatalog = 0;
    int itemId = 0;
};

// What the main window hands the catalog box: its content rectangle (client
// coordinates), the catalog opened and the catalog list.
struct BoxOwnerInfo {
    gui::Rect content;
    CBaseItemD* catalog = nullptr;
    std::vector<CatalogTarget> catalogs;
};

class CCtrlBoxDlgD {
public:
    // The dialog both boxes are made from, and the class other programs
    // find the main window by.
    static constexpr uint32_t kDialogResource = 102;
    static constexpr const char16_t* kClassName = u"KELDO_VELL_DESKTOP_CLASS_NAME";
    // The scene hook (the toolkit's number, so one keldomsg line serves both).
    static constexpr uint32_t kDumpSceneMessage = 0xBF00;
    static constexpr const char* kDumpDirVariable = "KELDO_UI_DUMP_DIR";
    // The private messages of the drags and the add tile.
    static constexpr uint32_t kMsgDragBegin = 11025;
    static constexpr uint32_t kMsgDragEnd = 11026;
    static constexpr uint32_t kMsgAddShortcut = 11037;
    // What a box tells the main window: the items changed (it saves), an
    // item moves into a catalog, a new item goes into a catalog.
    static constexpr uint32_t kMsgBoxItemsChanged = 4030;
    static constexpr uint32_t kMsgBoxMoveToCatalog = 11033;
    static constexpr uint32_t kMsgBoxAddToCatalog = 11034;
    // The commands of the menus.
    static constexpr int kCmdAddShortcutMenu = 2024;
    static constexpr int kCmdAddFolder = 2025;
    static constexpr int kCmdAddFile = 2026;
    static constexpr int kCmdAddUrl = 2027;
    static constexpr int kCmdAddCatalog = 2028;
    static constexpr int kCmdOpen = 2029;
    static constexpr int kCmdDelete = 2030;
    static constexpr int kCmdPrevPage = 2031;
    static constexpr int kCmdNextPage = 2032;
    static constexpr int kCmdEdit = 2033;
    static constexpr int kCmdMoveTo = 2034;
    static constexpr int kCmdPluginManager = 2037;
    static constexpr int kCmdCheckUpgrade = 2038;
    static constexpr int kCmdSwitchIconMode = 2041;
    // A second click on a tile that is no catalog acts only after this.
    static constexpr uint32_t kClickIntervalMs = 999;

    // The class: the dialog class under the desktop's name. False when the
    // dialog class cannot be read.
    static bool RegisterWindowClass();
    // Dialog 102: a frameless pop-up of 195 x 270 dialog units in
    // "微软雅黑" 9 (the font fallback picks the face), of the desktop's
    // class, without controls.
    static gui::DialogTemplate DialogTemplate(const StdString& title);

    // The tick of the click rule: the monotonic clock in milliseconds,
    // unless a test set its own (null goes back to the clock).
    static uint32_t GetTick();
    static void SetTickForTests(std::function<uint32_t()> tick);

    // The program runs from the user's temporary folder ($TMPDIR, else
    // "/tmp"), compared without letter case.
    static bool IsRunFromTempFolder();
    static bool IsRunFromFolder(const std::string& programPath, const std::string& tempFolder);

    // The 8 x 8 round region of the catalog box, and the box's outline.
    static void SetRoundRegion8(gui::WindowHandle window);
    static void DrawRoundBorder(gui::WindowHandle window, gui::Canvas& g);

    // parent: the owner window.
    explicit CCtrlBoxDlgD(gui::WindowHandle parent);
    virtual ~CCtrlBoxDlgD();
    CCtrlBoxDlgD(const CCtrlBoxDlgD&) = delete;
    CCtrlBoxDlgD& operator=(const CCtrlBoxDlgD&) = delete;

    // Runs the box as a modal dialog (its own loop, each message through
    // PreTranslateMessage) until EndModal; the result.
    int64_t DoModal(const StdString& title);
    // Makes the box as a modeless dialog, hidden; false when it cannot be.
    bool Create(const StdString& title);
    // Ends DoModal's loop with the result, or destroys a modeless box.
    void EndModal(int64_t result);
    gui::WindowHandle GetSafeHwnd() const { return m_hWnd; }

    // --- the virtual operations, in their order ---
    virtual bool OnInitDialog();
    // True when the message was handled here and goes no further.
    virtual bool PreTranslateMessage(const gui::Msg& msg);
    virtual void InitBox(const StdString& installDir, const gui::Rect& rect);
    virtual void DrawBackground(gui::Canvas& g);
    virtual void SetPageMgr(CPageMgrBaseD* pageMgr);
    virtual void SetOwnerInfo(BoxOwnerInfo* info);
    virtual bool OnItemClick(const gui::Point& point);
    virtual void DrawItems(gui::Canvas& g);
    virtual void SaveItems();
    virtual void OnDragBegin(uint64_t wParam, int64_t lParam);
    virtual void OnDragEnd(uint64_t wParam, int64_t lParam);
    virtual CBaseItemD* AddDroppedFile(const StdString& path, int catalogId);
    virtual void OpenCatalog(CBaseItemD* item, int ordinal);
    virtual void DrawTitleBar(gui::Canvas& g);
    virtual void DrawTabBar(gui::Canvas& g);
    virtual void DrawBottomBar(gui::Canvas& g);
    virtual void DrawDragImage(gui::Canvas& g);
    virtual int GetTopMargin();
    virtual int GetBottomMargin();
    virtual void DestroyMenus();
    virtual void OnAddFolderShortcut();
    virtual void OnAddFileShortcut();
    virtual void OnAddUrlShortcut();
    virtual void OnOpenItem();
    virtual void OnDeleteItem();
    virtual void OnMoveToPrevPage();
    virtual void OnMoveToNextPage();
    virtual void OnEditItem();
    virtual void OnMoveToCatalog();
    virtual void OnRButtonUp(uint64_t flags, const gui::Point& point);
    virtual void CreateMenus();
    virtual void MoveItemToCatalog(int catalogId, int itemId);
    virtual void AddItem(int mode, const StdString& path);

    // --- the rest ---
    // The background picture as the box has it now: the skin's, else
    // bg.jpg of the installation, drawn on the screen-size surface.
    void LoadBackground();
    void DrawBackgroundImage(const gui::Image& picture);
    void UpdatePageBar();
    void DrawPageBar(gui::Canvas& g);
    // A click in the page bar: a dot goes to its page, an arrow (with more
    // than three pages) to the page beside; true when the point hit one.
    bool OnPageBarClick(const gui::Point& point);
    void GoToPage(int page);
    void SlideToPage(int page);
    void UpdateTooltip(const gui::Point& client);
    void OpenShortcut(CBaseItemD* item);
    void ShowAddShortcutPopup(const gui::Rect& rect);
    void ReloadBackground();
    void OnIconModeChanged();
    bool IsModalOpen() const { return m_bAddShortOpen || m_bAddDlgOpen; }
    void CloseModals();
    // The position among the counted items of the first tile of the current
    // page; -1 when the page manager does not find it, 0 for an empty list
    // or page.
    int FirstVisibleOrdinal();
    // The page manager's client rectangle, cells and pages again.
    void RelayoutPages();

    CPageMgrBaseD* GetPageMgr() const { return m_pPageMgr; }
    const gui::Rect& GetWindowRectangle() const { return m_rcWindow; }
    int GetDotCount() const { return m_nDotCount; }
    // The tick of the last click on a tile that is no catalog.
    uint32_t GetLastClickTick() const { return m_dwLastClick; }
    const std::vector<gui::Rect>& GetDotRects() const { return m_vecDotRects; }

    // The menu entry of the command; null when none was built.
    DesktopMenuText* FindMenuEntry(int commandId) const;
    bool IsMenuOpen() const { return m_bMenuOpen; }

    // The scene: one line per part the box shows (for tests and people).
    virtual std::string DumpScene();
    // DumpScene into KELDO_UI_DUMP_DIR as <handle>.scene; false without the
    // variable or a written file.
    bool WriteSceneDump();

protected:
    // The box's messages; a subclass handles its own first and hands the
    // rest here. *handled false leaves a message to the dialog's default.
    virtual int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled);
    // The parts of the scene of the box (tiles, page bar, tip, the open
    // menu's rows).
    void DumpBoxScene(SceneWriter& scene);
    void DumpMenuScene(SceneWriter& scene);
    // The add or edit dialog while it runs: its mode, place and the
    // controls shown (screen rectangles, texts).
    void DumpAddDialogScene(SceneWriter& scene);
    // The entries of the menus: command, text key and icon files.
    struct MenuEntrySpec {
        int command;
        const char16_t* textKey;
        const char* normal;
        const char* selected;
        const char* disabled;
    };
    static const MenuEntrySpec* MenuEntrySpecs(size_t* count);
    // Builds the entry of the command (kept by the box); null when unknown.
    DesktopMenuText* MakeMenuEntry(int commandId);
    // The key of the icon-mode entry's text for the mode in force.
    static StdString IconModeEntryKey();
    void EnableAllMenuEntries();
    static void GreyMenuEntry(DesktopMenu* menu, int commandId);
    // Tracks the menu at the client point; m_bMenuOpen meanwhile.
    void TrackMenu(DesktopMenu* menu, const gui::Point& client);
    // WM_MEASUREITEM and WM_DRAWITEM of a desktop menu's row; false for
    // another.
    bool OnMenuOwnerMessage(uint32_t message, int64_t lParam);
    // The tile at m_nMenuOrdinal of the page to the front of the other.
    void MoveTileToPage(int page, int targetPage);
    // The picture folder the add/edit dialog is given.
    StdString ImageFolder() const;
    // Runs the add/edit dialog in the mode on the item, with the catalog
    // list and its preselected entry (and a preset path when not empty);
    // IDOK or IDCANCEL. m_bAddDlgOpen is true meanwhile.
    int64_t RunAddDialog(int mode, const std::vector<CatalogTarget>& catalogs, int selected, CBaseItemD* item,
                         const StdString& path = StdString());
    // The drag of a tile: picked up by a move away from the press, its
    // place traded with the tile under the mouse, ended by a release.
    void BeginDragIfPressed(const gui::Point& point);
    void TrackDrag(const gui::Point& point);
    void MoveDraggedTile(int targetOrdinal);
    void StopDrag();
    // Removes every waiting key and mouse message of the thread (1500
    // passes at most).
    static void FlushPendingInput();
    // The release of the left button as every box handles it.
    void OnBoxLButtonUp();
    // WM_DROPFILES of the main window: each path a new tile, in the catalog
    // under the drop point when it takes items, else on the current page.
    void OnDropFiles(uint64_t drop);
    // The tiles drawn on the current page (from PageBegin, the counted
    // ones that have a cell), with their ordinals, by DrawItems' walk.
    template <class Visit>
    void WalkPageTiles(Visit visit);
    // The tile's ordinal on the current page; -1 when the page does not show it.
    int OrdinalOnPage(const CBaseItemD* item);
    // The item at a client point and its ordinal; null when none.
    CBaseItemD* ItemAt(const gui::Point& point, int* ordinal = nullptr);
    // Whether the page manager's list still holds the item (false for null).
    bool HoldsItem(const CBaseItemD* item);
    // Forgets the noted tiles (under the mouse, pressed) that the page no
    // longer holds: a message of another program may have taken them away,
    // and freed them, since the box noted them. A box that notes more
    // tiles forgets those too.
    virtual void ForgetGoneItems();
    // The page the dot showed at the last paint; 0 for none.
    int DotPage(int dot) const;
    // The first and the number of the pages the dots show.
    int FirstDotPage() const;
    // The cursors of the box.
    void SetHandCursor();
    void SetArrowCursor();
    // The main window sets it while its child box runs a dialog.
    virtual bool IgnoresMouse() { return false; }
    static void DrawPicture(gui::Canvas& g, const gui::Image* picture, const gui::Rect& rect, float opacity = 1.0f);

    gui::WindowHandle m_hWnd = 0;
    gui::WindowHandle m_hParent = 0;

    // --- the members, in their order ---
    gui::Rect m_rcWindow;
    StdString m_strInstallDir;
    StdString m_strImgDir = u"plugins/desktop/img";
    const gui::Cursor* m_hCurHand = nullptr;
    const gui::Cursor* m_hCurArrow = nullptr;
    gui::Point m_ptMouse;
    CPageMgrBaseD* m_pPageMgr = nullptr;
    CBaseItemD* m_pCurItem = nullptr;
    CBaseItemD* m_pHoverItem = nullptr;
    gui::Point m_ptPress;
    gui::Point m_ptMenu;
    bool m_bButtonDown = false;
    struct DragRecord {
        CBaseItemD* item = nullptr;
        int32_t grabX = 0;
        int32_t grabY = 0;
        int32_t iconWidth = 0;
        int32_t iconHeight = 0;
        gui::WindowHandle owner = 0;
    } m_drag;
    // The answer to the drag record (-1: refused).
    int64_t m_nDragAnswer = 0;
    gui::WindowHandle m_tooltip = 0;
    int m_nTipWidth = 76;
    int m_nTipHeight = 0;
    int m_nPressOrdinal = -1;
    int m_nPressPage = -1;
    int m_nMenuOrdinal = -1;
    uint32_t m_dwLastClick = 0;
    std::unique_ptr<gui::Image> m_pPageBkg;
    std::unique_ptr<gui::Image> m_pPrevEnable;
    std::unique_ptr<gui::Image> m_pNextEnable;
    std::unique_ptr<gui::Image> m_pPrevDisable;
    std::unique_ptr<gui::Image> m_pNextDisable;
    std::unique_ptr<gui::Image> m_pPageDefault;
    std::unique_ptr<gui::Image> m_pPageCurrent;
    gui::Rect m_rcPageBkg;
    gui::Rect m_rcPrev;
    gui::Rect m_rcNext;
    int m_nDotCount = 0;
    std::vector<gui::Rect> m_vecDotRects;
    std::map<int, int> m_mapDotPage;
    bool m_bTempRun = false;
    DesktopMenu* m_pItemMenu = nullptr;
    DesktopMenu* m_pAddMenu = nullptr;
    DesktopMenu* m_pEmptyMenu = nullptr;
    // The window-size surface of the page slide, and the screen-size
    // background (kept as a picture, the part under the client drawn).
    std::unique_ptr<gui::Canvas> m_memCanvas;
    std::unique_ptr<gui::Image> m_bkgImage;
    DesktopMenuText* m_pMenuOpen = nullptr;
    DesktopMenuText* m_pMenuDelete = nullptr;
    DesktopMenuText* m_pMenuEdit = nullptr;
    DesktopMenuText* m_pMenuMoveTo = nullptr;
    DesktopMenuText* m_pMenuPrevPage = nullptr;
    DesktopMenuText* m_pMenuNextPage = nullptr;
    DesktopMenuText* m_pMenuAddFile = nullptr;
    DesktopMenuText* m_pMenuAddFolder = nullptr;
    DesktopMenuText* m_pMenuAddUrl = nullptr;
    DesktopMenuText* m_pMenuIconMode = nullptr;
    std::vector<CatalogTarget> m_vecCatalogs;
    // Every entry of the box's menus (the menus hold them as item data).
    std::vector<std::unique_ptr<DesktopMenuItem>> m_vecMenuEntries;
    std::unique_ptr<DesktopADDDlg> m_pAddDlg;
    std::unique_ptr<DesktopAddShortDlgD> m_pAddShortDlg;
    bool m_bAddShortOpen = false;
    bool m_bAddDlgOpen = false;
    bool m_bMenuOpen = false;
    bool m_bSingleCatalog = false;
    bool m_bCapturing = false;
    bool m_bInitialized = false;

    // The page slide in progress: the frame on m_memCanvas is what a paint
    // shows inside m_rcSlideFrame.
    bool m_bSliding = false;
    gui::Rect m_rcSlideFrame;
    std::unique_ptr<gui::Font> m_pDotFont;
    // How often the box was painted (the scene tells it).
    uint64_t m_nPaintCount = 0;

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t Dispatch(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled);
    void OnSize();
    void OnMouseMove(uint64_t flags, const gui::Point& point);
    void OnMouseLeave();
    bool OnSetCursor(int64_t lParam);
    void LoadPageBarImages();
    void MeasureTipFont();
    void CreateTooltip();
    void DrawSlideFrame(int shift, int oldPage, int newPage, bool forward);

    bool m_bModal = false;
    bool m_bEndModal = false;
    int64_t m_nModalResult = 0;
};
