// Pieces shared by the renderers of the library tree (LibTreeHtml.cpp: the
// home and plain tables; LibTreeManageHtml.cpp: the management fragments).
// Callers hold the LibTree lock.
//
// Every value from the tree file, a library, the server list or a virtual
// folder is escaped for its place; the literal mark-up around it is the
// pages' own. Text goes through HtmlText, attribute values through Attr,
// values in the quoted script strings of an event handler through JsAttr,
// URL parameters through their encoding and then Attr.
#pragma once

#include <string>
#include <vector>

#include "libraries/dao/LibTree.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDTO.h"
#include "utils/core/StdString.h"

class TiXmlElement;

namespace libtree {

// What one rendering reads besides the tree: taken once per table.
struct RenderViews {
    LibraryDTOPtrMap registry;  // the registry's library map
    ServerLibItemMap server;    // every item of the server library list
    bool compareAvailable = false;

    // The views of this moment.
    static RenderViews Take(bool withCompare);
    LibraryDTOPtr FindLibrary(const StdString& libId, const StdString& libVersion) const;
    bool FindServerItem(const StdString& libId, const StdString& libVersion, ServerLibItem& item) const;
};

// The row counter shared by all renderings; consistent under the LibTree lock.
int& RowCounter();

// The renderer of LibTree::RenderNode with the views of its table.
void RenderNode(const RenderViews& views, const StdString& parentRowId, TiXmlElement* element, std::u16string& out,
                int index, bool home, bool manage);
// The row of the non-package document folder; see LibTree::BuildNonKpgFolderRow.
bool BuildNonKpgFolderRow(const RenderViews& views, TiXmlElement* element, std::u16string& out, int& childIndex,
                          bool home, bool manage);
std::u16string BuildManageRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row);
std::u16string BuildPlainRow(const RenderViews& views, const LibTreeRow& row);

// The version text: the version, or version (issue date) unless it ends in
// a date already; the customer name inserted before " (".
StdString VersionText(const StdString& version, const LibraryDTO& library);
// " style=\"display:none;\"" below a collapsed folder, else empty; the
// walk logs logText when it meets a node that is no element.
const char16_t* HiddenRowAttr(const TiXmlElement* element, const char* logText);
// The marks of (id, version): new, and an upgrade waiting.
void ReadRowFlags(const StdString& id, const StdString& version, bool& isNew, bool& hasUpgrade);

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
// " id='folderId'" for a folder that has an id.
void AddFolderIdAttr(std::u16string& out, const StdString& folderId);
// Blanks as &nbsp; after an escape.
StdString Nbsp(StdString escaped);
std::string AttrUtf8(const TiXmlElement* element, const char* name);
StdString AttrText(const TiXmlElement* element, const char* name);

}  // namespace libtree
