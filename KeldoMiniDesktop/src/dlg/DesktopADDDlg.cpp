/*
 * Runs a modal dialog that adds, edits or moves one desktop item. DoModal builds the window from
 * an in-memory template and lets DlgUtils::RunModal pump messages until EndDialog sets m_bEnded.
 * OnInitDialog fills working copies of title, link, icon and kind, and picks a layout by
 * m_nOperation. The buttons change only those copies; OnOK checks them and writes them to m_pItem,
 * so cancelling leaves the item as it was. The item, the operation and the catalog list must be in
 * place before DoModal.
 */
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"

#include "KeldoMiniDesktop/src/ctrl/CHEdit.h"
#include "KeldoMiniDesktop/src/ctrl/CHStatic.h"
#include "KeldoMiniDesktop/src/ctrl/CImageButton.h"
#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/Keyboard.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "ui/RgbToColorRef.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kAddDlgSource = "DesktopADDDlg";
// Pixel sizes, used by PlaceControls in window coordinates, unlike the dialog units of the
// template. The title bar height also bounds the strip by which the window can be dragged.
constexpr int kAddDlgTitleBar = 35;
constexpr int kAddDlgRowHeight = 22;
constexpr int kAddDlgLabelWidth = 70;
constexpr int kAddDlgFieldWidth = 182;

StdString AddDlgText(const char16_t* key) {
    return ResourceD::GetInstance()->GetString(key);
}

// Takes its argument by value because Trim works in place; the caller's string keeps its spaces.
StdString AddDlgTrimmed(StdString s) {
    s.Trim();
    return s;
}

}  // namespace

// Stops at the first class that fails to register, and DoModal then gives up with -1. It runs on
// every DoModal, so registering a class a second time has to succeed too.
bool DesktopADDDlg::RegisterControlClasses() {
    return deskctrl::CHEdit::RegisterWindowClass() && deskctrl::CHStatic::RegisterWindowClass() &&
           deskctrl::CImageButton::RegisterWindowClass();
}

// Describes the dialog in code instead of a resource. The window size is in dialog units, and
// PlaceControls repeats 246 x 130 for the case without a background picture, so change both
// together. The style lacks WS_VISIBLE: the window stays hidden until it is filled and placed.
gui::DialogTemplate DesktopADDDlg::DialogTemplate() {
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP | gui::WS_CLIPCHILDREN | gui::DS_SETFONT;
    t.cx = 246;
    t.cy = 130;
    t.pointSize = 9;
    t.faceName = u"微软雅黑";
    const uint32_t stop = gui::WS_TABSTOP;
    // Each control starts as a 10 x 10 box at the origin and gets its real place in PlaceControls.
    // The order of the calls below is also the tab order.
    auto add = [&t](int id, const char16_t* cls, uint32_t style) {
        t.items.push_back(gui::DialogItem(id, cls, style, 0, 0, 10, 10));
    };
    add(IDC_STATIC_LINK, deskctrl::CHStatic::kClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX);
    // Read-only at first, because a file or folder is picked with Browse; OnInitDialog lifts this
    // for URLs.
    add(IDC_EDIT_LINK, deskctrl::CHEdit::kClassName, gui::ES_READONLY | gui::ES_AUTOHSCROLL | stop);
    add(IDC_BTN_BROWSE, deskctrl::CImageButton::kClassName, stop);
    add(IDC_STATIC_TITLE, deskctrl::CHStatic::kClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX);
    add(IDC_EDIT_TITLE, deskctrl::CHEdit::kClassName, gui::ES_AUTOHSCROLL | stop);
    add(IDC_STATIC_CATALOG, deskctrl::CHStatic::kClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX);
    add(IDC_COMBO_CATALOG, gui::kComboBoxClassName, gui::CBS_DROPDOWNLIST | stop);
    add(IDC_STATIC_ICON, deskctrl::CHStatic::kClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX);
    add(IDC_BTN_DEFAULT_ICON, deskctrl::CImageButton::kClassName, stop);
    add(IDC_BTN_CHANGE_ICON, deskctrl::CImageButton::kClassName, stop);
    add(gui::IDOK, deskctrl::CImageButton::kClassName, stop);
    add(gui::IDCANCEL, deskctrl::CImageButton::kClassName, stop);
    return t;
}

// Returns true only when the entry was read and names a target. Both failures are logged apart,
// and the caller then shows the entry's own path.
bool DesktopADDDlg::ReadShortcut(const StdString& path, StdString* target) {
    bool readable = false;
    if (DlgUtils::ResolveDesktopEntry(path, target, &readable)) return true;
    if (!readable) {
        Log::Write(Log::kError, kAddDlgSource, __LINE__, "[DesktopADDDlg::ReadShortcut]: the entry cannot be read");
    } else {
        Log::Write(Log::kError, kAddDlgSource, __LINE__, "[DesktopADDDlg::ReadShortcut]: the entry names no target");
    }
    return false;
}

// The window keeps a pointer to this object in DWLP_USER, so it must not outlive it. The members
// still exist while this body runs, so messages sent during destruction find a whole object.
DesktopADDDlg::~DesktopADDDlg() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

// Each pair holds a catalog id and the name shown for it. The selected value is a position in the
// list, not an id, and is read by OnInitDialog, so a call made while the dialog is open does not
// change the combo box.
void DesktopADDDlg::SetCatalogList(const std::vector<CatalogTarget>& catalogs, int selected) {
    m_vecCatalogs = catalogs;
    m_nCatalogIndex = selected;
}

