// The catalogue refresh of the plug-in status store: the seed document of
// the upgrade service names file lists (the tab table, the manager's icons,
// the versions and addresses of plug-ins) and plug-in lists, which are
// merged with the local list. Everything comes over HTTPS with the
// certificate checked; every document is bounded before it is parsed, and
// every file fetched is checked like a package before it is used.
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/PlatFile.h"
#include "platform/MD5.h"
#include "platform/SignedFile.h"
#include "platform/WindowMessage.h"
#include "platform/ZipFile.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kRefreshSource = "src/dao/PluginStatusDao.cpp";
// The pause between two looks at a service download, so a finished file is noticed up to about
// half a second late.
constexpr int kServicePollMs = 500;
// Relative to the program folder. DownloadPluginManagerIcon deletes this folder whole before it
// fills it, so nothing else may be kept in it.
const char* const kIconFolder = "skins/default/cloudbackup/pluginmgr/downloadicon/";

}  // namespace

// --- upgrade.xml and the start of a refresh --------------------------------

void CPluginStatusDao::ReadUpgradeFile() {
    // The path is the store's from its construction.
    const std::string path = m_strUpgradeFilePath;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    // The version is cleared before anything can fail, the seed address is not: a return before
    // the last line leaves the address of an earlier read in place, while a file that could not be
    // loaded leaves the version empty.
    m_strLocalSoftwareVersion.clear();
    TiXmlDocument doc;
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "Upgrade: '%s' isn't exists.", path.c_str());
        return;
    }
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "Upgrade: cannot load '%s'.", path.c_str());
        return;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "Upgrade: cannot find root in '%s'.", path.c_str());
        return;
    }
    if (const TiXmlElement* software = root->FirstChildElement("software"))
        if (const char* version = software->Attribute("version")) m_strLocalSoftwareVersion = version;
    const TiXmlElement* seed = root->FirstChildElement("seed_url");
    if (!seed) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "Upgrade: cannot find element 'seed_url' in '%s'.",
                   path.c_str());
        return;
    }
    // An element without a value empties the address, and GetPluginData then ends with false
    // before it downloads anything.
    const char* value = seed->Attribute("value");
    m_strSeedUrl = value ? value : "";
}

// Test and claim are one atomic step, so of two callers at the same moment just one gets true.
// Whoever gets true must set m_bRefreshing back to false when the work ends.
bool CPluginStatusDao::BeginRefresh() {
    bool idle = false;
    return m_bRefreshing.compare_exchange_strong(idle, true);
}

bool CPluginStatusDao::StartRefresh() {
    std::lock_guard<std::mutex> g(m_threadLock);
    // BeginRefresh has to be the last of the three tests, because it claims the flag. Placed
    // earlier, a refusal by one of the others would leave the flag set with no thread to clear it,
    // and no refresh could start again.
    if (IsStopping() || m_refreshThread.IsRunning() || !BeginRefresh()) return false;
    // The handle is read once, so the visibility test and the message concern the same window even
    // if the member changes meanwhile.
    const plat::WindowHandle window = m_hPluginManagerWnd;
    if (window && plat::IsWindowVisible(window)) plat::PostMessage(window, kMsgRefreshState, 1, 0);
    // When no thread starts, both earlier effects are taken back: the claimed flag, and the
    // running notice in the window by a second message with 0.
    if (!m_refreshThread.Start([this] { RefreshThread(); })) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "CreateThread failed! GetLastError:[%d]", errno);
        m_bRefreshing = false;
        if (window && plat::IsWindowVisible(window)) plat::PostMessage(window, kMsgRefreshState, 0, 0);
        return false;
    }
    return true;
}

void CPluginStatusDao::RefreshThread() {
    if (!GetPluginData())
        Log::Write(Log::kInfo, kRefreshSource, __LINE__, "CPluginStatusDao: start from support is fail!");
    // The flag must drop before the waiters are woken, since one that looked first would find the
    // refresh still running and go back to waiting.
    m_bRefreshing = false;
    // A restore that waits for the refresh looks again at once.
    m_stopWait.notify_all();
    // Reading and clearing happen in one step, so a mark set by another thread leads to one redraw
    // and is not wiped out between a test and a reset.
    if (m_bNewVisibleItem.exchange(false)) PostDesktopRedrawNew();
    const plat::WindowHandle window = m_hPluginManagerWnd;
    if (window && plat::IsWindowVisible(window)) plat::PostMessage(window, kMsgRefreshState, 0, 0);
}

