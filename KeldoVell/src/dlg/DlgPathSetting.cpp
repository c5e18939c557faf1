/*
 * Runs the page as a child dialog whose template is built in code, with its messages going through
 * a static procedure to the one registered object. Create registers the object, WM_INITDIALOG then
 * stores the window handle, loads the pictures, texts and folders and lays the controls out.
 * Painting and mouse handling both work from the button rectangles that the layout computed. A
 * click that ends on its button goes to Browse, which puts an accepted folder into the edit box.
 * The edit boxes hold the unsaved state until Save reads them back and writes them to the folder
 * store.
 */
#include "KeldoVell/src/dlg/DlgPathSetting.h"

#include <algorithm>

#include "KeldoVell/src/dao/InterfaceManagerDao.h"
#include "KeldoVell/src/utils/DlgItemLayout.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t kPathSettingFace[] = u"微软雅黑";
constexpr gui::Color kPathPageWhite = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kBrowseText = gui::MakeArgb(255, 0, 0, 0);

// The page of the process and its window.
DlgPathSetting* g_pPathSetting = nullptr;
// Set in WM_INITDIALOG and zeroed in OnDestroy, so 0 means that there is no page; Reload, Relayout
// and Save then return at once.
gui::WindowHandle g_hPathSettingWnd = 0;

// The index ties several tables together: 0 is download, 1 install, 2 the non-kpg folder, here as
// in kFolderLabels, m_rcButtons and the tables in Relayout and Save. A new order has to be made in
// each of them.
const int kFolderEdits[DlgPathSetting::kButtons] = {DlgPathSetting::IDC_EDIT_DOWNLOAD, DlgPathSetting::IDC_EDIT_INSTALL,
                                                    DlgPathSetting::IDC_EDIT_NONKPG};
const int kFolderLabels[DlgPathSetting::kButtons] = {
    DlgPathSetting::IDC_STATIC_DOWNLOAD, DlgPathSetting::IDC_STATIC_INSTALL, DlgPathSetting::IDC_STATIC_NONKPG};

// The x, width and height are only starting values in dialog units; Relayout moves the items and
// sets the edit boxes' width once the real page size is known.
gui::DialogItemTemplate PathItem(int id, const char16_t* cls, uint32_t style, int y, uint32_t exStyle = 0) {
    return gui::DialogItem(id, cls, style, 24, y, 240, 12, exStyle);
}

gui::DialogItemTemplate PathLabel(int id, int y) {
    return PathItem(id, gui::kStaticClassName, gui::SS_LEFTNOWORDWRAP | gui::SS_NOPREFIX | gui::SS_CENTERIMAGE, y,
                    gui::WS_EX_TRANSPARENT);
}

gui::DialogItemTemplate PathEdit(int id, int y) {
    return PathItem(id, gui::kEditClassName, gui::WS_TABSTOP | gui::ES_READONLY | gui::ES_AUTOHSCROLL, y);
}

}  // namespace

DlgPathSetting::DlgPathSetting(gui::WindowHandle parent, GlobalFun* global, InterfaceManagerDao* folders)
    : m_hParent(parent),
      m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pFolders(folders ? folders : InterfaceManagerDao::GetInstance()) {}

DlgPathSetting::~DlgPathSetting() {
    // The window goes while g_pPathSetting still points here, because DialogProc needs that
    // pointer to bring WM_DESTROY to OnDestroy. The test on the next line leaves alone a pointer
    // that another object's Create has replaced.
    if (g_hPathSettingWnd && gui::IsWindow(g_hPathSettingWnd)) gui::DestroyWindow(g_hPathSettingWnd);
    if (g_pPathSetting == this) g_pPathSetting = nullptr;
}

