// The library tree as rows of the home page's table and of the plain
// library administration table, and the renderer that the management
// fragments share.
#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "httpd/BundleText.h"
#include "comparelibrary/service/CmpLibraryService.h"
#include "httpd/Config.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dao/LibTreeRender.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "platform/RegExprFind.h"
#include "utils/HtmlEscape.h"
#include "utils/MessageBundle.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace libtree {

namespace {

// Goes by the name attribute, not the tag: leaves carry libid or virtualName instead, so the root
// and the nested folders are what it matches. An empty name still counts as a folder.
bool IsFolderElement(const TiXmlElement* el) {
    return el->Attribute("name") != nullptr;
}

bool IsVirtualRow(const LibTreeRow& row) {
    return row.strVersion == kVirtualVersion;
}

// Sort key of a leaf: libraries of the server list after everything else.
struct LeafKey {
    // Stays false for virtual folders and for libraries that the server list does not hold.
    bool server = false;
    StdString key;
};

// The server list is asked before the registry, and a server name keeps its case while local names
// are lowered. A local library's key is its name and product version run together: "Alpha" with
// "V2" gives "alphav2". A library found in neither place keeps an empty key and so sorts before
// the other local leaves.
LeafKey KeyOfLeaf(const RenderViews& views, const TiXmlElement* el) {
    LeafKey k;
    if (el->ValueStr() == "virtualItem") {
        k.key = ToLowerCopy(AttrText(el, "virtualName"));
        return k;
    }
    StdString id = AttrText(el, "libid"), version = AttrText(el, "libversion");
    if (const ServerLibItem* item = views.FindServerItem(id, version)) {
        k.server = true;
        k.key = item->libname;
        return k;
    }
    if (const LibraryFields* lib = views.FindFields(id, version))
        k.key = ToLowerCopy(lib->libName) + ToLowerCopy(lib->productVersion);
    return k;
}

// True when first sorts after second.
bool LeafAfter(const LeafKey& first, const LeafKey& second) {
    // When just one of the two is a server library, that one comes after whatever its name is.
    // Equal keys give false both ways, which the sort needs and which leaves such leaves in the
    // order they were collected.
    if (first.server != second.server) return first.server;
    return first.key > second.key;
}

// The cell that lets the plain table show or hide a library or folder.
std::u16string VisibilityCell(bool visible, bool checked, const StdString& id, const StdString& version) {
    StdString boxId;
    // The row counter rises with each element rendered, so the box id differs from row to row
    // within one table. The same id goes to chk_active, which gets it as its first argument.
    boxId.Format(u"view%d", RowCounter());
    std::u16string o = u"<td><input type=\"checkbox\" id=\"";
    Add(o, boxId);
    o += u"\" value=\"";
    Add(o, visible ? GetBundleText("tip.admin.view") : GetBundleText("tip.admin.sightless"));
    o += u"\" title=\"";
    Add(o, visible ? GetBundleText("admin.jsp.view.tip") : GetBundleText("admin.jsp.nview.tip"));
    o += u"\" ";
    o += checked ? u"checked" : u"";
    o += u" onclick=\"chk_active('";
    Add(o, boxId);
    o += u"','";
    AddJsAttr(o, id);
    o += u"',&quot;";
    AddJsAttr(o, version);
    o += u"&quot;)\" /></td>";
    return o;
}

// "\n<tr id='row' class='class' libid='id' libversion="version" of the home and plain tables.
std::u16string TableRowStart(const LibTreeRow& row) {
    // The text ends inside the open libversion value. The caller has to write the closing quote,
    // any further attributes and the end of the tag.
    std::u16string o = u"\n<tr id='";
    Add(o, row.strRowId);
    o += u"' class='";
    Add(o, row.strRowClass);
    o += u"' libid='";
    AddAttr(o, row.strId);
    o += u"' libversion=\"";
    AddAttr(o, row.strVersion);
    return o;
}

std::u16string HomeRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row) {
    // An empty result means no row. RenderNode has already used up the child index by then, so row
    // ids can have gaps: with the second of three children left out, the ids end in 1 and 3.
    if (row.strDownloadState == u"0") return std::u16string();
    LibraryDTOPtr lib;
    bool isFolder = row.strId.IsEmpty(), isVirtual = !isFolder && IsVirtualRow(row);
    if (!isFolder && !isVirtual) {
        lib = views.FindLibrary(row.strId, row.strVersion);
        if (!lib) return std::u16string();
    }
    std::u16string o = TableRowStart(row);
    o += u"\" ";
    // The row is still written when a folder above it is collapsed, just with display:none, so
    // that the page has it at hand.
    o += HiddenRowAttr(element, "nodeParent->ToElement() return value is null");
    o += u">";
    if (isFolder) {
        o += u"<td class=\"kpg_td_ellipsis\"><span class=\"folder\" title=\"";
        Add(o, Nbsp(Attr(row.strName)));
        o += u"\"";
        AddFolderIdAttr(o, row.strFolderId);
        o += u">";
        Add(o, Nbsp(HtmlText(row.strName)));
        o += u"</span><td></td><td></td><td></td>";
    } else if (isVirtual) {
        bool isNew = false, hasUpgrade = false;
        ReadRowFlags(views, row.strId, row.strVersion, isNew, hasUpgrade);
        // The tooltip is the folder's path; when no path is found for the id, the display name
        // stands in for it.
        StdString title = DisplayFolderPath(row.strId);
        if (title.IsEmpty()) title = row.strName;
        o += u"<td class=\"kpg_td_ellipsis\"><span class=\"";
        o += isNew ? u"vfile noreadfile" : u"vfile";
        o += u"\" title=\"";
        AddAttr(o, title);
        o += u"\"><a href=\"kpg.cgi?fe=0&lib=";
        AddAttr(o, UrlEncode(row.strId));
        o += u"&v=virtualFolder\" style=\"text-decoration : none; \">";
        AddText(o, row.strName);
        o += u"</a></span><td></td><td></td>"
             u"<td align=\"center\" nowrap><a href=\"javascript:void(0);\" "
             u"onclick=\"javascript:showVirtualFolderDetail(&quot;";
        AddJsAttr(o, row.strId);
        o += u"&quot;);return false;\" title=\"";
        Add(o, views.Text("xhref.detail"));
        o += u"\"><img  class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
             u"style=\"margin:0;padding:0;margin-right:10px;width:16px;height:16px;border:none;\" /></a></td>";
    } else {
        bool isNew = false, hasUpgrade = false;
        ReadRowFlags(views, row.strId, row.strVersion, isNew, hasUpgrade);
        StdString productVersion = lib->GetProductVersion();
        StdString versionText = VersionText(row.strVersion, *lib);
        o += u"<td title=\"";
        AddAttr(o, row.strName);
        o += isNew ? u"\" class=\"kpg_td_ellipsis\"><span class=\"noreadfile\"><a href=\""
                   : u"\" class=\"kpg_td_ellipsis\"><span class=\"file\"><a href=\"";
        AddKpgHref(o, row.strId, row.strVersion, lib->GetHomePage());
        o += u"\" style=\"text-decoration : none; \">";
        AddText(o, row.strName);
        o += u"</a></span></td><td title=\"";
        AddAttr(o, productVersion);
        o += u"\" class=\"kpg_td_ellipsis\">";
        AddText(o, productVersion);
        o += u"</td><td title=\"";
        AddAttr(o, versionText);
        o += u"\" class=\"kpg_td_ellipsis\">";
        AddText(o, versionText);
        o += u"</td><td align=\"center\" nowrap><a href=\"javascript:void(0);\" onclick=\"javaScript:detail(&quot;";
        AddJsAttr(o, row.strId);
        o += u"&quot;,&quot;";
        AddJsAttr(o, row.strVersion);
        o += u"&quot;,&quot;true&quot;);return false;\" title=\"";
        Add(o, views.Text("xhref.detail"));
        o += u"\"><img  class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
             u"style=\"margin:0;padding:0;margin-right:10px;width:16px;height:16px;border:none;\" /></a>";
        if (hasUpgrade) {
            o += u"<a href=\"upgradeList.cgi?action=singleLib&li=";
            AddAttr(o, UrlEncode(row.strId));
            o += u"&lv=";
            AddAttr(o, UrlEncode(row.strVersion));
            o += u"\" style=\"cursor:pointer\" title=\"";
            Add(o, views.Text("xhref.upgrade"));
            o += u"\"><img src=\"css/images/common/update_2_14.gif\" style=\"margin:0;padding:0;border:none;\" /></a>";
        }
        o += u"</td>";
    }
    o += u"</tr>";
    return o;
}

