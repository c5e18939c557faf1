#include "KeldoWisp/src/utils/UsageStatistics.h"

void SendFeatureStatistic(const std::string&) {}

void SendDownloadStatistic(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&, const std::string&) {}
