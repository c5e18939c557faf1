// The items the user made, brought back from a backup file of the shell
// (written by SaveUserUrlItemsToDisk): web shortcuts and the catalogs that
// hold them. An item that is there already (the same title and link) is
// not added again, so restoring twice adds nothing.
#pragma once

#include <string>

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"

class CPageAppMgrD;
class TiXmlElement;

// One top-level element of the backup into the tab; true when something
// was added.
bool RestoreUserItem(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root);
// A web shortcut the user made (level 6000, target kind 3) into the list,
// in front of its first add tile; parentId: the catalog's id (-1: kept as
// read).
bool RestoreUserShortcut(const TiXmlElement* element, const std::string& root, ItemList& list, int parentId = -1);
// A catalog the user made (level 6000), found by its title or made anew.
bool RestoreUserCatalog(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root);
// A product catalog (another level), found by its id or made anew.
bool RestoreCatalog(const TiXmlElement* element, CPageAppMgrD& pm, const std::string& root);
