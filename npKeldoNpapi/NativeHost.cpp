/*
 * Answers native messages by parsing each into a JSON request, checking where it comes from and
 * carrying it out on a KeldoActive or npKeldoNpapi object. Run reads and answers one message at a
 * time; HandleMessage turns text into JSON and back, and Handle decides by the menu flag or the
 * page's origin before an object is made. RunUrl bypasses that path and passes an address's text
 * straight to ClickLanunchExe. The objects are made anew for each call, so nothing they hold
 * carries over to the next request. A refused request is answered with an "error" member.
 */
#include "npKeldoNpapi/NativeHost.h"

#include "KeldoActive/CKeldoActiveCtrl.h"
#include "npKeldoNpapi/BrowserIdentity.h"
#include "npKeldoNpapi/BrowserHandover.h"
#include "npKeldoNpapi/NativeMessage.h"
#include "npKeldoNpapi/ScriptablePluginObject.h"
#include "platform/PlatFile.h"
#include "utils/Properties.h"
#include "utils/core/StringConvert.h"

const char* const NativeHost::kHostName = kNativeHostName;

namespace {

using nlohmann::json;

json Error(const std::string& text) {
    return json{{"error", text}};
}

std::string Lower(std::string s) {
    return AsciiLower(std::move(s));
}

// "scheme://host" with an optional ":port" of digits, nothing after it.
bool SplitOrigin(const std::string& origin, std::string* scheme, std::string* host) {
    const size_t sep = origin.find("://");
    if (sep == std::string::npos) return false;
    *scheme = Lower(origin.substr(0, sep));
    std::string rest = origin.substr(sep + 3);
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        rest.erase(colon);
    }
    if (rest.empty() || rest.find_first_of("/?#@\\") != std::string::npos) return false;
    *host = Lower(rest);
    return true;
}

// supportSiteHost of the assistant's installation (appearance/support.ini
// beside its program); empty when unset.
std::string SupportSiteHost() {
    const std::string program = ReadRegistryString(kKeldoVellKey, kDownloadExePathValue);
    // A value without a slash names no folder to look in; the empty answer makes IsAllowedOrigin
    // refuse https origins.
    if (program.find('/') == std::string::npos) return std::string();
    const PropertiesMap settings = LoadProperties(plat::DirPart(program) + "/appearance/support.ini");
    auto it = settings.find(StdString(u"supportSiteHost"));
    return it == settings.end() ? std::string() : Lower(SysText(it->second));
}

// A text argument: missing or null counts as empty; false for another kind.
bool TextArg(const json& args, size_t index, StdString* text) {
    if (index >= args.size() || args[index].is_null()) {
        *text = StdString();
        return true;
    }
    if (!args[index].is_string()) return false;
    *text = Utf8ToStdString(args[index].get_ref<const std::string&>());
    return true;
}

json TextResult(const StdString& text) {
    return json{{"result", WideToUtf8(text)}};
}

// The method name is settled before its arguments are looked at, so an unknown name gets its own
// error. Surplus arguments are ignored.
json CallKeldoActive(const std::string& method, const json& args) {
    CKeldoActiveCtrl ctrl;
    StdString a, b;
    if (method == "OnKeldoWispSetShowForBrowser") {
        ctrl.OnKeldoWispSetShowForBrowser();
        // A call without a value still answers with "result", here null, because an "error" would
        // reject the page's promise.
        return json{{"result", nullptr}};
    }
    if (method == "GetVersion") return TextResult(ctrl.GetVersion());
    if (method == "ConcatString") {
        if (!TextArg(args, 0, &a) || !TextArg(args, 1, &b)) return Error("an argument is not a text");
        return TextResult(ctrl.ConcatString(a, b));
    }
    if (method != "LaunchDownLoadExe" && method != "ClickLanunchExe" && method != "ClickLanunchExeForBatch")
        return Error("KeldoActive has no method " + method);
    if (!TextArg(args, 0, &a)) return Error("the argument is not a text");
    if (method == "LaunchDownLoadExe") return TextResult(ctrl.LaunchDownLoadExe(a));
    if (method == "ClickLanunchExe") return TextResult(ctrl.ClickLanunchExe(a));
    return TextResult(ctrl.ClickLanunchExeForBatch(a));
}