// Fills the row of an element as the renderer sees it.
LibTreeRow FillRow(const RenderViews& views, const TiXmlElement* element, const StdString& rowId,
                   const StdString& parentRowId, bool plain) {
    // The download state is set for libraries alone. Folders and virtual folders leave it empty,
    // which passes the "0" test at the head of the row builders.
    LibTreeRow row;
    row.strRowId = rowId;
    StdString parentPart;
    // The class that ties a row to its parent, such as "child-of-node--1 ". It stays empty for a
    // row without a parent row.
    if (!parentRowId.IsEmpty()) parentPart = StdString(u"child-of-") + parentRowId + StdString(u" ");
    if (IsFolderElement(element)) {
        row.strRowClass = StdString(u"parent ") + parentPart;
        // The plain table writes "expanded" whatever the file says, because BuildPlainRow does not
        // hide rows below a collapsed folder. The other tables take the stored status, escaped
        // since it comes from the file.
        if (element->Attribute("status"))
            row.strRowClass.Append(u" ").Append(plain ? StdString(u"expanded") : Attr(AttrText(element, "status")));
        row.strName = AttrText(element, "name");
        row.strFolderId = AttrText(element, "folderId");
    } else if (element->ValueStr() == "virtualItem") {
        row.strRowClass = parentPart;
        row.strId = AttrText(element, "virtualId");
        row.strVersion = kVirtualVersion;
        row.strName = AttrText(element, "virtualName");
    } else {
        row.strId = AttrText(element, "libid");
        row.strVersion = AttrText(element, "libversion");
        bool server = views.FindServerItem(row.strId, row.strVersion) != nullptr;
        row.strRowClass = parentPart + Attr(AttrText(element, "loadLibType")) + StdString(u" ");
        if (server) row.strRowClass.Append(u" no_download_lib ");
        // The name comes from the registry, not from the tree file, which holds just id and
        // version. It stays empty for a library that the registry does not hold; the home and
        // plain tables write no row for such a library.
        if (const LibraryFields* lib = views.FindFields(row.strId, row.strVersion)) row.strName = lib->libName;
        row.strDownloadState = server ? u"0" : u"1";
    }
    return row;
}

}  // namespace

