/*
 * Turns the item elements of a plug-in's XML configuration into shortcuts and catalogs of a tab's
 * lists, and takes them out again. Adding, removing and restoring all start by reading a
 * configuration, and new items pass through ItemOfElement and then Place, which picks the spot in
 * the list. Removal moves the pointer out of its list, erases the entry and hands the item to
 * DeleteItem, so no list entry points to an item being deleted. After the lists have changed,
 * Repaginate must run to bring page counts in line, and BuildCatalogList follows where catalogs
 * may have changed. Plug-in data files take a shorter path: loaded, asked for their tab, then
 * passed to the page manager's own virtual operations.
 */
#include "KeldoMiniDesktop/src/dao/PluginItems.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/ConfinePluginPaths.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPluginItemsSource = "src/dao/PluginItems";
const char* const kItemsPoint = "keldodesktop.items";
constexpr int kToolStoreCatalog = 900001;
constexpr int kToolStoreTabItem = 900000;
constexpr int kEpToolStoreCatalog = 90003;
constexpr int kEpToolStoreItem = 90004;

// The element's id, when it has one that is a whole decimal number.
bool IntegerId(const TiXmlElement* element, int* id) {
    const char* text = element->Attribute("id");
    // The empty text needs its own test: strtol would stop at its end, and the check for left-over
    // characters below would accept it as 0.
    if (!text || !*text) return false;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    // Anything after the digits rejects the id, so "12" gives 12 while "12x" gives no id at all.
    if (*end) return false;
    *id = static_cast<int>(value);
    return true;
}


// True only when the attribute is there and reads as a number; a missing or malformed level makes
// Place append the item instead of sorting it in.
bool HasLevel(const TiXmlElement* element) {
    double level = 0;
    return element->QueryDoubleAttribute("level", &level) == TIXML_SUCCESS;
}

// By the element's level, or appended (in front of a final add tile).
void Place(ItemList& list, std::unique_ptr<CBaseItemD> item, const TiXmlElement* element) {
    if (HasLevel(element)) {
        // Copied before the call because the order in which arguments are evaluated is not fixed:
        // the move could empty the pointer before the level is read from it.
        const double level = item->m_dLevel;
        CPageMgrBaseD::PlaceByLevel(list, std::move(item), level);
    } else {
        CPageMgrBaseD::AppendBeforeAddTile(list, std::move(item));
    }
}

// A catalog with no item but its add tile (a read-only one: none at all).
bool IsBare(const CCatalogItemD& catalog) {
    // Read-only catalogs are given no add tile when they are made here, so for them bare simply
    // means empty.
    if (catalog.m_bReadOnly) return catalog.m_lstChildren.empty();
    for (const std::unique_ptr<CBaseItemD>& child : catalog.m_lstChildren)
        if (!IsAddTile(child.get())) return false;
    return true;
}

// Built from a configuration's element: its paths held to the
// installation, then its pictures.
template <class Item>
std::unique_ptr<Item> ItemOfElement(const TiXmlElement* element, const std::string& root) {
    auto item = std::make_unique<Item>(SysToWide(root));
    item->LoadItem(element);
    ConfinePluginPaths(item.get(), root);
    item->EnsureImage();
    return item;
}

}  // namespace

