// The items of plug-in data files: added, updated and removed by their
// text keys. Plug-in data is outside input: its groups are walked to the
// bound of XML nesting, and the paths it gives are held to the
// installation before a picture is built (the items' plug-in readers).
#include <tinyxml.h>

#include <cstdlib>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPageAppMgrPluginsSource = "src/dao/PageAppMgrDPlugins";
const char* const kGroupCatalogKey = "oursupport_group_catalog";
const char* const kMyDownloadsKey = "oursupport_mydownloaded";
constexpr int kGroupCatalogItemId = 10;

std::string AttributeText(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : std::string();
}

// A new item of a kind of plug-in data; null for another kind.
std::unique_ptr<CBaseItemD> NewItemOfKind(int kind, const StdString& root) {
    switch (kind) {
        case CBaseItemD::kProgressItem: return std::make_unique<CProgressItemD>(root);
        case CBaseItemD::kShortcut: return std::make_unique<CCommonItemD>(root);
        case CBaseItemD::kCatalog: return std::make_unique<CCatalogItemD>(root);
        case CBaseItemD::kCross: return std::make_unique<CCrossItemD>(root);
        default: return nullptr;
    }
}

}  // namespace

template <class Visit>
void CPageAppMgrD::WalkPluginLeaves(const TiXmlElement* element, int depth, Visit visit) {
    if (!element) return;
    if (depth >= XmlLimits::kMaxDepth) {
        Log::Write(Log::kWarning, kPageAppMgrPluginsSource, __LINE__,
                   "CPageAppMgrD, plug-in data nested deeper than %d elements, the rest is not read", XmlLimits::kMaxDepth);
        return;
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // A group is no item: its children are.
        if (child->FirstChildElement()) {
            WalkPluginLeaves(child, depth + 1, visit);
            continue;
        }
        // An empty key names no item.
        if (!AttributeText(child, "id").empty()) visit(child);
    }
}

bool CPageAppMgrD::MergeNewItems(const TiXmlElement* element) {
    if (!element) return false;
    WalkPluginLeaves(element, 0, [this](const TiXmlElement* leaf) { MergeLeaf(leaf); });
    BuildCatalogList();
    return true;
}

bool CPageAppMgrD::UpdateItems(const TiXmlElement* element) {
    if (!element) return false;
    WalkPluginLeaves(element, 0, [this](const TiXmlElement* leaf) {
        if (CBaseItemD* found = FindByKeyUnder(AttributeText(leaf, "parentid"), AttributeText(leaf, "id")))
            found->UpdateItem(leaf);
    });
    return true;
}

bool CPageAppMgrD::RemoveItems(const TiXmlElement* element) {
    if (!element) return false;
    WalkPluginLeaves(element, 0, [this](const TiXmlElement* leaf) {
        RemoveByKey(AttributeText(leaf, "id"), AttributeText(leaf, "parentid"));
    });
    Repaginate();
    BuildCatalogList();
    return true;
}

void CPageAppMgrD::MergeLeaf(const TiXmlElement* leaf) {
    // 1., 2.
    const std::string key = AttributeText(leaf, "id");
    const std::string parentKey = AttributeText(leaf, "parentid");
    if (CBaseItemD* found = FindByKeyUnder(parentKey, key)) {
        found->UpdateItem(leaf);
        return;
    }
    // 3.
    const char* type = leaf->Attribute("shortcuttype");
    if (!type) return;
    const int kind = static_cast<int>(strtol(type, nullptr, 10));
    std::unique_ptr<CBaseItemD> item = NewItemOfKind(kind, SysToWide(ResourceD::GetInstance()->GetDataRoot()));
    if (!item) return;
    item->InitItem(leaf);
    // 4.
    if (kind != CBaseItemD::kProgressItem)
        item->m_nId = key == kGroupCatalogKey ? kGroupCatalogItemId : CBaseItemD::NewItemId();
    else
        item->m_nId = CProgressItemD::NewProgressId();
    // 5.
    item->m_nParentId = 0;
    if (!parentKey.empty())
        for (std::unique_ptr<CBaseItemD>& top : m_lstItems)
            if (top->m_strKey == parentKey) {
                item->m_nParentId = top->m_nId;
                break;
            }
    // A new catalog gets its add tile, as every list built does.
    if (CCatalogItemD* catalog = AsCatalog(item.get()))
        if (!catalog->m_bReadOnly) EnsureAddTile(item->GetRootPath(), catalog->m_lstChildren, catalog->m_nId);
    // 6., 7.
    if (!InsertByKeyParent(item)) DeleteItem(std::move(item));
}

bool CPageAppMgrD::InsertByKeyParent(std::unique_ptr<CBaseItemD>& item) {
    const std::string parentKey = item->m_strParentKey;
    ItemList* list = &m_lstItems;
    CCatalogItemD* parent = nullptr;
    if (!parentKey.empty()) {
        for (std::unique_ptr<CBaseItemD>& top : m_lstItems) {
            CCatalogItemD* catalog = AsCatalog(top.get());
            if (catalog && catalog->m_strKey == parentKey) {
                parent = catalog;
                break;
            }
        }
        if (!parent) return false;
        list = &parent->m_lstChildren;
    }
    Iterator at = LevelPosition(*list, item->m_dLevel);
    if (at == list->end() && !list->empty()) {
        // The end of a catalog is its last child's place, except for the
        // downloads item of the group catalog; the top list keeps its add
        // tile last.
        const bool mayStandLast = parent && parent->m_nId == kGroupCatalogItemId && item->m_strKey == kMyDownloadsKey;
        if (parent ? !mayStandLast : IsAddTile(list->back().get())) at = std::prev(list->end());
    }
    list->insert(at, std::move(item));
    Repaginate();
    return true;
}