// Gathers once what the rows of a table look up again and again. The compare plug-in and the marks
// are fetched on request, since a caller that needs sort keys alone has no use for them.
RenderViews RenderViews::Take(bool withCompare, bool withMarks) {
    RenderViews views;
    views.registry = LibraryDataDTO::GetInstance()->SyncGetLibraryMap();
    ServerLibList::GetInstance()->GetAllEntries(views.server);
    if (withCompare) views.compareAvailable = CmpLibraryService::LoadComparePlugin();
    if (withMarks) views.marks = LibTreeProperty::GetInstance()->ReadAllMarks();
    views.m_fields.reserve(views.registry.size());
    // Taken after the calls above, so that none of them runs under the field lock. The fields are
    // copied here under one hold; sorting and later look-ups through FindFields then need no lock.
    HAutoLock fields(LibraryDTO::GetLock());
    for (const auto& entry : views.registry) {
        // An entry without a library gets no fields, so FindFields answers null for it, just as
        // FindLibrary hands back an empty pointer.
        if (!entry.second) continue;
        const LibraryDTO& lib = *entry.second;
        views.m_fields.emplace(entry.first.Str(),
                               LibraryFields{lib.GetLibId(), lib.GetLibVersion(), lib.GetLibName(),
                                             lib.GetProductVersion(), lib.GetIssueDate(), lib.GetCustomerName(),
                                             StdString(Utf8ToWString(lib.GetHomePage()))});
    }
    return views;
}

const LibraryFields* RenderViews::FindFields(const StdString& libId, const StdString& libVersion) const {
    // The map is filled with the registry's own keys, so this finds a library only as long as the
    // registry builds its keys the way MakeLibKey does. The pointer leads into this object and
    // must not outlive it.
    auto it = m_fields.find(MakeLibKey(libId, libVersion).Str());
    return it == m_fields.end() ? nullptr : &it->second;
}

LibraryDTOPtr RenderViews::FindLibrary(const StdString& libId, const StdString& libVersion) const {
    // Built by the first look-up: the management rows use the fields.
    if (m_byKey.empty() && !registry.empty()) {
        // This const method fills the map on first use, as Text does with its texts. One
        // RenderViews object must therefore not serve several threads at once without a lock.
        m_byKey.reserve(registry.size());
        for (const auto& entry : registry) m_byKey.emplace(entry.first.Str(), entry.second);
    }
    auto it = m_byKey.find(MakeLibKey(libId, libVersion).Str());
    return it == m_byKey.end() ? LibraryDTOPtr() : it->second;
}

const StdString& RenderViews::Text(const char* key) const {
    auto it = m_texts.find(key);
    // The bundle is asked once per key and object; later rows with the same key reuse the stored
    // text.
    if (it == m_texts.end()) it = m_texts.emplace(key, GetBundleText(key)).first;
    return it->second;
}

