// Key=value texts handed over as copy-data (the last upgrade and push
// times of code 6). Not read yet: the map stays empty and every key reads
// empty.
#pragma once

#include <map>
#include <string>

#include "utils/core/StdString.h"

using CopyDataMap = std::map<StdString, StdString>;

void ParseCopyDataMap(const std::string& data, CopyDataMap& map);
StdString GetMapValue(const CopyDataMap& map, const std::string& key);