void CPluginStatusDao::RefreshAfterLogin() {
    // The file must be read before the thread starts, because the thread copies the seed address
    // at the beginning of its run. The request below goes out even when StartRefresh declines, for
    // instance because a refresh is running already.
    ReadUpgradeFile();
    StartRefresh();
    // The message number and the main window's handle travel as decimal text in the query. The
    // reply is received but not looked at.
    const std::string request = "GET /refreshcgi24h.cgi?mesge=" + std::to_string(WM_VELL_PLUGIN_REFRESH) +
                                "&hwnd=" + std::to_string(m_hMainWnd.load()) + "&wparam=&lparam= HTTP/1.0\r\n\r\n";
    SocketHandle socket = kInvalidSocket;
    std::string body;
    if (!m_global.SendRequestToHS(socket, request)) return;
    m_global.RecvFromHS(socket, body);
}

// --- the refresh ----------------------------------------------------------

bool CPluginStatusDao::IsHiddenTab(const std::string& tabId) const {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (const std::string& hidden : m_vecHiddenTabIds)
        if (hidden == tabId) return true;
    return false;
}

// The result is 0 for success and 3 for any failure, and on failure the text is empty. An answer
// without content counts as a failure, so callers never parse an empty document.
int CPluginStatusDao::DownloadText(const std::string& url, std::string& text) {
    text.clear();
    // The catalogue decides what is installed and deleted: it comes only
    // over HTTPS with the certificate checked.
    if (!IsHttpsAddress(url)) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "CPluginStatusDao: address refused, not https: [%s]",
                   url.c_str());
        return 3;
    }
    char* buffer = nullptr;
    int length = 0;
    const bool ok =
        DownloadUtils::UrlDirectDownloadEx(url, &buffer, &length, DownloadUtils::kCloudDownloadMode, &m_bStop);
    // The text is taken by length, not up to a zero byte. The buffer is released below whether or
    // not the download succeeded, since the engine may hand one out in both cases.
    if (ok && buffer && length > 0) text.assign(buffer, static_cast<size_t>(length));
    if (buffer) DownloadUtils::DeleteBuff(&buffer);
    if (!ok || text.empty()) {
        Log::Write(Log::kWarning, kRefreshSource, __LINE__, "CPluginStatusDao: download failed: [%s]", url.c_str());
        return 3;
    }
    return 0;
}

bool CPluginStatusDao::ParseServiceDocument(TiXmlDocument& doc, const std::string& text, const std::string& url) {
    if (XmlLimits::ParseDocument(doc, text, true, url)) return true;
    Log::Write(Log::kError, kRefreshSource, __LINE__, "CPluginStatusDao parse file fail!!! at function GetPluginData");
    return false;
}

