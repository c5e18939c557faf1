// Fragments of the management page: the rows of a folder's libraries, the
// table of virtual folders, the folder list of the left navigation and the
// folder tree of the move dialog.
#include <tinyxml.h>

#include <string>

#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dao/LibTreeRender.h"
#include "utils/Jquery.h"
#include "utils/MessageBundle.h"
#include "utils/XmlLimits.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace libtree {

namespace {

const char kManageLogText[] = "nodeParent->ToElement()  return value is null";
// Goes into the rows unescaped, so it must stay complete markup. The archived variant in ServerRow
// writes its own delete image without the left margin.
const char16_t kDeleteImage[] =
    u"<img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" "
    u"style=\"margin-left:5px;\"/ >";
const char16_t kMoveImage[] =
    u"<img class=\"icon_kpg icon_kpg_move\" src=\"css/images/transparent.gif\" style=\"margin-left:5px;\"/ >";

// A value of an attribute written without quotes: also blanks, "=" and
// "`" as character references, so the value cannot end early.
StdString UnquotedAttr(const StdString& value) {
    // Attr has to run first: the references added below bring their own ampersands, which a later
    // escape would turn into visible text. The value "a b=c" ends up as "a&#32;b&#61;c".
    StdString v = Attr(value);
    v.ReplaceAll(u" ", u"&#32;");
    v.ReplaceAll(u"=", u"&#61;");
    v.ReplaceAll(u"`", u"&#96;");
    return v;
}

// The state icon of a library or virtual folder up to its open title.
void AddStateIcon(const RenderViews& views, std::u16string& o, bool isNew) {
    // Both branches stop inside the title's quotes, so the caller's next piece has to begin with
    // the closing quote and ">", as VirtualRow and LibraryRow do.
    if (isNew) {
        o += u"<img class=\"kpg_def_new column_icon_kpg\" src=\"css/images/transparent.gif\" title=\"";
        Add(o, views.Text("kpg.library.not_read"));
    } else {
        o += u"<img class=\"kpg_def_out_of_date column_icon_kpg\" src=\"css/images/transparent.gif\" title=\"";
        Add(o, views.Text("kpg.library.readed"));
    }
}

// The start of a row: <tr ... id='row' class='prefix + class' libid='id' libver="version" hidden>.
void AddRowStart(std::u16string& o, const char16_t* hover, const LibTreeRow& row, const char16_t* classPrefix,
                 const char16_t* classSuffix, const TiXmlElement* element) {
    o += u"<tr";
    // hover lands directly between "<tr" and "id=", so it needs a blank at both ends. A row
    // without mouse handlers passes a single blank, never an empty string.
    o += hover;
    o += u"id='";
    // The row id and the classes are written as they are, while the library id and version below
    // are escaped. Callers must therefore fill strRowId and strRowClass with text that cannot
    // close the single quotes.
    Add(o, row.strRowId);
    o += u"' class='";
    o += classPrefix;
    Add(o, row.strRowClass);
    o += classSuffix;
    o += u"' libid='";
    AddAttr(o, row.strId);
    o += u"' libver=\"";
    AddAttr(o, row.strVersion);
    o += u"\"";
    o += HiddenRowAttr(element, kManageLogText);
    o += u">";
}

// The opening of a link that calls fn("id","version"...) from its onclick.
void AddIdVersionCall(std::u16string& o, const char16_t* before, const LibTreeRow& row, const char16_t* after) {
    // before has to end with the opening &quot; of the first argument and after has to start with
    // the closing &quot; of the last one. The quotes are written as references because the onclick
    // attribute is itself enclosed in double quotes; the browser decodes them before it runs the
    // script.
    o += before;
    AddIdVersionArgs(o, row.strId, row.strVersion);
    o += after;
}

// Carries the leading and trailing blank that AddRowStart relies on.
const char16_t kHover[] = u" onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\" ";

// Writes a folder as one wide cell, with no checkbox, mouse handlers or action links.
void FolderRow(const TiXmlElement* element, const LibTreeRow& row, std::u16string& o) {
    AddRowStart(o, u" ", row, u"new_kpg_folder_table ", u"", element);
    // The span of 4 matches the four cells that VirtualRow, LibraryRow and ServerRow write. A
    // column added to those rows has to be added here too.
    o += u"<td class=\"kpg_td_ellipsis\" ondblclick=\"vfclick(this)\" colspan=\"4\"><span class=\"folder\"";
    AddFolderIdAttr(o, row.strFolderId);
    o += u"title=\"";
    // Escaping comes before Nbsp, here and for the visible name, so that what Nbsp puts in is not
    // escaped a second time.
    Add(o, Nbsp(Attr(row.strName)));
    o += u"\">";
    Add(o, Nbsp(HtmlText(row.strName)));
    o += u"</span></td></tr>";
}

// Writes a virtual folder in one of two forms. With download state "9" it has an icon in place of
// the checkbox, no mouse handlers and the detail link as its single action; otherwise it also gets
// the move and delete links.
void VirtualRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row, std::u16string& o) {
    bool isNew = false, hasUpgrade = false;
    ReadRowFlags(views, row.strId, row.strVersion, isNew, hasUpgrade);
    // BuildNonKpgFolderRow sets this same "9" on the rows it makes, so the two places must change
    // together.
    bool nonKpg = row.strDownloadState == u"9";
    StdString title = DisplayFolderPath(row.strId);
    // The tooltip shows the folder path where there is one; the name stands in so that it is not
    // blank.
    if (title.IsEmpty()) title = row.strName;
    AddRowStart(o, nonKpg ? u" " : kHover, row, u"new_kpg_lib_table ", isNew ? u" vfile  noreadfile " : u" vfile ",
                element);
    o += u"<td class=\"kpg_td_ellipsis\" ondblclick=\"virtualclick(this)\">";
    o += nonKpg ? u"<img class=\"kpg_icon none-kpg-folder\" src=\"css/images/transparent.gif\" >"
                : u"<input class=\"checkbox\" type='checkbox' onclick=\"customer_cancelChooseKPGAll();\" >";
    AddStateIcon(views, o, isNew);
    o += u"\"><div class=\"nm-wrap-ctn\"><a class=\"virtualname\" target='_blank' onclick=\"kpgModifyPathIcons(this)\""
         u" libid=";
    // libid is written without quotes, so the value ends at the first blank. UnquotedAttr keeps
    // blanks out of it, and the blank that starts the next piece is what ends it.
    Add(o, UnquotedAttr(row.strId));
    o += u" href=\"kpg.cgi?fe=0&lib=";
    // Two layers in this order: UrlEncode for the query of the link, then the attribute escape for
    // the quotes around href.
    AddAttr(o, UrlEncode(row.strId));
    o += u"&v=virtualFolder\" style=\"text-decoration : none;\" title=\"";
    AddAttr(o, title);
    o += u"\">";
    AddText(o, row.strName);
    o += u"</a></div></td><td";
    // The cell's start tag is still open here. BuildVirtualFolderStatus supplies the title
    // attribute, the closing ">" and the cell text.
    Add(o, LibTree::BuildVirtualFolderStatus(row.strId));
    o += u"</td><td></td>"
         u"<td align=\"left\" class=\"kpg_customer_opers\" nowrap><a href=\"javascript:void(0);\" "
         u"onclick=\"javascript:showVirtualFolderDetail(&quot;";
    AddJsAttr(o, row.strId);
    o += u"&quot;);return false;\" title=\"";
    Add(o, views.Text("xhref.detail"));
    o += u"\"><img  class=\"kpg_icon icon_kpg_detail\" src=\"css/images/transparent.gif\" "
         u"style=\"margin:0;padding:0; width: 16px; height:15px;border:none;\" /></a>\n";
    // Moving and deleting are offered just for rows that also have a checkbox.
    if (!nonKpg) {
        o += u"<a href=\"javascript:void(0); \" style='width:16px; display: inline-block;'></a>"
             u"<a href=\"javascript:void(0); \" onclick=\"javascript:movePathtoFolder(this); return false;\" title=\"";
        Add(o, views.Text("new.kpg.item.moveto.tip"));
        o += u"\" >\n";
        o += kMoveImage;
        o += u"\n</a>\n";
        AddIdVersionCall(o, u"<a href=\"javascript:void(0);\" onclick=\"javascript:customer_delPath(&quot;", row,
                         u"&quot;);return false;\" title=\"");
        Add(o, views.Text("table.title.del"));
        o += u"\" >\n";
        o += kDeleteImage;
        o += u"\n</a>\n";
    }
    o += u"</td></tr>";
}

