// Two texts and a number, kept as a value: the scope lists of the search
// pages hold (library id or folder id, version or "virtualFolder", 0).
#pragma once

#include "utils/core/StdString.h"

struct StdStringPairWithInt {
    StdString first;
    StdString second;
    int nValue = 0;
};
