/*
 * Decides whether a request may be served by comparing its Host, Origin, Referer and
 * Sec-Fetch-Site headers with the server's own address. Check runs the tests in order and stops at
 * the first refusal: the host for every request, then paths meant for programs, and only for
 * state-changing paths the tests on where the request came from. Host, origin and referer all go
 * through IsOwnHostPort, so they are held to the same names and port. Which routes change state or
 * answer package bytes is asked of Config.
 */
#include "httpd/RequestGuard.h"

#include <initializer_list>

#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kRequestGuardSource = "src/httpd/RequestGuard";

// "host[:port]" with a port of digits only; false when it is not of that form.
bool SplitHostPort(const StdString& text, StdString& host, int& port) {
    // The last colon splits host and port: "localhost:8080" gives "localhost" and 8080, while a
    // bracketed "[::1]" is refused because "1]" is not all digits.
    int colon = text.ReverseFind(u':');
    if (colon < 0) {
        host = text;
        port = 80;
        return !host.IsEmpty();
    }
    host = text.SubString(0, colon);
    StdString digits = text.SubString(colon + 1);
    // At most five digits keep the number below within 99999, so it cannot overflow an int.
    if (host.IsEmpty() || digits.IsEmpty() || digits.Length() > 5) return false;
    port = 0;
    for (char16_t c : digits.Str()) {
        if (c < u'0' || c > u'9') return false;
        port = port * 10 + (c - u'0');
    }
    return true;
}

bool IsOwnHostPort(const StdString& text, const std::string& configuredHost, int serverPort) {
    StdString host;
    int port = 0;
    if (!SplitHostPort(text, host, port) || port != serverPort) return false;
    // Names are compared as text and not resolved, so another name for this machine passes only if
    // it is the configured host.
    return host.EqualsIgnoreCase(StdString(u"127.0.0.1")) || host.EqualsIgnoreCase(StdString(u"localhost")) ||
           (!configuredHost.empty() && host.EqualsIgnoreCase(SysToWide(configuredHost)));
}

// "http://" and one of this server's own host and port, nothing after them.
bool IsOwnOrigin(const StdString& origin, const std::string& configuredHost, int serverPort) {
    StdString scheme(u"http://");
    if (!origin.StartsWithIgnoreCase(scheme)) return false;
    StdString hostPort = origin.SubString(scheme.Length());
    // An origin carries no path, so even a trailing slash makes it fail.
    return hostPort.Find(u'/') < 0 && IsOwnHostPort(hostPort, configuredHost, serverPort);
}

// Whether a page at this path of our origin is one of ours. Neither the
// bare origin ("" or "/", where no page of ours lives and where an element's
// referrerpolicy="origin" cuts any page's address) nor a route that answers
// a package's own bytes ("/pages/" among them) is.
bool IsOwnPagePath(const StdString& path) {
    return path.Length() > 1 && !Config::GetInstance()->ServesPackageBytes(path);
}
}  // namespace

bool RequestGuard::IsAllowedHost(const StdString& host, const std::string& configuredHost, int serverPort) {
    if (host.IsEmpty()) return true;
    return IsOwnHostPort(host, configuredHost, serverPort);
}

bool RequestGuard::IsCrossSite(const HttpServletRequest& request, const std::string& configuredHost, int serverPort) {
    StdString site = request.GetHeader(u"Sec-Fetch-Site");
    // Only "cross-site" is refused by this header; "same-site", which a page on another port of
    // this machine can yield, is left to IsForeign.
    if (site.EqualsIgnoreCase(StdString(u"cross-site"))) return true;
    StdString origin = request.GetHeader(u"Origin");
    // A missing Origin is no sign of another site, as browsers leave it out of many same-origin
    // GET requests.
    return !origin.IsEmpty() && !IsOwnOrigin(origin, configuredHost, serverPort);
}

bool RequestGuard::HasRepeatedSiteHeader(const HttpServletRequest& request) {
    return request.IsHeaderRepeated(StdString(u"Origin")) || request.IsHeaderRepeated(StdString(u"Sec-Fetch-Site"));
}

bool RequestGuard::GetOwnRefererPath(const HttpServletRequest& request, const std::string& configuredHost,
                                     int serverPort, StdString& path) {
    const StdString referer = request.GetReferer();
    const StdString scheme(u"http://");
    if (!referer.StartsWithIgnoreCase(scheme)) return false;
    const StdString rest = referer.SubString(scheme.Length());
    // The host and port end at the first of these, the path at the next
    // query or fragment.
    auto endOf = [&](std::initializer_list<char16_t> marks, int from) {
        int end = rest.Length();
        for (char16_t c : marks) {
            int at = rest.Find(c, from);
            if (at >= 0 && at < end) end = at;
        }
        return end;
    };
    // With "localhost:8080/a.cgi?x=1" as the rest, hostEnd is 14 and the query mark stands at 20,
    // so path becomes the 6 characters "/a.cgi". Without a mark the end is the text's length, so a
    // bare host gives an empty path.
    const int hostEnd = endOf({u'/', u'?', u'#'}, 0);
    if (!IsOwnHostPort(rest.SubString(0, hostEnd), configuredHost, serverPort)) return false;
    path = rest.SubString(hostEnd, endOf({u'?', u'#'}, hostEnd) - hostEnd);
    return true;
}

