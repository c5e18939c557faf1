// The system configuration as the shell holds it. Every switch is "1"
// until the configuration store reads its file.
#pragma once

#include "utils/core/StdString.h"

struct ConfigHsDto {
    StdString autoStartDesktop = u"1";
    StdString openHomePage = u"1";
    StdString createLink = u"1";
    StdString createQuickLaunch = u"1";
    StdString openMessageTip = u"1";
    StdString pushAd = u"1";
    StdString autoUpgrade = u"1";
};
