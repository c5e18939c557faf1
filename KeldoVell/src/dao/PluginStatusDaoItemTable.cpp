// The tab table's flags that the store keeps for the user (shown tabs,
// remind marks, the choices carried over into a new table), the common
// items of the tabs that the first refresh adds, and the completion of an
// update that the upgrade programs applied: the removed plug-ins unloaded,
// the listed tabs shown, the handed-over packages installed.
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

// Log entries of these methods carry this path as their source, while the line number passed
// beside it counts lines here.
const char* const kItemTableSource = "src/dao/PluginStatusDao.cpp";

// The literal "upgreade" is the status value as the rest of the store writes and compares it, so
// its spelling must change in each place together or not at all.
bool IsAddedOrUpgrade(const std::string& status) {
    return status == "added" || status == "upgreade";
}

// Every shortcut element with an id below the element, depth first.
void CollectShortcutIds(const TiXmlElement* element, std::vector<std::string>& ids) {
    // Ids are appended in document order. A shortcut that has an id ends its branch, so nothing
    // nested inside it is looked at; one without an id is searched like an ordinary container.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* id = child->Attribute("id");
        if (child->ValueStr() == "shortcut" && id)
            ids.push_back(id);
        else
            CollectShortcutIds(child, ids);
    }
}

// The shortcut ids of a system-item file; false (logged) when it does not
// load or has no root.
bool LoadSystemItems(const std::string& path, std::vector<std::string>& ids) {
    // Ids are added to what the vector already holds, so a caller that reuses it must clear it
    // first. True means that the file has a root, and ids may still be empty.
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::sys items' xml files error!");
        return false;
    }
    if (!doc.RootElement()) {
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::there is no sysitem to be upgraded!");
        return false;
    }
    CollectShortcutIds(doc.RootElement(), ids);
    return true;
}

}  // namespace

// --- the tab table -------------------------------------------------------

void CPluginStatusDao::RewriteItemTable(const std::function<bool(TiXmlElement* root)>& change) {
    // The callback edits the loaded document in place and answers whether it is worth saving;
    // false leaves the file on disk untouched. When the table is missing, unreadable or without a
    // root, the callback does not run at all.
    const std::string path = ItemTablePath();
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true)) return;
    if (!doc.RootElement()) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "get rootelement failed");
        return;
    }
    // KeldoHS and the desktop read the table: it is replaced whole.
    if (change(doc.RootElement()) && !Jquery::SaveFile(path, &doc))
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao: Save file is error![%s]", path.c_str());
}

// The map's key is a tab id and its value says whether the tab also gets a remind mark. With {"3":
// true, "5": false} both tabs become visible, tab 3 gets remind="true", and tab 5 keeps whatever
// remind value it had.
void CPluginStatusDao::ShowTabs(const std::map<std::string, bool>& tabs) {
    RewriteItemTable([&tabs](TiXmlElement* root) {
        for (TiXmlElement* tab = root->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
            const char* id = tab->Attribute("id");
            auto it = id ? tabs.find(id) : tabs.end();
            if (it == tabs.end()) continue;
            tab->SetAttribute("bhide", "false");
            if (it->second) tab->SetAttribute("remind", "true");
        }
        return true;
    });
}

// Makes one tab visible and leaves its remind mark alone. The search ends at the first tab with
// the id; if there is none, the callback returns false and the table is not rewritten.
void CPluginStatusDao::ShowTab(const std::string& tabId) {
    RewriteItemTable([&tabId](TiXmlElement* root) {
        for (TiXmlElement* tab = root->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
            const char* id = tab->Attribute("id");
            if (!id || tabId != id) continue;
            tab->SetAttribute("bhide", "false");
            return true;
        }
        return false;
    });
}

