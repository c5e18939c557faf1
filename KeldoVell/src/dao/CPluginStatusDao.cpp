/*
 * Keeps the plugin store's state: the catalogue, the display list, the locally known plugins with
 * their library children, and the tab table, together with the start and end of the threads
 * working on them. Init loads the files and then starts the check and task threads; Release sets
 * the stop flag, ends the threads in a fixed order and saves the local list. The lists share one
 * recursive lock, m_listLock, while the items are handed out as plain pointers that outlive it.
 * For that reason catalogue items stay in a pool and are reused, and local records are updated in
 * place.
 */
#include "KeldoVell/src/dao/CPluginStatusDao.h"

#include <tinyxml.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/AtomicFile.h"
#include "platform/gui/MessageLoop.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPluginStoreSource = "src/dao/PluginStatusDao.cpp";
const char* const kUtf8Bom = "\xEF\xBB\xBF";

// A flag of the tab table: "false" is false, any other value true, absent
// false.
bool TabFlag(const TiXmlElement* element, const char* name) {
    // Just the exact text "false" counts as false, so "0", "False" and an empty value all read as
    // true.
    const char* value = element->Attribute(name);
    return value && std::string(value) != "false";
}

}  // namespace

CPluginStatusDao* CPluginStatusDao::GetInstance() {
    // Built at the first call, and by one thread even if several arrive together. GlobalFun's
    // instance is asked for first because the constructor reads the program folder from it.
    static CPluginStatusDao instance(*GlobalFun::GetInstance());
    return &instance;
}

std::recursive_mutex& CPluginStatusDao::ProcessingLock() {
    // Recursive, so a thread that already holds it can call ClearCatalogue, which takes it again.
    // ClearCatalogue takes it before m_listLock; code needing both must keep that order, or two
    // threads can block each other.
    static std::recursive_mutex lock;
    return lock;
}

// Both paths are built from m_strExeDir, and members are initialised in the order of their
// declaration, so m_strExeDir must stay declared before them.
CPluginStatusDao::CPluginStatusDao(GlobalFun& global)
    : m_global(global),
      m_strExeDir(global.GetExeDir()),
      m_strUpgradeFilePath(m_strExeDir + "appearance/upgrade.xml"),
      m_strLocalListPath(m_strExeDir + "userdata/pluginmanager.xml") {}

CPluginStatusDao::~CPluginStatusDao() {
    // A store whose Release never ran still stops its threads before its
    // lists go; one that does not end keeps them (it may still use them).
    StopStartingThreads();
    // Wakes the check and task threads, which may be blocked on a semaphore or the timer and could
    // not see the stop flag otherwise.
    m_taskSemaphore.Release();
    m_checkSemaphore.Release();
    m_checkTimer.Cancel();
    // The store's own threads look at the stop flag at every step.
    for (PluginStoreThread* thread : {&m_refreshThread, &m_completeUpgradeThread, &m_hRevertDesktopiconHandle,
                                      &m_hThreadCheckRevertStatus})
        thread->Join();
    for (BuiltInState& builtIn : m_builtIns) builtIn.thread.Join();
    bool ended = true;
    // After Release both handles are empty and are skipped. Otherwise each thread gets up to 10
    // seconds, looked at every 5 milliseconds, so the two together can hold the destructor for
    // about 20 seconds.
    for (HThread::Handle* thread : {&m_checkThreadHandle, &m_doTaskThreadHandle}) {
        if (!*thread) continue;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!HThread::HasReturned(*thread) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = ended && HThread::HasReturned(*thread);
    }
    // With a thread still running the items are leaked on purpose: deleting them would pull them
    // away under that thread.
    if (ended) ClearLists();
}

