#include "utils/XmlLimits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "utils/core/Log.h"

namespace {
const char kXmlLimitsSource[] = "src/utils/XmlLimits";

// The walk of a text as TinyXML 2.6 parses it (TiXmlDocument::Parse and the
// Parse of each node kind), keeping only what decides where elements open
// and close. It recurses nowhere and reads each byte a fixed number of
// times. Where TinyXML would fail the walk refuses as well, unless the text
// ends there: past its end TinyXML reads nothing more. Two readings of
// TinyXML skip bytes without looking at them: a UTF-8 lead byte makes it
// step over the bytes its table gives, and a numeric character reference
// makes it jump to the next ";". Texts in which such a step or jump would
// pass over markup are refused, so that everything else can be walked
// byte by byte.
//
// With a sink, the walk tells it each element as it passes; joins (where
// the text's "\r\n" were made "\n") give the positions in the file.
class TinyXmlWalk {
public:
    TinyXmlWalk(const std::string& text, bool utf8, int maxDepth, XmlElementSink* sink = nullptr,
                const std::vector<size_t>* joins = nullptr)
        : m_text(reinterpret_cast<const unsigned char*>(text.c_str())),
          m_size(strlen(text.c_str())),
          m_utf8(utf8),
          m_maxDepth(maxDepth),
          m_sink(sink),
          m_joins(joins) {}

    // Empty when the text may be parsed.
    std::string Run();
    // The refusal is one of a text TinyXML fails to parse itself.
    bool IsMalformed() const { return m_malformed; }
    // After a Run that refused nothing: how many nodes the document has at
    // its top, and where the text ended early, if it did: inside an element
    // (where TinyXML fails) or in the top node starting at Tail().
    int TopNodes() const { return m_topNodes; }
    bool EndedInElement() const { return m_endedInElement; }
    size_t Tail() const { return m_tail; }
    bool IsUtf8() const { return m_utf8; }
    // The start tag at the text's first byte, its attributes told to the
    // sink; false when there is none.
    bool StartTag();

private:
    enum Kind { kDeclaration, kComment, kCdata, kUnknown, kElement };
    struct Open {
        size_t name;
        size_t length;
    };

    unsigned char At(size_t i) const { return i < m_size ? m_text[i] : 0; }
    bool AtEnd(size_t i) const { return i >= m_size; }
    static bool IsSpace(unsigned char c) { return isspace(c) != 0; }
    static bool IsAlpha(unsigned char c) { return c < 127 ? isalpha(c) != 0 : true; }
    static bool IsAlphaNum(unsigned char c) { return c < 127 ? isalnum(c) != 0 : true; }
    static bool IsNameStart(unsigned char c) { return IsAlpha(c) || c == '_'; }
    // TinyXML's ToLower; the markup it compares with is ASCII, which no
    // other byte lowers to.
    static int Lower(unsigned char c) { return c < 0x80 ? tolower(c) : c; }

    size_t SkipSpace(size_t p) const;
    bool StartsWith(size_t p, const char* tag, bool ignoreCase) const;
    // Where tag next starts at or after p; npos when the text ends first.
    size_t Find(size_t p, const char* tag) const;
    size_t ReadName(size_t p) const;
    Kind Identify(size_t p) const;

    bool Refuse(const std::string& why, size_t at);
    // A refusal where TinyXML's own parse fails.
    bool Malformed(const std::string& why, size_t at) {
        m_malformed = true;
        return Refuse(why, at);
    }
    // Each returns false when the walk ends: refused (m_reason set) or the
    // text ended (m_ended).
    bool CheckReferences();
    bool CheckSteps(size_t from);
    bool Attribute(size_t& p, size_t& name, size_t& nameLength, size_t& value, size_t& valueLength, bool& quoted);
    bool Declaration(size_t& p, std::string& encoding);
    bool Leaf(size_t& p, Kind kind);
    bool StartElement(size_t& p, std::vector<Open>& open);
    bool Element(size_t& p);
    // Whether the tag being walked had the attribute name before.
    bool Seen(std::string_view name);
    // Where a position of the text is in the file; positions asked in
    // order.
    size_t FilePosition(size_t p);
    void Tell(size_t start, size_t end, const Open& element);