// An empty method name calls the object itself. A launch that fails is still an answer, {"result":
// false}; only an unknown name becomes an error.
json CallNpapi(const std::string& method, const json& args) {
    ScriptablePluginObject object;
    json result;
    if (method.empty()) {
        object.InvokeDefault(args, &result);
        return json{{"result", result}};
    }
    if (!object.HasMethod(method) || !object.Invoke(method, args, &result))
        return Error("npKeldoNpapi has no method " + method);
    return json{{"result", result}};
}

// A missing member or one of another type reads as empty, so a request without a text origin fails
// IsAllowedOrigin.
std::string Field(const json& request, const char* name) {
    auto it = request.find(name);
    return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// %XX decoded; other bytes as they are.
std::string PercentDecode(const std::string& s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must lie inside the text: "%41" at the very end becomes "A" (4 * 16 + 1
        // = 65), while "%4" or "%zz" is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// Hosts are compared whole and in lower case, so a longer name that merely ends in the support
// host does not match. Plain http passes for the two local names alone, https for the support host
// alone.
bool NativeHost::IsAllowedOrigin(const std::string& origin) {
    std::string scheme, host;
    if (!SplitOrigin(origin, &scheme, &host)) return false;
    if (scheme == "http" && (host == "127.0.0.1" || host == "localhost")) return true;
    if (scheme != "https") return false;
    const std::string support = SupportSiteHost();
    return !support.empty() && host == support;
}

json NativeHost::Handle(const json& request) {
    const std::string object = Field(request, "object");
    const std::string method = Field(request, "method");
    // The contains test comes first because operator[] on a const JSON object must not be given a
    // missing key. Arguments of another kind count as an empty list.
    const json args = request.contains("args") && request["args"].is_array() ? request["args"] : json::array();
    const auto menu = request.find("menu");
    // Only the JSON value true counts; the text "true" or the number 1 goes on to the origin
    // check.
    if (menu != request.end() && *menu == true) {
        // The extension's own entry, a user's choice on any page: one
        // request, nothing else.
        if (object != "npKeldoNpapi" || method != "ClickLanunchExe") return Error("not a menu request");
        return CallNpapi(method, args);
    }
    if (!IsAllowedOrigin(Field(request, "origin"))) return Error("this page may not hand requests over");
    if (object == "KeldoActive") return CallKeldoActive(method, args);
    if (object == "npKeldoNpapi") return CallNpapi(method, args);
    return Error("no object " + object);
}

std::string NativeHost::HandleMessage(const std::string& message) {
    // With exceptions switched off, malformed text gives a discarded value, which the next test
    // catches.
    json request = json::parse(message, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return Error("the message is not a JSON object").dump();
    // Texts that are not UTF-8 come out replaced, never as a failure.
    return Handle(request).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Status 0 means the input ended between messages. After a length over the bound, the unread body
// still lies in the stream where the next header would be looked for, so the exchange has to end.
int NativeHost::Run(int inputFd, int outputFd) {
    for (;;) {
        std::string message;
        switch (ReadNativeMessage(inputFd, &message)) {
            case NativeRead::kEnd:
                return 0;
            case NativeRead::kTooLarge:
                WriteNativeMessage(outputFd, Error("the message is too large").dump());
                return 1;
            case NativeRead::kCut:
                WriteNativeMessage(outputFd, Error("the message is cut short").dump());
                return 1;
            case NativeRead::kMessage:
                if (!WriteNativeMessage(outputFd, HandleMessage(message))) return 1;
                break;
        }
    }
}

int NativeHost::RunUrl(const std::string& url) {
    static const std::string kScheme = "keldowisp:";
    if (url.size() < kScheme.size() || Lower(url.substr(0, kScheme.size())) != kScheme) return 2;
    std::string path = url.substr(kScheme.size());
    if (path.compare(0, 2, "//") == 0) path.erase(0, 2);
    path = path.substr(0, path.find_first_of("?#"));
    json result;
    ScriptablePluginObject object;
    object.Invoke("ClickLanunchExe", json::array({PercentDecode(path)}), &result);
    return result == true ? 0 : 1;
}
