/*
 * Fills a LibraryFinder from the program folder recorded in the user's association mark.
 * Construction runs Find once: it settles the root, names that root's default folder and listed
 * folders, and picks the candidates. Unlike the installer's finder it also writes, storing a newly
 * seen folder through GlobalFun, which is why it takes a non-const reference.
 */
#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"

#include <tinyxml.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/RegistryStore.h"
#include "utils/HFile.h"
#include "utils/RegUtils.h"
#include "utils/Singleton.h"
#include "utils/XmlLimits.h"
#include "utils/core/StringConvert.h"

PreviousFolderLibraryFinder* PreviousFolderLibraryFinder::GetInstance() {
    return Singleton<PreviousFolderLibraryFinder>::GetInstance();
}

PreviousFolderLibraryFinder::PreviousFolderLibraryFinder() {
    Find(*GlobalFun::GetInstance(), plat::RegistryStore::Default());
}

PreviousFolderLibraryFinder::PreviousFolderLibraryFinder(GlobalFun& global, const plat::RegistryStore& registry) {
    Find(global, registry);
}

void PreviousFolderLibraryFinder::Find(GlobalFun& global, const plat::RegistryStore& registry) {
    // 2. (needed by 1)
    LoadOwnFolders(global);
    // 1. The folder of the program path before the last "?".
    std::string mark = HFile::ToSlashPath(SysText(ReadRegString(registry, plat::RegRoot::kCurrentUser,
                                                                u"Software\\Keldo\\KeldoVell", u"", kMaxRecordBytes)));
    const size_t question = mark.rfind('?');
    // The search runs backwards from the "?", so a "/" in the version is ignored. In
    // "D:/K/app?1.2" the "?" is at 8 and the slash at 4, which gives "D:/K/". A mark without "?"
    // leaves the root empty and the finder without candidates.
    const size_t slash = question == std::string::npos ? std::string::npos : mark.rfind('/', question);
    if (slash != std::string::npos) {
        const StdString folder = FolderForm(mark.substr(0, slash + 1));
        if (folder.EqualsIgnoreCase(m_strExeDir)) {
            // This very program: the folder it moved from decides.
            const StdString last = global.GetLastPath();
            // With no last path stored, the program's own folder serves as the root.
            m_strRootPath = last.IsEmpty() ? folder : FolderForm(SysText(last));
        } else {
            m_strRootPath = folder;
            // Stored for a later run in which the mark already names this program: the branch
            // above then reads it back.
            global.SetLastPath(folder);
        }
    }
    // 3. Its folders, read only: nothing is made there.
    const std::string root = SysText(m_strRootPath);
    if (!m_strRootPath.IsEmpty() && HFile::IsDirExist(root)) {
        // The default folder is named even when LibPath.xml is missing or cannot be loaded.
        m_setNamed.insert(FolderForm(GlobalFun::GetDefaultLibraryFolder(root, false)));
        // The root ends with "/" from FolderForm, so the relative name can follow directly.
        const std::string libPath = root + "appearance/LibPath.xml";
        TiXmlDocument doc;
        if (HFile::IsFileExist(libPath) && XmlLimits::LoadDocument(doc, libPath, true)) {
            const TiXmlElement* top = doc.RootElement();
            const TiXmlElement* list = top ? top->FirstChildElement("library_path_list") : nullptr;
            for (const TiXmlElement* e = list ? list->FirstChildElement("library_path") : nullptr; e;
                 e = e->NextSiblingElement("library_path"))
                AddNamed(e, "value");
        }
    }
    // 4.
    PickCandidates(false);
}
