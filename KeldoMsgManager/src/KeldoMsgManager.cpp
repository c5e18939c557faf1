/*
 * Starts the message host: the shared configuration gets its home folder, then Init, which builds
 * its paths from that folder, and the dialog runs last.
 */
#include "KeldoMsgManager/src/KeldoMsgManager.h"

#include "KeldoMsgManager/src/MsgManagerHideDlg.h"
#include "KeldoMsgManager/src/config/MsgManagerConfig.h"
#include "platform/ProcessUtils.h"

bool CKeldoMsgManagerApp::InitInstance() {
    // 5. The folder of the running program.
    MsgManagerConfig* config = MsgManagerConfig::GetInstance();
    config->SetHomeDir(plat::GetProgramDir());
    // 6.
    config->Init();
    // 7.
    CMsgManagerHideDlg dialog(config);
    return dialog.DoModal();
}
