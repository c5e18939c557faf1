// What the plug-in manager window's buttons do: cancel a download, delete,
// add or upgrade now, prepare a plug-in for the next start, or ask for a
// software update or a restart first; delete-all, and the known ids of the
// catalogue.
#include <tinyxml.h>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageBox.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kOperationsSource = "src/dao/PluginStatusDao.cpp";

}  // namespace

// Searches the display list, not the local entries, and gives null for an id that is not shown.
PluginItem* CPluginStatusDao::FindItem(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (PluginItem* item : m_vecDisplayList)
        if (item && item->GetId() == id) return item;
    return nullptr;
}

bool CPluginStatusDao::HasItems() {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    return !m_vecDisplayList.empty();
}

// Both versions are copied under the lock, so they belong together, and compared after it. Equal
// versions count as up to date.
bool CPluginStatusDao::IsSoftwareUpToDate() {
    std::string server, local;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        server = m_strServerSoftwareVersion;
        local = m_strLocalSoftwareVersion;
    }
    return !GlobalFun::IsNewerVersion(server, local);
}

// The set has a lock of its own, apart from the list lock. Adding an id twice leaves one entry.
void CPluginStatusDao::AddRestartBound(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_restartLock);
    m_setRestartBoundPlugins.insert(id);
}

void CPluginStatusDao::RemoveRestartBound(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_restartLock);
    m_setRestartBoundPlugins.erase(id);
}

// Decides what one press means from the item's status. The checks run from the widest need to the
// narrowest: newer software, a running part of the system, a restart of the plug-in itself, a
// restart its package waits for. The first that applies ends the method.
void CPluginStatusDao::OperateFromWindow(const std::string& id) {
    // 1.
    PluginItem* item = id.empty() ? nullptr : FindItem(id);
    if (!item) return;
    // 2.
    const std::string status = item->GetStatusText();
    // 3.
    if (status == "downloading") {
        CancelTask(id);
        return;
    }
    // 4.
    if (status != "noadd" && status != "upgreade") {
        OperatePlugin(status, id, false);
        return;
    }
    const bool upgrade = status == "upgreade";
    const StdString caption = m_global.GetText(u"plugin.dlg.restart.title");
    auto ask = [&](const char16_t* key) {
        return gui::MessageBox(m_hPluginManagerWnd, m_global.GetText(key), caption,
                               plat::kMbYesNo | plat::kMbIconQuestion) == plat::kIdYes;
    };
    // 5. The plug-in needs the newer software first.
    if (!IsSoftwareUpToDate()) {
        // With no update pending the user is offered the update itself; otherwise the update is
        // ready and just the restart is offered.
        if (NoUpdatePending()) {
            if (ask(upgrade ? u"plugin.dlg.restart.version.upgrade" : u"plugin.dlg.restart.version") &&
                !m_global.IsExeDirReadOnly())
                m_global.StartUpgradeProcess(u"-t");
        } else if (ask(upgrade ? u"plugin.dlg.restart.version.ready.upgrade" : u"plugin.dlg.restart.version.ready")) {
            plat::PostMessage(m_hMainWnd, kMsgRestartShell, 0, 0);
        }
        // The plug-in is left alone whatever the user answered, and the press has to be repeated
        // once the software is new enough.
        return;
    }
    const PluginInfo info = item->GetInfo();
    // 6. A part of the system that is running takes it at the next start.
    if (info.needdownload && TakenAtNextStart(info, true)) {
        OperatePlugin(status, id, true);
        return;
    }
    const std::string remind = Text(u"plugin.dlg.restart.error.remind");
    // 7. The first press marks it; the second offers the restart.
    if (info.restart) {
        AddRestartBound(id);
        // State 8 is the mark left by an earlier press, so it must be tested before it is set
        // below. The first press finds another state and sets 8 without a question; the second
        // finds 8 and asks.
        if (item->GetTaskState() == 8 && ask(u"plugin.dlg.restart.plugin.ready"))
            plat::PostMessage(m_hMainWnd, kMsgRestartShell, 0, 0);
        item->SetErrorText(remind);
        item->SetTaskState(8);
        return;
    }
    // 8.
    if (info.islibrary || !IsRestartPending(info)) {
        OperatePlugin(status, id, false);
        return;
    }
    // 9. Another plug-in of its package waits for a restart.
    AddRestartBound(id);
    // With this flag set, the next press takes the branch of step 7, finds state 8 and offers the
    // restart.
    item->SetRestart(true);
    item->SetErrorText(remind);
    item->SetTaskState(8);
}

// The ids are collected first and the tasks started after the lock is released, because a task may
// change the list being walked.
void CPluginStatusDao::DeleteAll() {
    m_global.PostFeatureMessage(u"pluginManager_deleteall", u"allitem");
    std::vector<std::string> ids;
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        for (PluginItem* item : m_vecDisplayList)
            if (item && item->GetInfo().status == "added") ids.push_back(item->GetId());
    }
    for (const std::string& id : ids) DoTask(id, PluginTask::kDelete, false);
}

// A filled display list replaces the known ids. An empty one writes the old set again, so a
// catalogue that did not arrive does not wipe what is known.
void CPluginStatusDao::SaveKnownIds() {
    const std::string path = m_strExeDir + "userdata/pluginmanager_remade.xml";
    TiXmlDocument doc;
    TiXmlElement* root = NewStoreDocument(doc);
    {
        std::lock_guard<std::recursive_mutex> g(m_listLock);
        std::vector<std::string> ids;
        if (!m_vecDisplayList.empty()) {
            m_setKnownIds.clear();
            for (PluginItem* item : m_vecDisplayList) {
                ids.push_back(item->GetId());
                m_setKnownIds.insert(ids.back());
            }
        } else {
            ids.assign(m_setKnownIds.begin(), m_setKnownIds.end());
        }
        for (const std::string& id : ids) {
            TiXmlElement* shortcut = new TiXmlElement("shortcut");
            shortcut->SetAttribute("id", id.c_str());
            // The document takes ownership of the element, so it must not be deleted here.
            root->LinkEndChild(shortcut);
        }
    }
    if (!WriteStoreDocument(path, doc))
        Log::Write(Log::kError, kOperationsSource, __LINE__, "CPluginStatusDao: Save Remadefile is error![%s]",
                   path.c_str());
}

// Without a readable file the ids in memory stay. A file that loads replaces them, even when it
// lists none; missing or empty ids are skipped.
void CPluginStatusDao::LoadKnownIds() {
    TiXmlDocument doc;
    const TiXmlElement* root = LoadStoreDocument(doc, m_strExeDir + "userdata/pluginmanager_remade.xml");
    if (!root) return;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    m_setKnownIds.clear();
    for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        const char* id = el->Attribute("id");
        if (id && *id) m_setKnownIds.insert(id);
    }
}
