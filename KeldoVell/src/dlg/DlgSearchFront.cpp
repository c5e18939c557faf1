/*
 * Runs the search box's input line: a layered popup holding one edit, whose window procedure is
 * replaced so that HandleEdit sees its messages first. SearchInputKeys tells a real Enter or
 * Escape from one that ends input method text, and the resulting action is sent to the owner or
 * clears the input. Text changes arrive as EN_CHANGE, are reduced to the key in m_strKey and are
 * announced by posted messages that carry no text.
 */
#include "KeldoVell/src/dlg/DlgSearchFront.h"

#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Edit.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/MessageLoop.h"
#include "ui/ImageUtils.h"

// Each press sets the composing state anew, so a key below 128 ends it. With an input method at
// work, Enter can be pressed as 229 and released as 13: composing is still true at the release,
// and KeyUp yields kNone. Pressed as 13, it has already cleared composing, and KeyUp yields
// kEnter.
void SearchInputKeys::KeyDown(uint32_t virtualKey) {
    m_bComposing = virtualKey >= 128;
    if (virtualKey == gui::VK_PROCESSKEY) m_bInputMethod = true;
}

SearchInputKeys::Action SearchInputKeys::KeyUp(uint32_t virtualKey) {
    Action action = Action::kNone;
    if (virtualKey == gui::VK_UP) {
        action = Action::kUp;
    } else if (virtualKey == gui::VK_DOWN) {
        action = Action::kDown;
    } else if (virtualKey == gui::VK_RETURN) {
        if (m_bComposing)
            m_bComposing = false;
        else
            action = Action::kEnter;
        // Only the release of Enter ends the input method state; until then TextChanged leaves
        // composing alone.
        m_bInputMethod = false;
    } else if (virtualKey == gui::VK_ESCAPE) {
        if (m_bComposing)
            m_bComposing = false;
        else
            action = Action::kClearInput;
    }
    return action;
}

void SearchInputKeys::TextChanged() {
    if (!m_bInputMethod) m_bComposing = false;
}

DlgSearchFront::DlgSearchFront(const GlobalFun* global) : m_pGlobal(global) {}

DlgSearchFront::~DlgSearchFront() {
    // Destroyed before the members go, because the edit uses m_pFont and its messages come back to
    // this object. IsWindow covers a window already destroyed with its owner.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

bool DlgSearchFront::Create(gui::WindowHandle owner) {
    m_hOwner = owner;
    gui::DialogTemplate t;
    t.style = gui::WS_POPUP;
    t.exStyle = gui::WS_EX_TOOLWINDOW | gui::WS_EX_LAYERED;
    t.items.push_back(
        gui::DialogItem(kEditId, gui::kEditClassName, gui::ES_AUTOHSCROLL | gui::WS_TABSTOP, 0, 0, 10, 10));
    m_hWnd = gui::CreateDialogParam(m_pGlobal->GetInstanceHandle(), t, owner, &gui::ObjectDialogProc<DlgSearchFront>,
                                    reinterpret_cast<int64_t>(this));
    return m_hWnd != 0;
}

StdString DlgSearchFront::KeyOfText(const StdString& text) {
    // Trimming before the cut to kKeyLength keeps leading blanks from taking room in the key: 3
    // blanks and 70 letters trim to 70 units, then are cut to 64.
    StdString key = text.Length() > kReadLength ? text.SubString(0, kReadLength) : text;
    key.Trim();
    if (key.Length() > kKeyLength) key = key.SubString(0, kKeyLength);
    return key;
}

void DlgSearchFront::ClearInput() {
    // Emptied before the message, which is sent and not posted: GetInputKey must already return
    // the empty key while the owner handles it.
    m_strKey = StdString();
    gui::SetWindowText(m_hEdit, StdString());
    if (m_hOwner) gui::SendMessage(m_hOwner, SEARCHBOX_MSG_EMPTY_KEY, 0, 0);
}

int64_t DlgSearchFront::EditProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    // The parent's DWLP_USER must hold the DlgSearchFront pointer given to CreateDialogParam.
    auto* self = reinterpret_cast<DlgSearchFront*>(gui::GetWindowLongPtr(gui::GetParent(hwnd), gui::DWLP_USER));
    if (!self) return gui::DefWindowProc(hwnd, message, wParam, lParam);
    return self->HandleEdit(message, wParam, lParam);
}

