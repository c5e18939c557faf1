// The numbers windows exchange: message codes, styles, hit-test codes and
// virtual keys keep the values the system compares with, so code written
// for the system's messages reads them unchanged. The records handed
// through lParam are ours.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace gui {

class Font;

// Messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;  // lParam: CreateStruct*; -1 fails the creation
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;  // lParam: client origin (parent client coordinates)
constexpr uint32_t WM_SIZE = 0x0005;  // wParam: SIZE_*; lParam: client width, height
constexpr uint32_t WM_ACTIVATE = 0x0006;  // wParam: WA_*
constexpr uint32_t WM_SETFOCUS = 0x0007;  // wParam: the window that lost the focus
constexpr uint32_t WM_KILLFOCUS = 0x0008;  // wParam: the window that gets the focus
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;  // lParam: const char16_t*, null-terminated
constexpr uint32_t WM_GETTEXT = 0x000D;  // wParam: units of the buffer; lParam: char16_t*; answer: units copied
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;  // wParam: the code given to PostQuitMessage
constexpr uint32_t WM_ERASEBKGND = 0x0014;  // wParam: Canvas*
constexpr uint32_t WM_SHOWWINDOW = 0x0018;  // wParam: 1 shown, 0 hidden
// Posted to every top-level window of a thread when the work area changes
// (the root window's _NET_WORKAREA, or a screen change RandR reports).
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;  // wParam: SPI_SETWORKAREA
constexpr uint64_t SPI_SETWORKAREA = 0x002F;
constexpr uint32_t WM_SETCURSOR = 0x0020;  // wParam: window under the mouse; lParam: hit-test code, mouse message
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;  // lParam: MinMaxInfo*
constexpr uint32_t WM_SETFONT = 0x0030;  // wParam: Font*; lParam: redraw
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t WM_COPYDATA = 0x004A;  // wParam: the sender's code; lParam: CopyDataStruct*
constexpr uint32_t WM_NOTIFY = 0x004E;  // wParam: the control's id; lParam: NmHdr* (or a record that starts with one)
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_GETICON = 0x007F;
constexpr uint32_t WM_SETICON = 0x0080;  // wParam: ICON_*; lParam: const Image* (kept by the caller)
constexpr uint32_t WM_NCCREATE = 0x0081;  // lParam: CreateStruct*; 0 fails the creation
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;  // lParam: Rect* (the proposed window rectangle)
constexpr uint32_t WM_NCHITTEST = 0x0084;  // lParam: screen point; answer: HT*
constexpr uint32_t WM_NCPAINT = 0x0085;  // windows have no frame here: an edit box sends it itself, wParam its Canvas*, after painting
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;  // wParam: hit-test code; lParam: screen point
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr uint32_t WM_KEYDOWN = 0x0100;  // wParam: virtual key; lParam: repeat, scan code, flags
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;  // wParam: one UTF-16 unit
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;  // wParam: SC_*
// The layer's own move asks the window at every step; it may change the
// proposed rectangle.
constexpr uint32_t WM_MOVING = 0x0216;  // lParam: Rect* (screen coordinates)
// The layer's move or sizing by the mouse is over (the button let go, or the
// move handed to the window manager, whose end the program does not see).
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_TIMER = 0x0113;  // wParam: timer id
constexpr uint32_t WM_MOUSEMOVE = 0x0200;  // wParam: MK_*; lParam: client point
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;  // wParam: MK_* | delta << 16; lParam: screen point
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;  // lParam: the window that gets the capture
constexpr uint32_t WM_MOUSEHOVER = 0x02A1;  // lParam: client point
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_USER = 0x0400;
// The ranges of the key and mouse messages (PeekMessage's filters).
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYLAST = 0x0109;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSELAST = 0x020E;
constexpr uint32_t WM_APP = 0x8000;