gui::DialogTemplate DlgPathSetting::Template() {
    using namespace gui;
    DialogTemplate t;
    // WS_CLIPCHILDREN keeps the full clear in OnPaint from drawing over the child controls.
    t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
    t.cx = 330;
    t.cy = 200;
    t.faceName = kPathSettingFace;
    t.pointSize = 9;
    t.items = {
        PathLabel(IDC_STATIC_DOWNLOAD, 30),
        PathEdit(IDC_EDIT_DOWNLOAD, 44),
        PathLabel(IDC_STATIC_INSTALL, 70),
        PathEdit(IDC_EDIT_INSTALL, 84),
        PathLabel(IDC_STATIC_NONKPG, 110),
        PathEdit(IDC_EDIT_NONKPG, 124),
        // Last, at the bottom of the stack: a group box is only its frame.
        PathItem(IDC_GROUP_PATH, kButtonClassName, BS_GROUPBOX, 7, WS_EX_TRANSPARENT),
    };
    return t;
}

gui::WindowHandle DlgPathSetting::Create() {
    // Must come before the dialog is made: WM_INITDIALOG arrives while CreateDialogParam is still
    // running, and DialogProc finds its object only through this pointer.
    g_pPathSetting = this;
    return gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), Template(), m_hParent, &DialogProc, 0);
}

gui::WindowHandle DlgPathSetting::GetHwnd() {
    return g_hPathSettingWnd;
}

StdString DlgPathSetting::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

// Both the stored folders and a freshly chosen one pass through here on their way to an edit box,
// so Save reads back one uniform form.
StdString DlgPathSetting::DisplayForm(const std::string& folder) {
    return SysToWide(HFileEx::ToWindowsDirPath(HFileEx::NormalizeDirPath(folder)));
}

// Writes to the window in g_hPathSettingWnd, so that handle must be set first. The edit boxes are
// overwritten from the store, which drops a folder that was chosen but not yet saved.
void DlgPathSetting::LoadTextsAndFolders() {
    const gui::WindowHandle page = g_hPathSettingWnd;
    gui::SetDlgItemText(page, IDC_GROUP_PATH, Text(u"pathsetting.PathSettingDlg.path.setting"));
    gui::SetDlgItemText(page, IDC_STATIC_DOWNLOAD, Text(u"pathsetting.PathSettingDlg.download.path"));
    gui::SetDlgItemText(page, IDC_STATIC_INSTALL, Text(u"pathsetting.PathSettingDlg.install.path"));
    gui::SetDlgItemText(page, IDC_STATIC_NONKPG, Text(u"pathsetting.PathSettingDlg.nkpgdoc.path"));
    const PathConfig& folders = m_pFolders->GetPathConfig();
    gui::SetDlgItemText(page, IDC_EDIT_DOWNLOAD, DisplayForm(folders.GetDownloadPath()));
    gui::SetDlgItemText(page, IDC_EDIT_INSTALL, DisplayForm(folders.GetInstallPath()));
    gui::SetDlgItemText(page, IDC_EDIT_NONKPG, DisplayForm(folders.GetNonKpgDocPath()));
}

void DlgPathSetting::Reload() {
    if (!g_hPathSettingWnd) return;
    LoadTextsAndFolders();
}

