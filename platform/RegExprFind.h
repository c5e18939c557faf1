// Regular-expression search over ICU (which works on UTF-16 like
// StdString). A pattern that does not compile is logged once and matches
// nothing.
#pragma once

#include <memory>
#include <string>

#include "utils/core/StdString.h"

class RegExprFind {
public:
    explicit RegExprFind(const std::string& patternUtf8);
    explicit RegExprFind(const StdString& pattern);
    ~RegExprFind();
    RegExprFind(const RegExprFind&) = delete;
    RegExprFind& operator=(const RegExprFind&) = delete;

    bool IsValid() const;
    // True when the pattern matches in the text at or after start.
    bool Find(const StdString& text, int start) const;

private:
    friend class RegExprReplace;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