// Ownership shows here: the pool, m_mapLocal and m_vecRetiredLocal delete their items, while the
// display list, the catalogue and the in-use set merely refer to them and are emptied first. It
// needs all users of the items to be gone, since pointers handed out earlier become invalid.
void CPluginStatusDao::ClearLists() {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_vecDisplayList.clear();
    m_mapCatalogue.clear();
    m_vecNewItems.clear();
    m_setItemsInCatalogue.clear();
    for (auto& entry : m_mapItemPool)
        for (PluginItem* item : entry.second) delete item;
    m_mapItemPool.clear();
    for (auto& entry : m_mapLocal) delete entry.second;
    m_mapLocal.clear();
    for (PluginItem* item : m_vecRetiredLocal) delete item;
    m_vecRetiredLocal.clear();
}

// Reuses an object from the pool that the present catalogue does not hold yet, or makes one. If an
// id comes twice in a catalogue, the first call takes the first pooled object and the second the
// next one; after ClearCatalogue the same two are handed out again. The pool for an id thus grows
// just to the greatest number of its entries in one catalogue.
PluginItem* CPluginStatusDao::MakeCatalogueItem(const PluginInfo& info) {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    std::vector<PluginItem*>& objects = m_mapItemPool[info.id];
    for (PluginItem* item : objects) {
        // Already given out for this catalogue: SetInfo on it would overwrite another entry's
        // data.
        if (m_setItemsInCatalogue.count(item)) continue;
        item->SetInfo(info);
        m_setItemsInCatalogue.insert(item);
        return item;
    }
    PluginItem* item = new PluginItem(info, &m_hNotifyWnd);
    objects.push_back(item);
    m_setItemsInCatalogue.insert(item);
    return item;
}

// True after the full pause, false once the store is stopping, so a worker loop can use it as its
// condition. The flag is also tested before the wait begins, and a wake-up without the flag set
// goes on waiting for the rest of the time.
bool CPluginStatusDao::PauseUnlessStopping(int ms) {
    std::unique_lock<std::mutex> g(m_stopWaitLock);
    return !m_stopWait.wait_for(g, std::chrono::milliseconds(ms), [this] { return IsStopping(); });
}

// A null name means a plain join with no time limit and no log line. With a name, the wait is
// first limited so that a slow end gets logged, and then goes on without a limit; the thread has
// ended in both cases when this returns.
void CPluginStatusDao::JoinStoreThread(PluginStoreThread& thread, const char* name) {
    if (name && !thread.WaitForEnd(kThreadEndWaitMs)) {
        // Ended by the stop flag at its next look, so it leaves no lock held.
        Log::Write(Log::kWarning, kPluginStoreSource, __LINE__, "cannot Exit %s Thread, terminate %s thread begin ",
                   name, name);
        thread.WaitForEnd(-1);
        Log::Write(Log::kWarning, kPluginStoreSource, __LINE__, "cannot Exit %s Thread, terminate %s thread end ", name,
                   name);
    }
    thread.Join();
}

std::string CPluginStatusDao::Text(const char16_t* key) const {
    return SysText(m_global.GetText(key));
}

// --- life ---------------------------------------------------------------

bool CPluginStatusDao::Init(plat::WindowHandle mainWindow) {
    // The exchange lets one caller through; later calls load nothing and start no second pair of
    // threads. What they get back tells whether the plugin module was registered, not whether the
    // threads run.
    if (m_bInitialised.exchange(true)) return m_nPluginModuleId != -1;
    m_hMainWnd = mainWindow;
    // The files are read before the threads start, so those find the lists filled from their first
    // look.
    LoadFile();
    LoadKnownIds();
    LoadItemTable();
    LoadGuideConfig();
    DownloadUtils::FindDownloadDll();
    m_nPluginModuleId = DownloadUtils::AddModule("pluginmanager");
    m_nPackageModuleId = DownloadUtils::AddModule("packagedownload");
    // The threads wait on the semaphores and the timer at once.
    m_checkTimer.Start(kCheckPeriodMs);
    m_checkThreadHandle = HThread::CreateThread([this] {
        ThreadCheckStatus();
        return 0u;
    });
    m_doTaskThreadHandle = HThread::CreateThread([this] {
        ThreadDoTask();
        return 0u;
    });
    // A false result does not undo anything: a thread that did start goes on running until Release
    // or the destructor stops it.
    return m_nPluginModuleId != -1 && m_checkThreadHandle && m_doTaskThreadHandle;
}

