#include "KeldoVell/src/utils/ShellShortcuts.h"

#include "utils/core/Log.h"

namespace {
const char* const kSource = "src/utils/ShellShortcuts.cpp";
}  // namespace

void RepairShortcuts(bool createQuickLaunch) {
    Log::Write(Log::kInfo, kSource, __LINE__, "RepairShortcuts [%d]", createQuickLaunch ? 1 : 0);
}

void RenameOldDesktopLink() {
    Log::Write(Log::kInfo, kSource, __LINE__, "RenameOldDesktopLink");
}

void SwitchAutoRun(bool on) {
    Log::Write(Log::kInfo, kSource, __LINE__, "SwitchAutoRun [%d]", on ? 1 : 0);
}

void SwitchDesktopShortcut(bool on) {
    Log::Write(Log::kInfo, kSource, __LINE__, "SwitchDesktopShortcut [%d]", on ? 1 : 0);
}

void SwitchQuickLaunch(bool on) {
    Log::Write(Log::kInfo, kSource, __LINE__, "SwitchQuickLaunch [%d]", on ? 1 : 0);
}

void CheckAutoRun() {
    Log::Write(Log::kInfo, kSource, __LINE__, "CheckAutoRun");
}
