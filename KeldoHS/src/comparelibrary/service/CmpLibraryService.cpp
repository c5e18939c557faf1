#include "comparelibrary/service/CmpLibraryService.h"

void CmpLibraryService::StopCompare() {}
plat::Module* CmpLibraryService::GetComparePluginHandle() {
    return nullptr;
}
bool CmpLibraryService::LoadComparePlugin() {
    return false;
}