bool CPluginStatusDao::GetPluginData() {
    // Held for the whole run: a second caller waits here until the first has finished, instead of
    // clearing the catalogue under it.
    std::lock_guard<std::mutex> running(m_refreshRunLock);
    // 1.
    ClearCatalogue();
    LoadHiddenTabs();
    std::string seed;
    {
        // What the last run collected is dropped, and the seed address is copied, so the list lock
        // is free during the downloads and the window can go on reading.
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        m_setHiddenTabPluginsToUnload.clear();
        m_vecNewItems.clear();
        m_strServerSoftwareVersion.clear();
        seed = m_strSeedUrl;
    }
    const std::string language = m_global.GetLanguage();
    // 2.
    if (seed.empty()) {
        Log::Write(Log::kWarning, kRefreshSource, __LINE__, "CPluginStatusDao: The upgrade.xml error!");
        return false;
    }
    // 3.
    std::vector<std::string> fileLists, pluginLists;
    std::string text;
    TiXmlDocument seedDoc;
    // When the seed document cannot be had, both lists stay empty and the later steps run with
    // nothing to merge; the call still ends with true.
    if (DownloadText(seed, text) == 0 && ParseServiceDocument(seedDoc, text, seed) && seedDoc.RootElement()) {
        const TiXmlElement* software = seedDoc.RootElement()->FirstChildElement("software");
        // The loop stops at the first entry whose language equals the current one exactly. If none
        // does, the pointer ends as null and no list is taken from the document.
        for (; software; software = software->NextSiblingElement("software")) {
            const char* lang = software->Attribute("language");
            if (lang && language == lang) break;
        }
        if (software) {
            const char* version = software->Attribute("version");
            {
                std::lock_guard<std::recursive_mutex> g(m_listLock);
                m_strServerSoftwareVersion = version ? version : "";
            }
            for (const TiXmlElement* plugins = software->FirstChildElement("plugins"); plugins;
                 plugins = plugins->NextSiblingElement("plugins")) {
                for (const TiXmlElement* plugin = plugins->FirstChildElement("plugin"); plugin;
                     plugin = plugin->NextSiblingElement("plugin")) {
                    // The mere presence of a download attribute makes this a file list, whatever
                    // its value: download="false" does so too. An entry without an address is
                    // passed over.
                    const char* url = plugin->Attribute("url");
                    if (!url) continue;
                    (plugin->Attribute("download") ? fileLists : pluginLists).push_back(url);
                }
            }
            ProcessFileLists(fileLists);
        }
    }
    // 4.
    if (m_bFirstRefresh) {
        m_pluginManagerFiles.Init(m_strExeDir);
        LoadCommonItemIds();
    }
    // 5.
    for (const std::string& url : pluginLists) {
        if (IsStopping()) break;
        TiXmlDocument doc;
        // A list that cannot be fetched or parsed is skipped, and the remaining ones are still
        // merged.
        if (DownloadText(url, text) != 0 || !ParseServiceDocument(doc, text, url)) continue;
        const TiXmlElement* root = doc.RootElement();
        if (!root) continue;
        bool noKnownIds = false;
        {
            std::lock_guard<std::recursive_mutex> g(m_listLock);
            // With no known ids at all, every plug-in would count as new. The flag lets
            // AddToCatalogue keep the catalogue's order in that case rather than move them all to
            // the front.
            noKnownIds = m_setKnownIds.empty();
        }
        for (const TiXmlElement* package = root->FirstChildElement(); package;
             package = package->NextSiblingElement())
            MergePackage(package, noKnownIds);
        // Saving after each list means that a stop during a later download does not lose what this
        // list changed.
        SaveFile();
    }
    {
        // With a display list of a, b and new items x, y the result is x, y, a, b.
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        // 6. The new ones lead, in their own order.
        m_vecDisplayList.insert(m_vecDisplayList.begin(), m_vecNewItems.begin(), m_vecNewItems.end());
        m_vecNewItems.clear();
        // 7.
        if (!m_mapCatalogueLibraries.empty()) {
            // The table is replaced as a whole, and only if this run brought at least one library.
            // After a failed refresh the children known before stay, and adding or removing a
            // library still finds them.
            m_mapLocalLibraries = m_mapCatalogueLibraries;
            m_mapCatalogueLibraries.clear();
        }
    }
    // 8.
    SaveKnownIds();
    // 9.
    m_bFirstRefresh = false;
    return true;
}

