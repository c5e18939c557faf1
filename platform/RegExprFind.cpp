#include "platform/RegExprFind.h"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include "platform/RegExprImpl.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

RegExprFind::RegExprFind(const std::string& patternUtf8) : RegExprFind(SysToWide(patternUtf8)) {}

RegExprFind::RegExprFind(const StdString& pattern) : m_impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    icu::UnicodeString text(pattern.CStr(), pattern.Length());
    m_impl->pattern.reset(icu::RegexPattern::compile(text, 0, parse, status));
    if (U_FAILURE(status)) {
        m_impl->pattern.reset();
        Log::Write(Log::kWarning, "platform/RegExprFind", __LINE__, "pattern [%s] does not compile: %s",
                   SysText(pattern).c_str(), u_errorName(status));
    }
}

RegExprFind::~RegExprFind() = default;

bool RegExprFind::IsValid() const {
    return m_impl->pattern != nullptr;
}

bool RegExprFind::Find(const StdString& text, int start) const {
    if (!m_impl->pattern || start < 0 || start > text.Length()) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input(text.CStr(), text.Length());
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(input, status));
    if (U_FAILURE(status)) return false;
    bool found = matcher->find(start, status);
    return U_SUCCESS(status) && found;
}
