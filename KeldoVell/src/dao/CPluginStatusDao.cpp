#include "KeldoVell/src/dao/CPluginStatusDao.h"

#include "utils/Singleton.h"

CPluginStatusDao* CPluginStatusDao::GetInstance() {
    return Singleton<CPluginStatusDao>::GetInstance();
}
