// The store's part in the cloud backup of the desktop's items: for a
// backup it writes userdata/clouddeskiconsync.xml, has the desktop add its
// own items and adds the local plug-ins; for a restore it adds again the
// plug-ins a downloaded icon file names, hands the file to the desktop and
// reports once their tasks have settled. The file's texts are GBK, as the
// declaration says.
#include <tinyxml.h>

#include <cerrno>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/ShellMessages.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kIconsSource = "src/dao/PluginStatusDao.cpp";
constexpr int kRevertWaitMs = 500;
constexpr int kRevertCheckMs = 200;

// The icon file's shortcut of one local plug-in, in the file's order of
// attributes; the texts a person reads in GBK.
TiXmlElement* IconShortcut(const PluginInfo& info, const std::vector<LibraryPluginEntry>* children) {
    TiXmlElement* shortcut = new TiXmlElement("shortcut");
    shortcut->SetAttribute("id", info.id.c_str());
    shortcut->SetAttribute("name", Utf8ToGbk(info.name).c_str());
    shortcut->SetAttribute("itemtabid", info.itemtabid.c_str());
    shortcut->SetAttribute("itemname", Utf8ToGbk(info.itemname).c_str());
    shortcut->SetAttribute("length", std::to_string(info.length).c_str());
    shortcut->SetAttribute("md5", info.md5.c_str());
    shortcut->SetAttribute("version", info.version.c_str());
    shortcut->SetAttribute("restart", info.restart ? "1" : "0");
    shortcut->SetAttribute("url", info.url.c_str());
    shortcut->SetAttribute("description", Utf8ToGbk(info.description).c_str());
    shortcut->SetAttribute("icon", info.icon.c_str());
    shortcut->SetAttribute("parentid", info.parentid.c_str());
    shortcut->SetAttribute("status", info.status.c_str());
    shortcut->SetAttribute("percent", std::to_string(info.percent).c_str());
    shortcut->SetAttribute("errodescription", Utf8ToGbk(info.errodescription).c_str());
    shortcut->SetAttribute("islibrary", info.islibrary ? "true" : "false");
    shortcut->SetAttribute("path", Utf8ToGbk(info.path).c_str());
    shortcut->SetAttribute("pluginname", Utf8ToGbk(info.pluginname).c_str());
    shortcut->SetAttribute("online", info.online.c_str());
    shortcut->SetAttribute("type", info.type.c_str());
    if (info.islibrary && children) {
        for (const LibraryPluginEntry& child : *children) {
            TiXmlElement* plugin = new TiXmlElement("plugin");
            plugin->SetAttribute("id", child.id.c_str());
            plugin->SetAttribute("pluginname", Utf8ToGbk(child.pluginname).c_str());
            shortcut->LinkEndChild(plugin);
        }
    }
    return shortcut;
}

}  // namespace

// --- backup ------------------------------------------------------------------

void CPluginStatusDao::BackupDesktopIcons() {
    // 1. What a pending update will change is not backed up.
    if (!NoUpdatePending()) {
        plat::SendMessage(m_hMainWnd, WM_VELL_CLOUD_TEXT, 3, 0);
        return;
    }
    // 2. and 3.
    const std::string path = m_strExeDir + "userdata/clouddeskiconsync.xml";
    const bool written = NotifyDeskToBakupIcon(path) && MergeAddedIconToBakupFile(path);
    // The path goes by number, as the main window's messages carry no pointers.
    plat::SendMessage(m_hMainWnd, WM_VELL_CLOUD_TEXT, written ? 0 : 1,
                      static_cast<int64_t>(CloudBackupManager::GetInstance()->HandOver(path)));
}