// Sets or clears the mark on the first tab with this id. The clearing writes "false" instead of
// removing the attribute, and an unknown id leaves the file as it was.
void CPluginStatusDao::SetTabRemind(const std::string& tabId, bool on) {
    RewriteItemTable([&tabId, on](TiXmlElement* root) {
        if (!root->FirstChildElement()) {
            Log::Write(Log::kInfo, kItemTableSource, __LINE__, "get rootchild element failed");
            return false;
        }
        for (TiXmlElement* tab = root->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
            const char* id = tab->Attribute("id");
            if (!id || tabId != id) continue;
            tab->SetAttribute("remind", on ? "true" : "false");
            return true;
        }
        return false;
    });
}

// The mark stays as long as one library plug-in of the tab has the status "added". Plug-ins that
// are not libraries do not hold it.
void CPluginStatusDao::ClearTabRemindIfUnused(const std::string& tabId) {
    {
        // The inner block releases the list lock before SetTabRemind loads and saves the table, so
        // other threads do not wait for the disk.
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        for (const auto& entry : m_mapLocal) {
            const PluginInfo info = entry.second->GetInfo();
            if (info.islibrary && info.itemtabid == tabId && info.status == "added") return;
        }
    }
    SetTabRemind(tabId, false);
}

// Carries the user's choices from the backup into the table now in place. The current table
// decides which tabs exist: a tab found just in the backup is dropped, and a new tab keeps its own
// defaults. When either file is missing or cannot be loaded, both stay as they are.
void CPluginStatusDao::MergeItemTableBackup() {
    const std::string path = ItemTablePath();
    const std::string backupPath = m_strExeDir + "userdata/itemtable_bak.xml";
    if (!HFile::IsFileExist(backupPath) || !HFile::IsFileExist(path)) return;
    TiXmlDocument doc, backup;
    if (!XmlLimits::LoadDocument(doc, path, true) || !XmlLimits::LoadDocument(backup, backupPath, true)) return;
    TiXmlElement* root = doc.RootElement();
    const TiXmlElement* backupRoot = backup.RootElement();
    if (!root || !backupRoot) return;
    for (TiXmlElement* tab = root->FirstChildElement("itemtab"); tab; tab = tab->NextSiblingElement("itemtab")) {
        const char* id = tab->Attribute("id");
        if (!id) continue;
        for (const TiXmlElement* old = backupRoot->FirstChildElement(); old; old = old->NextSiblingElement()) {
            const char* oldId = old->Attribute("id");
            if (!oldId || std::string(oldId) != id) continue;
            // An attribute that the backup lacks does not overwrite the one in the table. For
            // example, an old tab with just bhide="true" passes that on and leaves remind as the
            // new table has it. The first backup entry with the id decides.
            for (const char* name : {"remind", "bhide"})
                if (const char* value = old->Attribute(name)) tab->SetAttribute(name, value);
            break;
        }
    }
    // This choice sits on the root element and not on a tab, so the loop above does not carry it.
    if (const char* checked = backupRoot->Attribute("bchecked")) root->SetAttribute("bchecked", checked);
    if (!Jquery::SaveFile(path, &doc)) {
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao: Save file is error![%s]", path.c_str());
        return;
    }
    // The backup goes last, after the merged table is saved. The return above keeps it when the
    // save fails, so that the choices are not lost and a later call can merge them.
    HFileEx::DeletePath(backupPath);
}

// An empty string stands for a missing file, one that does not load, one without a root and a root
// without a version; callers cannot tell these apart.
std::string CPluginStatusDao::GetFileVersion(const std::string& path) {
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement())
        return std::string();
    const char* version = doc.RootElement()->Attribute("version");
    return version ? std::string(version) : std::string();
}

// A missing table counts as outdated whatever version is offered. Otherwise the offered version is
// the first argument and the one on disk the second; swapping them would reverse the answer.
bool CPluginStatusDao::IsItemTableOutdated(const std::string& version) const {
    const std::string path = ItemTablePath();
    if (!HFile::IsFileExist(path)) return true;
    return GlobalFun::IsNewerVersion(version, GetFileVersion(path));
}

