// The items plug-ins put on the desktop: those an installed plug-in
// declares in its configuration (plugins/<name>/PlugInConfig.xml,
// extension point "keldodesktop.items"), single items brought back from a
// configuration file, and the plug-in data files a running plug-in sends
// (copy-data 13000: root config with interface "add", "mod" or "del" and
// itemtab, items by their text keys at any depth).
//
// Configurations and data files are outside input: a plug-in name must be
// one folder name, a configuration must lie under the plug-ins folder
// (links followed), files are read within the bounds of XML (size and
// nesting), and every item read from them has its paths held to the
// installation before it gets its pictures.
#pragma once

#include <string>

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"

class CPageAppMgrD;
class TiXmlDocument;
class TiXmlElement;

// The configuration's "keldodesktop.items" element, read into document;
// null (logged) for a name that is no folder name or a configuration that
// leads out of the plug-ins folder, null when it is missing, does not load
// or has no such element.
const TiXmlElement* LoadPluginConfig(const std::string& pluginName, const std::string& root, TiXmlDocument* document);

// Adds the plug-in's declared catalogs and shortcuts; false when its
// configuration gives none.
bool LoadPluginItems(const std::string& pluginName, CPageAppMgrD& pm, const std::string& root);
// Takes the plug-in's declared items away again (remembered as removed).
void RemovePluginItems(const std::string& pluginName, CPageAppMgrD& pm);

// Brings one item (back) from a configuration file: relative to the
// plug-ins folder, or, with pathIsFull, a path in the installation.
bool RestoreItemFromFile(const std::string& file, CPageAppMgrD& pm, const std::string& key, const std::string& root,
                         bool pathIsFull);
// Removes the item of the id (decimal text), and its catalog when nothing
// else is left in it; both are remembered as removed.
void RemoveItemByIdText(const std::string& idText, CPageAppMgrD& pm);

// Shortcuts of the elements from element on, up to the first catalog
// element, into the list: by level, or appended; an id the list holds
// already is skipped. parentId: the catalog they go into (-1: the top
// list, the element's own parentid kept). False only when an item cannot
// be made.
bool AddShortcuts(const std::string& root, ItemList& list, const TiXmlElement* element, int parentId = -1);
// The entry of the id taken out of the list, remembered and deleted; the
// pages follow in every case.
void RemoveAndRemember(CPageAppMgrD& pm, int id, ItemList& list);
void AddToRemovedIds(int id, CPageAppMgrD& pm);
void Undelete(int id, CPageAppMgrD& pm);
// Among first and its following siblings the first whose id is the key,
// also among the children of catalog elements (which catalog then gets).
const TiXmlElement* FindElementById(const TiXmlElement* first, const TiXmlElement** catalog, const std::string& key);

// A plug-in data file read as UTF-8 whatever it declares (a byte-order
// mark skipped), within the bounds; false when it cannot be read.
bool LoadPluginDataFile(const std::string& path, TiXmlDocument* document);
// The tab of the file (itemtab; 1 when absent or the root is no config).
int PluginDataTab(const TiXmlElement* root);
// The file's items applied to the tab by its interface ("add": merged,
// "mod": updated, "del": removed; anything else: nothing). False when
// nothing was applied.
bool ApplyPluginData(const TiXmlElement* root, CPageMgrBaseD& pm);