// The edit box (class "Edit", Edit.h): its messages, styles and the
// notifications it sends its parent as WM_COMMAND (the code in the high
// word of wParam, the box's id in the low word, the box in lParam).
constexpr uint32_t EM_GETSEL = 0x00B0;  // wParam, lParam: uint32_t* start, end (may be null); answer: start | end << 16
constexpr uint32_t EM_SETSEL = 0x00B1;  // wParam: start; lParam: end (-1: the end of the text; start -1: no selection)
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;  // wParam: the flag
constexpr uint32_t EM_REPLACESEL = 0x00C2;  // lParam: const char16_t*, null-terminated
constexpr uint32_t EM_LIMITTEXT = 0x00C5;  // wParam: units; 0 the largest limit
constexpr uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr uint32_t EM_SETREADONLY = 0x00CF;  // wParam: the flag
constexpr uint32_t EM_SETMARGINS = 0x00D3;  // wParam: EC_*; lParam: left | right << 16
constexpr uint32_t EM_GETMARGINS = 0x00D4;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
constexpr uint64_t EC_LEFTMARGIN = 0x0001;
constexpr uint64_t EC_RIGHTMARGIN = 0x0002;
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_MULTILINE = 0x0004;  // word-wrapped lines (Edit.h)
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_NUMBER = 0x2000;  // only the digits 0 to 9 can be typed or pasted
constexpr unsigned EN_SETFOCUS = 0x0100;
constexpr unsigned EN_KILLFOCUS = 0x0200;
constexpr unsigned EN_CHANGE = 0x0300;  // after the shown text changed
constexpr unsigned EN_UPDATE = 0x0400;  // before the changed text is shown
constexpr unsigned EN_MAXTEXT = 0x0501;  // typing ran into the limit

// The colours of a static control, asked of its parent before each paint:
// WM_CTLCOLORSTATIC with wParam a CtlColorStatic* (filled with the
// defaults) and lParam the control. A parent that answers non-zero has set
// them; transparent shows the parent's own picture behind the text.
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
// An edit box asks the same with WM_CTLCOLOREDIT (its defaults white and
// black), or with WM_CTLCOLORSTATIC while it is read-only or disabled (its
// grey defaults); the font is not asked for.
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
// Check boxes and group boxes ("Button") ask it too. font: the font to draw
// the text with instead of the control's own (the caller keeps it).
struct CtlColorStatic {
    Color text = MakeArgb(255, 0, 0, 0);
    Color background = MakeArgb(255, 240, 240, 240);
    bool transparent = false;
    const Font* font = nullptr;
};

// What a control tells its parent through WM_NOTIFY starts with this record.
struct NmHdr {
    WindowHandle hwndFrom = 0;
    uint64_t idFrom = 0;
    int code = 0;
};

// The layer's own: DescribeWindows asks each window for the words that say
// its state (lParam: std::string* to append them to, each after a blank);
// a control of the layer tells its check, selection or items, other
// windows nothing.
constexpr uint32_t WM_DESCRIBESTATE = 0x03F1;

// WM_SYSCOMMAND codes; the window manager's close request arrives as
// SC_CLOSE, whose default handling sends WM_CLOSE.
// SC_SIZE + 1 ... 8 sizes by an edge or corner: left, right, top,
// top-left, top-right, bottom, bottom-left, bottom-right.
constexpr uint64_t SC_SIZE = 0xF000;
constexpr uint64_t SC_MOVE = 0xF010;
constexpr uint64_t SC_MINIMIZE = 0xF020;
constexpr uint64_t SC_MAXIMIZE = 0xF030;
constexpr uint64_t SC_CLOSE = 0xF060;
constexpr uint64_t SC_RESTORE = 0xF120;

