// The release's one fixed tag that pages append to script and style URLs
// as "?time=" + tag; it only defeats browser caches across releases.
#pragma once

inline constexpr const char16_t* kReleaseTag = u"20240601";

// The labels the new home page stamps on its dialog scripts (the grid and
// the upgrade dialogs) and, before the release tag, on the comparison
// script: they change when those scripts do.
inline constexpr const char16_t* kDialogScriptTag = u"dlg20240601";
inline constexpr const char16_t* kCompareScriptTag = u"cmp1.";
