#include "KeldoVell/src/utils/DesktopPosition.h"

#include "utils/Singleton.h"

DesktopPosition* DesktopPosition::GetInstance() {
    return Singleton<DesktopPosition>::GetInstance();
}

bool DesktopPosition::Load(const std::string& path) {
    m_strPath = path;
    return false;
}
