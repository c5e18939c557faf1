// A Yes/No or OK message box of a window-owning thread: the box is the
// desktop's (plat::GetDesktopDialog(), which tests script), and while it is
// open the calling thread's message loop keeps running, as the system's
// box runs it: messages sent from other threads and programs are answered,
// posted messages, input, paints and timers of the thread's windows are
// handled. A thread without windows only answers what is sent to it.
#pragma once

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

namespace gui {

// The button chosen (plat::kIdYes, kIdNo, kIdOk ...), 0 when no box could
// be shown or a WM_QUIT ended the wait (the quit is posted again for the
// outer loop). The owner is the window the box belongs to; the desktop's
// boxes have no owner, so it only names the thread whose loop runs.
int MessageBox(WindowHandle owner, const StdString& text, const StdString& caption, unsigned int style);

}  // namespace gui
