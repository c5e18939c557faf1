// The tab's data file and the user's per-user file, and the two lists of
// removed items.
#include <tinyxml.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPageAppMgrFilesSource = "src/dao/PageAppMgrDFiles";
// FixMaintenanceCatalog looks for this id in the top list and keeps only those children whose ids
// lie from 100011 to 100017, both ends included.
constexpr int kMaintenanceCatalog = 100010;
constexpr int kMaintenanceFirst = 100011;
constexpr int kMaintenanceLast = 100017;
// LoadPrivateXML pauses only between attempts, so a file that stays unreadable costs three pauses,
// 600 ms, on the calling thread.
constexpr int kLoadAttempts = 4;
constexpr int kLoadRetryMs = 200;

// The file as a data file document: its encoding as declared (gb2312),
// within the bounds of outside input.
bool LoadDataDocument(TiXmlDocument* document, const std::string& path) {
    return HFile::IsFileExist(path) && XmlLimits::LoadDocument(*document, path, false);
}

// Renamed aside; the new name, or empty when it could not be.
std::string KeptAside(const std::string& path) {
    std::string kept;
    if (HFile::IsFileExist(path)) HFileEx::KeepAside(path, &kept);
    return kept;
}

// Goes depth first and stops at the first hit. A catalog that is not a user item itself is still
// searched, so one user shortcut deep inside it is enough for true.
bool AnyUserItem(ItemList& list) {
    for (std::unique_ptr<CBaseItemD>& item : list) {
        if (item->IsUserItem()) return true;
        if (CCatalogItemD* catalog = AsCatalog(item.get()))
            if (AnyUserItem(catalog->m_lstChildren)) return true;
    }
    return false;
}

}  // namespace

bool CPageAppMgrD::LoadItems(const std::string& idRoot, const std::string& itemRoot, const std::string& dataFile,
                             bool discardWithoutUserItems, bool backgroundPictures) {
    // Has to be set before ParseItems, which hands this root to the constructor of each item;
    // EnsureAddTile and LoadPrivateXML use it later too.
    m_strItemRoot = SysToWide(itemRoot);
    // 1. An unreadable file is kept for a person to look at; the data file
    // builder makes the tab's file again at the next start.
    TiXmlDocument document;
    // A missing file ends here as well. KeptAside then has nothing to rename, and the log line
    // shows an empty "kept as".
    if (!LoadDataDocument(&document, dataFile)) {
        const std::string kept = KeptAside(dataFile);
        Log::Write(Log::kWarning, kPageAppMgrFilesSource, __LINE__,
                   "CPageAppMgrD::LoadItems, Load file error!path:[%s],filepathname:[%s],kept as:[%s]", idRoot.c_str(),
                   dataFile.c_str(), kept.c_str());
        return false;
    }
    // 2.
    const TiXmlElement* root = document.RootElement();
    if (!root) {
        const std::string kept = KeptAside(dataFile);
        Log::Write(Log::kError, kPageAppMgrFilesSource, __LINE__,
                   "CPageAppMgrD::LoadItems, Xml node parse error!path:[%s],kept as:[%s]", dataFile.c_str(),
                   kept.c_str());
        return false;
    }
    // Appends to m_lstItems without clearing it, so items already in the list stay in front of
    // those read here.
    ParseItems(root, m_lstItems);
    // 3.
    EnsureAddTile(m_strItemRoot, m_lstItems, 0);
    // 4. Files of add tiles alone, and 5. a user's tab without the user's
    // items, are read whole: the builder makes them anew.
    bool onlyAddTiles = true;
    // A file whose root has no elements gives true too, because EnsureAddTile has just put a tile
    // into the empty list. One item of another kind makes it false for good.
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) onlyAddTiles = onlyAddTiles && IsAddTile(item.get());
    // With discardWithoutUserItems set, a tab of three shortcuts of which none is a user item is
    // deleted and false returned; without the flag the same file is loaded.
    if (onlyAddTiles || (discardWithoutUserItems && !HasUserItem())) {
        HFileEx::DeletePath(dataFile);
        return false;
    }
    // 6.
    UpdateCatalogBadges();
    // May erase children and even the whole catalog from the top list without recounting, so it
    // has to run before the pages and the catalog list are built.
    FixMaintenanceCatalog();
    Repaginate();
    BuildCatalogList();
    LoadDelItems(idRoot);
    // Only tab 1 fills m_setRemovedIds from disk; for other tabs the set stays as it is.
    if (m_nTabId == 1) LoadProductDelItems(idRoot);
    // 7.
    if (m_bCurrentTab) PreloadCurrentPage();
    // 8.
    if (backgroundPictures) StartInitThread();
    return true;
}