const ServerLibItem* RenderViews::FindServerItem(const StdString& libId, const StdString& libVersion) const {
    auto it = server.find(ServerLibList::KeyOf(libId, libVersion));
    return it == server.end() ? nullptr : &it->second;
}

bool RenderViews::FindServerItem(const StdString& libId, const StdString& libVersion, ServerLibItem& item) const {
    return ServerLibList::FindItem(server, ServerLibList::KeyOf(libId, libVersion), item);
}

// The value 1 also means that no element has been rendered yet: RenderNode uses it to recognise
// the root on the home page. The counter outlives a table because it belongs to the thread, so it
// has to be set back to 1 before the next one.
int& RowCounter() {
    // Each table is written by one thread from its own copy of the tree.
    thread_local int counter = 1;
    return counter;
}

StdString HtmlText(const StdString& value) {
    return HtmlEscapeLtGtAmp(value);
}

StdString Attr(const StdString& value) {
    return EscapeHtmlAttribute(value);
}

StdString JsAttr(const StdString& value) {
    std::u16string out;
    AddJsAttr(out, value);
    return StdString(std::move(out));
}

void AddText(std::u16string& out, const StdString& value) {
    AppendHtmlLtGtAmp(out, value.Str());
}

void AddAttr(std::u16string& out, const StdString& value) {
    AppendHtmlAttribute(out, value.Str());
}

void AddJsAttr(std::u16string& out, const StdString& value) {
    // Most ids and versions hold nothing either escape changes (every unit
    // the attribute escape changes the script escape changes first).
    const std::u16string& units = value.Str();
    // The fast path appends the text as it is. A character added to either escape must be added to
    // this test too, or it would reach the page unescaped.
    bool plain = true;
    for (char16_t c : units) {
        if (c < 0x20 || c == u'\\' || c == u'\'' || c == u'"' || c == u'<' || c == u'>' || c == u'&' || c == 0x7F ||
            c == 0x2028 || c == 0x2029) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += units;
        return;
    }
    // The script escape has to come first, because the browser undoes the two in reverse: it
    // decodes the attribute, then runs the script. The separate buffer keeps the second escape off
    // the mark-up that out already holds.
    std::u16string script;
    AppendScriptString(script, value.Str());
    AppendHtmlAttribute(out, script);
}

// Expects out to end inside an open, double-quoted attribute such as title. It closes that
// attribute and the tag, then writes the same value as the element's text.
void AddTitleAndText(std::u16string& out, const StdString& value) {
    AddAttr(out, value);
    out += u"\">";
    AddText(out, value);
}

StdString JsUrlAttr(const StdString& value) {
    // For a javascript: address in an href, which the browser percent-decodes before it runs the
    // script. A value "a%41" is written as "a%2541" and arrives as "a%41"; without this step it
    // would arrive as "aA". Event attributes such as onclick are not decoded that way and use
    // JsAttr.
    StdString script = EscapeScriptString(value);
    script.ReplaceAll(u"%", u"%25");
    return EscapeHtmlAttribute(script);
}

// Writes the two values and the quotes between them. The caller supplies the opening quote before
// the id and the closing one after the version.
void AddIdVersionArgs(std::u16string& out, const StdString& id, const StdString& version) {
    AddJsAttr(out, id);
    out += u"&quot;,&quot;";
    AddJsAttr(out, version);
}

void AddFolderIdAttr(std::u16string& out, const StdString& folderId) {
    if (folderId.IsEmpty()) return;
    out += u" id='";
    out += Attr(folderId).Str();
    out += u"'";
}

// Takes text that is already escaped. Escaping afterwards would turn the ampersand of each &nbsp;
// into &amp; and show the entity as text.
StdString Nbsp(StdString escaped) {
    escaped.ReplaceAll(u" ", u"&nbsp;");
    return escaped;
}

// A missing attribute reads as an empty text, so callers cannot tell the two apart. Code that must
// know, such as IsFolderElement, asks the element itself.
std::string AttrUtf8(const TiXmlElement* element, const char* name) {
    const char* v = element->Attribute(name);
    return v ? std::string(v) : std::string();
}

StdString AttrText(const TiXmlElement* element, const char* name) {
    return StdString(Utf8ToWString(AttrUtf8(element, name)));
}

StdString DatedVersion(const StdString& version, const StdString& issueDate) {
    // "V1" with the issue date "2020-01-02" becomes "V1 (2020-01-02)", while a version that
    // already ends in a date is not given a second one. An empty issue date leaves "V1 ()".
    if (LibTree::IsDateSuffixed(WideToUtf8(version))) return version;
    return version + StdString(u" (") + issueDate + StdString(u")");
}