// Returns -1 when the classes or the window cannot be created, otherwise the value given to
// EndDialog. IDCANCEL is set beforehand, so a loop that ends in another way counts as cancelled.
int64_t DesktopADDDlg::DoModal() {
    if (!RegisterControlClasses()) return -1;
    m_bEnded = false;
    m_nResult = gui::IDCANCEL;
    // The object travels as the creation parameter and arrives in DialogProc with WM_INITDIALOG,
    // so OnInitDialog has already run when this call returns.
    const gui::WindowHandle hwnd =
        gui::CreateDialogParam(gui::GetProgramInstance(), DialogTemplate(), m_hParent, &DesktopADDDlg::DialogProc,
                               static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    if (!hwnd) return -1;
    DlgUtils::RunModal(
        hwnd, m_hParent, [this](const gui::Msg& msg) { return PreTranslateMessage(msg); }, [this] { return m_bEnded; });
    // EndDialog only hides the window; it is destroyed here, after the loop. The check covers a
    // window that was destroyed while the loop ran.
    if (gui::IsWindow(hwnd)) gui::DestroyWindow(hwnd);
    m_hWnd = 0;
    return m_nResult;
}

// Records the result and hides the window without destroying it, so a handler that calls this can
// still return through a live window.
void DesktopADDDlg::EndDialog(int64_t result) {
    m_nResult = result;
    m_bEnded = true;
    if (m_hWnd) {
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        // The loop may wait for a message: one makes it look again.
        gui::PostMessage(m_hWnd, gui::WM_NULL, 0, 0);
    }
}

// Static entry point that finds the object behind the window. Messages that come before
// WM_INITDIALOG find no pointer in DWLP_USER and are answered with 0, not handled.
int64_t DesktopADDDlg::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) {
        gui::SetWindowLongPtr(hwnd, gui::DWLP_USER, lParam);
        auto* self = reinterpret_cast<DesktopADDDlg*>(static_cast<intptr_t>(lParam));
        if (!self) return 0;
        // Must come before OnInitDialog, whose helpers all reach the controls through m_hWnd.
        self->m_hWnd = hwnd;
        // Without an item it shows as the resource lays it out (a modal
        // window nobody sees could never be closed).
        if (!self->OnInitDialog()) gui::ShowWindow(hwnd, gui::SW_SHOW);
        // The focus is set already.
        return 0;
    }
    auto* self = reinterpret_cast<DesktopADDDlg*>(static_cast<intptr_t>(gui::GetWindowLongPtr(hwnd, gui::DWLP_USER)));
    if (!self) return 0;
    // Forgetting the handle here keeps the destructor, ReloadSkin and EndDialog from using a
    // window that is gone.
    if (message == gui::WM_NCDESTROY) self->m_hWnd = 0;
    return self->WindowProc(message, wParam, lParam);
}

int64_t DesktopADDDlg::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Unpacked for every message, but it is a position only for the mouse messages; the other
    // cases must not use it.
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        case gui::WM_CTLCOLOREDIT:
        case gui::WM_CTLCOLORSTATIC: {
            // Called for edits and labels alike. Its answer stands for edits and for static
            // controls outside the label range; for the four labels the colour and font set below
            // replace it.
            const int64_t answer = DlgUtils::ReflectCtlColor(message, wParam, lParam);
            // The labels in the skin's colour.
            if (message == gui::WM_CTLCOLORSTATIC) {
                const int id = gui::GetDlgCtrlID(static_cast<gui::WindowHandle>(lParam));
                auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
                // The range test needs the ids from IDC_STATIC_LINK to IDC_STATIC_ICON to lie
                // together. A new control with an id in between would be coloured as a label.
                if (colors && id >= IDC_STATIC_LINK && id <= IDC_STATIC_ICON) {
                    colors->text = RgbToColorRef(m_crLabel);
                    colors->font = m_pFont.get();
                    return 1;
                }
            }
            return answer;
        }
        // Claims the background is erased, because OnPaint covers the whole client area itself;
        // erasing first would flicker. In a dialog procedure the real answer goes into
        // DWLP_MSGRESULT, while the returned 1 only says the message was handled.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        case gui::WM_MOUSEMOVE: OnMouseMove(p); return 1;
        // A point of -1, -1 lies outside the close picture, so the normal move handler drops the
        // hover state.
        case gui::WM_MOUSELEAVE: OnMouseMove({-1, -1}); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown(p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_CLOSE: EndDialog(gui::IDCANCEL); return 1;
        case gui::WM_COMMAND:
            // Edits and the combo box send their own notifications through WM_COMMAND as well;
            // only clicks go further.
            if (gui::HiWord(wParam) != gui::BN_CLICKED) return 0;
            switch (static_cast<int>(gui::LoWord(wParam))) {
                case IDC_BTN_BROWSE: OnBrowse(); return 1;
                case gui::IDOK: OnOK(); return 1;
                case gui::IDCANCEL:
                    // Only the Cancel button itself: the layer's Escape is swallowed before.
                    EndDialog(gui::IDCANCEL);
                    return 1;
                case IDC_BTN_DEFAULT_ICON: OnDefaultIcon(); return 1;
                case IDC_BTN_CHANGE_ICON: OnChangeIcon(); return 1;
                default: return 0;
            }
        default: return 0;
    }
}

// ---- initialisation ----

