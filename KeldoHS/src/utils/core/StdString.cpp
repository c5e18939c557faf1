/*
 * Implements a UTF-16 text type together with its case and white-space rules, number reading and
 * wchar_t conversion. The stored string may hold a NUL unit, and what counts as the text depends
 * on the operation: copies, comparisons and texts passed as arguments end at the first NUL, while
 * moves, length, trimming and replacing work on every stored unit. NulLen is the shared measure
 * behind the first group. Positions come in as signed numbers and are checked before they are
 * turned into size_t.
 */
#include "utils/core/StdString.h"

#include <cstdarg>
#include <stdexcept>

#include <unicode/uchar.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "utils/core/PlatFormat.h"

namespace textrule {
// Maps one unit to one unit, so a text never changes length. ASCII is handled without calling ICU.
char16_t ToUpperUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // Half of a surrogate pair is no character on its own and is returned as it is; characters
    // beyond U+FFFF therefore keep their case.
    if (c >= 0xD800 && c < 0xE000) return c;
    UChar32 r = u_toupper(c);
    // A result that needs more than one unit cannot be returned, so the original is kept.
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}
char16_t ToLowerUnit(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xD800 && c < 0xE000) return c;
    UChar32 r = u_tolower(c);
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}
bool IsSpaceUnit(char16_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        // The range ends at U+200A, so the zero-width space U+200B is not white space here.
        default: return c >= 0x2000 && c <= 0x200A;
    }
}
}  // namespace textrule

namespace {
// The length of a text up to its first NUL unit. Every copy and append of a
// text runs it over the whole text, which holds no NUL almost always: eight
// units are looked at a time.
size_t NulLen(const std::u16string& s) {
    const char16_t* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // The bound keeps each load of eight units inside the text; the load itself needs no
    // alignment.
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, zero));
        // The mask has two bits per unit, hence the halving: a NUL in unit 3 sets bits 6 and 7,
        // the lowest is 6, and 6 / 2 gives 3.
        if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    // Handles the last units, fewer than eight, or the whole text where SSE2 is not available.
    for (; i < n; ++i)
        if (p[i] == u'\0') return i;
    return n;
}
// The other text up to its first NUL unit.
std::u16string UpToNul(const std::u16string& s) {
    const size_t n = NulLen(s);
    return n == s.size() ? s : s.substr(0, n);
}
// Orders by unit value, with no locale; a shorter text sorts before its extension. "ab" against
// "abc" gives 0 - 0x63 = -99. Both pointers must be non-null and terminated.
int Compare(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
}
}  // namespace

// A null pointer makes an empty text.
StdString::StdString(const char16_t* s) {
    if (s) m_str = s;
}

// A copy ends at the first NUL, so it can be shorter than its source; a move keeps every unit.
StdString::StdString(const StdString& other) : m_str(other.m_str.data(), NulLen(other.m_str)) {}

StdString& StdString::operator=(const StdString& other) {
    // Without the test, assigning a text to itself would cut it at its first NUL.
    if (this != &other) m_str.assign(other.m_str.data(), NulLen(other.m_str));
    return *this;
}

StdString& StdString::operator=(StdString&& other) noexcept {
    // A self-move is skipped because it would leave the string with unspecified content.
    if (this != &other) m_str = std::move(other.m_str);
    return *this;
}

bool StdString::operator==(const StdString& o) const {
    return Compare(CStr(), o.CStr()) == 0;
}
bool StdString::operator==(const char16_t* o) const {
    // A null pointer compares as an empty text, here and in the other operators that take a
    // pointer.
    return Compare(CStr(), o ? o : u"") == 0;
}
bool StdString::operator<(const StdString& o) const {
    return Compare(CStr(), o.CStr()) < 0;
}
bool StdString::operator>(const StdString& o) const {
    return Compare(CStr(), o.CStr()) > 0;
}
bool StdString::operator<(const char16_t* o) const {
    return Compare(CStr(), o ? o : u"") < 0;
}
bool StdString::operator<=(const char16_t* o) const {
    return Compare(CStr(), o ? o : u"") <= 0;
}
bool StdString::operator>=(const char16_t* o) const {
    return Compare(CStr(), o ? o : u"") >= 0;
}
bool operator==(const char16_t* a, const StdString& b) {
    return b == a;
}
bool operator!=(const char16_t* a, const StdString& b) {
    return !(b == a);
}
bool operator<=(const StdString& a, const StdString& b) {
    return !(b < a);
}

// The lengths can be compared first because the case mapping works unit by unit: "ß" never equals
// "SS". Mapping is done only where the units differ.
bool StdString::EqualsIgnoreCase(const StdString& o) const {
    const size_t n = NulLen(m_str);
    if (n != NulLen(o.m_str)) return false;
    const char16_t *a = m_str.data(), *b = o.m_str.data();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i] && textrule::ToUpperUnit(a[i]) != textrule::ToUpperUnit(b[i])) return false;
    return true;
}

