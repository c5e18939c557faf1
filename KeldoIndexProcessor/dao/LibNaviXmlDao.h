// "createnewnavi": new_navi.xml, the library's navigation tree with the MD5
// digest of every topic's text, for comparing two versions of a library
// topic by topic. navi.xml is streamed in 8192-byte blocks (XmlParseExpat)
// and each element is written as soon as it ends, so memory stays bounded by
// the depth of the tree.
//
// new_navi.xml is UTF-8: the declaration, then "<topic>" for the root
// (its attributes dropped), then every other element, whatever its name, as
// <topic id="…" txt="…" libId="…" libVersion="…" url="…" md5="…" > … </topic>.
// It appears beside navi.xml only complete; after a failure nothing is
// left at its path.
#pragma once

#include <string>

#include "platform/AtomicFile.h"
#include "utils/XmlRunnable.h"

namespace lucene {
namespace search {
class IndexSearcher;
}
}  // namespace lucene

// The state of one build; the parser's events go to LibNaviXmlDao.
struct NaviMd5Writer : public XmlRunnable {
    lucene::search::IndexSearcher* searcher = nullptr;  // owned
    // UTF-8 text of the elements not yet written.
    std::string pending;
    bool firstElement = true;
    // A look-up failed: the file is not written (the engine's error may not
    // cross the parser's frames, so parsing goes on without look-ups).
    bool searchFailed = false;
    AtomicFileWriter output;
    std::string outputPath;

    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
};

class LibNaviXmlDao {
public:
    // Result texts of the steps.
    static constexpr const char* kSuccess = "2000";
    static constexpr const char* kParseError = "3002";
    static constexpr const char* kSearcherError = "3008";

    static std::string OpenSearcher(const std::string& indexPath, NaviMd5Writer& writer);
    static std::string StartParseXml(const std::string& naviPath, NaviMd5Writer& writer);
    static void OnElementStart(NaviMd5Writer& writer, const char* name, const char** attributes);
    static void OnElementEnd(NaviMd5Writer& writer, const char* name);
    // The lower-case hexadecimal MD5 of the UTF-8 "contents" of the first
    // document whose "topicid" is id; empty without such a document or
    // with empty contents.
    static std::string GetTopicMd5(lucene::search::IndexSearcher& searcher, const std::string& id);
    // "&" first, then "'", ">", "<" and the double quotation mark.
    static std::string XmlEscapeText(const std::string& text);
    // The path of new_navi.xml for a navi.xml path.
    static std::string GetNewNaviPath(const std::string& naviPath);
};

bool CreateNewNaviFile(const std::string& indexPath, const std::string& naviPath);
bool CreateNaviXmlIncludeMD5(const std::string& indexPath, const std::string& naviPath);