// WM_NCHITTEST answers.
constexpr int64_t HTERROR = -2;
constexpr int64_t HTTRANSPARENT = -1;
constexpr int64_t HTNOWHERE = 0;
constexpr int64_t HTCLIENT = 1;
constexpr int64_t HTCAPTION = 2;
constexpr int64_t HTSYSMENU = 3;
constexpr int64_t HTMINBUTTON = 8;
constexpr int64_t HTMAXBUTTON = 9;
constexpr int64_t HTLEFT = 10;
constexpr int64_t HTRIGHT = 11;
constexpr int64_t HTTOP = 12;
constexpr int64_t HTTOPLEFT = 13;
constexpr int64_t HTTOPRIGHT = 14;
constexpr int64_t HTBOTTOM = 15;
constexpr int64_t HTBOTTOMLEFT = 16;
constexpr int64_t HTBOTTOMRIGHT = 17;
constexpr int64_t HTCLOSE = 20;

// Window styles. A top-level window without WS_CAPTION has no frame of the
// window manager; WS_POPUP | WS_EX_NOACTIVATE windows (tooltips, menus
// shown without taking the focus) are placed by the layer alone.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
// A sunken border line of the system's; no window manager draws one, and
// the layer keeps it as a style bit only.
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
// Per-pixel alpha through UpdateLayeredWindow: with a compositing manager
// the window gets a visual with alpha; without one, pixels of alpha 0 are
// cut out of its shape.
constexpr uint32_t WS_EX_LAYERED = 0x00080000;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;  // double clicks arrive as *BUTTONDBLCLK only with this

// Window slots of GetWindowLongPtr/SetWindowLongPtr.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr uint32_t GW_HWNDNEXT = 2;
constexpr uint32_t GW_HWNDPREV = 3;
constexpr uint32_t GW_OWNER = 4;
constexpr uint32_t GW_CHILD = 5;
constexpr uint32_t GA_PARENT = 1;
constexpr uint32_t GA_ROOT = 2;
constexpr uint32_t GA_ROOTOWNER = 3;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;

// insertAfter values of SetWindowPos (never handles: ids start at 0x10000).
constexpr WindowHandle HWND_TOP = 0;
constexpr WindowHandle HWND_BOTTOM = 1;
constexpr WindowHandle HWND_TOPMOST = 0xFFFFFFFFu;
constexpr WindowHandle HWND_NOTOPMOST = 0xFFFFFFFEu;

constexpr uint64_t MK_LBUTTON = 0x0001;
constexpr uint64_t MK_RBUTTON = 0x0002;
constexpr uint64_t MK_SHIFT = 0x0004;
constexpr uint64_t MK_CONTROL = 0x0008;
constexpr uint64_t MK_MBUTTON = 0x0010;

constexpr int WHEEL_DELTA = 120;

constexpr uint32_t TME_HOVER = 0x00000001;
constexpr uint32_t TME_LEAVE = 0x00000002;
constexpr uint32_t TME_CANCEL = 0x80000000;
constexpr uint32_t HOVER_DEFAULT = 0xFFFFFFFF;

constexpr uint64_t WA_INACTIVE = 0;
constexpr uint64_t WA_ACTIVE = 1;
constexpr uint64_t WA_CLICKACTIVE = 2;

constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MINIMIZED = 1;
constexpr uint64_t SIZE_MAXIMIZED = 2;

constexpr uint64_t ICON_SMALL = 0;
constexpr uint64_t ICON_BIG = 1;

constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Virtual keys (letters and digits are their upper-case ASCII codes).
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_CLEAR = 0x0C;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SEPARATOR = 0x6C;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_RCONTROL = 0xA3;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;
constexpr uint32_t VK_OEM_1 = 0xBA;
constexpr uint32_t VK_OEM_PLUS = 0xBB;
constexpr uint32_t VK_OEM_COMMA = 0xBC;
constexpr uint32_t VK_OEM_MINUS = 0xBD;
constexpr uint32_t VK_OEM_PERIOD = 0xBE;
constexpr uint32_t VK_OEM_2 = 0xBF;
constexpr uint32_t VK_OEM_3 = 0xC0;
constexpr uint32_t VK_OEM_4 = 0xDB;
constexpr uint32_t VK_OEM_5 = 0xDC;
constexpr uint32_t VK_OEM_6 = 0xDD;
constexpr uint32_t VK_OEM_7 = 0xDE;
constexpr uint32_t VK_PROCESSKEY = 0xE5;
// A key that only types a character (one the keyboard map has no key of
// its own for, such as a Chinese character typed by a tool).
constexpr uint32_t VK_PACKET = 0xE7;