// Follows the same rule as the tab table, with the version read from the root of the icon list.
bool CPluginStatusDao::IsIconSetOutdated(const std::string& version) const {
    const std::string path = m_strExeDir + "skins/default/cloudbackup/pluginmgr/downloadicon/pluginmanger_icon.xml";
    if (!HFile::IsFileExist(path)) return true;
    return GlobalFun::IsNewerVersion(version, GetFileVersion(path));
}

// --- the tabs' common items --------------------------------------------------

void CPluginStatusDao::LoadCommonItemIds() {
    // The ids are gathered in a local vector while the files are read, and the list lock is taken
    // just for the final append. One bad data file costs the ids of its own tab; the loop goes on
    // with the next.
    std::vector<std::string> ids;
    for (const auto& entry : m_pluginManagerFiles.GetItemTabs()) {
        const std::string& dataFile = entry.second.m_strDataFile;
        // The table names the file; it must stay in the program folder.
        const std::string path = dataFile.empty() ? std::string() : HFile::ResolveUnder(m_strExeDir, dataFile);
        TiXmlDocument doc;
        if (path.empty() || !HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true)) {
            // The message shows the name as the table gives it, because path is empty when the
            // name was empty or did not resolve under the program folder.
            Log::Write(Log::kWarning, kItemTableSource, __LINE__, "The file not exist or error![%s]",
                       (m_strExeDir + dataFile).c_str());
            continue;
        }
        const TiXmlElement* root = doc.RootElement();
        if (!root) {
            Log::Write(Log::kError, kItemTableSource, __LINE__, "The file no root node![%s]", path.c_str());
            continue;
        }
        for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
            // Common items count directly below the root or one level down inside a catalog.
            // Deeper ones are not collected.
            if (child->ValueStr() == "commonitem") {
                if (const char* id = child->Attribute("id")) ids.push_back(id);
            } else if (child->ValueStr() == "catalog") {
                for (const TiXmlElement* item = child->FirstChildElement("commonitem"); item;
                     item = item->NextSiblingElement("commonitem"))
                    if (const char* id = item->Attribute("id")) ids.push_back(id);
            }
        }
    }
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    // The ids are appended to those already there, so a repeated call would leave duplicates.
    // AutoAddCommonItem tests just for presence, so a duplicate does not add an item twice.
    m_vecAutoAddIds.insert(m_vecAutoAddIds.end(), ids.begin(), ids.end());
}

// Takes effect during the first refresh alone, so that a common item the user deletes later is not
// brought back by the next refresh. The caller's info is changed too: it comes back visible and
// with the status "added".
void CPluginStatusDao::AutoAddCommonItem(PluginInfo& info) {
    if (!m_bFirstRefresh) return;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    bool listed = false;
    for (const std::string& id : m_vecAutoAddIds)
        if (id == info.id) listed = true;
    // An item that already has a local entry keeps it. This test also keeps the assignment below
    // from replacing a stored pointer, and it must stay under the same lock as that assignment.
    if (!listed || m_mapLocal.count(info.id)) return;
    info.hide = false;
    info.status = "added";
    m_mapLocal[info.id] = new PluginItem(info, &m_hNotifyWnd);
}

// --- the completion of an applied update -------------------------------------

void CPluginStatusDao::StartCompleteUpgrade() {
    // The lock makes the running test and the start one step, so two callers cannot both start the
    // thread. A call while the completion runs, or while the store is stopping, does nothing.
    std::lock_guard<std::mutex> g(m_threadLock);
    if (IsStopping() || m_completeUpgradeThread.IsRunning()) return;
    if (!m_completeUpgradeThread.Start([this] { CompleteUpgradePlugins(); }))
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CreateThread failed! GetLastError:[%d]", errno);
}

