/*
 * Merges the catalogs and shortcuts declared by the configuration, the plug-ins and the sysconfig
 * files of an installation into one XML document per desktop tab. BuildDataFiles runs it as mark
 * and sweep: system entries get the attribute notexist, the export passes clear it on the
 * shortcuts they meet again, and the last pass removes what is still marked. The passes share
 * m_mapTabs, but each reloads it from disk, so a pass hands on only what it has saved. While
 * m_bRawAttributes is false, texts are converted to GBK and paths are held inside the
 * installation.
 */
#include "KeldoMiniDesktop/src/dao/DataExportD.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "KeldoMiniDesktop/src/dao/ConfinePluginPaths.h"
#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/AtomicFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/InitPluginManager.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/VellSource.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kDataExportSource = "src/dao/DataExportD";
const char* const kItemsPoint = "keldodesktop.items";
const char* const kEpToolStorePlugin = "com.tavrel.keldo.eptoolstore";
constexpr int kToolStoreFirst = 100001;
constexpr int kToolStoreLast = 200001;
constexpr int kEpToolStoreCatalog = 90003;
constexpr int kEpToolStoreItem = 90004;
constexpr int kPluginsTab = 13;
constexpr int kProductTab = 1;

// Ties an id to the level it must have, whatever the stored file says; SystemLevelOf looks it up.
struct FixedLevel {
    int id;
    double level;
};
const FixedLevel kFixedLevels[] = {
    {1, 1001},         {3, 1002},         {11, 1003},        {10001, 1004},     {10002, 1005},
    {20000, 1006},     {2, 2001},         {900008, 2001},    {90003, 2002},     {90004, 2002.1},
    {900005, 2003},    {900000, 2003.01}, {900001, 2004},    {900002, 2004.01}, {900003, 2004.02},
    {900004, 2004.03}, {900007, 2005},    {90001, 2006},     {90005, 2007},     {4, 3001},
};
constexpr double kToolStoreLevel = 3001;

// A null element, a missing attribute and an empty one all give empty text; code that must tell
// missing from empty asks Attribute itself.
std::string RawText(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : std::string();
}

// CopyText writes level="" when a source has no level, so an empty level has to count as none.
bool HasLevel(const TiXmlElement* element) {
    return !RawText(element, "level").empty();
}

bool InToolStoreRange(int id) {
    return id >= kToolStoreFirst && id <= kToolStoreLast;
}

// Both bounds are exclusive: 3001 is inside, 3000 and 5000 are not.
bool InToolStoreLevels(double level) {
    return level > 3000 && level < 5000;
}

// One of the lists of userdata/ into the document: its root, or null with
// the line that says why.
const TiXmlElement* LoadListFile(TiXmlDocument& document, const std::string& path) {
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(document, path, false)) {
        Log::Write(Log::kError, kDataExportSource, __LINE__, "The file not exist or error![%s]", path.c_str());
        return nullptr;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) Log::Write(Log::kError, kDataExportSource, __LINE__, "The file no root node![%s]", path.c_str());
    return root;
}

// The last node of a parent may be text or a comment, so the elements are walked one by one to
// find the last of them.
TiXmlElement* LastChildElement(TiXmlNode* parent) {
    TiXmlElement* last = nullptr;
    for (TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) last = e;
    return last;
}

}  // namespace

// The other methods append names such as "userdata" straight to m_strRoot, so it has to be in the
// normalized folder form.
CDataExportD::CDataExportD(const std::string& installFolder) : m_strRoot(HFileEx::NormalizeDirPath(installFolder)) {}

// --- files ---

CDataExportD::FileLoad CDataExportD::LoadDataFile(TiXmlDocument* document, const std::string& path,
                                                 const char* logSource, const char* caller) {
    // The four results steer later saving: kMissing and kKeptAside leave the path free for a new
    // file, while kStays means the old file is still there and must not be replaced.
    document->Clear();
    // A link counts as present even when the path test denies it, so it goes through the
    // keep-aside step below instead of being treated as a free name.
    if (!HFile::IsPathExist(path) && !HFile::IsLink(path)) return FileLoad::kMissing;
    if (HFile::IsFileExist(path) && XmlLimits::LoadDocument(*document, path, false) && document->RootElement())
        return FileLoad::kLoaded;
    // A failed load may leave part of a document behind; the caller must start from an empty one.
    document->Clear();
    // What the user had is never written over: kept for a person to look at.
    std::string kept;
    if (HFileEx::KeepAside(path, &kept)) {
        Log::Write(Log::kWarning, logSource, __LINE__, "%s, the unreadable file [%s] is kept as [%s]", caller,
                   path.c_str(), kept.c_str());
        return FileLoad::kKeptAside;
    }
    Log::Write(Log::kError, logSource, __LINE__, "%s, the unreadable file [%s] stays and is not written over", caller,
               path.c_str());
    return FileLoad::kStays;
}

