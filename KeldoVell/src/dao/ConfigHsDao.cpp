#include "KeldoVell/src/dao/ConfigHsDao.h"

#include "utils/Singleton.h"

ConfigHsDao* ConfigHsDao::GetInstance() {
    return Singleton<ConfigHsDao>::GetInstance();
}
