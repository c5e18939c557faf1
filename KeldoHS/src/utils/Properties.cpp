#include "utils/Properties.h"

#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {
template <class Fn>
void PutPropertyLine(StdString line, Fn put) {
    line.Trim();
    if (line.IsEmpty() || line.GetAt(0) == u'#') return;
    int eq = line.Find(u'=');
    if (eq <= 0) return;
    StdString key = line.SubString(0, eq), value = line.SubString(eq + 1);
    key.Trim();
    value.Trim();
    put(key, value);
}

template <class Fn>
void ReadProperties(const std::string& path, Fn put) {
    HFile file;
    if (!file.Open(path, "r")) return;
    StdString line;
    while (file.ReadLine(line)) PutPropertyLine(line, put);
    file.Close();
}
}  // namespace

PropertiesMap LoadProperties(const std::string& path) {
    PropertiesMap map;
    ReadProperties(path, [&](const StdString& k, const StdString& v) { map.emplace(k, v); });
    return map;
}

PropertiesMap LoadPropertiesGbk(const std::string& path) {
    PropertiesMap map;
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) return map;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        StdString text(IsUtf8Text(line) ? Utf8ToWString(line) : GbkToWString(line));
        PutPropertyLine(text, [&](const StdString& k, const StdString& v) { map.emplace(k, v); });
    }
    return map;
}

void MergeProperties(const std::string& path, PropertiesMap& map) {
    ReadProperties(path, [&](const StdString& k, const StdString& v) { map[k] = v; });
}