bool DesktopADDDlg::OnInitDialog() {
    // Without an item nothing is filled in; DialogProc then shows the bare window. From here on
    // the state of an earlier run is cleared first, as one object can be run several times.
    if (!m_pItem) return false;
    // 1.
    m_pBkg.reset();
    m_pBkgCompact.reset();
    m_pClose.reset();
    m_bCompact = m_bShifted = false;
    m_bCloseHover = m_bPressClose = false;
    m_strRemark.Clear();
    gui::SetForegroundWindow(m_hWnd);
    m_hTooltip = gui::CreateWindowEx(gui::WS_EX_TOPMOST, StdString(gui::TOOLTIPS_CLASS), StdString(),
                                     gui::WS_POPUP | gui::TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr);
    if (m_hTooltip) gui::SendMessage(m_hTooltip, gui::TTM_ACTIVATE, 1, 0);
    // 2.
    m_pFont = HfontUtils::CreateUiFont();
    // The controls receive a raw pointer while m_pFont keeps ownership, so the font has to stay
    // alive as long as the window.
    for (int id :
         {IDC_STATIC_LINK, IDC_STATIC_TITLE, IDC_STATIC_CATALOG, IDC_STATIC_ICON, IDC_BTN_BROWSE, IDC_BTN_DEFAULT_ICON,
          IDC_BTN_CHANGE_ICON, gui::IDOK, gui::IDCANCEL, IDC_EDIT_LINK, IDC_EDIT_TITLE, IDC_COMBO_CATALOG})
        gui::SendDlgItemMessage(m_hWnd, id, gui::WM_SETFONT,
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pFont.get())), 0);
    // Indexed by m_nOperation, so the order must match the operation values from kAddCatalog to
    // kMoveTo. A new operation needs its caption at the same position.
    static const char16_t* const kCaptions[] = {u"AddDlg.caption.catalog.name",        u"AddDlg.caption.localfile.name",
                                                u"AddDlg.caption.localdirectory.name", u"AddDlg.caption.URL.name",
                                                u"AddDlg.caption.dragshortcut.name",   u"AddDlg.caption.edit.name",
                                                u"AddDlg.caption.moveto.name"};
    SetItemText(IDC_STATIC_LINK, AddDlgText(u"AddDlg.statictext.link.name"));
    SetItemText(IDC_STATIC_TITLE, AddDlgText(u"AddDlg.statictext.title.name"));
    SetItemText(IDC_STATIC_CATALOG, AddDlgText(u"AddDlg.statictext.addto.name"));
    SetItemText(IDC_STATIC_ICON, AddDlgText(u"AddDlg.statictext.icon.name"));
    SetItemText(IDC_BTN_BROWSE, AddDlgText(u"AddDlg.button.browse.name"));
    SetItemText(IDC_BTN_DEFAULT_ICON, AddDlgText(u"AddDlg.button.default.icon"));
    SetItemText(IDC_BTN_CHANGE_ICON, AddDlgText(u"AddDlg.button.change.icon"));
    SetItemText(gui::IDOK, AddDlgText(u"AddDlg.button.ok.name"));
    SetItemText(gui::IDCANCEL, AddDlgText(u"AddDlg.button.cancel.name"));
    // 3.
    if (m_nOperation != kAddDropped) {
        // Skipped for a dropped path, whose link, title and kind are worked out from m_strPath
        // further down.
        m_strLink = m_pItem->GetLink();
        m_strTitle = m_pItem->m_strTitle;
        m_strIcon = m_pItem->GetIcon();
        m_nIconIndex = m_pItem->GetIconIndex();
        m_nKind = m_pItem->m_nTargetKind;
    }
    // Hides more than the catalog row: what remains is the title row with OK and Cancel.
    const auto hideCatalogRows = [this] {
        for (int id : {IDC_STATIC_LINK, IDC_EDIT_LINK, IDC_BTN_BROWSE, IDC_STATIC_CATALOG, IDC_COMBO_CATALOG,
                       IDC_STATIC_ICON, IDC_BTN_DEFAULT_ICON, IDC_BTN_CHANGE_ICON})
            ShowControl(id, false);
    };
    // A URL is typed rather than picked, so the field loses its read-only style and Browse goes
    // away.
    const auto editableLink = [this] {
        gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_LINK, gui::EM_SETREADONLY, 0, 0);
        ShowControl(IDC_BTN_BROWSE, false);
    };
    // 4.
    if (m_nOperation >= kAddCatalog && m_nOperation <= kMoveTo) m_strCaption = AddDlgText(kCaptions[m_nOperation]);
    // Sets the layout flags and m_nKind, which OnOK relies on: 0 is a catalog, 1 a file, 2 a
    // folder and 3 a URL. Edit and move keep the kind read from the item.
    switch (m_nOperation) {
        case kAddCatalog:
            m_bCompact = true;
            hideCatalogRows();
            m_nKind = 0;
            break;
        case kAddFile: m_nKind = 1; break;
        case kAddFolder: m_nKind = 2; break;
        case kAddUrl:
            m_bShifted = true;
            editableLink();
            m_nKind = 3;
            break;
        case kAddDropped:
            ShowControl(IDC_BTN_BROWSE, false);
            m_strLink = m_strPath;
            m_strTitle = DlgUtils::TitleFromPath(m_strPath);
            m_nKind = DlgUtils::GetPathType(m_strPath);
            // A dropped file serves as its own icon source. A folder leaves the icon as it is, and
            // OnOK fills in the default if it is empty.
            if (m_nKind != 2) m_strIcon = m_strPath;
            break;
        case kEdit:
            if (m_nKind == 0) {
                m_bCompact = m_bShifted = true;
                hideCatalogRows();
            } else if (m_nKind == 3) {
                m_bShifted = true;
                editableLink();
            }
            break;
        case kMoveTo:
            m_bShifted = true;
            for (int id : {IDC_STATIC_LINK, IDC_EDIT_LINK, IDC_BTN_BROWSE, IDC_STATIC_ICON, IDC_BTN_DEFAULT_ICON,
                           IDC_BTN_CHANGE_ICON})
                ShowControl(id, false);
            // When moving, the title is shown for orientation only; the catalog is the one thing
            // to choose.
            gui::EnableWindow(gui::GetDlgItem(m_hWnd, IDC_EDIT_TITLE), false);
            break;
        default: break;
    }
    if (m_nKind != 0 || m_nOperation == kAddDropped) SetItemText(IDC_EDIT_LINK, m_strLink);
    SetItemText(IDC_EDIT_TITLE, m_strTitle);
    // 5. A desktop entry shows its target; the link stays the entry.
    if (m_strLink.EndsWithIgnoreCase(DlgUtils::kShortcutExtension)) {
        StdString target;
        // If the target cannot be read, the field shows the entry's own path. Either way m_strLink
        // keeps that path, and OnOK relies on this when it decides what to store.
        SetItemText(IDC_EDIT_LINK, ReadShortcut(m_strLink, &target) ? target : m_strLink);
    }
    // 6.
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_TITLE, gui::EM_LIMITTEXT, kMaxTitle, 0);
    // Clears the modified flag after the title has been filled in, so that OnBrowse can tell a
    // title typed by the user from one set by the program.
    gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_TITLE, gui::EM_SETMODIFY, 0, 0);
    gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_RESETCONTENT, 0, 0);
    // Names are added in list order and the box has no sorting style, so a position in the box
    // equals a position in m_vecCatalogs. SelectedCatalogId depends on that.
    for (const CatalogTarget& c : m_vecCatalogs)
        gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_ADDSTRING, 0,
                                static_cast<int64_t>(reinterpret_cast<intptr_t>(c.second.CStr())));
    gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_SETCURSEL, static_cast<uint64_t>(m_nCatalogIndex), 0);
    // 8 (before the focus, which wants the controls in place).
    m_crLabel = SkinConfigD::GetInstance()->m_crText;
    for (int id : {IDC_STATIC_LINK, IDC_STATIC_TITLE, IDC_STATIC_CATALOG, IDC_STATIC_ICON})
        deskctrl::CHStatic::SetTextColor(gui::GetDlgItem(m_hWnd, id), m_crLabel);
    // The order matters: PlaceControls takes the window and button sizes from the pictures, and
    // the rounded region below needs the final window size.
    LoadPictures();
    PlaceControls();
    gui::Rect wr;
    gui::GetWindowRect(m_hWnd, &wr);
    // The right and bottom bounds of a region are exclusive, hence the added 1: a window 401 wide
    // gets a right bound of 402.
    gui::Region region = gui::CreateRoundRectRgn(0, 0, wr.Width() + 1, wr.Height() + 1, 5, 5);
    gui::SetWindowRgn(m_hWnd, &region, true);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    // 7.
    FocusAll(m_nOperation == kAddUrl ? IDC_EDIT_LINK : IDC_EDIT_TITLE);
    return true;
}

