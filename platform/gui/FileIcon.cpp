#include "platform/gui/FileIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/DesktopEntry.h"
#include "platform/PlatFile.h"
#include "platform/ProfileIni.h"
#include "platform/gui/GuiThread.h"
#include "platform/gui/Image.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

namespace {

// The lists read here are a few hundred kilobytes; a file far larger is
// not one of them.
constexpr size_t kMaxListBytes = 16u << 20;
// The desktop settings of an XSETTINGS manager are a few kilobytes.
constexpr long kMaxSettingsBytes = 1 << 20;
// How deep themes may inherit from each other.
constexpr int kMaxInheritDepth = 8;

const char* const kIconThemeName = "Net/IconThemeName";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos) end = s.size();
        std::string part = Trimmed(s.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool ReadList(const std::string& path, std::string* text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<uint64_t>(st.st_size) > kMaxListBytes) {
        LOG_ERROR("file icons: [%s] of %lld bytes is too large to be read", path.c_str(),
                  static_cast<long long>(st.st_size));
        return false;
    }
    return plat::ReadWholeFile(path, *text) && text->size() <= kMaxListBytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;  // as written
    std::string lowerPattern;
    bool caseSensitive = false;
};

// One folder of a theme that holds icons of the size.
struct IconFolder {
    std::string subdir;
    bool scalable = false;
};

struct Theme {
    std::string name;
    std::vector<IconFolder> folders;  // index.theme's order
    std::vector<std::string> inherits;
};

// What the look-ups stand on, read once for the environment in use.
struct Sources {
    std::string key;
    std::vector<Glob> globs;  // the files' order
    std::map<std::string, std::string> genericIcons;
    std::vector<std::string> iconBases;  // folders holding themes
    std::vector<Theme> themes;  // the search order
};

std::string EnvValue(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// Everything the sources depend on.
std::string EnvironmentKey() {
    std::string key;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "DISPLAY"}) {
        key += EnvValue(name);
        key.push_back('\0');
    }
    return key;
}

void ReadGlobs(const std::string& mimeFolder, Sources* s) {
    std::string text;
    if (!ReadList(mimeFolder + "/globs2", &text)) return;
    for (const std::string& raw : Lines(text)) {
        if (raw.empty() || raw[0] == '#') continue;
        // weight:type:pattern[:flags]
        const size_t a = raw.find(':');
        const size_t b = a == std::string::npos ? a : raw.find(':', a + 1);
        if (b == std::string::npos) continue;
        Glob g;
        g.weight = atoi(raw.substr(0, a).c_str());
        g.type = raw.substr(a + 1, b - a - 1);
        std::string rest = raw.substr(b + 1);
        const size_t c = rest.find(':');
        if (c != std::string::npos) {
            for (const std::string& flag : Split(rest.substr(c + 1), ','))
                if (flag == "cs") g.caseSensitive = true;
            rest = rest.substr(0, c);
        }
        if (g.type.empty() || rest.empty() || rest == "__NOGLOBS__") continue;
        g.pattern = rest;
        g.lowerPattern = Lower(rest);
        s->globs.push_back(g);
    }
}

void ReadGenericIcons(const std::string& mimeFolder, Sources* s) {
    std::string text;
    if (!ReadList(mimeFolder + "/generic-icons", &text)) return;
    for (const std::string& line : Lines(text)) {
        const size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        // The user's folder comes first and wins.
        s->genericIcons.emplace(line.substr(0, colon), Trimmed(line.substr(colon + 1)));
    }
}

