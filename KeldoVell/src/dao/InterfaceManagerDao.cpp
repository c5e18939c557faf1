/*
 * Keeps three folder settings in a record built on first use, and turns interface messages into
 * list entries. The first GetPathConfig call reads each folder through ReadFolder, fills the
 * record, then runs the setters and savers, which fetch that same record again. Later changes take
 * two steps: a setter alters only the record, and the matching save puts it in the registry.
 * AddOneInterface uses none of this state and works only on the list it is given.
 */
#include "KeldoVell/src/dao/InterfaceManagerDao.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoVell/src/utils/ShellHelpers.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/RegUtils.h"
#include "utils/RegeditUtils.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kInterfaceSource[] = "src/dao/InterfaceManagerDao.cpp";
const char16_t* const kShellKey = u"SOFTWARE\\Keldo\\KeldoVell\\";
}  // namespace

InterfaceManagerDao* InterfaceManagerDao::GetInstance() {
    return Singleton<InterfaceManagerDao>::GetInstance(plat::RegistryStore::Default());
}

InterfaceManagerDao::InterfaceManagerDao(plat::RegistryStore& registry) : m_registry(registry) {}

PathConfig& InterfaceManagerDao::GetPathConfig() {
    if (m_pPathConfig) return *m_pPathConfig;
    // The member must be set before the setters and savers below run: each calls GetPathConfig
    // again, and with a null pointer that would recurse without end.
    m_pPathConfig = std::make_unique<PathConfig>();
    PathConfig& config = *m_pPathConfig;
    // All three pairs are filled before the first setter runs, because SetFolder compares all of
    // them and a half-filled pair could raise the changed flag.
    config.m_strDownloadPathAtStart = GetDownloadPath();
    config.m_strDownloadPath = HFileEx::NormalizeDirPath(config.m_strDownloadPathAtStart);
    config.m_strInstallPathAtStart = GetInstallPath();
    config.m_strInstallPath = HFileEx::NormalizeDirPath(config.m_strInstallPathAtStart);
    config.m_strNonKpgDocPathAtStart = GetNonKpgDocPath();
    config.m_strNonKpgDocPath = HFileEx::NormalizeDirPath(config.m_strNonKpgDocPathAtStart);
    // The folders in use, written back: an older version's downloadpath
    // and a default become values of their own.
    SetDownloadPath(config.m_strDownloadPathAtStart);
    SaveDownloadPath();
    SetInstallPath(config.m_strInstallPathAtStart);
    SaveInstallPath();
    SetNonKpgDocPath(config.m_strNonKpgDocPathAtStart);
    SaveNonKpgDocPath();
    return config;
}

std::string InterfaceManagerDao::ReadFolder(const char16_t* value, const char16_t* olderValue,
                                            const char* defaultTail) const {
    std::string folder = SysText(ReadRegString(m_registry, plat::RegRoot::kCurrentUser, kShellKey, value));
    if (folder.empty() && olderValue)
        folder = SysText(ReadRegString(m_registry, plat::RegRoot::kCurrentUser, kShellKey, olderValue));
    StrTrim(folder);
    if (!folder.empty() && folder[0] == '/') {
        HFile::CreateDirs(folder);
        // Existence after CreateDirs decides, so a stored folder that cannot be made falls through
        // to the default instead of being returned.
        if (HFile::IsDirExist(folder)) return folder;
    }
    // The tail is joined without a separator: a drive of /mnt/a/ gives /mnt/a/KeldoDownload/ for
    // the download folder.
    return HFileEx::NormalizeDirPath(HFileEx::GetLargestFreeDrive() + defaultTail);
}

std::string InterfaceManagerDao::GetDownloadPath() const {
    return ReadFolder(u"download", u"downloadpath", "KeldoDownload/");
}

std::string InterfaceManagerDao::GetInstallPath() const {
    return ReadFolder(u"installpath", nullptr, "KeldoInstall/");
}

std::string InterfaceManagerDao::GetNonKpgDocPath() const {
    return ReadFolder(u"nonkpgdocpath", nullptr, "KeldoDownload/NonKpgDoc/");
}

void InterfaceManagerDao::SetFolder(std::string PathConfig::*field, const std::string& folder) {
    PathConfig& config = GetPathConfig();
    config.*field = HFileEx::NormalizeDirPath(folder);
    // All three pairs are checked whichever field was set. The flag is only raised here: a folder
    // changed and then set back to its start leaves it true.
    if (!PathsEqual(config.m_strDownloadPathAtStart, config.m_strDownloadPath) ||
        !PathsEqual(config.m_strInstallPathAtStart, config.m_strInstallPath) ||
        !PathsEqual(config.m_strNonKpgDocPathAtStart, config.m_strNonKpgDocPath))
        config.m_bChanged = true;
}

void InterfaceManagerDao::SetDownloadPath(const std::string& folder) {
    SetFolder(&PathConfig::m_strDownloadPath, folder);
}

void InterfaceManagerDao::SetInstallPath(const std::string& folder) {
    SetFolder(&PathConfig::m_strInstallPath, folder);
}

void InterfaceManagerDao::SetNonKpgDocPath(const std::string& folder) {
    SetFolder(&PathConfig::m_strNonKpgDocPath, folder);
}

void InterfaceManagerDao::SaveFolder(const char16_t* value, const std::string& folder) {
    RegeditUtils::SetRegValue(kShellKey, value, SysToWide(folder), m_registry);
}

void InterfaceManagerDao::SaveDownloadPath() {
    SaveFolder(u"download", GetPathConfig().m_strDownloadPath);
}

void InterfaceManagerDao::SaveInstallPath() {
    SaveFolder(u"installpath", GetPathConfig().m_strInstallPath);
}

void InterfaceManagerDao::SaveNonKpgDocPath() {
    SaveFolder(u"nonkpgdocpath", GetPathConfig().m_strNonKpgDocPath);
}

void InterfaceManagerDao::AddOneInterface(std::vector<InterfaceInfo>& list, const std::string& xml) {
    TiXmlDocument doc;
    const TiXmlElement* root =
        XmlLimits::ParseDocument(doc, xml, true, "interface message") ? doc.RootElement() : nullptr;
    if (!root) {
        Log::Write(Log::kError, kInterfaceSource, __LINE__,
                   "[InterfaceManagerDao::AddOneInterface]:XmlMessage not find root element!");
        return;
    }
    // Declared outside the loop so that it carries over: type 5 with url a, then url b without a
    // type, gives {5, a} and {5, b}. Until a type is met it is 0, which atoi also gives for text
    // that is no number.
    int type = 0;
    for (const TiXmlElement* e = root->FirstChildElement("interface"); e; e = e->NextSiblingElement("interface")) {
        // Read before the url check, so an element skipped for its missing url still passes its
        // type on to the next ones.
        if (const char* t = e->Attribute("type")) type = atoi(t);
        const char* url = e->Attribute("url");
        if (!url) {
            Log::Write(Log::kError, kInterfaceSource, __LINE__,
                       "[InterfaceManagerDao::AddOneInterface]: XmlMessage find a node wich does not have a url attribute!");
            continue;
        }
        list.push_back({type, url});
    }
}
