// The bounds every XML document of the program passes before a parser sees
// it: packages, downloads, replies of online services and files a user may
// edit are outside input. A document nested deeper than kMaxDepth elements,
// larger than kMaxBytes, or one whose reading by TinyXML could not be
// foreseen, is never parsed and counts as a document that does not parse.
//
// TinyXML parses recursively, one stack frame per open element, and a few
// of its readings skip bytes (UTF-8 lead bytes, numeric character
// references); the check walks the text the way TinyXML 2.6 reads it,
// without recursion, and refuses the constructs in which a skip could hide
// markup from the walk. Documents read through expat are bounded by
// XmlStream, which counts the nesting as expat reports it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TiXmlDocument;

// What a walk of a document tells of its elements, in document order: the
// elements TinyXML would make of it, without a tree built (a tree of
// TinyXML takes ten times the size of its text and more).
class XmlElementSink {
public:
    struct Attribute {
        std::string_view name;
        // Where the value starts in the text (past its quote) and its bytes.
        size_t value = 0;
        size_t length = 0;
        bool quoted = false;
    };
    struct Tag {
        // The text walked, with a NUL after its end.
        const char* text = nullptr;
        // Its "<" and the byte past its ">", in the text and in the file it
        // was read from (line ends as the file has them).
        size_t start = 0, end = 0, fileStart = 0, fileEnd = 0;
        std::string_view name;
        const std::vector<Attribute>* attributes = nullptr;
        // How TinyXML reads it: as UTF-8 or byte by byte.
        bool utf8 = true;
    };
    virtual ~XmlElementSink() = default;
    // An element's start; EndElement follows once its content has been
    // told (at once for "<name/>").
    virtual void StartElement(const Tag& tag) = 0;
    virtual void EndElement() = 0;
};

class XmlLimits {
public:
    // Nesting of elements that is still parsed: one more is refused.
    static constexpr int kMaxDepth = 256;
    // Bytes of one document, and of any whole-entry read of a package.
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    // Attributes of one element: TinyXML looks each one up among those
    // before it.
    static constexpr int kMaxAttributes = 4096;

    // Empty when TinyXML may parse the text, else the reason it may not.
    // utf8: read as UTF-8 (TIXML_ENCODING_UTF8), else as TinyXML detects
    // (TIXML_ENCODING_UNKNOWN). The text ends at its first NUL, as TinyXML
    // reads it. *malformed tells a text TinyXML itself fails to parse from
    // one beyond the bounds.
    static std::string CheckTinyXml(const std::string& text, bool utf8, int maxDepth = kMaxDepth,
                                    bool* malformed = nullptr);
    // The file as TinyXML's own loader hands it to the parser (each "\r\n"
    // and lone "\r" made "\n", cut at the first NUL); false with the reason
    // when it is missing, unreadable or larger than maxBytes.
    static bool ReadFile(const std::string& path, std::string& text, std::string& reason, size_t maxBytes = kMaxBytes);
    // The same of an open file, read from its start; joins, when given,
    // gets where in the text a "\r\n" became "\n", in order.
    static bool ReadOpenFile(int fd, std::string& text, std::string& reason, size_t maxBytes = kMaxBytes,
                             std::vector<size_t>* joins = nullptr);
    // TiXmlDocument::LoadFile and TiXmlDocument::Parse through the bounds:
    // true when the document parsed without error. A refused document is
    // left empty with an error set; a refusal other than of a text TinyXML
    // fails to parse anyway is logged with the file's path or the name
    // given, and its reason is put into *reason.
    static bool LoadDocument(TiXmlDocument& doc, const std::string& path, bool utf8, std::string* reason = nullptr);
    static bool ParseDocument(TiXmlDocument& doc, const std::string& text, bool utf8, const std::string& name,
                              std::string* reason = nullptr);
    // ParseDocument and LoadDocument (of a file open at fd) with the same
    // answer and log lines, the elements told to sink instead: what the
    // sink was told of a document that fails is to be dropped.
    static bool WalkDocument(const std::string& text, bool utf8, const std::string& name, XmlElementSink& sink,
                             std::string* reason = nullptr);
    static bool WalkFile(int fd, const std::string& path, bool utf8, XmlElementSink& sink,
                         std::string* reason = nullptr);
    // The value of an attribute of a tag told to a sink, as TinyXML reads
    // it: references in a quoted value resolved.
    static std::string AttributeValue(const XmlElementSink::Tag& tag, const XmlElementSink::Attribute& attribute);
    // The attributes of one start tag ("<name ...>" or "<name .../>", as its
    // file holds it) as TinyXML reads them, in order; false when the bytes
    // are not such a tag.
    static bool ReadStartTag(std::string tag, bool utf8, std::vector<std::pair<std::string, std::string>>& attributes);
};