bool CPluginStatusDao::NotifyDeskToBakupIcon(const std::string& path) {
    if (path.empty()) return false;
    const std::string folder = HFile::GetDirPart(path);
    if (!folder.empty() && !HFile::IsDirExist(folder)) HFile::CreateDirs(folder);
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "gb2312", "yes"));
    TiXmlElement* root = new TiXmlElement("root");
    root->SetAttribute("version", Utf8ToGbk(Text(u"tray.about.version.value")).c_str());
    doc.LinkEndChild(root);
    if (!Jquery::SaveFile(path, &doc)) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "NotifyDeskToBakupIcon: Save file is error![%s]", path.c_str());
        return false;
    }
    const plat::WindowHandle desktop = FindDesktopWindow();
    if (!desktop) return false;
    // The desktop writes its items into the file before it answers, 1 when
    // they are in it; a send that did not arrive, or another answer, leaves
    // the backup without them.
    int64_t answer = 0;
    return plat::SendCopyData(desktop, 0, kDesktopBackupIcons, path, &answer) && answer == 1;
}

bool CPluginStatusDao::MergeAddedIconToBakupFile(const std::string& path) {
    // 1.
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: file [%s] is not exist!",
                   path.c_str());
        return false;
    }
    TiXmlDocument doc;
    std::string reason;
    if (!XmlLimits::LoadDocument(doc, path, false, &reason)) {
        if (reason.empty() && doc.Error()) reason = doc.ErrorDesc();
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: Load file [%s] failed![%s]",
                   path.c_str(), reason.c_str());
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: the root of the file [%s] is empty!",
                   path.c_str());
        return false;
    }
    // 2.
    CompleteRestartBoundPlugins();
    // 3.
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        for (const auto& entry : m_mapLocal) {
            const PluginInfo info = entry.second->GetInfo();
            if (info.hide || info.isDelete) continue;
            auto children = m_mapLocalLibraries.find(entry.first);
            root->LinkEndChild(IconShortcut(info, children == m_mapLocalLibraries.end() ? nullptr : &children->second));
        }
    }
    // 4.
    if (!Jquery::SaveFile(path, &doc)) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "NotifyDeskToBakupIcon: Save file is error![%s]", path.c_str());
        return false;
    }
    return true;
}

// --- restore -----------------------------------------------------------------

void CPluginStatusDao::PostRevertResult(uint64_t result) {
    plat::PostMessage(m_hMainWnd, WM_VELL_CLOUD_RESULT, result, 0);
}

void CPluginStatusDao::RevertDesktopIcons(const std::string& path) {
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        m_strRevertFilePath = path;
    }
    std::lock_guard<std::mutex> g(m_threadLock);
    // A restore that runs takes the new path if it has not read it yet.
    if (IsStopping() || m_hRevertDesktopiconHandle.IsRunning()) return;
    if (!m_hRevertDesktopiconHandle.Start([this] { RevertThread(); })) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "CreateThread failed! GetLastError:[%d]", errno);
        PostRevertResult(32);
    }
}

void CPluginStatusDao::RevertThread() {
    // 1. The catalogue the checks need is the one a running refresh builds.
    while (m_bRefreshing) {
        if (!PauseUnlessStopping(kRevertWaitMs)) return;
    }
    // 2. The worker waits meanwhile.
    std::lock_guard<std::recursive_mutex> processing(ProcessingLock());
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        path = m_strRevertFilePath;
    }
    // An earlier restore's check ends first: it would take the waiting
    // list made below for its own and give a second result.
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        StopCheckRevertStatusLocked();
    }
    // 3.
    const int result = CheckRevertFile(path);
    // 4.
    if (result == 8 || result == 16 || result == 32) {
        PostRevertResult(static_cast<uint64_t>(result));
        return;
    }
    // 5.
    bool handed = true;
    if (HFile::IsFileExist(path)) {
        const plat::WindowHandle desktop = FindDesktopWindow();
        handed = desktop && plat::SendCopyData(desktop, 0, kDesktopRestoreIcons, path);
    }
    if (handed)
        StartCheckRevertStatus();
    else
        PostRevertResult(32);
}

int CPluginStatusDao::CheckRevertFile(const std::string& path) {
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: file [%s] is not exist!",
                   path.c_str());
        return 1;
    }
    // A file of the cloud: bounded before it is parsed.
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, false)) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: Load file [%s] failed!",
                   path.c_str());
        return 32;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kError, kIconsSource, __LINE__, "MergeAddedIconToBakupFile: the root of the file [%s] is empty!",
                   path.c_str());
        return 32;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        m_setRevertWaitingIds.clear();
    }
    int result = 1;
    for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        result = RevertElementResult(element);
        if (result == 8 || result == 16) break;
    }
    return result;
}

