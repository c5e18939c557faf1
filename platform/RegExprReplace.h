// Replaces matches of a regular expression (ICU syntax, Perl-like, with the
// inline flags (?i), (?m), (?s)) in UTF-8 text. In a replacement text \0 to
// \9 name the whole match and the groups (a group the pattern lacks gives
// nothing), \\ is one backslash, and every other character is itself. A
// pattern that does not compile leaves the text unchanged.
#pragma once

#include <string>

#include "platform/RegExprFind.h"

class RegExprReplace {
public:
    explicit RegExprReplace(const std::string& patternUtf8) : m_find(patternUtf8) {}
    explicit RegExprReplace(const StdString& pattern) : m_find(pattern) {}

    bool IsValid() const { return m_find.IsValid(); }
    std::string ReplaceAll(const std::string& textUtf8, const std::string& replacementUtf8) const;
    std::string ReplaceFirst(const std::string& textUtf8, const std::string& replacementUtf8) const;
    // The same on UTF-16 text, which the expressions work on anyway.
    StdString ReplaceAll(const StdString& text, const StdString& replacement) const;

private:
    std::string Replace(const std::string& textUtf8, const std::string& replacementUtf8, bool all) const;
    // False, with out untouched, when nothing matched.
    bool Replace(const std::u16string& text, const std::u16string& replacement, bool all, std::u16string& out) const;

    RegExprFind m_find;
};
