#include "platform/RegExprReplace.h"

#include <memory>

#include "platform/RegExprImpl.h"

StdString RegExprReplace::Replace(const StdString& text, const StdString& replacement) const {
    const icu::RegexPattern* pattern = m_find.m_impl->pattern.get();
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input(text.CStr(), text.Length());
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result =
        matcher->replaceAll(icu::UnicodeString(replacement.CStr(), replacement.Length()), status);
    if (U_FAILURE(status)) return text;
    return StdString(std::u16string(result.getBuffer(), static_cast<size_t>(result.length())));
}
