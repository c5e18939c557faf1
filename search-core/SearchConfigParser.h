// The search core's own settings, read from search_config.xml. Not built
// yet: the stand-in reads nothing and reports search unavailable.
#pragma once

#include <string>

class SearchConfigParser {
public:
    static SearchConfigParser* GetInstance();
    bool Init(const std::string& path);
};