// Stacks label, edit box, label and so on from the items' heights, which are reset first and read
// afterwards. With labels 16 high and edit boxes 20 high the labels land at 45, 124 and 203, the
// edit boxes at 69, 148 and 227, and bottom is 262.
void DlgPathSetting::Relayout() {
    const gui::WindowHandle page = g_hPathSettingWnd;
    if (!page) return;
    for (int id : kFolderLabels) ResetDlgItemHeight(page, id);
    for (int id : kFolderEdits) ResetDlgItemHeight(page, id);
    gui::Rect client;
    gui::GetClientRect(page, &client);
    const int W = client.Width();
    // Without the picture the size is 0: the button rectangles are empty and the edit boxes get
    // the width that is left over.
    const int bw = m_imgBrowse ? m_imgBrowse->Width() : 0;
    const int bh = m_imgBrowse ? m_imgBrowse->Height() : 0;
    auto h = [page](int id) { return GetDlgItemHeight(page, id); };
    const int yDownloadLabel = 45;
    // 53 is the label's top of 45 plus the gap of 8 that the other two rows add explicitly.
    const int yDownload = h(IDC_STATIC_DOWNLOAD) + 53;
    const int yInstallLabel = yDownload + h(IDC_EDIT_DOWNLOAD) + 35;
    const int yInstall = yInstallLabel + h(IDC_STATIC_INSTALL) + 8;
    const int yNonKpgLabel = yInstall + h(IDC_EDIT_INSTALL) + 35;
    const int yNonKpg = yNonKpgLabel + h(IDC_STATIC_NONKPG) + 8;
    const int bottom = yNonKpg + h(IDC_EDIT_NONKPG) + 15;
    const int labelTops[kButtons] = {yDownloadLabel, yInstallLabel, yNonKpgLabel};
    const int editTops[kButtons] = {yDownload, yInstall, yNonKpg};
    for (int i = 0; i < kButtons; ++i) {
        MoveDlgItem(page, kFolderLabels[i], 35, labelTops[i]);
        MoveDlgItem(page, kFolderEdits[i], 35, editTops[i]);
        // For a page 500 wide and a picture 80 wide the edit box is 350 wide and runs from 35 to
        // 385, and the button runs from 405 to 485, 15 short of the right edge.
        SetDlgItemWidth(page, kFolderEdits[i], W - bw - 70);
        m_rcButtons[i] = gui::Rect::FromXYWH(W - bw - 15, editTops[i], bw, bh);
    }
    MoveDlgItem(page, IDC_GROUP_PATH, 10, 10);
    SetDlgItemSize(page, IDC_GROUP_PATH, W - 10, bottom);
    // The browse buttons are painted on the page and are no controls, so without a repaint their
    // pictures would stay at the old places.
    gui::InvalidateRect(page, nullptr, true);
}

// The checks run in order and the first failure ends them. The folder stays trimmed and keeps its
// added "/" even when a later check refuses it. False with an empty message is how Browse knows a
// cancelled chooser from a bad folder.
bool DlgPathSetting::CheckFolder(StdString& folder, StdString& message) const {
    message.Clear();
    // 1.
    folder.Trim();
    if (folder.IsEmpty()) return false;
    // 2.
    if (!folder.EndsWith(u"/")) folder.Append(u"/");
    const std::string narrow = SysText(folder);
    // 3. The narrow path's bytes (UTF-8 here).
    if (narrow.size() >= kMaxFolderBytes) {
        message = Text(u"pathsetting.path.wrong.path.length");
        return false;
    }
    // 4. A name that is no text.
    if (!CanConvertToGbk(folder)) {
        message = Text(u"pathsetting.path.wrong1") + StdString(u"\n") + Text(u"pathsetting.path.wrong2");
        return false;
    }
    // 5.
    if (!HFile::IsDirExist(narrow)) {
        message = Text(u"pathsetting.path.wrong3");
        return false;
    }
    // 6. Only a folder of this machine's own disks.
    if (!HFileEx::IsAbsolutePath(narrow) || HFileEx::IsNetworkPath(narrow)) {
        message = Text(u"pathsetting.path.wrong.local");
        return false;
    }
    // 7.
    if (HFileEx::IsReadOnlyDir(narrow)) {
        message = Text(u"pathsetting.path.wrong.readonly");
        return false;
    }
    return true;
}

// The chooser is given the edit box's present folder. Only a folder that CheckFolder accepts
// reaches the edit box, and nothing is stored here: that waits for Save.
void DlgPathSetting::Browse(int editId) {
    const gui::WindowHandle page = g_hPathSettingWnd;
    StdString folder =
        HFileEx::BrowseForFolder(Text(u"pathsetting.PathSettingDlg.download.path"), gui::GetDlgItemText(page, editId));
    StdString message;
    if (CheckFolder(folder, message)) {
        gui::SetDlgItemText(page, editId, DisplayForm(SysText(folder)));
        // Sent after the edit box is filled, as the call returns only when the settings window has
        // handled it; that window therefore finds the new folder in place.
        gui::SendMessage(m_hParent, WM_VELL_SETTINGS_CHANGED, 0, 0);
        return;
    }
    // Cancelled: nothing to say.
    if (message.IsEmpty()) return;
    gui::MessageBox(page, message, Text(u"pathsetting.msg.folderpath"), plat::kMbOk | plat::kMbIconInformation);
}

