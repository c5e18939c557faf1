#include "KeldoVell/src/dao/InitConfigDao.h"

#include "utils/Singleton.h"

InitConfigDao* InitConfigDao::GetInstance() {
    return Singleton<InitConfigDao>::GetInstance();
}
