#include "comparelibrary/service/CmpLibraryService.h"

#include <atomic>

void CmpLibraryService::StopCompare() {}
plat::Module* CmpLibraryService::GetComparePluginHandle() {
    return nullptr;
}
namespace {
std::atomic<bool> g_availableForTest{false};
}
bool CmpLibraryService::LoadComparePlugin() {
    return g_availableForTest;
}
void CmpLibraryService::SetComparePluginAvailableForTest(bool available) {
    g_availableForTest = available;
}
