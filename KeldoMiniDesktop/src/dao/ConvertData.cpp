/*
 * Moves old shared and per-user desktop XML into in-memory documents, one per target, and writes
 * those out. The rules pick a target document for each old element, a search looks there for an
 * element to update, a fill routine writes its attributes, and a new element is then inserted by
 * level. Ids met on the way are counted, so that children of the product and tab-0 documents that
 * were not counted can be pruned. Order matters: the config file is converted before the saves
 * that carry its items, and the conversion decides about an old shared file only after the saves
 * it depends on.
 */
#include "KeldoMiniDesktop/src/dao/ConvertData.h"

#include <cstdlib>

#include "KeldoMiniDesktop/src/dao/DataExportD.h"
#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kConvertSource = "src/dao/ConvertData";
// Relative to the installation folder and without a leading slash, because they are appended to
// m_strRoot, which ends in one.
const char* const kConfigPath = "userdata/desktop_config.xml";
const char* const kProductPath = "userdata/desktop_pd.xml";
const char* const kCommonPath = "userdata/desktop_mt.xml";
const char* const kConvertCatalogIcon = "\\plugins\\desktop\\img\\catalog.png";
const char* const kConvertFolderIcon = "\\appearance\\desktopimg\\default_folder.png";
const char* const kConvertUrlIcon = "\\appearance\\desktopimg\\default_url.png";
// A shortcut in the group catalog stays where it is.
constexpr int kConvertGroupCatalog = 10;

// A null element and a missing attribute both read as empty text, so callers need no null check
// but cannot tell a missing attribute from an empty one.
std::string OldText(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : std::string();
}

// Missing reads as -1, while text that is not a number reads as 0 through atoi. Where a real -1 or
// a missing attribute would matter, callers test Attribute() first.
int OldInt(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? atoi(value) : -1;
}

double OldDouble(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? atof(value) : -1;
}

// Both ends belong to the range.
bool InIds(int id, int first, int last) {
    return id >= first && id <= last;
}

bool IsOldProgressId(int id) {
    return InIds(id, 70000, 90000);
}

// Items the desktop supplies itself: never dragged nor moved by default.
bool IsOldFixedId(int id) {
    return InIds(id, 1, 4) || id == 10 || id == 11 || id == 90006 || InIds(id, 900000, 900005);
}

// An attribute the old element lacks is written as empty text, so an update also wipes the value
// the target had. Anything worth keeping from the target must be read before the copy.
void CopyOld(const TiXmlElement* old, TiXmlElement* target, const char* name) {
    target->SetAttribute(name, OldText(old, name));
}

// The flags of a catalog and a shortcut, in their order.
void CopyFlags(const TiXmlElement* old, TiXmlElement* target, int drag, int changePosition) {
    CopyOld(old, target, "remove");
    CopyOld(old, target, "edit");
    target->SetAttribute("drag", drag);
    target->SetAttribute("changeposition", changePosition);
    CopyOld(old, target, "disable");
    CopyOld(old, target, "isnew");
}

// Looks at direct children only. The Attribute test keeps an element without an id, which reads as
// -1, from matching a search for -1.
TiXmlElement* ChildWithId(TiXmlElement* parent, int id) {
    for (TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        if (e->Attribute("id") && OldInt(e, "id") == id) return e;
    return nullptr;
}

}  // namespace

// Null for kCommon and kUserProgress: those two start out empty for the conversion, so they hold
// no earlier elements to prune and their ids are not counted.
std::set<int>* CConvertData::Counted::Of(int target) {
    if (target == kTabZero) return &tabZero;
    if (target == kProduct) return &product;
    return nullptr;
}

// The table is held by reference and must outlive this object. An empty folder is left empty
// rather than normalized, since Convert tests for it.
CConvertData::CConvertData(const std::string& installFolder, const DesktopTabTable& itemTable)
    : m_strRoot(installFolder.empty() ? std::string() : HFileEx::NormalizeDirPath(installFolder)),
      m_itemTable(itemTable) {}

// --- rules ---

