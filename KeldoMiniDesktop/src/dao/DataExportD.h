// The data file builder: at every start of the desktop window it merges
// into the tabs' data files (one per tab of the item table) the items the
// installation supplies (the edition's appearance/desktconf*.xml, the
// enterprise system icons, plugins/desktop/sysconfig/) and those the
// installed plug-ins declare (PlugInConfig.xml, point
// "keldodesktop.items"), and keeps what the user added, moved or removed.
// Items in the system levels that nothing supplies any more are swept at
// the end (mark and sweep through the attribute notexist).
//
// Each pass loads the data files as the previous one saved them; every
// file is written whole and renamed. A data file that exists but cannot be
// read is kept beside it under a new name before a new one is made.
// Runs on the window thread, without locks.
#pragma once

#include <tinyxml.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/utils/ItemTable.h"
#include "utils/core/StdString.h"

// One tab's data file document. Paths and the name are system text.
struct TabDocument {
    TiXmlDocument document;
    std::string name;
    std::string icon;
    std::string dataFile;
    std::string privateFile;
    bool hidden = false;
    bool enterprise = false;
    // The data file loaded (not made empty) at the last load.
    bool loaded = false;
    // An unreadable file that could not be kept aside: never written over.
    bool keepFile = false;
};

// An item to add once the shell asks for verified icons.
struct VerifyItem {
    StdString id;
    StdString file;
    int tab = 0;
};

// One installed plug-in of userdata/pluginmanager.xml.
struct PluginVersion {
    int id = 0;
    std::string version;
    std::string itemTabId;
};

// Where FindInsertPoint puts an element among a parent's children.
struct InsertPoint {
    enum Outcome { kAfter, kAtFront, kAtEnd };
    Outcome outcome = kAtEnd;
    TiXmlElement* after = nullptr;  // with kAfter
};

class CDataExportD {
public:
    // installFolder: the installation folder.
    explicit CDataExportD(const std::string& installFolder);

    // Every pass below in its order, as the window runs them at its start:
    // the source file, the tab table, the documents, the system items and
    // a save; item 90003 moved to tab 13 unless the source is "carrier",
    // and a save; the three exports; the vanished items.
    void BuildDataFiles(const DesktopTabTable& itemTable);

    // --- the passes, in the order the window runs them at start ---
    void LoadVellSourceFile();
    // The tab table from the item table; tab 1 is added when it has none.
    void BuildTabTable(const DesktopTabTable& itemTable);
    // False when a document is left without a root (later tabs not loaded).
    bool LoadTabDocuments();
    void MarkSystemItems();
    void SaveFile();
    // Item 90003 of the tab moved to the end of tab 13.
    void MoveItemToTab(int tab);
    bool ExportConfig();
    bool ExportPlugins();
    bool ExportSysconfig();
    void RemoveVanishedItems();

    // --- results ---
    const std::map<int, TabDocument>& GetTabTable() const { return m_mapTabs; }
    std::vector<VerifyItem> GetVerifyItems() const { return m_vecVerifyItems; }
    const std::string& GetSource() const { return m_strSource; }

    // --- rules shared with the rest of the desktop ---
    // A tab's record of the item table (texts as system text).
    static void FillTabDocument(const DesktopTab& tab, TabDocument* document);
    // The fixed level of a known item for its current level; false when
    // the id has none.
    static bool SystemLevelOf(int id, double currentLevel, double* level);
    // In one of the ranges of items the installation supplies.
    static bool IsSystemLevel(double level);
    // a is newer than b: compared trimmed, lower-cased and by code units,
    // a release newer than its own beta.
    static bool IsNewerVersion(const StdString& a, const StdString& b);
    // Where an element of the level goes among the parent's children that
    // have a level: after the last of equal level, else after the last of
    // the greatest level below it; at the front when every level is above
    // it, at the end when none has a level.
    static InsertPoint FindInsertPoint(TiXmlElement* parent, double level);