// Adds the slash only when it is missing: "skin" and "skin/" both give "skin/addBkg.png". An empty
// folder gives the bare name, which is then relative to the working directory.
std::string DesktopADDDlg::OwnPicturePath(const char* name) const {
    std::string folder = SysText(m_strImageFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

// Kept apart from LoadPictures because ReloadSkin repeats only this part; the button pictures come
// from the dialog's own folder and do not change with the skin.
void DesktopADDDlg::LoadSkinPictures() {
    SkinConfigD* skin = SkinConfigD::GetInstance();
    m_pBkg = DlgUtils::LoadSkinPicture(skin->GetAddBackground(), OwnPicturePath("addBkg.png"));
    m_pBkgCompact =
        DlgUtils::LoadSkinPicture(skin->GetAddEditCatalogBackground(), OwnPicturePath("addEditCatalogBkg.png"));
    m_pClose = DlgUtils::LoadSkinPicture(skin->GetCloseButton(), OwnPicturePath("btnClose.png"));
}

void DesktopADDDlg::LoadPictures() {
    LoadSkinPictures();
    const struct {
        ButtonPictures* pictures;
        const char* normal;
        const char* hover;
    } buttons[] = {{&m_okPictures, "addBtnOK.png", "addBtnOK_cur.png"},
                   {&m_browsePictures, "addBrowse.png", "addBrowse_cur.png"},
                   {&m_changeIconPictures, "addChangeIcon.png", "addChangeIcon_cur.png"},
                   {&m_defaultIconPictures, "addDefaultIcon.png", "addDefaultIcon_cur.png"}};
    for (const auto& b : buttons) {
        // A picture that cannot be loaded stays null; PlaceControls then uses a fixed size for
        // that button.
        b.pictures->normal = gui::Image::FromFileOrNull(OwnPicturePath(b.normal));
        b.pictures->hover = gui::Image::FromFileOrNull(OwnPicturePath(b.hover));
    }
    // The members keep ownership of the pictures and the buttons get raw pointers. OK and Cancel
    // share one pair, and the normal picture fills two of the three slots because there is no
    // third one.
    const auto set = [this](int id, const ButtonPictures& p) {
        deskctrl::CImageButton::SetImages(gui::GetDlgItem(m_hWnd, id), p.hover.get(), p.normal.get(), p.normal.get());
    };
    set(gui::IDOK, m_okPictures);
    set(gui::IDCANCEL, m_okPictures);
    set(IDC_BTN_BROWSE, m_browsePictures);
    set(IDC_BTN_CHANGE_ICON, m_changeIconPictures);
    set(IDC_BTN_DEFAULT_ICON, m_defaultIconPictures);
}

// Lays everything out in pixels from the background picture: one of 400 x 260 makes a window of
// 401 x 261. Needs the pictures loaded and the layout flags set, and also computes the rectangles
// used for painting and mouse hits.
void DesktopADDDlg::PlaceControls() {
    const gui::Image* bkg = m_bCompact ? m_pBkgCompact.get() : m_pBkg.get();
    // Converted from dialog units to pixels, for use when there is no background picture.
    gui::Rect units{0, 0, 246, 130};
    gui::MapDialogRect(m_hWnd, &units);
    const int width = bkg ? bkg->Width() + 1 : units.Width();
    const int height = bkg ? bkg->Height() + 1 : units.Height();
    // Centred over the parent.
    gui::Rect parent;
    // Without a usable parent the rectangle equals the dialog itself, so the offsets become 0 and
    // the window lands at the screen origin. With a parent at 100 that is 800 wide, a dialog 400
    // wide starts at 100 + 200 = 300.
    if (!m_hParent || !gui::GetWindowRect(m_hParent, &parent)) parent = gui::Rect{0, 0, width, height};
    const int x = parent.left + (parent.Width() - width) / 2, y = parent.top + (parent.Height() - height) / 2;
    gui::MoveWindow(m_hWnd, x, y, width, height, true);
    const auto size = [](const ButtonPictures& p, int w, int h) {
        return p.normal ? gui::Size{p.normal->Width(), p.normal->Height()} : gui::Size{w, h};
    };
    const auto move = [this](int id, int left, int top, gui::Size s) {
        gui::MoveWindow(gui::GetDlgItem(m_hWnd, id), left, top, s.cx, s.cy, true);
    };
    const gui::Size ok = size(m_okPictures, 64, 24);
    const int closeW = m_pClose ? m_pClose->Width() : 16, closeH = m_pClose ? m_pClose->Height() : 16;
    // Measured from the right edge: with a width of 401 and a picture 16 wide, the left side is
    // 401 - 7 - 16 = 378.
    m_rcClose = gui::Rect::FromXYWH(width - 7 - closeW, 5, closeW, closeH);
    // Spans the full width and so overlaps the close picture, which is why OnLButtonDown tests the
    // picture first.
    m_rcTitle = gui::Rect{0, 0, width, kAddDlgTitleBar};
    if (m_bCompact) {
        move(IDC_STATIC_TITLE, 10, 58, {kAddDlgLabelWidth, kAddDlgRowHeight});
        move(IDC_EDIT_TITLE, 90, 55, {202, kAddDlgRowHeight});
        move(gui::IDOK, 108, height - 3 - ok.cy, ok);
        // Leaves 20 pixels between the buttons: an OK button 64 wide covers 108 to 172, and Cancel
        // starts at 192.
        move(gui::IDCANCEL, ok.cx + 128, height - 3 - ok.cy, ok);
        return;
    }
    // Left edges of the label and field columns. The shifted layout moves both 20 pixels to the
    // right; Browse is hidden in those modes, so the rows need less room on that side.
    const int L = m_bShifted ? 25 : 5, F = m_bShifted ? 102 : 82;
    move(IDC_STATIC_LINK, L, 57, {kAddDlgLabelWidth, kAddDlgRowHeight});
    move(IDC_EDIT_LINK, F, 54, {kAddDlgFieldWidth, kAddDlgRowHeight});
    move(IDC_BTN_BROWSE, F + kAddDlgFieldWidth + 3, 54, size(m_browsePictures, 60, kAddDlgRowHeight));
    move(IDC_STATIC_TITLE, L, 94, {kAddDlgLabelWidth, kAddDlgRowHeight});
    move(IDC_EDIT_TITLE, F, 91, {kAddDlgFieldWidth, kAddDlgRowHeight});
    move(IDC_STATIC_CATALOG, L, 131, {kAddDlgLabelWidth, kAddDlgRowHeight});
    move(IDC_COMBO_CATALOG, F, 128, {kAddDlgFieldWidth, kAddDlgRowHeight});
    gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_SETDROPPEDWIDTH, kAddDlgFieldWidth, 0);
    move(IDC_STATIC_ICON, L, 168, {kAddDlgLabelWidth, kAddDlgRowHeight});
    const gui::Size def = size(m_defaultIconPictures, 72, 24);
    move(IDC_BTN_DEFAULT_ICON, F, 165, def);
    move(IDC_BTN_CHANGE_ICON, F + def.cx + 10, 165, size(m_changeIconPictures, 72, 24));
    const int okX = m_bShifted ? 109 : 89;
    move(gui::IDOK, okX, height - 27 - ok.cy, ok);
    // Leaves 32 pixels between the buttons: unshifted with a width of 64, OK covers 89 to 153 and
    // Cancel starts at 185.
    move(gui::IDCANCEL, okX + ok.cx + 32, height - 27 - ok.cy, ok);
}

void DesktopADDDlg::ReloadSkin() {
    // A closed dialog loads its pictures at its next run.
    if (!m_hWnd) return;
    // Only the background and close pictures are exchanged; window size, control positions and
    // label colour stay as OnInitDialog set them.
    LoadSkinPictures();
    gui::InvalidateRect(m_hWnd, nullptr, true);
}

// ---- helpers ----

void DesktopADDDlg::ShowControl(int id, bool shown) {
    gui::ShowWindow(gui::GetDlgItem(m_hWnd, id), shown ? gui::SW_SHOWNA : gui::SW_HIDE);
}

StdString DesktopADDDlg::ItemText(int id) const {
    return gui::GetDlgItemText(m_hWnd, id);
}

void DesktopADDDlg::SetItemText(int id, const StdString& text) {
    gui::SetDlgItemText(m_hWnd, id, text);
}

// Selecting the whole text lets the next key replace it, both at the start and after OnOK has
// refused a field.
void DesktopADDDlg::FocusAll(int id) {
    const gui::WindowHandle field = gui::GetDlgItem(m_hWnd, id);
    gui::SetFocus(field);
    gui::SendMessage(field, gui::EM_SETSEL, 0, -1);
}

// Turns the position in the combo box into a catalog id. With the ids 7 and 9, position 1 gives 9,
// while no selection (-1) or a position past the end gives the first id, 7. An empty list gives
// -1.
int DesktopADDDlg::SelectedCatalogId() const {
    if (m_vecCatalogs.empty()) return -1;
    const int64_t selected = gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_GETCURSEL, 0, 0);
    if (selected < 0 || selected >= static_cast<int64_t>(m_vecCatalogs.size())) return m_vecCatalogs.front().first;
    return m_vecCatalogs[static_cast<size_t>(selected)].first;
}

