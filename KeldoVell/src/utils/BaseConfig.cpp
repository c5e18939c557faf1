#include "KeldoVell/src/utils/BaseConfig.h"

#include "utils/core/Log.h"

namespace {
const char* const kBaseConfigSource = "src/utils/BaseConfig.cpp";
}  // namespace

bool WriteBaseConfig(std::string* path) {
    path->clear();
    Log::Write(Log::kInfo, kBaseConfigSource, __LINE__, "WriteBaseConfig: not kept yet");
    return false;
}

bool ReadBaseConfig(const std::string& folder) {
    Log::Write(Log::kInfo, kBaseConfigSource, __LINE__, "ReadBaseConfig [%s]: not kept yet", folder.c_str());
    return false;
}