int CConvertData::DefaultDragOf(int id) {
    if (InIds(id, 100001, 200001) || IsOldProgressId(id)) return 1;
    return IsOldFixedId(id) ? 0 : 1;
}

// First match wins: the group catalog, then the old drag, then the drag of the element being
// updated, then the default for the id. An item with parentid="10" and drag="1" therefore gets 0.
// Call it before the target is filled, because filling overwrites the drag read here from
// existing.
int CConvertData::DragFlagOf(const TiXmlElement* old, const TiXmlElement* existing) {
    if (OldInt(old, "parentid") == kConvertGroupCatalog) return 0;
    if (old->Attribute("drag")) return OldInt(old, "drag");
    if (existing && existing->Attribute("drag")) return OldInt(existing, "drag");
    return DefaultDragOf(OldInt(old, "id"));
}

// Progress items differ here from DefaultDragOf: id 70001 gets drag 1 by default but
// changeposition 0. An ordinary id such as 500 gets 1 for both.
int CConvertData::ChangePositionFlagOf(const TiXmlElement* old) {
    if (!old->Attribute("id")) {
        Log::Write(Log::kWarning, kConvertSource, __LINE__, "No id exit in node");
        return 1;
    }
    const int id = OldInt(old, "id");
    return IsOldFixedId(id) || IsOldProgressId(id) ? 0 : 1;
}

int CConvertData::ChangePositionOf(const TiXmlElement* old, int drag) {
    // A tile that cannot be dragged cannot change position either, so drag 0 beats even
    // chgposition="1".
    if (drag == 0) return 0;
    return old->Attribute("chgposition") ? OldInt(old, "chgposition") : ChangePositionFlagOf(old);
}

// Several old codes share a new one (2 and 11 give 2, 5 and 9 give 8), so the old status cannot be
// recovered from the new. A missing status and codes without a case, such as 1 or 7, give 1.
int CConvertData::MapProgressStatus(const TiXmlElement* old) {
    if (!old->Attribute("status")) return 1;
    switch (OldInt(old, "status")) {
        case 2: return 2;
        case 3: return 4;
        case 4: return 3;
        case 5: return 8;
        case 6: return 5;
        case 8: return 7;
        case 9: return 8;
        case 10: return 9;
        case 11: return 2;
        default: return 1;
    }
}

int CConvertData::StageOf(const TiXmlElement* old) {
    const std::string upgrade = OldText(old, "upgrade");
    if (upgrade.empty()) return 0;
    // Any text but "1" counts as the first stage, even "0": upgrade="0" gives 1, not 0.
    return upgrade == "1" ? 2 : 1;
}

CConvertData::ItemKind CConvertData::ItemKindOf(const TiXmlElement* old) {
    // The element name is tested before the id, so a catalog whose id lies between 70000 and 90000
    // is still a catalog.
    if (old->ValueStr() == "catalog") return kCatalogItem;
    return IsOldProgressId(OldInt(old, "id")) ? kProgressItem : kCommonItem;
}

CConvertData::Target CConvertData::TargetDocumentOf(const TiXmlElement* old, Mode mode) {
    if (ItemKindOf(old) == kProgressItem) {
        if (OldText(old, "upgrade") == "1") return mode == kProductFile ? kProduct : kTabZero;
        const int status = OldInt(old, "status");
        // Only 9 and 10 fall through to the rules for ordinary items below. A missing status reads
        // as -1 and so stays with the user's progress or the common items. In the product file,
        // status 3 goes to kUserProgress and status 9 to kProduct.
        if (status != 9 && status != 10) return mode == kProductFile ? kUserProgress : kCommon;
    }
    if (mode == kProductFile) return kProduct;
    if (mode == kCommonFile) return kTabZero;
    // Only the config file is split by id: 4 and 150000 go to tab 0, while 3 and 500 go to the
    // common items, from which the users' private files are built.
    const int id = OldInt(old, "id");
    return InIds(id, 100001, 200001) || id == 2 || id == 4 || InIds(id, 900000, 900005) ? kTabZero : kCommon;
}

// --- the conversion ---

