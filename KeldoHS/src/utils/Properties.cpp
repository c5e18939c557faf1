#include "utils/Properties.h"

#include "utils/HFile.h"

namespace {
template <class Fn>
void ReadProperties(const std::string& path, Fn put) {
    HFile file;
    if (!file.Open(path, "r")) return;
    StdString line;
    while (file.ReadLine(line)) {
        line.Trim();
        if (line.IsEmpty() || line.GetAt(0) == u'#') continue;
        int eq = line.Find(u'=');
        if (eq <= 0) continue;
        StdString key = line.SubString(0, eq), value = line.SubString(eq + 1);
        key.Trim();
        value.Trim();
        put(key, value);
    }
    file.Close();
}
}  // namespace

PropertiesMap LoadProperties(const std::string& path) {
    PropertiesMap map;
    ReadProperties(path, [&](const StdString& k, const StdString& v) { map.emplace(k, v); });
    return map;
}

void MergeProperties(const std::string& path, PropertiesMap& map) {
    ReadProperties(path, [&](const StdString& k, const StdString& v) { map[k] = v; });
}
