#include "utils/LaunchToken.h"

#include <fstream>

const char* const kBuiltInLaunchToken = "KELDO_VELL_START_TOKEN";

bool ReadLaunchToken(const std::string& programFolder, std::string* token) {
    std::ifstream in(programFolder + "launch_token", std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) return false;
    *token = line;
    return true;
}

std::string GetLaunchToken(const std::string& programFolder) {
    std::string token;
    return ReadLaunchToken(programFolder, &token) ? token : kBuiltInLaunchToken;
}
