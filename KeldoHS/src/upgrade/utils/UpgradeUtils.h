// Small helpers of the upgrade code shared with the package reader and the
// library registry.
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

    // Compares two product versions, both "VxxxRxxx[Cxx]" labels (as
    // NormalizeVersionLabel reads them) or else both "RxxxCxxLxxxxx" labels
    // (13 units or more, R, C and L in either case first, fifth and eighth).
    // 20 when equal; otherwise, for the first number that differs (compared
    // as text, unit by unit), 10/30 (V), 11/31 (R), 12/32 (C) for the first
    // form and 11/31 (R), 12/32 (C), 13/33 (L, units 12-13) for the second,
    // the lower code when a's number is the lesser. 4 when the two are not
    // both of one form.
    static int ProductVersionCompare(const StdString& a, const StdString& b);

    // Compares two library versions, each a draft label ("Draft " and one
    // of A-Z) or a numbered label (two units or more, the first two from
    // "01" to "99"): 14, 20 or 34 as p is less than, equal to or greater
    // than q, unit by unit, when both are of one kind; a draft label is below
    // a numbered one. 6 when either is neither.
    static int LibVersionCompare(const StdString& p, const StdString& q);

    // The length of the longest common substring of the two texts, ASCII
    // letters compared without regard to case and every other unit exactly;
    // start receives where it begins in second (0 when nothing is common).
    // -1 when either text is missing. Of equal texts found more than once in
    // second, the first is reported; of different texts of one length, the
    // one that begins first in first.
    static int GetLongestCommonSubstring(const StdString* first, const StdString* second, int& start);
};
