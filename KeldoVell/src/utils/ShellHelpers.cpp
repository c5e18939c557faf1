/*
 * Gathers independent helpers for paths, files, text and XML. Most work only on their arguments;
 * the path and file helpers also consult the disk, and the time helpers the system clock.
 * PathsEqual builds on GetLongPath, and the address tests share one check for https.
 */
#include "KeldoVell/src/utils/ShellHelpers.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

std::string GetLongPath(const std::string& path) {
    if (path.empty() || !HFile::IsPathExist(path)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

namespace {

std::string ComparablePath(const std::string& path) {
    const std::string resolved = GetLongPath(path);
    // The folder test decides the form, so an existing folder written with and without its last
    // "/" compares equal.
    if (HFile::IsDirExist(resolved)) return HFileEx::NormalizeDirPath(resolved);
    return HFileEx::CollapseSlashes(resolved);
}

}  // namespace

bool PathsEqual(const std::string& a, const std::string& b) {
    return StrEqualsIgnoreCase(ComparablePath(a), ComparablePath(b));
}

bool ReadFileText(const std::string& path, std::string& out) {
    // On false, out keeps its former content.
    const int64_t size = HFile::GetFileSize(path);
    if (size <= 0) return false;
    std::vector<char> buffer;
    try {
        buffer.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The buffer has one byte more than the file's size, which leaves room for the zero even after
    // a full read. If fewer bytes arrive, the zero at n ends the text there.
    const size_t n = HFile::ReadToBuffer(path, buffer.data(), static_cast<size_t>(size));
    buffer[n] = '\0';
    out.assign(buffer.data());
    return true;
}

std::string MakeUniqueName() {
    static std::atomic<unsigned long> counter{1000};
    // The atomic step gives two threads different numbers even within the same second.
    const unsigned long number = counter.fetch_add(1);
    const auto seconds = static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)));
    return std::to_string(seconds) + "l" + std::to_string(number) + "l";
}

int64_t MsSince1970() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool StrEquals(const std::string& a, const std::string& b) {
    return a == b;
}

bool StrContains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// "1F" gives 1 * 16 + 15 = 31, and "FFFFFFFF" gives -1. In "0x10" the "x" counts as a zero digit,
// so the result is 16. The sum is unsigned because signed overflow would be undefined.
int32_t HexToInt(const std::string& text) {
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        value = value * 16 + digit;
    }
    return static_cast<int32_t>(value);
}

StdString GetNowText() {
    const time_t now = time(nullptr);
    tm local{};
    // localtime_r fills the caller's structure, where localtime would use a buffer shared between
    // threads.
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return SysToWide(text);
}

void NormalizeQuotes(StdString& text) {
    text.ReplaceAll(u"\u201c", u"\"");
    text.ReplaceAll(u"\u201d", u"\"");
    text.ReplaceAll(u"\u2018", u"'");
    text.ReplaceAll(u"\u2019", u"'");
    text.ReplaceAll(u"\u00d7", u"*");
}

// A "-" is kept wherever it stands: "1-2px" gives "1-2".
std::string KeepDigitsAndMinus(const std::string& text) {
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '-') kept += c;
    return kept;
}

bool ContainsAnyChar(const std::string& text, const std::string& chars) {
    if (text.empty() || chars.empty()) return false;
    // Compared as UTF-16, because two different characters can share a byte in UTF-8 and would
    // match falsely.
    return SysToWide(text).Str().find_first_of(SysToWide(chars).Str()) != std::u16string::npos;
}

bool HasControlCharacter(const std::string& text) {
    // The bytes are read as unsigned; as signed ones, UTF-8 bytes from 0x80 up would be negative
    // and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool HasControlCharacter(const StdString& text) {
    for (char16_t c : text.Str())
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsWebAddress(const StdString& url) {
    return IsWebAddress(WideToUtf8(url));
}

bool IsWebAddress(const std::string& url) {
    return (StrStartsWithIgnoreCase(url, "http://") && url.size() > 7) || IsHttpsAddress(url);
}

bool IsHttpsAddress(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "https://") && url.size() > 8;
}

StdString XmlGetDownloadId(const TiXmlElement* element) {
    return Jquery::GetAttrW(element, "downloadid");
}

// The given node itself is not tested. An empty value matches the first element that lacks the
// attribute. The recursion goes one call deeper for each level of nesting.
TiXmlElement* FindElementByAttribute(TiXmlNode* node, const std::string& name, const std::string& value) {
    if (!node) return nullptr;
    for (TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (Jquery::GetAttr(child, name) == value) return child;
        if (TiXmlElement* found = FindElementByAttribute(child, name, value)) return found;
    }
    return nullptr;
}