bool CConvertData::Convert() {
    if (m_strRoot.empty()) return false;
    if (!m_bConverted) {
        // 1.
        m_strProductPath = GetItemTabDataFile(m_itemTable, 1);
        // Only tab 1 has a fallback path; tab 0 takes what the table gives.
        if (m_strProductPath.empty()) m_strProductPath = m_strRoot + "userdata/product.xml";
        m_strTabZeroPath = GetItemTabDataFile(m_itemTable, 0);
        LoadOrCreateDocument(&m_docProduct, m_strProductPath, &m_bProductWritable);
        LoadOrCreateDocument(&m_docTabZero, m_strTabZeroPath, &m_bTabZeroWritable);
        // The user-progress and common documents have no file of their own to start from. They
        // begin fresh and are written per user later, under other names.
        ResetDocument(&m_docUserProgress);
        ResetDocument(&m_docCommon);
        // 2. Its items reach the disk only through the saves below: it is
        // deleted after the users' passes, once a save it fed succeeded.
        ConvertFile(m_strRoot + kConfigPath, kConfigFile, &m_config);
        // 3.
        if (ConvertFile(m_strRoot + kProductPath, kProductFile, &m_product)) m_nProductSaved = SaveFile(kProduct) ? 1 : -1;
        // 4.
        if (ConvertFile(m_strRoot + kCommonPath, kCommonFile, &m_common)) m_nTabZeroSaved = SaveFile(kTabZero) ? 1 : -1;
        // A second call skips the shared files and repeats only the passes over the users. The
        // documents and save results of the first call stay in the members for it.
        m_bConverted = true;
    }
    // 5., 6.
    ExportData(ListSubfolders(m_strRoot + "userdata/", StdString()));
    // This has to follow ExportData: the config file can feed the common items, and whether those
    // reached the disk is known only after the private files are written.
    if (m_config.converted && !m_bConfigDecided) {
        m_bConfigDecided = true;
        DeleteOrKeep(kConfigPath, SavedWhole(m_config), "no save of what it held succeeded");
    }
    // 7.
    return true;
}

// Deletes without converting or checking any save. The config file is not in the list and stays.
void CConvertData::DeleteOldFiles() {
    // Outside convert mode the shell chose not to convert them.
    for (const char* relative : {kCommonPath, kProductPath}) {
        const std::string path = m_strRoot + relative;
        if (HFile::IsFileExist(path)) HFileEx::DeletePath(path);
    }
}

bool CConvertData::ConvertFile(const std::string& path, Mode mode, OldFile* file) {
    // TargetDocumentOf gets this mode for each element, so it must be set before the walk starts.
    m_nMode = mode;
    TiXmlDocument document;
    if (CDataExportD::LoadDataFile(&document, path, kConvertSource, "CConvertData::ConvertFile") !=
        CDataExportD::FileLoad::kLoaded)
        return false;
    file->converted = true;
    // While this is set, the shortcut and catalog steps record in it the documents they feed. It
    // is cleared before returning because a user's OldFile is a local of the caller and would
    // leave a dangling pointer.
    m_pFile = file;
    Counted counted;
    ConvertConfig(document.RootElement(), counted);
    // The config file prunes both documents, the product file only the product document and the
    // common file only tab 0. A pruned document counts as fed even if no item went in, since its
    // save then also carries a change made by this file.
    if (mode != kCommonFile) {
        PruneChildren(m_docProduct.RootElement(), counted.product);
        file->fed.insert(kProduct);
    }
    if (mode != kProductFile) {
        PruneChildren(m_docTabZero.RootElement(), counted.tabZero);
        file->fed.insert(kTabZero);
    }
    m_pFile = nullptr;
    return true;
}

void CConvertData::ConvertConfig(const TiXmlElement* root, Counted& counted) {
    if (!root || root->ValueStr() != "config") return;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() == "shortcut") {
            ConvertShortcut(child, &counted, nullptr);
        } else if (child->ValueStr() == "catalog") {
            // Positions inside a catalog start again at 1. The top-level counter is not reset and
            // runs on through all the files converted.
            m_nCatalogPosition = 1;
            ConvertCatalog(child, &counted);
        } else {
            // An element of another name ends the walk, and siblings after it are not read.
            break;
        }
    }
}

