#include "KeldoVell/src/dao/InitPluginsDao.h"

#include "utils/Singleton.h"

InitPluginsDao* InitPluginsDao::GetInstance() {
    return Singleton<InitPluginsDao>::GetInstance();
}