void CPluginStatusDao::WaitForThread(HThread::Handle& thread, const char* name) {
    if (!thread) return;
    // The test works on a copy of the handle, so it stays valid for the whole wait independently
    // of the member.
    const HThread::Handle handle = thread;
    // A worker that sends a message to a window of this thread blocks until it is answered. A
    // plain join would then leave both waiting for each other, so the wait answers sent messages
    // in between.
    auto returned = [&handle] { return HThread::HasReturned(handle); };
    // The threads may be sending to this thread's windows meanwhile.
    if (!gui::WaitWhileAnsweringSends(returned, kThreadEndWaitMs)) {
        // No thread can be killed here: the stop flag ends it at its next
        // look, so it leaves no lock held.
        Log::Write(Log::kWarning, kPluginStoreSource, __LINE__, "cannot Exit %s Thread, terminate %s thread begin ",
                   name, name);
        gui::WaitWhileAnsweringSends(returned, -1);
        Log::Write(Log::kWarning, kPluginStoreSource, __LINE__, "cannot Exit %s Thread, terminate %s thread end ", name,
                   name);
    }
    // The empty handle tells a second call, and the destructor's loop, that this thread is done.
    thread.reset();
}

void CPluginStatusDao::StopStartingThreads() {
    {
        // The starters look at the flag under this lock: none starts a
        // thread once it is set, so the joins below meet no new one.
        std::lock_guard<std::mutex> g(m_threadLock);
        m_bStop = true;
    }
    // Ends the pauses in PauseUnlessStopping at once, so threads need not sleep out their time
    // before they see the flag.
    m_stopWait.notify_all();
}

void CPluginStatusDao::Release() {
    // Later calls return at once, even while the first one is still waiting for the threads.
    if (m_bReleased.exchange(true)) return;
    StopStartingThreads();
    CancelAllTasks();
    // The refresh, the completion and the built-in downloads end first:
    // none of them may write into the staging folder the hand-over moves.
    JoinStoreThread(m_refreshThread, nullptr);
    JoinStoreThread(m_completeUpgradeThread, nullptr);
    for (BuiltInState& builtIn : m_builtIns) JoinStoreThread(builtIn.thread, nullptr);
    HandOverOldVersions();
    // Released after the hand-over and before the waits below: the two long-running threads may be
    // asleep on these, and waiting for them without a wake-up would not end.
    m_taskSemaphore.Release();
    m_checkSemaphore.Release();
    m_checkTimer.Cancel();
    WaitForThread(m_checkThreadHandle, "m_checkThreadHandle");
    WaitForThread(m_doTaskThreadHandle, "m_doTaskThreadHandle");
    JoinStoreThread(m_hThreadCheckRevertStatus, "m_hThreadCheckRevertStatus");
    JoinStoreThread(m_hRevertDesktopiconHandle, "m_hRevertDesktopiconHandle");
    // Saved last, when the store's threads have ended, so the file includes their final changes to
    // the local list.
    SaveFile();
}

// --- the lists ----------------------------------------------------------

PluginItem* CPluginStatusDao::CatalogueItem(const std::string& id) {
    // The lock covers the search but not the use of the result. The pointer can be used after it
    // because ClearCatalogue leaves the items in the pool; it may by then describe an entry that
    // is no longer in the catalogue.
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto it = m_mapCatalogue.find(id);
    return it == m_mapCatalogue.end() ? nullptr : it->second;
}

PluginItem* CPluginStatusDao::LocalItem(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto it = m_mapLocal.find(id);
    return it == m_mapLocal.end() ? nullptr : it->second;
}

