#include "KeldoMsgManager/src/KeldoMsgManager.h"
#include "utils/HParentProcessExitMonitorThread.h"

namespace {
// The host ends with the shell that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main() {
    CKeldoMsgManagerApp app;
    return app.InitInstance() ? 0 : 1;
}
