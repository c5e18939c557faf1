// Small helpers of the upgrade code shared with the package reader.
#pragma once

#include "utils/core/StdString.h"

class UpgradeUtils {
public:
    // Checks a version label and brings it to its long form "VxxxRxxxCxx"
    // in place: at least 8 units, "V"/"v" first and "R"/"r" fifth (both
    // upper-cased). A ninth "C"/"c" needs at least 11 units and the label is
    // cut after them; otherwise the label is cut to 8 and gets "C00". False,
    // with the text unchanged, when it is not a label.
    static bool NormalizeVersionLabel(StdString& version);
};
