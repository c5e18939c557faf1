// The index fields and search words of search_selector.xml. Not built yet:
// the stand-in reads nothing.
#pragma once

#include <string>

class SearchFieldConfig {
public:
    static SearchFieldConfig* GetInstance();
    bool Load(const std::string& path);
};