// Prints the whole document to text before touching the disk, so a document that cannot be printed
// leaves the old file as it was. On failure error holds the reason for the caller's log line.
bool CDataExportD::WriteDataFile(const std::string& path, const TiXmlDocument& document, std::string* error) {
    std::string text;
    if (path.empty()) {
        *error = "no file name";
        return false;
    }
    if (!Jquery::PrintDocument(&document, text)) {
        *error = "the document cannot be printed";
        return false;
    }
    // errno is read right after the failed write; any call put in between could change it.
    if (WriteFileAtomic(path, text)) return true;
    *error = strerror(errno);
    return false;
}

// The order matters. The source decides which tabs show and which configuration files are read,
// the tab table must exist before documents can load, marking must come before the exports that
// clear marks, and the sweep must come last.
void CDataExportD::BuildDataFiles(const DesktopTabTable& itemTable) {
    LoadVellSourceFile();
    BuildTabTable(itemTable);
    LoadTabDocuments();
    MarkSystemItems();
    // ExportConfig reloads the tabs from disk, so marks that were not saved here would be lost and
    // nothing would be swept.
    SaveFile();
    if (m_strSource != "carrier") {
        MoveItemToTab(1);
        MoveItemToTab(2);
        SaveFile();
    }
    // Their results are not acted on: each pass stands alone.
    ExportConfig();
    ExportPlugins();
    ExportSysconfig();
    RemoveVanishedItems();
}

void CDataExportD::LoadVellSourceFile() {
    ReadVellSource(m_strRoot, m_strSource, kDataExportSource);
}

void CDataExportD::FillTabDocument(const DesktopTab& tab, TabDocument* document) {
    document->name = SysText(tab.name);
    document->icon = SysText(tab.icon);
    document->dataFile = SysText(tab.dataFile);
    document->privateFile = SysText(tab.privateFile);
    document->enterprise = tab.enterprise;
    document->hidden = tab.hidden;
}

// The first tab with a given id wins; later duplicates, and tabs already in the map from an
// earlier call, are left as they are.
void CDataExportD::BuildTabTable(const DesktopTabTable& itemTable) {
    for (const DesktopTab& t : itemTable) {
        if (m_mapTabs.count(t.id)) continue;
        TabDocument& tab = m_mapTabs[t.id];
        FillTabDocument(t, &tab);
        // Replaces the flag FillTabDocument has just copied: a hidden tab marked enterprise shows
        // when the source is "enterprise".
        tab.hidden = t.hidden && !(m_strSource == "enterprise" && t.enterprise);
    }
    // Tab 1 must exist even if the table lacks it, because TabOf sends every element without an
    // itemtab there.
    if (m_mapTabs.count(kProductTab)) return;
    TabDocument& product = m_mapTabs[kProductTab];
    product.name = SysText(ResourceD::GetInstance()->GetString(u"desktop.default.tab.production"));
    product.dataFile = m_strRoot + "userdata/product.xml";
    product.icon = m_strRoot + "plugins/desktop/img/product";
    product.hidden = false;
}

// Throws away what is in memory and reads every tab again, so changes not yet saved are gone. A
// tab that cannot be read gets a fresh document, and loaded and keepFile record why. It stops with
// false at the first document without a root, leaving the remaining tabs unread.
bool CDataExportD::LoadTabDocuments() {
    for (auto& entry : m_mapTabs) {
        TabDocument& tab = entry.second;
        const FileLoad load = LoadDataFile(&tab.document, tab.dataFile, kDataExportSource, "LoadTabDocuments");
        tab.loaded = load == FileLoad::kLoaded;
        // Set only when the unreadable file could not be moved away; SaveTab then refuses to
        // write, so the fresh document stays in memory.
        tab.keepFile = load == FileLoad::kStays;
        if (!tab.loaded) {
            Log::Write(Log::kError, kDataExportSource, __LINE__, "The file not exist or error that create![%s]",
                       tab.dataFile.c_str());
            CPageMgrBaseD::NewDataDocument(&tab.document);
        }
        const TiXmlElement* root = tab.document.RootElement();
        if (!root) {
            Log::Write(Log::kError, kDataExportSource, __LINE__, "The file no root node![%s]", tab.dataFile.c_str());
            return false;
        }
        if (root->ValueStr() != "config")
            Log::Write(Log::kError, kDataExportSource, __LINE__, "The root value not %s![%s]", "config",
                       tab.dataFile.c_str());
    }
    return true;
}

// A failure is only logged, so one tab that cannot be written does not keep SaveFile from writing
// the others.
void CDataExportD::SaveTab(TabDocument& tab) const {
    if (tab.keepFile) {
        Log::Write(Log::kError, kDataExportSource, __LINE__,
                   "CDataExportD::SaveFile, the unreadable file [%s] is not written over", tab.dataFile.c_str());
        return;
    }
    std::string error;
    if (!WriteDataFile(tab.dataFile, tab.document, &error))
        Log::Write(Log::kError, kDataExportSource, __LINE__, "CDataExportD::SaveFile, Save file error.[%s] [%s]",
                   tab.dataFile.c_str(), error.c_str());
}

