#include "KeldoMsgManager/src/KeldoMsgManager.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

namespace {
// The host ends with the shell that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main() {
    CKeldoMsgManagerApp app;
    // Without a window the host ends here; its load thread may still be in
    // a library, so nothing is torn down under it.
    Log::EndProcess(app.InitInstance() ? 0 : 1);
}
