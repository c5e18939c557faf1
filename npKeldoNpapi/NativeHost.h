// The host program's side of the browser extension: it carries out the
// page calls that the extension's background hands it, one native message
// each, on the KeldoActive and npKeldoNpapi objects.
//
// A request: {"object": "KeldoActive" | "npKeldoNpapi", "method": NAME
// ("" calls npKeldoNpapi itself), "args": [...], "origin": the calling
// page's origin as the browser names it} or, from the extension's own
// context-menu entry, {"menu": true, "object": "npKeldoNpapi", "method":
// "ClickLanunchExe", "args": [TEXT]}. The answer: {"result": VALUE} or
// {"error": TEXT}, which rejects the page's promise.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

class NativeHost {
public:
    // The name the browsers know the host by (BrowserIdentity.h).
    static const char* const kHostName;

    // Answers the messages of input on output until the input ends; a
    // message over the bound or cut short gets an error answer and ends the
    // exchange. The exit status.
    int Run(int inputFd, int outputFd);
    // The answer to one message.
    std::string HandleMessage(const std::string& message);

    // Pages that may hand requests over: the local server's
    // (http://127.0.0.1 and http://localhost, any port) and the support
    // site's (https://<supportSiteHost of the assistant's installation>).
    static bool IsAllowedOrigin(const std::string& origin);

    // The extension-less route of a keldowisp: address: its percent-decoded
    // path is one request for npKeldoNpapi's ClickLanunchExe. 0 when the
    // request was handed over.
    static int RunUrl(const std::string& url);

private:
    nlohmann::json Handle(const nlohmann::json& request);
};