int StdString::Find(const StdString& s, int start) const {
    const size_t tn = NulLen(s.m_str);
    int len = Length();
    if (start < 0) start = 0;
    // An empty search text is found at start itself, up to and including the end: in "abc", start
    // 3 gives 3 and start 4 gives -1.
    if (tn == 0) return start <= len ? start : -1;
    if (start >= len) return -1;
    size_t r = m_str.find(s.m_str.data(), static_cast<size_t>(start), tn);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int StdString::Find(char16_t c, int start) const {
    if (start < 0) start = 0;
    // Also covers the empty text, where there is nothing to find.
    if (start >= Length()) return -1;
    size_t r = m_str.find(c, static_cast<size_t>(start));
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int StdString::ReverseFind(const StdString& s) const {
    return ReverseFind(s, Length());
}

int StdString::ReverseFind(const StdString& s, int pos) const {
    const size_t tn = NulLen(s.m_str);
    int len = Length();
    int tl = static_cast<int>(tn);
    if (pos < 0) return -1;
    // An empty search text is found at pos, or at the end if pos lies beyond it.
    if (tn == 0) return pos < len ? pos : len;
    if (tl > len) return -1;
    // pos is the last place where a match may begin, not where it must end. In "abcabc", searching
    // "abc" with pos 6 starts at 6 - 3 = 3 and finds 3; with pos 2 it finds 0.
    int from = pos < len - tl ? pos : len - tl;
    for (int i = from; i >= 0; --i)
        if (m_str.compare(static_cast<size_t>(i), tn, s.m_str.data(), tn) == 0) return i;
    return -1;
}

int StdString::ReverseFind(char16_t c) const {
    size_t r = m_str.rfind(c);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

bool StdString::StartsWith(const StdString& s) const {
    size_t n = NulLen(s.m_str);
    if (n > m_str.size()) return false;
    // Only the argument is cut at its NUL; an empty one matches any text.
    return m_str.compare(0, n, s.m_str, 0, n) == 0;
}

bool StdString::EndsWith(const StdString& s) const {
    size_t n = NulLen(s.m_str);
    if (n > m_str.size()) return false;
    return m_str.compare(m_str.size() - n, n, s.m_str, 0, n) == 0;
}

bool StdString::StartsWithIgnoreCase(const StdString& s) const {
    // The copies are there to be lower-cased, leaving both originals alone. Copying also cuts at
    // the first NUL, so EndsWithIgnoreCase looks at the end before a NUL, while EndsWith looks at
    // the last stored unit.
    StdString a(*this), b(s);
    a.ToLower();
    b.ToLower();
    return a.StartsWith(b);
}

bool StdString::EndsWithIgnoreCase(const StdString& s) const {
    StdString a(*this), b(s);
    a.ToLower();
    b.ToLower();
    return a.EndsWith(b);
}

StdString& StdString::Append(const StdString& s) {
    m_str.append(s.m_str, 0, NulLen(s.m_str));
    return *this;
}

StdString& StdString::AppendNewLine() {
    m_str.push_back(u'\n');
    return *this;
}

void StdString::Insert(int pos, const StdString& s) {
    if (pos < 0) throw std::out_of_range("StdString::Insert");
    // UpToNul returns a separate string, so inserting a text into itself works. A position past
    // the end makes the standard library throw out_of_range too.
    m_str.insert(static_cast<size_t>(pos), UpToNul(s.m_str));
}

void StdString::Insert(int pos, char16_t c) {
    if (pos < 0) throw std::out_of_range("StdString::Insert");
    m_str.insert(static_cast<size_t>(pos), 1, c);
}

void StdString::Erase(int pos, int count) {
    if (pos < 0) throw std::out_of_range("StdString::Erase");
    // A negative count erases to the end, and one that is too large stops there. A position past
    // the end throws.
    m_str.erase(static_cast<size_t>(pos), count < 0 ? std::u16string::npos : static_cast<size_t>(count));
}

void StdString::ToLower() {
    for (auto& c : m_str) c = textrule::ToLowerUnit(c);
}

void StdString::ToUpper() {
    for (auto& c : m_str) c = textrule::ToUpperUnit(c);
}

void StdString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && textrule::IsSpaceUnit(m_str[i])) ++i;
    // Erases once after counting, so the remaining text is moved a single time.
    m_str.erase(0, i);
}

void StdString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && textrule::IsSpaceUnit(m_str[n - 1])) --n;
    m_str.resize(n);
}

void StdString::Trim() {
    TrimLeft();
    TrimRight();
}

void StdString::ReplaceAll(const StdString& from, const StdString& to) {
    // Copies, so from or to may be this very text.
    std::u16string f = UpToNul(from.m_str), t = UpToNul(to.m_str);
    if (f.empty()) return;  // no caller passes one; leave the text as it is
    // Into a new text: replacing in place moves the rest of the text at
    // each match, and a text of many matches took quadratic time.
    size_t pos = m_str.find(f);
    if (pos == std::u16string::npos) return;
    std::u16string out;
    out.reserve(m_str.size());
    size_t rest = 0;
    // Each round copies the gap before a match and then the replacement. For "aXbX" with X to
    // "YY": "a" and "YY", rest 2, then "b" and "YY", rest 4. Replacements are not searched again
    // and matches do not overlap, so "a" to "aa" ends.
    for (; pos != std::u16string::npos; pos = m_str.find(f, rest)) {
        out.append(m_str, rest, pos - rest).append(t);
        rest = pos + f.size();
    }
    out.append(m_str, rest, std::u16string::npos);
    m_str.swap(out);
}