// A name passes if PluginFolder gives a folder for it. Refused names are logged and left out, the
// others keep their order, and the result may be empty.
std::vector<std::string> CPluginStatusDao::PlainPluginNames(const std::vector<std::string>& names) const {
    std::vector<std::string> plain;
    for (const std::string& name : names) {
        if (!PluginFolder(name).empty()) {
            plain.push_back(name);
            continue;
        }
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::plugin name refused: [%s]",
                   name.c_str());
    }
    return plain;
}

// Body of the completion thread. The refresh comes first because the later steps look up local and
// catalogue entries. Unloading removed plug-ins and showing the listed tabs happen even if no
// package was handed over; the checks for the folders come after them.
void CPluginStatusDao::CompleteUpgradePlugins() {
    // 1. A refresh of its own, shown as one; the staging folders stay.
    while (!BeginRefresh()) {
        // Another refresh may hold the turn, so this tries again after each pause. The pause
        // returning false means that the store is stopping, and the thread ends without having
        // begun a refresh.
        if (!PauseUnlessStopping(kCheckPeriodMs)) return;
    }
    // The flag is taken down for this refresh and put back after it, so the request to clear the
    // staging folders is deferred and not lost.
    const bool clearStaging = m_bClearStagingOnce.exchange(false);
    GetPluginData();
    // Ends the refresh that BeginRefresh granted. The flag must fall before the waiters are woken,
    // or they would find the refresh still running and wait again. It also comes before the
    // stopping test, so that the early return does not leave it set.
    m_bRefreshing = false;
    m_stopWait.notify_all();
    m_bClearStagingOnce = clearStaging;
    if (IsStopping()) return;
    // 2.
    UnloadRemovedPlugins();
    // 3.
    m_bNewVisibleItem = false;
    if (const plat::WindowHandle window = m_hPluginManagerWnd) plat::SendMessage(window, kMsgRefreshState, 0, 0);
    // 4.
    CheckItemtablesUpgrade();
    // 5.
    const std::string handedOver = m_strExeDir + "old_version/plugin/";
    const std::vector<std::string> versions = SubFolderNames(handedOver);
    // Exactly one version folder is accepted. With none there is nothing to install, and with two
    // or more it is not clear which one applies, so no package is touched.
    if (!HFile::IsDirExist(handedOver) || versions.size() != 1) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CPluginStatusDao::CompleteUpgradePluginss error!");
        return;
    }
    // 6.
    const std::string files = handedOver + versions.front() + "/files/";
    if (!HFile::IsDirExist(files)) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CPluginStatusDao::CompleteUpgradePluginss error!");
        return;
    }
    for (const std::string& package : SubFolderNames(files)) {
        const std::string folder = files + package + "/";
        // A link is passed over because its content would be copied from outside the handed-over
        // folder. The remaining packages are still handled.
        if (!HFile::IsDirExist(folder) || HFile::IsLink(folder)) {
            Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CPluginStatusDao::there is no any plugins:%s!",
                       folder.c_str());
            continue;
        }
        const std::vector<std::string> names = SubFolderNames(folder);
        if (names.empty()) continue;
        // The subfolder names choose the kind of package. One holding just "desktop" is a desktop
        // package; one holding "alpha" and "beta" is a library package with these two plug-in
        // names. A folder "desktop" beside others also goes the library way.
        if (names.size() == 1 && names.front() == "desktop")
            CompleteDesktopPackage(folder);
        else
            CompleteLibraryPackage(folder, names);
    }
}