// Writes a library whose fields are found in the views: a name linked to its home page, product
// version, library version and the action links.
void LibraryRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row, std::u16string& o) {
    const LibraryFields* lib = views.FindFields(row.strId, row.strVersion);
    // A library without fields for this id and version gets no row at all, so a caller cannot
    // count on one row per element.
    if (!lib) return;
    bool isNew = false, hasUpgrade = false;
    ReadRowFlags(views, row.strId, row.strVersion, isNew, hasUpgrade);
    const StdString& productVersion = lib->productVersion;
    const StdString versionText = VersionText(row.strVersion, *lib);
    // The link is built from the id and version in the library's own fields, while the script
    // calls below pass the id and version of the tree row.
    const StdString &libId = lib->libId, &libVersion = lib->libVersion, &homePage = lib->homePage;
    AddRowStart(o, u" onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\" ", row, u"new_kpg_table_lib ", u"",
                element);
    o += u"<td align=\"left\"><input type='checkbox' onclick=\"customer_cancelChooseKPGAll();\">";
    AddStateIcon(views, o, isNew);
    o += u"\"><div class=\"nm-wrap-ctn\"><a class=\"kpg_lib_a\" onclick='kpgModifyIcons(this)' title=\"";
    AddAttr(o, row.strName);
    o += u"\" href=\"kpg.cgi?fe=0&lib=";
    AddAttr(o, UrlEncode(libId));
    o += u"&v=";
    AddAttr(o, UrlEncode(libVersion));
    o += u"&homepage=";
    AddAttr(o, UrlEncode(homePage));
    o += u"\" target=\"_blank\"style=\"text-decoration:none;\" >";
    AddText(o, row.strName);
    o += u"</a></div></td>\n";
    // Product version and version text share one layout: AddTitleAndText goes on from the open
    // title and leaves the cell to be closed here.
    for (const StdString& cell : {productVersion, versionText}) {
        o += u"<td align=\"left\" title=\"";
        AddTitleAndText(o, cell);
        o += u"</td>\n";
    }
    o += u"<td align=\"left\" class=\"kpg_customer_opers\">\n";
    AddIdVersionCall(o, u"<a href=\"javascript:void(0);\" onclick=\"javascript:customer_detail(&quot;", row,
                     u"&quot;);return false;\" title=\"");
    Add(o, views.Text("table.title.detail"));
    o += u"\">\n";
    // The detail icon changes with the read state, in step with the state icon at the start of the
    // row.
    o += isNew ? u"<img class=\"icon_kpg icon_kpg_detail\" src=\"css/images/transparent.gif\" />"
               : u"<img class=\"icon_kpg icon_kpg_detail_read\" src=\"css/images/transparent.gif\" />";
    o += u"\n</a>\n";
    if (views.compareAvailable) {
        // The call gets five arguments: the literal text "event", id, version, product version and
        // name. AddIdVersionCall writes the first three and leaves the quote of the fourth open.
        AddIdVersionCall(o,
                         u"<a href=\"javascript:void(0);\" "
                         u"onclick=\"customer_compareChooseLib(&quot;event&quot;,&quot;",
                         row, u"&quot;,&quot;");
        AddJsAttr(o, productVersion);
        o += u"&quot;,&quot;";
        AddJsAttr(o, row.strName);
        o += u"&quot;);return false;\" title=\"";
        Add(o, views.Text("localkpgmanage.table.startcontrast"));
        o += u"\">\n<img class=\"icon_kpg icon_kpg_compare\" src=\"css/new/images/transparent.gif\" "
             u"style=\"margin-left:5px;\" /> \n</a>\n";
    }
    AddIdVersionCall(o, u"<a href=\"javascript:void(0); \" onclick=\"javascript:moveLibtoFolder(&quot;", row,
                     u"&quot;,this); return false;\" title=\"");
    Add(o, views.Text("new.kpg.item.moveto.tip"));
    o += u"\" >\n";
    o += kMoveImage;
    o += u"\n</a>\n";
    // This link holds its script in href instead of onclick. Browsers percent-decode a javascript:
    // address before running it, so the arguments go through JsUrlAttr and not through the escape
    // used for onclick.
    if (hasUpgrade) {
        o += u"<a href=\"javascript:openSingleLibDialog(&quot;";
        Add(o, JsUrlAttr(row.strId));
        o += u"&quot;,&quot;";
        Add(o, JsUrlAttr(row.strVersion));
        o += u"&quot;)\" style=\"cursor:pointer\" title=\"";
        Add(o, views.Text("xhref.upgrade"));
        o += u"\"><img class=\"icon_kpg icon_kpg_up\" src=\"css/images/transparent.gif\"  "
             u"style=\"margin-left:5px;\"/></a>";
    }
    // The script function receives a third argument here, an empty string, after id and version.
    AddIdVersionCall(o, u"<a href=\"javascript:void(0);\" onclick=\"javascript:customer_delLib(&quot;", row,
                     u"&quot;,&quot;&quot;);return false;\" title=\"");
    Add(o, views.Text("table.title.del"));
    o += u"\" >\n";
    o += kDeleteImage;
    o += u"\n</a>\n</td>\n</tr>\n";
}

