#include "search/dao/SearchRecommendDao.h"

#include <cstring>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "libraries/dto/LibraryDataDTO.h"
#include "platform/ZipFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

StdString Trimmed(StdString s) {
    s.Trim();
    return s;
}

// --- script removal -------------------------------------------------------

// Elements dropped with everything inside them: scripts, and what would
// change how the surrounding page loads or is parsed.
bool IsDroppedElement(const std::string& name) {
    static const char* const kDropped[] = {"script", "noscript", "base",   "meta",     "link",  "iframe", "frame",
                                           "frameset", "object", "embed", "applet", "template", "title", "head"};
    for (const char* d : kDropped)
        if (name == d) return true;
    return false;
}

bool IsVoidElement(const std::string& name) {
    static const char* const kVoid[] = {"area", "br", "col", "hr", "img", "input", "wbr", "source", "track", "param"};
    for (const char* v : kVoid)
        if (name == v) return true;
    return false;
}

bool IsPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The scheme the browser sees: blanks and controls are skipped inside it.
std::string SchemeOf(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if (c <= 0x20) continue;
        if (c == ':') return Lower(out);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return std::string();
        out.push_back(static_cast<char>(c));
    }
    return std::string();
}

bool IsKeptAttribute(const std::string& element, const std::string& name, const std::string& value) {
    if (!IsPlainName(name)) return false;
    if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') return false;  // event handlers
    if (name == "srcdoc" || name == "formaction") return false;
    const std::string scheme = SchemeOf(value);
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "livescript") return false;
    if (scheme == "data") return element == "img" && name == "src";
    return true;
}

void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\'':
                out += attribute ? "&#39;" : "'";
                break;
            default: out.push_back(c);
        }
    }
}

std::string Text(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

void WriteNodes(xmlNode* node, std::string& out);

void WriteElement(xmlNode* node, std::string& out) {
    const std::string name = Lower(Text(node->name));
    if (IsDroppedElement(name) || !IsPlainName(name)) return;
    if (name == "html" || name == "body") {  // the page goes inside our own body
        WriteNodes(node->children, out);
        return;
    }
    if (name == "style") {
        // Kept only while its text cannot end the element early.
        xmlChar* content = xmlNodeGetContent(node);
        const std::string css = Text(content);
        xmlFree(content);
        if (css.find('<') == std::string::npos) out += "<style>" + css + "</style>";
        return;
    }
    out += "<" + name;
    for (xmlAttr* a = node->properties; a; a = a->next) {
        const std::string attrName = Lower(Text(a->name));
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        const std::string value = Text(v);
        xmlFree(v);
        if (!IsKeptAttribute(name, attrName, value)) continue;
        out += " " + attrName + "=\"";
        AppendEscaped(out, value, true);
        out += "\"";
    }
    out += ">";
    if (IsVoidElement(name)) return;
    WriteNodes(node->children, out);
    out += "</" + name + ">";
}

void WriteNodes(xmlNode* node, std::string& out) {
    for (; node; node = node->next) {
        switch (node->type) {
            case XML_ELEMENT_NODE: WriteElement(node, out); break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: AppendEscaped(out, Text(node->content), false); break;
            case XML_ENTITY_REF_NODE: {
                xmlChar* c = xmlNodeGetContent(node);
                AppendEscaped(out, Text(c), false);
                xmlFree(c);
                break;
            }
            default: break;  // comments, processing instructions, doctypes
        }
    }
}

}  // namespace

StdString SearchRecommendDao::RemoveScripts(const StdString& html) {
    const std::string bytes = WideToUtf8(html);
    if (bytes.empty()) return StdString();
    htmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER);
    if (!doc) return StdString();
    std::string out;
    WriteNodes(doc->children, out);
    xmlFreeDoc(doc);
    return StdString(Utf8ToWString(out));
}

StdString SearchRecommendDao::GetGlossaryRecommendHtml(const StdString& libId, const StdString& libVersion,
                                                       const StdString& keyword) {
    return GetRecommendHtml(libId, libVersion, keyword, true);
}