// The returned element lives inside document, so the caller must keep document alive and unchanged
// while it walks the element.
const TiXmlElement* LoadPluginConfig(const std::string& pluginName, const std::string& root, TiXmlDocument* document) {
    // Names come from the shell's status messages.
    if (!HFile::IsPlainFileName(pluginName)) {
        Log::Write(Log::kWarning, kPluginItemsSource, __LINE__,
                   "LoadPluginConfig, the plug-in name [%s] is no folder name, no configuration read",
                   pluginName.c_str());
        return nullptr;
    }
    const std::string path = HFile::ResolveUnder(HFile::AppendSlash(root) + "plugins", pluginName + "/PlugInConfig.xml");
    if (path.empty()) {
        Log::Write(Log::kWarning, kPluginItemsSource, __LINE__,
                   "LoadPluginConfig, the configuration of plug-in [%s] leads out of the plug-ins folder, not read",
                   pluginName.c_str());
        return nullptr;
    }
    // The order matters: the document is parsed only if the file exists, and the root is asked for
    // only after a successful load, so the loop below can rely on it.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(*document, path, false) || !document->RootElement())
        return nullptr;
    // Only direct children of the root are examined, and the first one with the matching point
    // wins; a second such element is ignored.
    for (const TiXmlElement* e = document->RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        if (GetXmlAttribute(e, "point") == kItemsPoint) return e;
    return nullptr;
}

bool LoadPluginItems(const std::string& pluginName, CPageAppMgrD& pm, const std::string& root) {
    // 1.
    TiXmlDocument document;
    const TiXmlElement* extension = LoadPluginConfig(pluginName, root, &document);
    if (!extension) return false;
    const std::string base = HFile::AppendSlash(root);
    // 2. The enterprise tool store replaces item 90004 of catalog 90003.
    if (StrEqualsIgnoreCase(pluginName, "eptoolstore")) {
        if (CCatalogItemD* catalog = AsCatalog(pm.FindTopItem(kEpToolStoreCatalog))) {
            auto it = CPageMgrBaseD::FindInList(catalog->m_lstChildren, kEpToolStoreItem);
            if (it != catalog->m_lstChildren.end()) {
                // The pointer is taken out before the erase, because erasing a filled entry would
                // destroy the item at once, even while the picture thread still uses it. Unlike
                // RemoveAndRemember, this replacement does not remember the item as removed.
                std::unique_ptr<CBaseItemD> item = std::move(*it);
                catalog->m_lstChildren.erase(it);
                pm.DeleteItem(std::move(item));
            }
        }
    }
    // 3.
    for (const TiXmlElement* e = extension->FirstChildElement(); e;) {
        const std::string& name = e->ValueStr();
        if (name == "catalog") {
            // A catalog element without an id counts as new. With an id the tab already has, its
            // shortcuts join the existing catalog, or the element is passed over when that
            // top-level item is not a catalog.
            CBaseItemD* existing = e->Attribute("id") ? pm.FindTopItem(CPageMgrBaseD::ElementId(e)) : nullptr;
            if (existing) {
                if (CCatalogItemD* catalog = AsCatalog(existing))
                    AddShortcuts(base, catalog->m_lstChildren, e->FirstChildElement(), catalog->m_nId);
            } else {
                std::unique_ptr<CCatalogItemD> catalog = ItemOfElement<CCatalogItemD>(e, base);
                if (!AddShortcuts(base, catalog->m_lstChildren, e->FirstChildElement(), catalog->m_nId)) return false;
                // The add tile comes after the shortcuts are in, so it ends up last in the new
                // catalog.
                if (!catalog->m_bReadOnly)
                    CPageMgrBaseD::EnsureAddTile(SysToWide(base), catalog->m_lstChildren, catalog->m_nId);
                CBaseItemD::NoteItemId(catalog->m_nId);
                Place(pm.m_lstItems, std::move(catalog), e);
            }
            e = e->NextSiblingElement();
        } else if (name == "shortcut") {
            // One run takes the shortcuts up to the next catalog.
            AddShortcuts(base, pm.m_lstItems, e);
            while (e && e->ValueStr() != "catalog") e = e->NextSiblingElement();
        } else {
            e = e->NextSiblingElement();
        }
    }
    // 4.
    pm.Repaginate();
    // Pages and catalog list are rebuilt once, after the last element: AddShortcuts and Place
    // leave both alone, so a configuration with ten shortcuts costs one rebuild instead of ten.
    pm.BuildCatalogList();
    return true;
}

// Leaves pages and catalog list untouched, so the caller has to rebuild them. Elements that are
// neither catalog nor shortcut are stepped over.
bool AddShortcuts(const std::string& root, ItemList& list, const TiXmlElement* element, int parentId) {
    const std::string base = HFile::AppendSlash(root);
    for (const TiXmlElement* e = element; e; e = e->NextSiblingElement()) {
        if (e->ValueStr() == "catalog") break;
        if (e->ValueStr() != "shortcut") continue;
        // Only this list is searched, and items placed earlier in the same run count, so of two
        // elements with the same id the first wins. Elements without an id skip the search:
        // ElementId would give 0, the id of add tiles, and the shortcut would be taken for a
        // duplicate.
        if (e->Attribute("id") && CPageMgrBaseD::FindInList(list, CPageMgrBaseD::ElementId(e)) != list.end()) continue;
        std::unique_ptr<CCommonItemD> shortcut = ItemOfElement<CCommonItemD>(e, base);
        CBaseItemD::NoteItemId(shortcut->m_nId);
        if (parentId >= 0) shortcut->m_nParentId = parentId;
        Place(list, std::move(shortcut), e);
    }
    return true;
}

// The configuration is read from disk again to learn what to remove, so this must run while the
// plug-in's folder still exists; without the configuration nothing is removed.
void RemovePluginItems(const std::string& pluginName, CPageAppMgrD& pm) {
    TiXmlDocument document;
    const TiXmlElement* extension = LoadPluginConfig(pluginName, ResourceD::GetInstance()->GetRoot(), &document);
    if (!extension) return;
    const bool toolStore = StrEqualsIgnoreCase(pluginName, "toolstore");
    const bool epToolStore = StrEqualsIgnoreCase(pluginName, "eptoolstore");
    for (const TiXmlElement* e = extension->FirstChildElement(); e; e = e->NextSiblingElement()) {
        int id = 0;
        if (!IntegerId(e, &id) || !pm.FindItem(id)) continue;
        // 1.
        if (e->ValueStr() == "shortcut") {
            RemoveAndRemember(pm, id, pm.m_lstItems);
            continue;
        }
        // 2.
        if (e->ValueStr() != "catalog") continue;
        CCatalogItemD* catalog = AsCatalog(pm.FindItem(id));
        if (!catalog) continue;
        // Only children the configuration names are taken out. Whatever else the catalog holds
        // stays, and keeps the catalog from being bare further down.
        for (const TiXmlElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
            int childId = 0;
            if (IntegerId(child, &childId)) RemoveAndRemember(pm, childId, catalog->m_lstChildren);
        }
        // For toolstore this applies to catalog 900001 alone, for eptoolstore to each catalog its
        // configuration declares.
        if ((toolStore && id == kToolStoreCatalog) || epToolStore) {
            // The store's tools not downloaded go with it.
            ItemList& children = catalog->m_lstChildren;
            for (auto it = children.begin(); it != children.end();) {
                CProgressItemD* tool = AsProgressItem(it->get());
                // Other kinds of item, and tools whose status is anything but kNotDownload, stay
                // in the catalog.
                if (!tool || tool->m_nStatus != CProgressItemD::kNotDownload) {
                    ++it;
                    continue;
                }
                std::unique_ptr<CBaseItemD> gone = std::move(*it);
                // The iterator must be taken from erase, since the erased one is no longer valid
                // for the next pass.
                it = children.erase(it);
                pm.RememberRemoved(gone.get());
                pm.DeleteItem(std::move(gone));
            }
            pm.Repaginate();
        }
        // A bare catalog goes, with one exception: 900001 stays as long as item 900000 is found on
        // the tab. For any other id the second half is true and bareness alone decides.
        if (IsBare(*catalog) && !(id == kToolStoreCatalog && pm.FindItem(kToolStoreTabItem)))
            RemoveAndRemember(pm, id, pm.m_lstItems);
    }
}

// Takes out the first entry of the id only. When the list has none, nothing is remembered, but the
// rebuild at the end still runs.
void RemoveAndRemember(CPageAppMgrD& pm, int id, ItemList& list) {
    auto it = CPageMgrBaseD::FindInList(list, id);
    if (it != list.end()) {
        std::unique_ptr<CBaseItemD> item = std::move(*it);
        list.erase(it);
        // Must come before DeleteItem, which may free the item immediately.
        pm.RememberRemoved(item.get());
        pm.DeleteItem(std::move(item));
    }
    pm.Repaginate();
    pm.BuildCatalogList();
}

void RemoveItemByIdText(const std::string& idText, CPageAppMgrD& pm) {
    const int id = static_cast<int>(strtol(idText.c_str(), nullptr, 10));
    if (CBaseItemD* item = pm.FindItem(id)) {
        // The catalog that holds it: its parent, else whichever has it.
        CCatalogItemD* holder = nullptr;
        // The stored parent id is only a hint: it counts when that catalog's list really has the
        // item. Otherwise the top list is tried, and after it the children of each top-level
        // catalog.
        if (item->m_nParentId > 0) {
            CCatalogItemD* parent = AsCatalog(pm.FindTopItem(item->m_nParentId));
            if (parent && CPageMgrBaseD::FindInList(parent->m_lstChildren, id) != parent->m_lstChildren.end())
                holder = parent;
        }
        if (!holder && CPageMgrBaseD::FindInList(pm.m_lstItems, id) == pm.m_lstItems.end()) {
            for (std::unique_ptr<CBaseItemD>& top : pm.m_lstItems) {
                CCatalogItemD* catalog = AsCatalog(top.get());
                if (catalog && CPageMgrBaseD::FindInList(catalog->m_lstChildren, id) != catalog->m_lstChildren.end()) {
                    holder = catalog;
                    break;
                }
            }
        }
        if (holder) {
            // The item may be freed by this call, so from here on only the copied id may be used,
            // not the item pointer.
            RemoveAndRemember(pm, id, holder->m_lstChildren);
            if (IsBare(*holder)) {
                // Copied because the catalog itself may be freed by DeleteItem before its id is
                // recorded below.
                const int holderId = holder->m_nId;
                // The holder was found through the top list, so this search has an entry to return
                // and the result is used without a test against the end.
                auto it = CPageMgrBaseD::FindInList(pm.m_lstItems, holderId);
                std::unique_ptr<CBaseItemD> gone = std::move(*it);
                pm.m_lstItems.erase(it);
                pm.DeleteItem(std::move(gone));
                pm.AddToRemovedIds(holderId);
                pm.Repaginate();
                pm.BuildCatalogList();
            }
        } else {
            RemoveAndRemember(pm, id, pm.m_lstItems);
        }
    }
    // Runs even when the tab has no such item, so the id is recorded as removed either way.
    pm.AddToRemovedIds(id);
}

bool RestoreItemFromFile(const std::string& file, CPageAppMgrD& pm, const std::string& key, const std::string& root,
                         bool pathIsFull) {
    // 1. A configuration of the plug-ins folder, or (from the data file
    // builder) one of the installation.
    const std::string base = HFile::AppendSlash(root);
    std::string path;
    if (pathIsFull) {
        const std::string full = HFile::ToSlashPath(file);
        // A full path must begin with the installation folder, compared exactly, case included.
        // With base "D:/app/", the file "D:/app/plugins/a/x.xml" becomes "plugins/a/x.xml";
        // "D:/app2/x.xml" does not match because base ends in a slash, so path stays empty and is
        // refused below.
        if (full.compare(0, base.size(), base) == 0) path = HFile::ResolveUnder(base, full.substr(base.size()));
    } else {
        path = HFile::ResolveUnder(base + "plugins", HFile::ToSlashPath(file));
    }
    if (path.empty()) {
        Log::Write(Log::kWarning, kPluginItemsSource, __LINE__,
                   "RestoreItemFromFile, the configuration [%s] leads out of its folder, not read", file.c_str());
        return false;
    }
    TiXmlDocument document;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(document, path, false) || !document.RootElement())
        return false;
    // 2.
    const TiXmlElement* catalogElement = nullptr;
    const TiXmlElement* element = FindElementById(document.RootElement()->FirstChildElement(), &catalogElement, key);
    if (!element) return false;
    // 3.
    std::unique_ptr<CCommonItemD> shortcut = ItemOfElement<CCommonItemD>(element, base);
    CBaseItemD::NoteItemId(shortcut->m_nId);
    // Kept because the shortcut is moved into a list before its id is needed again at the end.
    const int shortcutId = shortcut->m_nId;
    if (catalogElement) {
        // 4.
        const int catalogId = CPageMgrBaseD::ElementId(catalogElement);
        if (CCatalogItemD* catalog = AsCatalog(pm.FindTopItem(catalogId))) {
            shortcut->m_nParentId = catalog->m_nId;
            Place(catalog->m_lstChildren, std::move(shortcut), element);
        } else {
            // The tab lacks the catalog, so it is made from its element with just the restored
            // shortcut inside; the element's other shortcuts are not brought along.
            std::unique_ptr<CCatalogItemD> made = ItemOfElement<CCatalogItemD>(catalogElement, base);
            shortcut->m_nParentId = made->m_nId;
            made->m_lstChildren.push_back(std::move(shortcut));
            if (!made->m_bReadOnly) CPageMgrBaseD::EnsureAddTile(SysToWide(base), made->m_lstChildren, made->m_nId);
            CBaseItemD::NoteItemId(made->m_nId);
            Place(pm.m_lstItems, std::move(made), catalogElement);
            // Only a catalog made here needs this; one already on the tab was never looked up as
            // missing.
            pm.Undelete(catalogId);
        }
        pm.BuildCatalogList();
    } else {
        // 5.
        Place(pm.m_lstItems, std::move(shortcut), element);
    }
    // 6.
    pm.Undelete(shortcutId);
    pm.Repaginate();
    return true;
}