// Writes a library that is listed by the server item and not by local fields, which is why its
// checkbox is disabled. Without a server item for the id and version nothing is written.
void ServerRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row, std::u16string& o) {
    ServerLibItem item;
    if (!views.FindServerItem(row.strId, row.strVersion, item)) return;
    // An empty download address selects the archived form: the name leads nowhere and deleting is
    // the one action. Otherwise the name opens the browse address and a download link is added.
    bool archived = item.downloadurl.IsEmpty();
    AddRowStart(o, u" onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\" ", row, u"", u"", element);
    o += u"<td align=\"left\"><input type='checkbox' disabled=\"disabled\">"
         u"<img class=\"kpg_no_download icon_kpg\" src=\"css/images/transparent.gif\" title=\"";
    Add(o, archived ? views.Text("kpg.library.place.on.file.title") : views.Text("kpg.library.not_download"));
    o += u"\"><a title=\"";
    AddAttr(o, item.libname);
    if (archived) {
        o += u"(";
        Add(o, views.Text("kpg.library.place.on.file.title"));
        o += u")\" href='javascript:void(0);' style='cursor:default;text-decoration:none;'>";
        AddText(o, item.libname);
        o += u" (";
        Add(o, views.Text("kpg.library.place.on.file"));
        o += u")";
    } else {
        o += u"\" href='/loginSupport.cgi?desktime=700&action=AutoLogin&url=";
        // The address is encoded twice because it travels inside another query: decoding that
        // query takes off one layer and leaves url still encoded. An "&" becomes "%26" and then
        // "%2526", so it cannot split the outer query.
        AddAttr(o, UrlEncode(UrlEncode(item.browseurl)));
        o += u"' target='_blank' style='text-decoration:none;'>";
        AddText(o, item.libname);
    }
    o += u"</a></td><td align=\"left\" title=\"";
    AddAttr(o, item.productversion);
    o += u"\">";
    AddText(o, item.productversion);
    // Version and date are joined once for both tooltip and cell, for example version "02" and
    // date "2020-01-31" give "02 (2020-01-31)".
    StdString dated = item.libversion + StdString(u" (") + item.date + StdString(u")");
    o += u"</td><td align=\"left\" title=\"";
    AddAttr(o, dated);
    o += u" \">";
    AddText(o, dated);
    o += u"</td>";
    if (archived) {
        o += u"<td align=\"left\"  class=\"kpg_customer_opers\">";
        AddIdVersionCall(o,
                         u"<span style=\"cursor:pointer;width:12px;height:12px;padding:0;display:block;float:left;\" "
                         u"onclick=\"javascript:customer_delNoDlLib(&quot;",
                         row, u"&quot;,&quot;&quot;);return false;\" title=\"");
        Add(o, views.Text("table.title.del"));
        o += u"\" ><img class=\"icon_kpg  icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" / >"
             u"</span></td>";
    } else {
        o += u"<td align=\"left\"  class=\"kpg_customer_opers\" data-dlurl=\"";
        AddAttr(o, item.downloadurl);
        o += u"\" style=\"position:relative;\"><div class='down_load_lib'>";
        // The div around this image is written in either case; the status decides just whether the
        // loading image is inside it.
        if (item.downloadstatus == u"1") {
            o += u"<img class=\"downloading_icon\" src=\"css/new/images/upLoad.gif\" title=\"";
            Add(o, views.Text("keldowisp.libload.loading.state"));
            o += u"\" />";
        }
        o += u"</div>";
        AddIdVersionCall(o, u"<a href=\"javascript:void(0);\" onclick=\"javascript:downloadNoDlLib(&quot;", row,
                         u"&quot;, this);return false;\"  title=\"");
        Add(o, views.Text("uicontrol.upgrade.state.down"));
        o += u"\" ><img class=\"icon_kpg  icon_kpg_downloading \" src=\"css/images/transparent.gif\" / ></a>";
        AddIdVersionCall(o, u"<a href=\"javascript:void(0);\" onclick=\"javascript:customer_delNoDlLib(&quot;", row,
                         u"&quot;,&quot;&quot;);return false;\" title=\"");
        Add(o, views.Text("table.title.del"));
        o += u"\" >";
        o += kDeleteImage;
        o += u"</a></td>";
    }
    o += u"</tr>";
}