// Returning early for a deleted item also leaves its id uncounted, so an element with that id in a
// document being pruned is removed. parentId is -1 at top level.
void CConvertData::ConvertShortcut(const TiXmlElement* old, Counted* counted, const TiXmlElement* oldCatalog) {
    // 1.
    if (OldInt(old, "delete") == 1) return;
    // 2.
    const ItemKind kind = ItemKindOf(old);
    if (kind == kCatalogItem) return;
    const int target = TargetDocumentOf(old, m_nMode);
    const int parentId = oldCatalog ? OldInt(oldCatalog, "id") : -1;
    const int id = OldInt(old, "id");
    // 3.
    TiXmlElement* found = FindItem(id, target, parentId);
    if (!found) {
        // The search by id has just failed, so it walked the whole scope and recorded each key
        // there. Suppose an element has key "abc" and id 70005, and the old item has toolid "abc"
        // and id 70009: the search misses 70009, the key leads to 70005, and that element is
        // updated and takes id 70009.
        const int byKey = FindIdByToolId(OldText(old, "toolid"));
        if (byKey != -1) found = FindItem(byKey, target, parentId);
    }
    TiXmlElement made(kind == kProgressItem ? "progressitem" : "commonitem");
    // An element found is changed in place and keeps its position among its siblings. A new one is
    // built in made and inserted only after the fill, because TinyXML inserts a copy and later
    // changes to made would not reach the document.
    TiXmlElement* element = found ? found : &made;
    // 4.
    if (kind == kProgressItem)
        FillProgressItem(old, element, oldCatalog);
    else
        FillCommonItem(old, element, oldCatalog);
    // 5.
    if (oldCatalog)
        ++m_nCatalogPosition;
    else
        ++m_nTopPosition;
    // Counts the old id, which the fill has just written to the element, so a match by key
    // survives the prune too.
    if (std::set<int>* keep = counted ? counted->Of(target) : nullptr) keep->insert(id);
    if (!found) InsertItem(target, parentId, old, made);
    if (m_pFile) m_pFile->fed.insert(target);
}

void CConvertData::ConvertCatalog(const TiXmlElement* old, Counted* counted) {
    const int target = TargetDocumentOf(old, m_nMode);
    const int id = OldInt(old, "id");
    // 1.
    TiXmlElement* found = FindItem(id, target, -1);
    TiXmlElement made("catalog");
    // 2.
    FillCatalog(old, found ? found : &made);
    // The catalog goes in before its shortcuts are converted, since InsertItem looks it up as
    // their parent. A shortcut bound for another document does not find it there and lands under
    // that root: from the config file, catalog 100002 goes to tab 0, but its shortcut 500 goes to
    // the root of the common items with parentid 100002.
    if (!found) InsertItem(target, -1, old, made);
    // 3.
    ++m_nTopPosition;
    if (std::set<int>* keep = counted->Of(target)) keep->insert(id);
    if (m_pFile) m_pFile->fed.insert(target);
    // 4.
    Counted own;
    for (const TiXmlElement* child = old->FirstChildElement("shortcut"); child;
         child = child->NextSiblingElement("shortcut"))
        ConvertShortcut(child, &own, old);
    // 5.
    if (TiXmlElement* catalog = FindItem(id, kProduct, -1)) PruneChildren(catalog, own.product);
    if (TiXmlElement* catalog = FindItem(id, kTabZero, -1)) PruneChildren(catalog, own.tabZero);
}

int CConvertData::NextPosition(const TiXmlElement* oldCatalog) const {
    return oldCatalog ? m_nCatalogPosition : m_nTopPosition;
}

