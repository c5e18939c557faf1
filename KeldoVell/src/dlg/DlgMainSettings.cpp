// The main dialog as the settings window. The settings pages are not made
// yet: opening the window or one of its pages is logged only.
#include "KeldoVell/src/dlg/DlgMain.h"
#include "utils/core/Log.h"

void DlgMain::ShowSettings(bool reset) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::ShowSettings [%d]", reset ? 1 : 0);
}

void DlgMain::ShowSettingsPage(int page) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::ShowSettingsPage [%d]", page);
}

void DlgMain::BuildSettings() {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::BuildSettings");
}
