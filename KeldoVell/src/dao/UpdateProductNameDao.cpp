#include "KeldoVell/src/dao/UpdateProductNameDao.h"

#include "utils/core/Log.h"

bool UpdateProductNameDao::Update() {
    Log::Write(Log::kInfo, "src/dao/UpdateProductNameDao.cpp", __LINE__, "UpdateProductNameDao::Update: not available");
    return false;
}
