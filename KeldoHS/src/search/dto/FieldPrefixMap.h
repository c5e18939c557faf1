// The field prefixes a user may type ("title:" and so on) and the index
// field each selects, filled once while the server library loads. Readers
// iterate the map without its lock after start-up.
#pragma once

#include <map>

#include "utils/core/StdString.h"

// Fills the map with its four entries when it is still empty; a second call
// changes nothing.
void InitFieldPrefixMap();
const std::map<StdString, StdString>& GetFieldPrefixMap();
