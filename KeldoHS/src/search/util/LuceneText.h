// Text at the search engine's boundary. The engine takes wchar_t (32 bits
// here); our text is UTF-16. One wchar_t carries one UTF-16 unit, so
// surrogate halves stay halves: terms then match indexes written with 16-bit
// wide text, and this engine would store a code point above U+FFFF wrongly.
#pragma once

#include <string>

#include "utils/core/StdString.h"

std::wstring ToLuceneText(const StdString& s);
// A null text gives an empty one.
StdString FromLuceneText(const wchar_t* s);
