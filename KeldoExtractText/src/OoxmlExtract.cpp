// Office Open XML packages read in memory: the parts are never unpacked,
// and a package may make the reader parse at most kMaxXmlBytes of XML.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeldoExtractText/src/Extractors.h"
#include "platform/ZipFile.h"
#include "utils/core/Log.h"
#include "utils/XmlStream.h"
#include "utils/core/StringConvert.h"

namespace extract_text {
namespace {

// 64 shifted by 20 is 67108864 bytes, one allowance for all parts read through a Package, counted
// unpacked.
constexpr size_t kMaxXmlBytes = 64u << 20;
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Element events with the names split into namespace and local name.
class XmlEvents {
public:
    virtual ~XmlEvents() = default;
    virtual void Start(const std::string& local, const char** attributes) = 0;
    virtual void End(const std::string& local) = 0;
    virtual void Text(const char* data, int length) = 0;
};

// An attribute's value by namespace ("" for none) and local name; null when
// absent. Expat gives namespaced names as "uri|local".
const char* Attr(const char** attributes, const char* ns, const char* local) {
    // Takes the attributes as name and value pairs ended by a null name. The length test makes the
    // whole namespace match, so one that merely begins with ns is refused.
    const size_t nsLen = strlen(ns);
    for (const char** a = attributes; a && a[0]; a += 2) {
        const char* bar = strchr(a[0], '|');
        if (nsLen == 0 ? (!bar && strcmp(a[0], local) == 0)
                       : (bar && static_cast<size_t>(bar - a[0]) == nsLen && strncmp(a[0], ns, nsLen) == 0 &&
                          strcmp(bar + 1, local) == 0))
            return a[1];
    }
    return nullptr;
}

std::string LocalName(const char* name) {
    // Prefixes and namespaces are dropped, so w:t of a document and a:t of a slide both reach the
    // handlers as "t".
    const char* bar = strrchr(name, '|');
    return bar ? bar + 1 : name;
}

bool ParseXml(const std::string& xml, XmlEvents& events) {
    // The package's own byte budget is checked where the parts are read.
    XmlStream stream('|', xml.size());
    if (!stream.IsReady()) return false;
    stream.SetHandlers(
        &events,
        [](void* data, const char* name, const char** attributes) {
            // The pointer was stored as XmlEvents*, so it must be cast back to exactly that type
            // before the virtual call.
            static_cast<XmlEvents*>(data)->Start(LocalName(name), attributes);
        },
        [](void* data, const char* name) { static_cast<XmlEvents*>(data)->End(LocalName(name)); },
        [](void* data, const char* text, int length) { static_cast<XmlEvents*>(data)->Text(text, length); });
    // Events are delivered while parsing runs, so on false the handler may already have added text
    // from before the error.
    return stream.ParseAll(xml);
}

// The package and what may still be read of it.
class Package {
public:
    bool Open(const std::string& path) { return m_zip.Open(path); }
    bool Has(const std::string& part) const { return m_zip.IsFileExist(part); }
    // A part's bytes; false when it is missing or over what is left to read.
    bool Read(const std::string& part, std::string& xml) {
        // The size the archive states is tested before unpacking, so a part that is too large is
        // never expanded; a negative size means there is no such part.
        const int64_t size = m_zip.GetItemSize(part);
        if (size < 0) return false;
        if (static_cast<uint64_t>(size) > m_left) {
            m_overBudget = true;
            return false;
        }
        if (!m_zip.UnzipToMemory(part, xml)) return false;
        // Charges the bytes really unpacked. The min stops the unsigned counter from wrapping
        // below zero if they exceed the stated size. A part read twice is charged twice, as
        // happens with the package's relationships in MainPart and PackageProperties.
        m_left -= std::min<uint64_t>(m_left, xml.size());
        return true;
    }
    bool OverBudget() const { return m_overBudget; }

private:
    ZipFile m_zip;
    uint64_t m_left = kMaxXmlBytes;
    bool m_overBudget = false;
};

// "a/b/../c" to "a/c"; a leading "/" names the package root.
std::string NormalizePart(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The "<=" lets an empty last piece be visited; the loop ends because start becomes
    // path.size() + 1 after the last piece.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") {
            // A ".." with nothing left to remove is ignored, so a path cannot climb above the
            // package root: "../../word/a.xml" gives "word/a.xml".
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Keeps the slash: "word/document.xml" gives "word/", and a part at the root gives an empty
// string.
std::string FolderOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

struct Relationship {
    std::string type, target;
};

// The relationships of a part ("" for the package), by id, with targets
// resolved against the part's folder.
std::map<std::string, Relationship> ReadRelationships(Package& package, const std::string& part) {
    const std::string folder = FolderOf(part);
    // "word/document.xml" leads to "word/_rels/document.xml.rels", and the empty part name to
    // "_rels/.rels".
    const std::string relsPart = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    struct Events : XmlEvents {
        std::map<std::string, Relationship> rels;
        std::string base;
        void Start(const std::string& local, const char** a) override {
            if (local != "Relationship") return;
            const char* id = Attr(a, "", "Id");
            const char* target = Attr(a, "", "Target");
            const char* type = Attr(a, "", "Type");
            const char* mode = Attr(a, "", "TargetMode");
            // External targets, such as web links, are not parts of the package. They are left out
            // of the map, so callers must expect ids they cannot find.
            if (!id || !target || (mode && strcmp(mode, "External") == 0)) return;
            // With base "ppt/", "slides/slide1.xml" becomes "ppt/slides/slide1.xml", while
            // "/ppt/slides/slide1.xml" is taken from the root. A repeated id replaces the earlier
            // entry.
            rels[id] = {type ? type : "", NormalizePart(target[0] == '/' ? target : base + target)};
        }
        void End(const std::string&) override {}
        void Text(const char*, int) override {}
    } events;
    events.base = folder;
    std::string xml;
    // A missing part leaves the map empty, which is normal for parts without relationships, and a
    // broken one keeps the entries read before the error.
    if (package.Read(relsPart, xml)) ParseXml(xml, events);
    return events.rels;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string MainPart(Package& package, const std::string& fallback) {
    for (const auto& rel : ReadRelationships(package, ""))
        if (EndsWith(rel.second.type, "/officeDocument")) return rel.second.target;
    return fallback;
}

// Text of the runs of a word-processing part or a slide: the text elements'
// contents, paragraphs ended by a line break, tabs and breaks as blanks.
class RunText : public XmlEvents {
public:
    explicit RunText(std::string& out) : m_out(out) {}
    void Start(const std::string& local, const char**) override {
        if (local == "t") {
            // Text counts only inside "t" elements, which leaves out field instructions
            // (instrText), deleted text (delText) and the white space between elements.
            m_inText = true;
        } else if (local == "tab" || local == "br" || local == "cr") {
            m_out += ' ';
        }
    }
    void End(const std::string& local) override {
        if (local == "t") {
            m_inText = false;
        } else if (local == "p") {
            m_out += '\n';
        }
    }
    void Text(const char* data, int length) override {
        if (m_inText) m_out.append(data, static_cast<size_t>(length));
    }

private:
    std::string& m_out;
    bool m_inText = false;
};

bool ReadRunText(Package& package, const std::string& part, std::string& out) {
    std::string xml;
    if (!package.Read(part, xml)) return false;
    // The handler appends to the caller's string, so successive slides add up in out.
    RunText events(out);
    return ParseXml(xml, events);
}

bool WordText(Package& package, std::string& out) {
    // Reads the main part alone; headers, footers and notes are parts of their own and add no
    // text.
    return ReadRunText(package, MainPart(package, "word/document.xml"), out);
}

// The relationship ids the part's elements of that local name point
// through (slides of a presentation, sheets of a workbook), in order.
bool PartRelationshipIds(Package& package, const std::string& part, const char* element,
                         std::vector<std::string>& ids) {
    std::string xml;
    if (!package.Read(part, xml)) return false;
    struct Events : XmlEvents {
        const char* element = nullptr;
        std::vector<std::string>* ids = nullptr;
        void Start(const std::string& local, const char** a) override {
            // The namespace matters here: in a slide entry with id="256" and r:id="rId2", only the
            // second is the relationship id that ReadRelationships knows.
            const char* id = local == element ? Attr(a, kRelNs, "id") : nullptr;
            if (id) ids->push_back(id);
        }
        void End(const std::string&) override {}
        void Text(const char*, int) override {}
    } events;
    events.element = element;
    events.ids = &ids;
    return ParseXml(xml, events);
}

// The slides in the order the presentation lists them.
bool SlideText(Package& package, std::string& out) {
    const std::string main = MainPart(package, "ppt/presentation.xml");
    std::vector<std::string> ids;
    if (!PartRelationshipIds(package, main, "sldId", ids)) return false;
    const auto rels = ReadRelationships(package, main);
    for (const std::string& id : ids) {
        auto it = rels.find(id);
        // An id without a relationship is skipped, but a slide that cannot be read or parsed fails
        // the whole presentation instead of giving a partial text.
        if (it != rels.end() && !ReadRunText(package, it->second.target, out)) return false;
    }
    return true;
}

// A shared-strings table: each item's text runs, phonetic runs left out.
class SharedStrings : public XmlEvents {
public:
    std::vector<std::string> items;
    void Start(const std::string& local, const char**) override {
        if (local == "si") {
            // Added even if the item turns out empty, because cells refer to items by position and
            // a gap would shift all later ones.
            items.emplace_back();
            m_inItem = true;
        } else if (local == "rPh") {
            m_inPhonetic = true;
        } else if (local == "t") {
            // An item may hold several runs, each with its own "t", and they join without a blank:
            // "Hel" and "lo" give "Hello". Text may use items.back() because this flag is set only
            // inside an item.
            m_inText = m_inItem && !m_inPhonetic;
        }
    }
    void End(const std::string& local) override {
        if (local == "si") {
            m_inItem = false;
        } else if (local == "rPh") {
            m_inPhonetic = false;
        } else if (local == "t") {
            m_inText = false;
        }
    }
    void Text(const char* data, int length) override {
        if (m_inText) items.back().append(data, static_cast<size_t>(length));
    }

private:
    bool m_inItem = false, m_inPhonetic = false, m_inText = false;
};

// A worksheet's cells in sheet order, each followed by a blank, each row by
// a line break; shared strings resolved, booleans as TRUE and FALSE.
class SheetCells : public XmlEvents {
public:
    SheetCells(const std::vector<std::string>& strings, std::string& out) : m_strings(strings), m_out(out) {}
    void Start(const std::string& local, const char** a) override {
        if (local == "c") {
            const char* type = Attr(a, "", "t");
            m_type = type ? type : "";
            // Cleared per cell and not per value element, so the runs of a rich inline string join
            // into one value.
            m_value.clear();
            m_inCell = true;
        } else if (m_inCell && (local == "v" || local == "t")) {
            m_inValue = true;
        }
    }
    void End(const std::string& local) override {
        if (local == "v" || local == "t") {
            m_inValue = false;
        } else if (local == "c") {
            m_inCell = false;
            if (m_type == "s") {
                const unsigned long index = strtoul(m_value.c_str(), nullptr, 10);
                // The index counts from 0, so a stored "2" picks the third item; one past the
                // table's end gives an empty value and no output.
                m_value = index < m_strings.size() ? m_strings[index] : std::string();
            } else if (m_type == "b") {
                m_value = m_value == "1" ? "TRUE" : "FALSE";
            }
            // Values of other types go out as stored, so a date cell shows its serial number.
            // Empty cells add no blank.
            if (!m_value.empty()) m_out += m_value + ' ';
        } else if (local == "row") {
            m_out += '\n';
        }
    }
    void Text(const char* data, int length) override {
        if (m_inValue) m_value.append(data, static_cast<size_t>(length));
    }

private:
    const std::vector<std::string>& m_strings;
    std::string& m_out;
    std::string m_type, m_value;
    bool m_inCell = false, m_inValue = false;
};

bool WorkbookText(Package& package, std::string& out) {
    const std::string main = MainPart(package, "xl/workbook.xml");
    std::vector<std::string> sheetIds;
    if (!PartRelationshipIds(package, main, "sheet", sheetIds)) return false;
    const auto rels = ReadRelationships(package, main);
    SharedStrings strings;
    // The table has to be complete before any sheet is read, since SheetCells resolves indexes as
    // each cell ends. A workbook without one goes on with an empty table.
    for (const auto& rel : rels) {
        if (!EndsWith(rel.second.type, "/sharedStrings")) continue;
        std::string table;
        if (!package.Read(rel.second.target, table) || !ParseXml(table, strings)) return false;
    }
    for (const std::string& id : sheetIds) {
        auto it = rels.find(id);
        // The workbook lists chart sheets too; their relationship type differs and they hold no
        // cells to read.
        if (it == rels.end() || !EndsWith(it->second.type, "/worksheet")) continue;
        std::string sheet;
        // A new handler for each sheet starts with fresh cell state, while out goes on growing.
        SheetCells cells(strings.items, out);
        if (!package.Read(it->second.target, sheet) || !ParseXml(sheet, cells)) return false;
    }
    return true;
}

// The text of each child element of the root, by local name.
class RootChildren : public XmlEvents {
public:
    std::vector<std::pair<std::string, std::string>> values;
    void Start(const std::string& local, const char**) override {
        // The root is at depth 1 and its children at depth 2, so one entry is opened per child.
        // Text of deeper elements is added to that child's entry, and white space directly under
        // the root is ignored.
        if (++m_depth == 2) values.emplace_back(local, std::string());
    }
    void End(const std::string&) override { --m_depth; }
    void Text(const char* data, int length) override {
        if (m_depth >= 2) values.back().second.append(data, static_cast<size_t>(length));
    }

private:
    int m_depth = 0;
};

// Keywords kept as one text or separated by ";" or ",": one list joined
// with ", ".
std::string JoinKeywords(const std::string& text) {
    // Pieces are trimmed at both ends and blank ones dropped, while blanks inside a piece stay:
    // "red; new york,,blue " gives "red, new york, blue".
    std::string out, word;
    auto flush = [&] {
        const size_t b = word.find_first_not_of(" \t\r\n");
        if (b != std::string::npos) {
            const size_t e = word.find_last_not_of(" \t\r\n");
            out += (out.empty() ? "" : ", ") + word.substr(b, e - b + 1);
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ';' || c == ',') {
            flush();
        } else {
            word += c;
        }
    }
    // The last piece has no separator after it, so it must be flushed here.
    flush();
    return out;
}

void AddProperties(Package& package, const std::string& part, const std::map<std::string, std::string>& names,
                   ExtractedDocument& doc) {
    std::string xml;
    // Properties are optional: a missing or unreadable part adds nothing and does not fail the
    // extraction. After a parse error even the values already collected are dropped.
    if (!package.Has(part) || !package.Read(part, xml)) return;
    RootChildren events;
    if (!ParseXml(xml, events)) {
        ETLOG(Log::kWarning, "properties of [%s] unreadable", part.c_str());
        return;
    }
    for (const auto& value : events.values) {
        auto name = names.find(value.first);
        if (name == names.end()) continue;
        std::u16string text;
        long long seconds = 0;
        // These are the right-hand names of the map in PackageProperties, so renaming a property
        // there must be followed here or its date or list handling is lost.
        if (name->second == "Created" || name->second == "LastSaved" || name->second == "LastPrinted") {
            // A date that cannot be read drops that one property; the others still go in.
            if (!ParseW3cDateTime(value.second, seconds)) continue;
            text = FormatFileTime(seconds);
        } else if (name->second == "Keywords") {
            text = Utf8ToWString(JoinKeywords(value.second));
        } else {
            text = Utf8ToWString(value.second);
        }
        doc.properties.emplace_back(Utf8ToWString(name->second), text);
    }
}

void PackageProperties(Package& package, ExtractedDocument& doc) {
    // Keys are the elements' local names, case included, and values are the property names written
    // out. Elements that are not listed are ignored.
    static const std::map<std::string, std::string> core = {
        {"title", "Title"},       {"subject", "Subject"},         {"creator", "Author"},
        {"keywords", "Keywords"}, {"description", "Comments"},    {"lastModifiedBy", "LastAuthor"},
        {"revision", "RevNumber"}, {"created", "Created"},        {"modified", "LastSaved"},
        {"lastPrinted", "LastPrinted"}};
    static const std::map<std::string, std::string> app = {
        {"Template", "Template"},   {"TotalTime", "EditTime"},     {"Pages", "PageCount"},
        {"Words", "WordCount"},     {"Characters", "CharCount"},   {"Application", "AppName"},
        {"DocSecurity", "DocSecurity"}};
    // The usual part names serve when the package's relationships do not name the property parts.
    std::string corePart = "docProps/core.xml", appPart = "docProps/app.xml";
    for (const auto& rel : ReadRelationships(package, "")) {
        if (EndsWith(rel.second.type, "/metadata/core-properties")) corePart = rel.second.target;
        if (EndsWith(rel.second.type, "/extended-properties")) appPart = rel.second.target;
    }
    AddProperties(package, corePart, core, doc);
    AddProperties(package, appPart, app, doc);
}

}  // namespace

bool ParseW3cDateTime(const std::string& text, long long& utcSeconds) {
    struct tm t {};
    int consumed = 0;
    // %n stores how many characters were read and does not count in the result, so 3 means year,
    // month and day were found. A date alone is accepted and means midnight UTC; a year or a year
    // and month alone is refused.
    if (sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &consumed) != 3) return false;
    const char* rest = text.c_str() + consumed;
    int offset = 0;
    if (*rest == 'T') {
        int n = 0;
        if (sscanf(rest + 1, "%2d:%2d%n", &t.tm_hour, &t.tm_min, &n) != 2) return false;
        rest += 1 + n;
        // Seconds are optional, so "T01:32Z" is read as 01:32:00.
        if (*rest == ':') {
            n = 0;
            if (sscanf(rest + 1, "%2d%n", &t.tm_sec, &n) != 1) return false;
            rest += 1 + n;
            if (*rest == '.')
                while (*++rest >= '0' && *rest <= '9') {
                }
        }
        int oh = 0, om = 0;
        // "+02:00" gives 7200 and "-05:30" gives -19800. "Z" or no zone at all leaves the offset
        // at 0, that is UTC.
        if ((*rest == '+' || *rest == '-') && sscanf(rest + 1, "%2d:%2d", &oh, &om) == 2)
            offset = (*rest == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    }
    // Tested while the month still counts from 1; struct tm wants years since 1900 and months from
    // 0, so 2016-04 becomes 116 and 3.
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31) return false;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC whatever the machine's time zone. Local time runs ahead of
    // UTC for a positive offset, so the offset is subtracted: 03:32 at +02:00 is 01:32 UTC.
    utcSeconds = static_cast<long long>(timegm(&t)) - offset;
    return true;
}

bool ExtractOfficeOpenXml(const std::string& path, const std::string& ext, ExtractedDocument& doc) {
    Package package;
    if (!package.Open(path)) {
        ETLOG(Log::kError, "not an Office Open XML package, strFileName=%s", path.c_str());
        return false;
    }
    std::string text;
    bool ok;
    if (ext == ".docx" || ext == ".docm") {
        ok = WordText(package, text);
    } else if (ext == ".pptx" || ext == ".pptm") {
        ok = SlideText(package, text);
    } else {
        // Takes each remaining extension, so a new format needs its own branch above.
        ok = WorkbookText(package, text);
    }
    if (!ok) {
        // Asked only after a failure, to tell a package that is too large from one without usable
        // content.
        if (package.OverBudget())
            ETLOG(Log::kError, "document [%s] holds more than %u MiB of XML", path.c_str(),
                  static_cast<unsigned>(kMaxXmlBytes >> 20));
        else
            ETLOG(Log::kError, "document [%s] has no readable content", path.c_str());
        return false;
    }
    doc.text = Utf8ToWString(text);
    // Read last, from what the text left of the XML allowance; running out here costs properties
    // but not the text.
    PackageProperties(package, doc);
    return true;
}

}  // namespace extract_text
