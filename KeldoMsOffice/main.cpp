#include <string>
#include <vector>

#include "KeldoMsOffice/KeldoMsOfficeApp.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

int main(int argc, char** argv) {
    // Ends this program, and the office suite it runs, when its starter ends.
    HParentProcessExitMonitorThread::Init();
    keldo_ms_office::Run(std::vector<std::string>(argv, argv + argc));
    Log::EndProcess(0);
}