bool CPageAppMgrD::HasUserItem() {
    return AnyUserItem(m_lstItems);
}

// Turns each child element into one item, in document order. The element name picks the class, and
// a name that is none of the three known ones makes a catalog, whose own child elements are then
// read by recursion. False only means a null element.
bool CPageAppMgrD::ParseItems(const TiXmlElement* element, ItemList& list) {
    if (!element) return false;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        std::unique_ptr<CBaseItemD> item;
        if (name == "commonitem")
            item = std::make_unique<CCommonItemD>(m_strItemRoot);
        else if (name == "progressitem")
            item = std::make_unique<CProgressItemD>(m_strItemRoot);
        else if (name == "cross")
            item = std::make_unique<CCrossItemD>(m_strItemRoot);
        else
            item = std::make_unique<CCatalogItemD>(m_strItemRoot);
        // Comes before the steps below because they use the item's id and read-only flag as this
        // call leaves them.
        item->LoadItem(child);
        if (CCatalogItemD* catalog = AsCatalog(item.get())) {
            ParseItems(child, catalog->m_lstChildren);
            // A read-only catalog gets no add tile. The tile of any other catalog carries the
            // catalog's id as its parent id.
            if (!catalog->m_bReadOnly) EnsureAddTile(m_strItemRoot, catalog->m_lstChildren, catalog->m_nId);
        }
        // Progress items and other items have separate id registers, matching the two sources from
        // which MergeLeaf draws new ids. Add tiles are noted in neither; those made by
        // EnsureAddTile all share id 0.
        if (AsProgressItem(item.get()))
            CProgressItemD::NoteProgressId(item->m_nId);
        else if (!IsAddTile(item.get()))
            CBaseItemD::NoteItemId(item->m_nId);
        list.push_back(std::move(item));
    }
    return true;
}

// Replaces the catalog's title and remark with the resource texts, whatever the data file gave,
// then drops children outside the id range. The catalog's add tile has id 0 and goes too, so a
// catalog with nothing but the tile counts as empty and is removed. Children 100012, 5 and 0 leave
// only 100012.
void CPageAppMgrD::FixMaintenanceCatalog() {
    Iterator it = FindInList(m_lstItems, kMaintenanceCatalog);
    if (it == m_lstItems.end()) return;
    CCatalogItemD* catalog = AsCatalog(it->get());
    if (!catalog) return;
    ResourceD* resource = ResourceD::GetInstance();
    catalog->m_strTitle = resource->GetString(u"MyApplicationXml.maintnkit.title");
    catalog->m_strRemark = resource->GetString(u"MyApplicationXml.maintnkit.remark");
    ItemList& children = catalog->m_lstChildren;
    for (Iterator child = children.begin(); child != children.end();) {
        const int id = (*child)->m_nId;
        if (id >= kMaintenanceFirst && id <= kMaintenanceLast) {
            ++child;
            continue;
        }
        // Taken out of its slot before the erase, which would otherwise destroy it at once and
        // bypass the holding back in Retire.
        std::unique_ptr<CBaseItemD> gone = std::move(*child);
        child = children.erase(child);
        DeleteItem(std::move(gone));
    }
    if (!children.empty()) return;
    // The iterator is still valid here: only the catalog's own child list was changed, not the top
    // list.
    std::unique_ptr<CBaseItemD> gone = std::move(*it);
    m_lstItems.erase(it);
    DeleteItem(std::move(gone));
}