void DesktopADDDlg::ShowHint(const char16_t* key, const StdString& caption) {
    plat::GetDesktopDialog().ShowMessage(caption, AddDlgText(key), plat::kMbOk, plat::kInfinite);
}

// ---- the buttons ----

void DesktopADDDlg::OnBrowse() {
    // Picks a path for adding or editing a file or folder; for other operations and kinds it does
    // nothing.
    if (!m_pItem) return;
    // 1.
    const bool editedFile = m_nOperation == kEdit && (m_nKind == 1 || m_nKind == 2);
    if (m_nOperation != kAddFile && m_nOperation != kAddFolder && !editedFile) return;
    // The conditional binds last, so the whole test before the question mark chooses 2 for a
    // folder or 1 for a file.
    const int chooserKind = m_nOperation == kAddFolder || (editedFile && m_nKind == 2) ? 2 : 1;
    const StdString path = DlgUtils::BrowseForPath(m_hWnd, StdString(), chooserKind);
    // An empty path means nothing was chosen, and all fields stay as they are.
    if (path.IsEmpty()) return;
    // 2.
    if (!CanConvertToGbk(path)) {
        // A path that has no GBK form is refused before any field has changed.
        plat::GetDesktopDialog().ShowMessage(AddDlgText(u"DesktopDlg.addfolder.default.path"),
                                             AddDlgText(u"DesktopDlg.addfolder.path.wrong3"),
                                             plat::kMbOk | plat::kMbIconInformation, plat::kInfinite);
        return;
    }
    // Read before the title is written again, since setting the text affects the flag. A title
    // typed by the user survives a new path unless it is blank; an untouched one is replaced by a
    // title made from the path.
    const bool untouched = gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_TITLE, gui::EM_GETMODIFY, 0, 0) == 0;
    m_strTitle = AddDlgTrimmed(ItemText(IDC_EDIT_TITLE));
    // The path itself decides the branch, not the kind asked of the chooser.
    if (DlgUtils::GetPathType(path) == 2) {
        // 3.
        SetItemText(IDC_EDIT_LINK, path);
        if (untouched || m_strTitle.IsEmpty()) {
            m_strTitle = DlgUtils::TitleFromPath(path);
            SetItemText(IDC_EDIT_TITLE, m_strTitle);
            m_nKind = 2;
        }
        m_strLink = path;
        // Drops an icon that belonged to the former path; OnOK puts the default folder icon in its
        // place.
        m_strIcon.Clear();
    } else {
        // 4.
        m_strLink = path;
        if (untouched || m_strTitle.IsEmpty()) {
            m_strTitle = DlgUtils::TitleFromPath(path);
            SetItemText(IDC_EDIT_TITLE, m_strTitle);
            m_nKind = 1;
        }
        SetItemText(IDC_EDIT_LINK, m_strLink);
        if (m_nOperation == kAddFile || (m_nOperation == kEdit && m_nKind == 1)) {
            m_strIcon.Clear();
            m_nIconIndex = -1;
        }
    }
    // 5.
    if (m_nOperation == kAddFile || m_nOperation == kAddFolder) {
        m_strTitle.Trim();
        // The limit set on the edit field holds for typing only, so a title set by the program has
        // to be cut here.
        if (m_strTitle.Length() > kMaxTitle) m_strTitle = m_strTitle.SubString(0, kMaxTitle);
        SetItemText(IDC_EDIT_TITLE, m_strTitle);
    }
    // The title set here is no edit of the user's.
    if (untouched) gui::SendDlgItemMessage(m_hWnd, IDC_EDIT_TITLE, gui::EM_SETMODIFY, 0, 0);
    FocusAll(IDC_EDIT_TITLE);
}

