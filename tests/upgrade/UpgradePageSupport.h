// What the tests of the upgrade pages share: a usable upgrade account in
// the download configuration, the usage events the pages recorded, and the
// bundle texts as the pages write them.
#pragma once

#include <string>

#include "httpd/BundleText.h"
#include "support/TempDir.h"
#include "upgrade/dto/DownloadState.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

// The support site's account, so that the pages count as logged in.
inline void SetUpgradeAccount() {
    DownloadConfig config;
    config.support.strName = "alice";
    config.support.strPass = "secret";
    DownloadState::GetInstance()->SetDownloadConfig(config);
}

// How many usage events of the type the root's usage log holds.
inline size_t UsageEventCount(const std::string& root, const std::string& type) {
    return CountOccurrences("\n" + ReadAll(root + "/log/feature_newtemp.log"), "\n" + type + "\t");
}

// The pages' texts as the tests expect them; a test takes them with
// using-declarations (other page tests have their own of these names).
namespace upgrade_page_test {

inline std::string T(const char* key) {
    return WideToUtf8(GetBundleText(key));
}
// A text as the pages put it into a script string.
inline std::string Js(const std::string& text) {
    return WideToUtf8(EscapeScriptString(SysToWide(text)));
}
inline std::string Var(const char* name, const std::string& text) {
    return std::string("var ") + name + " = \"" + Js(text) + "\";\n";
}

}  // namespace upgrade_page_test