// A missing, unreadable or rootless file leaves m_setDeletedItems untouched and is not logged,
// since the set is cleared only after a good load. Elements without a positive numeric id are
// skipped: ElementId gives 0 for them.
void CPageAppMgrD::LoadDelItems(const std::string& root) {
    TiXmlDocument document;
    const std::string path = HFile::AppendSlash(root) + "userdata/deleteitems.xml";
    if (!LoadDataDocument(&document, path) || !document.RootElement()) return;
    m_setDeletedItems.clear();
    for (const TiXmlElement* e = document.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        if (CPageMgrBaseD::ElementId(e) > 0) m_setDeletedItems.insert(CPageMgrBaseD::ElementId(e));
    Log::Write(Log::kInfo, kPageAppMgrFilesSource, __LINE__, "CPageAppMgrD::LoadDelItems, The delete items count:[%d]",
               static_cast<int>(m_setDeletedItems.size()));
}

// Works as LoadDelItems does, but logs an error when the file is missing or has no root. The old
// set survives both cases.
void CPageAppMgrD::LoadProductDelItems(const std::string& root) {
    TiXmlDocument document;
    const std::string path = HFile::AppendSlash(root) + "userdata/productdelitems.xml";
    if (!LoadDataDocument(&document, path)) {
        Log::Write(Log::kError, kPageAppMgrFilesSource, __LINE__, "The file not exist or error![%s]", path.c_str());
        return;
    }
    if (!document.RootElement()) {
        Log::Write(Log::kError, kPageAppMgrFilesSource, __LINE__, "The file no root node![%s]", path.c_str());
        return;
    }
    m_setRemovedIds.clear();
    for (const TiXmlElement* e = document.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        if (CPageMgrBaseD::ElementId(e) > 0) m_setRemovedIds.insert(CPageMgrBaseD::ElementId(e));
}

// Adds the user's progress items to the lists the tab already holds. It belongs after LoadItems,
// which sets m_strItemRoot and loads the items that keys and parent ids are compared with.
bool CPageAppMgrD::LoadPrivateXML(const std::string& path) {
    // 1.
    if (path.empty() || !HFile::IsFileExist(path)) return false;
    // 2. Another instance may be writing it.
    TiXmlDocument document;
    bool loaded = false;
    // Only a failed load is tried again. A document that loads but has no root ends the loop and
    // is treated as unreadable below.
    for (int attempt = 1; attempt <= kLoadAttempts && !loaded; ++attempt) {
        loaded = LoadDataDocument(&document, path);
        if (!loaded && attempt < kLoadAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(kLoadRetryMs));
    }
    if (!loaded || !document.RootElement()) {
        Log::Write(Log::kError, kPageAppMgrFilesSource, __LINE__,
                   loaded ? "CPageAppMgrD::LoadPrivateXML, The root node is null!"
                          : "CPageAppMgrD::LoadPrivateXML, fail is Loaded private xml!");
        // Kept, never overwritten by the next save.
        const std::string kept = KeptAside(path);
        if (!kept.empty())
            Log::Write(Log::kWarning, kPageAppMgrFilesSource, __LINE__,
                       "CPageAppMgrD::LoadPrivateXML, the unreadable file [%s] is kept as [%s]", path.c_str(),
                       kept.c_str());
        return false;
    }
    // 3.
    for (const TiXmlElement* e = document.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* type = e->Attribute("shortcuttype");
        if (!type) continue;
        const char* key = e->Attribute("key");
        // A missing key is looked up as an empty string, because a std::string must not be built
        // from a null pointer. Items whose key is already present, or of any kind but progress,
        // are passed over.
        if (ContainsKey(key ? key : "") || strtol(type, nullptr, 10) != CBaseItemD::kProgressItem) continue;
        std::unique_ptr<CBaseItemD> item = std::make_unique<CProgressItemD>(m_strItemRoot);
        item->LoadItem(e);
        CProgressItemD::NoteProgressId(item->m_nId);
        item->EnsureImage();
        // The item goes in by reference, so a failed insert leaves it owned here and it is
        // disposed of.
        if (!InsertItemByLevel(item->m_nParentId, item)) DeleteItem(std::move(item));
    }
    return true;
}
