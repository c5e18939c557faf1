#include "KeldoWisp/src/dao/BasicSetDao.h"

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "utils/core/StringConvert.h"

BasicSetDao* BasicSetDao::GetInstance() {
    static BasicSetDao store;
    return &store;
}

bool BasicSetDao::Load() {
    m_record.basic.appointedFolder = SysText(GlobalResource::GetInstance()->GetDownloadDirectory());
    return true;
}

bool BasicSetDao::Save() {
    return true;
}

bool BasicSetDao::SetOtherNodeSkin(const std::string& skin) {
    if (skin.empty()) return false;
    m_record.skin = skin;
    return Save();
}

void BasicSetDao::SetLastPath(const std::string& folder) {
    m_record.basic.lastpath = folder;
    Save();
}

std::string BasicSetDao::GetDownloadDirectory() const {
    const BasicSetting& b = m_record.basic;
    if (b.appointcatalog == "true" || b.lastpath.empty())
        return b.appointedFolder.empty() ? SysText(GlobalResource::GetInstance()->GetDownloadDirectory())
                                         : b.appointedFolder;
    return b.lastpath;
}