void StdString::ReplaceChar(char16_t from, char16_t to) {
    // NUL units are not replaced, though to may be NUL, and later copies then end there.
    if (from == 0) return;
    for (auto& c : m_str)
        if (c == from) c = to;
}

void StdString::Format(const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The result is complete before it is assigned, so an argument may point into this text's own
    // buffer.
    m_str = plat::FormatWV(fmt, ap, kFormatMax);
    va_end(ap);
}

StdString StdString::SubString(int pos, int count) const {
    if (pos < 0 || static_cast<size_t>(pos) > m_str.size()) throw std::out_of_range("StdString::SubString");
    // A negative count gives an empty text, unlike Erase, where it means the rest. The position is
    // checked first and throws either way; the length itself is allowed as a position and gives an
    // empty text.
    if (count < 0) return StdString();
    return StdString(m_str.substr(static_cast<size_t>(pos), static_cast<size_t>(count)));
}

StdString StdString::SubString(int pos) const {
    if (pos < 0 || static_cast<size_t>(pos) > m_str.size()) throw std::out_of_range("StdString::SubString");
    return StdString(m_str.substr(static_cast<size_t>(pos)));
}

namespace {
// Reads an integer as scanf's "%d"/"%x"/"%llu" do: white space, sign,
// digits of the base; false when no digit could be read. Overflow wraps.
bool ScanNumber(const std::u16string& s, unsigned base, bool allowHexPrefix, bool saturating, uint64_t& out) {
    size_t i = 0, n = s.size();
    while (i < n && textrule::IsSpaceUnit(s[i])) ++i;
    bool neg = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        neg = s[i] == u'-';
        ++i;
    }
    auto digit = [&](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    // The prefix is skipped only if a hex digit follows. "0x1F" reads 31, while "0x" alone reads
    // the 0 and stops at the x.
    if (allowHexPrefix && i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') && i + 2 < n &&
        digit(s[i + 2]) >= 0)
        i += 2;
    uint64_t v = 0;
    bool any = false;
    bool saturate = false;
    for (; i < n; ++i) {
        int d = digit(s[i]);
        if (d < 0) break;
        any = true;
        // The unsigned 64-bit reading stops at the largest value.
        if (saturating && v > (UINT64_MAX - static_cast<uint64_t>(d)) / base) saturate = true;
        v = v * base + static_cast<unsigned>(d);
    }
    if (!any) return false;
    if (saturate) v = UINT64_MAX;
    out = neg ? 0 - v : v;
    return true;
}
}  // namespace

int StdString::ToInt(int def) const {
    uint64_t v;
    if (!ScanNumber(m_str, 10, false, false, v)) return def;
    // def is returned only if no digit was read: "12abc" gives 12. Larger values keep their low 32
    // bits, so "4294967297" gives 1.
    return static_cast<int>(static_cast<uint32_t>(v));
}

int StdString::ToHexInt(int def) const {
    uint64_t v;
    if (!ScanNumber(m_str, 16, true, false, v)) return def;
    // All 32 bits may be used, so "FFFFFFFF" gives -1.
    return static_cast<int>(static_cast<uint32_t>(v));
}

uint64_t StdString::ToUInt64() const {
    uint64_t v;
    // No number and a real "0" give the same result.
    if (!ScanNumber(m_str, 10, false, true, v)) return 0;
    return v;
}

bool StdString::IsHexNumber() const {
    size_t i = 0;
    // Only units after an optional prefix are checked, and no digit is required: an empty text and
    // a bare "0x" give true. Unlike ToHexInt, a sign or white space gives false.
    if (m_str.size() >= 2 && m_str[0] == u'0' && (m_str[1] == u'x' || m_str[1] == u'X')) i = 2;
    for (; i < m_str.size(); ++i) {
        char16_t c = m_str[i];
        bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!ok) return false;
    }
    return true;
}

StdString operator+(const StdString& a, const StdString& b) {
    // The copy is cut at its first NUL, so b follows directly on the visible part of a.
    StdString r(a);
    r.Append(b);
    return r;
}

std::wstring ToWString(const StdString& s) {
    std::wstring r;
    const std::u16string& u = s.Str();
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. A lone half is passed on unchanged.
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        r.push_back(static_cast<wchar_t>(c));
    }
    return r;
}

StdString FromWString(const std::wstring& s) {
    std::u16string r;
    for (wchar_t w : s) {
        char32_t c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and
            // its low ten bits 0x200 give DE00.
            c -= 0x10000;
            r.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            r.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            r.push_back(static_cast<char16_t>(c));
        }
    }
    return StdString(std::move(r));
}
