// The shell's plug-in manager files as the server reads them at start:
// which shortcuts are shown and on which item tab they sit.
#pragma once

#include <map>
#include <string>

class TiXmlElement;

#include "utils/core/StdString.h"

struct PluginShortcutInfo {
    std::string m_strHide = "false";
    std::string m_strItemTabId;
};

struct ItemTab {
    std::string m_strId;
    std::string m_strName;
    std::string m_strUpgradeDesc;
    std::string m_strPluginDesc;
    std::string m_strIcon;
    std::string m_strLargeIcon;
    std::string m_strDataFile;
    std::string m_strPrivateFile;
    bool m_bHidden = false;
    bool m_bSelected = false;
    bool m_bRemind = false;
    bool m_bEnterprise = false;
};

class InitPluginManager {
public:
    static InitPluginManager* GetInstance();

    // Reads userdata/pluginmanager.xml, then userdata/itemtable.xml.
    void Init(const std::string& homeFolder);
    bool IsShortcutHidden(const std::string& id) const;
    bool IsShortcutTabHidden(const std::string& id) const;
    std::string GetShortcutAttr(const std::string& id, const std::string& name) const;
    // The file name of an item tab's icon: its iconD after the last "/" or
    // "\"; empty when no tab has that id.
    StdString GetIconFileName(const std::string& id) const;

    const std::map<std::string, PluginShortcutInfo>& GetShortcuts() const { return m_mapShortcut; }

    // The map's rules, which the desktop asks of the map as well.
    using ShortcutMap = std::map<std::string, PluginShortcutInfo>;
    // An entry with hide "false" and no item tab.
    static PluginShortcutInfo NewEntryDefaults();
    // The members of a library shortcut, from firstChild on: each element
    // with an id gets the library's entry unless the id has one already.
    static void AddLibraryChildren(const PluginShortcutInfo& library, ShortcutMap& map, TiXmlElement* firstChild);
    // False exactly when the id has an entry whose hide text is "false".
    static bool IsPluginHidden(const ShortcutMap& map, const std::string& id);
    const std::map<std::string, ItemTab>& GetItemTabs() const { return m_mapItemTab; }
    // An itemtab element's texts (absent ones empty) and isenterprise ("1"
    // is true); its id, name and the two flags are the reader's.
    static void ReadItemTabTexts(const TiXmlElement* element, ItemTab& tab);

private:
    void LoadPluginManagerFile(const std::string& path);
    void LoadLocalItemTabFile(const std::string& path);

    std::map<std::string, PluginShortcutInfo> m_mapShortcut;
    std::map<std::string, ItemTab> m_mapItemTab;
};