// Several catalogue entries can come from one package, recognised by the same md5, so the result
// is a list. It follows the order of the ids and is empty when nothing matches.
std::vector<PluginItem*> CPluginStatusDao::CatalogueItemsOfPackage(const std::string& md5) {
    std::vector<PluginItem*> items;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (const auto& entry : m_mapCatalogue)
        if (entry.second && entry.second->GetInfo().md5 == md5) items.push_back(entry.second);
    return items;
}

std::vector<PluginItem*> CPluginStatusDao::DisplayItemsOfPackage(const std::string& md5) {
    std::vector<PluginItem*> items;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (PluginItem* item : m_vecDisplayList)
        if (item && item->GetInfo().md5 == md5) items.push_back(item);
    return items;
}

// An id already known keeps its object and just gets new data, so pointers from LocalItem stay
// good. The map owns the new object.
PluginItem* CPluginStatusDao::PutLocal(const PluginInfo& info) {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto it = m_mapLocal.find(info.id);
    if (it != m_mapLocal.end()) {
        it->second->SetInfo(info);
        return it->second;
    }
    PluginItem* item = new PluginItem(info, &m_hNotifyWnd);
    m_mapLocal[info.id] = item;
    return item;
}

// Gives a copy, so the caller can walk it without the lock. True with an empty list means a
// library without children; on false the caller's list is left as it was.
bool CPluginStatusDao::GetLocalLibrary(const std::string& id, std::vector<LibraryPluginEntry>& children) {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto it = m_mapLocalLibraries.find(id);
    if (it == m_mapLocalLibraries.end()) return false;
    children = it->second;
    return true;
}

void CPluginStatusDao::ClearCatalogue() {
    // Taken before the tasks are cancelled and held until the lists are empty, so code working
    // under this lock does not meet a half-cleared catalogue. The local plugins are not touched.
    std::lock_guard<std::recursive_mutex> processing(ProcessingLock());
    CancelAllTasks();
    // The items stay in the pool: a window handling a notification, or a
    // thread of the store, may hold one while the lists are rebuilt.
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_vecDisplayList.clear();
    m_mapCatalogue.clear();
    m_vecNewItems.clear();
    // Emptying this set is what frees the pooled objects: MakeCatalogueItem passes over an object
    // as long as it is listed here.
    m_setItemsInCatalogue.clear();
    m_mapCatalogueLibraries.clear();
}

// --- the local list's files ---------------------------------------------

void CPluginStatusDao::ReadListElements(TiXmlElement* root) {
    // May be called for several files in turn: a record read later replaces the data of an earlier
    // one with the same id but keeps its object. Elements without an id are skipped, and the
    // element's own name is not looked at.
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        PluginInfo info = PluginInfo::FromElement(element);
        if (info.id.empty()) continue;
        auto it = m_mapLocal.find(info.id);
        if (it != m_mapLocal.end())
            it->second->SetInfo(info);
        else
            m_mapLocal[info.id] = new PluginItem(info, &m_hNotifyWnd);
        if (!info.islibrary) continue;
        // The record read last brings its children with it.
        std::vector<LibraryPluginEntry>& children = m_mapLocalLibraries[info.id];
        // Without this the children of an earlier record with the same id would be kept and the
        // new ones added behind them.
        children.clear();
        for (TiXmlElement* child = element->FirstChildElement("plugin"); child;
             child = child->NextSiblingElement("plugin")) {
            LibraryPluginEntry entry = LibraryPluginEntry::FromElement(child);
            if (!entry.id.empty()) children.push_back(entry);
        }
    }
}

