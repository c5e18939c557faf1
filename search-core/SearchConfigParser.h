// Reads the search core's settings, search_config.xml, into
// SearchBoostConfig: a root element holding `boost` elements, each with a
// name and a value attribute.
#pragma once

#include <string>

class SearchConfigParser {
public:
    static SearchConfigParser* GetInstance();
    // Starts from the default settings, then takes every boost element of
    // the file. False, with a log line and the defaults kept, when the file
    // is missing or cannot be read.
    bool Init(const std::string& path);
};
