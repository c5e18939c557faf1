// The checks a request passes before any servlet or file answers it. The
// server answers only on 127.0.0.1, but a web page of any site can make the
// browser send requests to it: a foreign Host header (DNS rebinding) and,
// on paths that change state, requests that do not show they come from
// the server's own pages are refused.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class HttpServletRequest;

class RequestGuard {
public:
    // A request without a Host header is the system's own (browsers always
    // send one). Otherwise the host must be 127.0.0.1, localhost or the
    // configured host (any case), with the server's port; a missing port
    // stands for 80.
    static bool IsAllowedHost(const StdString& host, const std::string& configuredHost, int serverPort);
    // Sent on behalf of another site: "Sec-Fetch-Site: cross-site", or an
    // Origin that is not one of this server's own ("null" included).
    static bool IsCrossSite(const HttpServletRequest& request, const std::string& configuredHost, int serverPort);
    // Origin or Sec-Fetch-Site more than once: which one a check reads
    // would decide it, so a state-changing request with either is refused.
    static bool HasRepeatedSiteHeader(const HttpServletRequest& request);
    // Paths whose servlets change state: the mark of the route that serves
    // the path, declared with the route (servlet.ini's "changesstate", or the
    // routing entry a plug-in registers), where leaving it out counts as
    // changing state. A path no servlet serves changes nothing.
    static bool IsStateChangingPath(const StdString& path);
    // Paths only programs call (the download pages, the refresher's
    // registration and the shell's cloud backup and restore): no page of any site, this server's own included, may
    // reach them, so a request carrying Host, Origin or Sec-Fetch-Site
    // (which browsers send) is refused.
    static bool IsProgramOnlyPath(const StdString& path);
    // A program-only path, or a method of a shared path that only programs
    // send: the download assistant's reports to /upgradeLib.cgi (a page
    // must not make the server copy a file it names).
    static bool IsProgramOnlyRequest(const HttpServletRequest& request);
    // The path of a Referer of this server's host and port (up to its query
    // or fragment; "" for the bare origin) into path; false for a Referer of
    // any other address, or none.
    static bool GetOwnRefererPath(const HttpServletRequest& request, const std::string& configuredHost,
                                  int serverPort, StdString& path);
    // Made on behalf of a page the server did not write, which no
    // state-changing request may come from. A Referer of this server's host
    // and port decides: it shows our page unless its path is that of a
    // route marked as answering a package's own bytes ("/pages/" and the
    // others: a package page shares our origin) or the bare origin (empty
    // or "/", where no page of ours lives), which is all a package page's
    // element leaves of the page's address with referrerpolicy="origin"
    // (and all Chromium sends of an address longer than 4096 characters).
    // Without that Referer: a request of a browser with Sec-Fetch-Site
    // (other than "none", what the user opened, typed or had a program
    // open), or one of a browser without it (a Host header) and without an
    // Origin of ours. The system's programs send no Host: without one only
    // a Referer of ours that shows no page of ours makes a request foreign.
    static bool IsForeign(const HttpServletRequest& request, const std::string& configuredHost, int serverPort);
    // 0 when the request may be served, else the status of the refusal
    // (403); each refusal is logged.
    static int Check(const HttpServletRequest& request, const std::string& configuredHost, int serverPort);
};