    const unsigned char* m_text;
    size_t m_size;
    bool m_utf8;
    int m_maxDepth;
    bool m_ended = false;
    bool m_malformed = false;
    std::string m_reason;
    XmlElementSink* m_sink;
    const std::vector<size_t>* m_joins;
    size_t m_joinsBefore = 0;
    std::vector<XmlElementSink::Attribute> m_attributes;
    // The attribute names of the tag being walked: a few looked through,
    // more in a set.
    std::vector<std::string_view> m_seen;
    std::unordered_set<std::string_view> m_seenMany;
    int m_topNodes = 0;
    bool m_endedInElement = false;
    size_t m_tail = std::string::npos;
};

bool TinyXmlWalk::Seen(std::string_view name) {
    constexpr size_t kLookedThrough = 16;
    if (m_seen.size() < kLookedThrough) {
        if (std::find(m_seen.begin(), m_seen.end(), name) != m_seen.end()) return true;
        m_seen.push_back(name);
        return false;
    }
    if (m_seenMany.empty()) m_seenMany.insert(m_seen.begin(), m_seen.end());
    return !m_seenMany.insert(name).second;
}

size_t TinyXmlWalk::FilePosition(size_t p) {
    if (!m_joins) return p;
    while (m_joinsBefore < m_joins->size() && (*m_joins)[m_joinsBefore] < p) ++m_joinsBefore;
    return p + m_joinsBefore;
}

void TinyXmlWalk::Tell(size_t start, size_t end, const Open& element) {
    XmlElementSink::Tag tag;
    tag.text = reinterpret_cast<const char*>(m_text);
    tag.start = start;
    tag.end = end;
    tag.fileStart = FilePosition(start);
    tag.fileEnd = FilePosition(end);
    tag.name = std::string_view(tag.text + element.name, element.length);
    tag.attributes = &m_attributes;
    tag.utf8 = m_utf8;
    m_sink->StartElement(tag);
}

size_t TinyXmlWalk::SkipSpace(size_t p) const {
    if (!m_utf8) {
        while (IsSpace(At(p))) ++p;
        return p;
    }
    // TinyXML skips the byte-order mark and two other non-characters as if
    // they were white space.
    while (At(p)) {
        if (At(p) == 0xEF && ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) || (At(p + 1) == 0xBF && At(p + 2) == 0xBE) ||
                              (At(p + 1) == 0xBF && At(p + 2) == 0xBF))) {
            p += 3;
            continue;
        }
        if (!IsSpace(At(p))) break;
        ++p;
    }
    return p;
}

bool TinyXmlWalk::StartsWith(size_t p, const char* tag, bool ignoreCase) const {
    for (; *tag; ++tag, ++p) {
        const unsigned char c = At(p);
        if (!c) return false;
        if (ignoreCase ? Lower(c) != Lower(static_cast<unsigned char>(*tag)) : c != static_cast<unsigned char>(*tag))
            return false;
    }
    return true;
}

size_t TinyXmlWalk::Find(size_t p, const char* tag) const {
    if (p >= m_size) return std::string::npos;
    const std::string_view text(reinterpret_cast<const char*>(m_text), m_size);
    return text.find(tag, p);
}

size_t TinyXmlWalk::ReadName(size_t p) const {
    if (!IsNameStart(At(p))) return p;
    while (IsAlphaNum(At(p)) || At(p) == '_' || At(p) == '-' || At(p) == '.' || At(p) == ':') ++p;
    return p;
}

TinyXmlWalk::Kind TinyXmlWalk::Identify(size_t p) const {
    if (StartsWith(p, "<?xml", true)) return kDeclaration;
    if (StartsWith(p, "<!--", false)) return kComment;
    if (StartsWith(p, "<![CDATA[", false)) return kCdata;
    if (StartsWith(p, "<!", false)) return kUnknown;
    return IsNameStart(At(p + 1)) ? kElement : kUnknown;
}

bool TinyXmlWalk::Refuse(const std::string& why, size_t at) {
    m_reason = why + " (at byte " + std::to_string(at) + ")";
    return false;
}

bool TinyXmlWalk::CheckReferences() {
    // TinyXML takes "&#x" up to the next ";" and reads back from there to
    // the nearest "x": only a reference of hex digits ends where it seems to.
    for (size_t p = Find(0, "&#"); p != std::string::npos; p = Find(p + 2, "&#")) {
        size_t q = p + 2;
        if (!At(q)) break;
        const bool hex = At(q) == 'x';
        if (hex) ++q;
        while (hex ? isxdigit(At(q)) != 0 : isdigit(At(q)) != 0) ++q;
        if (At(q) != ';' && !AtEnd(q)) return Refuse("a character reference that does not end at its \";\"", p);
    }
    return true;
}

