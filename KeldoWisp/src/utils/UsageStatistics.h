// The usage reports KeldoWisp sends to KeldoHS ("/postMessage.cgi"): a
// feature event per named action and a download report per finished
// download. Fire and forget: the reply is dropped, a report that cannot be
// sent (no address yet, no server) is lost, and both always return true.
// Each call opens its own connection on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "KeldoWisp/src/utils/HsServerAddress.h"

// The sender every report of the assistant names.
constexpr const char* kWispStatisticSender = "KeldoWisp";

// One use of the named feature (a fixed word of letters and underscores).
bool SendFeatureStatistic(const std::string& feature, const std::string& from = kWispStatisticSender,
                          const HsServerAddress& address = *HsServerAddress::GetInstance());
// One finished download; the file name and the URL go escaped twice, the
// other values as given.
bool SendDownloadStatistic(const std::string& fileName, const std::string& url, const std::string& size,
                           const std::string& startTime, const std::string& seconds, const std::string& state,
                           const std::string& from = kWispStatisticSender,
                           const HsServerAddress& address = *HsServerAddress::GetInstance());
// The path of a download report (the request SendDownloadStatistic makes).
std::string DownloadStatisticPath(const std::string& fileName, const std::string& url, const std::string& size,
                                  const std::string& startTime, const std::string& seconds, const std::string& state,
                                  const std::string& from);
// The download time a report carries: whole seconds, at least 1.
std::string DownloadSecondsText(uint64_t milliseconds);
