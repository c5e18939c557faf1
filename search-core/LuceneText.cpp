#include "search-core/LuceneText.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace searchcore {

namespace {

StdString FromUnits(const wchar_t* text, size_t length) {
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint32_t>(text[i]);
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            const uint32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(u'\uFFFD');
        }
    }
    return StdString(std::move(out));
}

}  // namespace

std::wstring ToLuceneText(const StdString& text) {
    const std::u16string& units = text.Str();
    std::wstring out;
    out.reserve(units.size());
    for (char16_t u : units) out.push_back(static_cast<wchar_t>(u));
    return out;
}

StdString FromLuceneText(const wchar_t* text) {
    if (text == nullptr) return StdString();
    return FromUnits(text, std::wcslen(text));
}

StdString FromLuceneText(const std::wstring& text) {
    return FromUnits(text.data(), text.size());
}

wchar_t* NewLuceneArray(const std::wstring& text) {
    auto* out = static_cast<wchar_t*>(std::calloc(text.size() + 1, sizeof(wchar_t)));
    if (out == nullptr) throw std::bad_alloc();
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    return out;
}

std::wstring TakeLuceneArray(wchar_t* array) {
    std::wstring text = array != nullptr ? array : L"";
    std::free(array);
    return text;
}

}  // namespace searchcore
