#include "comparelibrary/service/CmpLibraryService.h"

void CmpLibraryService::StopCompare() {}
void* CmpLibraryService::GetComparePluginHandle() {
    return nullptr;
}