bool TinyXmlWalk::CheckSteps(size_t from) {
    // In UTF-8 TinyXML steps over as many bytes as a lead byte announces,
    // whatever they are: none of them may be where a text, a value or a
    // comment ends, nor the end of the text.
    for (size_t p = from; p < m_size; ++p) {
        const int length = TiXmlBase::utf8ByteTable[m_text[p]];
        for (int k = 1; k < length; ++k) {
            const size_t q = p + static_cast<size_t>(k);
            const unsigned char c = At(q);
            if (c == 0 || c == '<' || c == '"' || c == '\'' || (c == '-' && StartsWith(q, "-->", false)))
                return Refuse("a UTF-8 sequence cut short", p);
        }
    }
    return true;
}

bool TinyXmlWalk::Attribute(size_t& p, size_t& name, size_t& nameLength, size_t& value, size_t& valueLength,
                            bool& quoted) {
    p = SkipSpace(p);
    if (!At(p)) return m_ended = true, false;
    if (!IsNameStart(At(p))) return Malformed("an attribute without a name", p);
    name = p;
    p = ReadName(p);
    nameLength = p - name;
    p = SkipSpace(p);
    if (!At(p)) return m_ended = true, false;
    if (At(p) != '=') return Malformed("an attribute without \"=\"", p);
    p = SkipSpace(p + 1);
    if (!At(p)) return m_ended = true, false;
    const unsigned char quote = At(p);
    quoted = quote == '"' || quote == '\'';
    if (quoted) {
        const char end[2] = {static_cast<char>(quote), 0};
        const size_t close = Find(p + 1, end);
        if (close == std::string::npos) return m_ended = true, false;
        value = p + 1;
        valueLength = close - value;
        p = close + 1;
        return true;
    }
    value = p;
    while (At(p) && !IsSpace(At(p)) && At(p) != '/' && At(p) != '>') {
        if (At(p) == '"' || At(p) == '\'') return Malformed("a quote inside an unquoted attribute value", p);
        ++p;
    }
    valueLength = p - value;
    return true;
}

bool TinyXmlWalk::Declaration(size_t& p, std::string& encoding) {
    // Refused wherever TinyXML's own reading of it would stop: in a
    // declaration that is also where it has misread before.
    const size_t start = p;
    p += 5;
    for (;;) {
        if (!At(p)) return Refuse("a declaration that does not end", start);
        if (At(p) == '>') {
            ++p;
            return true;
        }
        p = SkipSpace(p);
        if (!At(p)) return Refuse("a declaration that does not end", start);
        const bool isEncoding = StartsWith(p, "encoding", true);
        if (StartsWith(p, "version", true) || isEncoding || StartsWith(p, "standalone", true)) {
            size_t name = 0, nameLength = 0, value = 0, valueLength = 0;
            bool quoted = false;
            if (!Attribute(p, name, nameLength, value, valueLength, quoted)) {
                m_ended = false;
                return m_reason.empty() ? Refuse("a declaration that does not end", start) : false;
            }
            if (isEncoding) {
                encoding.assign(reinterpret_cast<const char*>(m_text) + value, valueLength);
                // A reference would be read as the character it names.
                if (quoted && encoding.find('&') != std::string::npos)
                    return Refuse("a reference in the declared encoding", value);
            }
        } else {
            while (At(p) && At(p) != '>' && !IsSpace(At(p))) ++p;
        }
    }
}

bool TinyXmlWalk::Leaf(size_t& p, Kind kind) {
    const char* end = kind == kComment ? "-->" : kind == kCdata ? "]]>" : ">";
    const size_t from = p + (kind == kComment ? 4 : kind == kCdata ? 9 : 1);
    const size_t at = Find(from, end);
    if (at == std::string::npos) return m_ended = true, false;
    p = at + strlen(end);
    return true;
}

