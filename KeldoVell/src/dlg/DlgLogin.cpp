#include "KeldoVell/src/dlg/DlgLogin.h"

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"

void DlgLogin::ShowModal(gui::WindowHandle) {
    gui::PostMessage(m_hMainWnd, WM_VELL_UPDATE_CHECK, 0, 0);
    gui::PostMessage(m_hMainWnd, WM_VELL_UPDATE_CHECK_DONE, 0, 0);
}

bool DlgLogin::IsLogin() const {
    return GlobalFun::GetInstance()->IsLoggedIn();
}

void DlgLogin::StartUpgradeCheck() {
    Log::Write(Log::kInfo, "src/dlg/DlgLogin.cpp", __LINE__, "DlgLogin::StartUpgradeCheck");
}