// Writes one folder and, through recursion, the folders below it. GetLeftNaviHtml starts at depth
// 1 with the root's direct children, so the navigation shows levels 1 to 3. parent serves for the
// data-parent-id attribute alone.
std::u16string BuildLeftNaviFolder(TiXmlElement* folder, const TiXmlElement* parent, int depth) {
    if (depth >= 4) return std::u16string();
    std::vector<TiXmlElement*> children = SortedChildFolders(folder);
    // A folder on level 3 is drawn as a leaf even when it has subfolders, which ends the recursion
    // there. A folder on level 1 or 2 is a leaf when it has none.
    bool leaf = children.empty() || depth == 3;
    StdString name = AttrText(folder, "name");
    StdString level;
    level.Format(u"%d", depth);
    std::u16string o =
        leaf ? u"<li class=\"kpg_def_item icon_item nav_t_lv" : u"<li class=\"kpg_def_item icons_items_close nav_t_lv";
    // The depth completes the class name, so level 2 gives "nav_t_lv2".
    Add(o, level);
    o += u"\" onclick=\"onOpenOrCloseFolder(this)\" data-folder-id=\"";
    AddAttr(o, AttrText(folder, "folderId"));
    o += u"\" data-parent-id=\"";
    AddAttr(o, AttrText(parent, "folderId"));
    o += u"\"><span class=\"kpg_def_f_icon\"></span><div class='kpg_folder_name'><span class=\"kpg_f_name\"  title=\"";
    AddAttr(o, name);
    o += u"\">";
    AddText(o, name);
    o += u"</span></div><input class=\"kpg_def_r_name\" /><span class=\"kpg_def_del kpg_def_icon\" "
         u"onclick=\"onDelLeftNaviFolder(event)\"></span><span class=\"kpg_def_edit kpg_def_icon\" "
         u"onclick=\"onRenameLefNaviFolder(event)\"></span></li>";
    if (leaf) return o;
    // The list of children follows the folder's li as its sibling and is not nested in it. Scripts
    // that open or close a folder have to look for it there.
    o += u"<ul class=\"kpg_nav_tree_close\">";
    for (TiXmlElement* child : children) o += BuildLeftNaviFolder(child, folder, depth + 1);
    o += u"</ul>";
    return o;
}