void CConvertData::FillProgressItem(const TiXmlElement* old, TiXmlElement* target,
                                    const TiXmlElement* oldCatalog) const {
    // What the element had before it is filled.
    std::string parentId = OldText(old, "parentid");
    if (parentId.empty()) parentId = OldText(target, "parentid");
    if (parentId.empty() && oldCatalog) parentId = OldText(oldCatalog, "id");
    // An updated element keeps its place on the desktop; only one without a pos takes the running
    // counter. The counter moves on in both cases.
    const std::string pos = target->Attribute("pos") ? OldText(target, "pos") : std::to_string(NextPosition(oldCatalog));
    const int drag = DragFlagOf(old, target);
    const int changePosition = ChangePositionOf(old, drag);
    CopyOld(old, target, "id");
    target->SetAttribute("key", OldText(old, "toolid"));
    for (const char* name : {"title", "link", "remark", "icon", "iconIndex"}) CopyOld(old, target, name);
    target->SetAttribute("shortcuttype", 0);
    CopyOld(old, target, "remove");
    CopyOld(old, target, "edit");
    // The name the desktop reads (the old files called it chgposition).
    target->SetAttribute("changeposition", changePosition);
    CopyOld(old, target, "disable");
    target->SetAttribute("drag", drag);
    CopyOld(old, target, "isnew");
    target->SetAttribute("parentid", parentId);
    target->SetAttribute("pos", pos);
    target->SetAttribute("stage", StageOf(old));
    CopyOld(old, target, "url");
    target->SetAttribute("status", MapProgressStatus(old));
    CopyOld(old, target, "errstr");
    CopyOld(old, target, "ver");
    // No transfer carries over: an updated element loses its earlier operation and percent as
    // well.
    target->SetAttribute("operation", 0);
    target->SetAttribute("percent", 0);
    CopyOld(old, target, "newcount");
    target->SetAttribute("smallitemtype", 1);
}

// No pos is written, so a pos the target already has is left alone. The old icon is ignored in
// favour of the fixed catalog picture, and parentid is emptied because catalogs are placed under
// the root.
void CConvertData::FillCatalog(const TiXmlElement* old, TiXmlElement* target) const {
    const int drag = DragFlagOf(old, target);
    const int changePosition = ChangePositionOf(old, drag);
    for (const char* name : {"id", "title", "remark"}) CopyOld(old, target, name);
    target->SetAttribute("icon", kConvertCatalogIcon);
    CopyOld(old, target, "iconIndex");
    target->SetAttribute("shortcuttype", 2);
    CopyFlags(old, target, drag, changePosition);
    target->SetAttribute("parentid", "");
    target->SetAttribute("key", OldText(old, "toolid"));
    CopyOld(old, target, "level");
    CopyOld(old, target, "readonly");
}

void CConvertData::FillCommonItem(const TiXmlElement* old, TiXmlElement* target,
                                  const TiXmlElement* oldCatalog) const {
    const std::string pos = target->Attribute("pos") ? OldText(target, "pos") : std::to_string(NextPosition(oldCatalog));
    const int drag = DragFlagOf(old, target);
    const int changePosition = ChangePositionOf(old, drag);
    std::string icon = OldText(old, "icon");
    // An iconIndex above 0 counts as a picture, while 0 and a missing one (-1) do not. With
    // type="3", no icon and iconIndex="0" the item gets the url picture; with a type other than 2
    // or 3 the icon stays empty.
    if (icon.empty() && !(OldInt(old, "iconIndex") > 0)) {
        // Without a picture of its own the tile shows its kind's.
        const int type = OldInt(old, "type");
        if (type == 2) icon = kConvertFolderIcon;
        if (type == 3) icon = kConvertUrlIcon;
    }
    for (const char* name : {"id", "title", "link", "remark"}) CopyOld(old, target, name);
    target->SetAttribute("icon", icon);
    target->SetAttribute("shortcuttype", 1);
    CopyOld(old, target, "iconIndex");
    CopyFlags(old, target, drag, changePosition);
    // Comes from the enclosing catalog alone, unlike in a progress item. The item's own parentid
    // only affects its drag flag.
    target->SetAttribute("parentid", oldCatalog ? OldText(oldCatalog, "id") : std::string());
    target->SetAttribute("key", OldText(old, "toolid"));
    CopyOld(old, target, "level");
    CopyOld(old, target, "newcount");
    target->SetAttribute("smallitemtype", OldText(old, "type"));
    target->SetAttribute("pos", pos);
}

// --- documents ---

