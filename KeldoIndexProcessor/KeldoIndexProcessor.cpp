// The index worker. Its jobs are not built yet: every verb is logged and
// answered with 1, which the server reads as a failed job, so an old index
// stays where it is and its job runs again later.
#include "platform/ProcessUtils.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

namespace {
// The worker ends with the program that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);
}  // namespace

int main(int argc, char** argv) {
    Log::Init(plat::GetProgramDir() + "log/", "KeldoIndexProcessor", "system.log");
    Log::Write(Log::kError, "KeldoIndexProcessor", __LINE__,
               "KeldoIndexProcessor: verb [%s] is not built yet, nothing done", argc > 1 ? argv[1] : "");
    // The parent monitor's thread still runs: no static destructors.
    Log::EndProcess(1);
}
