// The steps after a login and the refreshes of the server's account data:
// none is done yet. Each step says in the log that it was reached.
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "utils/core/Log.h"

namespace {
const char kAfterLoginSource[] = "src/dlg/DlgLoginAfterLogin.cpp";
}  // namespace

void DlgLogin::RunAfterLoginSequence() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RunAfterLoginSequence");
}

void DlgLogin::NotifyOtherPrograms() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::NotifyOtherPrograms");
}

void DlgLogin::RefreshHSAccountInfo() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::RefreshHSAccountInfo");
}

void DlgLogin::SendLoginToDesktop() {}

void DlgLogin::RefreshHSProductName() {}

void DlgLogin::RefreshHSData() {}

void DlgLogin::StartUpgradeCheck() {
    Log::Write(Log::kInfo, kAfterLoginSource, __LINE__, "DlgLogin::StartUpgradeCheck");
}

void DlgLogin::RunAfterLoginSteps() {}

void DlgLogin::RunBackgroundSteps() {}

void DlgLogin::RunRefreshSteps() {}

void DlgLogin::MarkModalDone() {}
