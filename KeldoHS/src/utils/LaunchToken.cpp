#include "utils/LaunchToken.h"

#include <fstream>

const char* const kBuiltInLaunchToken = "KELDO_VELL_START_TOKEN";

std::string GetLaunchToken(const std::string& programFolder) {
    std::ifstream in(programFolder + "launch_token", std::ios::binary);
    std::string line;
    if (in && std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty()) return line;
    }
    return kBuiltInLaunchToken;
}