// All three edit boxes are read before the first write. Each folder is then checked, set and saved
// before the next one, so a stop is not undone: with a read-only install folder the download
// folder is already saved, and the other two keep their stored values.
void DlgPathSetting::Save() {
    const gui::WindowHandle page = g_hPathSettingWnd;
    if (!page) return;
    std::string folders[kButtons];
    // Whole: a stored folder longer than a Windows path cut short would
    // name another folder.
    for (int i = 0; i < kButtons; ++i) folders[i] = SysText(gui::GetDlgItemText(page, kFolderEdits[i]));
    // Pointers to members let one loop serve the three folders; both tables must keep the order of
    // kFolderEdits.
    void (InterfaceManagerDao::*const setters[kButtons])(const std::string&) = {
        &InterfaceManagerDao::SetDownloadPath, &InterfaceManagerDao::SetInstallPath,
        &InterfaceManagerDao::SetNonKpgDocPath};
    void (InterfaceManagerDao::*const savers[kButtons])() = {
        &InterfaceManagerDao::SaveDownloadPath, &InterfaceManagerDao::SaveInstallPath,
        &InterfaceManagerDao::SaveNonKpgDocPath};
    for (int i = 0; i < kButtons; ++i) {
        // A folder that became read-only stops the save there; one that
        // does not exist is kept as it is.
        if (HFile::IsDirExist(folders[i]) && HFileEx::IsReadOnlyDir(folders[i])) return;
        (m_pFolders->*setters[i])(folders[i]);
        (m_pFolders->*savers[i])();
    }
}

// --- the dialog procedure ---

int64_t DlgPathSetting::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgPathSetting* self = g_pPathSetting;
    if (!self) return 0;
    // Taken before the handle test below, since this message is what makes the handle known.
    if (message == gui::WM_INITDIALOG) {
        g_hPathSettingWnd = hwnd;
        self->OnInitDialog();
        // 0 tells the dialog manager not to set the default keyboard focus, so opening the page
        // does not move it.
        return 0;
    }
    // Messages that come before WM_INITDIALOG also end here, because the stored handle is still 0
    // then.
    if (hwnd != g_hPathSettingWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

void DlgPathSetting::OnInitDialog() {
    const gui::WindowHandle page = g_hPathSettingWnd;
    m_hHandCursor = gui::LoadCursor(gui::IDC_HAND);
    const gui::ModuleInstance module = m_pGlobal->GetInstanceHandle();
    // The pictures have to be loaded before Relayout, which takes the buttons' size from the
    // normal one.
    m_imgBrowse = ImageUtils::LoadResImage(u"PNG", module, kBrowseImageId, true);
    m_imgBrowseHot = ImageUtils::LoadResImage(u"PNG", module, kBrowseHotImageId, true);
    LoadTextsAndFolders();
    Relayout();
    // The controls only borrow the font handle they get with WM_SETFONT, so the fonts are kept as
    // members while the page lives. OnPaint draws the button text with the label font too.
    m_fontLabel = CreateGdiFont(0, -12, kPathSettingFace);
    m_fontGroup = CreateGdiFont(0, -13, kPathSettingFace);
    for (int id : kFolderLabels)
        gui::SendDlgItemMessage(page, id, gui::WM_SETFONT, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_fontLabel.get())),
                                1);
    gui::SendDlgItemMessage(page, IDC_GROUP_PATH, gui::WM_SETFONT,
                            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_fontGroup.get())), 1);
    m_brushWhite = kPathPageWhite;
}

// 1 means that the message was handled and 0 leaves it to the dialog manager. The point is taken
// from lParam for every message, but it has a meaning only in the mouse cases.
int64_t DlgPathSetting::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        // A dialog procedure hands over its real result in DWLP_MSGRESULT. The 1 stored there says
        // that the background is done, so nothing is filled before OnPaint and the page does not
        // flicker.
        case gui::WM_ERASEBKGND: gui::SetWindowLongPtr(g_hPathSettingWnd, gui::DWLP_MSGRESULT, 1); return 1;
        case gui::WM_PAINT: OnPaint(); return 1;
        // Read-only edit boxes ask for their colours with this message just as the labels do, so
        // one case turns both white.
        case gui::WM_CTLCOLORSTATIC: {
            auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
            if (!colors) return 0;
            colors->transparent = true;
            colors->background = m_brushWhite ? m_brushWhite : kPathPageWhite;
            return 1;
        }
        case gui::WM_MOUSEMOVE: OnMouseMove(wParam, p); return 1;
        case gui::WM_LBUTTONDOWN: OnLButtonDown(p); return 1;
        case gui::WM_LBUTTONUP: OnLButtonUp(p); return 1;
        case gui::WM_DESTROY: OnDestroy(); return 1;
        default: return 0;
    }
}

