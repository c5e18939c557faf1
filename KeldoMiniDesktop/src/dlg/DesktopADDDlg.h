// The add and edit dialog of the item boxes: a catalog, a local file, a
// local folder or a web address added, a dropped file completed, an item
// edited or moved to a catalog. A frameless skinned modal window (dialog
// 104) with the desktop's own controls; it only fills the item object the
// box hands it (IDOK), and writes no file itself.
//
// The box sets, before each run: the operation, the item, the catalog
// list with the entry to select, the picture folder and, for a dropped
// file, its path. Escape and Enter in a field never end it: only OK,
// Cancel and the close button do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class CBaseItemD;

namespace gui {
class Font;
class Image;
}  // namespace gui

class DesktopADDDlg {
public:
    static constexpr uint32_t kDialogResource = 104;
    enum Operation {
        kAddCatalog = 0,
        kAddFile = 1,
        kAddFolder = 2,
        kAddUrl = 3,
        kAddDropped = 4,
        kEdit = 5,
        kMoveTo = 6,
    };
    // The controls.
    static constexpr int IDC_EDIT_LINK = 1000;
    static constexpr int IDC_BTN_BROWSE = 1001;
    static constexpr int IDC_EDIT_TITLE = 1002;
    static constexpr int IDC_COMBO_CATALOG = 1003;
    static constexpr int IDC_BTN_DEFAULT_ICON = 1004;
    static constexpr int IDC_BTN_CHANGE_ICON = 1005;
    static constexpr int IDC_STATIC_LINK = 1008;
    static constexpr int IDC_STATIC_TITLE = 1009;
    static constexpr int IDC_STATIC_CATALOG = 1010;
    static constexpr int IDC_STATIC_ICON = 1011;
    static constexpr int kMaxTitle = 60;
    static constexpr int kMaxLink = 2000;
    static constexpr const char16_t* kDefaultFolderIcon = u"\\appearance\\desktopimg\\default_folder.png";
    static constexpr const char16_t* kDefaultUrlIcon = u"\\appearance\\desktopimg\\default_url.png";
    // The pictures a person may choose as icon.
    static constexpr const char* kPicturePatterns = "*.png *.jpg *.jpeg *.gif *.ico *.svg";

    // The dialog's own classes (CHEdit, CHStatic, CImageButton) registered
    // once per program; false when one cannot be.
    static bool RegisterControlClasses();
    // Dialog 104: a frameless pop-up of 246 x 130 dialog units with its controls.
    static gui::DialogTemplate DialogTemplate();
    // The target of a desktop entry, read without running it; false (logged)
    // when the entry cannot be read or names no target.
    static bool ReadShortcut(const StdString& path, StdString* target);

    explicit DesktopADDDlg(gui::WindowHandle parent) : m_hParent(parent) {}
    ~DesktopADDDlg();
    DesktopADDDlg(const DesktopADDDlg&) = delete;
    DesktopADDDlg& operator=(const DesktopADDDlg&) = delete;

    void SetOperation(int operation) { m_nOperation = operation; }
    void SetItem(CBaseItemD* item) { m_pItem = item; }
    void SetCatalogList(const std::vector<CatalogTarget>& catalogs, int selected);
    void SetPath(const StdString& path) { m_strPath = path; }
    // The folder of the dialog's pictures (a "/" at its end or not).
    void SetImageFolder(const StdString& folder) { m_strImageFolder = folder; }

    // IDOK (the item filled) or IDCANCEL; -1 when the window cannot be made.
    int64_t DoModal();
    void EndDialog(int64_t result);
    // The skin's backgrounds and close button again (the dialog's own where
    // the skin has none), as the next run would load them.
    void ReloadSkin();

    gui::WindowHandle GetSafeHwnd() const { return m_hWnd; }
    int GetOperation() const { return m_nOperation; }
    bool IsCompact() const { return m_bCompact; }
    bool IsShifted() const { return m_bShifted; }
    gui::Rect GetTitleRect() const { return m_rcTitle; }
    gui::Rect GetCloseRect() const { return m_rcClose; }
    bool IsCloseHovered() const { return m_bCloseHover; }

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
    bool OnInitDialog();
    bool PreTranslateMessage(const gui::Msg& msg);
    void OnBrowse();
    void OnOK();
    void OnDefaultIcon();
    void OnChangeIcon();
    void OnPaint();
    void OnMouseMove(const gui::Point& point);
    void OnLButtonDown(const gui::Point& point);
    void OnLButtonUp(const gui::Point& point);
    void LoadPictures();
    void PlaceControls();
    // The path of one of the dialog's own pictures.
    std::string OwnPicturePath(const char* name) const;
    // The pictures a skin may replace, from the current skin.
    void LoadSkinPictures();
    void ShowControl(int id, bool shown);
    StdString ItemText(int id) const;
    void SetItemText(int id, const StdString& text);
    void FocusAll(int id);
    int SelectedCatalogId() const;
    void ShowHint(const char16_t* key, const StdString& caption);

    gui::WindowHandle m_hParent = 0;
    gui::WindowHandle m_hWnd = 0;
    gui::WindowHandle m_hTooltip = 0;
    bool m_bEnded = false;
    int64_t m_nResult = gui::IDCANCEL;

    int m_nOperation = kAddFile;
    StdString m_strTitle;
    StdString m_strLink;
    StdString m_strIcon;
    int m_nIconIndex = -1;
    int m_nKind = 1;
    CBaseItemD* m_pItem = nullptr;
    std::vector<CatalogTarget> m_vecCatalogs;
    int m_nCatalogIndex = 0;
    StdString m_strImageFolder;
    StdString m_strPath;
    StdString m_strRemark;
    StdString m_strCaption;
    bool m_bCompact = false;
    bool m_bShifted = false;

    std::unique_ptr<gui::Image> m_pBkg;
    std::unique_ptr<gui::Image> m_pBkgCompact;
    std::unique_ptr<gui::Image> m_pClose;
    struct ButtonPictures {
        std::unique_ptr<gui::Image> normal;
        std::unique_ptr<gui::Image> hover;
    } m_okPictures, m_browsePictures, m_changeIconPictures, m_defaultIconPictures;
    std::unique_ptr<gui::Font> m_pFont;
    uint32_t m_crLabel = 0;
    gui::Rect m_rcTitle;
    gui::Rect m_rcClose;
    bool m_bCloseHover = false;
    bool m_bPressClose = false;
    bool m_bDragging = false;
    gui::Point m_ptDrag;
};
