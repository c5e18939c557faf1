/*
 * Gives the derived finders their shared steps for turning folder names into candidates. A finder
 * calls LoadOwnFolders and AddNamed in either order, then PickCandidates last, since that compares
 * the sets the other two fill. Both sets hold folders in the form FolderForm gives, so one folder
 * written in two ways is still matched.
 */
#include "KeldoVell/src/utils/LibraryFinder.h"

#include <tinyxml.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

bool LibraryFinder::HoldsPackage(const std::string& folder, bool skipHelpPackages) {
    const std::string dir = HFile::AppendSlash(HFile::ToSlashPath(folder));
    // Every file, hidden ones too; sub-folders do not count.
    for (const std::string& path : HFile::ListDir(dir, true, true, StdString())) {
        if (path.back() == '/') continue;
        const std::string name = AsciiLower(path.substr(path.rfind('/') + 1));
        // The extension may stand anywhere in the name, so "a.kpg.bak" counts as well as "A.KPG".
        if (name.find(".kpg") == std::string::npos) continue;
        if (skipHelpPackages && StrStartsWith(name, "keldo_help")) continue;
        return true;
    }
    return false;
}

StdString LibraryFinder::FolderForm(const std::string& folder) {
    return SysToWide(HFileEx::NormalizeDirPath(folder));
}

void LibraryFinder::LoadOwnFolders(const GlobalFun& global) {
    m_strExeDir = FolderForm(global.GetExeDir());
    std::set<std::string> known;
    global.GetLibraryFolders(known);
    for (const std::string& folder : known) m_setKnown.insert(FolderForm(folder));
}

// InstallerLibraryFinder passes FirstChildElement's result unchecked, so element may be null; that
// case is left to Jquery::GetAttr. An empty value names no folder.
void LibraryFinder::AddNamed(const TiXmlElement* element, const char* attribute) {
    const std::string value = Jquery::GetAttr(element, attribute);
    if (!value.empty()) m_setNamed.insert(FolderForm(value));
}

void LibraryFinder::PickCandidates(bool skipHelpPackages) {
    for (const StdString& folder : m_setNamed) {
        const std::string narrow = SysText(folder);
        // The cheap tests come first, so only existing, unknown folders are listed.
        if (!HFile::IsDirExist(narrow) || m_setKnown.count(folder)) continue;
        if (HoldsPackage(narrow, skipHelpPackages)) m_setCandidates.insert(folder);
    }
}
