// The search box's input: the edit over the back window, everything else
// of it transparent (colour key), telling the back when the key changed,
// and sending the keys that choose a row on to it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;

// The rules of the input's keys: a key of code 128 or more (what an input
// method or a character typed without a key of its own arrives as) marks
// the input as composing, 229 as the input method's; Enter and Escape
// while composing only end the composing.
class SearchInputKeys {
public:
    enum class Action { kNone, kUp, kDown, kEnter, kClearInput };
    void KeyDown(uint32_t virtualKey);
    Action KeyUp(uint32_t virtualKey);
    // After a change of the text: composing ends unless the input method
    // is at work.
    void TextChanged();
    bool IsComposing() const { return m_bComposing; }
    bool IsInputMethod() const { return m_bInputMethod; }

private:
    bool m_bComposing = false;
    bool m_bInputMethod = false;
};

class DlgSearchFront {
public:
    static constexpr int kEditId = 1138;
    // The colour shown as transparent (COLORREF).
    static constexpr uint32_t kColorKey = 0xFF00FF;
    // What is read of the edit, and what of it is kept as the key.
    static constexpr int kReadLength = 640;
    static constexpr int kKeyLength = 64;

    explicit DlgSearchFront(const GlobalFun* global);
    ~DlgSearchFront();
    DlgSearchFront(const DlgSearchFront&) = delete;
    DlgSearchFront& operator=(const DlgSearchFront&) = delete;

    bool Create(gui::WindowHandle owner);
    gui::WindowHandle GetHwnd() const { return m_hWnd; }
    gui::WindowHandle GetEdit() const { return m_hEdit; }
    const StdString& GetInputKey() const { return m_strKey; }
    // Empty key, empty edit, 3038 to the back.
    void ClearInput();
    // The key of an edit's text: at most kReadLength units read, blanks at
    // both ends dropped, the first kKeyLength units kept.
    static StdString KeyOfText(const StdString& text);

    // The window's messages (gui::ObjectDialogProc).
    int64_t HandleDialogMessage(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    static int64_t EditProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    int64_t HandleEdit(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnTextChanged();

    const GlobalFun* m_pGlobal;
    gui::WindowHandle m_hOwner = 0;
    gui::WindowHandle m_hWnd = 0;
    gui::WindowHandle m_hEdit = 0;
    gui::WndProc m_pEditProc = nullptr;
    std::unique_ptr<gui::Font> m_pFont;
    StdString m_strKey;
    SearchInputKeys m_keys;
};
