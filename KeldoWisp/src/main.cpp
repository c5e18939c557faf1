#include <string>
#include <vector>

#include "KeldoWisp/src/KeldoWisp.h"
#include "platform/gui/Resources.h"
#include "utils/HParentProcessExitMonitorThread.h"

int main(int argc, char** argv) {
    // KeldoWisp ends with the program that started it.
    HParentProcessExitMonitorThread::Init();
    return WinMain(gui::GetProgramInstance(), std::vector<std::string>(argv, argv + argc));
}
