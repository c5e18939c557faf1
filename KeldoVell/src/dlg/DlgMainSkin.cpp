// The main dialog's part of a skin change: the folder arrives as copy-data
// 2042 (from SkinConfigDao::ApplySkin, on any thread) and every window of
// the shell that draws a skin takes it here, on the main thread.
#include <mutex>
#include <string>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dlg/DlgAbout.h"
#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/core/StringConvert.h"

namespace {

// To the cloud backup window: lParam points to the narrow skin folder.
constexpr uint32_t kCloudBackupSkinMessage = 1126;
constexpr uint64_t kWispSkinPreview = 2127;

}  // namespace

void DlgMain::OnSkinChange(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> g(m_imageLock);
    // 1.
    SkinConfigDao::GetInstance()->SetCurSkinPath(SysToWide(folder));
    // 2.
    SendCodeToWisp(kWispSkinPreview, folder);
    // 3. The pointer is honoured only inside this process.
    if (m_pDlgCloudBackup && m_pDlgCloudBackup->GetHWND())
        plat::SendMessage(m_pDlgCloudBackup->GetHWND(), kCloudBackupSkinMessage, 0,
                          static_cast<int64_t>(reinterpret_cast<intptr_t>(folder.c_str())));
    // 4. The windows that are open reload their pictures.
    if (m_pDlgLogin) m_pDlgLogin->OnSkinChanged();
    if (m_pDlgAbout) m_pDlgAbout->Reskin();
    if (m_pSearchBox) m_pSearchBox->ReloadSkin();
    // 5. The settings window's pictures of the new skin.
    LoadSettingsImages();
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, true);
}
