// Log lines of the index worker name their source unit instead of the
// file's path: each source file names its unit with
//     #undef IPLOG_UNIT
//     #define IPLOG_UNIT "dao/Unit"
// (undefined first: in a unity batch the unit of the file before it is
// still defined).
#pragma once

#include "utils/core/Log.h"

#define IPLOG(level, ...) Log::Write((level), IPLOG_UNIT, __LINE__, __VA_ARGS__)
#define IPLOGW(level, ...) Log::WriteW((level), IPLOG_UNIT, __LINE__, __VA_ARGS__)
