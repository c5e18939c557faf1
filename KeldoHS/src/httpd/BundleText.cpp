/*
 * Looks up page texts by key in the message bundle held by the system parameters. The lookup
 * without arguments falls back to a small built-in table while no bundle is loaded; the overloads
 * that fill in arguments have no such table and return an empty text then. A null key is handed to
 * the bundle as an empty key.
 */
#include "httpd/BundleText.h"

#include <cstring>

#include "httpd/Config.h"
#include "utils/HtmlEscape.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

StdString GetBundleText(const char* key) {
    if (MessageBundle* bundle = Config::GetInstance()->GetSysParam().GetResourceBundle())
        return bundle->GetString(StdString(Utf8ToWString(key ? key : "")));
    // No bundle loaded yet (start-up, tools): the built-in English texts.
    static const struct {
        const char* key;
        const char16_t* text;
    } kTexts[] = {
        {"msgph.operate.error", u"The operation failed."},
        {"uicontrol.close", u"Close"},
        {"uicontrol.return", u"Return"},
        {"msgph.servlet.readonly", u"This function is not available in read-only mode."},
    };
    // A null key matches no entry; testing it first keeps strcmp from reading through a null
    // pointer.
    for (const auto& t : kTexts)
        if (key && strcmp(t.key, key) == 0) return StdString(t.text);
    return StdString();
}

StdString GetBundleHtml(const char* key) {
    return HtmlEscapeLtGtAmp(GetBundleText(key));
}

StdString GetBundleText(const char* key, const StdString& a0) {
    MessageBundle* bundle = Config::GetInstance()->GetSysParam().GetResourceBundle();
    return bundle ? bundle->GetString(StdString(Utf8ToWString(key ? key : "")), a0) : StdString();
}

StdString GetBundleText(const char* key, const StdString& a0, const StdString& a1) {
    MessageBundle* bundle = Config::GetInstance()->GetSysParam().GetResourceBundle();
    return bundle ? bundle->GetString(StdString(Utf8ToWString(key ? key : "")), a0, a1) : StdString();
}