void CDataExportD::SaveFile() {
    const std::string userdata = m_strRoot + "userdata";
    // The folder may not exist on a first run, and the default product tab is stored in it.
    if (!HFile::IsDirExist(userdata)) HFile::MakeDir(userdata);
    for (auto& entry : m_mapTabs) SaveTab(entry.second);
}

// The set is cleared only after the list has loaded, so a missing or broken file leaves the
// earlier set in place. Ids of 0 or less, including the -1 for a missing id, are ignored.
void CDataExportD::LoadProductDeletedItems() {
    TiXmlDocument document;
    const TiXmlElement* root = LoadListFile(document, m_strRoot + "userdata/productdelitems.xml");
    if (!root) return;
    m_setProductDeleted.clear();
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const int id = GetIntAttribute(e, "id");
        if (id > 0) m_setProductDeleted.insert(id);
    }
}

// Unlike the list of deleted items, the map is emptied first: without a readable file no version
// is known, and IsToolStoreItemCurrent then answers false for every item. The first entry of a
// repeated id counts.
void CDataExportD::LoadPluginVersions() {
    m_mapPluginVersions.clear();
    TiXmlDocument document;
    const TiXmlElement* root =
        LoadListFile(document, HFileEx::NormalizeDirPath(m_strRoot + "userdata") + "pluginmanager.xml");
    if (!root) return;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const int id = GetIntAttribute(e, "id");
        if (id < 1 || m_mapPluginVersions.count(id)) continue;
        m_mapPluginVersions[id] = PluginVersion{id, RawText(e, "version"), RawText(e, "itemtabid")};
    }
}

// --- the passes ---

void CDataExportD::MarkSystemItems() {
    // The level is corrected before it is tested. An entry with id 3 and level 5 gets 1002 from
    // the table and is then marked, whereas an entry with an id outside the table and the
    // tool-store range keeps level 5 and is not marked.
    auto mark = [this](TiXmlElement* e) {
        // FixLevel
        double level = 0;
        if (e->Attribute("id") && SystemLevelOf(GetIntAttribute(e, "id"), GetDoubleAttribute(e, "level"), &level))
            e->SetDoubleAttribute("level", level);
        // MarkIfSystem
        if (e->Attribute("level") && IsSystemLevel(GetDoubleAttribute(e, "level"))) e->SetAttribute("notexist", 1);
    };
    for (auto& entry : m_mapTabs) {
        TiXmlElement* root = entry.second.document.RootElement();
        if (!root) continue;
        for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            mark(e);
            // Two depths are enough for this layout: entries of the tab, and the items inside its
            // catalogs.
            for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) mark(c);
        }
    }
}

// Takes the entry 90003 out of the given tab and appends it to tab 13; the parameter is the tab it
// leaves. Nothing happens if the entry or tab 13 is missing.
void CDataExportD::MoveItemToTab(int tab) {
    TiXmlElement* item = FindItem(kEpToolStoreCatalog, tab, -1);
    if (!item || !item->Parent()) return;
    TiXmlElement* pluginsRoot = RootOf(kPluginsTab);
    if (!pluginsRoot) return;
    // TinyXML inserts a copy, children included, so the original must still be removed, and only
    // after the copy is made because removal frees it.
    pluginsRoot->InsertEndChild(*item);
    item->Parent()->RemoveChild(item);
}

// Carrier and enterprise have their own file, and any other source uses desktconf.xml. Enterprise
// adds the XML files of its icon folder after the main file, so on a shared id the later file's
// values replace the earlier ones.
std::vector<std::string> CDataExportD::ConfigFiles() const {
    const std::string appearance = m_strRoot + "appearance/";
    if (m_strSource == "carrier") return {appearance + "desktconf_carrier.xml"};
    if (m_strSource != "enterprise") return {appearance + "desktconf.xml"};
    std::vector<std::string> files{appearance + "desktconf_enterprise.xml"};
    for (const std::string& path : ListFolder(appearance + "enterprise_sysicon/", u"xml"))
        if (path.back() != '/') files.push_back(path);
    return files;
}

// All or nothing: a missing file, one without a root or an unexpected element returns false before
// SaveFile, so even files already merged have no effect on disk. The deleted items and plug-in
// versions are loaded first because the tests in the loop need them.
bool CDataExportD::ExportConfig() {
    const std::vector<std::string> files = ConfigFiles();
    LoadTabDocuments();
    LoadProductDeletedItems();
    LoadPluginVersions();
    for (const std::string& file : files) {
        TiXmlDocument document;
        if (!HFile::IsFileExist(file) || !XmlLimits::LoadDocument(document, file, false)) {
            Log::Write(Log::kWarning, kDataExportSource, __LINE__, "The file not exist or error![%s]", file.c_str());
            return false;
        }
        const TiXmlElement* root = document.RootElement();
        if (!root) {
            Log::Write(Log::kError, kDataExportSource, __LINE__, "The file no root node![%s]", file.c_str());
            return false;
        }
        m_strSourceFile = file;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (IsProductDeleted(e)) continue;
            // Such an entry is only queued in m_vecVerifyItems and not merged, so this pass does
            // not clear its mark.
            if (RawText(e, "needverified") == "1") {
                AddVerifyItem(e, file);
                continue;
            }
            const std::string& name = e->ValueStr();
            if (name == "catalog") {
                ExportCatalog(e, true, true);
            } else if (name == "shortcut") {
                if (!IsToolStoreItemCurrent(e)) ExportShortcut(e, nullptr);
            } else {
                // What this pass merged is not saved: the next pass loads
                // the files as they were.
                Log::Write(Log::kWarning, kDataExportSource, __LINE__,
                           "ExportConfig, the element [%s] of the file [%s] is no catalog or shortcut, nothing saved",
                           name.c_str(), file.c_str());
                return false;
            }
        }
    }
    SaveFile();
    return true;
}

