/*
 * Reads and edits INI files as a list of lines, so text that is not edited goes back as it was
 * read. Each path text has one shared state with a lock and the last parsed document; reads go
 * through Current, which parses again when the file's identity has changed. Writes copy that
 * document, change the copy and hand it to Replace, all under the same lock. Section and key names
 * are stored folded to lower case, so a look-up has to fold its argument first.
 */
#include "platform/ProfileIni.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {

std::u16string Fold(const std::u16string& s) {
    std::u16string out(s);
    for (char16_t& c : out) c = textrule::ToLowerUnit(c);
    return out;
}

std::u16string FoldUtf8(const std::string& s) {
    return Fold(Utf8ToWString(s));
}

bool IsIniBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsIniBlank(s[b])) ++b;
    while (e > b && IsIniBlank(s[e - 1])) --e;
    // A text of blanks alone leaves b equal to e and gives an empty string.
    return s.substr(b, e - b);
}

// A value in matching quotes reads without them, as on Windows.
std::string Unquote(const std::string& v) {
    // The size check keeps a lone quote from matching itself as both ends. One pair is removed:
    // "'a'" reads as 'a' with its single quotes.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

// The name of a "[name]" line: up to the last "]", or to the end of an
// unclosed line, without surrounding blanks.
std::string SectionText(const std::string& raw) {
    std::string text = Trim(raw);
    size_t close = text.rfind(']');
    // Callers pass lines whose trimmed text starts with "[", so there is a character to skip. "[ a
    // ] x" gives "a", and "[a]b]" gives "a]b" because the last bracket counts.
    return Trim(close == std::string::npos || close == 0 ? text.substr(1) : text.substr(1, close - 1));
}

bool HasLineBreak(const StdString& s) {
    return s.Find(u'\r') >= 0 || s.Find(u'\n') >= 0;
}

// An unreadable file gives the same empty text as an empty one, and so parses to a document
// without lines.
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string();
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// What the process knows of one file: its lock and its last parsed
// content with the file identity it was read from. Every write replaces
// the file (a new inode), so an unchanged identity means unchanged content
// and the hot in-use queries cost one stat.
struct FileState {
    // Recursive, so that a callback running inside UpdateProfile can read the same path on the
    // same thread without blocking itself.
    std::recursive_mutex lock;
    bool cached = false;
    struct stat st {};
    ProfileDoc doc;
};

// The table lock covers just the look-up. States are never removed and sit behind pointers, so the
// reference stays valid after the lock is released. The key is the path as text: two spellings of
// one file get separate locks and caches.
FileState& StateOf(const std::string& path) {
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<FileState>> table;
    std::lock_guard<std::mutex> g(tableLock);
    auto& slot = table[path];
    if (!slot) slot = std::make_unique<FileState>();
    return *slot;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    // Size and time are compared too, because a program that edits the file in place keeps its
    // inode.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file's content; the caller holds the state's lock.
const ProfileDoc& Current(const std::string& path, FileState& state) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A missing file reads as an empty document, which lets UpdateProfile create it. Dropping
        // the cached content keeps old values from outliving a deleted file.
        state.cached = false;
        state.doc = ProfileDoc();
        return state.doc;
    }
    if (state.cached && SameFile(st, state.st)) return state.doc;
    // Stat before the read: a change in between shows at the next stat.
    state.doc = ProfileDoc::Parse(ReadBytes(path));
    state.st = st;
    state.cached = true;
    return state.doc;
}

bool Replace(const std::string& path, FileState& state, const ProfileDoc& doc) {
    // Cleared before the write, so after a failure, or when the stat below fails, the next read
    // parses the file from disk.
    state.cached = false;
    if (!WriteFileAtomic(path, doc.Serialize())) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // The document just written becomes the cache, which spares the next reader a parse.
        state.doc = doc;
        state.st = st;
        state.cached = true;
    }
    return true;
}

}  // namespace