void CPluginStatusDao::ProcessFileLists(const std::vector<std::string>& urls) {
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        // The versions are rebuilt from nothing, so an id that the lists no longer name does not
        // keep an old version.
        m_mapVersions.clear();
    }
    for (const std::string& url : urls) {
        // A stop leaves the method at once, so DecideBuiltInDownloads is not run on lists that
        // were read only in part.
        if (IsStopping()) return;
        std::string text;
        TiXmlDocument doc;
        if (DownloadText(url, text) != 0 || !ParseServiceDocument(doc, text, url) || !doc.RootElement()) continue;
        for (const TiXmlElement* element = doc.RootElement()->FirstChildElement(); element;
             element = element->NextSiblingElement()) {
            CatalogueFileEntry entry;
            if (!CatalogueFileEntry::FromElement(element, entry)) continue;
            if (entry.name == "itemtable.xml") {
                // The order of the conditions matters: the download runs only for an outdated
                // table, and the merge only after a new table was installed, because it works from
                // the backup which that installation leaves.
                if (IsItemTableOutdated(entry.version) && DownloadItemTable(entry)) MergeItemTableBackup();
            } else if (entry.name == "pluginmanagericon") {
                if (IsIconSetOutdated(entry.version)) DownloadPluginManagerIcon(entry);
            } else {
                // Other files are not fetched here; their version is noted under their id. If two
                // entries share an id, the later one wins.
                std::lock_guard<std::recursive_mutex> g(m_listLock);
                m_mapVersions[entry.id] = entry.version;
            }
            // This test goes by id and runs for every entry, also for those handled by name above.
            // The whole entry is kept, because the decision falls only after the last list is
            // read.
            for (int which = 0; which < kBuiltInCount; ++which) {
                if (entry.id != BuiltInId(static_cast<BuiltIn>(which))) continue;
                std::lock_guard<std::recursive_mutex> g(m_listLock);
                m_builtIns[which].entry = entry;
            }
        }
    }
    DecideBuiltInDownloads();
}

void CPluginStatusDao::MergePackage(const TiXmlElement* package, bool noKnownIds) {
    const char* isLibrary = package->Attribute("islibrary");
    // A package comes in two shapes. A library is itself the plug-in, and its child elements are
    // the parts it loads. Any other package is a wrapper, and each child element is a plug-in of
    // its own.
    if (isLibrary && std::string(isLibrary) == "true") {
        const PluginInfo info = PluginInfo::FromElement(package);
        if (info.id.empty()) return;
        AddToCatalogue(info, noKnownIds);
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        // The brackets create the entry even for a library without children, so GetPluginData sees
        // the table as filled. A second element with the same id adds to the same children. The
        // reference stays valid because the lock is held to the end.
        std::vector<LibraryPluginEntry>& children = m_mapCatalogueLibraries[info.id];
        for (const TiXmlElement* child = package->FirstChildElement(); child; child = child->NextSiblingElement()) {
            LibraryPluginEntry entry = LibraryPluginEntry::FromElement(child);
            if (!entry.id.empty()) children.push_back(entry);
        }
        return;
    }
    const PluginInfo packageInfo = PluginInfo::FromElement(package);
    for (const TiXmlElement* child = package->FirstChildElement(); child; child = child->NextSiblingElement()) {
        PluginInfo info = PluginInfo::FromElement(child);
        // The plug-ins of one package share its file, so they take its address and check values
        // over their own. The common md5 is also the key by which the task code finds the plug-ins
        // that belong together.
        info.md5 = packageInfo.md5;
        info.url = packageInfo.url;
        info.length = packageInfo.length;
        info.signature = packageInfo.signature;
        // 1. The catalogue withdraws it: the local entry goes.
        if (info.isDelete) {
            // This comes before the test for an empty id and before the catalogue is touched, so a
            // withdrawn plug-in appears neither in the catalogue nor in the display list.
            std::lock_guard<std::recursive_mutex> g(m_listLock);
            auto local = m_mapLocal.find(info.id);
            if (local != m_mapLocal.end()) {
                // A reader may still hold the object: it lives as long as the store.
                m_vecRetiredLocal.push_back(local->second);
                m_mapLocal.erase(local);
            }
            continue;
        }
        // 2.
        if (info.id.empty()) continue;
        // 3.
        AutoAddCommonItem(info);
        // 4.
        AddToCatalogue(info, noKnownIds);
    }
}

void CPluginStatusDao::AddToCatalogue(PluginInfo info, bool noKnownIds) {
    const bool hiddenTab = IsHiddenTab(info.itemtabid);
    // 1.
    if (PluginItem* local = LocalItem(info.id))
        MergeLocalState(info, local->GetInfo());
    else if (!hiddenTab)
        MarkNewVisibleItem();
    // 2.
    bool known = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        known = m_setKnownIds.count(info.id) > 0;
    }
    // New means all of these: the tab is visible, the id was not known before, and the plug-in is
    // not added.
    if (!hiddenTab && !known && info.status == "noadd") info.isNew = true;
    // 3.
    PluginItem* item = MakeCatalogueItem(info);
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_mapCatalogue[info.id] = item;
    if (info.isNew && !noKnownIds)
        m_vecNewItems.push_back(item);
    else
        m_vecDisplayList.push_back(item);
}