// Collects full paths depth first; the file name is matched without regard to case. A path ending
// in a slash is a folder.
void CDataExportD::FindPluginConfigs(const std::string& folder, std::vector<std::string>& found) const {
    for (const std::string& path : ListFolder(folder, StdString())) {
        if (path.back() == '/') {
            // A link to a folder may lead anywhere, or back up the tree.
            if (!HFile::IsLink(path)) FindPluginConfigs(path, found);
        } else if (StrEqualsIgnoreCase(HFile::GetFileName(path), "PlugInConfig.xml")) {
            found.push_back(path);
        }
    }
}

bool CDataExportD::LoadPluginConfig(const std::string& path, TiXmlDocument* document) const {
    // A file linked from elsewhere is read only when it lies in the folder.
    const std::string plugins = m_strRoot + "plugins";
    // The path must begin with the plug-ins folder, as those from FindPluginConfigs do, since the
    // prefix is cut off by length: "<root>plugins/a/PlugInConfig.xml" becomes
    // "a/PlugInConfig.xml".
    const std::string resolved = HFile::ResolveUnder(plugins, path.substr(plugins.size() + 1));
    if (resolved.empty()) {
        Log::Write(Log::kWarning, kDataExportSource, __LINE__,
                   "ExportPlugins, the configuration [%s] leads out of the plug-ins folder, not read", path.c_str());
        return false;
    }
    std::string reason;
    if (HFile::IsFileExist(resolved) && XmlLimits::LoadDocument(*document, resolved, false, &reason)) return true;
    if (!reason.empty())
        Log::Write(Log::kWarning, kDataExportSource, __LINE__, "ExportPlugins, the configuration [%s] is refused: %s",
                   path.c_str(), reason.c_str());
    return false;
}

// With no plug-in configuration at all it returns before changing anything. A single bad
// configuration is skipped and the others still count, unlike in ExportConfig.
bool CDataExportD::ExportPlugins() {
    std::vector<std::string> files;
    FindPluginConfigs(m_strRoot + "plugins/", files);
    if (files.empty()) return false;
    LoadTabDocuments();
    // Plug-in texts are converted and their icon and link paths checked from here on. The flag has
    // to be set back before the method ends, or ExportSysconfig would treat its own files the same
    // way.
    m_bRawAttributes = false;
    InitPluginManager* plugins = InitPluginManager::GetInstance();
    for (const std::string& file : files) {
        TiXmlDocument document;
        if (!LoadPluginConfig(file, &document)) continue;
        const TiXmlElement* root = document.RootElement();
        // The manager attribute must be present, but only the value "true" makes the plug-in
        // managed, which adds the need for an id and the tests for hidden shortcuts and hidden
        // tabs.
        if (!root || !root->Attribute("manager")) continue;
        const bool managed = RawText(root, "manager") == "true";
        if (managed && (!root->Attribute("id") || plugins->IsShortcutHidden(RawText(root, "id")))) continue;
        const TiXmlElement* extension = nullptr;
        // Takes the first extension for desktop items that has at least one child element; an
        // empty one does not end the search.
        for (const TiXmlElement* e = root->FirstChildElement("extension"); e && !extension;
             e = e->NextSiblingElement("extension"))
            if (RawText(e, "point") == kItemsPoint && e->FirstChildElement()) extension = e;
        if (!extension) continue;
        m_strSourceFile = file;
        for (const TiXmlElement* e = extension->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (managed) {
                // A managed entry without an itemtab reads as -1, matches no tab and is skipped;
                // the default of TabOf is not used here.
                auto tab = m_mapTabs.find(GetIntAttribute(e, "itemtab"));
                if (tab == m_mapTabs.end() || tab->second.hidden) continue;
            }
            if (e->ValueStr() == "shortcut")
                ExportShortcut(e, nullptr);
            else if (e->ValueStr() == "catalog")
                ExportCatalog(e, false, false);
        }
    }
    SaveFile();
    m_bRawAttributes = true;
    return true;
}

