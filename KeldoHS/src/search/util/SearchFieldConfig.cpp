#include "search/util/SearchFieldConfig.h"

#include "utils/core/Log.h"

SearchFieldConfig* SearchFieldConfig::GetInstance() {
    static SearchFieldConfig instance;
    return &instance;
}
bool SearchFieldConfig::Load(const std::string& path) {
    LOG_INFO("search selector [%s] not read: search is not available", path.c_str());
    return false;
}