// Writes one folder of the move dialog and the folders below it. Unlike the left navigation it
// starts with the root itself at depth 0, so the same limit gives the root and up to three levels
// under it.
std::u16string BuildMoveToFolder(TiXmlElement* folder, int depth) {
    if (depth >= 4) return std::u16string();
    std::vector<TiXmlElement*> children = SortedChildFolders(folder);
    // Both values are escaped here, once for an attribute and once for text, and are then added
    // unchanged in either branch.
    StdString id = Attr(AttrText(folder, "folderId"));
    StdString name = HtmlText(AttrText(folder, "name"));
    std::u16string o;
    // Leaves have neither the mfolder class nor the empty span that the branch below gives to
    // folders with children.
    if (children.empty() || depth == 3) {
        o += u"<li  data-folder-id=\"";
        Add(o, id);
        o += u"\" onclick=\"onSpreadOrShutNode(this)\">";
        Add(o, name);
        o += u"</li>";
        return o;
    }
    o += u"<li  onclick=\"onSpreadOrShutNode(this)\" data-folder-id=\"";
    Add(o, id);
    o += u"\" class=\"mfolder fclose\"><span></span>";
    Add(o, name);
    o += u"</li><ul class=\"uclose\" >";
    for (TiXmlElement* child : children) o += BuildMoveToFolder(child, depth + 1);
    o += u"</ul>";
    return o;
}

// Document order: each element's children before its next sibling.
void CollectVirtualItems(TiXmlElement* parent, std::vector<TiXmlElement*>& items) {
    for (TiXmlElement* el = parent->FirstChildElement(); el; el = el->NextSiblingElement()) {
        if (el->ValueStr() == "virtualItem") items.push_back(el);
        // Descends into each element whatever its kind, so virtual items inside nested folders are
        // found as well. The resulting order decides the row numbers in BuildVirtualFolderRows.
        CollectVirtualItems(el, items);
    }
}

// Counts the element itself and all elements below it, including those that yield no row.
// GetFolderRowsHtml uses it as a size estimate, not as a number of rows.
size_t CountElements(const TiXmlElement* element) {
    size_t n = 1;
    for (const TiXmlElement* el = element->FirstChildElement(); el; el = el->NextSiblingElement())
        n += CountElements(el);
    return n;
}

// The file's root element through the XML access layer, which logs a
// failed load.
TiXmlElement* LoadPlainTree(Jquery& tree) {
    // The returned root belongs to the document inside tree, so the caller must keep its Jquery
    // object alive for as long as it walks the elements.
    if (!tree.LoadFile(LibTree::GetFilePath(), true)) return nullptr;
    TiXmlElement* root = tree.GetDocument()->RootElement();
    if (!root) LOG_ERROR("Can not find root element.");
    return root;
}

}  // namespace

// The result is empty when the chosen row function writes nothing, for example for a library
// without fields.
std::u16string BuildManageRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row) {
    std::u16string out;
    AppendManageRow(views, element, row, out);
    return out;
}

// Picks the row function from the row's values, and the order of the tests matters. An empty id
// means a folder; the virtual version is tested before the download state, so a virtual folder
// never reaches ServerRow or LibraryRow, whatever its state is. State "0" means a server item, and
// the rest are local libraries.
void AppendManageRow(const RenderViews& views, const TiXmlElement* element, const LibTreeRow& row,
                     std::u16string& out) {
    if (row.strId.IsEmpty()) return FolderRow(element, row, out);
    if (row.strVersion == kVirtualVersion) return VirtualRow(views, element, row, out);
    if (row.strDownloadState == u"0") return ServerRow(views, element, row, out);
    LibraryRow(views, element, row, out);
}