bool RequestGuard::IsForeign(const HttpServletRequest& request, const std::string& configuredHost, int serverPort) {
    StdString refererPath;
    // A Referer of our address settles the answer either way; Sec-Fetch-Site and Origin are then
    // not looked at.
    if (GetOwnRefererPath(request, configuredHost, serverPort, refererPath)) return !IsOwnPagePath(refererPath);
    StdString site = request.GetHeader(u"Sec-Fetch-Site");
    // Without a Referer of ours even "same-origin" counts as foreign, since a package page shares
    // our origin and sends the same value.
    if (!site.IsEmpty()) return !site.EqualsIgnoreCase(StdString(u"none"));
    // A browser without Fetch Metadata sends no Referer for an element that
    // asks for none, from any site: only our Origin still shows our page.
    if (request.GetHost().IsEmpty()) return false;
    // A missing Origin counts as foreign too, because an empty text does not begin with the
    // scheme.
    return !IsOwnOrigin(request.GetHeader(u"Origin"), configuredHost, serverPort);
}

bool RequestGuard::IsStateChangingPath(const StdString& path) {
    return Config::GetInstance()->ChangesState(path);
}

bool RequestGuard::IsProgramOnlyPath(const StdString& path) {
    static const StdString kPaths[] = {
        u"/downloadfile.cgi", u"/gettaskprogress.cgi", u"/pausetask.cgi",   u"/restarttask.cgi",
        u"/deletetask.cgi",   u"/getalltask.cgi",      u"/getresource.cgi", u"/refreshcgi24h.cgi",
        u"/newIcloudActionServlet.cgi",
    };
    // The whole path must match, in any letter case; a longer path that only begins with one of
    // these does not.
    for (const StdString& p : kPaths)
        if (path.EqualsIgnoreCase(p)) return true;
    return false;
}

bool RequestGuard::IsProgramOnlyRequest(const HttpServletRequest& request) {
    const StdString path = request.GetPath();
    if (IsProgramOnlyPath(path)) return true;
    static const StdString kUpgradePath(u"/upgradeLib.cgi");
    // The method parameter matters on this path alone, and its other values stay open to pages.
    if (!path.EqualsIgnoreCase(kUpgradePath)) return false;
    const StdString method = request.GetParameter(u"method");
    return method == u"KELDOWISP_TASK_DL" || method == u"KELDOWISP_TASK_DL_NONKPG" ||
           method == u"KELDOWISP_TASK_CHANGESTATUS";
}

int RequestGuard::Check(const HttpServletRequest& request, const std::string& configuredHost, int serverPort) {
    StdString host = request.GetHost();
    if (!IsAllowedHost(host, configuredHost, serverPort)) {
        Log::WriteW(Log::kWarning, kRequestGuardSource, __LINE__, u"request for foreign host [%s] refused: [%s]", host.CStr(),
                    request.GetPath().CStr());
        return 403;
    }
    // Even an allowed Host is refused here: only a request with none of the three headers gets
    // through to a program-only path.
    if (IsProgramOnlyRequest(request) && (!host.IsEmpty() || !request.GetHeader(u"Origin").IsEmpty() ||
                                          !request.GetHeader(u"Sec-Fetch-Site").IsEmpty())) {
        Log::WriteW(Log::kWarning, kRequestGuardSource, __LINE__, u"request of a browser refused on a program path: [%s]",
                    request.GetPath().CStr());
        return 403;
    }
    // The other checks are those of paths that change the state.
    if (!IsStateChangingPath(request.GetPath())) return 0;
    if (HasRepeatedSiteHeader(request)) {
        Log::WriteW(Log::kWarning, kRequestGuardSource, __LINE__, u"request with a repeated Origin or Sec-Fetch-Site refused: [%s]",
                    request.GetPath().CStr());
        return 403;
    }
    // Needed although IsForeign follows: a request with a Referer of one of our pages but
    // "Sec-Fetch-Site: cross-site" or another site's Origin would pass IsForeign.
    if (IsCrossSite(request, configuredHost, serverPort)) {
        Log::WriteW(Log::kWarning, kRequestGuardSource, __LINE__, u"request of another site refused: [%s] origin [%s]",
                    request.GetPath().CStr(), request.GetHeader(u"Origin").CStr());
        return 403;
    }
    if (IsForeign(request, configuredHost, serverPort)) {
        Log::WriteW(Log::kWarning, kRequestGuardSource, __LINE__,
                    u"request of a page not ours refused: [%s] referer [%s] origin [%s]", request.GetPath().CStr(),
                    request.GetReferer().CStr(), request.GetHeader(u"Origin").CStr());
        return 403;
    }
    return 0;
}