// Checks the input and writes it to the item in one of three ways: catalog, move, or everything
// else. Each check comes before the first write, so a refused input leaves the item untouched and
// the dialog open, with the focus on the field at fault.
void DesktopADDDlg::OnOK() {
    if (!m_pItem) {
        EndDialog(gui::IDOK);
        return;
    }
    const StdString caption = AddDlgText(u"DesktopDlg.msgbox.title.name");
    // A catalog has no link and no target catalog, so only title, remark and icon are stored.
    if (m_nOperation == kAddCatalog || (m_nOperation == kEdit && m_nKind == 0)) {
        m_strTitle = AddDlgTrimmed(ItemText(IDC_EDIT_TITLE));
        if (m_strTitle.IsEmpty()) {
            ShowHint(u"AddDlg.hint.forbidblankTitle.name", caption);
            FocusAll(IDC_EDIT_TITLE);
            return;
        }
        m_pItem->m_strTitle = m_strTitle;
        m_pItem->m_strRemark = m_strRemark;
        m_pItem->SetIconIndex(m_nIconIndex);
        m_pItem->SetIcon(m_strIcon);
        EndDialog(gui::IDOK);
        return;
    }
    if (m_nOperation == kMoveTo) {
        m_strTitle = AddDlgTrimmed(ItemText(IDC_EDIT_TITLE));
        if (m_strTitle.IsEmpty()) {
            ShowHint(u"AddDlg.hint.forbidblankTitle.name", caption);
            FocusAll(IDC_EDIT_TITLE);
            return;
        }
        // A move changes the target catalog alone; the title is checked but not written back.
        m_pItem->SetTargetCatalog(SelectedCatalogId());
        EndDialog(gui::IDOK);
        return;
    }
    // 1.
    m_strTitle = ItemText(IDC_EDIT_TITLE);
    StdString shown = ItemText(IDC_EDIT_LINK);
    // URLs and other links meet the limit differently: a URL of exactly kMaxLink characters is
    // refused, while any other link is cut to kMaxLink below. The test counts the text as typed,
    // before spaces are trimmed.
    if (m_nKind == 3 && shown.Length() >= kMaxLink) {
        plat::GetDesktopDialog().ShowMessage(StdString(u"Keldo Vell"), AddDlgText(u"AddDlg.exceed.text.name"), plat::kMbOk,
                                             plat::kInfinite);
        FocusAll(IDC_EDIT_LINK);
        return;
    }
    // 2. A desktop entry keeps its own path as the link; its field shows the target.
    StdString link = m_strLink.EndsWithIgnoreCase(DlgUtils::kShortcutExtension) ? m_strLink : shown;
    if (link.Length() > kMaxLink) link = link.SubString(0, kMaxLink);
    link.Trim();
    m_strTitle.Trim();
    if (link.IsEmpty()) {
        ShowHint(u"AddDlg.hint.forbidblanklink.name", caption);
        FocusAll(IDC_EDIT_LINK);
        return;
    }
    if (m_strTitle.IsEmpty()) {
        ShowHint(u"AddDlg.hint.forbidblankTitle.name", caption);
        FocusAll(IDC_EDIT_TITLE);
        return;
    }
    m_strLink = link;
    // 3.
    const int target = SelectedCatalogId();
    // 4. - 6.
    if (m_nKind == 3) {
        if (m_strLink.Find(StdString(u"://")) < 0) m_strLink.Insert(0, StdString(u"http://"));
        if (m_strIcon.IsEmpty()) m_strIcon = kDefaultUrlIcon;
    } else if (m_nKind == 2) {
        if (m_strIcon.IsEmpty()) m_strIcon = kDefaultFolderIcon;
    } else if (m_nKind == 1) {
        // A desktop entry that leads to a folder is stored as a folder, but only while no icon has
        // been chosen. The icon set here keeps the next test from replacing it with the link.
        if (m_strLink.EndsWithIgnoreCase(DlgUtils::kShortcutExtension) && m_strIcon.IsEmpty() &&
            DlgUtils::IsLinkToFolder(m_strLink)) {
            m_nKind = 2;
            m_strIcon = kDefaultFolderIcon;
        }
        if (m_strIcon.IsEmpty()) m_strIcon = m_strLink;
    }
    // 7.
    m_pItem->SetLink(m_strLink);
    m_pItem->m_strTitle = m_strTitle;
    m_pItem->SetTargetCatalog(target);
    // The remark repeats the title here; m_strRemark is used only for catalogs.
    m_pItem->m_strRemark = m_strTitle;
    m_pItem->m_nTargetKind = m_nKind;
    m_pItem->SetIcon(m_strIcon);
    m_pItem->SetIconIndex(m_nIconIndex);
    EndDialog(gui::IDOK);
}

