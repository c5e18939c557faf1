/*
 * Checks the icon and link that an item received against the installation folder, and empties or
 * rewrites those that do not fit. ConfinePluginPaths applies the rules to an item, and the other
 * public functions offer the same rules for bare strings. Each route first brings the root to one
 * form with Base, since the prefix comparison depends on its closing slash.
 */
#include "KeldoMiniDesktop/src/dao/ConfinePluginPaths.h"

#include <sys/stat.h>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kConfineSource = "src/dao/ConfinePluginPaths";

// lstat does not follow a final symbolic link, so a dangling one still counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The part of an absolute path below root, or false when it is not below.
bool BelowRoot(const std::string& path, const std::string& root, std::string* rest) {
    // The slash that ends root keeps "/opt/application" from matching "/opt/app/", and the second
    // test admits the folder itself, written "/opt/app". This compares text only, so ".." and
    // symbolic links are left to ResolveUnder.
    if (path.compare(0, root.size(), root) != 0 && path + "/" != root) return false;
    *rest = path.size() > root.size() ? path.substr(root.size()) : std::string();
    return true;
}

bool ConfineIcon(const std::string& icon, const std::string& root) {
    std::string p = HFile::ToSlashPath(icon);
    if (!p.empty() && p[0] == '.') p.erase(0, 1);
    std::string relative;
    // Must come before the existence test, which would otherwise refuse absolute paths that lie
    // inside the installation.
    if (!BelowRoot(p, root, &relative)) {
        // A path of this machine outside the installation, or a name that
        // counts from its folder.
        if (!p.empty() && p[0] == '/' && Exists(p)) return false;
        // Drops all leading slashes, so "/img/a.png" that does not exist on the machine is
        // resolved as "img/a.png" under root.
        relative = p.substr(p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
    }
    return relative.empty() || !HFile::ResolveUnder(root, relative).empty();
}

// The link as it may stay (possibly made absolute), or false.
bool ConfineLink(const std::string& link, const std::string& root, std::string* confined) {
    std::string relative;
    if (!link.empty() && link[0] == '/') {
        if (!BelowRoot(link, root, &relative)) return false;
        if (!relative.empty() && HFile::ResolveUnder(root, relative).empty()) return false;
        *confined = link;
        return true;
    }
    if (HFile::ResolveUnder(root, link).empty()) return false;
    *confined = root + link;
    return true;
}

// ConfinePluginPaths passes on a finished base, which comes through here again, so such a base has
// to stay unchanged.
std::string Base(const std::string& root) {
    return HFile::AppendSlash(HFile::ToSlashPath(root));
}

}  // namespace

bool IsIconInInstallation(const std::string& icon, const std::string& root) {
    return icon.empty() || ConfineIcon(icon, Base(root));
}

bool IsLocalLink(int targetKind, const StdString& link) {
    // A link the shortcut opens as a web address or a server page is none.
    return !(targetKind == CBaseItemD::kTargetWeb || link.Find(u"http:") >= 0 || link.Find(u"https:") >= 0 ||
             link.Find(u".cgi") >= 0);
}

bool ConfineLocalLink(const std::string& link, const std::string& root, std::string* confined) {
    return ConfineLink(link, Base(root), confined);
}

void ConfinePluginPaths(CBaseItemD* item, const std::string& root) {
    if (!item) return;
    const std::string base = Base(root);
    const std::string icon = SysText(item->GetIcon());
    if (!IsIconInInstallation(icon, base)) {
        Log::Write(Log::kWarning, kConfineSource, __LINE__,
                   "ConfinePluginPaths, icon [%s] of item [%s] leads out of the installation, emptied", icon.c_str(),
                   item->GetKey().c_str());
        item->SetIcon(StdString());
    }
    const StdString link = item->GetLink();
    if (link.IsEmpty()) return;
    std::string local;
    if (item->m_nShortcutType == CBaseItemD::kProgressItem)
        local = HFile::ToSlashPath(SysText(link));  // opened with "\" as "/"
    else if (item->m_nShortcutType == CBaseItemD::kShortcut && IsLocalLink(item->m_nTargetKind, link))
        local = SysText(link);
    else
        return;
    std::string confined;
    if (ConfineLocalLink(local, base, &confined)) {
        // Compared with the converted text, not the stored link: a tool-store link that differs
        // only in its "\" keeps its stored form.
        if (confined != local) item->SetLink(SysToWide(confined));
        return;
    }
    Log::Write(Log::kWarning, kConfineSource, __LINE__,
               "ConfinePluginPaths, link [%s] of item [%s] leads out of the installation, emptied", local.c_str(),
               item->GetKey().c_str());
    item->SetLink(StdString());
}