// Looks through the direct children of element and writes a row for the first match alone. The
// result tells whether there was one; without a match out and childIndex stay as they were.
bool BuildNonKpgFolderRow(const RenderViews& views, TiXmlElement* element, std::u16string& out, int& childIndex,
                          bool home, bool manage) {
    for (TiXmlElement* el = element->FirstChildElement(); el; el = el->NextSiblingElement()) {
        // The attribute test comes first, so libraries and plain folders are passed over before
        // their id is looked up.
        if (!el->Attribute("virtualName") || !VtlFldrService::IsNonKpgDocFolder(AttrUtf8(el, "virtualId"))) continue;
        LibTreeRow row;
        row.strRowId = u"node--1";
        // Outside the home view the index makes the row id: childIndex 3 gives "node--1-3", while
        // the home view uses plain "node--1".
        if (!home) row.strRowId.Append(u"-").Append(StdString(Utf8ToWString(std::to_string(childIndex))));
        row.strRowClass = u"child-of-node--1 undrageable";
        row.strId = AttrText(el, "virtualId");
        row.strVersion = kVirtualVersion;
        row.strName = AttrText(el, "virtualName");
        row.strDownloadState = u"9";
        // The management layout is used when either flag is set; the plain layout needs both to be
        // false.
        out += home || manage ? BuildManageRow(views, el, row) : BuildPlainRow(views, row);
        ++childIndex;
        return true;
    }
    return false;
}

}  // namespace libtree

using namespace libtree;

// Loads the tree under the lock, then renders the folder's rows after releasing it. When the load
// fails, out keeps its former content.
void LibTree::GetFolderRowsHtml(StdString& out, const StdString& folderId) {
    TiXmlDocument doc;
    TiXmlElement* element;
    {
        // The lock covers the file's read (and the save of new folder
        // ids); the rows are written from this call's own copy.
        HAutoLock guard(Lock());
        // element points into doc, which is declared outside this block so that it outlives the
        // lock and the rendering.
        element = LoadSyncedTree(doc, folderId, true);
    }
    if (!element) return;
    // Starts the row numbering again; without this the count would go on from an earlier table.
    RowCounter() = 1;
    std::u16string text;
    // A row is some 1,500 to 1,900 units: one allocation for the table and
    // the head put before it (pages not written to cost nothing).
    text.reserve(CountElements(element) * 2048 + 1024);
    libtree::RenderNode(RenderViews::Take(true), StdString(), element, text, 1, false, true);
    out = StdString(std::move(text));
}

// Takes a new set of views for this one row. Code that writes many rows should take the views once
// and pass them on, as GetFolderRowsHtml does.
StdString LibTree::BuildManageRow(const TiXmlElement* element, const LibTreeRow& row) {
    return StdString(libtree::BuildManageRow(RenderViews::Take(true), element, row));
}

bool LibTree::BuildNonKpgFolderRow(TiXmlElement* element, StdString& out, int& childIndex, bool home, bool manage) {
    std::u16string text;
    bool built = libtree::BuildNonKpgFolderRow(RenderViews::Take(manage), element, text, childIndex, home, manage);
    // Adds to what out already holds; when no folder matched, the added text is empty.
    out.Append(StdString(std::move(text)));
    return built;
}

// Writes the whole table of virtual folders, or a single row with a hint and an upload link when
// there are none. The lock is held to the end here, and a failed load returns false before out is
// touched.
bool LibTree::GetVirtualFolderTableHtml(StdString& out) {
    HAutoLock guard(Lock());
    SyncOptions options;
    options.libraries = false;
    options.homeOnly = true;
    TiXmlDocument doc;
    TiXmlElement* root = LoadSyncedTree(doc, StdString(), options);
    if (!root) return false;
    PruneEmptyFolders(root);
    RowCounter() = 1;
    // BuildVirtualFolderRows appends, so old content has to go first; the test for an empty table
    // below depends on it too.
    out.Clear();
    BuildVirtualFolderRows(out, root);
    if (out.IsEmpty()) {
        std::u16string o =
            u"<tr><td colspan=\"5\">\t\t <div class=\"kpg_nofound\">\t\t <div class=\"kpg_nofound_content\">"
            u"\t\t <img class=\"kpg_icon_nodocument\" src=\"css/images/transparent.gif\" />"
            u"\t\t <div class=\"kpg_nofound_text\">";
        Add(o, GetBundleText("localothermanage.table.nodoc"));
        o += u" <a href=\"javascript:void(0)\" onclick=\"uploadVirtualFolder();return false;\"><b>";
        Add(o, GetBundleText("localothermanage.table.nodoc.addotherdoc"));
        o += u"</b></a>";
        Add(o, GetBundleText("localothermanage.table.nodoc.desc"));
        o += u"</div></div></div></td></tr>";
        out = StdString(std::move(o));
    } else {
        // The first row begins with a line break, and this drops it so that the text starts with
        // "<tr". If the rows ever start differently, this would cut off a character of markup.
        out = out.SubString(1);
    }
    return true;
}

