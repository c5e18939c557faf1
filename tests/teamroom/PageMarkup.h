// Readers of the group-space pages' markup for the tests, in process and
// over the real server: parts and counts of a text, request values
// percent-encoded, the attributes of a fragment and the string argument of
// a handler, decoded as a browser decodes them.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/HtmlTags.h"
#include "support/TextHas.h"
#include "utils/core/StringConvert.h"

namespace teamroom_test {

// What the servlets' replies put between their parts.
inline const std::string kSeparator = "========\t\t\t=========";

inline std::string U8(const StdString& text) {
    return WideToUtf8(text);
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// Every byte but letters and digits as %XX (a request parameter's value).
inline std::string Encoded(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "%XX" escapes decoded, as a browser decodes a script address ("+" stays).
inline std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Character references as a browser reads them in an attribute value.
inline std::string DecodeEntities(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t end = text.find(';', i);
        if (end == std::string::npos) {
            out += text[i++];
            continue;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        static const std::map<std::string, std::string> named = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                 {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
        auto it = named.find(name);
        if (it != named.end()) {
            out += it->second;
        } else if (name.size() > 1 && name[0] == '#') {
            unsigned long cp = name[1] == 'x' || name[1] == 'X' ? strtoul(name.c_str() + 2, nullptr, 16)
                                                                : strtoul(name.c_str() + 1, nullptr, 10);
            out += WideToUtf8(StdString(std::u16string(1, static_cast<char16_t>(cp))));
        } else {
            out += text.substr(i, end - i + 1);
        }
        i = end + 1;
    }
    return out;
}

// Every attribute (name, value as the browser reads it) of the fragment.
inline std::vector<std::pair<std::string, std::string>> Attributes(const std::string& html) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const HtmlTag& tag : HtmlTags(html))
        for (const auto& a : tag.attrs) all.emplace_back(a.first, DecodeEntities(a.second));
    return all;
}

// A script string literal's content from in[i] (after its opening quote)
// decoded into out, i past its closing quote; false when the text leaves
// the literal before it (a raw line break ends it with an error; quotes
// and the other characters the escaper escapes stand only escaped).
inline bool DecodeLiteral(const std::u16string& in, size_t& i, std::u16string& out) {
    while (i < in.size()) {
        const char16_t c = in[i++];
        if (c == u'\'') return true;
        if (c == u'\n' || c == u'\r' || c == u'"' || c == u'<' || c == 0x2028 || c == 0x2029) return false;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i >= in.size()) return false;
        const char16_t e = in[i++];
        switch (e) {
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u':
            case u'x': {
                const size_t digits = e == u'u' ? 4 : 2;
                if (i + digits > in.size()) return false;
                out += static_cast<char16_t>(std::stoul(WideToUtf8(StdString(in.substr(i, digits))), nullptr, 16));
                i += digits;
                break;
            }
            default: out += e;
        }
    }
    return false;
}

// The string arguments of a handler "name('a','b')", decoded; ok only when
// every argument stays in its literal and the call ends with ")" followed
// by nothing or ";return false;".
inline std::vector<std::string> ScriptArguments(const std::string& handler, bool& ok) {
    ok = false;
    std::vector<std::string> args;
    const size_t open = handler.find('(');
    if (open == std::string::npos) return args;
    const std::u16string in = Utf8ToWString(handler.substr(open + 1));
    size_t i = 0;
    for (;;) {
        if (i >= in.size() || in[i] != u'\'') return args;
        std::u16string out;
        if (!DecodeLiteral(in, ++i, out)) return args;
        args.push_back(WideToUtf8(StdString(out)));
        if (i < in.size() && in[i] == u',') {
            ++i;
            continue;
        }
        if (i >= in.size() || in[i] != u')') return args;
        const std::u16string tail = in.substr(i + 1);
        ok = tail.empty() || tail == u";return false;";
        return args;
    }
}

// The argument of a handler "name('...')...": the script string literal
// decoded; ok false when the text leaves the literal anywhere else than
// at its closing quote followed by ")".
inline std::string ScriptArgument(const std::string& handler, const std::string& name, bool& ok) {
    ok = false;
    const std::string open = name + "('";
    const size_t at = handler.find(open);
    if (at == std::string::npos) return std::string();
    const std::u16string in = Utf8ToWString(handler.substr(at + open.size()));
    size_t i = 0;
    std::u16string out;
    if (!DecodeLiteral(in, i, out)) return std::string();
    ok = i < in.size() && in[i] == u')';
    return WideToUtf8(StdString(out));
}

}  // namespace teamroom_test