// The order matters: the item file is found and the desktop told before files are copied, and the
// installed state is recorded after the copy. A failed step ends the method, so a failed copy does
// not mark items as installed.
void CPluginStatusDao::CompleteDesktopPackage(const std::string& package) {
    // 1.
    std::string item;
    // The first regular xml file names the configuration. Entries ending in a slash are folders
    // and are skipped, as are links.
    for (const std::string& path : HFile::ListDir(package + "desktop/sysconfig/", true, true, u"xml")) {
        if (path.back() == '/' || HFile::IsLink(path) || !HFile::IsFileExist(path)) continue;
        item = HFile::GetFileName(path);
        break;
    }
    if (item.empty()) {
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::system item xml file does not exist!");
        return;
    }
    // 2. The items of the old configuration leave the desktop.
    std::vector<std::string> ids;
    if (!LoadSystemItems(package + "desktop/sysconfig/" + item, ids)) return;
    for (const std::string& id : ids) {
        PluginItem* local = LocalItem(id);
        // An id without a local entry has nothing on the desktop to take away. Entries in a status
        // other than added or upgrade are skipped for the same reason.
        if (!local) continue;
        const PluginInfo info = local->GetInfo();
        if (IsAddedOrUpgrade(info.status)) NotifyDesktopItem(info, 1, info.path);
    }
    // 3.
    if (!HFile::CopyDir(package + "desktop/", m_strExeDir + "plugins/desktop/")) {
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::copy files error!");
        return;
    }
    // 4. The new configuration names the package.
    ids.clear();
    if (!LoadSystemItems(m_strExeDir + "plugins/desktop/sysconfig/" + item, ids)) return;
    std::string md5;
    for (const std::string& id : ids) {
        // The first id that the catalogue knows gives the md5, which then selects the other items
        // of the same package. Ids the catalogue lacks are passed over; if it knows none, the
        // method ends with the files copied and no item changed.
        if (PluginItem* catalogue = CatalogueItem(id)) {
            md5 = catalogue->GetInfo().md5;
            break;
        }
    }
    if (md5.empty()) return;
    // The stored path is relative to the plugins folder: an item file a.xml is recorded as
    // "desktop/sysconfig/a.xml".
    const std::string path = "desktop/sysconfig/" + item;
    const std::vector<PluginItem*> items = DisplayItemsOfPackage(md5);
    for (PluginItem* other : items) {
        other->SetInstalled(path);
        PutLocal(other->GetInfo());
    }
    // 5.
    for (PluginItem* other : items) {
        // A second loop, so that the whole package is recorded as installed before the first add
        // task starts. The info is read afresh because SetInstalled has changed the item.
        const PluginInfo info = other->GetInfo();
        if (info.islibrary) continue;
        if (IsAddedOrUpgrade(info.status)) NotifyDesktopItem(info, 1, info.path);
        DoTask(info.id, PluginTask::kAdd, false);
    }
}

void CPluginStatusDao::CompleteLibraryPackage(const std::string& package, const std::vector<std::string>& names) {
    std::string id;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        // The first folder name is enough to find the library that owns the package. If several
        // libraries list that name, the last one visited wins, as the loop does not stop at a
        // match.
        for (const auto& library : m_mapLocalLibraries)
            for (const LibraryPluginEntry& child : library.second)
                if (child.pluginname == names.front()) id = library.first;
    }
    PluginItem* item = id.empty() ? nullptr : CatalogueItem(id);
    // An unknown library ends the method before a plug-in is unloaded or a file copied.
    if (!item) return;
    const PluginInfo info = item->GetInfo();
    // Plug-ins in use are unloaded before the copy replaces their files. The names come from
    // folders on disk, so they pass PlainPluginNames first.
    if (IsAddedOrUpgrade(info.status)) UnloadLibraryPlugins(PlainPluginNames(names), info.itemtabid);
    const std::string plugins = m_strExeDir + "plugins/";
    if (!HFile::CreateDirs(plugins) || !HFile::CopyDir(package, plugins))
        Log::Write(Log::kError, kItemTableSource, __LINE__, "CPluginStatusDao::copy files error!");
    // Library items have no item file of their own, hence the empty path, where a desktop item
    // gets its sysconfig path.
    for (PluginItem* other : DisplayItemsOfPackage(info.md5)) other->SetInstalled(std::string());
    item->SetInstalled(std::string());
    DoTask(id, PluginTask::kAdd, false);
}

