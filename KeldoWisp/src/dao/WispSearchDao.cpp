#include "KeldoWisp/src/dao/WispSearchDao.h"

WispSearchDao* WispSearchDao::GetInstance() {
    static WispSearchDao dao;
    return &dao;
}