StdString SearchRecommendDao::GetSearchRecommendHtml(const StdString& libId, const StdString& libVersion,
                                                     const StdString& keyword) {
    return GetRecommendHtml(libId, libVersion, keyword, false);
}

StdString SearchRecommendDao::GetRecommendHtml(const StdString& libId, const StdString& libVersion,
                                               const StdString& keyword, bool glossary) {
    StdString key = keyword;
    key.ToLower();
    key.Trim();
    LibraryDTOPtr library = LibraryDataDTO::GetInstance()->GetLibrary(libId, libVersion);
    if (!library) return StdString();
    const std::vector<tagRecommendPair> pairs =
        glossary ? library->GetGlossaryRecommendList() : library->GetSearchRecommendList();
    for (const tagRecommendPair& pair : pairs) {
        StdString k = pair.strKeyword;
        k.ToLower();
        if (Trimmed(k) != key) continue;
        const std::string member = "resources/" + WideToGbk(pair.strFilePath);
        StdString text = ReadPackageText(member, library->GetLibPath(), *library);
        RewriteRecommendLinks(*library, text, pair.strFilePath);
        return RemoveScripts(text);
    }
    return StdString();
}

StdString SearchRecommendDao::ReadPackageText(const std::string& member, const std::string& packagePath,
                                              LibraryDTO& library) {
    ZipFile zip;
    if (!zip.Open(packagePath)) return StdString();
    int index = -1;
    int64_t size = -1;
    try {
        HAutoLock lock(LibraryDTO::GetLock());
        size = zip.GetFileSize(member, index, library.GetFolderCache(), library.GetFileCache());
    } catch (const std::exception&) {
        size = -1;
    }
    if (size < 0) return StdString();
    if (size > kMaxPageBytes) {
        LOG_WARN("recommend page [%s] of [%s] has %lld bytes, not read", member.c_str(), packagePath.c_str(),
                 static_cast<long long>(size));
        return StdString();
    }
    std::string data(static_cast<size_t>(size), '\0');
    size_t filled = 0;
    try {
        if (size > 0) zip.UnzipFileToMemory(member, index, data.data(), data.size(), filled);
    } catch (const ZipException& e) {
        LOG_WARN("recommend page [%s] not read: %s", member.c_str(), e.what());
        return StdString();
    }
    data.resize(filled);
    for (char& c : data)
        if (c == '\0') c = ' ';
    return StdString(Utf8CStrToWString(data.c_str()));
}

void SearchRecommendDao::RewriteRecommendLinks(LibraryDTO& library, StdString& text, const StdString& filePath) {
    const int d = filePath.ReverseFind(u'/');
    if (d < 0) return;
    const StdString id = library.GetLibId();
    const StdString v = library.GetLibVersion();
    const StdString prefix = StdString(u"/pages/") + id + u"/" + v + u"/" + id + u"/" + v + u"/resources/" +
                             filePath.SubString(0, d + 1);
    int pos = 0;
    for (;;) {
        const int len = text.Length();
        auto at = [&](const char16_t* marker) {
            int p = text.Find(StdString(marker), pos);
            return p < 0 ? len : p;
        };
        const int src = at(u"src="), href = at(u"href="), object = at(u"<object");
        int t = std::min(src, std::min(href, object));
        if (t == len) return;
        if (t == object) {
            const int data = text.Find(StdString(u"data="), t);
            if (data < 0) {
                pos = t + 7;
                continue;
            }
            t = data;
        }
        const int open = text.Find(u'"', t);
        if (open < 0) return;
        const int close = text.Find(u'"', open + 1);
        if (close < 0) return;
        const StdString value = text.SubString(open + 1, close - open - 1);
        if (value.Find(u':') >= 0) {
            pos = close + 1;
            continue;
        }
        text.Erase(open + 1, close - open - 1);
        text.Insert(open + 1, prefix + value);
        pos = open + 1 + prefix.Length() + value.Length() + 1;
    }
}
