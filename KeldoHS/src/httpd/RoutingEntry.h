// One routing entry of the servlet maps: a path (or a prefix ending in "/"),
// the servlet class that serves it, whether its servlet changes state and
// whether it answers a package's own bytes.
#pragma once

#include "utils/core/StdString.h"

struct RoutingEntry {
    StdString m_strPath;
    StdString m_strClassName;  // empty: the path has no servlet
    StdString m_strReadOnly;   // "false": refused read-only; "mini": read-only notes page
    StdString m_strInitIndex;  // "false": refused while the index initialises
    // Requests of another site never reach a servlet that changes state
    // (files, libraries, notes, settings, plug-ins, desktop actions). Set
    // where the route is declared; a route that does not say counts as one.
    bool m_bChangesState = true;
    // The servlet answers a package's own bytes or markup (topic pages,
    // package files, navigation text): a page there is not ours, so a
    // Referer of it shows no page of ours.
    bool m_bPackageBytes = false;
};
