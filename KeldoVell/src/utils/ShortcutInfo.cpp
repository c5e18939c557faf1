#include "KeldoVell/src/utils/ShortcutInfo.h"

#include <unistd.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/DesktopDialog.h"
#include "utils/core/StringConvert.h"

namespace {
// The longest file name a launcher is given, as the system's paths allow.
constexpr size_t kMaxFileName = 260;
}  // namespace

ShortcutInfo ShortcutInfo::ForDesktop(plat::RegistryStore& store) {
    ShortcutInfo info;
    info.m_pRegistry = &store;
    info.m_strFileName = std::string("/") + kShellLinkFile;
    info.m_strSubKey = u"Software\\Keldo\\KeldoVell\\Shortcut";
    info.m_strValue = u"1";
    return info;
}

bool ShortcutInfo::CreateDesktopShortcut() {
    if (m_strFileName.size() >= kMaxFileName) return false;
    const GlobalFun& global = *GlobalFun::GetInstance();
    ShellLinkInfo info = MakeShellLinkInfo(global);
    info.m_strDescription = SysToWide(global.GetModulePath());
    return WriteShellLink(info, plat::GetDesktopFolder() + m_strFileName);
}

void ShortcutInfo::DeleteDesktopShortcut() {
    unlink((plat::GetDesktopFolder() + m_strFileName).c_str());
}

void ShortcutInfo::WriteRegistry() {
    if (m_pRegistry) m_pRegistry->SetString(m_root, m_strSubKey, u"", m_strValue);
}

void ShortcutInfo::DeleteRegistry() {
    if (m_pRegistry) m_pRegistry->DeleteKey(m_root, m_strSubKey);
}
