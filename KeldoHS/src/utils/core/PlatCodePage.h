// Code-page conversions through iconv, in place of MultiByteToWideChar and
// WideCharToMultiByte. Never fail: a byte sequence that cannot be read, or a
// character the code page cannot hold, becomes the code page's default
// character ('?') and the conversion goes on.
#pragma once

#include <string>

namespace plat {

// Code page 936 (GBK) as iconv names it.
constexpr const char* kCodePageGbk = "CP936";

std::u16string CodePageToUtf16(const std::string& bytes, const char* codePage);
std::string Utf16ToCodePage(const std::u16string& text, const char* codePage);

}  // namespace plat