void CPluginStatusDao::LoadFile() {
    m_strLocalListPath = m_strExeDir + "userdata/pluginmanager.xml";
    // A list left by a reinstallation or the upgrade program is taken over;
    // for an id in both files the main file's record stays, and no entry of
    // either is lost.
    const std::string backup = m_strExeDir + "userdata/pluginmanager_bak.xml";
    TiXmlDocument backupDoc;
    TiXmlElement* backupRoot = nullptr;
    if (HFile::IsFileExist(backup) && XmlLimits::LoadDocument(backupDoc, backup, true))
        backupRoot = backupDoc.RootElement();
    TiXmlDocument doc;
    TiXmlElement* root = LoadStoreDocument(doc, m_strLocalListPath);
    // The old library children are dropped just when the main file could be read. m_mapLocal is
    // not emptied, so its objects stay valid and get their data replaced by the reading below.
    if (root) {
        ClearCatalogue();
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        m_mapLocalLibraries.clear();
    }
    // The order decides which record wins. If "a" is in both files and "b" just in the backup, "a"
    // ends with the main file's data and "b" is still there.
    if (backupRoot) ReadListElements(backupRoot);
    if (root) ReadListElements(root);
    if (!backupRoot) return;
    if (unlink(backup.c_str()) != 0)
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "LoadFile: cannot delete '%s'.", backup.c_str());
    SaveFile(m_strLocalListPath);
}

TiXmlElement* CPluginStatusDao::NewStoreDocument(TiXmlDocument& doc) {
    // The document takes ownership of linked nodes, so the returned root must not be deleted and
    // is valid as long as the document.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    TiXmlElement* root = new TiXmlElement("root");
    doc.LinkEndChild(root);
    return root;
}

// Null for a missing file, an unreadable one and one without a root alike; the log tells them
// apart. The root belongs to the caller's document, which must be kept while it is used.
TiXmlElement* CPluginStatusDao::LoadStoreDocument(TiXmlDocument& doc, const std::string& path) {
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "LoadFile: '%s' isn't exists.", path.c_str());
        return nullptr;
    }
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "Upgrade: cannot load '%s'.", path.c_str());
        return nullptr;
    }
    if (!doc.RootElement())
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "Upgrade: cannot find root in '%s'.", path.c_str());
    return doc.RootElement();
}

bool CPluginStatusDao::WriteStoreDocument(const std::string& path, TiXmlDocument& doc) {
    // The text is made completely in memory first, so a document that cannot be printed fails
    // before the file on disk is touched.
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    // The lines end as a file written in text mode on Windows has them.
    printer.SetLineBreak("\r\n");
    if (!doc.Accept(&printer)) return false;
    const std::string folder = HFile::GetDirPart(path);
    if (!folder.empty() && !HFile::IsDirExist(folder)) HFile::CreateDirs(folder);
    return WriteFileAtomic(path, std::string(kUtf8Bom) + printer.CStr());
}

bool CPluginStatusDao::SaveFile(const std::string& path) {
    const std::string target = path.empty() ? m_strLocalListPath : path;
    if (target.empty()) {
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "CPluginStatusDao: The file name is empty!");
        return false;
    }
    TiXmlDocument doc;
    TiXmlElement* root = NewStoreDocument(doc);
    {
        // Held while the tree is built from the lists, and given up before the disk is written, so
        // a slow drive does not block the other users of the lists.
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        // The map's order is the ascending byte order of the ids.
        for (const auto& entry : m_mapLocal) {
            const PluginInfo info = entry.second->GetInfo();
            TiXmlElement* shortcut = new TiXmlElement("shortcut");
            info.ToElement(shortcut);
            auto children = m_mapLocalLibraries.find(entry.first);
            // Both tests are needed: an id can still have children from an earlier record that was
            // a library, while its present record is not one.
            if (info.islibrary && children != m_mapLocalLibraries.end()) {
                for (const LibraryPluginEntry& child : children->second) {
                    TiXmlElement* plugin = new TiXmlElement("plugin");
                    plugin->SetAttribute("id", child.id.c_str());
                    plugin->SetAttribute("pluginname", child.pluginname.c_str());
                    shortcut->LinkEndChild(plugin);
                }
            }
            root->LinkEndChild(shortcut);
        }
    }
    // Replaced whole: the server, the desktop and the next start read it.
    if (!WriteStoreDocument(target, doc)) {
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "CPluginStatusDao: Open file is error![%s]",
                   target.c_str());
        Log::Write(Log::kError, kPluginStoreSource, __LINE__, "CPluginStatusDao: Save file is error![%s]",
                   target.c_str());
        return false;
    }
    return true;
}

