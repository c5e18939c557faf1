#include "platform/gui/MessageBox.h"

#include "platform/DesktopDialog.h"
#include "platform/gui/MessageLoop.h"

namespace gui {

int MessageBox(WindowHandle /*owner*/, const StdString& text, const StdString& caption, unsigned int style) {
    std::shared_ptr<plat::PendingBox> box =
        plat::GetDesktopDialog().StartMessage(caption, text, style, plat::kInfinite);
    // The box ends on a thread of its own; the look every few milliseconds
    // sees it without a message to wake this loop.
    constexpr int kLookMs = 20;
    while (!box->IsDone()) {
        Msg msg;
        if (!PeekMessage(&msg, PM_REMOVE)) {
            WaitMessage(kLookMs);
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            box->Close();
            return 0;
        }
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    return box->Answer();
}

}  // namespace gui
