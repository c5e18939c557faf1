// Log lines of the index worker name their source unit (kSrc of the file)
// instead of the file's path.
#pragma once

#include "utils/core/Log.h"

#define IPLOG(level, ...) Log::Write((level), kSrc, __LINE__, __VA_ARGS__)
#define IPLOGW(level, ...) Log::WriteW((level), kSrc, __LINE__, __VA_ARGS__)
