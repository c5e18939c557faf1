/*
 * Builds the full-text index of a package in a temporary folder that lives as long as the KpgIndex
 * object, so the index has to be used or copied before the object goes. Build walks the
 * navigation's topics and adds one document for each whose page is among the package's files,
 * taking its fields from the topic's attributes and the package options. For HTML pages it also
 * reads the page: PageContents supplies the searchable text and PageMeta the descriptive fields.
 * Both scan the markup by hand with the tag helpers at the top, so badly formed pages still give a
 * result.
 */
#include "KpgIndex.h"

#include <CLucene.h>
#include <tinyxml.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "KpgNavi.h"
#include "platform/PlatFile.h"
#include "search/index/IndexDocumentWriter.h"
#include "utils/core/StringConvert.h"
#include "utils/StrUtils.h"

namespace {

// The cast matters because tolower is undefined for negative values, which bytes of UTF-8 text can
// be where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only text is lowered, so what must be in lower case already. The position may not lie past the
// text's end, or the unsigned subtraction wraps round.
bool StartsWithNoCase(const std::string& text, size_t at, const std::string& what) {
    if (text.size() - at < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != what[i]) return false;
    return true;
}

// Hyphen, underscore and colon belong to a name, so "<title-bar>" is not taken for a title
// element.
bool IsNameEnd(char c) {
    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':');
}

// The end of the tag that starts at "<" (past its ">"), quoted attribute
// values skipped; the text's end when it has none.
size_t TagEnd(const std::string& text, size_t open) {
    // Holds the quote character that opened the value, so the other kind inside it ends nothing:
    // in <a title="it's > 1"> the tag ends at the last ">".
    char quote = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

// The lower-case name of the element a tag opens, or "" for a closing tag,
// a comment or a declaration.
std::string OpenedName(const std::string& text, size_t open) {
    size_t i = open + 1;
    while (i < text.size() && !IsNameEnd(text[i])) ++i;
    // For "</p>" or "<!--" the scan stops at its first character, so the length is 0 and the name
    // is empty.
    return Lower(text.substr(open + 1, i - open - 1));
}

// White space runs as one blank, none at either end.
std::string Squeeze(const std::string& s) {
    std::string out;
    for (char c : s) {
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (!space)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    // The loop never adds two blanks in a row, so at most one is left to take off.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The attributes of a tag, names in lower case, values as written.
std::map<std::string, std::string> Attributes(const std::string& tag) {
    std::map<std::string, std::string> out;
    size_t i = 1;
    while (i < tag.size() && !IsNameEnd(tag[i])) ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
        size_t start = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '>' &&
               tag[i] != '/')
            ++i;
        std::string name = Lower(tag.substr(start, i - start));
        // The tag's end, or a stray "=" or ">" where a name should be. Leaving here also keeps the
        // loop from turning without moving on.
        if (name.empty()) break;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        // Stays empty for an attribute written without "=".
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                size_t close = tag.find(tag[i], i + 1);
                // A value whose quote is never closed takes the rest of the tag; i then lies past
                // the end, which stops the loops.
                if (close == std::string::npos) close = tag.size();
                value = tag.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // A slash does not end an unquoted value: content=a/b gives "a/b".
                size_t vstart = i;
                while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
                value = tag.substr(vstart, i - vstart);
            }
        }
        // The first of two attributes with the same name stays.
        out.emplace(name, value);
    }
    return out;
}

std::string ReadPage(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    // Cut to the number of bytes read, so that a short read leaves no zero bytes at the end.
    bytes.resize(plat::ReadToBuffer(path, bytes.data(), bytes.size()));
    return KpgNavi::PageText(bytes);
}

// The dot is part of the result, as Build's comparison expects: "Manual.HTML" gives ".html".
std::string Extension(const std::string& path) {
    std::string name = plat::FileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot));
}

StdString Wide(const std::string& utf8) {
    return StdString(Utf8ToWString(utf8));
}

// A value that begins with "<" is passed over and the search goes on, so a later field of the same
// name can still supply it.
std::string FieldValue(const KpgOptions& o, const std::string& name) {
    for (const auto& [n, v] : o.fields)
        if (n == name && (v.empty() || v[0] != '<')) return v;
    return std::string();
}

}  // namespace

