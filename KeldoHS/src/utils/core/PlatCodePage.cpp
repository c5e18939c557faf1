#include "utils/core/PlatCodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>

#include "utils/core/StringConvert.h"

namespace plat {
namespace {

// One converter per thread and direction: iconv_t is not thread-safe and
// opening one per call dominates short conversions.
struct ConverterCache {
    std::map<std::string, iconv_t> map;
    ~ConverterCache() {
        for (auto& kv : map)
            if (kv.second != reinterpret_cast<iconv_t>(-1)) iconv_close(kv.second);
    }
};

iconv_t Converter(const char* to, const char* from) {
    thread_local ConverterCache cache;
    std::string key = std::string(to) + "<" + from;
    auto it = cache.map.find(key);
    if (it != cache.map.end()) {
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    iconv_t cd = iconv_open(to, from);
    cache.map.emplace(key, cd);
    return cd;
}

// Runs iconv over in, appending to out; on a bad sequence appends `bad` and
// skips `skip` input bytes.
void Run(iconv_t cd, const char* in, size_t inLen, std::string& out, const std::string& bad, size_t skip) {
    char buf[4096];
    char* ip = const_cast<char*>(in);
    size_t il = inLen;
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, static_cast<size_t>(op - buf));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (cut short at the end): default character, go on.
        out += bad;
        size_t s = skip < il ? skip : il;
        ip += s;
        il -= s;
    }
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
}

}  // namespace

std::u16string CodePageToUtf16(const std::string& bytes, const char* codePage) {
    std::u16string result;
    if (bytes.empty()) return result;
    iconv_t cd = Converter("UTF-16LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (unsigned char c : bytes) result.push_back(c < 0x80 ? c : u'?');
        return result;
    }
    std::string out;
    Run(cd, bytes.data(), bytes.size(), out, std::string("?\0", 2), 1);
    return BytesToUtf16(out);
}

std::string Utf16ToCodePage(const std::u16string& text, const char* codePage) {
    std::string out;
    if (text.empty()) return out;
    iconv_t cd = Converter(codePage, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::string in = Utf16ToBytes(text);
    // A unit that cannot be converted (unmappable or a lone surrogate) is
    // skipped as one 2-byte unit.
    Run(cd, in.data(), in.size(), out, "?", 2);
    return out;
}

}  // namespace plat
