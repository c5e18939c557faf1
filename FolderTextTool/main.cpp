#include <string>
#include <vector>

#include "FolderTextTool/FolderTextTool.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

namespace {
// The worker ends with the program that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The parent monitor's thread still runs: no static destructors.
    Log::EndProcess(folder_text_tool::Run(args));
}