bool TinyXmlWalk::StartElement(size_t& p, std::vector<Open>& open) {
    if (static_cast<int>(open.size()) >= m_maxDepth)
        return Refuse("elements nested deeper than " + std::to_string(m_maxDepth), p);
    const size_t tagStart = p;
    // Spaces may stand between "<" and the name: in UTF-8 a byte-order mark
    // does.
    const size_t name = SkipSpace(p + 1);
    p = ReadName(name);
    if (p == name) return AtEnd(p) ? (m_ended = true, false) : Malformed("an element without a name", p);
    const Open element{name, p - name};
    m_seen.clear();
    m_seenMany.clear();
    m_attributes.clear();
    for (int count = 0;;) {
        p = SkipSpace(p);
        if (!At(p)) return m_ended = true, false;
        if (At(p) == '/') {
            ++p;
            if (At(p) == '>') {
                ++p;
                if (m_sink) {
                    Tell(tagStart, p, element);
                    m_sink->EndElement();
                }
                return true;
            }
            return AtEnd(p) ? (m_ended = true, false) : Malformed("a \"/\" in a tag not before its \">\"", p);
        }
        if (At(p) == '>') {
            ++p;
            open.push_back(element);
            if (m_sink) Tell(tagStart, p, element);
            return true;
        }
        size_t attr = 0, attrLength = 0, value = 0, valueLength = 0;
        bool quoted = false;
        if (!Attribute(p, attr, attrLength, value, valueLength, quoted)) return false;
        if (!At(p)) return m_ended = true, false;
        if (++count > XmlLimits::kMaxAttributes)
            return Refuse("more than " + std::to_string(XmlLimits::kMaxAttributes) + " attributes on one element",
                          attr);
        const std::string_view attrName(reinterpret_cast<const char*>(m_text) + attr, attrLength);
        // TinyXML stops at an attribute given twice without saying so.
        if (Seen(attrName)) return Refuse("an attribute given twice", attr);
        if (m_sink) m_attributes.push_back({attrName, value, valueLength, quoted});
    }
}

bool TinyXmlWalk::Element(size_t& p) {
    std::vector<Open> open;
    if (!StartElement(p, open)) return false;
    while (!open.empty()) {
        p = SkipSpace(p);
        if (!At(p)) return m_ended = true, false;
        if (At(p) != '<') {
            p = Find(p, "<");
            if (p == std::string::npos) return m_ended = true, false;
            continue;
        }
        if (At(p + 1) == '/') {
            const Open& top = open.back();
            std::string endTag = "</";
            endTag.append(reinterpret_cast<const char*>(m_text) + top.name, top.length).append(">");
            if (StartsWith(p, endTag.c_str(), false)) {
                p += endTag.size();
                open.pop_back();
                if (m_sink) m_sink->EndElement();
                continue;
            }
            const size_t left = m_size - p;
            if (left < endTag.size() && endTag.compare(0, left, reinterpret_cast<const char*>(m_text) + p, left) == 0)
                return m_ended = true, false;
            return Malformed("an end tag that closes no open element", p);
        }
        const Kind kind = Identify(p);
        if (kind == kElement) {
            if (!StartElement(p, open)) return false;
        } else if (kind == kDeclaration) {
            std::string ignored;
            if (!Declaration(p, ignored)) return false;
        } else if (!Leaf(p, kind)) {
            return false;
        }
    }
    return true;
}

std::string TinyXmlWalk::Run() {
    if (!m_utf8 && At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF) m_utf8 = true;
    bool detecting = !m_utf8;
    if (!CheckReferences() || (m_utf8 && !CheckSteps(0))) return m_reason;
    size_t p = SkipSpace(0);
    while (At(p)) {
        if (At(p) != '<') {
            // TinyXML stops at text after the document's nodes, silently.
            if (Find(p, "<") != std::string::npos) Refuse("text between the document's top nodes", p);
            return m_reason;
        }
        const Kind kind = Identify(p);
        std::string encoding;
        const size_t node = p;
        ++m_topNodes;
        const bool ok = kind == kElement ? Element(p) : kind == kDeclaration ? Declaration(p, encoding) : Leaf(p, kind);
        if (!ok) {
            if (!m_ended) return m_reason;
            if (kind == kElement)
                m_endedInElement = true;
            else
                m_tail = node;
            return std::string();
        }
        if (detecting && kind == kDeclaration) {
            // The declaration sets how TinyXML reads the rest.
            detecting = false;
            m_utf8 = encoding.empty();
            if (!m_utf8) {
                std::string lower;
                for (char c : encoding) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
                m_utf8 = lower.compare(0, 5, "utf-8") == 0 || lower.compare(0, 4, "utf8") == 0;
            }
            if (m_utf8 && !CheckSteps(p)) return m_reason;
        }
        p = SkipSpace(p);
    }
    return std::string();
}

