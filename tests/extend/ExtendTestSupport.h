// What the support, advertisement and feedback tests share: a private
// installation root as the configuration's, the installed English bundle
// with the test's own texts over it, and the server's link host and port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Init/SysParam.h"
#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "searchpages/ServletCall.h"
#include "support/TempDir.h"
#include "support/TextHas.h"
#include "support/WideText.h"
#include "utils/HtmlEscape.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

namespace extend_test {

constexpr int kPort = 7890;

// Bundle keys and the values that replace the installed ones.
using Texts = std::map<std::string, std::string>;

class ConfigRoot {
public:
    explicit ConfigRoot(const Texts& texts = Texts(), const std::string& language = "en_us")
        : m_scope(m_dir.Slash(), language) {
        std::filesystem::create_directories(m_dir / "appearance");
        for (const char* name : {"resource_en_us.properties", "resource_zh_cn.properties"})
            std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR) + "/install/" + name, m_dir / name);
        std::string overrides;
        for (const auto& [key, value] : texts) overrides += key + "=" + value + "\n";
        WriteAll(m_dir / "appearance/publicinterface.properties", overrides);
        SysParam& param = Config::GetInstance()->GetSysParam();
        param.SetResourceBundle(new MessageBundle(m_dir / "resource", Locale::FromName(language)));
        param.SetHostName("localhost");
        param.SetServerPort(kPort);
    }
    ~ConfigRoot() { Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr); }
    ConfigRoot(const ConfigRoot&) = delete;
    ConfigRoot& operator=(const ConfigRoot&) = delete;

    std::string Slash() const { return m_dir.Slash(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir;
    ConfigScope m_scope;
};

using test_text::W;

// The text URL-encoded as often as asked, as UTF-8.
inline std::string Enc(const std::string& s, int times = 1) {
    StdString w = W(s);
    for (int i = 0; i < times; ++i) w = UrlEncode(w);
    return WideToUtf8(w);
}

// The value of the page's script variable `var name = "...";` as written.
inline std::string ScriptValue(const std::string& page, const std::string& name) {
    const std::string start = "var " + name + " = \"";
    size_t at = page.find(start);
    if (at == std::string::npos) return "<missing>";
    at += start.size();
    return page.substr(at, page.find("\";", at) - at);
}

inline std::string Utf8(const StdString& s) {
    return WideToUtf8(s);
}

// A script string's text as the browser reads it (the escapes that
// EscapeScriptString writes undone).
inline std::string ScriptText(const std::string& written) {
    std::u16string in = Utf8ToWString(written), out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != u'\\' || i + 1 >= in.size()) {
            out.push_back(in[i]);
            continue;
        }
        char16_t c = in[++i];
        if (c == u'n') {
            out.push_back(u'\n');
        } else if (c == u'r') {
            out.push_back(u'\r');
        } else if (c == u't') {
            out.push_back(u'\t');
        } else if (c == u'u' && i + 4 < in.size()) {
            out.push_back(static_cast<char16_t>(std::stoi(WideToUtf8(in.substr(i + 1, 4)), nullptr, 16)));
            i += 4;
        } else {
            out.push_back(c);
        }
    }
    return WideToUtf8(out);
}

// The text of the page's script variable.
inline std::string ScriptVariable(const std::string& page, const std::string& name) {
    return ScriptText(ScriptValue(page, name));
}

}  // namespace extend_test
