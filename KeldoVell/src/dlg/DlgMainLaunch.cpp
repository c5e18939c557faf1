// The main dialog's launches of the companion programs (KeldoWisp, the
// desktops) and the close of their windows. None of these programs is
// part of the installation yet: nothing is started and no window is asked
// to close.
#include "KeldoVell/src/dlg/DlgMain.h"
#include "utils/core/Log.h"

bool DlgMain::LaunchWisp() {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::LaunchWisp");
    return false;
}

std::string DlgMain::ChooseDesktopProgram() {
    return std::string();
}

void DlgMain::LaunchDesktop(bool convert) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::LaunchDesktop [%d]", convert ? 1 : 0);
}

void DlgMain::CloseCompanionWindows() {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::CloseCompanionWindows");
}

void DlgMain::DropDesktopTopmost() {}
