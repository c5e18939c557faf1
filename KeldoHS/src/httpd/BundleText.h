// Page texts by message-bundle key, from the bundle of the configured
// language; before that bundle is loaded, a built-in English set answers
// for the keys of the servlet base's own pages.
#pragma once

#include "utils/core/StdString.h"

// The text of the key; empty for a key it does not know.
StdString GetBundleText(const char* key);
// The text of the key escaped for element content (HtmlEscapeLtGtAmp).
StdString GetBundleHtml(const char* key);
// The text of the key with "{0}" (and "{1}") replaced by the arguments;
// empty before the bundle is loaded.
StdString GetBundleText(const char* key, const StdString& a0);
StdString GetBundleText(const char* key, const StdString& a0, const StdString& a1);
