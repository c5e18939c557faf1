// The free functions of GlobalResource.h: argument map, sizes, addresses,
// texts, the clipboard and the icon keys.
#include <cstdio>
#include <ctime>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Image.h"
#include "ui/UIControl.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// Where an address's file name ends at the latest.
size_t FindUrlCutPosition(const std::string& url) {
    return url.find_first_of("?;<>@![%^*()");
}

bool IsIconKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

void BuildArgumentMap(int argc, const std::vector<StdString>& argv, std::map<StdString, StdString>& map) {
    // The smaller of the two counts, so an argc larger than the vector cannot lead to a read past
    // its end.
    const int count = std::min(argc, static_cast<int>(argv.size()));
    if (count > 0) map[u"path"] = argv[0];
    if (count > 1) map[u"batch"] = argv[1];
    // With five arguments, index 2 is paired with 3, and index 4 has no partner and gets an empty
    // value. A key named "path" or "batch" replaces the entry set above.
    for (int i = 2; i < count; i += 2) map[argv[static_cast<size_t>(i)]] = i + 1 < count ? argv[static_cast<size_t>(i) + 1] : StdString();
}

std::string FormatFileSize(uint64_t bytes) {
    // The unit is chosen before rounding: 1536 gives "1.5KB", and 1048575, one byte short of a
    // megabyte, gives "1024.0KB".
    const float size = static_cast<float>(bytes);
    const float kb = 1024.0f, mb = kb * 1024.0f, gb = mb * 1024.0f;
    char text[64];
    if (size >= gb)
        snprintf(text, sizeof text, "%.1fGB", static_cast<double>(size / gb));
    else if (size >= mb)
        snprintf(text, sizeof text, "%.1fMB", static_cast<double>(size / mb));
    else if (size >= kb)
        snprintf(text, sizeof text, "%.1fKB", static_cast<double>(size / kb));
    else
        snprintf(text, sizeof text, "%.0fB", static_cast<double>(size));
    return text;
}

bool CheckDownloadUrl(const std::string& url, StdString* error) {
    std::string u = url;
    StrTrim(u);
    const char* key = nullptr;
    if (u.empty())
        key = "keldowisp.tip.empty";
    else if (!StrStartsWithIgnoreCase(u, "http://") && !StrStartsWithIgnoreCase(u, "https://"))
        key = "keldowisp.tip.valid.download.url";
    else if (u.size() == 7 || (u.size() == 8 && StrStartsWithIgnoreCase(u, "https://")))
        key = "keldowisp.tip.valid.down.url.length";
    if (!key) return true;
    // Reached only with a key set; a caller that passes no error, as GetFileNameFromUrl does,
    // needs no GlobalResource.
    if (error) *error = GlobalResource::GetInstance()->GetText(SysToWide(key));
    return false;
}

StdString GetFileNameFromUrl(const std::string& url) {
    if (!CheckDownloadUrl(url, nullptr)) return StdString();
    std::string u = url.substr(0, FindUrlCutPosition(url));
    const size_t first = u.find('/'), last = u.rfind('/');
    std::string name;
    if (first != std::string::npos && first + 1 == last)
        name = "index.html";
    else
        name = last == std::string::npos ? u : u.substr(last + 1);
    if (name.empty()) name = "index.html";
    return SysToWide(name);
}

std::string TruncateToByteLength(const std::string& text, size_t limit) {
    std::u16string wide = SysToWide(text).Str();
    while (!wide.empty()) {
        std::string narrow = WStringToUtf8(wide);
        // Strictly less: "abcd" with limit 4 is cut to "abc". A limit of 0 can never be met, so
        // the loop runs the text empty.
        if (narrow.size() < limit) return narrow;
        wide.pop_back();
        // A pair is dropped whole.
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) wide.pop_back();
    }
    return std::string();
}

std::string GetCurrentTimeText() {
    return UInt64ToString(static_cast<uint64_t>(time(nullptr)));
}

std::string GetClipboardText() {
    StdString text;
    if (!gui::GetClipboardText(&text)) return std::string();
    return SysText(text);
}

bool SetClipboardText(const std::string& text) {
    return gui::SetClipboardText(SysToWide(text));
}

std::string GetFileIconKey(const std::string& path, const std::string& extension) {
    std::string key = extension.empty() ? LowerExtension(path) : extension;
    // The key becomes part of a path, so one with a slash or a dot falls back to "default". A
    // given extension is used without its dot and keeps its letter case.
    bool plain = !key.empty() && key.size() <= 16;
    for (char c : key) plain = plain && IsIconKeyChar(c);
    if (!plain) key = "default";
    if (!UIControl::HasFileIcon(key)) {
        // The key "zip" gives temp/1.zip under the program folder, and "default" gives temp/1
        // without an extension.
        const std::string sample = GlobalResource::GetInstance()->GetRootPath() + "temp/1" +
                                   (key == "default" ? std::string() : "." + key);
        if (!HFile::IsFileExist(sample)) {
            HFile::CreateDirs(HFile::GetDirPart(sample));
            // Append mode creates the missing file but does not empty one that has appeared since
            // the test.
            if (FILE* f = fopen(sample.c_str(), "ab")) fclose(f);
        }
        UIControl::AddFileIcon(UIControl::IconBitmapFromPath(sample), key);
    }
    return key;
}