// Has three answers: "true", "false", and empty text for an unknown id or an attribute other than
// "hide". An id's own local record comes first. A child without one takes the value of its
// library: with "lib" hidden and "c" among its children, "c" gives "true".
std::string CPluginStatusDao::GetHideValue(const std::string& id, const std::string& attribute) {
    if (attribute != "hide") return std::string();
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto local = m_mapLocal.find(id);
    if (local != m_mapLocal.end()) return local->second->GetInfo().hide ? "true" : "false";
    for (const auto& library : m_mapLocalLibraries) {
        for (const LibraryPluginEntry& child : library.second) {
            if (child.id != id) continue;
            auto parent = m_mapLocal.find(library.first);
            // A library whose own record is missing does not end the search; another library may
            // hold the same child.
            if (parent != m_mapLocal.end()) return parent->second->GetInfo().hide ? "true" : "false";
        }
    }
    return std::string();
}

bool CPluginStatusDao::IsPluginHidden(const std::string& id) {
    // An unknown id gives empty text above and so counts as not hidden.
    return GetHideValue(id, "hide") == "true";
}

// Reads into local lists and takes the lock just to put them in place, so readers see the old
// table or the new one and no mixture. Both members are replaced even when the file is missing or
// unreadable, which leaves them empty.
void CPluginStatusDao::LoadItemTable() {
    const std::string path = m_strExeDir + "userdata/itemtable.xml";
    std::vector<ItemTab> tabs;
    std::vector<std::string> hidden;
    TiXmlDocument doc;
    // A missing table: no hidden tabs, the default icons.
    if (HFile::IsFileExist(path) && XmlLimits::LoadDocument(doc, path, true) && doc.RootElement()) {
        const TiXmlElement* root = doc.RootElement();
        const char* checked = root->Attribute("bchecked");
        // Only once the user has made tab choices do the tabs' marks count.
        const bool chosen = checked && std::string(checked) != "0";
        for (const TiXmlElement* el = root->FirstChildElement("itemtab"); el; el = el->NextSiblingElement("itemtab")) {
            const char* id = el->Attribute("id");
            if (!id) continue;
            const char* name = el->Attribute("name");
            if (!name) {
                Log::Write(Log::kError, kPluginStoreSource, __LINE__, "TabName is empty. Tab ID[%s].", id);
                continue;
            }
            ItemTab tab;
            tab.m_strId = id;
            tab.m_strName = name;
            InitPluginManager::ReadItemTabTexts(el, tab);
            tab.m_bHidden = TabFlag(el, "bhide");
            tab.m_bRemind = TabFlag(el, "remind");
            tab.m_bSelected = chosen;
            // Without a choice by the user, a tab marked bhide="true" still carries m_bHidden in
            // its own record but is not listed among the hidden ids.
            if (chosen && tab.m_bHidden) hidden.push_back(tab.m_strId);
            tabs.push_back(tab);
        }
    }
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_vecItemTabs = tabs;
    m_vecHiddenTabIds = hidden;
}

std::vector<std::string> CPluginStatusDao::GetHiddenTabIds() const {
    // The copy is made while the lock is held, so the caller can use it while LoadItemTable
    // replaces the member.
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    return m_vecHiddenTabIds;
}

std::vector<ItemTab> CPluginStatusDao::GetItemTabs() const {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    return m_vecItemTabs;
}