StdString WithCustomerName(StdString text, const StdString& customer) {
    // The customer goes before the first " (": "V1 (2020-01-02)" with customer "X" becomes "V1,X
    // (2020-01-02)". A text without a space before the parenthesis stays as it is, as does any
    // text when the customer is empty.
    int at = text.Find(u" (");
    if (!customer.IsEmpty() && at >= 0) text.Insert(at, StdString(u",") + customer);
    return text;
}

void AddKpgHref(std::u16string& out, const StdString& libId, const StdString& version,
                const std::string& homePageUtf8) {
    // The version keeps its other characters: the browse page reads it as
    // the tree wrote it.
    StdString v = version;
    // The percent sign goes first; done later, it would escape the signs that the other two
    // replacements bring in. "V1&2#3" becomes "V1%262%233", so neither character ends the
    // parameter early.
    v.ReplaceAll(u"%", u"%25");
    v.ReplaceAll(u"&", u"%26");
    v.ReplaceAll(u"#", u"%23");
    out += u"kpg.cgi?fe=0&lib=";
    AddAttr(out, UrlEncode(libId));
    out += u"&v=";
    AddAttr(out, v);
    out += u"&homepage=";
    AddAttr(out, EscapePercentSemicolon(StdString(Utf8ToWString(homePageUtf8))));
}

namespace {
StdString VersionText(const StdString& version, const StdString& libVersion, const StdString& issueDate,
                      const StdString& customer) {
    // A version that ends in a date is shown as it is; else the library's
    // own version gets its issue date.
    StdString text = LibTree::IsDateSuffixed(WideToUtf8(version)) ? version : DatedVersion(libVersion, issueDate);
    return WithCustomerName(text, customer);
}
}  // namespace

StdString VersionText(const StdString& version, const LibraryDTO& library) {
    // The library object is shared, so its three fields are read under one hold of the field lock
    // and belong together. The overload for LibraryFields works on a copy and needs no lock.
    HAutoLock fields(LibraryDTO::GetLock());
    return VersionText(version, library.GetLibVersion(), library.GetIssueDate(), library.GetCustomerName());
}

StdString VersionText(const StdString& version, const LibraryFields& library) {
    return VersionText(version, library.libVersion, library.issueDate, library.customerName);
}

const char16_t* HiddenRowAttr(const TiXmlElement* element, const char* logText) {
    // The walk starts at the parent, so a collapsed folder hides what lies below it but keeps its
    // own row. One collapsed ancestor at any height is enough, even when the nearer folders are
    // expanded.
    for (const TiXmlNode* node = element->Parent(); node && node->Type() != TiXmlNode::TINYXML_DOCUMENT;
         node = node->Parent()) {
        const TiXmlElement* el = node->ToElement();
        if (!el) {
            LOG_INFO("%s", logText);
            break;
        }
        if (AttrUtf8(el, "status") == "collapsed") return u" style=\"display:none;\"";
    }
    return u"";
}

void ReadRowFlags(const plat::ProfileIndex& marks, const StdString& id, const StdString& version, bool& isNew,
                  bool& hasUpgrade) {
    LibTreeProperty::ReadMarks(marks, id, version, isNew, hasUpgrade);
}

std::vector<TiXmlElement*> SortedChildFolders(TiXmlElement* element) {
    std::vector<std::pair<std::string, TiXmlElement*>> folders;
    for (TiXmlElement* el = element->FirstChildElement("folder"); el; el = el->NextSiblingElement("folder"))
        folders.emplace_back(AsciiLower(AttrUtf8(el, "name")), el);
    // Names compare as UTF-8 bytes after lowering, so names that start with a non-ASCII character
    // follow those that start with an ASCII one. Folders whose names differ in case alone keep
    // their order in the file.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TiXmlElement*> out;
    for (const auto& f : folders) out.push_back(f.second);
    return out;
}

namespace {
bool PruneOnce(TiXmlElement* folder) {
    bool removed = false;
    for (TiXmlElement* el = folder->FirstChildElement("folder"); el;) {
        // Fetched before the removal, because RemoveChild deletes the element and its link to the
        // next sibling with it.
        TiXmlElement* next = el->NextSiblingElement("folder");
        if (!el->FirstChild()) {
            folder->RemoveChild(el);
            removed = true;
        } else if (PruneOnce(el)) {
            // The recursion may just have emptied this folder, yet it is not removed in this pass;
            // the true result makes PruneEmptyFolders go round again.
            removed = true;
        }
        el = next;
    }
    return removed;
}
}  // namespace