// A folder of index.theme is used for the size when its icons are drawn at
// it: a fixed or threshold folder of exactly that size (PNG), a scalable
// folder whose range holds it (SVG).
bool ReadTheme(const std::string& name, const std::vector<std::string>& bases, Theme* theme) {
    for (const std::string& base : bases) {
        std::string text;
        if (!ReadList(base + "/" + name + "/index.theme", &text)) continue;
        const plat::ProfileIndex index = plat::ProfileDoc::Parse(text).Index();
        const plat::ProfileIndex::Keys* head = index.FindSection(u"Icon Theme");
        if (!head) continue;
        theme->name = name;
        theme->inherits = Split(SysText(plat::ProfileIndex::GetString(head, u"Inherits", u"")), ',');
        for (const std::string& dir : Split(SysText(plat::ProfileIndex::GetString(head, u"Directories", u"")), ',')) {
            const plat::ProfileIndex::Keys* keys = index.FindSection(SysToWide(dir));
            if (!keys) continue;
            auto number = [&](const char16_t* key, int def) {
                const StdString v = plat::ProfileIndex::GetString(keys, key, u"");
                return v.IsEmpty() ? def : atoi(SysText(v).c_str());
            };
            const int size = number(u"Size", 0);
            if (number(u"Scale", 1) != 1) continue;
            const std::string type = SysText(plat::ProfileIndex::GetString(keys, u"Type", u"Threshold"));
            if (type == "Scalable") {
                if (number(u"MinSize", size) <= kFileIconSize && kFileIconSize <= number(u"MaxSize", size))
                    theme->folders.push_back(IconFolder{dir, true});
            } else if (size == kFileIconSize) {
                theme->folders.push_back(IconFolder{dir, false});
            }
        }
        return true;
    }
    return false;
}

