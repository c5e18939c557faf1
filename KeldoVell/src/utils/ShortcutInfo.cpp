/*
 * Ties a launcher in the desktop folder to a registry mark, each with its own step to make and to
 * delete it. Neither step calls the other, so the caller keeps the two together. Building and
 * writing the launcher is left to ShellShortcuts.
 */
#include "KeldoVell/src/utils/ShortcutInfo.h"

#include <unistd.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "platform/DesktopDialog.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

// The registry is held by reference, so the store must outlive this object.
ShortcutInfo::ShortcutInfo(const std::string& fileName, plat::RegRoot root, const StdString& subKey,
                           const StdString& value, plat::RegistryStore& registry)
    : m_strFileName(fileName), m_root(root), m_strSubKey(subKey), m_strValue(value), m_registry(registry) {}

std::string ShortcutInfo::GetShortcutPath() const {
    if (m_strFileName.size() >= kMaxFileName) return std::string();
    std::string name = HFile::ToSlashPath(m_strFileName);
    static const std::string kLink = ".lnk";
    // Only an ending in lower case matches: "/Keldo Vell.lnk" becomes "/Keldo Vell.desktop", while
    // a name ending in ".LNK" stays as it is.
    if (name.size() >= kLink.size() && name.compare(name.size() - kLink.size(), kLink.size(), kLink) == 0)
        name.replace(name.size() - kLink.size(), kLink.size(), ".desktop");
    return plat::GetDesktopFolder() + name;
}

bool ShortcutInfo::CreateDesktopShortcut(const GlobalFun& program) {
    const std::string path = GetShortcutPath();
    if (path.empty()) return false;
    ShellLinkInfo info = MakeShellLinkInfo(program);
    // MakeShellLinkInfo leaves the description empty; filled here, it becomes the launcher's
    // Comment key.
    info.m_strDescription = SysToWide(program.GetModulePath());
    return WriteShellLink(info, path);
}

bool ShortcutInfo::CreateDesktopShortcut() {
    return CreateDesktopShortcut(*GlobalFun::GetInstance());
}

void ShortcutInfo::DeleteDesktopShortcut() {
    const std::string path = GetShortcutPath();
    if (!path.empty()) unlink(path.c_str());
}

void ShortcutInfo::WriteRegistry() {
    m_registry.SetString(m_root, m_strSubKey, u"", m_strValue);
}

void ShortcutInfo::DeleteRegistry() {
    m_registry.DeleteKey(m_root, m_strSubKey);
}
