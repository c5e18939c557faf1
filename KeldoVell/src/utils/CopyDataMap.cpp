/*
 * Turns the bytes of a copy-data record into text, that text into a map, and looks up values in
 * the map.
 */
#include "KeldoVell/src/utils/CopyDataMap.h"

#include <cstring>

#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

std::string GetCopyDataText(const gui::CopyDataStruct& data) {
    if (!data.lpData) return std::string();
    const char* bytes = static_cast<const char*>(data.lpData);
    // The count ends at the first zero byte or at cbData, so a record without a terminator is not
    // read past its end.
    return std::string(bytes, strnlen(bytes, data.cbData));
}

void ParseCopyDataMap(const gui::CopyDataStruct& data, CopyDataMap& map) {
    ParseKeyValueLines(GetCopyDataText(data), map);
}

// An absent key and an empty value look alike here; the overload returning bool tells them apart.
StdString GetMapValue(const CopyDataMap& map, const std::string& key) {
    return MapValueOrEmpty(map, StdString(GbkToWString(key)));
}

bool GetMapValue(const CopyDataMap& map, const StdString& key, StdString& value) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    value = it->second;
    return true;
}
