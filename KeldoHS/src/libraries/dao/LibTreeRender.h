// Pieces shared by the renderers of the library tree (LibTreeHtml.cpp: the
// home and plain tables; LibTreeManageHtml.cpp: the management fragments).
// They write from the caller's own copy of the tree, without the LibTree
// lock.
//
// Every value from the tree file, a library, the server list or a virtual
// folder is escaped for its place; the literal mark-up around it is the
// pages' own. Text goes through HtmlText, attribute values through Attr,
// values in the quoted script strings of an event handler through JsAttr,
// URL parameters through their encoding and then Attr.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/dao/LibTree.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDTO.h"
#include "platform/ProfileIni.h"
#include "utils/core/StdString.h"

class TiXmlElement;

namespace libtree {

// The version of a virtual folder's row.
constexpr char16_t kVirtualVersion[] = u"virtualFolder";

// The fields of a library the rows show, read together.
struct LibraryFields {
    StdString libId, libVersion, libName, productVersion, issueDate, customerName, homePage;
};

// What one rendering reads besides the tree: taken once per table.
struct RenderViews {
    LibraryDTOPtrMap registry;  // the registry's library map
    ServerLibItemMap server;    // every item of the server library list
    bool compareAvailable = false;
    plat::ProfileIndex marks;  // the libraries' marks (LibTreeProperty), read once, not per row

    // The views of this moment.
    static RenderViews Take(bool withCompare, bool withMarks = true);
    LibraryDTOPtr FindLibrary(const StdString& libId, const StdString& libVersion) const;
    bool FindServerItem(const StdString& libId, const StdString& libVersion, ServerLibItem& item) const;
    // The item in the view itself; null when the server list has none.
    const ServerLibItem* FindServerItem(const StdString& libId, const StdString& libVersion) const;
    // The library's fields as the view took them (in one hold of the
    // library lock); null when the registry has no such library.
    const LibraryFields* FindFields(const StdString& libId, const StdString& libVersion) const;
    // The bundle's text of the key, looked up once per table.
    const StdString& Text(const char* key) const;

private:
    // The registry by library key, hashed: each row looks its library up.
    mutable std::unordered_map<std::u16string, LibraryDTOPtr> m_byKey;
    std::unordered_map<std::u16string, LibraryFields> m_fields;
    mutable std::map<std::string, StdString> m_texts;
};

// The row counter of the table the calling thread writes.
int& RowCounter();

// The renderer of LibTree::RenderNode with the views of its table.
void RenderNode(const RenderViews& views, const StdString& parentRowId, TiXmlElement* element, std::u16string& out,
                int index, bool home, bool manage);
// The row of the non-package document folder; see LibTree::BuildNonKpgFolderRow.
bool BuildNonKpgFolderRow(const RenderViews& views, TiXmlElement* element, std::u16string& out, int& childIndex,
                          bool home, bool manage);
std::u16string BuildManageRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row);
// The same row appended to out.
void AppendManageRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row,
                     std::u16string& out);
std::u16string BuildPlainRow(const RenderViews& views, const LibTreeRow& row);

// The version text: the version, or version (issue date) unless it ends in
// a date already; the customer name inserted before " (". Its two steps
// on their own: the date step, and the customer step ("," and the name in
// front of the first " (", nothing without a customer or a " (").
StdString DatedVersion(const StdString& version, const StdString& issueDate);
StdString WithCustomerName(StdString text, const StdString& customer);
StdString VersionText(const StdString& version, const LibraryDTO& library);
StdString VersionText(const StdString& version, const LibraryFields& library);
// " style=\"display:none;\"" below a collapsed folder, else empty; the
// walk logs logText when it meets a node that is no element.
const char16_t* HiddenRowAttr(const TiXmlElement* element, const char* logText);
// The marks of (id, version): new, and an upgrade waiting.
void ReadRowFlags(const plat::ProfileIndex& marks, const StdString& id, const StdString& version, bool& isNew,
                  bool& hasUpgrade);
inline void ReadRowFlags(const RenderViews& views, const StdString& id, const StdString& version, bool& isNew,
                         bool& hasUpgrade) {
    ReadRowFlags(views.marks, id, version, isNew, hasUpgrade);
}

// The folder children of an element sorted by lower-cased name (stable).
std::vector<TiXmlElement*> SortedChildFolders(TiXmlElement* element);
// Removes empty folders until a pass removes nothing.
void PruneEmptyFolders(TiXmlElement* root);
// The virtual folder's path for display ("/" as "\"), or empty.
StdString DisplayFolderPath(const StdString& virtualId);

// Escapes.
StdString HtmlText(const StdString& value);
StdString Attr(const StdString& value);
// A value inside a quoted script string of an event-handler attribute.
StdString JsAttr(const StdString& value);
// A value inside a quoted script string of a "javascript:" URL, which the
// browser percent-decodes first.
StdString JsUrlAttr(const StdString& value);
// The text appended to out as it stands.
inline void Add(std::u16string& out, const StdString& s) {
    out += s.Str();
}
// The same escapes appended to out: the long tables write many values.
void AddText(std::u16string& out, const StdString& value);
void AddAttr(std::u16string& out, const StdString& value);
void AddJsAttr(std::u16string& out, const StdString& value);
// The value as an attribute's text, the end of the start tag, then the
// value as element text: written after ` title="` of a cell that shows it.
void AddTitleAndText(std::u16string& out, const StdString& value);
// id&quot;,&quot;version of a handler's quoted script arguments.
void AddIdVersionArgs(std::u16string& out, const StdString& id, const StdString& version);
// " id='folderId'" for a folder that has an id.
void AddFolderIdAttr(std::u16string& out, const StdString& folderId);
// "kpg.cgi?fe=0&lib=ID&v=VERSION&homepage=PAGE" of a library's link as an
// attribute value: the id URL-encoded, "%", "&" and "#" of the version
// and "%" and ";" of the home page encoded, then attribute-escaped.
void AddKpgHref(std::u16string& out, const StdString& libId, const StdString& version,
                const std::string& homePageUtf8);
// Blanks as &nbsp; after an escape.
StdString Nbsp(StdString escaped);
std::string AttrUtf8(const TiXmlElement* element, const char* name);
StdString AttrText(const TiXmlElement* element, const char* name);

}  // namespace libtree
