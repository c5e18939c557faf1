// Properties files (message bundles, mimetype.ini): UTF-8 text, one
// "key=value" per line, both sides trimmed; empty lines, lines starting
// with "#" and lines without a "=" after their first character are
// skipped. The value may hold further "=". A byte-order mark is not
// removed (it stays part of the first key). Lines are read in pieces of at
// most 4095 bytes. A file that cannot be opened gives no entries.
#pragma once

#include <map>
#include <string>

#include "utils/core/StdString.h"

using PropertiesMap = std::map<StdString, StdString>;

// A new map; of a key given twice the first value stays.
PropertiesMap LoadProperties(const std::string& path);
// LoadProperties of a file written in GBK (key=value files the system
// writes that way): a line that is well-formed UTF-8 is read as UTF-8,
// any other as GBK.
PropertiesMap LoadPropertiesGbk(const std::string& path);
// Reads the file into map; every value read replaces the key's old value.
void MergeProperties(const std::string& path, PropertiesMap& map);
