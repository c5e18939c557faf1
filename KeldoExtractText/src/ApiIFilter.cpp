/*
 * Turns a document into plain text and named properties, choosing the extractor by the file's
 * extension. Each extractor fills an ExtractedDocument, and Extract then evens out its whitespace
 * and hands text and properties to the caller. Exceptions derived from std::exception end here as
 * a logged failure. After a failure the file's first bytes are searched for the rights-management
 * marker, which only adds a log line.
 */
#include "KeldoExtractText/src/ApiIFilter.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>

#include "KeldoExtractText/src/Extractors.h"
#include "KeldoExtractText/src/TextDecode.h"
#include "platform/PlatFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Must stay in step with ExtractByType, whose last branch takes every extension not named before
// it as Office Open XML. A new type of another format needs its own branch there as well.
const char* const kSupported[] = {".doc", ".docx", ".docm", ".xls", ".xlsx", ".xlsm", ".ppt",
                                  ".pptx", ".pptm", ".pdf", ".htm",  ".html", ".txt"};

bool IsWhitespace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool ExtractByType(const std::string& path, const std::string& ext, const std::string& runFolder,
                   ExtractedDocument& doc) {
    if (ext == ".txt") return extract_text::ExtractPlainText(path, doc);
    if (ext == ".htm" || ext == ".html") return extract_text::ExtractHtml(path, doc);
    if (ext == ".doc" || ext == ".xls" || ext == ".ppt") return extract_text::ExtractByConverter(path, ext, runFolder, doc);
    if (ext == ".pdf") return extract_text::ExtractPdf(path, runFolder, doc);
    return extract_text::ExtractOfficeOpenXml(path, ext, doc);
}

}  // namespace

namespace extract_text {

// Not a live server: the marker only has to match what rights-managed
// documents carry in their first bytes.
const char* const kRmsServerUrl = "https://rms.keldo.example/_wmcs/licensing";

// Each run becomes one space, at the start and end too: "a", tab, line break, "b" gives "a b", and
// a leading run leaves one leading space.
void CollapseWhitespace(std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char16_t c : text) {
        if (IsWhitespace(c)) {
            if (!inRun) out += u' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    text.swap(out);
}

// Gives local time without leading zeros, such as "2024-3-5 9:7" for seven minutes past nine.
std::u16string FormatFileTime(long long utcSeconds) {
    const time_t t = static_cast<time_t>(utcSeconds);
    // tm counts years from 1900 and months from 0, hence the additions below.
    struct tm local {};
    localtime_r(&t, &local);
    char buf[64];
    snprintf(buf, sizeof buf, "%d-%d-%d %d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min);
    return Utf8ToWString(buf);
}

bool IsRmsOfficeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    std::string bytes(9216, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // Cut to the bytes really read, so a file shorter than the 9216-byte window is searched
    // without padding, and an empty one gives false.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty()) return false;
    for (char& c : bytes)
        if (c == '\0') c = ' ';
    return bytes.find(kRmsServerUrl) != std::string::npos;
}

bool ExtractPlainText(const std::string& path, ExtractedDocument& doc) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        ETLOG(Log::kError, "cannot read file, strFileName=%s", path.c_str());
        return false;
    }
    doc.text = DecodeText(bytes);
    return true;
}

}  // namespace extract_text

bool ApiIFilter::IsSupported(const std::string& path) const {
    const std::string ext = extract_text::GetLowerExtension(path);
    for (const char* supported : kSupported)
        if (ext == supported) return true;
    return false;
}

// On an extractor's failure, text and attributes stay as the caller passed them, because they are
// written only after it succeeded.
bool ApiIFilter::Extract(const std::string& path, std::u16string& text, AttributeMap& attributes) {
    bool ok = false;
    try {
        ExtractedDocument doc;
        ok = ExtractByType(path, extract_text::GetLowerExtension(path), m_runFolder, doc);
        if (ok) {
            extract_text::CollapseWhitespace(doc.text);
            text = doc.text;
            for (auto& property : doc.properties) {
                extract_text::CollapseWhitespace(property.first);
                extract_text::CollapseWhitespace(property.second);
                // Checked after the collapsing; a property lacking a name or a value is left out.
                if (!property.first.empty() && !property.second.empty())
                    attributes.emplace(property.first, property.second);
            }
        }
    } catch (const std::exception& e) {
        ETLOG(Log::kFatal, "an unexpected error is occured, strFileName=%s (%s)", path.c_str(), e.what());
        ok = false;
    }
    if (!ok && extract_text::IsRmsOfficeFile(path))
        ETLOG(Log::kError, "file [%s] is rms office file", path.c_str());
    return ok;
}