// Puts back the icon that suits the kind, in the working copy only; the item receives it with OK.
// A plain file becomes its own icon source, and a desktop entry to a folder gets the folder icon.
void DesktopADDDlg::OnDefaultIcon() {
    gui::InvalidateRect(m_hWnd, nullptr, true);
    if (m_nKind == 2) {
        m_strIcon = kDefaultFolderIcon;
    } else if (m_nKind == 3) {
        m_strIcon = kDefaultUrlIcon;
    } else if (!m_strLink.EndsWithIgnoreCase(DlgUtils::kShortcutExtension)) {
        m_strIcon = m_strLink;
    } else if (DlgUtils::IsLinkToFolder(m_strLink)) {
        m_strIcon = kDefaultFolderIcon;
    } else {
        // A desktop entry that leads to something other than a folder keeps its present icon and
        // index.
        return;
    }
    m_nIconIndex = -1;
}

void DesktopADDDlg::OnChangeIcon() {
    if (!m_pItem) return;
    // No icon picker here: a picture file chosen is the icon, without index.
    const std::vector<std::string> chosen = plat::GetDesktopDialog().ChooseOpenFile(
        AddDlgText(u"AddDlg.button.change.icon"), {{AddDlgText(u"AddDlg.statictext.icon.name"), kPicturePatterns}}, false,
        plat::kInfinite);
    // An empty list means nothing was chosen, so the present icon stays.
    if (chosen.empty()) return;
    m_strIcon = SysToWide(chosen.front());
    m_nIconIndex = -1;
}

