/*
 * Merges one backed-up element into the live list of a page manager. RestoreUserItem picks the
 * path by type and level: a shortcut goes straight into the top list, while a catalog is first
 * matched with an existing one and otherwise built aside and placed only if a child was restored.
 * Every shortcut, at the top or inside a catalog, passes through RestoreUserShortcut, which
 * filters and detects duplicates. Pages and the catalog list are rebuilt once at the end, and only
 * after a change.
 */
#include "KeldoMiniDesktop/src/dao/RestoreUserItem.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr int kUserItemLevel = 6000;

// A missing attribute and one without leading digits both give 0, so a caller that must tell
// "absent" from 0 has to test the attribute itself, as RestoreCatalog does.
int IntAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text ? static_cast<int>(strtol(text, nullptr, 10)) : 0;
}

// The children of the element restored into the list; how many were.
int RestoreChildren(const TiXmlElement* element, const std::string& root, ItemList& list, int catalogId) {
    int restored = 0;
    // Visits every child element whatever its name; RestoreUserShortcut turns away those that are
    // not web shortcuts of the user, nested catalogs included.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (RestoreUserShortcut(child, root, list, catalogId)) ++restored;
    return restored;
}

// A new catalog with the restored children, placed by its level; false
// (the catalog dropped) when none of them was restored.
bool PlaceNewCatalog(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root,
                     std::unique_ptr<CCatalogItemD> catalog) {
    if (catalog->m_bReadOnly) return false;
    ItemList children;
    if (RestoreChildren(element, root, children, catalog->m_nId) == 0) return false;
    // Added only after the count was checked, so the add tile cannot make an empty catalog look
    // filled.
    CPageMgrBaseD::EnsureAddTile(SysToWide(root), children, catalog->m_nId);
    catalog->m_lstChildren.swap(children);
    // Copied before the call, because the order in which arguments are evaluated is not fixed and
    // the catalog may be moved away first.
    const double level = catalog->m_dLevel;
    CPageMgrBaseD::PlaceByLevel(pm.m_lstItems, std::move(catalog), level);
    return true;
}

}  // namespace

bool RestoreUserItem(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root) {
    if (!element) return false;
    bool restored = false;
    const int kind = IntAttribute(element, "shortcuttype");
    if (kind == CBaseItemD::kShortcut)
        restored = RestoreUserShortcut(element, root, pm.m_lstItems);
    else if (kind == CBaseItemD::kCatalog)
        restored = IntAttribute(element, "level") == kUserItemLevel ? RestoreUserCatalog(element, pm, root)
                                                                    : RestoreCatalog(element, pm, root);
    if (restored) {
        pm.Repaginate();
        pm.BuildCatalogList();
    }
    return restored;
}

bool RestoreUserShortcut(const TiXmlElement* element, const std::string& root, ItemList& list, int parentId) {
    if (root.empty() || !element || IntAttribute(element, "level") != kUserItemLevel ||
        IntAttribute(element, "smallitemtype") != CBaseItemD::kTargetWeb)
        return false;
    // Read first, so that the title and link compare as the item holds them.
    auto shortcut = std::make_unique<CCommonItemD>(SysToWide(HFile::AppendSlash(root)));
    shortcut->LoadItem(element);
    for (const std::unique_ptr<CBaseItemD>& item : list) {
        // The level is cut to a whole number, so an item placed at 6000.5 still counts as one of
        // the user's.
        if (static_cast<int>(item->m_dLevel) == kUserItemLevel && item->m_nTargetKind == CBaseItemD::kTargetWeb &&
            item->m_strTitle == shortcut->m_strTitle && item->GetLink() == shortcut->GetLink())
            return false;
    }
    // Replaces the id read from the backup, which an item of the running list may be using by now.
    shortcut->m_nId = CBaseItemD::NewItemId();
    if (parentId >= 0) shortcut->m_nParentId = parentId;
    shortcut->EnsureImage();
    // The add tile has to stay behind the shortcuts: A, B, add tile becomes A, B, new, add tile.
    // Without an add tile the shortcut goes to the end.
    auto at = list.begin();
    while (at != list.end() && !IsAddTile(at->get())) ++at;
    list.insert(at, std::move(shortcut));
    return true;
}

bool RestoreUserCatalog(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root) {
    auto catalog = std::make_unique<CCatalogItemD>(SysToWide(HFile::AppendSlash(root)));
    catalog->LoadItem(element);
    // The first user catalog with the same title takes the children, and its own id becomes their
    // parent id. The catalog read from the backup then only served for comparing titles and is
    // dropped.
    for (std::unique_ptr<CBaseItemD>& top : pm.m_lstItems) {
        CCatalogItemD* existing = AsCatalog(top.get());
        if (!existing || static_cast<int>(existing->m_dLevel) != kUserItemLevel ||
            existing->m_strTitle != catalog->m_strTitle)
            continue;
        if (existing->m_bReadOnly) return false;
        return RestoreChildren(element, root, existing->m_lstChildren, existing->m_nId) > 0;
    }
    catalog->m_nId = CBaseItemD::NewItemId();
    catalog->EnsureImage();
    return PlaceNewCatalog(element, pm, root, std::move(catalog));
}

bool RestoreCatalog(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root) {
    if (!element->Attribute("level")) return false;
    // A product catalog keeps its id, so the id decides here and not the title. If that id now
    // belongs to something other than a catalog, nothing is restored.
    if (CBaseItemD* top = pm.FindTopItem(IntAttribute(element, "id"))) {
        CCatalogItemD* existing = AsCatalog(top);
        if (!existing || existing->m_bReadOnly) return false;
        return RestoreChildren(element, root, existing->m_lstChildren, existing->m_nId) > 0;
    }
    auto catalog = std::make_unique<CCatalogItemD>(SysToWide(HFile::AppendSlash(root)));
    catalog->LoadItem(element);
    // The count saved in the backup is out of date by now, so the catalog starts without one.
    catalog->m_nNewCount = 0;
    CBaseItemD::NoteItemId(catalog->m_nId);
    catalog->EnsureImage();
    return PlaceNewCatalog(element, pm, root, std::move(catalog));
}