// Layered windows.
constexpr uint32_t LWA_COLORKEY = 0x00000001;
constexpr uint32_t LWA_ALPHA = 0x00000002;

// Monitor choice of MonitorFromWindow and the like.
constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;

// lParam and wParam packing as the system's messages use it.
constexpr int64_t MakeLParam(int lo, int hi) {
    return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(lo))) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}
constexpr uint64_t MakeWParam(unsigned lo, unsigned hi) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(lo))) | (static_cast<uint64_t>(static_cast<uint16_t>(hi)) << 16);
}
constexpr unsigned LoWord(uint64_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned HiWord(uint64_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
// Signed coordinates of a point in lParam.
constexpr int GetXLParam(int64_t l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
constexpr int GetYLParam(int64_t l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }
constexpr int GetWheelDelta(uint64_t w) { return static_cast<int16_t>(static_cast<uint16_t>((w >> 16) & 0xFFFF)); }

// One message as the loop hands it out.
struct Msg {
    WindowHandle hwnd = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint32_t time = 0;  // milliseconds of the monotonic clock
    Point pt;  // the mouse in screen coordinates when the message was made
    // A key press carries the characters it types; TranslateMessage turns
    // them into WM_CHAR (WM_SYSCHAR with Alt) messages, one per UTF-16 unit.
    char16_t keyText[8] = {};
    uint8_t keyTextLength = 0;
    // Posted by another program (through the window's endpoint).
    bool remote = false;
};

// A window procedure: the answer of the message.
using WndProc = int64_t (*)(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

// The module whose resources a window class or an icon comes from: null
// is the program itself (see Resources.h).
struct ModuleTag;
using ModuleInstance = const ModuleTag*;

// What WM_NCCREATE and WM_CREATE point to.
struct CreateStruct {
    void* createParams = nullptr;
    ModuleInstance instance = nullptr;
    WindowHandle parent = 0;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    uint32_t style = 0;
    const char16_t* name = nullptr;
    const char16_t* className = nullptr;
    uint32_t exStyle = 0;
};

// WM_GETMINMAXINFO: the window may change any field.
struct MinMaxInfo {
    Point maxSize;  // the size of a maximised window
    Point maxPosition;  // its top-left corner, relative to its monitor
    Point minTrackSize;
    Point maxTrackSize;
};

// WM_COPYDATA's record (valid while the message is handled).
struct CopyDataStruct {
    uint64_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// Dialogs and help. WM_INITDIALOG goes to a dialog procedure before the
// dialog shows (wParam: the control to get the focus, lParam: the
// creation parameter). F1 (without Ctrl or Shift) becomes WM_KEYF1 in
// TranslateMessage; its default handling sends WM_HELP to the window, and
// WM_HELP's default handling passes it to the parent of a child or the
// owner of a top-level window.
constexpr uint32_t WM_KEYF1 = 0x004D;
constexpr uint32_t WM_HELP = 0x0053;  // lParam: HelpInfo*
constexpr uint32_t WM_GETDLGCODE = 0x0087;  // answer: DLGC_*
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr int HELPINFO_WINDOW = 1;
constexpr int64_t DLGC_WANTTAB = 0x0002;
constexpr int64_t DLGC_WANTALLKEYS = 0x0004;

// WM_HELP's record (valid while the message is handled).
struct HelpInfo {
    int contextType = HELPINFO_WINDOW;
    int ctrlId = 0;  // the id (GWLP_ID) of the window the key was pressed in
    WindowHandle item = 0;  // that window
    uint64_t contextId = 0;
    Point mousePos;  // screen coordinates
};

}  // namespace gui