ProfileDoc ProfileDoc::Parse(const std::string& bytes) {
    ProfileDoc doc;
    // Skips a UTF-8 byte order mark, which would otherwise hide a "[" at the start of the first
    // line. It is not kept in the document, so Serialize writes none.
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool inSection = false;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // A last line without a line break ends at the end of the text, and pos then passes the
        // size. A break at the very end adds no empty line.
        if (end == std::string::npos) end = bytes.size();
        Line line;
        line.raw = bytes.substr(pos, end - pos);
        if (!line.raw.empty() && line.raw.back() == '\r') line.raw.pop_back();
        pos = end + 1;

        std::string text = Trim(line.raw);
        if (!text.empty() && text[0] == '[') {
            line.kind = Line::kSection;
            line.name = FoldUtf8(SectionText(line.raw));
            inSection = true;
        } else if (inSection && !text.empty() && text[0] != ';') {
            size_t eq = text.find('=');
            // Without "=" eq is npos and the whole text is the key, with no value set. "a = b=c"
            // has the key a and the value b=c, while "=x" has an empty key and is not stored as
            // one.
            std::string key = Trim(text.substr(0, eq));
            if (!key.empty()) {
                line.kind = Line::kKey;
                line.name = FoldUtf8(key);
                if (eq != std::string::npos) line.valueUtf8 = Unquote(Trim(text.substr(eq + 1)));
            }
        }
        doc.m_lines.push_back(std::move(line));
    }
    return doc;
}

std::string ProfileDoc::Serialize() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.raw;
        // Line ends come out as CR LF whatever the file had, the last line included.
        out += "\r\n";
    }
    return out;
}

int ProfileDoc::FindSection(const std::u16string& folded) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::kSection && m_lines[i].name == folded) return static_cast<int>(i);
    return -1;
}

int ProfileDoc::SectionEnd(int sectionLine) const {
    // The result is one past the section's last line, or the number of lines for the last section,
    // so callers treat it as an exclusive end.
    size_t i = static_cast<size_t>(sectionLine) + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::kSection) ++i;
    return static_cast<int>(i);
}

int ProfileDoc::FindKey(int sectionLine, const std::u16string& folded) const {
    int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const Line& line = m_lines[static_cast<size_t>(i)];
        if (line.kind == Line::kKey && line.name == folded) return i;
    }
    return -1;
}

std::vector<StdString> ProfileDoc::SectionNames() const {
    std::vector<StdString> names;
    std::set<std::u16string> seen;
    for (const Line& line : m_lines) {
        // Names are compared folded but returned in their first spelling: [Main] followed by
        // [MAIN] gives Main once.
        if (line.kind != Line::kSection || !seen.insert(line.name).second) continue;
        names.push_back(StdString(Utf8ToWString(SectionText(line.raw))));  // as written
    }
    return names;
}

bool ProfileDoc::HasSection(const StdString& section) const {
    return FindSection(Fold(section.Str())) >= 0;
}

// value is written on success alone. Just the first section of a name is searched, so a key that
// stands only in a repeated section is not found.
bool ProfileDoc::Find(const StdString& section, const StdString& key, StdString* value) const {
    int s = FindSection(Fold(section.Str()));
    if (s < 0) return false;
    int k = FindKey(s, Fold(key.Str()));
    if (k < 0) return false;
    *value = StdString(Utf8ToWString(m_lines[static_cast<size_t>(k)].valueUtf8));
    return true;
}

ProfileIndex ProfileDoc::Index() const {
    ProfileIndex index;
    // The first section and the first key of a name win, as in Find.
    ProfileIndex::Keys* section = nullptr;
    bool firstOfName = false;
    for (const Line& line : m_lines) {
        if (line.kind == Line::kSection) {
            // For a repeated section emplace returns the existing entry and false, and firstOfName
            // then keeps the keys of the repeat out.
            auto inserted = index.m_values.emplace(line.name, ProfileIndex::Keys());
            section = &inserted.first->second;
            firstOfName = inserted.second;
        } else if (line.kind == Line::kKey && section && firstOfName) {
            // emplace leaves an existing entry alone, so a repeated key keeps its first value.
            section->emplace(line.name, line.valueUtf8);
        }
    }
    return index;
}