// Net/IconThemeName of the XSETTINGS manager of the default screen, as its
// settings window holds it; empty without a manager. The property is
// another program's, so every length is checked against what was read.
std::string XSettingsIconTheme() {
    Display* dpy = detail::OpenPlainDisplay();
    if (!dpy) return std::string();
    std::string theme;
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(dpy));
    const Atom selectionAtom = XInternAtom(dpy, selection.c_str(), False);
    const Atom settingsAtom = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    const Window owner = XGetSelectionOwner(dpy, selectionAtom);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = owner != None &&
                      XGetWindowProperty(dpy, owner, settingsAtom, 0, kMaxSettingsBytes / 4, False, settingsAtom,
                                         &type, &format, &count, &after, &data) == Success &&
                      data && format == 8;
    if (read && count >= 12) {
        const unsigned char* p = data;
        const bool msbFirst = p[0] == 1;
        auto card16 = [msbFirst](const unsigned char* q) {
            return msbFirst ? static_cast<uint32_t>((q[0] << 8) | q[1]) : static_cast<uint32_t>(q[0] | (q[1] << 8));
        };
        auto card32 = [msbFirst](const unsigned char* q) {
            return msbFirst ? (static_cast<uint32_t>(q[0]) << 24) | (static_cast<uint32_t>(q[1]) << 16) |
                                  (static_cast<uint32_t>(q[2]) << 8) | q[3]
                            : static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                                  (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
        };
        auto pad4 = [](size_t n) { return (n + 3) & ~static_cast<size_t>(3); };
        const size_t total = count;
        const uint32_t settings = card32(p + 8);
        size_t at = 12;
        for (uint32_t i = 0; i < settings && at + 4 <= total; ++i) {
            const int kind = p[at];
            const size_t nameLength = card16(p + at + 2);
            at += 4;
            if (pad4(nameLength) > total - at) break;
            const std::string name(reinterpret_cast<const char*>(p + at), nameLength);
            at += pad4(nameLength);
            if (at + 4 > total) break;
            at += 4;  // serial of the last change
            if (kind == 0) {  // integer
                if (at + 4 > total) break;
                at += 4;
            } else if (kind == 1) {  // string
                if (at + 4 > total) break;
                const size_t length = card32(p + at);
                at += 4;
                if (length > total - at || pad4(length) > total - at) break;
                if (name == kIconThemeName) theme.assign(reinterpret_cast<const char*>(p + at), length);
                at += pad4(length);
            } else if (kind == 2) {  // colour
                if (at + 8 > total) break;
                at += 8;
            } else {
                break;
            }
        }
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    // A theme name is one folder name.
    if (theme.find('/') != std::string::npos || theme == "." || theme == "..") return std::string();
    return theme;
}

// gtk-icon-theme-name of the user's GTK settings (GTK 3, then 4).
std::string GtkIconTheme() {
    for (const char* version : {"gtk-3.0", "gtk-4.0"}) {
        std::string text;
        if (!ReadList(plat::GetConfigHome() + "/" + version + "/settings.ini", &text)) continue;
        const std::string name =
            SysText(plat::ProfileDoc::Parse(text).GetString(u"Settings", u"gtk-icon-theme-name", u""));
        const std::string trimmed = Trimmed(name);
        if (!trimmed.empty() && trimmed.find('/') == std::string::npos && trimmed != "." && trimmed != "..")
            return trimmed;
    }
    return std::string();
}

void AddTheme(const std::string& name, int depth, Sources* s, std::set<std::string>* seen) {
    if (name.empty() || depth > kMaxInheritDepth || !seen->insert(name).second) return;
    Theme theme;
    if (!ReadTheme(name, s->iconBases, &theme)) return;
    s->themes.push_back(theme);
    for (const std::string& parent : theme.inherits)
        // hicolor stays last, as every theme falls back to it.
        if (parent != "hicolor") AddTheme(parent, depth + 1, s, seen);
}

std::unique_ptr<Sources> ReadSources(const std::string& key) {
    auto s = std::make_unique<Sources>();
    s->key = key;
    const std::vector<std::string> dataDirs = plat::GetDataDirs();
    for (const std::string& dir : dataDirs) {
        ReadGlobs(dir + "/mime", s.get());
        ReadGenericIcons(dir + "/mime", s.get());
    }
    const std::string home = EnvValue("HOME");
    if (!home.empty() && home[0] == '/') s->iconBases.push_back(home + "/.icons");
    for (const std::string& dir : dataDirs) s->iconBases.push_back(dir + "/icons");
    std::set<std::string> seen;
    for (const std::string& name : {XSettingsIconTheme(), GtkIconTheme(), std::string("Adwaita")})
        AddTheme(name, 0, s.get(), &seen);
    AddTheme("hicolor", 0, s.get(), &seen);
    return s;
}

std::mutex g_sourcesLock;
std::shared_ptr<const Sources> g_sources;

std::shared_ptr<const Sources> CurrentSources() {
    const std::string key = EnvironmentKey();
    std::lock_guard<std::mutex> hold(g_sourcesLock);
    if (!g_sources || g_sources->key != key) g_sources = ReadSources(key);
    return g_sources;
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// As shared-mime-info's own readers match: the name as it is against every
// pattern as written, then, when none matched, in lower case against the
// patterns not marked "cs". Of the matches, the highest weight wins, then
// the longest pattern, then the first.
std::string MimeTypeOf(const Sources& s, const std::string& name) {
    const std::string lower = Lower(name);
    for (int pass = 0; pass < 2; ++pass) {
        const bool folded = pass == 1;
        const Glob* best = nullptr;
        for (const Glob& g : s.globs) {
            if (folded && g.caseSensitive) continue;
            const std::string& pattern = folded ? g.lowerPattern : g.pattern;
            if (best && (g.weight < best->weight ||
                         (g.weight == best->weight && pattern.size() <= best->pattern.size())))
                continue;
            if (fnmatch(pattern.c_str(), (folded ? lower : name).c_str(), 0) == 0) best = &g;
        }
        if (best) return best->type;
    }
    return std::string();
}

std::vector<std::string> IconNamesOf(const Sources& s, const std::string& type) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& n) {
        if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    if (!type.empty()) {
        std::string dashed = type;
        std::replace(dashed.begin(), dashed.end(), '/', '-');
        add(dashed);
        // Without an entry in generic-icons the generic icon is the media
        // type's, as shared-mime-info defines it ("image-x-generic").
        auto it = s.genericIcons.find(type);
        if (it != s.genericIcons.end())
            add(it->second);
        else if (type.find('/') != std::string::npos)
            add(type.substr(0, type.find('/')) + "-x-generic");
    }
    add(type.compare(0, 5, "text/") == 0 ? "text-x-generic" : "application-x-generic");
    return names;
}

std::string FindIconIn(const Sources& s, const std::string& name) {
    // A name is one file name of the theme folders.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::string();
    for (const Theme& theme : s.themes) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool scalable = pass == 1;
            for (const std::string& base : s.iconBases) {
                for (const IconFolder& folder : theme.folders) {
                    if (folder.scalable != scalable) continue;
                    const std::string file =
                        base + "/" + theme.name + "/" + folder.subdir + "/" + name + (scalable ? ".svg" : ".png");
                    if (plat::IsFile(file)) return file;
                }
            }
        }
    }
    return std::string();
}

