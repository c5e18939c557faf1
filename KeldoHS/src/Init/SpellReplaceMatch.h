// One place in a searched text where a key of the spell check's
// replacement table occurs.
#pragma once

#include <cstdint>

#include "utils/core/StdString.h"

struct SpellReplaceMatch {
    int32_t m_nPosition = 0;
    int32_t m_nLength = 0;
    StdString m_strReplacement;
};

// By position, then length, then replacement: a set runs from the start of
// the text, the shorter match first at one position.
inline bool operator<(const SpellReplaceMatch& a, const SpellReplaceMatch& b) {
    if (a.m_nPosition != b.m_nPosition) return a.m_nPosition < b.m_nPosition;
    if (a.m_nLength != b.m_nLength) return a.m_nLength < b.m_nLength;
    return a.m_strReplacement < b.m_strReplacement;
}