// The local record is taken by value, because its status may be changed below for this merge
// alone; the stored local item is not altered here.
void CPluginStatusDao::MergeLocalState(PluginInfo& record, PluginInfo local) {
    // 1.
    record.hide = local.hide;
    record.needdownload = local.needdownload;
    record.path = local.path;
    record.restart = local.restart;
    // 2. An added plug-in of a tab the user hid shows as not added, and is
    // unloaded by the next upgrade completion.
    const bool hiddenTab = IsHiddenTab(local.itemtabid);
    // Ids in m_vecAutoAddIds are exempt: they keep their added status even when their tab is
    // hidden, and are not put down for unloading.
    bool autoAdd = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        for (const std::string& id : m_vecAutoAddIds)
            if (id == local.id) autoAdd = true;
        if (!autoAdd && hiddenTab && local.status == "added") {
            local.status = "noadd";
            m_setHiddenTabPluginsToUnload.insert(local.id);
        }
    }
    // 3.
    record.status = local.status;
    // 4.
    if (GlobalFun::IsNewerVersion(record.version, local.version)) {
        // Example: catalogue 2.1 against a local 2.0 that is added gives "upgreade" and a
        // download. If the local one is "noadd" it stays so, and OperatePlugin then adds it
        // instead of upgrading it, but the new package is still fetched.
        if (!hiddenTab) MarkNewVisibleItem();
        record.status = local.status == "noadd" ? "noadd" : "upgreade";
        record.needdownload = true;
    } else {
        // With no newer version the local entry rules, task state included, so a restart that is
        // still due or a task under way survives the refresh.
        record.needdownload = local.needdownload;
        record.restart = local.restart;
        record.taskState = local.taskState;
    }
}

// --- files of the upgrade service ---------------------------------------------

CPluginStatusDao::ServiceDownload CPluginStatusDao::DownloadServiceFile(const std::string& url) {
    // A refused address returns this object unchanged. The callers go on only with kSaved, so they
    // need not tell the other results apart.
    ServiceDownload download;
    if (!IsHttpsAddress(url)) {
        Log::Write(Log::kError, kRefreshSource, __LINE__, "CPluginStatusDao: address refused, not https: [%s]",
                   url.c_str());
        return download;
    }
    const std::string folder = GetDownloadDir();
    if (!HFile::IsDirExist(folder)) HFile::CreateDirs(folder);
    DownloadTaskBlock block;
    // The task is entered under the package module id. DeleteServiceTask must address it with the
    // same id, not with the one used for plug-in downloads.
    DownloadUtils::InitBlock(block, m_nPackageModuleId, 0);
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, url);
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, folder);
    block.nFlag2 = 1;
    if (!DownloadUtils::AddTask(&block)) {
        download.result = ServiceDownload::kLost;
        return download;
    }
    download.taskId = static_cast<uint64_t>(block.llTaskId);
    DownloadUtils::SetErrRetryTimes(&block, kDownloadRetries);
    DownloadUtils::StartTask(&block);
    for (;;) {
        // The stop flag is looked at before each query. The loop goes round for any engine state
        // other than 4, saved, and 5, failed.
        if (IsStopping()) {
            download.result = ServiceDownload::kStopped;
            break;
        }
        if (!DownloadUtils::QueryTask(&block)) {
            download.result = ServiceDownload::kLost;
            break;
        }
        if (block.nState == 4) {
            download.result = ServiceDownload::kSaved;
            download.file = DownloadUtils::SavedPath(block);
            // Leaves without the clean-up below: for a saved file the caller owns both the task
            // and the file, and has to remove them after use. All other ends from the loop delete
            // the task here.
            return download;
        }
        if (block.nState == 5) {
            download.result = ServiceDownload::kFailed;
            download.errorText = DownloadUtils::BlockText(block.szErrorText, sizeof block.szErrorText);
            break;
        }
        PauseUnlessStopping(kServicePollMs);
    }
    DeleteServiceTask(download, false);
    return download;
}