bool CDataExportD::ExportSysconfig() {
    const std::string folder = m_strRoot + "plugins/desktop/sysconfig/";
    const std::string merged = folder + "desktop_sysconfig.xml";
    // The merged file lies in the folder that is listed next and would otherwise be read as one
    // more input.
    if (HFile::IsFileExist(merged) || HFile::IsLink(merged)) HFileEx::DeletePath(merged);
    std::vector<std::string> files;
    for (const std::string& path : ListFolder(folder, u"xml"))
        if (path.back() != '/') files.push_back(path);
    if (files.empty()) return false;
    LoadTabDocuments();
    for (const std::string& file : files) {
        TiXmlDocument document;
        // An unreadable file, or one with another root, ends the reading of further files, but
        // what was merged up to then is still saved.
        if (!XmlLimits::LoadDocument(document, file, false)) break;
        const TiXmlElement* root = document.RootElement();
        if (!root || root->ValueStr() != "sysconfig") break;
        m_strSourceFile = file;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (e->ValueStr() == "shortcut") {
                if (!IsHiddenPluginItem(e)) ExportShortcut(e, nullptr);
            } else if (e->ValueStr() == "catalog") {
                ExportCatalog(e, true, false);
            } else {
                // Leaves only the loop over this file's elements; the next file is still read.
                break;
            }
        }
    }
    SaveFile();
    return true;
}

// The sweep. A marked shortcut goes, and a marked catalog goes when no live item is left in it:
// one holding a marked shortcut and a cross tile is removed, one with a single unmarked shortcut
// stays.
void CDataExportD::RemoveVanishedItems() {
    LoadTabDocuments();
    for (auto& entry : m_mapTabs) {
        // A tab whose file could not be read holds only a fresh document, so there is nothing to
        // sweep.
        if (!entry.second.loaded) continue;
        TiXmlElement* root = entry.second.document.RootElement();
        if (!root) continue;
        for (TiXmlElement* e = root->FirstChildElement(); e;) {
            // RemoveChild frees the element, so its successor has to be fetched beforehand; the
            // inner loop does the same.
            TiXmlElement* next = e->NextSiblingElement();
            bool live = false;
            for (TiXmlElement* c = e->FirstChildElement(); c;) {
                TiXmlElement* nextChild = c->NextSiblingElement();
                // The cross tile is neither removed by itself nor counted as live, or it would
                // keep an otherwise empty catalog alive.
                if (c->ValueStr() != "cross") {
                    if (c->Attribute("notexist"))
                        e->RemoveChild(c);
                    else
                        live = true;
                }
                c = nextChild;
            }
            if (e->Attribute("notexist") && !live) root->RemoveChild(e);
            e = next;
        }
    }
    SaveFile();
}

// --- building elements ---

bool CDataExportD::HasItemId(const TiXmlElement* source, const char* caller) const {
    if (GetIntAttribute(source, "id") >= 0) return true;
    // It could not be found again: every run would add it once more.
    Log::Write(Log::kWarning, kDataExportSource, __LINE__, "%s, a %s of [%s] has no id, skipped", caller,
               source->Value(), m_strSourceFile.c_str());
    return false;
}

// Updates or adds a catalog, then exports its shortcuts. With configPass the children are tested
// against the product's deleted items, otherwise recheck has them tested for hidden plug-ins and
// tabs; with both false every shortcut child goes on.
void CDataExportD::ExportCatalog(const TiXmlElement* source, bool recheck, bool configPass) {
    // 1.
    const int id = GetIntAttribute(source, "id");
    if (!HasItemId(source, "ExportCatalog")) return;
    const int tab = TabOf(source);
    TiXmlElement made("catalog");
    TiXmlElement* target = &made;
    bool isNew = true;
    // 2.
    if (TiXmlElement* found = FindItem(id, tab, -1)) {
        const double level = GetDoubleAttribute(found, "level");
        // A stored level of 1002 against 1003 in the source means a move. A source without a level
        // reads as -1 and differs from any positive level as well. Tool-store entries keep their
        // place.
        if (!IsToolStoreEntry(found) && HasLevel(found) && level != GetDoubleAttribute(source, "level") && level > 0) {
            // Moved to where its new level puts it, with its items.
            made = *found;
            found->Parent()->RemoveChild(found);
        } else {
            target = found;
            isNew = false;
        }
    }
    // 3.
    FillCatalog(source, target);
    // 4.
    if (isNew) {
        // A new or moved catalog starts marked, and only a live item in it saves it from the
        // sweep. An existing one keeps whatever mark it has.
        target->SetAttribute("notexist", 1);
        // This must come before the children: ExportShortcut looks for the catalog in the tab's
        // document, and made is only a local copy.
        InsertItem(source, *target);
    }
    // 5.
    const bool epToolStore = InitPluginManager::GetInstance()->GetShortcuts().count(kEpToolStorePlugin) > 0;
    for (const TiXmlElement* child = source->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() != "shortcut") continue;
        if (configPass) {
            if (IsProductDeleted(child)) continue;
            if (GetIntAttribute(child, "id") == kEpToolStoreItem && epToolStore) continue;
        } else if (recheck && IsHiddenPluginItem(child)) {
            continue;
        }
        ExportShortcut(child, source);
    }
}