// Numbers the virtual items from 1 in document order, appends a row for each and closes with a row
// that shows their count. With no items it appends nothing, which GetVirtualFolderTableHtml reads
// as an empty table.
void LibTree::BuildVirtualFolderRows(StdString& out, TiXmlElement* root) {
    std::vector<TiXmlElement*> items;
    CollectVirtualItems(root, items);
    std::u16string o;
    int number = 0;
    for (TiXmlElement* el : items) {
        ++number;
        StdString id = AttrText(el, "virtualId"), name = AttrText(el, "virtualName");
        std::string folderPath = VtlFldrService::GetFolderPathByTmId(WideToUtf8(id));
        StdString display = DisplayFolderPath(id);
        if (display.IsEmpty()) display = name;
        // The form of the row comes from the type of the folder's path here, not from a download
        // state as in VirtualRow.
        bool nonKpg = VtlFldrService::GetFolderType(folderPath) == "NonKpg";
        StdString rowId = StdString(u"note-") + DecimalText(number);
        o += u"\n<tr id='";
        Add(o, rowId);
        // Row 1 gets the class "kpg_odd" and row 2 gets "kpg_odd kpg_even", so styles for even
        // rows have to override those for odd ones.
        o += number % 2 == 0 ? u"' class='kpg_odd kpg_even' libid='" : u"' class='kpg_odd' libid='";
        AddAttr(o, id);
        o += nonKpg ? u"' libversion=\"virtualFolder\" onmouseover=\"hide_del(this)\" onmouseout=\"hide_del(this)\">"
                      u"<th align=\"center\" style=\"border:none;background:none;\"><img class=\"icon_kpg "
                      u"icon_kpg_nonkpgdoc\" src=\"css/images/transparent.gif\" /></th>"
                    : u"' libversion=\"virtualFolder\" onmouseover=\"show_del(this)\" onmouseout=\"hide_del(this)\">"
                      u"<th align=\"center\" style=\"border:none;background:none;\"><input type=\"checkbox\" "
                      u"onclick=\"cancelChooseAll();\"/></th>";
        StdString title = name.IsEmpty() ? Attr(display) : Nbsp(Attr(display));
        o += nonKpg ? u"<td class=\"kpg_td_ellipsis\">"
                    : u"<td class=\"kpg_td_ellipsis\" ondblclick=\"vfileclick(this)\">";
        o += u"<span class=\"vfile\" title=\"";
        Add(o, title);
        o += u"\"><a href=\"kpg.cgi?fe=0&lib=";
        AddAttr(o, UrlEncode(id));
        o += u"&v=virtualFolder\" style=\"text-decoration : none; \">";
        AddText(o, name);
        o += u"</a></span><td class=\"kpg_td_ellipsis\" ";
        // Completes the cell tag left open above with the title, ">" and the status text.
        Add(o, BuildVirtualFolderStatus(id));
        o += u"</td><td align=\"left\" style=\"padding-left: 20px;\"nowrap><a href=\"javascript:void(0);\" "
             u"onclick=\"javascript:showVirtualFolderDetail(&quot;";
        AddJsAttr(o, id);
        o += u"&quot;);return false;\" title=\"";
        Add(o, GetBundleText("xhref.detail"));
        o += u"\"><img class=\"icon_kpg icon_kpg_detail\" src=\"css/images/transparent.gif\" /></a>"
             u"<a href=\"javascript:void(0);\" onclick=\"javaScript:delLib('";
        AddJsAttr(o, id);
        o += u"','virtualFolder');return false;\" title=\"";
        Add(o, GetBundleText("xhref.delete"));
        o += u"\"><img class=\"icon_kpg icon_kpg_del icon_kpg_hide\" src=\"css/images/transparent.gif\" "
             u"style=\"margin-left:10px;\"/></a></td></tr>";
    }
    if (number > 0) {
        o += u"<tr id=\"kpg_pageTb1\" style=\"background:#F7F7F7; margin-bottom:10px;\">"
             u"<td colspan=\"5\" align=\"right\" style=\"color:#333; padding-right:5px;\">";
        // Without a resource bundle the count is left out, but its row is still written and
        // closed.
        if (MessageBundle* bundle = Config::GetInstance()->GetSysParam().GetResourceBundle())
            Add(o, bundle->GetString(u"paramname.record", DecimalText(number)));
        o += u"</td></tr>";
    }
    out.Append(StdString(std::move(o)));
}

// Returns the rest of an open cell: the title attribute, ">" and the text. The caller must have
// written "<td" and must add "</td>" afterwards.
StdString LibTree::BuildVirtualFolderStatus(const StdString& virtualId) {
    std::string id = WideToUtf8(virtualId);
    long total = VtlFldrService::GetFolderTotalNum(id);
    long done = VtlFldrService::GetFolderCompleteNum(id);
    int state = VtlFldrService::GetFolderIndexState(id);
    StdString title, text;
    // States 0 and 2 count as finished whatever the numbers say; otherwise the counts decide. With
    // another state, 200 of 200 is finished, 50 of 200 is in progress with the tooltip "50/200",
    // and 0 of 200 or a total of 0 is not started.
    if (state == 0 || state == 2 || (total > 0 && done != 0 && done >= total)) {
        title = text = GetBundleText("virtualFolder.init.index.finished");
    } else if (total > 0 && done != 0) {
        title = DecimalText(done) + StdString(u"/") + DecimalText(total);
        text = GetBundleText("virtualFolder.init.index.doinit");
    } else {
        title = text = GetBundleText("virtualFolder.init.index.notstart");
    }
    return StdString(u" title=\"") + title + StdString(u"\">") + text;
}