int CPluginStatusDao::RevertElementResult(const TiXmlElement* element) {
    if (element->ValueStr() != "shortcut") return 1;
    const char* hide = element->Attribute("hide");
    if (hide && std::string(hide) == "true") return 1;
    const char* id = element->Attribute("id");
    PluginItem* item = id ? CatalogueItem(id) : nullptr;
    if (!item) return 1;
    const PluginInfo info = item->GetInfo();
    // Only a plug-in the local list lacks is added again.
    if (!info.hide) return 1;
    if (item->GetStatusText() != "noadd") return 1;
    if (!IsSoftwareUpToDate()) return NoUpdatePending() ? 8 : 16;
    const int prepared = PrepareRevertPlugin(item, info);
    if (prepared != 1) return prepared;
    OperatePlugin("noadd", info.id, false);
    return 4;
}

int CPluginStatusDao::PrepareRevertPlugin(PluginItem* item, const PluginInfo& info) {
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        m_setRevertWaitingIds.insert(info.id);
    }
    const std::string remind = Text(u"plugin.dlg.restart.error.remind");
    // 1. A part of the system that is running takes it at the next start.
    if (info.needdownload && TakenAtNextStart(info, true)) {
        OperatePlugin(item->GetStatusText(), info.id, true);
        return 4;
    }
    // 2.
    if (info.restart) {
        AddRestartBound(info.id);
        if (item->GetTaskState() != 8) return 1;
        item->SetErrorText(remind);
        item->SetTaskState(8);
        return 2;
    }
    // 3.
    if (info.islibrary || !IsRestartPending(info)) return 1;
    // 4. Another plug-in of its package waits for a restart.
    AddRestartBound(info.id);
    item->SetRestart(true);
    item->SetErrorText(remind);
    item->SetTaskState(8);
    return 2;
}

void CPluginStatusDao::StopCheckRevertStatusLocked() {
    if (IsStopping()) return;
    // The check stops at its next look, never in the middle of one.
    if (m_checkRevertStop) *m_checkRevertStop = true;
    m_stopWait.notify_all();
    m_hThreadCheckRevertStatus.Join();
}

void CPluginStatusDao::StartCheckRevertStatus() {
    std::lock_guard<std::mutex> g(m_threadLock);
    // At shut-down the store ends the check itself.
    if (IsStopping()) return;
    StopCheckRevertStatusLocked();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_checkRevertStop = stop;
    if (!m_hThreadCheckRevertStatus.Start([this, stop] { CheckRevertStatusThread(stop); })) {
        PostRevertResult(32);
        Log::Write(Log::kError, kIconsSource, __LINE__, "StartCheckRevertStatus:Create CheckRevertStatus failed: [%d]",
                   errno);
    }
}

void CPluginStatusDao::CheckRevertStatusThread(std::shared_ptr<std::atomic<bool>> stop) {
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_stopWaitLock);
            m_stopWait.wait_for(g, std::chrono::milliseconds(kRevertCheckMs),
                                [this, &stop] { return IsStopping() || *stop; });
        }
        if (IsStopping() || *stop) return;
        unsigned bits = 1;
        std::vector<PluginItem*> awaited;
        {
            std::lock_guard<std::recursive_mutex> g(m_listLock);
            for (const std::string& id : m_setRevertWaitingIds) {
                auto it = m_mapCatalogue.find(id);
                if (it != m_mapCatalogue.end()) awaited.push_back(it->second);
            }
        }
        for (PluginItem* item : awaited) {
            switch (item->GetInfo().taskState) {
                case 0:
                case 1:
                case 7: bits |= 4; break;
                case 4:
                case 6: bits |= 1; break;
                case 5: bits |= 32; break;
                case 8: bits |= 2; break;
                default: break;
            }
        }
        if (bits & 4) continue;
        PostRevertResult((bits & 32) ? 32 : (bits & 2) ? 2 : 1);
        return;
    }
}
