#include "navi/dao/OfficeConvertTaskMap.h"

OfficeConvertTaskMap* OfficeConvertTaskMap::GetInstance() {
    static OfficeConvertTaskMap instance;
    return &instance;
}
void OfficeConvertTaskMap::TerminateAll() {}