void PruneEmptyFolders(TiXmlElement* root) {
    // Each pass takes off the folders that are empty at that moment. For A holding B holding an
    // empty C, the passes remove C, then B, then A, and a fourth finds nothing and ends the loop.
    // The root itself stays even when nothing is left in it.
    while (PruneOnce(root)) {
    }
}

StdString DisplayFolderPath(const StdString& virtualId) {
    // The result is for display, with backslashes. It is empty when the service gives no path, and
    // callers test for that to fall back to the name. Calls that need the real path take it from
    // the service directly.
    StdString path = SysToWide(VtlFldrService::GetFolderPathByTmId(WideToUtf8(virtualId)));
    path.ReplaceChar(u'/', u'\\');
    return path;
}

std::u16string BuildPlainRow(const RenderViews& views, const LibTreeRow& row) {
    if (row.strDownloadState == u"0") return std::u16string();
    bool isFolder = row.strId.IsEmpty(), isVirtual = !isFolder && IsVirtualRow(row);
    LibraryDTOPtr lib;
    if (!isFolder && !isVirtual) {
        lib = views.FindLibrary(row.strId, row.strVersion);
        if (!lib) return std::u16string();
    }
    // GetLibTreeHtml renders the root with index 1 and no parent row, which yields exactly this
    // id; rows below it have longer ones, such as "node--1-1". The root gets a fixed caption and
    // no delete link.
    bool isTop = row.strRowId == u"node--1";
    StdString title = isFolder ? Nbsp(Attr(row.strName)) : Attr(row.strName);
    StdString name = isFolder ? Nbsp(HtmlText(row.strName)) : HtmlText(row.strName);
    std::string folderPath;
    if (isVirtual) {
        folderPath = VtlFldrService::GetFolderPathByTmId(WideToUtf8(row.strId));
        if (!folderPath.empty()) title = Attr(DisplayFolderPath(row.strId));
    }
    if (isTop) title = name = u"libraries";

    std::u16string o = TableRowStart(row);
    o += u"\"><td class=\"kpg_td_ellipsis\"><span class='";
    o += isVirtual ? u"vfile" : isFolder ? u"folder" : u"file";
    o += u"' title=\"";
    Add(o, title);
    o += u"\" ";
    if (isFolder) AddFolderIdAttr(o, row.strFolderId);
    o += u">";
    Add(o, name);
    o += u"</span></td>";
    if (isFolder) {
        o += u"<td></td><td></td><td></td><td></td><td></td>";
        if (isTop) {
            o += u"<td nowrap></td>";
        } else {
            o += u"<td nowrap align=\"center\"><a href=\"javaScript:delFolder('";
            // This link is a javaScript: address in an href, hence JsUrlAttr; the links below sit
            // in onclick and use AddJsAttr.
            Add(o, JsUrlAttr(row.strRowId));
            o += u"')\" title=\"";
            Add(o, views.Text("uicontrol.delete"));
            o += u"\"><img src=\"css/images/note/del_note.gif\" "
                 u"style=\"margin:0;padding:0;width:16px;height:16px;border:none;\" /></a></td>";
        }
    } else if (isVirtual) {
        // A virtual folder whose path cannot be found counts as not visible, and the service is
        // not asked about an empty path.
        bool visible = !folderPath.empty() && VtlFldrService::IsFolderVisible(folderPath);
        o += u"<td></td><td></td><td></td><td class=\"kpg_td_ellipsis\" ";
        // The td tag is still open here: the status text brings the title attribute as well as the
        // cell's content.
        Add(o, LibTree::BuildVirtualFolderStatus(row.strId));
        o += u"</td>";
        o += VisibilityCell(visible, visible, row.strId, row.strVersion);
        o += u"<td nowrap align=\"center\"><a href=\"javascript:void(0);\" "
             u"onclick=\"javascript:showVirtualFolderDetail('";
        AddJsAttr(o, row.strId);
        o += u"');return false;\" title=\"";
        Add(o, views.Text("xhref.detail"));
        o += u"\"><img class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
             u"style=\"margin:0;padding:0;width:16px;height:16px;border:none;\" /></a>";
        // State "9" marks the folder of non-package documents, which is shown without a delete
        // link.
        if (row.strDownloadState != u"9") {
            o += u"&nbsp;&nbsp;<a href=\"javascript:void(0);\" onclick=\"javaScript:delLib('";
            AddJsAttr(o, row.strId);
            o += u"','virtualFolder','');return false;\" title=\"";
            Add(o, views.Text("uicontrol.delete"));
            o += u"\"><img src=\"css/images/note/del_note.gif\" "
                 u"style=\"margin:0;padding:0;width:16px;height:16px;border:none;margin-left:10px;\" /></a>";
        }
        o += u"</td>";
    } else {
        StdString type = lib->GetLibType();
        // A type other than these three gives an empty cell.
        StdString typeText = type == u"0"   ? views.Text("tip.lib.basic")
                             : type == u"1" ? views.Text("tip.lib.patch")
                             : type == u"2" ? views.Text("tip.lib.extend")
                                            : StdString();
        StdString versionText = VersionText(row.strVersion, *lib);
        for (const StdString& cell :
             {lib->GetProductVersion(), typeText, versionText, views.Text("tip.admin.usable")}) {
            o += u"<td title=\"";
            AddAttr(o, cell);
            o += u"\" class=\"kpg_td_ellipsis\">";
            AddText(o, cell);
            o += u"</td>";
        }
        // The two flags can differ for a patch: the wording follows its own visibility, the tick
        // follows its base. A hidden patch with a visible base gets the hidden wording and a
        // ticked box.
        o += VisibilityCell(lib->IsVisible(), LibTree::IsShownOnHome(*lib), row.strId, row.strVersion);
        o += u"<td nowrap align=\"center\"><a href=\"javascript:void(0);\" onclick=\"javaScript:detail(&quot;";
        AddJsAttr(o, row.strId);
        o += u"&quot;,&quot;";
        AddJsAttr(o, row.strVersion);
        o += u"&quot;,&quot;false&quot;);return false;\" title=\"";
        Add(o, views.Text("xhref.detail"));
        o += u"\"><img  class=\"detailimg\" src=\"css/images/common/detail_3.gif\" "
             u"style=\"margin:0;padding:0;width:16px;height:16px;border:none;\" /></a>"
             u"&nbsp;&nbsp;<a href=\"javascript:void(0);\" onclick=\"javaScript:delLib(&quot;";
        AddJsAttr(o, row.strId);
        o += u"&quot;,&quot;";
        AddJsAttr(o, row.strVersion);
        o += u"&quot;,&quot;&quot;);return false;\" title=\"";
        Add(o, views.Text("uicontrol.delete"));
        o += u"\"><img src=\"css/images/note/del_note.gif\" "
             u"style=\"margin:0;padding:0;width:16px;height:16px;border:none;margin-left:10px;\" /></a></td>";
    }
    o += u"</tr>";
    return o;
}

