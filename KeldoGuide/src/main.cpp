#include <string>
#include <vector>

#include "KeldoGuide/src/KeldoGuide.h"
#include "platform/gui/Resources.h"
#include "utils/HParentProcessExitMonitorThread.h"

namespace {
// The guide ends with the shell that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main(int argc, char** argv) {
    CKeldoGuideApp app;
    app.InitInstance(gui::GetProgramInstance(), std::vector<std::string>(argv, argv + argc));
    return 0;
}
