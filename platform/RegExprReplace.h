// Replaces every match of a regular expression (ICU syntax; "$1" in the
// replacement names a group). A pattern that does not compile leaves the
// text unchanged.
#pragma once

#include <string>

#include "platform/RegExprFind.h"

class RegExprReplace {
public:
    explicit RegExprReplace(const std::string& patternUtf8) : m_find(patternUtf8) {}
    explicit RegExprReplace(const StdString& pattern) : m_find(pattern) {}

    bool IsValid() const { return m_find.IsValid(); }
    StdString Replace(const StdString& text, const StdString& replacement) const;

private:
    RegExprFind m_find;
};
