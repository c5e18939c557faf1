#include "search/util/LuceneText.h"

std::wstring ToLuceneText(const StdString& s) {
    const std::u16string& u = s.Str();
    std::wstring r;
    r.reserve(u.size());
    for (char16_t c : u) r.push_back(static_cast<wchar_t>(c));
    return r;
}

StdString FromLuceneText(const wchar_t* s) {
    // Units come back as they went in; a code point above U+FFFF (our texts
    // never hold one, an index written elsewhere may) becomes its pair.
    return s ? FromWString(s) : StdString();
}
