// The compiled pattern shared by RegExprFind and RegExprReplace.
#pragma once

#include <memory>
#include <unicode/regex.h>

#include "platform/RegExprFind.h"

struct RegExprFind::Impl {
    // Thread-safe to read: every search makes its own matcher.
    std::unique_ptr<icu::RegexPattern> pattern;
};