KpgIndex::~KpgIndex() {
    // Empty unless Build got as far as making the folder.
    if (m_dir.empty()) return;
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string KpgIndex::PageContents(const std::string& page) {
    // Elements whose content is not text of the page.
    static const char* const kSkipped[] = {"script", "style", "title"};
    std::string text;
    size_t i = 0;
    while (i < page.size()) {
        size_t open = page.find('<', i);
        if (open == std::string::npos) open = page.size();
        text.append(page, i, open - i);
        if (open == page.size()) break;
        size_t end;
        // Comments come before the general case because TagEnd would stop at the first ">" inside
        // one.
        if (page.compare(open, 4, "<!--") == 0) {
            size_t close = page.find("-->", open + 4);
            end = close == std::string::npos ? page.size() : close + 3;
        } else if (open + 1 < page.size() &&
                   (std::isalpha(static_cast<unsigned char>(page[open + 1])) || page[open + 1] == '/' ||
                    page[open + 1] == '!' || page[open + 1] == '?')) {
            end = TagEnd(page, open);
            std::string name = OpenedName(page, open);
            for (const char* skipped : kSkipped) {
                if (name != skipped) continue;
                // Up to the end of the closing tag; without one only the
                // opening tag goes.
                std::string closing = "</" + name;
                // Only "</" is looked for, so a "<" or a quote within a script is not read as
                // markup. The check after the name keeps "</titlebar>" from closing a title.
                for (size_t at = page.find("</", end); at != std::string::npos; at = page.find("</", at + 2))
                    if (StartsWithNoCase(page, at, closing) &&
                        (at + closing.size() == page.size() || IsNameEnd(page[at + closing.size()]))) {
                        end = TagEnd(page, at);
                        break;
                    }
            }
        } else {
            text += '<';  // a "<" that opens no tag is text
            i = open + 1;
            // Skips the blank added below, so "1<2" stays one word.
            continue;
        }
        text += ' ';  // a tag parts words
        i = end;
    }
    // Decoded only now that the tags are gone: "&lt;b&gt;" ends up as the text "<b>" and is not
    // removed as a tag. Squeezing last also covers blanks that were written as references.
    return Squeeze(KpgNavi::DecodeHtmlReferences(text));
}

void KpgIndex::PageMeta(const std::string& page, std::map<std::string, std::string>& meta) {
    for (size_t open = page.find('<'); open != std::string::npos; open = page.find('<', open + 1)) {
        if (OpenedName(page, open) != "meta") continue;
        size_t end = TagEnd(page, open);
        std::map<std::string, std::string> attrs = Attributes(page.substr(open, end - open));
        auto name = attrs.find("name");
        auto content = attrs.find("content");
        // A meta element lacking either attribute, such as one that only gives the charset, is
        // left out. Names are stored in lower case for Build's look-ups, and the first of a
        // repeated name stays.
        if (name != attrs.end() && content != attrs.end())
            meta.emplace(Lower(name->second), Squeeze(KpgNavi::DecodeHtmlReferences(content->second)));
    }
}

bool KpgIndex::Build(const KpgOptions& o, const KpgNavi& navi, const std::set<std::string>& files, std::string& error) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kpgbuild-index-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    if (!mkdtemp(tmpl.data())) {
        error = "cannot create a temporary folder for the index";
        return false;
    }
    // Set as soon as the folder exists, so the destructor removes it after the failures below as
    // well.
    m_dir = tmpl;
    m_index = m_dir + "/index";
    std::string src = plat::AppendSlash(o.src);
    std::string root = o.analyzerRoot ? plat::AppendSlash(*o.analyzerRoot) : std::string();
    if (o.analyzerRoot && !plat::IsDir(*o.analyzerRoot)) {
        error = "--analyzer-root: [" + *o.analyzerRoot + "] is not a folder";
        return false;
    }
    try {
        IndexDocumentWriter writer;
        writer.Open(m_index, root, true, IndexDocumentWriter::kPackageCopyMergeFactor);
        for (const TiXmlElement* topic : navi.Topics()) {
            std::string url = GetXmlAttribute(topic, "url");
            if (!files.count(url)) continue;  // a page of another package (a patch's base)
            LibraryTopicDocument doc;
            doc.topicId = Wide(GetXmlAttribute(topic, "id"));
            doc.url = Wide(url);
            doc.format = Wide(Extension(url));
            std::error_code ec;
            doc.size = Wide(std::to_string(std::filesystem::file_size(src + url, ec)));
            std::string libId = GetXmlAttribute(topic, "libId"), libVersion = GetXmlAttribute(topic, "libVersion");
            // A topic's own library id and version go before those of the package.
            doc.libId = Wide(libId.empty() ? o.id : libId);
            doc.libVersion = Wide(libVersion.empty() ? o.version : libVersion);
            doc.libName = Wide(o.name);
            doc.productType = Wide(FieldValue(o, "productType"));
            doc.productVersion = Wide(FieldValue(o, "productVersion"));
            // The navigation text is the title unless the page has one of its own; the topic path
            // below uses the navigation text in either case.
            std::string txt = GetXmlAttribute(topic, "txt");
            std::string title = txt;
            // Files of other formats are indexed by their title and other topic data, without
            // contents.
            if (doc.format == u".html" || doc.format == u".htm") {
                std::string page = ReadPage(src + url);
                std::string pageTitle = KpgNavi::PageTitle(src + url);
                if (!pageTitle.empty()) title = pageTitle;
                doc.contents = Wide(PageContents(page));
                std::map<std::string, std::string> meta;
                PageMeta(page, meta);
                // Pairs each meta name, in the lower case PageMeta stores, with the document field
                // it fills; a name the page lacks leaves its field untouched.
                const std::pair<const char*, StdString*> metaFields[] = {
                    {"description", &doc.summary},
                    {"keywords", &doc.keyword},
                    {"originkeyword", &doc.originKeyword},
                    {"prodfeature", &doc.prodFeature},
                    {"infotype", &doc.infoType},
                    {"featuretype", &doc.featureType},
                    {"operate", &doc.operate},
                    {"prodname", &doc.prodName},
                };
                for (const auto& [name, field] : metaFields) {
                    auto it = meta.find(name);
                    if (it != meta.end()) *field = Wide(it->second);
                }
            }
            doc.title = Wide(title);
            // The navigation ancestors, then the topic itself.
            std::vector<std::string> path{txt};
            // Climbs until the parent is no topic element, putting each text in front, so the
            // outermost comes first: "Guide>Setup>Install".
            for (const TiXmlNode* p = topic->Parent(); p && p->ToElement() && p->ValueStr() == "topic"; p = p->Parent())
                path.insert(path.begin(), GetXmlAttribute(p->ToElement(), "txt"));
            std::string joined;
            for (const auto& part : path) joined += (joined.empty() ? "" : ">") + part;
            doc.topicPath = Wide(joined);
            writer.AddLibraryDocument(doc);
        }
        // One compound segment, as packages carry their index.
        writer.Optimize();
        // Inside the try, so that an error while the index is finished is reported like one while
        // adding documents.
        writer.Close();
    } catch (CLuceneError& e) {
        error = std::string("cannot write the index: ") + e.what();
        return false;
    }
    return true;
}
