// The release's one fixed tag that pages append to script and style URLs
// as "?time=" + tag; it only defeats browser caches across releases.
#pragma once

inline constexpr const char16_t* kReleaseTag = u"20240601";
