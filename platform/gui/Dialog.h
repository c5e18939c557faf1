// Dialogs: windows made from a template in dialog units, run by a dialog
// procedure, modal (DialogBoxParam, with its own loop) or modeless
// (CreateDialogParam).
//
// The dialog class (kDialogClassName, registered by the layer) has
// DefDlgProc as its procedure; GetClassInfo copies it and RegisterClass
// under another name gives a class of one's own (a template names it in
// className; plat::FindWindow of other programs finds the dialog by it).
//
// Dialog units: a template's rectangles are in units of the dialog's font
// as the system measures them, a quarter of the average character width
// ("A" to "Z" and "a" to "z") across and an eighth of the text height
// (ascent plus descent) down. With DS_SETFONT the font is the template's
// (point size at kLogPixels; "MS Shell Dlg", which the installation's
// fontconfig file maps to Liberation Sans); without it the same 8-point
// "MS Shell Dlg". DS_FIXEDSYS with DS_SETFONT (the system's shell font)
// keeps the template's font. A rectangle is the client area; windows here
// have no frame of their own, so DS_MODALFRAME without WS_CAPTION shows
// none, and with WS_CAPTION the window manager's frame lies outside it.
//
// Creation, in the system's order: the dialog window (hidden), WM_SETFONT
// with the font, each control of the template in order (class, text, style
// with WS_CHILD, its id as GWLP_ID, WM_SETFONT; the first is on top), then
// WM_INITDIALOG (wParam: the first WS_TABSTOP control, lParam: the
// parameter). A template with WS_VISIBLE is then shown (activated; a
// non-zero answer of WM_INITDIALOG gives the focus to that control); one
// without stays hidden until the procedure shows it, also under
// DialogBoxParam (unlike the system, which would show it at the loop's
// first idle moment: a hidden main window stays hidden). DS_CENTER centres
// the dialog in the work area of its owner's monitor (the primary monitor
// without owner); otherwise x, y count from the owner's client origin (the
// screen's without owner or with DS_ABSALIGN). DS_SETFOREGROUND brings it
// to the foreground once shown. WS_SYSMENU adds nothing here; Alt+F4 and
// the window manager's close button send WM_CLOSE, whose default sends
// WM_COMMAND IDCANCEL.
//
// The dialog procedure answers TRUE (non-zero) for a message it handled,
// FALSE to leave it to the default handling. DefDlgProc then answers
// DWLP_MSGRESULT (set to 0 before each call), except for WM_INITDIALOG,
// WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT, whose answers are the procedure's own. The default handling
// paints the background (kDialogBackground) on WM_ERASEBKGND, paints on
// WM_PAINT, answers WM_GETFONT with the dialog's font and otherwise is
// DefWindowProc's (so F1 gives WM_HELP).
//
// Threads: a dialog belongs to the thread that made it. EndDialog,
// GetDlgItem, SetDlgItemText, GetDlgItemText and SendDlgItemMessage on a
// dialog of another thread run on the dialog's thread (see Window.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "utils/core/StdString.h"