StdString ProfileIndex::GetString(const StdString& section, const StdString& key, const StdString& def) const {
    return GetString(FindSection(section), key, def);
}

const ProfileIndex::Keys* ProfileIndex::FindSection(const StdString& section) const {
    auto s = m_values.find(Fold(section.Str()));
    // The pointer leads into this index and must not be used after it is gone. Holding it saves
    // folding and finding the section again for each key.
    return s == m_values.end() ? nullptr : &s->second;
}

// The key must already be folded; the GetString below folds its own.
const std::string* ProfileIndex::FindFolded(const Keys* keys, const std::u16string& foldedKey) {
    if (!keys) return nullptr;
    auto k = keys->find(foldedKey);
    return k == keys->end() ? nullptr : &k->second;
}

StdString ProfileIndex::GetString(const Keys* keys, const StdString& key, const StdString& def) {
    if (!keys) return def;
    auto k = keys->find(Fold(key.Str()));
    return k == keys->end() ? def : StdString(Utf8ToWString(k->second));
}

StdString ProfileDoc::GetString(const StdString& section, const StdString& key, const StdString& def) const {
    StdString value;
    return Find(section, key, &value) ? value : def;
}

int ProfileDoc::GetInt(const StdString& section, const StdString& key, int def) const {
    StdString value;
    // A missing or empty value gives def, but text without leading digits gives 0: "12ab" reads as
    // 12 and "ab" as 0.
    if (!Find(section, key, &value) || value.IsEmpty()) return def;
    const std::u16string& s = value.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    long long n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        n = n * 10 + (s[i] - u'0');
        // "4294967295" passes the limit at its tenth digit, stops there and comes out as -1 after
        // the conversion. n was at most 0x7fffffff before the step, so the multiplication fits in
        // long long.
        if (n > 0x7fffffffLL) break;  // keep far from overflow; wraps to 32 bits below
    }
    return static_cast<int>(static_cast<unsigned int>(negative ? -n : n));
}

bool ProfileDoc::SetString(const StdString& section, const StdString& key, const StdString& value) {
    // A line break would start a line of its own (another key or section).
    if (section.IsEmpty() || HasLineBreak(section) || key.IsEmpty() || HasLineBreak(key) || key.Find(u'=') >= 0 ||
        HasLineBreak(value))
        return false;
    std::u16string foldedSection = Fold(section.Str());
    std::u16string foldedKey = Fold(key.Str());
    int s = FindSection(foldedSection);
    if (s < 0) {
        // A blank line sets the new section apart, unless the document is empty or already ends in
        // one.
        if (!m_lines.empty() && !Trim(m_lines.back().raw).empty()) m_lines.push_back(Line());
        Line head;
        head.kind = Line::kSection;
        head.name = foldedSection;
        head.raw = "[" + WideToUtf8(section) + "]";
        m_lines.push_back(std::move(head));
        s = static_cast<int>(m_lines.size()) - 1;
    }
    std::string valueUtf8 = WideToUtf8(value);
    int k = FindKey(s, foldedKey);
    if (k >= 0) {
        Line& line = m_lines[static_cast<size_t>(k)];
        std::string text = Trim(line.raw);
        // Keeps the key's spelling from the file but not the blanks around "=" or old quotes: Name
        // = "x" set to y becomes Name=y. A line without "=" is taken whole as the key.
        line.raw = Trim(text.substr(0, text.find('='))) + "=" + valueUtf8;
        line.valueUtf8 = valueUtf8;
        return true;
    }
    // After the section's last non-empty line, so blank separators stay.
    int at = SectionEnd(s);
    while (at > s + 1 && Trim(m_lines[static_cast<size_t>(at - 1)].raw).empty()) --at;
    Line line;
    line.kind = Line::kKey;
    line.name = foldedKey;
    line.raw = WideToUtf8(key) + "=" + valueUtf8;
    line.valueUtf8 = valueUtf8;
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at goes from 3 to 2
    // and the new key lands before the blank. In a section without keys or comments it lands right
    // after the header.
    m_lines.insert(m_lines.begin() + at, std::move(line));
    return true;
}

