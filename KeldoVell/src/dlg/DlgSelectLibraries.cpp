/*
 * Runs a modal dialog in which the user ticks library folders, and keeps the ticked ones for the
 * caller. ShowModal publishes the object in g_pSelectLibraries, because the static DialogProc gets
 * no object pointer, and blocks until EndDialog. OnInitDialog fills the list from the candidates;
 * after that, each change of a check mark or of the "do not ask" box ends in UpdateOk, which
 * decides whether OK is enabled. OK copies the checked rows into m_setChosen, which GetChosen
 * returns after ShowModal is back. One such dialog can run at a time, as there is a single global
 * pointer.
 */
#include "KeldoVell/src/dlg/DlgSelectLibraries.h"

#include <vector>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Button.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/ListView.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"

namespace {

// The dialog of the process while it runs: its procedure finds it here.
DlgSelectLibraries* g_pSelectLibraries = nullptr;

}  // namespace

// The candidates are copied, so the caller's set need not outlive the constructor. Without a
// GlobalFun the process-wide instance is used.
DlgSelectLibraries::DlgSelectLibraries(const std::set<StdString>& candidates, GlobalFun* global)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()), m_setCandidates(candidates) {}

DlgSelectLibraries::~DlgSelectLibraries() {
    if (g_pSelectLibraries == this) g_pSelectLibraries = nullptr;
}

StdString DlgSelectLibraries::Text(const char16_t* key) const {
    return m_pGlobal->GetText(StdString(key));
}

// Positions and sizes are in dialog units, which scale with the font set here. The texts are left
// out, as they depend on the language: ShowModal sets the title and OnInitDialog the controls.
gui::DialogTemplate DlgSelectLibraries::Template() {
    using namespace gui;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.cx = 320;
    t.cy = 190;
    t.faceName = u"微软雅黑";
    t.pointSize = 9;
    t.items = {
        DialogItem(IDC_STATIC_COMMEND, kStaticClassName, SS_LEFT | SS_NOPREFIX, 7, 7, 306, 10),
        DialogItem(IDC_STATIC_SELECT, kStaticClassName, SS_LEFT | SS_NOPREFIX, 7, 20, 306, 10),
        DialogItem(IDC_LIST_LIBRARIES, kListViewClassName,
                      WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 7, 34, 306, 110),
        DialogItem(IDC_BUTTON_SELECTALL, kButtonClassName, WS_TABSTOP | BS_PUSHBUTTON, 7, 150, 60, 14),
        DialogItem(IDC_BUTTON_SELECTNONE, kButtonClassName, WS_TABSTOP | BS_PUSHBUTTON, 72, 150, 60, 14),
        DialogItem(IDC_CHECK_NOTASK, kButtonClassName, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 172, 150, 10),
        DialogItem(IDOK, kButtonClassName, WS_TABSTOP | BS_DEFPUSHBUTTON, 200, 169, 54, 14),
        DialogItem(IDCANCEL, kButtonClassName, WS_TABSTOP | BS_PUSHBUTTON, 259, 169, 54, 14),
    };
    return t;
}

int64_t DlgSelectLibraries::ShowModal() {
    g_pSelectLibraries = this;
    gui::DialogTemplate t = Template();
    t.title = Text(u"tray.main.dlg.title");
    // Blocks in the dialog's own message loop until OnMessage calls EndDialog, and returns the
    // value given there, IDOK or IDCANCEL. The handle is cleared afterwards, so GetHwnd gives 0
    // once the dialog is over.
    const int64_t result = gui::DialogBoxParam(m_pGlobal->GetInstanceHandle(), t, 0, &DialogProc, 0);
    m_hWnd = 0;
    if (g_pSelectLibraries == this) g_pSelectLibraries = nullptr;
    return result;
}

int64_t DlgSelectLibraries::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    DlgSelectLibraries* self = g_pSelectLibraries;
    if (!self) return 0;
    // WM_INITDIALOG is where the window handle becomes known. Messages that come before it fail
    // the comparison below, as m_hWnd is still 0, and are left to the default handling.
    if (message == gui::WM_INITDIALOG) {
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        return 1;
    }
    if (hwnd != self->m_hWnd) return 0;
    return self->OnMessage(message, wParam, lParam);
}