void DlgPathSetting::OnPaint() {
    gui::PaintStruct ps;
    gui::Canvas* canvas = gui::BeginPaint(g_hPathSettingWnd, &ps);
    if (!canvas) return;
    canvas->Clear(m_brushWhite ? m_brushWhite : kPathPageWhite);
    if (m_imgBrowse) {
        const StdString text = Text(u"pathsetting.PathSettingDlg.button.browse");
        gui::TextFormat format;
        format.horizontal = gui::TextAlign::kCenter;
        format.vertical = gui::TextAlign::kCenter;
        format.noWrap = true;
        format.endEllipsis = true;
        for (int i = 0; i < kButtons; ++i) {
            // The picture for the hot state is optional; a hot button without it keeps the normal
            // one. The rectangle has the normal picture's size in either case, as in hit testing.
            const gui::Image& picture = m_bHot[i] && m_imgBrowseHot ? *m_imgBrowseHot : *m_imgBrowse;
            const gui::RectF r(gui::Rect::FromXYWH(m_rcButtons[i].left, m_rcButtons[i].top, m_imgBrowse->Width(),
                                                   m_imgBrowse->Height()));
            canvas->DrawImage(picture, r);
            if (m_fontLabel) canvas->DrawText(text, *m_fontLabel, kBrowseText, r, format);
        }
    }
    gui::EndPaint(g_hPathSettingWnd, &ps);
}

void DlgPathSetting::OnMouseMove(uint64_t keys, gui::Point p) {
    // The hover state is frozen while the left button is held. A move reported at the very point
    // of the last press is ignored as well, since Windows can send WM_MOUSEMOVE without any
    // movement.
    if ((keys & gui::MK_LBUTTON) || p == m_ptDown) return;
    // Going from button 0 straight to button 1 takes three moves: the first clears 0, the second
    // sets 1, and the third finds nothing to change and sets the hand cursor.
    for (int i = 0; i < kButtons; ++i) {
        const bool over = m_rcButtons[i].Contains(p);
        if (m_bHot[i] != over) {
            // One button a move.
            m_bHot[i] = over;
            gui::InvalidateRect(g_hPathSettingWnd, &m_rcButtons[i], false);
            return;
        }
    }
    for (const gui::Rect& r : m_rcButtons) {
        if (r.Contains(p)) {
            gui::SetCursor(m_hHandCursor);
            return;
        }
    }
}

void DlgPathSetting::OnLButtonDown(gui::Point p) {
    m_ptDown = p;
    // The capture brings the release here even when the mouse has left the page by then.
    gui::SetCapture(g_hPathSettingWnd);
}

void DlgPathSetting::OnLButtonUp(gui::Point p) {
    // Given up before Browse, because the folder chooser needs the mouse for its own window.
    gui::ReleaseCapture();
    for (int i = 0; i < kButtons; ++i) {
        const gui::Rect& r = m_rcButtons[i];
        // A press on button 0 that is released over button 1 does nothing, as button 1 contains p
        // but not m_ptDown.
        if (r.Contains(p) && (p == m_ptDown || r.Contains(m_ptDown))) {
            Browse(kFolderEdits[i]);
            return;
        }
    }
}

// Releases what OnInitDialog makes anew for another window. With the handle at 0, DialogProc
// ignores later messages of the old window and the destructor does not destroy it again.
void DlgPathSetting::OnDestroy() {
    m_fontLabel.reset();
    m_fontGroup.reset();
    m_brushWhite = 0;
    g_hPathSettingWnd = 0;
}