// Updates the shortcut where it lies or inserts a new one; either way it ends up without notexist
// and survives the sweep. One with delete="1" is passed over, so a marked copy of it stays marked.
void CDataExportD::ExportShortcut(const TiXmlElement* source, const TiXmlElement* sourceParent) {
    // 1.
    if (GetIntAttribute(source, "delete") == 1) return;
    // 3.
    const int id = GetIntAttribute(source, "id");
    if (!HasItemId(source, "ExportShortcut")) return;
    const int tab = TabOf(source);
    const int parentId = sourceParent ? GetIntAttribute(sourceParent, "id") : -1;
    // 2., 4.
    TiXmlElement made("commonitem");
    TiXmlElement* target = &made;
    bool isNew = true;
    if (TiXmlElement* found = FindItem(id, tab, parentId)) {
        const double level = GetDoubleAttribute(found, "level");
        // Only a source that has a level of its own can move a shortcut. The old element is
        // dropped and rebuilt from the source, not copied as a catalog is, so attributes the
        // source does not supply are lost.
        if (!IsToolStoreEntry(found) && HasLevel(source) && level != GetDoubleAttribute(source, "level") && level > 0) {
            found->Parent()->RemoveChild(found);
        } else {
            target = found;
            isNew = false;
        }
    } else if (TiXmlElement* inCatalog = FindItemInCatalogs(id, tab)) {
        target = inCatalog;
        isNew = false;
    }
    // 5.
    FillCommonItem(source, sourceParent ? GetTextAttribute(sourceParent, "id") : std::string(), target);
    // 6.
    if (isNew)
        InsertItem(source, *target);
    else
        target->RemoveAttribute("notexist");
}

// A missing source attribute is written as empty text and so replaces a value the target had.
void CDataExportD::CopyText(const TiXmlElement* source, TiXmlElement* target, const char* name) const {
    target->SetAttribute(name, GetTextAttribute(source, name));
}

// A missing attribute or the value 1 gives 1; any other value, such as "2" or empty text, gives 0.
void CDataExportD::CopyFlags(const TiXmlElement* source, TiXmlElement* target) const {
    // Allowed unless the source says 0.
    for (const char* name : {"edit", "remove", "changeposition", "drag"})
        target->SetAttribute(name, !source->Attribute(name) || GetIntAttribute(source, name) == 1 ? 1 : 0);
    CopyText(source, target, "disable");
    CopyText(source, target, "isnew");
}

void CDataExportD::FillCatalog(const TiXmlElement* source, TiXmlElement* target) const {
    for (const char* name : {"id", "title", "remark"}) CopyText(source, target, name);
    target->SetAttribute("icon", CopiedIcon(source));
    CopyText(source, target, "iconIndex");
    target->SetAttribute("shortcuttype", 2);
    CopyFlags(source, target);
    target->SetAttribute("parentid", "");
    CopyText(source, target, "key");
    CopyText(source, target, "level");
    target->SetAttribute("readonly", !source->Attribute("readonly") || GetIntAttribute(source, "readonly") == 0 ? 0 : 1);
    CopyText(source, target, "iconversion");
}

// The parentid comes from the source, then from the stored element, then from the enclosing
// catalog. It must be read before it is written back to the target.
void CDataExportD::FillCommonItem(const TiXmlElement* source, const std::string& parentIdText,
                                  TiXmlElement* target) const {
    std::string parentId = GetTextAttribute(source, "parentid");
    if (parentId.empty()) parentId = RawText(target, "parentid");
    if (parentId.empty()) parentId = parentIdText;
    CopyText(source, target, "id");
    CopyText(source, target, "title");
    target->SetAttribute("link", CopiedLink(source));
    CopyText(source, target, "remark");
    target->SetAttribute("icon", CopiedIcon(source));
    target->SetAttribute("shortcuttype", 1);
    CopyText(source, target, "iconIndex");
    CopyFlags(source, target);
    target->SetAttribute("parentid", parentId);
    for (const char* name : {"key", "level", "iconversion"}) CopyText(source, target, name);
    // What the link is (a file, a folder, a web address): without it the
    // shortcut would open nothing.
    if (source->Attribute("smallitemtype")) CopyText(source, target, "smallitemtype");
}

// The path is tested as it stands in the file, in UTF-8, while the value returned has gone through
// GetTextAttribute and may be GBK.
std::string CDataExportD::CopiedIcon(const TiXmlElement* source) const {
    const std::string icon = GetTextAttribute(source, "icon");
    if (m_bRawAttributes) return icon;
    // A plug-in's declaration: its paths stay in the installation.
    const std::string path = RawText(source, "icon");
    if (IsIconInInstallation(path, m_strRoot)) return icon;
    Log::Write(Log::kWarning, kDataExportSource, __LINE__,
               "ExportPlugins, icon [%s] of item [%s] in [%s] leads out of the installation, written empty", path.c_str(),
               RawText(source, "id").c_str(), m_strSourceFile.c_str());
    return std::string();
}

