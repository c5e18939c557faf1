// The usage events KeldoWisp reports to KeldoHS. Stand-ins: nothing is sent
// yet.
#pragma once

#include <string>

// One use of the named feature.
void SendFeatureStatistic(const std::string& feature);
// One finished download.
void SendDownloadStatistic(const std::string& fileName, const std::string& url, const std::string& size,
                           const std::string& startTime, const std::string& seconds, const std::string& state,
                           const std::string& from);
