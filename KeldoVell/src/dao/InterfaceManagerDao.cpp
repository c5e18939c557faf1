#include "KeldoVell/src/dao/InterfaceManagerDao.h"

#include "utils/Singleton.h"

InterfaceManagerDao* InterfaceManagerDao::GetInstance() {
    return Singleton<InterfaceManagerDao>::GetInstance();
}