// Raw mode, an empty link or one that smallitemtype shows not to be local passes unchanged. A
// local link is replaced by its confined form, or by empty text if it leads outside.
std::string CDataExportD::CopiedLink(const TiXmlElement* source) const {
    const std::string link = GetTextAttribute(source, "link");
    const std::string path = RawText(source, "link");
    if (m_bRawAttributes || path.empty() || !IsLocalLink(GetIntAttribute(source, "smallitemtype"), Utf8ToWString(path)))
        return link;
    std::string confined;
    if (ConfineLocalLink(path, m_strRoot, &confined)) return Utf8ToGbk(confined);
    Log::Write(Log::kWarning, kDataExportSource, __LINE__,
               "ExportPlugins, link [%s] of item [%s] in [%s] leads out of the installation, written empty", path.c_str(),
               RawText(source, "id").c_str(), m_strSourceFile.c_str());
    return std::string();
}

TiXmlElement* CDataExportD::RootOf(int tab) {
    auto it = m_mapTabs.find(tab);
    return it == m_mapTabs.end() ? nullptr : it->second.document.RootElement();
}

// Searches the direct children of the tab's root, or of the entry parentId if that exists; an
// unknown parent falls back to the root. It does not look deeper, which is what FindItemInCatalogs
// is for. The pointer is valid until the tab is reloaded or the element removed.
TiXmlElement* CDataExportD::FindItem(int id, int tab, int parentId) {
    TiXmlElement* root = RootOf(tab);
    // No item has a negative id, and the root is none.
    if (!root || id < 0) return nullptr;
    TiXmlElement* scope = root;
    if (parentId != -1)
        if (TiXmlElement* parent = FindItem(parentId, tab, -1)) scope = parent;
    // The parent itself also matches, so a shortcut that shares its catalog's id yields the
    // catalog.
    if (scope != root && GetIntAttribute(scope, "id") == id) return scope;
    for (TiXmlElement* e = scope->FirstChildElement(); e; e = e->NextSiblingElement())
        if (GetIntAttribute(e, "id") == id) return e;
    return nullptr;
}

TiXmlElement* CDataExportD::FindItemInCatalogs(int id, int tab) {
    if (TiXmlElement* found = FindItem(id, tab, -1)) return found;
    TiXmlElement* root = RootOf(tab);
    if (!root) return nullptr;
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!e->FirstChildElement()) continue;
        if (TiXmlElement* found = FindItem(id, tab, GetIntAttribute(e, "id"))) return found;
    }
    return nullptr;
}

// Picks the place that keeps siblings ordered by level: after the last equal one, else after the
// highest lower one. Among 1001, 1003, 1003 and 2001, level 1003 goes after the second 1003, 1002
// goes after 1001, and 500 goes to the front. Siblings without a level are ignored, and if none
// has one the answer is the end.
InsertPoint CDataExportD::FindInsertPoint(TiXmlElement* parent, double level) {
    InsertPoint point;
    TiXmlElement* equal = nullptr;
    TiXmlElement* below = nullptr;
    double belowLevel = 0;
    bool anyLevel = false;
    for (TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!HasLevel(e)) continue;
        anyLevel = true;
        const double l = strtod(e->Attribute("level"), nullptr);
        if (l == level) {
            // Overwritten by each further match, so entries of equal level keep the order in which
            // they were inserted.
            equal = e;
        } else if (l < level && (!below || l >= belowLevel)) {
            below = e;
            belowLevel = l;
        }
    }
    if (equal || below) {
        point.outcome = InsertPoint::kAfter;
        point.after = equal ? equal : below;
    } else {
        point.outcome = anyLevel ? InsertPoint::kAtFront : InsertPoint::kAtEnd;
    }
    return point;
}

// Stores a copy of newElement; changing the caller's element afterwards has no effect on the
// document. An element for an unknown tab is logged and dropped.
void CDataExportD::InsertItem(const TiXmlElement* source, const TiXmlElement& newElement) {
    // 1.
    const int tab = TabOf(source);
    auto it = m_mapTabs.find(tab);
    if (it == m_mapTabs.end()) {
        Log::Write(Log::kWarning, kDataExportSource, __LINE__, "CDataExportD: The node type is error![%d]", tab);
        return;
    }
    TiXmlElement* root = it->second.document.RootElement();
    if (!root) {
        Log::Write(Log::kWarning, kDataExportSource, __LINE__, "CDataExportD: The Parent Point is NULL!");
        return;
    }
    // A parentid that is missing, negative or unknown on this tab puts the element at the root.
    TiXmlElement* parent = FindItem(GetIntAttribute(source, "parentid"), tab, -1);
    if (!parent) parent = root;
    // 2.-4.
    const InsertPoint point = FindInsertPoint(parent, GetDoubleAttribute(source, "level"));
    if (point.outcome == InsertPoint::kAfter) {
        parent->InsertAfterChild(point.after, newElement);
    } else if (point.outcome == InsertPoint::kAtEnd) {
        // The cross tile has to stay last, so an element meant for the end goes in front of it.
        TiXmlElement* last = LastChildElement(parent);
        if (last && last->ValueStr() == "cross")
            parent->InsertBeforeChild(last, newElement);
        else
            parent->InsertEndChild(newElement);
    } else if (TiXmlElement* first = parent->FirstChildElement()) {
        parent->InsertBeforeChild(first, newElement);
    } else {
        parent->InsertEndChild(newElement);
    }
}

