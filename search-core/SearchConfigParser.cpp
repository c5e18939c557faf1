#include "search-core/SearchConfigParser.h"

#include "utils/core/Log.h"

SearchConfigParser* SearchConfigParser::GetInstance() {
    static SearchConfigParser instance;
    return &instance;
}
bool SearchConfigParser::Init(const std::string& path) {
    LOG_INFO("search configuration [%s] not read: search is not available", path.c_str());
    return false;
}