bool TinyXmlWalk::StartTag() {
    if (At(0) != '<' || Identify(0) != kElement) return false;
    std::vector<Open> open;
    size_t p = 0;
    return StartElement(p, open);
}

void RefuseDocument(TiXmlDocument& doc, int error) {
    doc.Clear();
    doc.ClearError();
    doc.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
}

// malformed: TinyXML would fail on it too, which its callers report.
bool LogRefusal(const std::string& name, const std::string& why, std::string* reason, bool malformed) {
    if (!malformed)
        Log::Write(Log::kWarning, kXmlLimitsSource, __LINE__, "xml [%s] refused: %s", name.c_str(), why.c_str());
    if (reason) *reason = why;
    return false;
}

bool Refused(TiXmlDocument& doc, const std::string& name, const std::string& why, std::string* reason,
             bool malformed = false) {
    RefuseDocument(doc, TiXmlBase::TIXML_ERROR);
    return LogRefusal(name, why, reason, malformed);
}

// As TinyXML's loader, in place: line ends made "\n", the text cut at a
// NUL (its first size bytes kept); joins gets where a "\r\n" became "\n".
void JoinLineEnds(std::string& bytes, size_t size, std::vector<size_t>* joins) {
    size_t out = 0;
    for (size_t i = 0; i < size && bytes[i]; ++i) {
        if (bytes[i] != '\r') {
            bytes[out++] = bytes[i];
            continue;
        }
        if (i + 1 < size && bytes[i + 1] == '\n') {
            if (joins) joins->push_back(out);
            ++i;
        }
        bytes[out++] = '\n';
    }
    bytes.resize(out);
}

std::string TooLarge(uint64_t size, size_t maxBytes) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " a document may have";
}

// The file's bytes as TinyXML's loader hands them to the parser; size: what
// the file had when it was looked at.
bool ReadBounded(int fd, uint64_t size, size_t maxBytes, std::string& text, std::string& reason,
                 std::vector<size_t>* joins) {
    // Read to the bound and one byte past it: a file growing meanwhile is
    // still caught.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > maxBytes) break;
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t n = pread(fd, &bytes[got], bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = "cannot be read";
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        reason = "more than the " + std::to_string(maxBytes) + " bytes a document may have";
        return false;
    }
    JoinLineEnds(bytes, got, joins);
    text = std::move(bytes);
    return true;
}

// The walk with a sink, and TinyXML's answer where the walk ended early.
bool WalkWith(const std::string& text, bool utf8, const std::string& name, XmlElementSink& sink,
              const std::vector<size_t>* joins, std::string* reason) {
    if (text.size() > XmlLimits::kMaxBytes)
        return LogRefusal(name, TooLarge(text.size(), XmlLimits::kMaxBytes), reason, false);
    TinyXmlWalk walk(text, utf8, XmlLimits::kMaxDepth, &sink, joins);
    const std::string why = walk.Run();
    if (!why.empty()) return LogRefusal(name, why, reason, walk.IsMalformed());
    const char* failure = nullptr;
    if (walk.EndedInElement()) {
        failure = "the text ends inside an element";
    } else if (walk.Tail() != std::string::npos) {
        // A comment or the like at the top that the text ends in: TinyXML
        // takes some of them as they are. Its answer for the document is its
        // answer for that node.
        TiXmlDocument tail;
        tail.Parse(text.c_str() + walk.Tail(), nullptr, walk.IsUtf8() ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
        if (tail.Error()) failure = tail.ErrorDesc();
    } else if (walk.TopNodes() == 0) {
        failure = "Document empty";
    }
    if (failure && reason) *reason = failure;
    return !failure;
}

TiXmlEncoding EncodingOf(bool utf8) {
    return utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN;
}
}  // namespace

std::string XmlLimits::CheckTinyXml(const std::string& text, bool utf8, int maxDepth, bool* malformed) {
    if (malformed) *malformed = false;
    if (text.size() > kMaxBytes) return TooLarge(text.size(), kMaxBytes);
    TinyXmlWalk walk(text, utf8, maxDepth);
    std::string why = walk.Run();
    if (malformed) *malformed = walk.IsMalformed();
    return why;
}

bool XmlLimits::ReadFile(const std::string& path, std::string& text, std::string& reason, size_t maxBytes) {
    text.clear();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "no such file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        reason = TooLarge(static_cast<uint64_t>(st.st_size), maxBytes);
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot be opened: ") + strerror(errno);
        return false;
    }
    const bool read = ReadBounded(fd, static_cast<uint64_t>(st.st_size), maxBytes, text, reason, nullptr);
    close(fd);
    return read;
}

