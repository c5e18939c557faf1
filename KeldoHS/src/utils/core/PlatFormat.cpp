/*
 * Builds text from printf-style formats for narrow and UTF-16 output through one template. FormatW
 * and FormatA open the argument list and hand it to FormatWV and FormatAV, which run FormatCore
 * and cut its result to the caller's limit. FormatCore walks the format once: plain units are
 * copied, and a conversion is read as flags, width, precision, length modifier and letter, in that
 * order. Arguments come off the list in strict sequence with the type the format asks for, so a
 * mismatch can spoil those after it too. Texts of the other width are converted as they are
 * appended, and padding is worked out after that.
 */
#include "utils/core/PlatFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "utils/core/StringConvert.h"

namespace plat {
namespace {

// Counts units, not characters, up to the terminating zero unit. The pointer must not be null; the
// caller swaps in "(null)" first.
size_t Len16(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Widens byte by byte with no decoding, which is right only for ASCII such as digits, signs and
// snprintf output. The step through unsigned char keeps a byte above 0x7F from being sign-extended
// into a 16-bit unit.
template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<Ch>(static_cast<unsigned char>(s[i])));
}

// Texts that cross widths go through the system's own UTF-8 codec.
void AppendNarrow(std::u16string& out, const char* s, size_t n) {
    out += Utf8ToWString(std::string(s, n));
}
// Same width on both sides: the bytes are copied unchanged, without a check that they are UTF-8.
void AppendNarrow(std::string& out, const char* s, size_t n) {
    out.append(s, n);
}
void AppendWide(std::u16string& out, const char16_t* s, size_t n) {
    out.append(s, n);
}
// The number of bytes appended can differ from n, so callers must measure the output afterwards
// and not reckon with n.
void AppendWide(std::string& out, const char16_t* s, size_t n) {
    out += WStringToUtf8(std::u16string(s, n));
}

// The length modifier read before the conversion letter; it decides which type va_arg takes. None
// and I32 have no case of their own in the integer branches and fall to the default, a plain int
// or unsigned.
enum class Len { None, hh, h, l, ll, L, I64, I32, z, j, t };

template <class Ch>
std::basic_string<Ch> FormatCore(const Ch* fmt, va_list ap) {
    // Tells which width "%s" and "%c" mean for this instance; the capital letters then mean the
    // opposite one.
    constexpr bool kWide = sizeof(Ch) == 2;
    std::basic_string<Ch> out;
    // A null format gives an empty text, and no argument is read.
    if (!fmt) return out;
    for (const Ch* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // Kept so that an unknown or unfinished conversion can be copied to the output from its
        // percent sign on.
        const Ch* start = p;
        ++p;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        // Flags may come in any order and repeat. A '0' is taken here as a flag before the width
        // is read, so "%05d" is the zero flag and width 5.
        bool left = false, plus = false, space = false, zero = false, alt = false;
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '+')
                plus = true;
            else if (*p == ' ')
                space = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alt = true;
            else
                break;
        }
        // -1 means no width was given; the padding sum at the end then comes out negative and
        // nothing is added.
        int width = -1;
        if (*p == '*') {
            // The "*" values are read here, before the value itself: width, then precision, then
            // value. A negative width means left alignment, so -6 with 42 gives "42" and four
            // blanks.
            width = va_arg(ap, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        // -1 means no precision, which differs from 0: a lone "." sets 0 and prints no digits for
        // the value 0, while a negative "*" counts as not given.
        int prec = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                prec = va_arg(ap, int);
                if (prec < 0) prec = -1;
                ++p;
            } else {
                prec = 0;
                while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
            }
        }
        Len len = Len::None;
        bool wideMark = false;  // "w" modifier
        if (*p == 'h') {
            ++p;
            if (*p == 'h') {
                ++p;
                len = Len::hh;
            } else {
                len = Len::h;
            }
        } else if (*p == 'l') {
            ++p;
            if (*p == 'l') {
                ++p;
                len = Len::ll;
            } else {
                len = Len::l;
            }
        } else if (*p == 'L') {
            ++p;
            len = Len::L;
        } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
            p += 3;
            len = Len::I64;
        } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
            len = Len::I32;
        } else if (*p == 'I') {
            ++p;
            len = Len::z;
        } else if (*p == 'z') {
            ++p;
            len = Len::z;
        } else if (*p == 'j') {
            ++p;
            len = Len::j;
        } else if (*p == 't') {
            ++p;
            len = Len::t;
        } else if (*p == 'w') {
            ++p;
            wideMark = true;
        }
        Ch conv = *p;
        // Leaves the whole loop: stepping on from here would carry p past the terminator.
        if (!conv) {
            // An unfinished conversion at the end: written as it stands.
            out.append(start, p);
            break;
        }
        std::basic_string<Ch> body;
        bool numeric = false;
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                numeric = true;
                bool isSigned = conv == 'd' || conv == 'i';
                // The value is held as magnitude and sign apart, so one digit loop serves signed
                // and unsigned input alike.
                unsigned long long mag = 0;
                bool neg = false;
                if (isSigned) {
                    long long v;
                    switch (len) {
                        // Small types reach a variadic call as int, so they are fetched as int and
                        // narrowed afterwards: 200 under "%hhd" becomes -56.
                        case Len::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
                        case Len::h: v = static_cast<short>(va_arg(ap, int)); break;
                        case Len::l: v = va_arg(ap, long); break;
                        case Len::ll:
                        case Len::I64:
                        case Len::j: v = va_arg(ap, long long); break;
                        case Len::z:
                        case Len::t: v = static_cast<long long>(va_arg(ap, ptrdiff_t)); break;
                        default: v = va_arg(ap, int); break;
                    }
                    neg = v < 0;
                    // Negating in unsigned arithmetic also works for the smallest long long, whose
                    // positive value does not fit the signed type.
                    mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                } else {
                    switch (len) {
                        case Len::hh: mag = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
                        case Len::h: mag = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
                        case Len::l: mag = va_arg(ap, unsigned long); break;
                        case Len::ll:
                        case Len::I64:
                        case Len::j: mag = va_arg(ap, unsigned long long); break;
                        case Len::z:
                        case Len::t: mag = va_arg(ap, size_t); break;
                        default: mag = va_arg(ap, unsigned); break;
                    }
                }
                unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
                const char* digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                std::string ds;
                // Precision 0 with value 0 yields no digits. Otherwise the loop runs at least
                // once, so a plain 0 still prints "0"; digits are put in front, lowest first.
                if (!(mag == 0 && prec == 0)) {
                    do {
                        ds.insert(ds.begin(), digits[mag % base]);
                        mag /= base;
                    } while (mag);
                }
                // Precision is a minimum digit count, sign excluded: "%.3d" of 7 gives "007".
                if (prec >= 0 && static_cast<int>(ds.size()) < prec) ds.insert(0, prec - ds.size(), '0');
                std::string prefix;
                if (neg)
                    prefix = "-";
                else if (isSigned && plus)
                    prefix = "+";
                else if (isSigned && space)
                    prefix = " ";
                if (alt && base == 16 && !ds.empty() && ds != "0") prefix += conv == 'X' ? "0X" : "0x";
                // The octal mark is a leading zero, added only if the digits do not already start
                // with one: 8 gives "010".
                if (alt && base == 8 && (ds.empty() || ds[0] != '0')) ds.insert(0, "0");
                // Zeros must go between the sign or "0x" and the digits, so they are added here
                // and not by the common padding: "%05d" of -42 has three units, gets two zeros and
                // gives "-0042". Left alignment or a precision turns this off.
                if (zero && !left && prec < 0 && width > 0) {
                    int pad = width - static_cast<int>(prefix.size() + ds.size());
                    if (pad > 0) ds.insert(0, pad, '0');
                }
                AppendAscii(body, prefix.data(), prefix.size());
                AppendAscii(body, ds.data(), ds.size());
                break;
            }
            case 'p': {
                void* v = va_arg(ap, void*);
                char buf[32];
                // Fixed form: sixteen upper-case digits with leading zeros and no "0x"; precision
                // and the '#' flag have no effect.
                snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
                AppendAscii(body, buf, strlen(buf));
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                numeric = true;
                // Floating-point values are left to snprintf. The conversion is rebuilt as a
                // narrow format from the parsed parts, with any "*" already replaced by its
                // number.
                std::string printfText = "%";
                if (left) printfText += '-';
                if (plus) printfText += '+';
                if (space) printfText += ' ';
                if (zero) printfText += '0';
                if (alt) printfText += '#';
                if (width >= 0) printfText += std::to_string(width);
                if (prec >= 0) printfText += "." + std::to_string(prec);
                char buf[512];
                int n;
                if (len == Len::L) {
                    printfText += 'L';
                    printfText += static_cast<char>(conv);
                    n = snprintf(buf, sizeof buf, printfText.c_str(), va_arg(ap, long double));
                } else {
                    printfText += static_cast<char>(conv);
                    n = snprintf(buf, sizeof buf, printfText.c_str(), va_arg(ap, double));
                }
                if (n < 0) n = 0;
                // snprintf returns the length it wanted, not what it wrote. Clamping to 511 keeps
                // the append inside the buffer, so longer output is cut.
                if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
                AppendAscii(out, buf, static_cast<size_t>(n));
                continue;  // width already applied
            }
            case 'c':
            case 'C': {
                // Both char and char16_t are promoted to int in a variadic call, so one read fits
                // either width.
                int v = va_arg(ap, int);
                bool asWide;
                if (len == Len::l || wideMark)
                    asWide = true;
                else if (len == Len::h)
                    asWide = false;
                else if (conv == 'c')
                    asWide = kWide;
                else
                    asWide = !kWide;
                if (asWide) {
                    char16_t c = static_cast<char16_t>(v);
                    AppendWide(body, &c, 1);
                } else {
                    char c = static_cast<char>(v);
                    AppendNarrow(body, &c, 1);
                }
                break;
            }
            case 's':
            case 'S':
            case 'Z': {
                bool asWide;
                // An explicit modifier wins over the letter; without one, "s" follows the format's
                // width and "S" or "Z" the other.
                if (len == Len::l || wideMark)
                    asWide = true;
                else if (len == Len::h)
                    asWide = false;
                else if (conv == 's')
                    asWide = kWide;
                else
                    asWide = !kWide;
                if (asWide) {
                    const char16_t* s = va_arg(ap, const char16_t*);
                    if (!s) s = u"(null)";
                    size_t n = Len16(s);
                    // Precision counts units of the argument, before any conversion. The length is
                    // measured first, so the text must be terminated even when a precision is
                    // given. A null text is cut as well: "%.3s" gives "(nu".
                    if (prec >= 0 && static_cast<size_t>(prec) < n) n = prec;
                    AppendWide(body, s, n);
                } else {
                    const char* s = va_arg(ap, const char*);
                    if (!s) s = "(null)";
                    size_t n = strlen(s);
                    if (prec >= 0 && static_cast<size_t>(prec) < n) n = prec;
                    AppendNarrow(body, s, n);
                }
                break;
            }
            case 'n':
                // Writing through a caller's pointer is never wanted here.
                (void)va_arg(ap, void*);
                // The argument was still taken off the list, so the conversions that follow stay
                // in step; nothing is written.
                continue;
            default:
                // Unknown conversion: written as it stands.
                out.append(start, p + 1);
                continue;
        }
        // Width is measured in output units after conversion, not in characters on screen.
        int pad = width - static_cast<int>(body.size());
        if (pad > 0) {
            // Numbers have their zeros already, so only blanks are left for them here; texts,
            // characters and pointers do take zeros from the '0' flag.
            Ch fill = (zero && !left && !numeric) ? Ch('0') : Ch(' ');
            if (left) {
                out += body;
                out.append(pad, Ch(' '));
            } else {
                out.append(pad, fill);
                out += body;
            }
        } else {
            out += body;
        }
    }
    return out;
}

}  // namespace

// The limit applies to the finished text, so a long result is built in full before it is cut. The
// list is used up by the call: the caller may only end it with va_end.
std::u16string FormatWV(const char16_t* fmt, va_list ap, size_t maxUnits) {
    std::u16string s = FormatCore<char16_t>(fmt, ap);
    if (s.size() > maxUnits) s.resize(maxUnits);
    return s;
}

std::string FormatAV(const char* fmt, va_list ap, size_t maxBytes) {
    std::string s = FormatCore<char>(fmt, ap);
    if (s.size() > maxBytes) s.resize(maxBytes);
    return s;
}

// va_start must name fmt, the last fixed parameter, and va_end must run in this same function.
std::u16string FormatW(size_t maxUnits, const char16_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::u16string s = FormatWV(fmt, ap, maxUnits);
    va_end(ap);
    return s;
}

std::string FormatA(size_t maxBytes, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatAV(fmt, ap, maxBytes);
    va_end(ap);
    return s;
}

}  // namespace plat