TiXmlDocument* CConvertData::DocumentOf(int target) {
    switch (target) {
        case kTabZero: return &m_docTabZero;
        case kCommon: return &m_docCommon;
        case kProduct: return &m_docProduct;
        case kUserProgress: return &m_docUserProgress;
        default: return nullptr;
    }
}

// Searches the direct children of the parent, or of the root when parentId is -1 or the parent is
// not in this document. Items inside other catalogs are not found.
TiXmlElement* CConvertData::FindItem(int id, int target, int parentId) {
    TiXmlDocument* document = DocumentOf(target);
    TiXmlElement* root = document ? document->RootElement() : nullptr;
    if (!root) return nullptr;
    TiXmlElement* scope = root;
    if (parentId != -1)
        if (TiXmlElement* parent = FindItem(parentId, target, -1)) scope = parent;
    if (scope != root && scope->Attribute("id") && OldInt(scope, "id") == id) return scope;
    for (TiXmlElement* e = scope->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string key = OldText(e, "key");
        // ConvertShortcut relies on this side effect for its search by key. It comes before the id
        // test so that the matching element's key is recorded too; elements after a match are not
        // visited. A key seen again takes the latest id.
        if (!key.empty()) m_mapToolIds[key] = OldInt(e, "id");
        if (e->Attribute("id") && OldInt(e, "id") == id) return e;
    }
    return nullptr;
}

int CConvertData::FindIdByToolId(const std::string& toolId) const {
    // An empty toolid matches nothing, so items without one are not taken for each other.
    auto it = toolId.empty() ? m_mapToolIds.end() : m_mapToolIds.find(toolId);
    return it == m_mapToolIds.end() ? -1 : it->second;
}

void CConvertData::InsertItem(int target, int parentId, const TiXmlElement* old, const TiXmlElement& element) {
    TiXmlDocument* document = DocumentOf(target);
    if (!document) {
        Log::Write(Log::kWarning, kConvertSource, __LINE__, "CConvertData: The node type is error![%d]", target);
        return;
    }
    TiXmlElement* root = document->RootElement();
    if (!root) return;
    // The parent is looked up in the target document, and a parent missing there means the root,
    // so the item is placed rather than dropped.
    TiXmlElement* parent = parentId == -1 ? nullptr : FindItem(parentId, target, -1);
    if (!parent) parent = root;
    // Before the add tile, which stays last.
    auto beforeAddTile = [&] {
        // The add tile is the child with id 0. A parent without one takes the element at its end.
        if (TiXmlElement* tile = ChildWithId(parent, 0))
            parent->InsertBeforeChild(tile, element);
        else
            parent->InsertEndChild(element);
    };
    const double level = OldDouble(old, "level");
    // -1 stands for a missing level. OldDouble returns exactly that value, so comparing doubles
    // for equality works here.
    if (level == -1) {
        beforeAddTile();
        return;
    }
    const InsertPoint point = CDataExportD::FindInsertPoint(parent, level);
    if (point.outcome == InsertPoint::kAfter) {
        parent->InsertAfterChild(point.after, element);
    } else if (point.outcome == InsertPoint::kAtFront) {
        // InsertBeforeChild needs a sibling to refer to, which an empty parent does not have.
        if (TiXmlElement* first = parent->FirstChildElement())
            parent->InsertBeforeChild(first, element);
        else
            parent->InsertEndChild(element);
    } else {
        beforeAddTile();
    }
}

void CConvertData::PruneChildren(TiXmlElement* parent, const std::set<int>& counted) {
    if (!parent) return;
    for (TiXmlElement* e = parent->FirstChildElement(); e;) {
        // Fetched first because RemoveChild deletes the element. Elements without an id and the
        // add tile (id 0) stay whatever was counted: with children 0, 5 and 7 and only 5 counted,
        // just 7 goes.
        TiXmlElement* next = e->NextSiblingElement();
        if (e->Attribute("id") && OldInt(e, "id") != 0 && !counted.count(OldInt(e, "id"))) parent->RemoveChild(e);
        e = next;
    }
}

