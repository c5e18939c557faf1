// One routing entry of the servlet maps: a path (or a prefix ending in "/")
// and the servlet class that serves it.
#pragma once

#include "utils/core/StdString.h"

struct RoutingEntry {
    StdString m_strPath;
    StdString m_strClassName;  // empty: the path has no servlet
    StdString m_strReadOnly;   // "false": refused read-only; "mini": read-only notes page
    StdString m_strInitIndex;  // "false": refused while the index initialises
};
