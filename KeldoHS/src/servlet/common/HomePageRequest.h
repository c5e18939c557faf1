// What both home pages do around the page itself: the minimum answer time
// of "desktime", and the rule that a GET of another site, or of a page the
// server did not write, stores nothing (the page switch of "jumpto", the
// tips switch of "display", the restore flags' reset). Such a request
// still gets its page; the refusal is logged.
#pragma once

#include "utils/DeskTime.h"
#include "utils/core/StdString.h"

class HttpServletRequest;

class HomePageRequest {
public:
    // True when the request may store what it asks for: not cross-site
    // (RequestGuard::IsCrossSite) and not foreign (RequestGuard::IsForeign).
    // Otherwise logs that `what` was not stored and returns false.
    static bool MayStore(const HttpServletRequest& request, const char16_t* what);
    // "jumpto" equal to value: Config::SetIsNewPage(newPage) (saved in
    // config.xml) when MayStore; true when the switch was made.
    static bool ApplyJumpTo(const HttpServletRequest& request, const char16_t* value, bool newPage);
    // Sleeps until the "desktime" milliseconds since start have passed
    // (DeskTime: at most DeskTime::kMaxDeskTimeMs; none for a text that is
    // no positive number or a time already spent).
    static void WaitDeskTime(DeskTime::Clock::time_point start, const HttpServletRequest& request);
};