bool CConvertData::LoadOrCreateDocument(TiXmlDocument* document, const std::string& path, bool* writable) {
    *writable = true;
    const CDataExportD::FileLoad load =
        CDataExportD::LoadDataFile(document, path, kConvertSource, "CConvertData::LoadOrCreateDocument");
    // The conversion goes on in a fresh document even when the file could not be loaded. SaveFile
    // later reads the writable flag and refuses to overwrite a file that stayed in place.
    if (load != CDataExportD::FileLoad::kLoaded) {
        Log::Write(Log::kError, kConvertSource, __LINE__, "The file not exist or error that create![%s]", path.c_str());
        *writable = load != CDataExportD::FileLoad::kStays;
        ResetDocument(document);
    }
    const TiXmlElement* root = document->RootElement();
    if (!root) {
        Log::Write(Log::kError, kConvertSource, __LINE__, "The file no root node![%s]", path.c_str());
        return false;
    }
    if (root->ValueStr() != "config") {
        Log::Write(Log::kError, kConvertSource, __LINE__, "The root value not %s![%s]", "config", path.c_str());
        return false;
    }
    return true;
}

void CConvertData::ResetDocument(TiXmlDocument* document) {
    CPageMgrBaseD::NewDataDocument(document);
}

// Any child element of the root counts, whatever its name or id.
bool CConvertData::HasItems(const TiXmlDocument& document) {
    const TiXmlElement* root = document.RootElement();
    return root && root->FirstChildElement();
}

bool CConvertData::SaveFile(int target) {
    // The other two documents have no single file: they are written per user in the passes of
    // ExportData.
    if (target != kTabZero && target != kProduct) return false;
    const bool product = target == kProduct;
    const std::string& path = product ? m_strProductPath : m_strTabZeroPath;
    if (!(product ? m_bProductWritable : m_bTabZeroWritable)) {
        Log::Write(Log::kError, kConvertSource, __LINE__,
                   "CConvertData::SaveFile, the unreadable file [%s] is not written over", path.c_str());
        return false;
    }
    std::string error;
    if (CDataExportD::WriteDataFile(path, product ? m_docProduct : m_docTabZero, &error)) return true;
    Log::Write(Log::kError, kConvertSource, __LINE__, "CConvertData::SaveFile, Save file error.[%s] [%s]", path.c_str(),
               error.c_str());
    return false;
}

// --- the users ---

void CConvertData::ExportData(const std::vector<std::string>& userFolders) {
    // Pass 1: the tool-store items of each user's desktop_pd.xml.
    if (HFile::IsFileExist(m_strRoot + kProductPath)) {
        // Folder names must end in a separator, because the file name is appended directly. One
        // user's failure does not stop the others, and that user's old file then stays.
        for (const std::string& folder : userFolders)
            if (HFile::IsFileExist(folder + "desktop_pd.xml")) ConvertUserProductFile(folder);
        DeleteOrKeep(kProductPath, SavedWhole(m_product), "the data file of tab 1 was not saved");
    }
    // Pass 2: each user's tools of the common items.
    if (HFile::IsFileExist(m_strRoot + kCommonPath)) {
        if (HasItems(m_docCommon)) {
            for (const std::string& folder : userFolders) {
                if (!HFile::IsFileExist(folder + "usercfg.xml")) continue;
                LoadUserToolList(folder);
                BuildPrivateDocument();
                // A user who keeps none of the common tools gets no private.xml, and this counts
                // neither as a save nor as a failure.
                if (!HasItems(m_docPrivate)) continue;
                const std::string path = folder + "private.xml";
                std::string error;
                if (CDataExportD::WriteDataFile(path, m_docPrivate, &error)) {
                    ++m_nPrivateSaved;
                } else {
                    // Not cleared again: one failed user is enough to keep each shared file that
                    // fed the common items, though the loop still writes the files of the others.
                    m_bPrivateFailed = true;
                    Log::Write(Log::kError, kConvertSource, __LINE__,
                               "CConvertData::ExportData, Save file error.[%s] [%s]", path.c_str(), error.c_str());
                }
            }
        }
        DeleteOrKeep(kCommonPath, SavedWhole(m_common), "a file of what it held was not saved");
    }
}

