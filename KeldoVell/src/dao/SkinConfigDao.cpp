#include "KeldoVell/src/dao/SkinConfigDao.h"

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/Singleton.h"

SkinConfigDao* SkinConfigDao::GetInstance() {
    return Singleton<SkinConfigDao>::GetInstance();
}

std::string SkinConfigDao::GetCurSkinPath() const {
    return CurSkinPathOf(GlobalFun::GetInstance()->GetExeDir());
}
