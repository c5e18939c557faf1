#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/KeldoMiniDesktop.h"
#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"
#include "utils/HParentProcessExitMonitorThread.h"

namespace {
// The desktop ends with the shell that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main(int argc, char** argv) {
    // The command line as the shell wrote it: the shell splits it at blanks.
    CDesktopApp app;
    app.InitInstance(DesktopCommandLine::Join(std::vector<std::string>(argv, argv + argc)));
    return 0;
}
