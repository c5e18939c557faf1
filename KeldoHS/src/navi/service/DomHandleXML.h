// The navigation tree builder: a library's navi.xml as XML segments
// ("items" of "topic" elements) and as the HTML list of the browse page,
// the shared cache of read navi.xml files, attribute searches over the
// topics, and the same segments for the folders of a virtual folder.
//
// Narrow texts are UTF-8 (paths are system text, UTF-8 on Linux).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "navi/service/NaviTree.h"
#include "utils/core/StdString.h"

class NoteDTO;

// A read navi.xml as the cache hands it out: a reader keeps it for its
// request; a replacement or eviction in the cache never frees a document
// still held.
typedef std::shared_ptr<const NaviTree> NaviDocumentPtr;

class DomHandleXML {
public:
    // The shared document of the file, read again when the file (its
    // modification time with nanoseconds, size or identity) changed; null
    // when the file is missing or does not parse (or is beyond the XML
    // bounds), which is kept as well: the file is not read again until it
    // changes. A file asked for while another thread reads it waits for
    // that reading.
    static NaviDocumentPtr LoadNaviDocument(const std::string& path);
    // The cache keeps the documents used last within a bound of the memory
    // they hold and of their number (each keeps its file open): the outline
    // of a 60 MB navigation of half a million topics holds some 17 MB.
    static constexpr size_t kCacheBytes = size_t(64) << 20;
    static constexpr size_t kCacheEntries = 64;
    // The memory the cached documents hold now; the byte bound, which tests
    // may set lower (the previous one is answered).
    static size_t CacheBytes();
    static size_t SetCacheBound(size_t bytes);

    static StdString GetFirstLevelSegment(const std::string& naviPath, const StdString& lmTime);
    static StdString GetChildSegment(const std::string& naviPath, const StdString& lmTime, const std::string& topicId,
                                     const std::string& hib);
    // One level of a chain segment: the children of level; the one on the
    // way down to target holds the next level. ancestors runs from the
    // target's parent up to the root.
    static void AppendChainLevel(StdString& out, NaviElement level, const std::vector<NaviElement>& ancestors,
                                 NaviElement target);
    // One name and value: the first topic whose attribute equals the value
    // ignoring case; "url" answers id, libId, libVersion; "id" answers url,
    // libId, libVersion. Three names and values: the first such topic whose
    // second and third attributes equal theirs exactly; answers id, libId,
    // libVersion. Empty when nothing matched.
    static std::vector<std::string> FindTopicAttrs(const std::string& naviPath, const std::vector<std::string>& names,
                                                   const std::vector<std::string>& values);
    // The url, libId and libVersion of the first topic (in document order)
    // whose id equals topicId exactly, read from the shared cached document;
    // false when the file is missing, does not parse or lists no such topic.
    static bool FindTopicById(const std::string& naviPath, const std::string& topicId, std::string& url,
                              std::string& libId, std::string& libVersion);
    // The HTML list of a first-level segment, tree links naming the
    // browsed library (or virtual folder) and version.
    static StdString SegmentToTreeHtml(const StdString& segment, const StdString& libId, const StdString& libVersion,
                                       const StdString& collapseText, const StdString& expandText);

    // The title escape of the segments, in place; returns the text.
    static StdString& EscapeXmlText(StdString& text);
    // "resources/" and the url with % + # & percent-escaped.
    static StdString GetResourceUrl(const StdString& url);
    static bool HasNotes(const std::vector<NoteDTO>& notes, const StdString& topicId);
    // The pieces of a hib ("." separated; empty or non-numeric pieces 0, or
    // left out with skipEmpty; a "." at the end adds none).
    static std::vector<int> SplitHib(const std::string& hib, bool skipEmpty = false);
    static NaviElement FindNodeByHib(NaviElement root, const std::vector<int>& pieces);
    static bool IsWordFile(const StdString& path);
    static bool IsPptFile(const StdString& path);
    static bool IsExcelFile(const StdString& path);
    static StdString GetFileIconHtml(const StdString& url);

    // Virtual folders. Listings never follow symbolic links.
    static StdString GetFolderSegment(const std::string& folderPath, const std::string& subFolderPath);
    static StdString GetFolderChainSegment(const std::string& folderPath, const std::string& targetPath);
    static void AppendFolderItems(StdString& out, const std::string& folderPath, const std::string& targetPath);
    static bool IsContainValidFile(const std::string& folderPath, const StdString& extList);

    // The shared document of a navi.xml and its "topics" root, with the log
    // lines of the segment readers ("does not exist." with a dot for the
    // first level); null on failure.
    static NaviElement LoadNaviRoot(const std::string& path, NaviDocumentPtr& document, bool firstLevel);
    // Depth first through nested topic elements below parent: those whose
    // attribute equals the value (ASCII case ignored when asked).
    static void CollectTopics(NaviElement parent, const std::string& name, const std::string& value, bool ignoreCase,
                              std::vector<NaviElement>& found);
    // The same for the id below the document's root, exactly, from its index.
    static std::vector<NaviElement> TopicsWithId(const NaviDocumentPtr& document, const std::string& id);

    // The file types a virtual folder lists.
    static const char16_t* const kValidFileTypes;
    // The XML declaration every segment starts with.
    static const char16_t* const kXmlDeclaration;
};