void CPluginStatusDao::DeleteServiceTask(const ServiceDownload& download, bool keepFile) {
    // The id stays 0 when no task was entered, and then there is nothing to delete.
    if (!download.taskId) return;
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, m_nPackageModuleId, download.taskId);
    if (keepFile)
        DownloadUtils::DeleteTaskExceptFile(&block);
    else
        DownloadUtils::DeleteTask(&block);
}

bool CPluginStatusDao::CheckServiceFile(const std::string& file, const CatalogueFileEntry& entry) {
    // CheckPackage reads only the length, the md5 and the signature, so a record with these three
    // puts a service file through the same checks as a plug-in package.
    PluginInfo expected;
    expected.length = entry.length;
    expected.md5 = entry.md5;
    expected.signature = entry.signature;
    return CheckPackage(file, expected);
}

bool CPluginStatusDao::DownloadItemTable(const CatalogueFileEntry& entry) {
    const ServiceDownload download = DownloadServiceFile(entry.url);
    if (download.result != ServiceDownload::kSaved) return false;
    bool installed = false;
    if (CheckServiceFile(download.file, entry)) {
        const std::string table = ItemTablePath();
        std::string content;
        // The size is tested before the file is read, because ReadWholeFile takes all of it into
        // memory.
        if (StrEndsWithIgnoreCase(download.file, ".zip")) {
            Log::Write(Log::kWarning, kRefreshSource, __LINE__, "CPluginStatusDao: item table refused, a zip: [%s]",
                       download.file.c_str());
        } else if (HFile::GetFileSize(download.file) <= static_cast<int64_t>(XmlLimits::kMaxBytes) &&
                   plat::ReadWholeFile(download.file, content)) {
            // The backup is taken only for a table that replaces it, so a
            // refused download leaves both as they were. KeldoHS and the
            // desktop read the table: it is replaced whole.
            const bool backedUp =
                !HFile::IsFileExist(table) || HFile::CopyFile(table, m_strExeDir + "userdata/itemtable_bak.xml");
            // Without a table there is nothing to back up and the step counts as done. If the copy
            // fails, the write is not attempted and the current table stays.
            installed = backedUp && WriteFileAtomic(table, content);
            if (!installed)
                Log::Write(Log::kError, kRefreshSource, __LINE__, "CPluginStatusDao: item table not installed: [%s]",
                           table.c_str());
        }
    }
    // The engine's task goes with its file.
    DeleteServiceTask(download, false);
    // CheckPackage may have removed the file already; the call then merely fails, and its result
    // is not used.
    unlink(download.file.c_str());
    return installed;
}

bool CPluginStatusDao::DownloadPluginManagerIcon(const CatalogueFileEntry& entry) {
    const ServiceDownload download = DownloadServiceFile(entry.url);
    if (download.result != ServiceDownload::kSaved) return false;
    bool installed = false;
    if (CheckServiceFile(download.file, entry)) {
        // Unpacked apart: the download folder holds the plug-ins' downloads.
        const std::string folder = MakeUnpackFolder();
        // The archive must hold a folder of exactly this name at its top. A link in its place is
        // refused, as it could lead the copy to files outside the package.
        const std::string unpacked = folder + "plugin_pluginmanger_icon/";
        if (UnzipPackage(download.file, folder, "DownloadPluginManagerIcon: cannot open new version file",
                         "Upgrade: unzip new version file throw error") &&
            HFile::IsDirExist(unpacked) && !HFile::IsLink(unpacked)) {
            // The old icons go only once the new ones are there to take their place.
            const std::string target = m_strExeDir + kIconFolder;
            // Deleting first keeps icons that the new set no longer has from staying among the new
            // ones.
            HFile::DeleteDir(target);
            installed = HFile::CreateDirs(target) && HFile::CopyDir(unpacked, target);
        }
        // The unpack folder goes on success and on failure alike, since UnzipPackage leaves behind
        // what it wrote before an error.
        HFileEx::DeletePath(folder);
    }
    DeleteServiceTask(download, false);
    unlink(download.file.c_str());
    return installed;
}