void RenderNode(const RenderViews& views, const StdString& parentRowId, TiXmlElement* element, std::u16string& out,
                int index, bool home, bool manage) {
    // On the home page the root itself has no row.
    bool rootless = RowCounter() == 1 && home;
    // Both stay empty for the root of the home page. Its children then see no parent row and are
    // numbered "node--1", "node--2" and so on, where the plain table has "node--1-1" and
    // "node--1-2".
    StdString rowId, childParent;
    if (!rootless) {
        if (parentRowId.IsEmpty())
            rowId.Format(u"node--%d", index);
        else
            rowId = parentRowId + StdString(u"-") + StdString(Utf8ToWString(std::to_string(index)));
        childParent = rowId;
        LibTreeRow row = FillRow(views, element, rowId, parentRowId, !home && !manage);
        if (home)
            out += HomeRow(views, element, row);
        else if (manage)
            AppendManageRow(views, element, row, out);
        else
            out += BuildPlainRow(views, row);
    }
    // Raised for the root without a row and for elements whose row came out empty too. It has to
    // happen before the children are rendered, or on the home page they would be taken for the
    // root and lose their rows.
    ++RowCounter();
    if (!element->FirstChild()) return;

    // One index runs through the non-package folder, the subfolders and the leaves in that order,
    // so sibling row ids do not repeat.
    int childIndex = 1;
    bool skipNonKpg = false;
    // True for the root, and on the home page also for the folders directly below it, since their
    // parent row id is empty as well.
    if (parentRowId.IsEmpty()) {
        // When that folder is empty, its virtual item is left out altogether. Otherwise it is
        // skipped among the leaves only if its own row was written here, so that it does not
        // appear twice.
        if (VtlFldrService::IsNonKpgDocFolderEmpty())
            skipNonKpg = true;
        else
            skipNonKpg = BuildNonKpgFolderRow(views, element, out, childIndex, home, manage);
    }
    for (TiXmlElement* folder : SortedChildFolders(element))
        RenderNode(views, childParent, folder, out, childIndex++, home, manage);

    // The keys are worked out once per leaf, before the sort, so the comparisons do no look-ups.
    // Items are collected before virtual items, and the stable sort keeps that order for equal
    // keys.
    std::vector<std::pair<LeafKey, TiXmlElement*>> leaves;
    for (const char* tag : {"item", "virtualItem"}) {
        for (TiXmlElement* el = element->FirstChildElement(tag); el; el = el->NextSiblingElement(tag)) {
            if (skipNonKpg && el->ValueStr() == "virtualItem" &&
                VtlFldrService::IsNonKpgDocFolder(AttrUtf8(el, "virtualId")))
                continue;
            leaves.emplace_back(KeyOfLeaf(views, el), el);
        }
    }
    // LeafAfter tells whether its first argument comes later, so the arguments are swapped to give
    // the "comes before" test that the sort expects.
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const auto& a, const auto& b) { return LeafAfter(b.first, a.first); });
    for (const auto& leaf : leaves) RenderNode(views, childParent, leaf.second, out, childIndex++, home, manage);
}

}  // namespace libtree