void DlgSelectLibraries::OnInitDialog() {
    using namespace gui;
    // The dialog has no owner to stay in front of, so it is made top-most and brought to the
    // foreground itself. Position and size stay as the template's centring left them.
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(m_hWnd);
    m_pGlobal->SetWindowIcon(m_hWnd);
    SetDlgItemText(m_hWnd, IDC_STATIC_COMMEND, Text(u"manage.libraries.hint.commend"));
    SetDlgItemText(m_hWnd, IDC_STATIC_SELECT, Text(u"manage.libraries.hint.select"));
    SetDlgItemText(m_hWnd, IDC_BUTTON_SELECTALL, Text(u"manage.libraries.btn.select.all"));
    SetDlgItemText(m_hWnd, IDC_BUTTON_SELECTNONE, Text(u"manage.libraries.btn.select.none"));
    SetDlgItemText(m_hWnd, IDC_CHECK_NOTASK, Text(u"manage.libraries.btn.not.show.again"));
    SetDlgItemText(m_hWnd, IDOK, Text(u"tray.main.btn.ok"));
    SetDlgItemText(m_hWnd, IDCANCEL, Text(u"tray.main.btn.cancel"));
    const WindowHandle list = GetDlgItem(m_hWnd, IDC_LIST_LIBRARIES);
    // The style value is passed as the mask too, so this one extended style is switched on and the
    // others keep their state.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // A list in report view shows its items in columns, so one is needed even though the header is
    // hidden by LVS_NOCOLUMNHEADER. Its starting width gives way to LVSCW_AUTOSIZE after the rows
    // are in, since that measures the longest text present.
    LvColumn column;
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = kColumnWidth;
    column.pszText = u"";
    SendMessage(list, LVM_INSERTCOLUMN, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&column)));
    int index = 0;
    // The set yields the folders sorted and without duplicates, and index gives the rows the same
    // order. The text is copied to a local string because pszText wants a writable buffer.
    for (const StdString& folder : m_setCandidates) {
        std::u16string text = folder.Str();
        LvItem item;
        item.mask = LVIF_TEXT;
        item.iItem = index++;
        item.pszText = &text[0];
        SendMessage(list, LVM_INSERTITEM, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&item)));
    }
    SendMessage(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    // Nothing is checked yet and m_bAskAgain starts as true, so OK begins disabled, also with an
    // empty list.
    UpdateOk();
}

// OK is enabled if at least one row is checked or the user asked not to be asked again. The loop
// stops at the first checked row. With three unchecked rows OK is disabled; ticking "do not ask"
// enables it, which allows the prompt to be switched off without choosing a folder.
void DlgSelectLibraries::UpdateOk() {
    const gui::WindowHandle list = gui::GetDlgItem(m_hWnd, IDC_LIST_LIBRARIES);
    bool anyChecked = false;
    const int64_t count = gui::SendMessage(list, gui::LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count && !anyChecked; ++i) anyChecked = gui::ListView_GetCheckState(list, i);
    gui::EnableWindow(gui::GetDlgItem(m_hWnd, gui::IDOK), !m_bAskAgain || anyChecked);
}

// There is no UpdateOk call here: a row whose check mark changes makes the list send
// LVN_ITEMCHANGED, and the WM_NOTIFY case of OnMessage calls it.
void DlgSelectLibraries::CheckAll(bool checked) {
    const gui::WindowHandle list = gui::GetDlgItem(m_hWnd, IDC_LIST_LIBRARIES);
    const int64_t count = gui::SendMessage(list, gui::LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) gui::ListView_SetCheckState(list, i, checked);
}

int64_t DlgSelectLibraries::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case gui::WM_COMMAND:
            switch (static_cast<int>(gui::LoWord(wParam))) {
                case IDC_BUTTON_SELECTALL: CheckAll(true); return 1;
                case IDC_BUTTON_SELECTNONE: CheckAll(false); return 1;
                case IDC_CHECK_NOTASK:
                    // An automatic check box has already toggled when its click arrives, so this
                    // reads the new state. The member holds the opposite of the box: checked means
                    // m_bAskAgain is false.
                    m_bAskAgain = gui::IsDlgButtonChecked(m_hWnd, IDC_CHECK_NOTASK) != gui::BST_CHECKED;
                    UpdateOk();
                    return 1;
                case gui::IDOK: {
                    const gui::WindowHandle list = gui::GetDlgItem(m_hWnd, IDC_LIST_LIBRARIES);
                    const int64_t count = gui::SendMessage(list, gui::LVM_GETITEMCOUNT, 0, 0);
                    // The result is rebuilt from the check marks at this moment, so it can be
                    // empty when OK was enabled by the "do not ask" box alone.
                    m_setChosen.clear();
                    for (int i = 0; i < count; ++i) {
                        if (!gui::ListView_GetCheckState(list, i)) continue;
                        char16_t text[4096] = {};
                        gui::LvItem item;
                        item.pszText = text;
                        item.cchTextMax = 4096;
                        // The row number goes in wParam; the item carries just the buffer and its
                        // size in characters, terminator included.
                        gui::SendMessage(list, gui::LVM_GETITEMTEXT, static_cast<uint64_t>(i),
                                         static_cast<int64_t>(reinterpret_cast<intptr_t>(&item)));
                        m_setChosen.insert(StdString(text));
                    }
                    // Stored on OK only. Cancelling with the box ticked leaves the prompt setting
                    // unchanged.
                    if (!m_bAskAgain) m_pGlobal->SetNeedPrompt(false);
                    gui::EndDialog(m_hWnd, gui::IDOK);
                    return 1;
                }
                case gui::IDCANCEL:
                    m_setChosen.clear();
                    gui::EndDialog(m_hWnd, gui::IDCANCEL);
                    return 1;
                default: return 0;
            }
        case gui::WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const gui::NmHdr*>(static_cast<intptr_t>(lParam));
            // Of the notifications only item changes of the library list matter. They cover check
            // marks, but also selection and focus, for which UpdateOk merely arrives at the same
            // state again.
            if (hdr && hdr->code == gui::LVN_ITEMCHANGED && hdr->idFrom == static_cast<uint64_t>(IDC_LIST_LIBRARIES))
                UpdateOk();
            return 1;
        }
        default: return 0;
    }
}