int64_t DlgSearchFront::HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_INITDIALOG) m_hWnd = hwnd;
    switch (message) {
        case gui::WM_INITDIALOG: {
            gui::SetWindowText(m_hWnd, m_pGlobal->GetText(u"search.dlg.cloudfront"));
            m_hEdit = gui::GetDlgItem(m_hWnd, kEditId);
            gui::MoveWindow(m_hEdit, 10, 25, 580, 35, false);
            m_pFont = CreateGdiFont(0, 35, u"微软雅黑");
            if (m_pFont) gui::SendMessage(m_hEdit, gui::WM_SETFONT, reinterpret_cast<uint64_t>(m_pFont.get()), 0);
            gui::SendMessage(m_hEdit, gui::EM_LIMITTEXT, kReadLength, 0);
            // Only the edit shows over the back: the rest is the key colour.
            gui::SetLayeredWindowAttributes(m_hWnd, kColorKey, 255, gui::LWA_COLORKEY);
            // HandleEdit passes messages on through m_pEditProc, so the setup above is done while
            // the edit still has its own procedure.
            m_pEditProc = gui::SetWindowProc(m_hEdit, &EditProc);
            return 0;
        }
        case gui::WM_ERASEBKGND: {
            auto* canvas = reinterpret_cast<gui::Canvas*>(wParam);
            if (canvas) {
                // This is kColorKey with full alpha; if the two differed, the area around the box
                // would show.
                canvas->Clear(0xFFFF00FF);
                // The edit's white round box, 2 pixels wider than it.
                gui::GraphicsPath box;
                const float l = 8, t = 23, r = 8 + 584, b = 23 + 39, c = 6;
                box.AddArc(l, t, c, c, 180, 90);
                box.AddArc(r - c, t, c, c, 270, 90);
                box.AddArc(r - c, b - c, c, c, 0, 90);
                box.AddArc(l, b - c, c, c, 90, 90);
                box.CloseFigure();
                canvas->FillPath(box, 0xFFFFFFFF);
            }
            gui::SetWindowLongPtr(m_hWnd, gui::DWLP_MSGRESULT, 1);
            return 1;
        }
        case gui::WM_COMMAND:
            if (gui::LoWord(wParam) == kEditId && gui::HiWord(wParam) == gui::EN_CHANGE) OnTextChanged();
            return 1;
        case gui::WM_ACTIVATE:
            // Brought forward by another window of the box than the back:
            // the back comes forward with the input focused.
            if (gui::LoWord(wParam) != gui::WA_INACTIVE && lParam != 0 &&
                static_cast<gui::WindowHandle>(lParam) != m_hOwner && m_hOwner)
                gui::PostMessage(m_hOwner, SEARCHBOX_MSG_FOCUS_INPUT, 0, 0);
            return 0;
        case gui::WM_CLOSE:
            // The input is not closed on its own.
            return 1;
        default: return 0;
    }
}

int64_t DlgSearchFront::HandleEdit(uint32_t message, uint64_t wParam, int64_t lParam) {
    // For WM_CHAR wParam is a character, but Tab, Enter and Escape have the same values there (9,
    // 13, 27), so one test serves all three messages.
    const bool keyMessage = message == gui::WM_KEYDOWN || message == gui::WM_KEYUP || message == gui::WM_CHAR;
    switch (message) {
        case gui::WM_KEYDOWN:
            m_keys.KeyDown(static_cast<uint32_t>(wParam));
            // Up and Down are kept from the edit so the caret stays put. WM_CHAR must not get this
            // test: there 38 and 40 are the ampersand and the opening parenthesis.
            if (wParam == gui::VK_UP || wParam == gui::VK_DOWN) return 0;
            break;
        case gui::WM_KEYUP: {
            const SearchInputKeys::Action action = m_keys.KeyUp(static_cast<uint32_t>(wParam));
            if (action == SearchInputKeys::Action::kClearInput)
                ClearInput();
            else if (action != SearchInputKeys::Action::kNone && m_hOwner)
                gui::SendMessage(m_hOwner, gui::WM_KEYUP, wParam, lParam);
            if (wParam == gui::VK_UP || wParam == gui::VK_DOWN) return 0;
            break;
        }
        case gui::WM_LBUTTONUP:
            if (m_hOwner) gui::PostMessage(m_hOwner, SEARCHBOX_MSG_FOCUS_INPUT, 0, 0);
            break;
        default: break;
    }
    // Tab, Enter and Escape never reach the edit itself.
    if (keyMessage && (wParam == gui::VK_TAB || wParam == gui::VK_RETURN || wParam == gui::VK_ESCAPE)) return 0;
    return gui::CallWindowProc(m_pEditProc, m_hEdit, message, wParam, lParam);
}

void DlgSearchFront::OnTextChanged() {
    m_keys.TextChanged();
    // Stored before the post, so GetInputKey is up to date when the owner handles it. Text of
    // blanks alone counts as empty.
    m_strKey = KeyOfText(gui::GetWindowText(m_hEdit));
    if (m_hOwner)
        gui::PostMessage(m_hOwner, m_strKey.IsEmpty() ? SEARCHBOX_MSG_EMPTY_KEY : SEARCHBOX_MSG_KEY_CHANGED, 0, 0);
}