using namespace libtree;

bool LibTree::IsShownOnHome(const LibraryDTO& library) {
    if (library.GetLibType() == u"1") {
        // The base has the patch's library id and the version the patch names as its base. Only
        // the base's own flag is read, so this does not follow a chain of patches. The look-up
        // goes to the live registry, not to a RenderViews copy.
        LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(library.GetLibId(), library.GetBaseLibVersion());
        if (base) return base->IsVisible();
    }
    return library.IsVisible();
}

bool LibTree::IsDateSuffixed(const std::string& textUtf8) {
    // Compiled once: the tables ask it for every row. A compiled pattern is
    // shared by threads; each search makes its own matcher.
    static const RegExprFind date(std::string("\\(\\d{4}-\\d{2}-\\d{2}\\)$"));
    // A text without a closing parenthesis cannot end in such a date, so most of the cost, the
    // conversion and the search, is spared for it.
    if (textUtf8.find(')') == std::string::npos) return false;
    // If the pattern did not compile, the answer is false, and versions are then treated as having
    // no date.
    return date.IsValid() && date.Find(StdString(Utf8ToWString(textUtf8)), 0);
}

bool LibTree::CompareLeaves(const TiXmlElement* first, const TiXmlElement* second) {
    // Each call gathers the libraries and the server list afresh, which is dear when repeated.
    // RenderNode therefore sorts by keys taken from one set of views.
    RenderViews views = RenderViews::Take(false, false);
    return LeafAfter(KeyOfLeaf(views, first), KeyOfLeaf(views, second));
}

void LibTree::RenderNode(const StdString& parentRowId, TiXmlElement* element, StdString& out, int index, bool home,
                         bool manage) {
    // The row counter is not reset here. A caller that starts a new table sets it to 1 first, and
    // one that adds to a table leaves it alone.
    std::u16string text;
    libtree::RenderNode(RenderViews::Take(manage), parentRowId, element, text, index, home, manage);
    out.Append(StdString(std::move(text)));
}

bool LibTree::GetLibTreeHtml(StdString& out, bool home) {
    SyncOptions options;
    options.markDoubleClick = false;
    options.homeOnly = home;
    // Declared outside the locked block because root points into it and is used until the rows are
    // written.
    TiXmlDocument doc;
    TiXmlElement* root;
    {
        // The file's read under the lock; the rows from this call's copy.
        HAutoLock guard(Lock());
        root = LoadSyncedTree(doc, StdString(), options);
    }
    if (!root) return false;
    // Folders left with nothing to show on the home page are dropped from this call's copy. The
    // administration table keeps them, so that they can still be seen and deleted there.
    if (home) PruneEmptyFolders(root);
    // The thread may have written another table before. With a count left over, the home page's
    // root would get a row of its own and the ids of its children would change.
    RowCounter() = 1;
    std::u16string text;
    libtree::RenderNode(RenderViews::Take(false), StdString(), root, text, 1, home, false);
    // No row at all came out, so a single cell across the four columns carries a hint with links
    // to the library management and upgrade pages. Without a message bundle the cell stays empty.
    if (home && text.empty()) {
        text = u"<tr><td colspan=\"4\">";
        if (MessageBundle* bundle = Config::GetInstance()->GetSysParam().GetResourceBundle())
            text += bundle
                        ->GetString(u"msgph.package.index.no.alert", StdString(u"<a href=\"/manageLib.cgi\">"),
                                    StdString(u"</a>"), StdString(u"<a href=\"/upgradeList.cgi?action=fromhome\">"),
                                    StdString(u"</a>"))
                        .Str();
        text += u"</td></tr>";
    }
    out = StdString(std::move(text));
    return true;
}
