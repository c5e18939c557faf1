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

namespace plat {

std::u16string FormatWV(const char16_t* fmt, va_list ap, size_t maxUnits);
std::string FormatAV(const char* fmt, va_list ap, size_t maxBytes);

std::u16string FormatW(size_t maxUnits, const char16_t* fmt, ...);
std::string FormatA(size_t maxBytes, const char* fmt, ...);

}  // namespace plat
