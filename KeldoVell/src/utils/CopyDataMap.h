// Key=value texts handed over as copy-data (the last upgrade and push
// times of code 6): narrow GBK text, read as the sender's C string, into a
// map of wide keys and values.
#pragma once

#include <map>
#include <string>

#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

using CopyDataMap = std::map<StdString, StdString>;

// The record's bytes as a narrow text: the sender's C string, so the text
// ends at a zero byte and needs none.
std::string GetCopyDataText(const gui::CopyDataStruct& data);
// The record's "key=value" lines into the map (ParseKeyValueLines).
void ParseCopyDataMap(const gui::CopyDataStruct& data, CopyDataMap& map);
// The value of the key (narrow GBK text); empty when the key is absent.
StdString GetMapValue(const CopyDataMap& map, const std::string& key);
// The value of the key into value; false, value untouched, when the key is
// absent.
bool GetMapValue(const CopyDataMap& map, const StdString& key, StdString& value);