void AddToRemovedIds(int id, CPageAppMgrD& pm) {
    pm.AddToRemovedIds(id);
}

void Undelete(int id, CPageAppMgrD& pm) {
    pm.Undelete(id);
}

// Goes in document order and descends one level, into catalog elements only. The catalog pointer
// is written only when the match is a child, so the caller must set it to null first to tell the
// cases apart. Ids are compared as text: the key "7" does not match "07".
const TiXmlElement* FindElementById(const TiXmlElement* first, const TiXmlElement** catalog, const std::string& key) {
    for (const TiXmlElement* e = first; e; e = e->NextSiblingElement()) {
        if (GetXmlAttribute(e, "id") == key) return e;
        if (e->ValueStr() != "catalog") continue;
        for (const TiXmlElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (GetXmlAttribute(child, "id") != key) continue;
            if (catalog) *catalog = e;
            return child;
        }
    }
    return nullptr;
}

bool LoadPluginDataFile(const std::string& path, TiXmlDocument* document) {
    // UTF-8 whatever the declaration says: the senders write UTF-8.
    if (HFile::IsFileExist(path) && XmlLimits::LoadDocument(*document, path, true) && document->RootElement())
        return true;
    // A missing file, a failed load and a document without a root all end in this one warning.
    Log::Write(Log::kWarning, kPluginItemsSource, __LINE__, "LoadPluginDataFile, the plug-in data file [%s] cannot be read",
               path.c_str());
    return false;
}

// An itemtab of "3" gives 3 and a missing one gives 1, but text that does not start with a number
// gives 0, as strtol does.
int PluginDataTab(const TiXmlElement* root) {
    if (!root || root->ValueStr() != "config" || !root->Attribute("itemtab")) return 1;
    return static_cast<int>(strtol(root->Attribute("itemtab"), nullptr, 10));
}

// The interface text must match exactly, case included. The three operations are virtual and the
// base versions only return true, so the real work and the result depend on the manager passed in.
bool ApplyPluginData(const TiXmlElement* root, CPageMgrBaseD& pm) {
    if (!root) return false;
    const std::string action = GetXmlAttribute(root, "interface");
    if (action == "add") return pm.MergeNewItems(root);
    if (action == "mod") return pm.UpdateItems(root);
    if (action == "del") return pm.RemoveItems(root);
    return false;
}
