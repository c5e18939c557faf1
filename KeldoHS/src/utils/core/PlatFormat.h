// Printf-style formatting with the Windows printf meanings the system's own
// format strings were written for, for both narrow and UTF-16 formats:
//  - in a wide format "%s" takes a UTF-16 text (const char16_t*), "%S" and
//    "%hs" a narrow one; in a narrow format "%s" is narrow and "%S", "%ls",
//    "%ws" take UTF-16;
//  - "%c" is a unit of the format's own width, "%C" of the other width;
//  - "%I64d", "%I64u", "%I32d", "%lld", "%zu" and the usual flags, width and
//    precision ("*" included).
// Narrow texts are UTF-8 when they have to cross to UTF-16 or back.
// The result is cut after maxUnits units without error.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

namespace plat {

// What a printf-style call can pass: a number, an enum, a pointer (a text as
// const char* or const char16_t*) or nullptr. A class object, such as a
// StdString where its CStr() was meant, goes through "..." without a word
// and the formatter reads garbage; -Wformat cannot see it in a UTF-16 or a
// non-literal format.
template <class T>
struct IsFormatArg : std::bool_constant<std::is_arithmetic_v<std::decay_t<T>> || std::is_enum_v<std::decay_t<T>> ||
                                        std::is_pointer_v<std::decay_t<T>> || std::is_null_pointer_v<std::decay_t<T>>> {
};

// Each printf-style entry takes "..." and has beside it a template overload
// enabled only by a refused argument: it is then the better match, and the
// call stops at the static_assert naming the types. Accepted calls go to
// "..." as they stand, so a narrow literal format keeps its -Wformat check.
template <class... A>
using IfFormatArgRefused = std::enable_if_t<!(IsFormatArg<A>::value && ...), int>;

template <class... A>
constexpr void RefuseFormatArgs() {
    static_assert((IsFormatArg<A>::value && ...),
                  "printf-style argument must be a number, an enum, a pointer or nullptr: pass a text as its "
                  "CStr() or c_str()");
}

std::u16string FormatWV(const char16_t* fmt, va_list ap, size_t maxUnits);
std::string FormatAV(const char* fmt, va_list ap, size_t maxBytes);

std::u16string FormatW(size_t maxUnits, const char16_t* fmt, ...);
std::string FormatA(size_t maxBytes, const char* fmt, ...);
template <class... A, IfFormatArgRefused<A...> = 0>
std::u16string FormatW(size_t, const char16_t*, const A&...) {
    RefuseFormatArgs<A...>();
    return {};
}
template <class... A, IfFormatArgRefused<A...> = 0>
std::string FormatA(size_t, const char*, const A&...) {
    RefuseFormatArgs<A...>();
    return {};
}

}  // namespace plat