// The picture of an icon file at the size: an SVG rendered at it, any
// other picture stretched to it when it has another size.
std::unique_ptr<Image> LoadAtIconSize(const std::string& file) {
    if (EndsWithNoCase(file, ".svg")) return LoadSvgImage(file, kFileIconSize, kFileIconSize);
    std::unique_ptr<Image> image = Image::FromFile(file);
    if (!image || image->IsNull()) return nullptr;
    if (image->Width() == kFileIconSize && image->Height() == kFileIconSize) return image;
    return ScaleImage(*image, kFileIconSize, kFileIconSize);
}

std::unique_ptr<Image> FirstIconOf(const Sources& s, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string file = FindIconIn(s, name);
        if (file.empty()) continue;
        if (std::unique_ptr<Image> image = LoadAtIconSize(file)) return image;
    }
    return nullptr;
}

// The picture a Desktop Entry's Icon key names; null when it names none.
std::unique_ptr<Image> DesktopEntryIcon(const Sources& s, const std::string& path) {
    plat::DesktopEntry entry;
    if (!entry.Load(path)) return nullptr;
    std::string icon = entry.Get("Icon");
    if (icon.empty()) return nullptr;
    if (icon[0] == '/') return LoadAtIconSize(icon);
    // Older entries name the theme's file with its extension.
    for (const char* ext : {".png", ".svg", ".xpm"})
        if (EndsWithNoCase(icon, ext)) icon.resize(icon.size() - strlen(ext));
    return FirstIconOf(s, {icon});
}

}  // namespace

std::string MimeTypeOfFileName(const std::string& name) {
    return MimeTypeOf(*CurrentSources(), LastComponent(name));
}

std::vector<std::string> IconNamesOfMimeType(const std::string& mimeType) {
    return IconNamesOf(*CurrentSources(), mimeType);
}

std::vector<std::string> IconThemeNames() {
    std::vector<std::string> names;
    for (const Theme& t : CurrentSources()->themes) names.push_back(t.name);
    return names;
}

std::string FindIconFile(const std::string& iconName) {
    return FindIconIn(*CurrentSources(), iconName);
}

std::unique_ptr<Image> LoadNamedIcon(const std::string& iconName) {
    return FirstIconOf(*CurrentSources(), {iconName});
}

std::unique_ptr<Image> FileTypeIcon(const std::string& fileName) {
    const std::shared_ptr<const Sources> s = CurrentSources();
    return FirstIconOf(*s, IconNamesOf(*s, MimeTypeOf(*s, LastComponent(fileName))));
}

std::unique_ptr<Image> GetFileIcon(const std::string& path, int index) {
    if (path.find("SHELL32.dll") != std::string::npos) return nullptr;
    if (index != -1) return LoadIconImageAt(path, index);
    const std::shared_ptr<const Sources> s = CurrentSources();
    if (plat::IsDir(path)) return FirstIconOf(*s, {"folder"});
    if (EndsWithNoCase(path, ".desktop") && plat::IsFile(path)) {
        if (std::unique_ptr<Image> image = DesktopEntryIcon(*s, path)) return image;
    }
    return FirstIconOf(*s, IconNamesOf(*s, MimeTypeOf(*s, LastComponent(path))));
}

void RefreshFileIcons() {
    std::lock_guard<std::mutex> hold(g_sourcesLock);
    g_sources.reset();
}

}  // namespace gui
