// The system's own text type: one UTF-16 string with a fixed set of
// operations whose edge behaviour the rest of the system relies on.
// Positions are signed, -1 for "not found"; order is ordinal.
#pragma once

#include <cstdint>
#include <string>

#include <boost/serialization/access.hpp>
#include <boost/serialization/split_member.hpp>

#include "utils/core/PlatFormat.h"

class StdString {
public:
    StdString() = default;
    StdString(const char16_t* s);
    StdString(const std::u16string& s) : m_str(s) {}
    StdString(std::u16string&& s) : m_str(std::move(s)) {}
    StdString(const StdString& other);
    StdString(StdString&& other) noexcept : m_str(std::move(other.m_str)) {}
    ~StdString() = default;

    StdString& operator=(const StdString& other);
    StdString& operator=(StdString&& other) noexcept;

    int Length() const { return static_cast<int>(m_str.size()); }
    const char16_t* CStr() const { return m_str.c_str(); }
    const char16_t* GetData() const { return m_str.c_str(); }
    char16_t GetAt(int index) const { return m_str[static_cast<size_t>(index)]; }
    char16_t CharAt(int index) const { return m_str[static_cast<size_t>(index)]; }
    void SetAt(int index, char16_t c) { m_str[static_cast<size_t>(index)] = c; }
    bool IsEmpty() const { return m_str.empty(); }
    void Clear() { m_str.clear(); }

    // The underlying string, every unit (also past a NUL).
    const std::u16string& Str() const { return m_str; }
    std::u16string& Str() { return m_str; }

    bool operator==(const StdString& o) const;
    bool operator!=(const StdString& o) const { return !(*this == o); }
    bool operator==(const char16_t* o) const;
    bool operator!=(const char16_t* o) const { return !(*this == o); }
    bool operator<(const StdString& o) const;
    bool operator>(const StdString& o) const;
    bool operator<(const char16_t* o) const;
    bool operator<=(const char16_t* o) const;
    bool operator>=(const char16_t* o) const;
    bool Equals(const StdString& o) const { return *this == o; }
    bool EqualsIgnoreCase(const StdString& o) const;

    int Find(const StdString& s) const { return Find(s, 0); }
    int Find(const StdString& s, int start) const;
    int Find(char16_t c) const { return Find(c, 0); }
    int Find(char16_t c, int start) const;
    int ReverseFind(const StdString& s) const;
    int ReverseFind(const StdString& s, int pos) const;
    int ReverseFind(char16_t c) const;

    bool StartsWith(const StdString& s) const;
    bool EndsWith(const StdString& s) const;
    bool StartsWithIgnoreCase(const StdString& s) const;
    bool EndsWithIgnoreCase(const StdString& s) const;

    StdString& Append(const StdString& s);
    StdString& AppendNewLine();
    void Insert(int pos, const StdString& s);
    void Insert(int pos, char16_t c);
    void Erase(int pos, int count);
    void ToLower();
    void ToUpper();
    void TrimLeft();
    void TrimRight();
    void Trim();
    void ReplaceAll(const StdString& from, const StdString& to);
    void ReplaceChar(char16_t from, char16_t to);
    // Printf-style with the Windows wide meanings ("%s" takes a UTF-16 text,
    // "%S" a narrow one); at most 1023 units are kept.
    void Format(const char16_t* fmt, ...);
    // Refuses an argument the formatter cannot take (see plat::IsFormatArg).
    template <class... A, plat::IfFormatArgRefused<A...> = 0>
    void Format(const char16_t*, const A&...) {
        plat::RefuseFormatArgs<A...>();
    }

    StdString SubString(int pos, int count) const;
    StdString SubString(int pos) const;

    int ToInt(int def) const;
    int ToHexInt(int def) const;
    uint64_t ToUInt64() const;
    bool IsHexNumber() const;

    // Formatting bound of Format and the log: 1024-unit buffer, 1023 written.
    static constexpr int kFormatMax = 1023;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& ar, const unsigned int) const {
        // Length then the UTF-16 units: independent of the size of wchar_t.
        uint32_t n = static_cast<uint32_t>(m_str.size());
        ar << n;
        for (char16_t c : m_str) {
            uint16_t u = c;
            ar << u;
        }
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int) {
        uint32_t n = 0;
        ar >> n;
        std::u16string s;
        s.reserve(n < (1u << 20) ? n : (1u << 20));
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t u = 0;
            ar >> u;
            s.push_back(static_cast<char16_t>(u));
        }
        m_str.swap(s);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    std::u16string m_str;
};

bool operator==(const char16_t* a, const StdString& b);
bool operator!=(const char16_t* a, const StdString& b);
bool operator<=(const StdString& a, const StdString& b);
StdString operator+(const StdString& a, const StdString& b);
// A copy of the text in lower case (ToLower).
inline StdString ToLowerCopy(StdString s) {
    s.ToLower();
    return s;
}
// A copy of the text without white space at its ends (Trim).
inline StdString TrimmedCopy(StdString s) {
    s.Trim();
    return s;
}

// The fixed case and white-space rules of the system (independent of the
// process locale): simple Unicode case mapping of one code unit, and the
// white-space set of the Windows wide classification.
namespace textrule {
char16_t ToUpperUnit(char16_t c);
char16_t ToLowerUnit(char16_t c);
bool IsSpaceUnit(char16_t c);
}  // namespace textrule

// Bridges to wchar_t (32-bit here) for libraries that take it (CLucene).
std::wstring ToWString(const StdString& s);
StdString FromWString(const std::wstring& s);