// ---- keys, paint and mouse ----

bool DesktopADDDlg::PreTranslateMessage(const gui::Msg& msg) {
    // Called by the modal loop before a message is dispatched; returning true swallows the
    // message. Mouse messages are handed to the tooltip and still go on to their window.
    if (m_hTooltip && msg.message >= gui::WM_MOUSEFIRST && msg.message <= gui::WM_MOUSELAST)
        gui::SendMessage(m_hTooltip, gui::TTM_RELAYEVENT, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&msg)));
    if (msg.message != gui::WM_KEYDOWN) return false;
    // A list dropped down takes its own keys.
    if (gui::SendDlgItemMessage(m_hWnd, IDC_COMBO_CATALOG, gui::CB_GETDROPPEDSTATE, 0, 0)) return false;
    switch (msg.wParam) {
        case gui::VK_TAB:
            // Moving on by keyboard drops the highlight of the close picture. Returning false
            // leaves the Tab key itself to the usual focus handling.
            if (m_bCloseHover) {
                m_bCloseHover = false;
                gui::InvalidateRect(m_hWnd, &m_rcClose, false);
            }
            return false;
        // Enter works only while OK or Cancel has the focus, where it is turned into a click.
        // Elsewhere, such as in the title field, it is swallowed, so it cannot confirm the dialog
        // by accident.
        case gui::VK_RETURN: {
            const gui::WindowHandle focus = gui::GetFocus();
            const int id = focus && gui::GetParent(focus) == m_hWnd ? gui::GetDlgCtrlID(focus) : 0;
            if (id == gui::IDOK || id == gui::IDCANCEL) {
                gui::SendMessage(m_hWnd, gui::WM_COMMAND, gui::MakeWParam(static_cast<unsigned>(id), gui::BN_CLICKED),
                                 static_cast<int64_t>(focus));
            }
            return true;
        }
        // Swallowed, so these keys do not cancel the dialog. It is left through its buttons, the
        // close picture or WM_CLOSE.
        case gui::VK_ESCAPE:
        case 3:  // Ctrl+Break
        case gui::VK_PAUSE: return true;
        default: return false;
    }
}

// Paints from back to front: plain colour, background picture, close picture, caption. The plain
// colour remains visible when no background picture could be loaded.
void DesktopADDDlg::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps);
    if (!g) return;
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    g->Clear(gui::kDialogBackground);
    if (const gui::Image* bkg = m_bCompact ? m_pBkgCompact.get() : m_pBkg.get()) g->DrawImage(*bkg, 0, 0);
    if (m_pClose) {
        // There is no separate hover picture; the same one is drawn with a factor of 0.3 instead.
        if (m_bCloseHover)
            g->DrawImage(*m_pClose, gui::RectF(m_rcClose), 0.3f, gui::ImageColors::kAsStored);
        else
            g->DrawImage(*m_pClose, gui::RectF(m_rcClose));
    }
    if (m_pFont) {
        gui::TextFormat format;
        format.vertical = gui::TextAlign::kCenter;
        format.noWrap = true;
        format.endEllipsis = true;
        // Ends to the left of the close picture, where a long caption is cut with an ellipsis. The
        // max keeps the value from turning negative in a very narrow window.
        const gui::RectF caption{10.0f, 0.0f, static_cast<float>(std::max(0, m_rcClose.left - 15)),
                                 static_cast<float>(kAddDlgTitleBar)};
        g->DrawText(m_strCaption, *m_pFont, gui::MakeArgb(255, 255, 255, 255), caption, format);
    }
    gui::EndPaint(m_hWnd, &ps);
}

void DesktopADDDlg::OnMouseMove(const gui::Point& point) {
    // A request for WM_MOUSELEAVE holds for one notice only, so it is renewed on every move.
    // Without it the highlight would stay after the mouse has left the window.
    gui::TrackMouseEventInfo track;
    track.flags = gui::TME_LEAVE;
    track.hwnd = m_hWnd;
    gui::TrackMouseEvent(track);
    const bool hover = m_rcClose.Contains(point);
    // Repaints only when the state changes, and then only the close picture, not on every move.
    if (hover != m_bCloseHover) {
        m_bCloseHover = hover;
        gui::InvalidateRect(m_hWnd, &m_rcClose, false);
    }
}

// A press on the close picture is only remembered; OnLButtonUp acts on it. A press elsewhere in
// the title strip starts moving the window.
void DesktopADDDlg::OnLButtonDown(const gui::Point& point) {
    m_bPressClose = m_rcClose.Contains(point);
    if (!m_bPressClose && m_rcTitle.Contains(point)) {
        // As a press on a caption: the window follows the mouse.
        gui::Point screen = point;
        // WM_NCLBUTTONDOWN carries screen coordinates, while the point comes in client
        // coordinates.
        gui::ClientToScreen(m_hWnd, &screen);
        gui::SendMessage(m_hWnd, gui::WM_NCLBUTTONDOWN, static_cast<uint64_t>(gui::HTCAPTION),
                         gui::MakeLParam(screen.x, screen.y));
    }
}

// Closes only if press and release both hit the picture, so sliding off before letting go calls it
// off. The flag is cleared in either case, so a later release cannot use an old press.
void DesktopADDDlg::OnLButtonUp(const gui::Point& point) {
    const bool pressed = m_bPressClose;
    m_bPressClose = false;
    if (pressed && m_rcClose.Contains(point)) EndDialog(gui::IDCANCEL);
}