// Reads the list of tabs left by the update and brings up the plug-ins of these tabs that are not
// yet "added". A list that is missing, unreadable or without a root ends the method before
// anything is announced.
void CPluginStatusDao::CheckItemtablesUpgrade() {
    const std::string path = m_strExeDir + "userdata/upgradeitemtable.xml";
    // 1.
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CheckItemtablesUpgrade:the %s xml file does not exist!",
                   path.c_str());
        return;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CheckItemtablesUpgrade:load %s xml file fail!",
                   path.c_str());
        return;
    }
    if (!doc.RootElement()) {
        Log::Write(Log::kInfo, kItemTableSource, __LINE__, "CheckItemtablesUpgrade:the %s xml file is null!",
                   path.c_str());
        return;
    }
    // 2.
    for (const TiXmlElement* tab = doc.RootElement()->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
        const char* tabId = tab->Attribute("id");
        if (!tabId) continue;
        std::vector<PluginInfo> entries;
        {
            // The entries are copied under the lock and handled after it is released, since the
            // handling talks to the desktop and to KeldoHS and also changes the list through
            // UpdateAfterTask.
            std::lock_guard<std::recursive_mutex> g(m_listLock);
            for (const auto& entry : m_mapLocal) {
                const PluginInfo info = entry.second->GetInfo();
                if (info.itemtabid == tabId && info.status != "added") entries.push_back(info);
            }
        }
        for (const PluginInfo& info : entries) {
            if (info.islibrary) {
                const std::vector<std::string> names = PlainPluginNames({info.pluginname});
                if (!names.empty()) {
                    // An older copy is still loaded in the upgrade status, so it is unloaded
                    // before the new one is announced with 0. A plug-in in another status, such as
                    // "noadd", goes straight to the load.
                    if (info.status == "upgreade") UnloadLibraryPlugins(names, info.itemtabid);
                    NotifyDesktopLibraryPlugin(info.pluginname, 0, info.itemtabid);
                    RefreshHSData(info.pluginname, 0, info.online, info.type);
                    SendConfigPluginMessage(0, info.pluginname);
                }
            } else {
                // For desktop items 1 takes the item away and 0 adds it. An upgrade sends 1 and
                // then 0; the reverse order would leave the item removed.
                if (info.status == "upgreade") NotifyDesktopItem(info, 1, info.path);
                NotifyDesktopItem(info, 0, info.path);
            }
            UpdateAfterTask(info.id, false, info.md5);
        }
    }
    // 3.
    HFileEx::DeletePath(path);
}

// Works on a copy of the id set, so the lock is not held while the desktop and the plug-ins are
// told. Desktop items need one message; a library is resolved to its child plug-ins, which are
// unloaded together.
void CPluginStatusDao::UnloadRemovedPlugins() {
    std::set<std::string> ids;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        ids = m_setHiddenTabPluginsToUnload;
    }
    for (const std::string& id : ids) {
        PluginItem* local = LocalItem(id);
        // An id that has no local entry any more needs no unloading and is dropped with the rest
        // at the end.
        if (!local) continue;
        const PluginInfo info = local->GetInfo();
        if (!info.islibrary) {
            NotifyDesktopItem(info, 1, info.path);
            continue;
        }
        std::vector<LibraryPluginEntry> children;
        if (!GetLocalLibrary(id, children)) {
            // The pass ends here; the ids stay for the next one.
            Log::Write(Log::kInfo, kItemTableSource, __LINE__, "no plugins need to be unloaded!");
            return;
        }
        std::vector<std::string> names;
        for (const LibraryPluginEntry& child : children) names.push_back(child.pluginname);
        UnloadLibraryPlugins(PlainPluginNames(names), info.itemtabid);
    }
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_setHiddenTabPluginsToUnload.clear();
}
