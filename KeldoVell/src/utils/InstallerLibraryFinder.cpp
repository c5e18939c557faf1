/*
 * Fills a LibraryFinder from the uninstall record of an earlier installation. Construction does
 * all the work: Find derives the root from the record, loads the folders already known, adds those
 * named in the setup file and then picks the candidates. The sets are not refreshed later, so the
 * shared instance keeps the state of its first use.
 */
#include "KeldoVell/src/utils/InstallerLibraryFinder.h"

#include <tinyxml.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/RegistryStore.h"
#include "utils/HFile.h"
#include "utils/RegUtils.h"
#include "utils/Singleton.h"
#include "utils/XmlLimits.h"
#include "utils/core/StringConvert.h"

InstallerLibraryFinder* InstallerLibraryFinder::GetInstance() {
    return Singleton<InstallerLibraryFinder>::GetInstance();
}

InstallerLibraryFinder::InstallerLibraryFinder() {
    Find(*GlobalFun::GetInstance(), plat::RegistryStore::Default());
}

InstallerLibraryFinder::InstallerLibraryFinder(const GlobalFun& global, const plat::RegistryStore& registry) {
    Find(global, registry);
}

void InstallerLibraryFinder::Find(const GlobalFun& global, const plat::RegistryStore& registry) {
    // 1. The root: the text up to the "/" before "bin".
    const std::string icon = HFile::ToSlashPath(SysText(ReadRegString(
        registry, plat::RegRoot::kLocalMachine, StdString(kUninstallKey) + kProductCode, u"DisplayIcon", kMaxRecordBytes)));
    // "C:\Keldo\bin\a.ico" reads as "C:/Keldo/bin/a.ico" here; "/bin" is found at 8, and the first
    // 9 characters give the root "C:/Keldo/". Without "/bin" the root stays empty, and no folder
    // gets named.
    const size_t bin = icon.find("/bin");
    if (bin != std::string::npos) m_strRootPath = FolderForm(icon.substr(0, bin + 1));
    // 2. and 4.
    LoadOwnFolders(global);
    // 3. The folders its setup file names (bounded before it is parsed).
    const std::string setup = SysText(m_strRootPath) + "conf/setup.xml";
    TiXmlDocument doc;
    // The test for an empty root comes first because setup would then be the relative path
    // "conf/setup.xml", looked up in the current directory.
    if (!m_strRootPath.IsEmpty() && HFile::IsFileExist(setup) && XmlLimits::LoadDocument(doc, setup, true)) {
        if (const TiXmlElement* root = doc.RootElement()) {
            AddNamed(root->FirstChildElement("library_default_dir"), "value");
            if (const TiXmlElement* list = root->FirstChildElement("library_path")) {
                for (const TiXmlElement* path = list->FirstChildElement("path"); path;
                     path = path->NextSiblingElement("path"))
                    AddNamed(path, "value");
            }
        }
    }
    // 5.
    PickCandidates(true);
}
