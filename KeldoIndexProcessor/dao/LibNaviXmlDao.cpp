/*
 * Writes new_navi.xml from a navigation file, giving each topic the MD5 of the contents the index
 * holds for it. CreateNaviXmlIncludeMD5 opens the output, then the index, and then lets the expat
 * parser drive a NaviMd5Writer, whose callbacks lead back into LibNaviXmlDao. That writer carries
 * the state between callbacks: the searcher, the output, the text not yet written and the flags.
 * The output is committed only when the index opened, the parse succeeded and no search failed;
 * otherwise it is abandoned and an older result is removed.
 */
#include "KeldoIndexProcessor/dao/LibNaviXmlDao.h"

#include <CLucene.h>

#include <memory>
#include <unistd.h>

#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "platform/MD5.h"
#include "search-core/LuceneText.h"
#include "utils/XmlParseExpat.h"
#include "utils/core/StringConvert.h"

using lucene::search::IndexSearcher;

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "dao/LibNaviXmlDao"

// The attributes of the element being handled; others are ignored.
struct NaviNode {
    std::string url;
    std::string id;
    std::string libId;
    std::string libVersion;
    std::string txt;
    std::string md5;
};

void FillNode(const char** attributes, NaviNode& node) {
    // The array alternates names and values and ends with a null. Attributes the element lacks
    // leave their fields empty.
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const std::string name = attributes[i];
        const char* value = attributes[i + 1];
        if (name == "url")
            node.url = value;
        else if (name == "id")
            node.id = value;
        else if (name == "libId")
            node.libId = value;
        else if (name == "libVersion")
            node.libVersion = value;
        else if (name == "md5")
            node.md5 = value;
        else if (name == "txt")
            node.txt = value;
    }
}

void CloseSearcher(NaviMd5Writer& writer) {
    // The pointer is cleared first, so a second call does nothing. An error from close is
    // swallowed, because the searcher must be deleted either way and the outcome is already
    // settled.
    IndexSearcher* searcher = writer.searcher;
    writer.searcher = nullptr;
    if (!searcher) return;
    try {
        searcher->close();
    } catch (...) {
    }
    delete searcher;
}

}  // namespace

std::string LibNaviXmlDao::GetNewNaviPath(const std::string& naviPath) {
    std::string dir = naviPath;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // The last path component is replaced: "/a/navi.xml" and "/a/navi/" both give
    // "/a/new_navi.xml". A bare name gives a path relative to the current folder.
    size_t cut = dir.find_last_of("/\\");
    return cut == std::string::npos ? "new_navi.xml" : dir.substr(0, cut + 1) + "new_navi.xml";
}