// --- tests of source elements ---

int CDataExportD::TabOf(const TiXmlElement* element) const {
    return element->Attribute("itemtab") ? GetIntAttribute(element, "itemtab") : 1;
}

// An entry of tab 1 that is not managed is never hidden. Any other is hidden if its id belongs to
// a hidden shortcut or its tab is hidden or unknown; a managed entry without itemtab reads as -1
// and so counts as hidden.
bool CDataExportD::IsHiddenPluginItem(const TiXmlElement* element) const {
    if (!element) return true;
    if (TabOf(element) == 1 && RawText(element, "manager") != "true") return false;
    if (InitPluginManager::GetInstance()->IsShortcutHidden(std::to_string(GetIntAttribute(element, "id")))) return true;
    auto tab = m_mapTabs.find(GetIntAttribute(element, "itemtab"));
    return tab == m_mapTabs.end() || tab->second.hidden;
}

bool CDataExportD::IsProductDeleted(const TiXmlElement* element) const {
    return !m_setProductDeleted.empty() && m_setProductDeleted.count(GetIntAttribute(element, "id")) > 0;
}

// True only when the installed version is newer than the iconversion of the source, in which case
// ExportConfig leaves the shortcut out. With equal versions, or no known version, it is exported.
bool CDataExportD::IsToolStoreItemCurrent(const TiXmlElement* element) const {
    const int id = GetIntAttribute(element, "id");
    if (id < 0 || !InToolStoreRange(id) || !InToolStoreLevels(GetDoubleAttribute(element, "level"))) return false;
    if (TabOf(element) != 1 || GetIntAttribute(element, "remove") != 1) return false;
    auto installed = m_mapPluginVersions.find(id);
    if (installed == m_mapPluginVersions.end() || installed->second.version.empty()) return false;
    return IsNewerVersion(Utf8ToWString(installed->second.version),
                          GbkToWString(GetTextAttribute(element, "iconversion")));
}

// Tests a stored element, and all five conditions must hold. Such an entry is updated in place
// even if the source gives another level.
bool CDataExportD::IsToolStoreEntry(const TiXmlElement* element) const {
    return element->Attribute("iconversion") && InToolStoreRange(GetIntAttribute(element, "id")) &&
           InToolStoreLevels(GetDoubleAttribute(element, "level")) && GetIntAttribute(element, "itemtabid") == 1 &&
           GetIntAttribute(element, "remove") == 1;
}

// Entries without an id or an itemtab are not queued, since neither could be filled in later.
void CDataExportD::AddVerifyItem(const TiXmlElement* element, const std::string& file) {
    if (file.empty() || !element->Attribute("id") || !element->Attribute("itemtab")) return;
    m_vecVerifyItems.push_back(VerifyItem{GbkToWString(GetTextAttribute(element, "id")), SysToWide(file),
                                          atoi(RawText(element, "itemtab").c_str())});
}

// --- rules ---

bool CDataExportD::SystemLevelOf(int id, double currentLevel, double* level) {
    for (const FixedLevel& fixed : kFixedLevels) {
        if (fixed.id != id) continue;
        *level = fixed.level;
        return true;
    }
    // A tool-store item keeps a level among the tool-store levels.
    if (!InToolStoreRange(id) || InToolStoreLevels(currentLevel)) return false;
    *level = kToolStoreLevel;
    return true;
}

// The bounds 1000, 2000, 3000 and 5000 are themselves outside, so entries with such a level, or
// with none, are not marked and survive the sweep.
bool CDataExportD::IsSystemLevel(double level) {
    return (level > 1000 && level < 2000) || (level > 2000 && level < 3000) || (level > 3000 && level < 5000);
}

// Case and outer blanks are ignored, and a release beats its own beta: "2.1" is newer than
// "2.1beta" although it is shorter, and "2.1beta" is not newer than "2.1". Equal versions give
// false.
bool CDataExportD::IsNewerVersion(const StdString& a, const StdString& b) {
    StdString x = a, y = b;
    x.Trim();
    x.ToLower();
    y.Trim();
    y.ToLower();
    if (x.Length() < y.Length()) return y.StartsWith(x + u"beta") || x > y;
    if (x.StartsWith(y + u"beta")) return false;
    return x > y;
}

// A missing attribute gives -1, which callers use as "none", but text that is not a number gives
// 0. An element with id="" therefore passes HasItemId as id 0.
int CDataExportD::GetIntAttribute(const TiXmlElement* element, const char* name) const {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? atoi(value) : -1;
}

double CDataExportD::GetDoubleAttribute(const TiXmlElement* element, const char* name) const {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? atof(value) : -1;
}

// Texts from the plug-in pass are converted from UTF-8 to GBK here; in raw mode the bytes are
// copied as they are. RawText is the way round the conversion, for comparisons and path tests.
std::string CDataExportD::GetTextAttribute(const TiXmlElement* element, const char* name) const {
    const std::string text = RawText(element, name);
    return m_bRawAttributes ? text : Utf8ToGbk(text);
}