    // How a data file was read by LoadDataFile.
    enum class FileLoad { kLoaded, kMissing, kKeptAside, kStays };
    // A data file into the document (its encoding as declared, within the
    // bounds of XML). One that exists but cannot be read is renamed aside
    // (logged with both names, caller naming the operation), or, when it
    // cannot be renamed, stays (kStays) and must not be written over.
    static FileLoad LoadDataFile(TiXmlDocument* document, const std::string& path, const char* logSource,
                                 const char* caller);
    // The document printed whole, then written beside the file and renamed
    // over it; false with the reason in *error.
    static bool WriteDataFile(const std::string& path, const TiXmlDocument& document, std::string* error);

private:
    // Attribute readers: an absent attribute gives -1 (numbers) or empty.
    int GetIntAttribute(const TiXmlElement* element, const char* name) const;
    double GetDoubleAttribute(const TiXmlElement* element, const char* name) const;
    // Converted from UTF-8 to GBK while the plug-ins' files are read.
    std::string GetTextAttribute(const TiXmlElement* element, const char* name) const;

    // --- building elements ---
    // The source names its item's id; else (logged) it is skipped.
    bool HasItemId(const TiXmlElement* source, const char* caller) const;
    void ExportCatalog(const TiXmlElement* source, bool recheck, bool configPass);
    void ExportShortcut(const TiXmlElement* source, const TiXmlElement* sourceParent);
    void FillCatalog(const TiXmlElement* source, TiXmlElement* target) const;
    void CopyText(const TiXmlElement* source, TiXmlElement* target, const char* name) const;
    // edit, remove, changeposition, drag, disable and isnew, in that order.
    void CopyFlags(const TiXmlElement* source, TiXmlElement* target) const;
    void FillCommonItem(const TiXmlElement* source, const std::string& parentIdText, TiXmlElement* target) const;
    // The copied texts: in the plug-in pass, paths held to the installation.
    std::string CopiedIcon(const TiXmlElement* source) const;
    std::string CopiedLink(const TiXmlElement* source) const;
    TiXmlElement* FindItem(int id, int tab, int parentId);
    TiXmlElement* FindItemInCatalogs(int id, int tab);
    void InsertItem(const TiXmlElement* source, const TiXmlElement& newElement);
    TiXmlElement* RootOf(int tab);

    // --- tests of source elements ---
    bool IsHiddenPluginItem(const TiXmlElement* element) const;
    bool IsProductDeleted(const TiXmlElement* element) const;
    bool IsToolStoreItemCurrent(const TiXmlElement* element) const;
    bool IsToolStoreEntry(const TiXmlElement* element) const;
    void AddVerifyItem(const TiXmlElement* element, const std::string& file);
    // The element's tab: itemtab, 1 when absent.
    int TabOf(const TiXmlElement* element) const;

    // --- files ---
    void LoadProductDeletedItems();
    void LoadPluginVersions();
    // The configuration files of the edition, in their order.
    std::vector<std::string> ConfigFiles() const;
    // Every PlugInConfig.xml under the folder (no link to a folder
    // followed), in listing order.
    void FindPluginConfigs(const std::string& folder, std::vector<std::string>& found) const;
    // A plug-in's configuration, read within the bounds of outside input;
    // false (logged when refused) when it cannot be read.
    bool LoadPluginConfig(const std::string& path, TiXmlDocument* document) const;
    void SaveTab(TabDocument& tab) const;

    std::string m_strRoot;  // "/"-separated, with its trailing "/"
    std::map<int, TabDocument> m_mapTabs;
    bool m_bRawAttributes = true;
    std::set<int> m_setProductDeleted;
    std::string m_strSource;
    std::vector<VerifyItem> m_vecVerifyItems;
    std::map<int, PluginVersion> m_mapPluginVersions;
    // The configuration file being read (for log lines).
    std::string m_strSourceFile;
};