namespace gui {

class Font;

constexpr char16_t kDialogClassName[] = u"#32770";

// Dialog styles (the low bits of a dialog's style).
constexpr uint32_t DS_ABSALIGN = 0x0001;
constexpr uint32_t DS_FIXEDSYS = 0x0008;
constexpr uint32_t DS_SETFONT = 0x0040;
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_SETFOREGROUND = 0x0200;
constexpr uint32_t DS_CENTER = 0x0800;
constexpr uint32_t DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Command ids of WM_COMMAND; the notification code BN_CLICKED.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr unsigned BN_CLICKED = 0;

// Dialog slots of GetWindowLongPtr / SetWindowLongPtr: the answer DefDlgProc
// gives for a handled message, the dialog procedure, the owner's value.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// The dots per inch points and dialog units are laid out at (the system's
// LOGPIXELSX and LOGPIXELSY).
constexpr int kLogPixels = 96;

// The dialog's background (the system's button face colour).
constexpr Color kDialogBackground = MakeArgb(255, 240, 240, 240);

// A dialog procedure: TRUE (non-zero) when it handled the message.
using DlgProc = int64_t (*)(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

// One control of a template; rectangle in dialog units in the dialog's
// client area.
struct DialogItemTemplate {
    uint32_t id = 0;
    StdString className;  // "Static", "msctls_progress32", "Edit", ... (DialogControls.h)
    StdString text;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    uint32_t style = 0;  // WS_CHILD is added; WS_VISIBLE shows it
    uint32_t exStyle = 0;
    // A resource the control shows instead of text (the icon of an SS_ICON
    // static): its text becomes "#<id>".
    uint32_t resourceId = 0;
};

// A control of a template without text: WS_CHILD and WS_VISIBLE are added
// to the style.
inline DialogItemTemplate DialogItem(int id, const char16_t* className, uint32_t style, int x, int y, int cx, int cy,
                                     uint32_t exStyle = 0) {
    DialogItemTemplate item;
    item.id = static_cast<uint32_t>(id);
    item.className = StdString(className);
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.exStyle = exStyle;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// A dialog template: rectangle in dialog units, style (WS_* | DS_*), the
// window class (empty: kDialogClassName), the title and, with DS_SETFONT,
// the font.
struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    StdString className;
    StdString title;
    int pointSize = 8;
    StdString faceName = u"MS Shell Dlg";
    int weight = 0;
    bool italic = false;
    std::vector<DialogItemTemplate> items;
};

// The window procedure of the dialog class.
int64_t DefDlgProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// A class of one's own that is a copy of the dialog class under that name
// (a template's className; other programs find the dialog by it). True
// also when it was registered before.
bool RegisterDialogClass(const StdString& name);

// A modeless dialog (shown when the template has WS_VISIBLE); 0 (logged)
// when the class of the dialog or a control is unknown, or the procedure
// destroyed it in WM_INITDIALOG. owner: the owner (its top-level window);
// a WS_CHILD template makes a child of the window given, placed at x, y of
// its client area (a page inside another window).
// instance: the module of its resources (icons of SS_ICON statics).
WindowHandle CreateDialogParam(ModuleInstance instance, const DialogTemplate& dialog, WindowHandle owner, DlgProc proc,
                               int64_t param);
// A modal dialog: made as CreateDialogParam does, the owner disabled, a
// loop of its own (nested loops each end with their own dialog) until
// EndDialog, then the owner enabled again and the dialog destroyed. The
// EndDialog result; -1 when it could not be made; 0 when its window went
// without EndDialog. A WM_QUIT ends the loop and is posted again for the
// loop outside.
int64_t DialogBoxParam(ModuleInstance instance, const DialogTemplate& dialog, WindowHandle owner, DlgProc proc,
                       int64_t param);
// A dialog procedure that hands every message to the object given as the
// creation parameter (kept in DWLP_USER from WM_INITDIALOG on): its
// HandleDialogMessage(hwnd, message, wParam, lParam). Messages before
// WM_INITDIALOG are left to the default handling.
template <class T>
int64_t ObjectDialogProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtr(hwnd, DWLP_USER, lParam);
    T* self = reinterpret_cast<T*>(GetWindowLongPtr(hwnd, DWLP_USER));
    return self ? self->HandleDialogMessage(hwnd, message, wParam, lParam) : 0;
}

// Ends the dialog's modal loop with the result (a modeless dialog is only
// hidden): the owner is enabled again and the dialog hidden at once; the
// loop ends once the call returns to it. False for a window that is no
// dialog.
bool EndDialog(WindowHandle dialog, int64_t result);

// The system's dialog keys for a message of the dialog or its controls: Esc
// sends WM_COMMAND IDCANCEL, Enter WM_COMMAND IDOK, Tab and Shift+Tab move
// the focus among the WS_TABSTOP controls (unless the focused control's
// WM_GETDLGCODE wants them); any other message of the dialog is translated
// and dispatched. False for a message of another window.
bool IsDialogMessage(WindowHandle dialog, const Msg& msg);

// The control of that id (GWLP_ID) among the dialog's children; 0 when none.
WindowHandle GetDlgItem(WindowHandle dialog, int id);
int GetDlgCtrlID(WindowHandle control);
bool SetDlgItemText(WindowHandle dialog, int id, const StdString& text);
StdString GetDlgItemText(WindowHandle dialog, int id);
int64_t SendDlgItemMessage(WindowHandle dialog, int id, uint32_t message, uint64_t wParam, int64_t lParam);

// Dialog units of the dialog into pixels (MulDiv by the base units).
bool MapDialogRect(WindowHandle dialog, Rect* rect);
// The base units of a font, as the system measures them: cx the average
// width of "A".."Z" "a".."z" rounded (so (extent / 26 + 1) / 2), cy the
// text height (rounded ascent plus rounded descent). A dialog unit is cx/4
// pixels across and cy/8 down.
Size GetDialogBaseUnits(const Font& font);
// The font a template's dialog uses.
std::unique_ptr<Font> CreateDialogFont(const DialogTemplate& dialog);

// number * numerator / denominator rounded half away from zero, as the
// system's MulDiv; -1 for a zero denominator or a result past 32 bits.
int MulDiv(int number, int numerator, int denominator);

namespace detail {
// The class record the window layer registers at its first class lookup.
WindowClass DialogClass();
// The DWLP_* slots of a dialog window of this thread; set returns the old
// value; 0 for another index or a window that is no dialog.
int64_t DialogWindowLong(WindowHandle hwnd, int index, bool set, int64_t value);
}  // namespace detail

}  // namespace gui
