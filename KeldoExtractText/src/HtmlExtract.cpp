// HTML pages through libxml2's HTML parser: it recovers from broken markup
// and never fetches anything.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>
#include <string>

#include "KeldoExtractText/src/Extractors.h"
#include "KeldoExtractText/src/TextDecode.h"
#include "platform/PlatFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace extract_text {
namespace {

// Element names are compared without regard to case, and a node without a name matches nothing.
bool IsNamed(const xmlNode* node, const char* name) {
    return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xmlGetProp returns a copy that the caller must release, hence the owner with xmlFree. A missing
// attribute and an empty one both come back as an empty string.
std::string Prop(const xmlNode* node, const char* name) {
    std::unique_ptr<xmlChar, void (*)(void*)> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)),
                                                    xmlFree);
    return value ? reinterpret_cast<const char*>(value.get()) : std::string();
}

// Elements that run inside a line of text: no break around them.
bool IsInline(const xmlNode* node) {
    static const char* const kInline[] = {"a",    "abbr", "b",     "big",  "cite", "code", "em",  "font", "i",
                                          "kbd",  "mark", "q",     "s",    "samp", "small", "span", "strike",
                                          "strong", "sub", "sup",  "tt",   "u",    "var"};
    for (const char* name : kInline)
        if (IsNamed(node, name)) return true;
    return false;
}

// Walks the node and its following siblings, going down into the children of each element, so text
// comes out in document order.
void CollectText(const xmlNode* node, std::string& out) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            // Leaving out head keeps the title out of the text; ExtractHtml takes it as a property
            // instead.
            if (IsNamed(n, "script") || IsNamed(n, "style") || IsNamed(n, "head")) continue;
            const bool block = !IsInline(n);
            // The blanks keep neighbouring blocks apart: two paragraphs "one" and "two" give " one
            // two ", while "b<b>o</b>ld" stays "bold". Surplus blanks do no harm, as white space
            // is collapsed later.
            if (block) out += ' ';
            CollectText(n->children, out);
            if (block) out += ' ';
        }
    }
}

// Searches depth first and returns the first match in document order; a null start node gives
// null.
const xmlNode* FindElement(const xmlNode* node, const char* name) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsNamed(n, name)) return n;
        if (const xmlNode* found = FindElement(n->children, name)) return found;
    }
    return nullptr;
}

void CollectMetas(const xmlNode* node, ExtractedDocument& doc) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsNamed(n, "meta")) {
            const std::string name = Prop(n, "name");
            // A meta element without a name, such as one with http-equiv, gives no property.
            // Repeated names are all added, in page order.
            if (!name.empty()) doc.properties.emplace_back(Utf8ToWString(name), Utf8ToWString(Prop(n, "content")));
        } else if (!IsNamed(n, "script") && !IsNamed(n, "style")) {
            CollectMetas(n->children, doc);
        }
    }
}

// The charset a meta element of the page's first bytes declares, lower
// case; empty when none does.
std::string DeclaredCharset(const std::string& bytes) {
    std::string head = AsciiLower(bytes.substr(0, 4096));
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const size_t end = head.find('>', meta);
        // A tag with no ">" within the searched bytes runs to their end.
        const std::string tag = head.substr(meta, end == std::string::npos ? std::string::npos : end - meta);
        const size_t at = tag.find("charset=");
        if (at == std::string::npos) continue;
        // Skips the 8 characters of "charset=" and an opening quote, so both charset="gb2312" and
        // content="text/html; charset=gb2312" give "gb2312".
        size_t b = at + 8;
        while (b < tag.size() && (tag[b] == '"' || tag[b] == '\'' || tag[b] == ' ')) ++b;
        size_t e = b;
        while (e < tag.size() && (isalnum(static_cast<unsigned char>(tag[e])) || tag[e] == '-' || tag[e] == '_'))
            ++e;
        // An empty value does not end the search; the next meta element is tried.
        if (e > b) return tag.substr(b, e - b);
    }
    return std::string();
}

}  // namespace

bool ExtractHtml(const std::string& path, ExtractedDocument& doc) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        ETLOG(Log::kError, "cannot read file, strFileName=%s", path.c_str());
        return false;
    }
    // A declared charset is libxml2's to decode; without one the bytes are
    // read as plain text files are and handed over as UTF-8.
    std::string encoding = DeclaredCharset(bytes);
    // A declared name that libxml2 has no converter for is treated like no declaration at all.
    bool known = false;
    if (!encoding.empty()) {
        if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str())) {
            known = true;
            // The handler was looked up only as a test, and closing it releases any converter it
            // holds; the parser finds its own by name.
            xmlCharEncCloseFunc(handler);
        }
    }
    // A byte-order mark outranks the declared charset. Once the bytes are UTF-8, encoding must
    // change with them, because the name given to the parser overrides the page's own declaration.
    if (GetBomType(bytes) != 0 || !known) {
        bytes = WStringToUtf8(DecodeText(bytes));
        encoding = "utf-8";
    }
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> page(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding.c_str(), options), xmlFreeDoc);
    if (!page) {
        ETLOG(Log::kError, "page cannot be parsed, strFileName=%s", path.c_str());
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(page.get());
    const xmlNode* body = FindElement(root, "body");
    std::string text;
    // Without a body element the walk starts at the root itself. For a page with no root both
    // searches return null and the text stays empty, which still counts as success.
    CollectText(body ? body->children : root, text);
    doc.text = Utf8ToWString(text);
    if (const xmlNode* title = FindElement(root, "title")) {
        std::string titleText;
        for (const xmlNode* n = title->children; n; n = n->next)
            if (n->type == XML_TEXT_NODE && n->content) titleText += reinterpret_cast<const char*>(n->content);
        doc.properties.emplace_back(u"Title", Utf8ToWString(titleText));
    }
    CollectMetas(root, doc);
    return true;
}

}  // namespace extract_text