bool XmlLimits::ReadOpenFile(int fd, std::string& text, std::string& reason, size_t maxBytes,
                             std::vector<size_t>* joins) {
    text.clear();
    if (joins) joins->clear();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "no such file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        reason = TooLarge(static_cast<uint64_t>(st.st_size), maxBytes);
        return false;
    }
    return ReadBounded(fd, static_cast<uint64_t>(st.st_size), maxBytes, text, reason, joins);
}

bool XmlLimits::LoadDocument(TiXmlDocument& doc, const std::string& path, bool utf8, std::string* reason) {
    std::string text, why;
    if (!ReadFile(path, text, why)) {
        // A missing file is the caller's to report, as with TinyXML's loader.
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (reason) *reason = why;
            RefuseDocument(doc, TiXmlBase::TIXML_ERROR_OPENING_FILE);
            return false;
        }
        return Refused(doc, path, why, reason);
    }
    const bool parsed = ParseDocument(doc, text, utf8, path, reason);
    // The document is named by its file, as TinyXML's loader names it.
    doc.SetValue(path);
    return parsed;
}

bool XmlLimits::ParseDocument(TiXmlDocument& doc, const std::string& text, bool utf8, const std::string& name,
                              std::string* reason) {
    bool malformed = false;
    const std::string why = CheckTinyXml(text, utf8, kMaxDepth, &malformed);
    if (!why.empty()) return Refused(doc, name, why, reason, malformed);
    doc.Clear();
    doc.Parse(text.c_str(), nullptr, EncodingOf(utf8));
    if (doc.Error() && reason) *reason = doc.ErrorDesc();
    return !doc.Error();
}

bool XmlLimits::WalkDocument(const std::string& text, bool utf8, const std::string& name, XmlElementSink& sink,
                             std::string* reason) {
    return WalkWith(text, utf8, name, sink, nullptr, reason);
}

bool XmlLimits::WalkFile(int fd, const std::string& path, bool utf8, XmlElementSink& sink, std::string* reason) {
    std::string text, why;
    std::vector<size_t> joins;
    if (!ReadOpenFile(fd, text, why, kMaxBytes, &joins)) {
        // What is not a file is the caller's to report, as with LoadDocument.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (reason) *reason = why;
            return false;
        }
        return LogRefusal(path, why, reason, false);
    }
    return WalkWith(text, utf8, path, sink, &joins, reason);
}

namespace {
// TinyXML's own reading of a quoted value (its text up to the quote, with
// references resolved), which is not public.
class TinyXmlText : public TiXmlBase {
public:
    using TiXmlBase::ReadText;
};

// Keeps the attributes of the one tag it is told.
class StartTagSink : public XmlElementSink {
public:
    explicit StartTagSink(std::vector<std::pair<std::string, std::string>>& attributes) : m_attributes(attributes) {}
    void StartElement(const Tag& tag) override {
        for (const Attribute& a : *tag.attributes)
            m_attributes.emplace_back(std::string(a.name), XmlLimits::AttributeValue(tag, a));
    }
    void EndElement() override {}

private:
    std::vector<std::pair<std::string, std::string>>& m_attributes;
};
}  // namespace

std::string XmlLimits::AttributeValue(const XmlElementSink::Tag& tag, const XmlElementSink::Attribute& attribute) {
    const std::string_view raw(tag.text + attribute.value, attribute.length);
    // Without a reference TinyXML copies a value byte for byte (the walk has
    // made sure no step over a UTF-8 sequence passes its quote).
    if (!attribute.quoted || raw.find('&') == std::string_view::npos) return std::string(raw);
    const char end[2] = {tag.text[attribute.value - 1], 0};
    std::string value;
    TinyXmlText::ReadText(tag.text + attribute.value, &value, false, end, false,
                          tag.utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
    return value;
}

bool XmlLimits::ReadStartTag(std::string tag, bool utf8, std::vector<std::pair<std::string, std::string>>& attributes) {
    attributes.clear();
    // As the file is read for a walk.
    JoinLineEnds(tag, tag.size(), nullptr);
    StartTagSink sink(attributes);
    TinyXmlWalk walk(tag, utf8, kMaxDepth, &sink);
    if (walk.StartTag()) return true;
    attributes.clear();
    return false;
}