bool CConvertData::ConvertUserProductFile(const std::string& userFolder) {
    // Emptied for each user, or one user's progress items would end up in the next one's
    // ptprivate.xml.
    ResetDocument(&m_docUserProgress);
    const std::string old = userFolder + "desktop_pd.xml";
    OldFile file;
    // One that cannot be read is kept aside.
    if (!ConvertFile(old, kProductFile, &file)) return false;
    // Without progress items there is nothing to write, and the old file is deleted straight away.
    // Otherwise the deletion below is reached only after a successful write.
    if (HasItems(m_docUserProgress)) {
        const std::string path = userFolder + "ptprivate.xml";
        std::string error;
        if (!CDataExportD::WriteDataFile(path, m_docUserProgress, &error)) {
            Log::Write(Log::kError, kConvertSource, __LINE__, "CConvertData::ExportData, Save file error.[%s] [%s]",
                       path.c_str(), error.c_str());
            Log::Write(Log::kWarning, kConvertSource, __LINE__,
                       "CConvertData, the old file [%s] is kept: its items were not saved", old.c_str());
            return false;
        }
    }
    HFileEx::DeletePath(old);
    return true;
}

void CConvertData::LoadUserToolList(const std::string& userFolder) {
    // Cleared before the checks below, so a file that cannot be read leaves no tools instead of
    // the previous user's.
    m_mapUserTools.clear();
    const std::string path = userFolder + "usercfg.xml";
    TiXmlDocument document;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(document, path, false)) return;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "root") return;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string id = OldText(e, "toolstoreid");
        // Only delete="0" keeps a tool.
        if (!id.empty()) m_mapUserTools[id] = !(e->Attribute("delete") && OldInt(e, "delete") == 0);
    }
}

void CConvertData::BuildPrivateDocument() {
    // A full copy, so each user is filtered from the whole set and m_docCommon stays intact for
    // the next.
    m_docPrivate = m_docCommon;
    TiXmlElement* root = m_docPrivate.RootElement();
    if (!root || root->ValueStr() != "config") return;
    for (TiXmlElement* e = root->FirstChildElement(); e;) {
        TiXmlElement* next = e->NextSiblingElement();
        auto tool = m_mapUserTools.find(OldText(e, "key"));
        // An element stays only if its key is listed and not deleted: for keys a, b and c with a
        // at delete="0", b at delete="1" and c unlisted, only a is left. An element without a key
        // goes too, as empty ids are not stored. Only children of the root are tested, so a
        // catalog takes its contents with it.
        if (tool == m_mapUserTools.end() || tool->second) root->RemoveChild(e);
        e = next;
    }
}

// --- what may go ---

bool CConvertData::SavedWhole(const OldFile& file) const {
    bool made = false, failed = false;
    // A save not made (0) changes neither flag. Product 1 with tab 0 at 0 gives true; product 1
    // with tab 0 at -1 gives false; 0 for both and no private file gives false, so an old file
    // stays if nothing it held was written.
    auto note = [&](int saved) {
        made = made || saved == 1;
        failed = failed || saved == -1;
    };
    if (file.fed.count(kProduct)) note(m_nProductSaved);
    if (file.fed.count(kTabZero)) note(m_nTabZeroSaved);
    if (file.fed.count(kCommon)) {
        made = made || m_nPrivateSaved > 0;
        failed = failed || m_bPrivateFailed;
    }
    return made && !failed;
}

void CConvertData::DeleteOrKeep(const std::string& relativePath, bool remove, const char* why) {
    const std::string path = m_strRoot + relativePath;
    // The file may be gone already, for example moved aside as unreadable, and then there is
    // nothing to report.
    if (!HFile::IsFileExist(path)) return;
    if (remove) {
        if (!HFileEx::DeletePath(path))
            Log::Write(Log::kWarning, kConvertSource, __LINE__, "CConvertData, the old file [%s] cannot be deleted",
                       path.c_str());
        return;
    }
    Log::Write(Log::kWarning, kConvertSource, __LINE__, "CConvertData, the old file [%s] is kept: %s", path.c_str(),
               why);
}
