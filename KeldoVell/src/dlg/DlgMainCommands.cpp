// The main dialog's smaller commands: the desktop switches, the feedback
// mail, the support settings, the push request, the login refresh, the
// update-check window, the search box, the plug-in manager and the
// messages to KeldoWisp. Not carried out yet: each says in the log that it
// was asked.
#include "KeldoVell/src/dlg/DlgMain.h"
#include "utils/core/Log.h"

namespace {

void Asked(const char* command) {
    Log::Write(Log::kInfo, DlgMain::kLogSource, __LINE__, "DlgMain::%s", command);
}
}  // namespace

void DlgMain::SwitchToBigDesktop() {
    Asked("SwitchToBigDesktop");
}

void DlgMain::SwitchToSmallDesktop() {
    Asked("SwitchToSmallDesktop");
}

bool DlgMain::IsSmallDesktopInUse() {
    Asked("IsSmallDesktopInUse");
    return false;
}

bool DlgMain::IsBigDesktopInUse() {
    Asked("IsBigDesktopInUse");
    return false;
}

void DlgMain::NotifyDesktopEngineer() {
    Asked("NotifyDesktopEngineer");
}

void DlgMain::FeekBack() {
    Asked("FeekBack");
}

void DlgMain::OpenSupportSettings() {
    Asked("OpenSupportSettings");
}

void DlgMain::OnTimerProc() {
    Asked("OnTimerProc");
}

void DlgMain::OnLoginRefreshTimer() {
    Asked("OnLoginRefreshTimer");
}

void DlgMain::OpenLibraryRefresh() {
    Asked("OpenLibraryRefresh");
}

void DlgMain::ShowUpdateCheckWindow(uint64_t) {
    Asked("ShowUpdateCheckWindow");
}

void DlgMain::OnUpdateCheckDone() {
    Asked("OnUpdateCheckDone");
}

void DlgMain::ShowSearchBox() {
    Asked("ShowSearchBox");
}

void DlgMain::OpenPluginManager(uint64_t) {
    Asked("OpenPluginManager");
}

void DlgMain::SaveServerConfigText(const std::string&) {
    Asked("SaveServerConfigText");
}

void DlgMain::MarkLoginRequest(uint64_t) {
    Asked("MarkLoginRequest");
}

void DlgMain::Relogin(uint64_t) {
    Asked("Relogin");
}

void DlgMain::SendPortToWisp() {
    Asked("SendPortToWisp");
}

void DlgMain::PostLiftStartLimit() {
    Asked("PostLiftStartLimit");
}

void DlgMain::ActivateWisp() {
    Asked("ActivateWisp");
}

void DlgMain::OnCloudBackupCommand(uint32_t message, uint64_t, int64_t) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::OnCloudBackupCommand [%u]", message);
}