namespace {

// The last left navigation written and the tree file (its path and bytes)
// it was written from: nothing else goes into it. Under the tree lock.
struct KeptLeftNavi {
    // Tells a kept result from none at all, because html is rightly empty for a tree without
    // folders.
    bool filled = false;
    std::string path, bytes;
    std::u16string html;  // not a StdString: its copies end at a NUL
};

KeptLeftNavi& LeftNaviKept() {
    // One object for the whole process, created on first use. Callers get a reference and change
    // it in place, so they must hold the tree lock while they use it.
    static KeptLeftNavi kept;
    return kept;
}

// The file's bytes; false when it cannot be read.
bool ReadTreeBytes(const std::string& path, std::string& bytes) {
    std::string reason;
    // The reason for a failed read is dropped, since the callers just need to know whether there
    // are bytes to compare.
    return XmlLimits::ReadFile(path, bytes, reason);
}

}  // namespace

// Returns the kept navigation when path and bytes of the tree file are unchanged; otherwise it
// loads the tree and writes the list anew. The file is still read on each call, so what is saved
// is the parsing and the building.
StdString LibTree::GetLeftNaviHtml() {
    HAutoLock guard(Lock());
    KeptLeftNavi& kept = LeftNaviKept();
    const std::string path = GetFilePath();
    std::string before;
    const bool read = ReadTreeBytes(path, before);
    if (read && kept.filled && kept.path == path && kept.bytes == before) return StdString(kept.html);
    // Cleared before the load, so a tree that cannot be loaded leaves no old navigation behind to
    // be returned later.
    kept.filled = false;
    Jquery tree;
    TiXmlElement* root = LoadPlainTree(tree);
    if (!root) return StdString();
    std::u16string o;
    std::vector<TiXmlElement*> folders = SortedChildFolders(root);
    if (!folders.empty()) {
        o = u"<ul class=\"kpg_nav_tree_open\">";
        // The root itself is not shown; it is passed as parent so that the top folders carry its
        // folderId as their parent id.
        for (TiXmlElement* folder : folders) o += BuildLeftNaviFolder(folder, root, 1);
        o += u"</ul>";
    }
    // Kept only when the file stayed as it was read across the load.
    std::string after;
    // The load reads the file separately from the first read, so the bytes are compared again
    // afterwards. If they differ, html might belong to other content than before, and it is
    // returned without being kept.
    if (read && ReadTreeBytes(path, after) && after == before) {
        kept.path = path;
        kept.bytes = std::move(before);
        kept.html = o;
        // Set last, after path, bytes and html are in place, so a copy that fails halfway leaves
        // the entry marked as empty.
        kept.filled = true;
    }
    return StdString(std::move(o));
}

// Replaces the kept entry with a fresh one, which also frees its text. The next GetLeftNaviHtml
// then rebuilds even if the file has not changed.
void LibTree::ForgetLeftNaviHtml() {
    HAutoLock guard(Lock());
    LeftNaviKept() = KeptLeftNavi();
}

// Writes the move dialog from a fresh load on each call; nothing is kept as it is for the left
// navigation.
StdString LibTree::GetMoveToTreeHtml() {
    HAutoLock guard(Lock());
    std::u16string o = u"<div class=\"pop_up_tree_head\" style=\"height:40px;\"><span class=\"pop_up_move_title\">";
    Add(o, GetBundleText("new.kpg.pop_up_moveto.head.title"));
    o += u"</span><span class=\"pop_up_move_close\" onclick=\"hidePopupTree();\"></span></div><div id=\"mtree\">";
    Jquery tree;
    TiXmlElement* root = LoadPlainTree(tree);
    if (!root) {
        // When the tree cannot be loaded the dialog still has its head with the close button and
        // an empty, properly closed tree area, but no button to confirm a move.
        o += u"</div>";
        return StdString(std::move(o));
    }
    o += u"<ul>";
    // Depth 0 makes the root the topmost entry, so it can be chosen as a target as well.
    o += libtree::BuildMoveToFolder(root, 0);
    o += u"</ul></div><div class=\"pop_up_tree_btm\"><input type=\"button\" onclick=\"doMoveLibtoFolder(this)\" "
         u"value=\"";
    Add(o, GetBundleText("msgph.upload.button.ok"));
    o += u"\"/></div>";
    return StdString(std::move(o));
}
