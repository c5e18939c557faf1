/*
 * Fills the desktop's tab table from an XML file and answers lookups of a tab's data file by id.
 * Icon and data file names become full paths while loading, so later users need no installation
 * folder.
 */
#include "KeldoMiniDesktop/src/utils/ItemTable.h"

#include <tinyxml.h>

#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/StringConvert.h"

namespace {
// The installation folder and a name of the table ("\plugins\..." or
// "plugins/...") as one path.
StdString UnderFolder(const std::string& folder, const std::string& name) {
    return SysToWide(HFileEx::CollapseSlashes(folder + name));
}
}  // namespace

void LoadItemTable(DesktopTabTable& table, const std::string& installFolder, const StdString& edition) {
    // Cleared before the checks, so a missing or unreadable file leaves an empty table, not the
    // previous tabs.
    table.clear();
    const std::string folder = HFileEx::NormalizeDirPath(installFolder);
    std::string path = folder + "userdata/itemtable.xml";
    if (!HFile::IsFileExist(path)) path = folder + "appearance/itemtable.xml";
    if (!HFile::IsFileExist(path)) return;
    Jquery jq;
    if (!jq.LoadFile(path, true)) return;
    const bool enterpriseEdition = edition == u"enterprise";
    for (TiXmlElement* el : jq.GetChildren()) {
        if (!el->Attribute("id") || !el->Attribute("iconD") || !el->Attribute("iconHd")) continue;
        DesktopTab tab;
        // atoi gives 0 for text that is no number, so of several such tabs only the first is kept.
        tab.id = atoi(el->Attribute("id"));
        bool known = false;
        for (const DesktopTab& t : table) known = known || t.id == tab.id;
        if (known) continue;
        tab.name = Jquery::GetAttrW(el, "name");
        tab.icon = UnderFolder(folder, Jquery::GetAttr(el, "iconD"));
        tab.largeIcon = UnderFolder(folder, Jquery::GetAttr(el, "iconHd"));
        // Guarded because an absent name would otherwise yield the installation folder itself as
        // the data file.
        if (el->Attribute("dataFile")) tab.dataFile = UnderFolder(folder, Jquery::GetAttr(el, "dataFile"));
        tab.privateFile = Jquery::GetAttrW(el, "privateFile");
        // A tab without bhide is hidden too.
        tab.hidden = Jquery::GetAttr(el, "bhide") != "false";
        tab.enterprise = Jquery::GetAttr(el, "isenterprise") == "1";
        if (enterpriseEdition && tab.enterprise) tab.hidden = false;
        table.push_back(tab);
    }
}

// Empty also when the tab exists but names no data file.
std::string GetItemTabDataFile(const DesktopTabTable& table, int tabId) {
    for (const DesktopTab& t : table) {
        if (t.id == tabId) return SysText(t.dataFile);
    }
    return std::string();
}
