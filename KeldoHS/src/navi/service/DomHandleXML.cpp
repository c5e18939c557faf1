/*
 * Reads navi.xml files and folder listings and turns them into the XML segments and HTML lists of
 * the navigation tree. Requests for a navi.xml pass through LoadNaviDocument, which shares parsed
 * documents between threads in a cache keyed by path and checked against the file's stamp. Segment
 * methods walk the cached elements by hib and append tags to a string; SegmentToTreeHtml parses
 * such a segment again and writes the list items. Note marks are asked from the store in groups,
 * not per topic. The cache globals are shared state and are touched only under g_cacheLock.
 */
#include "navi/service/DomHandleXML.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <vector>

#include "database/DataBaseManage.h"
#include "httpd/BundleText.h"
#include "httpd/Resource.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "utils/XmlLimits.h"

// Serves both as the filter of the folder listings and as the test of whether a folder is worth
// showing.
const char16_t* const DomHandleXML::kValidFileTypes = u"pdf doc docx xls xlsx ppt pptx txt htm html zip";
const char16_t* const DomHandleXML::kXmlDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

namespace {

const char16_t kTransparentGif[] = u"css/images/transparent.gif";

typedef HFile::FileStamp FileStamp;

// The documents by path, the one used last first in the list. A document
// being read is a future its other askers wait on.
struct CacheEntry {
    // The stamp the document was read under; a differing stamp at a request makes the entry stale.
    FileStamp stamp;
    std::shared_future<NaviDocumentPtr> document;
    // Tells the reading that made the entry. A reader compares it afterwards, since the entry of
    // its path may have been replaced meanwhile.
    uint64_t reading = 0;
    // What this entry adds to g_cacheBytes; the two must change together or DropEntry subtracts
    // the wrong amount.
    size_t bytes = 0;
    // Place in g_cacheUse. List iterators survive splices and the removal of other nodes, so the
    // entry can be moved or erased without a search.
    std::list<std::string>::iterator used;
};

// Guards the map, the use list, the totals and the counter below. No file is read while it is
// held.
std::mutex g_cacheLock;
std::map<std::string, CacheEntry> g_cache;
std::list<std::string> g_cacheUse;
size_t g_cacheBytes = 0;
size_t g_cacheBound = DomHandleXML::kCacheBytes;
uint64_t g_cacheReadings = 0;

// What an entry costs besides its document.
size_t EntryBytes(const std::string& path) {
    // The path counts twice because it is stored twice, as the map key and in the use list.
    return sizeof(CacheEntry) + 2 * path.size() + 128;
}

// Under the lock.
void DropEntry(std::map<std::string, CacheEntry>::iterator it) {
    // The size and the list place are read out of the entry, so the map erase has to come last.
    g_cacheBytes -= it->second.bytes;
    g_cacheUse.erase(it->second.used);
    g_cache.erase(it);
}

// Under the lock: the entries used longest ago go until the cache is within
// its bounds; a document larger than the whole bound is not kept at all.
void KeepWithinBounds() {
    // Each path in the list has its entry in the map, as both are changed under one lock; the find
    // therefore hits. An entry still being read may go too, and its reader then finds it missing
    // and leaves the cache as it is.
    while (!g_cacheUse.empty() && (g_cacheBytes > g_cacheBound || g_cache.size() > DomHandleXML::kCacheEntries))
        DropEntry(g_cache.find(g_cacheUse.back()));
}

// A TinyXML element of a segment or an element of a cached document.
template <class Element>
StdString AttrW(const Element& el, const char* name) {
    return Utf8ToStdString(GetXmlAttribute(el, name));
}

// name="value" with the value escaped for a quoted attribute; values
// without markup characters stay as they are.
void AppendAttr(StdString& out, const char16_t* name, const StdString& value) {
    out.Append(u" ").Append(name).Append(u"=\"").Append(EscapeHtmlAttribute(value)).Append(u"\"");
}

// name="value" for a value that is already escaped.
void AppendEscapedAttr(StdString& out, const char16_t* name, const StdString& value) {
    out.Append(u" ").Append(name).Append(u"=\"").Append(value).Append(u"\"");
}

NaviElement CheckedRoot(const NaviDocumentPtr& doc) {
    const NaviElement root = doc->RootElement();
    if (!root) {
        LOG_ERROR("root of navi.xml does not exist.");
        return nullptr;
    }
    if (root->ValueStr() != "topics") {
        LOG_ERROR("root of navi.xml is not [topics].");
        return nullptr;
    }
    return root;
}

// id, url, txt of a topic (url trimmed and escaped, txt under the title
// escape).
void AppendIdUrlTxt(StdString& out, NaviElement el) {
    AppendAttr(out, u"id", AttrW(el, "id"));
    StdString url = AttrW(el, "url");
    HtmlEscapeTrimmed(url);
    // Already escaped by the call above; AppendAttr would escape it a second time.
    AppendEscapedAttr(out, u"url", url);
    StdString txt = AttrW(el, "txt");
    AppendEscapedAttr(out, u"txt", DomHandleXML::EscapeXmlText(txt));
}

void AppendLibSubPdf(StdString& out, NaviElement el) {
    AppendAttr(out, u"libId", AttrW(el, "libId"));
    AppendAttr(out, u"libVersion", AttrW(el, "libVersion"));
    // Any child element counts here, not just a topic, in line with the levels that are written
    // and walked over all child elements.
    AppendEscapedAttr(out, u"sub", el->FirstChildElement() ? u"1" : u"0");
    StdString pdf = AttrW(el, "pdf");
    if (!pdf.IsEmpty()) AppendAttr(out, u"pdf", pdf);
}

// A topic of a children level: id, url, txt, isHasNotes, libId, libVersion,
// sub, [pdf]; the start tag is left open.
void AppendChildTopic(StdString& out, NaviElement el, const std::set<StdString>& marked) {
    out.Append(u"<topic");
    AppendIdUrlTxt(out, el);
    AppendEscapedAttr(out, u"isHasNotes", marked.count(AttrW(el, "id")) ? u"true" : u"false");
    AppendLibSubPdf(out, el);
}

DataBaseManage& NotesStore() {
    return Resource::GetInstance()->GetDataBaseManage();
}

// The topics of a level that carry shown notes or bookmarks in the library
// its first child names: one question to the store for the whole level.
std::set<StdString> LevelMarks(NaviElement level) {
    // The ids are asked under the first child's library alone, so on a level of mixed libraries
    // the answer is that library's.
    std::set<StdString> marked;
    const NaviElement first = level->FirstChildElement();
    if (!first) return marked;
    std::vector<StdString> ids;
    for (NaviElement el = first; el; el = el->NextSiblingElement()) ids.push_back(AttrW(el, "id"));
    NotesStore().GetTopicsWithNotes(AttrW(first, "libId"), AttrW(first, "libVersion"), ids, marked);
    return marked;
}

void AppendChildLevel(StdString& out, NaviElement level) {
    // Fetched before the loop, so a level of 500 topics costs one question and not 500.
    const std::set<StdString> marked = LevelMarks(level);
    for (NaviElement el = level->FirstChildElement(); el; el = el->NextSiblingElement()) {
        AppendChildTopic(out, el, marked);
        out.Append(u"/>");
    }
}

// The items of a first-level segment that carry shown notes or bookmarks,
// each in its own library: one question to the store per library. The
// store's topic filter trims the id it is given while the mark compares it
// whole, so an id with blanks around other text is never marked.
std::set<const TiXmlElement*> TreeMarks(const TiXmlElement* first) {
    // Grouping by library pair keeps the questions few: 40 items from two libraries make two. The
    // elements are kept as pointers into the caller's document, which has to outlive the answer.
    std::map<std::pair<StdString, StdString>, std::vector<const TiXmlElement*>> byLibrary;
    for (const TiXmlElement* el = first; el; el = el->NextSiblingElement())
        byLibrary[{AttrW(el, "libId"), AttrW(el, "libVersion")}].push_back(el);
    std::set<const TiXmlElement*> marked;
    for (const auto& library : byLibrary) {
        std::vector<StdString> ids;
        for (const TiXmlElement* el : library.second) {
            StdString id = AttrW(el, "id"), trimmed = id;
            trimmed.Trim();
            // An id like " a " is not asked for, as the store would look for "a". An id of nothing
            // but blanks is still passed on.
            if (trimmed.IsEmpty() || trimmed == id) ids.push_back(id);
        }
        std::set<StdString> topics;
        NotesStore().GetTopicsWithNotes(library.first.first, library.first.second, ids, topics);
        for (const TiXmlElement* el : library.second)
            if (topics.count(AttrW(el, "id"))) marked.insert(el);
    }
    return marked;
}

// Reads a leading number: "3" and "3a" give 3, "x" and an empty piece give 0, and "99999999999" is
// held at INT_MAX.
int ReadHibPiece(const std::string& piece) {
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would be mistaken for
    // one of this call.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(piece.c_str(), &end, 10);
    if (end == piece.c_str()) return 0;
    // Where long is 64 bits wide a value can fit it and still be too large for an int, so both
    // tests are needed.
    if (errno == ERANGE || n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// The first child element of a navi.xml or segment root when it is a topic;
// null (logged) when there is none or it is another element.
template <class Element>
Element FirstTopicItem(const Element& root) {
    // Looks at the first child only; later siblings of another name are still handled by the
    // callers' loops.
    const Element first = root->FirstChildElement();
    if (!first) {
        LOG_ERROR("First child element of root is NULL.");
        return nullptr;
    }
    if (first->ValueStr() != "topic") {
        LOG_ERROR("First child element of root is not [topic].");
        return nullptr;
    }
    return first;
}

bool UrlEndsWith(const StdString& url, std::initializer_list<const char16_t*> exts) {
    for (const char16_t* ext : exts)
        if (url.EndsWithIgnoreCase(ext)) return true;
    return false;
}

StdString ImageHtml(const StdString& alt, const char16_t* cls) {
    StdString out(u"<img alt=\"");
    out.Append(EscapeHtmlAttribute(alt)).Append(u"\" src=\"").Append(kTransparentGif).Append(u"\" class=\"");
    return out.Append(cls).Append(u"\"/>");
}

// "%" "&" "#" escaped twice, for the version parts of a tree link.
StdString EscapeTwice(StdString text) {
    // The percent sign goes first. "a&b" gives "a%2526b"; with the ampersand replaced earlier, the
    // percent sign of its own escape would be escaped again.
    text.ReplaceAll(u"%", u"%2525");
    text.ReplaceAll(u"&", u"%2526");
    text.ReplaceAll(u"#", u"%2523");
    return text;
}

// One li of the HTML tree.
void AppendTopicLi(StdString& out, const TiXmlElement* item, const StdString& libId, const StdString& libVersion,
                   const StdString& expandText, const StdString& noteTip, bool hasNotes) {
    const StdString hib = AttrW(item, "hib"), id = AttrW(item, "id"), txt = AttrW(item, "txt");
    const StdString itemLibId = AttrW(item, "libId"), itemLibVersion = AttrW(item, "libVersion");
    StdString url = AttrW(item, "url");
    // Lower case serves the url attribute and the icon choice. The link further down reads the
    // attribute afresh, since a path may depend on its case.
    url.ToLower();
    const StdString pdf = AttrW(item, "pdf");

    // The handler's arguments are script strings inside an attribute.
    StdString handler(u"showHide('");
    // Script escape first, HTML escape second: a browser undoes them in the opposite order,
    // decoding the attribute before it runs the script.
    handler.Append(EscapeHtmlAttribute(EscapeScriptString(id))).Append(u"','");
    handler.Append(EscapeHtmlAttribute(EscapeScriptString(hib))).Append(u"','");
    handler.Append(EscapeHtmlAttribute(EscapeScriptString(itemLibId))).Append(u"',&quot;");
    // The last argument is quoted with &quot;, which reaches the script as a double quote without
    // ending the onClick attribute.
    handler.Append(EscapeHtmlAttribute(EscapeScriptString(itemLibVersion))).Append(u"&quot;);");

    out.Append(u"\n  <li class='li_topic'");
    AppendAttr(out, u"hib", hib);
    AppendAttr(out, u"id", id);
    AppendAttr(out, u"url", url);
    AppendAttr(out, u"libid", itemLibId);
    AppendAttr(out, u"libv", itemLibVersion);
    AppendAttr(out, u"state", AttrW(item, "state"));
    if (!pdf.IsEmpty()) AppendAttr(out, u"pdfId", pdf);
    if (GetXmlAttribute(item, "sub") == "1") {
        out.Append(u" sub=\"1\">");
        StdString alt = EscapeHtmlAttribute(expandText);
        // The plus sign and the folder image differ in their class alone and share the handler, so
        // a click on either opens the topic.
        for (const char16_t* icon : {u"kpg_img_navi_icon_plus", u"kpg_img_navi_icon_folder_closed"}) {
            out.Append(u"<img alt=\"").Append(alt).Append(u"\" src=\"").Append(kTransparentGif);
            out.Append(u"\" class=\"kpg_img_navi kpg_img_navi_size_16x16 ").Append(icon);
            out.Append(u"\" onClick=\"").Append(handler).Append(u"\"/>");
        }
    } else {
        out.Append(u" sub=\"0\" class=\"kpg_li_no_sub\">\n\t<img src=\"").Append(kTransparentGif);
        out.Append(u"\" class=\"kpg_img_navi_size_16x16\"/>");
        // HTML is told apart here because GetFileIconHtml has no case for it and would give the
        // plain document icon.
        if (url.EndsWith(u".html") || url.EndsWith(u".htm"))
            out.Append(ImageHtml(u"[html]", u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_html"));
        else
            out.Append(DomHandleXML::GetFileIconHtml(url));
    }
    // Independent of the branch above: a folder item and a leaf can both carry the note image.
    if (hasNotes) {
        out.Append(u"<img class=\"kpg_has_note_trans kpg_has_note_pic\" src=\"").Append(kTransparentGif);
        out.Append(u"\" title=\"").Append(EscapeHtmlAttribute(noteTip)).Append(u"\"/>");
    }

    StdString link(u"pages/");
    // The versions are escaped twice, while GetResourceUrl escapes the path once. The link is then
    // escaped as a whole when it goes into href.
    link.Append(libId).Append(u"/").Append(EscapeTwice(libVersion)).Append(u"/");
    link.Append(itemLibId).Append(u"/").Append(EscapeTwice(itemLibVersion)).Append(u"/");
    link.Append(DomHandleXML::GetResourceUrl(AttrW(item, "url")));
    link.Append(u"?ft=0&fe=10&hib=").Append(hib).Append(u"&id=").Append(id);
    // Entities kept, every markup character escaped: safe as attribute and
    // as text.
    StdString title = txt;
    // The same escaped title is used twice, as the tooltip and as the link text.
    HtmlEscapeKeepEntities(title);
    out.Append(u"<a class=\"kpg_li-a-b\" target=\"cFrame_110\" href=\"").Append(EscapeHtmlAttribute(link));
    out.Append(u"\" ondblclick=\"").Append(handler).Append(u"\" title=\"").Append(title).Append(u"\">");
    out.Append(title).Append(u"</a></li>");
}

// A folder listing without symbolic links (a link loop would recurse
// without end).
std::vector<std::string> ListFolder(const std::string& folder, const StdString& extList) {
    // The listing follows the virtual folders' settings for system and hidden files, so those
    // decide what the tree shows as well.
    std::vector<std::string> entries =
        HFile::ListDir(folder, VtlFldrDirecDao::IsShowSystemFiles(), VtlFldrDirecDao::IsShowHiddenFiles(), extList);
    std::vector<std::string> kept;
    kept.reserve(entries.size());
    for (const std::string& e : entries)
        if (!HFile::IsLink(e)) kept.push_back(e);
    return kept;
}

bool IsFolderEntry(const std::string& path) {
    // A trailing slash is the mark of a folder in the listings; the rest of the folder code tells
    // files and folders apart by it.
    return !path.empty() && path.back() == '/';
}

// One virtual-folder item up to and including sub; the tag is left open.
void AppendFolderItem(StdString& out, int position, const std::string& path) {
    // The id made from the path also fills url, libId and libVersion below, so an item of a folder
    // tree can be led back to its path by any of them.
    StdString id = Utf8ToStdString(VtlFldrXmlDao::GetFolderIdByPath(path));
    StdString name = Utf8ToStdString(HFile::GetLastDirName(path));
    HtmlEscapeTrimmed(id);
    HtmlEscapeTrimmed(name);
    StdString hib;
    hib.Format(u"%d", position);
    out.Append(u"<topic");
    AppendEscapedAttr(out, u"hib", hib);
    for (const char16_t* attr : {u"id", u"url"}) AppendEscapedAttr(out, attr, id);
    AppendEscapedAttr(out, u"txt", name);
    for (const char16_t* attr : {u"libId", u"libVersion"}) AppendEscapedAttr(out, attr, id);
    AppendEscapedAttr(out, u"sub", IsFolderEntry(path) ? u"1" : u"0");
}

}  // namespace

// doc is the caller's hold on the tree: the root returned is usable only while it is kept.
// firstLevel changes nothing but the full stop in one log line.
NaviElement DomHandleXML::LoadNaviRoot(const std::string& path, NaviDocumentPtr& doc, bool firstLevel) {
    doc = LoadNaviDocument(path);
    if (!doc) {
        // Told apart only when it failed: the load looks at the file anyway.
        if (!HFile::IsFileExist(path)) {
            if (firstLevel)
                LOG_ERROR("navi.xml [%s] does not exist.", path.c_str());
            else
                LOG_ERROR("navi.xml [%s] does not exist", path.c_str());
        } else {
            LOG_ERROR("loading navi.xml failed.");
        }
        return nullptr;
    }
    return CheckedRoot(doc);
}

// Collects in pre-order, a topic before those below it, so found.front() is the first match of the
// document. The walk goes through topic elements only and visits the whole tree even after a
// match.
void DomHandleXML::CollectTopics(NaviElement parent, const std::string& name, const std::string& value, bool ignoreCase,
                                 std::vector<NaviElement>& found) {
    for (NaviElement el = parent->FirstChildElement("topic"); el; el = el->NextSiblingElement("topic")) {
        const std::string attr = GetXmlAttribute(el, name);
        if (ignoreCase ? StrEqualsIgnoreCase(attr, value) : attr == value) found.push_back(el);
        CollectTopics(el, name, value, ignoreCase, found);
    }
}

// Returns the parsed document, or null when the file is missing or could not be read. The first
// thread to ask for a new or changed file enters a future and does the reading; others that come
// with the same stamp wait on that future. So a file asked for by ten threads at once is normally
// parsed once.
NaviDocumentPtr DomHandleXML::LoadNaviDocument(const std::string& path) {
    FileStamp stamp;
    // Taken before the lock, so a slow disk does not hold up requests for other files.
    const bool exists = HFile::GetFileStamp(path, stamp);
    std::promise<NaviDocumentPtr> reading;
    std::shared_future<NaviDocumentPtr> kept;
    // Stays 0 when an entry of the same stamp exists. Readings are numbered from 1, so a nonzero
    // value means this thread has to read.
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> g(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && exists && it->second.stamp == stamp) {
            // Moves the node to the front without copying it, and the iterator kept in the entry
            // stays valid.
            g_cacheUse.splice(g_cacheUse.begin(), g_cacheUse, it->second.used);
            kept = it->second.document;
        } else {
            // A document of a file that changed or went is let go at once.
            if (it != g_cache.end()) DropEntry(it);
            if (!exists) return nullptr;
            mine = ++g_cacheReadings;
            g_cacheUse.push_front(path);
            CacheEntry& entry = g_cache[path];
            entry.stamp = stamp;
            // The entry is complete before the lock is released, so another asker finds a future
            // it can wait on and starts no second reading.
            entry.document = reading.get_future().share();
            entry.reading = mine;
            entry.bytes = EntryBytes(path);
            entry.used = g_cacheUse.begin();
            g_cacheBytes += entry.bytes;
        }
    }
    // Kept, or being read by another thread.
    if (!mine) return kept.get();
    // Read outside the lock: other files stay readable meanwhile. The stamp
    // kept is the opened file's, taken before its bytes are read: a file put
    // in place after the look-up above is kept as what it is, and one changed
    // during the reading is stale at the next request.
    NaviDocumentPtr doc;
    FileStamp read = stamp;
    try {
        doc = NaviTree::Load(path, read);
    } catch (...) {
        // Those waiting get null; without a value they would meet a broken promise exception. The
        // entry then goes, so the next request reads the file anew.
        reading.set_value(nullptr);
        std::lock_guard<std::mutex> g(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.reading == mine) DropEntry(it);
        throw;
    }
    // Published before the lock is taken, so waiting threads go on without regard to the
    // bookkeeping below.
    reading.set_value(doc);
    std::lock_guard<std::mutex> g(g_cacheLock);
    // A file that failed stays failed, unread, until it changes: a huge or
    // broken navigation costs its reading once, not at every request.
    auto it = g_cache.find(path);
    // While the file was read the entry may have been pushed out or replaced by a newer reading.
    // The caller still gets its document, but the newer entry must not take this one's stamp or
    // size.
    if (it == g_cache.end() || it->second.reading != mine) return doc;
    it->second.stamp = read;
    if (doc) {
        const size_t bytes = doc->Bytes();
        // Added on top of the entry's own cost, which was counted when it was made.
        it->second.bytes += bytes;
        g_cacheBytes += bytes;
        // This may drop the entry just filled; doc is held here, so the caller's copy is not
        // affected.
        KeepWithinBounds();
    }
    return doc;
}

size_t DomHandleXML::CacheBytes() {
    std::lock_guard<std::mutex> g(g_cacheLock);
    return g_cacheBytes;
}

// Takes effect at once by dropping entries. The former bound is returned so that a caller can put
// it back.
size_t DomHandleXML::SetCacheBound(size_t bytes) {
    std::lock_guard<std::mutex> g(g_cacheLock);
    const size_t before = g_cacheBound;
    g_cacheBound = bytes;
    KeepWithinBounds();
    return before;
}

// An empty string means that the document or its root failed, while an items element without
// topics means that the root has no usable first child. The hib of an item is its place, counted
// from 1.
StdString DomHandleXML::GetFirstLevelSegment(const std::string& naviPath, const StdString& lmTime) {
    NaviDocumentPtr doc;
    const NaviElement root = LoadNaviRoot(naviPath, doc, true);
    if (!root) return StdString();
    StdString out(kXmlDeclaration);
    out.Append(u"<items");
    AppendAttr(out, u"lm_time", lmTime);
    out.Append(u">");
    if (const NaviElement first = FirstTopicItem(root)) {
        int position = 0;
        for (NaviElement el = first; el; el = el->NextSiblingElement()) {
            StdString hib;
            // The count runs over all child elements, as the steps of FindNodeByHib do, so a hib
            // written here leads back to the same element.
            hib.Format(u"%d", ++position);
            out.Append(u"<topic");
            AppendEscapedAttr(out, u"hib", hib);
            AppendIdUrlTxt(out, el);
            AppendLibSubPdf(out, el);
            out.Append(u"/>");
        }
    }
    return out.Append(u"</items>");
}

StdString DomHandleXML::GetChildSegment(const std::string& naviPath, const StdString& lmTime,
                                        const std::string& topicId, const std::string& hib) {
    NaviDocumentPtr doc;
    const NaviElement root = LoadNaviRoot(naviPath, doc, false);
    if (!root) return StdString();
    StdString out(kXmlDeclaration);
    out.Append(u"<items");
    AppendAttr(out, u"lm_time", lmTime);
    out.Append(u">");
    // Empty pieces are kept as 0, and a 0 leads to the first child: "1..2" is walked like "1.1.2".
    std::vector<int> pieces = SplitHib(hib);
    if (pieces.empty()) {
        LOG_ERROR("Hib parameter erro!");
        return out.Append(u"</items>");
    }
    const NaviElement topic = FindNodeByHib(root, pieces);
    // The hib finds the topic and the id confirms it. When navi.xml has changed since the hib was
    // handed out, another topic may stand at that place; it is refused with an empty string.
    if (!topic || GetXmlAttribute(topic, "id") != topicId) {
        LOG_ERROR("TopicId is not the same as the TopicId which is found by Hib parameter!");
        return StdString();
    }
    AppendChildLevel(out, topic);
    return out.Append(u"</items>");
}

// ancestors runs from the deepest level up to the top. With C, B, root: at the root B is opened,
// inside B the element C is opened, and the children of C are written as the last level. Only that
// last level goes through AppendChildLevel and carries note marks.
void DomHandleXML::AppendChainLevel(StdString& out, NaviElement level, const std::vector<NaviElement>& ancestors,
                                    NaviElement target) {
    if (!ancestors.empty() && level == ancestors.front()) {
        AppendChildLevel(out, level);
        return;
    }
    // The child of level on the way down: the entry before level.
    NaviElement next;
    // Starts at 1 because the front entry was dealt with above; ancestors[i - 1] is therefore in
    // range.
    for (size_t i = 1; i < ancestors.size(); ++i)
        if (ancestors[i] == level) next = ancestors[i - 1];
    for (NaviElement el = level->FirstChildElement(); el; el = el->NextSiblingElement()) {
        out.Append(u"<topic");
        AppendIdUrlTxt(out, el);
        AppendLibSubPdf(out, el);
        // next is null when level is not in the list, and the whole level is then written closed.
        if (el == next) {
            out.Append(u">");
            AppendChainLevel(out, el, ancestors, target);
            out.Append(u"</topic>");
        } else {
            out.Append(u"/>");
        }
    }
}

std::vector<NaviElement> DomHandleXML::TopicsWithId(const NaviDocumentPtr& document, const std::string& id) {
    // The index holds the ids as if in lower case, in document order: those
    // that match exactly are what a walk would find.
    std::vector<NaviElement> found;
    // The exact test keeps "Ab1" from answering for "ab1"; the order of the index is kept.
    for (NaviElement el : document->FindById(id))
        if (GetXmlAttribute(el, "id") == id) found.push_back(el);
    return found;
}

// names and values are pairs. The first pair finds candidates without regard to case, and the
// other two must match exactly. The answer is empty or has three entries.
std::vector<std::string> DomHandleXML::FindTopicAttrs(const std::string& naviPath,
                                                      const std::vector<std::string>& names,
                                                      const std::vector<std::string>& values) {
    std::vector<std::string> answer;
    if (names.empty() || names.size() != values.size()) return answer;
    NaviDocumentPtr doc;
    const NaviElement root = LoadNaviRoot(naviPath, doc, false);
    if (!root) return answer;
    std::vector<NaviElement> found;
    // url and id have an index in the document; another name costs a walk over the whole tree.
    if (names[0] == "url")
        found = doc->FindByUrl(values[0]);
    else if (names[0] == "id")
        found = doc->FindById(values[0]);
    else
        CollectTopics(root, names[0], values[0], true, found);
    if (names.size() == 1) {
        if (found.empty()) return answer;
        const NaviElement el = found.front();
        // What was searched for is not repeated in the answer: a url search puts the id first, an
        // id search the url. Another single name leaves the answer empty.
        if (names[0] == "url")
            answer = {GetXmlAttribute(el, "id"), GetXmlAttribute(el, "libId"), GetXmlAttribute(el, "libVersion")};
        else if (names[0] == "id")
            answer = {GetXmlAttribute(el, "url"), GetXmlAttribute(el, "libId"), GetXmlAttribute(el, "libVersion")};
        return answer;
    }
    // Only one or three pairs give an answer; two, or more than three, come back empty.
    if (names.size() != 3) return answer;
    for (const NaviElement& el : found) {
        if (GetXmlAttribute(el, names[1]) == values[1] && GetXmlAttribute(el, names[2]) == values[2])
            return {GetXmlAttribute(el, "id"), GetXmlAttribute(el, "libId"), GetXmlAttribute(el, "libVersion")};
    }
    return answer;
}

// The three out strings are written only on success, so after false they still hold what the
// caller had in them.
bool DomHandleXML::FindTopicById(const std::string& naviPath, const std::string& topicId, std::string& url,
                                 std::string& libId, std::string& libVersion) {
    NaviDocumentPtr doc = LoadNaviDocument(naviPath);
    if (!doc || !doc->RootElement()) return false;
    const std::vector<NaviElement> found = TopicsWithId(doc, topicId);
    if (found.empty()) return false;
    const NaviElement topic = found.front();
    url = GetXmlAttribute(topic, "url");
    libId = GetXmlAttribute(topic, "libId");
    libVersion = GetXmlAttribute(topic, "libVersion");
    return true;
}

StdString DomHandleXML::SegmentToTreeHtml(const StdString& segment, const StdString& libId, const StdString& libVersion,
                                          const StdString&, const StdString& expandText) {
    if (segment.IsEmpty()) {
        LOG_ERROR("Get xml segment failed!");
        return StdString();
    }
    TiXmlDocument doc;
    // The outcome is judged by the root that follows: without one, the segment counts as
    // unreadable.
    XmlLimits::ParseDocument(doc, WideToUtf8(segment), true, "navi.xml segment");
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        LOG_ERROR("root of navi.xml segment does not exist.");
        return StdString();
    }
    if (root->ValueStr() != "items") {
        LOG_ERROR("root of navi.xml segment is not [items].");
        return StdString();
    }
    StdString lmTime = AttrW(root, "lm_time");
    // A folder segment has no lm_time, so its list carries "0".
    if (lmTime.IsEmpty()) lmTime = u"0";
    StdString out(u"<ul hib='' id=\"kpg_rootUL\" class=\"kpg_expanded\"");
    AppendAttr(out, u"lm_time", lmTime);
    out.Append(u" >");
    if (const TiXmlElement* first = FirstTopicItem(root)) {
        const StdString noteTip = GetBundleText("msgph.note.navi.tips");
        // The marks are pointers into doc and are compared by address in the loop, which works
        // because doc is not changed in between.
        const std::set<const TiXmlElement*> marked = TreeMarks(first);
        for (const TiXmlElement* el = first; el; el = el->NextSiblingElement())
            AppendTopicLi(out, el, libId, libVersion, expandText, noteTip, marked.count(el) > 0);
    }
    return out.Append(u"\n</ul>\n");
}

// Changes text in place and returns the same string. "A & B" and "A &amp; B" both end as "A &amp;
// B", since entities already present are put back after the escaping.
StdString& DomHandleXML::EscapeXmlText(StdString& text) {
    // Has to come first, or the ampersands of the entities made below would be escaped as well.
    text.ReplaceAll(u"&", u"&amp;");
    text.ReplaceAll(u"<", u"&lt;");
    text.ReplaceAll(u">", u"&gt;");
    text.ReplaceAll(u"\"", u"&quot;");
    text.ReplaceAll(u"'", u"&#39;");
    static const char16_t* const kBack[][2] = {{u"&amp;lt;", u"&lt;"},     {u"&amp;gt;", u"&gt;"},
                                               {u"&amp;quot;", u"&quot;"}, {u"&amp;#39;", u"&#39;"},
                                               {u"&amp;apos;", u"&apos;"}, {u"&amp;amp;", u"&amp;"}};
    // Repeated because one pass can leave a new match: "&amp;amp;amp;" becomes "&amp;amp;" and
    // then "&amp;". Each replacement shortens the text, so the loop ends.
    for (const auto& pair : kBack) {
        while (text.Find(pair[0]) >= 0) text.ReplaceAll(pair[0], pair[1]);
    }
    return text;
}

StdString DomHandleXML::GetResourceUrl(const StdString& url) {
    StdString out(u"resources/");
    if (url.IsEmpty()) return out;
    StdString rest = url;
    // Percent first, as the later lines bring in percent signs of their own: "100%#.html" gives
    // "resources/100%25%23.html".
    rest.ReplaceAll(u"%", u"%25");
    rest.ReplaceAll(u"+", u"%2B");
    rest.ReplaceAll(u"#", u"%23");
    rest.ReplaceAll(u"&", u"%26");
    return out.Append(rest);
}

bool DomHandleXML::HasNotes(const std::vector<NoteDTO>& notes, const StdString& topicId) {
    for (const NoteDTO& note : notes)
        if (note.GetTopicId() == topicId && note.GetIsShow() != u"false") return true;
    return false;
}

// "1..2" gives 1, 0, 2, or 1, 2 with skipEmpty. A leading dot counts as an empty piece, while a
// trailing one adds nothing because the loop ends at the end of the text.
std::vector<int> DomHandleXML::SplitHib(const std::string& hib, bool skipEmpty) {
    std::vector<int> pieces;
    size_t start = 0;
    while (start < hib.size()) {
        size_t dot = hib.find('.', start);
        if (dot == std::string::npos) dot = hib.size();
        if (dot > start || !skipEmpty) pieces.push_back(ReadHibPiece(hib.substr(start, dot - start)));
        start = dot + 1;
    }
    return pieces;
}

// Each piece goes one level down and picks a child element by its 1-based place. A piece of 1 or
// less takes the first child, one past the last gives null, and no pieces give the root itself.
NaviElement DomHandleXML::FindNodeByHib(NaviElement root, const std::vector<int>& pieces) {
    NaviElement node = root;
    for (int piece : pieces) {
        if (!node) return nullptr;
        NaviElement el = node->FirstChildElement();
        for (int i = 1; el && i < piece; ++i) el = el->NextSiblingElement();
        node = el;
    }
    return node;
}

bool DomHandleXML::IsWordFile(const StdString& path) {
    return UrlEndsWith(path, {u".doc", u".docx", u".docm"});
}

bool DomHandleXML::IsPptFile(const StdString& path) {
    return UrlEndsWith(path, {u".ppt", u".pptx", u".pptm"});
}

bool DomHandleXML::IsExcelFile(const StdString& path) {
    return UrlEndsWith(path, {u".xls", u".xlsx", u".xlsm", u".xlsb", u".csv"});
}

StdString DomHandleXML::GetFileIconHtml(const StdString& url) {
    // The fallback for types without a case below, .txt among them: the plain document icon, with
    // [html] as its alt text.
    const char16_t* alt = u"[html]";
    const char16_t* cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document";
    if (url.EndsWithIgnoreCase(u".pdf")) {
        alt = u"[pdf]";
        cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_pdf";
    } else if (IsWordFile(url)) {
        alt = u"[word]";
        cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_word";
    } else if (IsPptFile(url)) {
        alt = u"[ppt]";
        cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_ppt";
    } else if (IsExcelFile(url)) {
        alt = u"[excel]";
        cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_excel";
    } else if (url.EndsWithIgnoreCase(u".zip")) {
        alt = u"[zip]";
        cls = u"kpg_img_navi kpg_img_navi_size_16x16 kpg_img_navi_icon_document_zip";
    }
    return ImageHtml(alt, cls);
}

StdString DomHandleXML::GetFolderSegment(const std::string& folderPath, const std::string& subFolderPath) {
    // The sub folder replaces the folder and is not joined to it, so it has to be a full path.
    const std::string folder = subFolderPath.empty() ? folderPath : subFolderPath;
    StdString out(kXmlDeclaration);
    out.Append(u"<items>");
    int position = 0;
    for (const std::string& entry : ListFolder(folder, kValidFileTypes)) {
        // Skipped before the position is raised, so the hibs of the items shown stay consecutive.
        if (IsFolderEntry(entry) && !IsContainValidFile(entry, kValidFileTypes)) continue;
        AppendFolderItem(out, ++position, entry);
        out.Append(u"/>");
    }
    return out.Append(u"</items>");
}

StdString DomHandleXML::GetFolderChainSegment(const std::string& folderPath, const std::string& targetPath) {
    StdString out(kXmlDeclaration);
    out.Append(u"<items>");
    AppendFolderItems(out, folderPath, targetPath);
    return out.Append(u"</items>");
}

// Writes the items of a folder and opens the one that leads to the target. With folder /a and
// target /a/b/c.pdf, the entry /a/b/ is opened and c.pdf is written inside it. Positions start
// again at 1 on each level.
void DomHandleXML::AppendFolderItems(StdString& out, const std::string& folderPath, const std::string& targetPath) {
    std::string folder = folderPath;
    // The closing slash makes the prefix test work on whole names: "/a/b" would also be a prefix
    // of "/a/bc/d.pdf", "/a/b/" is not.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
    folder = HFile::ToSlashPath(folder);
    const std::string target = HFile::ToSlashPath(targetPath);
    if (!StrStartsWith(target, folder)) return;
    // When the target is the folder itself, that folder is the single item and its content is not
    // listed. This can happen only in the first call, as the recursion needs a target longer than
    // the entry.
    std::vector<std::string> entries =
        target == folder ? std::vector<std::string>{folder} : ListFolder(folder, kValidFileTypes);
    int position = 0;
    for (const std::string& entry : entries) {
        const bool isFolder = IsFolderEntry(entry);
        if (isFolder && !IsContainValidFile(entry, kValidFileTypes)) continue;
        AppendFolderItem(out, ++position, entry);
        // The length test stops at a target that is a folder: its item is written closed instead
        // of being opened.
        if (isFolder && StrStartsWith(target, entry) && target.size() > entry.size()) {
            out.Append(u">");
            AppendFolderItems(out, entry, target);
            out.Append(u"</topic>");
        } else {
            out.Append(u"/>");
        }
    }
}

// Searches depth first and stops at the first file that counts, so a folder is kept even when its
// only usable file lies several levels down. A folder of empty folders gives false.
bool DomHandleXML::IsContainValidFile(const std::string& folderPath, const StdString& extList) {
    for (const std::string& entry : ListFolder(HFile::ToSlashPath(folderPath), extList)) {
        if (IsFolderEntry(entry)) {
            if (IsContainValidFile(entry, extList)) return true;
        } else if (HFile::IsExtInList(entry, extList)) {
            // An entry that was listed but is not found as a file does not end the search; the
            // next ones are still tried.
            if (HFile::IsFileExist(entry)) return true;
            LOG_INFO("IsContainValidFile, strPath:[%s] isn't exist.", entry.c_str());
        }
    }
    return false;
}
