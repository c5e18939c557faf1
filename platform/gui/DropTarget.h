// Files dropped from a file manager: the target side of the XDND protocol
// (version 5) for the windows that accept files. DragAcceptFiles marks the
// window's X window XdndAware; a drag of a "text/uri-list" over it is
// answered with XdndStatus, and at the drop the list is read from the
// source's XdndSelection (at most kMaxDropListBytes; a longer list is
// refused and logged). Its "file:" URIs of this host become paths
// (percent-decoded); every other URI is left out. The window then gets
// WM_DROPFILES with a drop handle, read through DragQueryFile and
// DragQueryPoint and let go with DragFinish.
//
// A drop never opens or starts anything. The drop handle exists only in
// the process that received the drop: a WM_DROPFILES of another program
// names no drop here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"

union _XEvent;

namespace gui {

constexpr uint32_t WM_DROPFILES = 0x0233;  // wParam: the drop handle
constexpr size_t kMaxDropListBytes = 256 * 1024;

using DropHandle = uint64_t;

// Whether the top-level window takes dropped files; false for a window
// that is not this thread's.
bool DragAcceptFiles(WindowHandle hwnd, bool accept);
// The number of paths of the drop; with an index below it, that path
// (UTF-8) into *path and its length. 0 for an unknown drop.
uint32_t DragQueryFile(DropHandle drop, uint32_t index, std::string* path);
constexpr uint32_t kDragQueryCount = 0xFFFFFFFF;
// The drop point in the window's client coordinates.
bool DragQueryPoint(DropHandle drop, Point* client);
void DragFinish(DropHandle drop);

// The paths of a text/uri-list: "file:" URIs of this host (none, "localhost"
// or the host's name), percent-decoded; others left out.
std::vector<std::string> PathsOfUriList(const std::string& list, const std::string& hostName);

namespace detail {
struct ThreadState;
// The XDND client messages and the selection's answer for a drop; true
// when the event was one of them.
bool HandleDropEvent(ThreadState* ts, _XEvent* ev);
}  // namespace detail

}  // namespace gui