bool ProfileDoc::DeleteSection(const StdString& section) {
    std::u16string folded = Fold(section.Str());
    bool any = false;
    // Sections of the same name are all removed, since the next one would otherwise take the place
    // of the first. Each round searches again because erasing shifts the line numbers.
    for (int s = FindSection(folded); s >= 0; s = FindSection(folded)) {
        // Takes the header and all lines up to the next header, comments and blanks included.
        m_lines.erase(m_lines.begin() + s, m_lines.begin() + SectionEnd(s));
        any = true;
    }
    return any;
}

bool ProfileDoc::DeleteKey(const StdString& section, const StdString& key) {
    int s = FindSection(Fold(section.Str()));
    if (s < 0) return false;
    int k = FindKey(s, Fold(key.Str()));
    if (k < 0) return false;
    // Removes the line that Find reads. If the key is repeated in the section, the next one is
    // found from then on.
    m_lines.erase(m_lines.begin() + k);
    return true;
}

ProfileDoc ReadProfile(const std::string& path) {
    FileState& state = StateOf(path);
    std::lock_guard<std::recursive_mutex> g(state.lock);
    // The copy is made before the guard releases the lock, so another thread cannot replace the
    // document halfway.
    return Current(path, state);
}

ProfileIndex ReadProfileIndex(const std::string& path) {
    FileState& state = StateOf(path);
    std::lock_guard<std::recursive_mutex> g(state.lock);
    return Current(path, state).Index();
}

bool UpdateProfile(const std::string& path, const std::function<bool(ProfileDoc&)>& change) {
    FileState& state = StateOf(path);
    std::lock_guard<std::recursive_mutex> g(state.lock);
    // change works on a copy, so returning false leaves file and cache as they were. It must not
    // write the same path itself, because Replace would then put this earlier copy over that
    // write.
    ProfileDoc doc = Current(path, state);
    if (!change(doc)) return false;
    return Replace(path, state, doc);
}

// Reads through the cached content without copying it.
template <class Fn>
auto WithProfile(const std::string& path, Fn fn) {
    FileState& state = StateOf(path);
    std::lock_guard<std::recursive_mutex> g(state.lock);
    // fn runs under the lock and must return values of its own: a pointer into the document could
    // dangle after the next read or write.
    return fn(Current(path, state));
}

std::vector<StdString> GetProfileSectionNames(const std::string& path) {
    return WithProfile(path, [](const ProfileDoc& doc) { return doc.SectionNames(); });
}

StdString GetProfileString(const std::string& path, const StdString& section, const StdString& key,
                           const StdString& def) {
    return WithProfile(path, [&](const ProfileDoc& doc) { return doc.GetString(section, key, def); });
}

int GetProfileInt(const std::string& path, const StdString& section, const StdString& key, int def) {
    return WithProfile(path, [&](const ProfileDoc& doc) { return doc.GetInt(section, key, def); });
}

bool WriteProfileString(const std::string& path, const StdString& section, const StdString& key,
                        const StdString& value) {
    return WriteProfileStrings(path, section, {{key, value}});
}

bool WriteProfileStrings(const std::string& path, const StdString& section,
                         const std::vector<std::pair<StdString, StdString>>& keyValues) {
    // A key that cannot be stored refuses the whole call.
    return UpdateProfile(path, [&](ProfileDoc& doc) {
        // Keys set before a refused one exist just in the copy, which is dropped, so a call stores
        // all its pairs or none.
        for (const auto& kv : keyValues)
            if (!doc.SetString(section, kv.first, kv.second)) return false;
        return true;
    });
}

bool DeleteProfileSection(const std::string& path, const StdString& section) {
    FileState& state = StateOf(path);
    std::lock_guard<std::recursive_mutex> g(state.lock);
    ProfileDoc doc = Current(path, state);
    // A section that is not there counts as deleted, without rewriting the file. UpdateProfile
    // would report that case as false, so its steps are repeated here.
    if (!doc.DeleteSection(section)) return true;
    return Replace(path, state, doc);
}

}  // namespace plat