std::string LibNaviXmlDao::XmlEscapeText(const std::string& text) {
    // One pass gives what the ordered replacements give: "&" is never
    // produced by a later one.
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is right for UTF-8: the five characters are ASCII, and the bytes of a
    // longer character are all 0x80 or above, so they pass unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Both kinds of exception become kSearcherError. The writer's searcher is assigned only after the
// constructor returns, so after a failure there is none to close.
std::string LibNaviXmlDao::OpenSearcher(const std::string& indexPath, NaviMd5Writer& writer) {
    try {
        writer.searcher = new IndexSearcher(indexPath.c_str());
        return kSuccess;
    } catch (CLuceneError& e) {
        IPLOG(Log::kError, "OpenSearcher, cannot open index [%s]: %s", indexPath.c_str(), e.what());
    } catch (std::exception& e) {
        IPLOG(Log::kError, "OpenSearcher, cannot open index [%s]: %s", indexPath.c_str(), e.what());
    }
    return kSearcherError;
}

std::string LibNaviXmlDao::GetTopicMd5(IndexSearcher& searcher, const std::string& id) {
    const std::wstring topicId = searchcore::ToLuceneText(StdString(Utf8ToWString(id)));
    lucene::index::Term* term = _CLNEW lucene::index::Term(L"topicid", topicId.c_str());
    lucene::search::TermQuery query(term);
    // The query holds its own reference to the term, so this only gives up ours.
    _CLDECDELETE(term);
    std::unique_ptr<lucene::search::Hits> hits(searcher.search(&query));
    // A topic the index does not know is no error; its MD5 is empty.
    if (!hits || hits->length() == 0) return std::string();
    // The document belongs to hits, so its contents are copied into a string of our own while hits
    // is alive. Only the first match counts.
    lucene::document::Document& doc = hits->doc(0);
    const std::string contents = WStringToUtf8(searchcore::FromLuceneText(doc.get(L"contents")).Str());
    return contents.empty() ? std::string() : MD5::GetStringMD5(contents);
}

void NaviMd5Writer::StartElement(const char* name, const char** attributes) {
    LibNaviXmlDao::OnElementStart(*this, name, attributes);
}

void NaviMd5Writer::EndElement(const char* name) {
    LibNaviXmlDao::OnElementEnd(*this, name);
}

void LibNaviXmlDao::OnElementStart(NaviMd5Writer& writer, const char* name, const char** attributes) {
    (void)name;
    NaviNode node;
    FillNode(attributes, node);
    // The MD5 from the file is replaced, even by an empty one when the topic is not found. After
    // one failed search no more are tried: the parse runs on, but StartParseXml then reports
    // kSearcherError and the output is dropped.
    if (writer.searcher && !writer.searchFailed) {
        try {
            node.md5 = GetTopicMd5(*writer.searcher, node.id);
        } catch (CLuceneError& e) {
            IPLOG(Log::kError, "GetTopicMd5, search of topic [%s] failed: %s", node.id.c_str(), e.what());
            writer.searchFailed = true;
        }
    }
    // The root's own attributes are not carried over; it becomes a plain topic element after the
    // declaration. Its closing tag comes from OnElementEnd like every other, so the tags stay
    // balanced.
    if (writer.firstElement) {
        writer.firstElement = false;
        writer.pending += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<topic>\n";
        return;
    }
    writer.pending += "<topic id=\"" + XmlEscapeText(node.id) + "\" txt=\"" + XmlEscapeText(node.txt) + "\" libId=\"" +
                      XmlEscapeText(node.libId) + "\" libVersion=\"" + XmlEscapeText(node.libVersion) + "\" url=\"" +
                      XmlEscapeText(node.url) + "\" md5=\"" + XmlEscapeText(node.md5) + "\" >";
}

void LibNaviXmlDao::OnElementEnd(NaviMd5Writer& writer, const char* name) {
    (void)name;
    // Start tags gather in pending until an element ends. For a root holding A, which holds B, the
    // first write comes at the end of B and contains the declaration, the root, A and the whole of
    // B.
    writer.pending += "</topic>\n";
    // A failed write fails the commit, so no cut file is ever named.
    if (!writer.output.Write(writer.pending)) IPLOG(Log::kError, "write file error:[%s]", writer.outputPath.c_str());
    writer.pending.clear();
}

std::string LibNaviXmlDao::StartParseXml(const std::string& naviPath, NaviMd5Writer& writer) {
    // Without a readable navi.xml there is nothing to compare: a failure.
    XmlParseExpat parser;
    if (!parser.StartParseXml(naviPath, &writer)) return kParseError;
    // The parser knows nothing of failed searches, so a parse that succeeded must still be checked
    // for one.
    return writer.searchFailed ? kSearcherError : kSuccess;
}

bool CreateNaviXmlIncludeMD5(const std::string& indexPath, const std::string& naviPath) {
    NaviMd5Writer writer;
    writer.outputPath = LibNaviXmlDao::GetNewNaviPath(naviPath);
    // Becomes true only through Commit, so a failure at any earlier step leads to the clean-up
    // below.
    bool ok = false;
    if (!writer.output.Open(writer.outputPath)) {
        IPLOG(Log::kError, "open file error:[ %s]", writer.outputPath.c_str());
    } else if (LibNaviXmlDao::OpenSearcher(indexPath, writer) == LibNaviXmlDao::kSuccess &&
               LibNaviXmlDao::StartParseXml(naviPath, writer) == LibNaviXmlDao::kSuccess) {
        ok = writer.output.Commit();
        if (!ok) IPLOG(Log::kError, "write file error:[%s]", writer.outputPath.c_str());
    }
    // Runs on every path, also when the searcher was never opened.
    CloseSearcher(writer);
    if (!ok) {
        writer.output.Abandon();
        // A file of an earlier run would pass for this run's result.
        unlink(writer.outputPath.c_str());
        IPLOG(Log::kError, "CreateNaviXmlIncludeMD5 failed:[%s]->[%s]", naviPath.c_str(), indexPath.c_str());
    }
    return ok;
}

bool CreateNewNaviFile(const std::string& indexPath, const std::string& naviPath) {
    std::string index = indexPath;
    // One trailing separator is dropped, so "/idx/" is opened as "/idx".
    if (!index.empty() && (index.back() == '/' || index.back() == '\\')) index.pop_back();
    return CreateNaviXmlIncludeMD5(index, naviPath);
}
