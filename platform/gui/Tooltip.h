// The tooltip window class "tooltips_class32", always registered. A window
// of it keeps tools: a window, an id, a rectangle of that window's client
// area and a text. With TTF_SUBCLASS it watches the tool's window itself:
// once the mouse has rested over a tool's rectangle for the hover time
// (GetMouseHoverTime), the text shows as plain text in a pop-up below the
// pointer, wrapped at the maximum width; it goes when the mouse leaves the
// rectangle or the window, or on a press (and stays away until the mouse
// has left the tool). A tool with TTF_TRACK instead shows when its owner
// activates it (TTM_TRACKACTIVATE), placed at the point TTM_TRACKPOSITION
// gave as a hover tip is placed at the pointer, for windows the layer does
// not run itself (the tray icons). A window that watches its own mouse
// hands its moves over with TTM_RELAYEVENT instead: a relayed move counts
// for every tool of that window, as the watch's does. A shown tip goes
// once the pointer has left its tool. The pop-up never takes the focus.
// WM_GETTEXT answers the text shown last.
//
// A tool without TTF_SUBCLASS hears of the mouse only through its owner,
// which hands each mouse message of the tool's window on with
// TTM_RELAYEVENT. A tool whose text is LPSTR_TEXTCALLBACK asks for it each
// time it shows: WM_NOTIFY with TTN_GETDISPINFO (an NmTtDispInfo, idFrom
// the tool's id) goes to the tool's window, which points lpszText at the
// text or copies it into szText; an empty answer shows nothing.
// TTM_SETTOOLINFO changes a tool's flags, rectangle and text, and
// TTM_UPDATETIPTEXT its text alone (a shown tip shows the new one).
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "utils/core/StdString.h"

namespace gui {

constexpr const char16_t* TOOLTIPS_CLASS = u"tooltips_class32";

// Window styles of the class (kept; the pop-up always shows its text as
// plain text, whatever they say).
constexpr uint32_t TTS_ALWAYSTIP = 0x01;
constexpr uint32_t TTS_NOPREFIX = 0x02;

// Tool flags.
constexpr uint32_t TTF_SUBCLASS = 0x0010;
constexpr uint32_t TTF_TRACK = 0x0020;

// Messages (lParam: ToolInfo* for the tool messages).
constexpr uint32_t TTM_ACTIVATE = WM_USER + 1;  // wParam: tips shown (1) or none (0); no ToolInfo
constexpr uint32_t TTM_RELAYEVENT = WM_USER + 7;  // lParam: const Msg* of a tool window's mouse message
constexpr uint32_t TTM_TRACKACTIVATE = WM_USER + 17;  // wParam: show (1) or hide (0) the TTF_TRACK tool
constexpr uint32_t TTM_TRACKPOSITION = WM_USER + 18;  // lParam: screen point (MakeLParam); no ToolInfo
constexpr uint32_t TTM_SETMAXTIPWIDTH = WM_USER + 24;  // lParam: width in pixels, -1 none; answer: the old one
constexpr uint32_t TTM_ADDTOOLW = WM_USER + 50;  // answer: 1 added or replaced, 0 refused
constexpr uint32_t TTM_DELTOOLW = WM_USER + 51;
constexpr uint32_t TTM_NEWTOOLRECTW = WM_USER + 52;  // the tool's rectangle from the ToolInfo
constexpr uint32_t TTM_SETTOOLINFOW = WM_USER + 54;  // a tool added before; answer: 0
constexpr uint32_t TTM_UPDATETIPTEXTW = WM_USER + 57;  // hwnd, id and text of the ToolInfo (a shown tip follows); answer: 0

// The text of a tool that asks for it on demand.
inline const char16_t* const LPSTR_TEXTCALLBACK = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(-1));
constexpr int TTN_GETDISPINFO = -530;

// One tool; the text is copied, so it need only live during the message.
struct ToolInfo {
    uint32_t flags = 0;  // TTF_*
    WindowHandle hwnd = 0;  // the window the rectangle lies in
    uint64_t id = 0;  // with hwnd, names the tool: adding it again replaces it
    Rect rect;  // client coordinates of hwnd
    const char16_t* text = nullptr;
};

// WM_NOTIFY's record of TTN_GETDISPINFO: the tool's window answers with
// lpszText (kept alive until the message returns) or szText.
struct NmTtDispInfo {
    NmHdr hdr;
    const char16_t* lpszText = nullptr;
    char16_t szText[80] = {};
    ModuleInstance hinst = nullptr;
    uint32_t uFlags = 0;
    int64_t lParam = 0;
};

namespace detail {
// The class record the window layer registers at its first class lookup.
WindowClass TooltipClass();
}  // namespace detail

}  // namespace gui
