// The main dialog's part in a package file handed over by a second start
// (2127) or named on KeldoHS's command line (copy-data 2039). The hand-over
// to the server is not made yet: both are logged only.
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

void DlgMain::OnLoadAssoFile() {
    const StdString path = m_pGlobal->LoadCmdAssoFile();
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::OnLoadAssoFile [%s]", SysText(path).c_str());
}

bool DlgMain::HandleAssoReply(gui::WindowHandle, const StdString& reply) {
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::HandleAssoReply [%s]", SysText(reply).c_str());
    return false;
}
