#include "TeamRoom/dao/GroupXmlDao.h"

#include <tinyxml.h>

#include <algorithm>

#include "TeamRoom/dao/DataXmlDao.h"
#include "TeamRoom/dao/NaviXmlDao.h"
#include "TeamRoom/utils/GlobalResource.h"
#include "TeamRoom/utils/PluginLife.h"
#include "TeamRoom/utils/TeamRoomLog.h"
#include "TeamRoom/utils/XmlUtils.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFileEx.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"
#include "utils/task/HThread.h"

namespace {

const char kGroupFileName[] = "userdata/teamroomgroup.xml";
const int kWaitFlagDelayMs = 500;

bool IsTopic(const TiXmlElement* e) {
    return e->ValueStr() == "topic";
}

// The element below root (at any depth) whose id is the text.
const TiXmlElement* FindById(const TiXmlElement* root, const std::string& id) {
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (Jquery::GetAttr(child, "id") == id) return child;
        if (const TiXmlElement* found = FindById(child, id)) return found;
    }
    return nullptr;
}

// Every topic with an id hands its details to the topic store and keeps
// only its id here.
void MoveTopicsToData(TiXmlElement* element) {
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!IsTopic(child)) {
            MoveTopicsToData(child);
            continue;
        }
        const std::string id = Jquery::GetAttr(child, "id");
        if (id.empty()) continue;
        DataXmlDao::GetInstance()->AddTopic(child);
        RemoveAllAttributes(child);
        child->SetAttribute("id", id);
    }
}

int IntAttr(const TiXmlElement* element, const char* name) {
    int value = 0;
    GetIntAttr(element, name, value);
    return value;
}

}  // namespace

void GroupXmlDao::CollectTopicIds(const TiXmlElement* element, std::set<StdString>& ids) {
    if (!element) return;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsTopic(child)) {
            const StdString id = Jquery::GetAttrW(child, "id");
            if (!id.IsEmpty()) ids.insert(id);
        }
        CollectTopicIds(child, ids);
    }
}

GroupXmlDao* GroupXmlDao::GetInstance() {
    return Singleton<GroupXmlDao>::GetInstance();
}

static Singleton<GroupXmlDao>::ReleaseAtExit g_groupXmlDaoRelease;

GroupXmlDao::GroupXmlDao() {
    PluginLife::PrepareWorkerList(m_workers, "group pictures");
}

std::string GroupXmlDao::GetFilePath() const {
    return Resource()->GetRoot() + kGroupFileName;
}

bool GroupXmlDao::Init() {
    HAutoLock g(m_lock);
    LoadFile();
    m_workers.CreateEvents();
    bool started = m_workers.Start();
    m_nWaitFlag = 1;
    m_strListId = u"navi_level_l";
    return started;
}

bool GroupXmlDao::LoadFile() {
    HAutoLock g(m_lock);
    m_mapIndex.clear();
    m_mapApps.clear();
    m_listAllApp.clear();
    if (!LoadStoreFile(m_doc, GetFilePath())) {
        TRLOG(Log::kWarning, "Load file failed! [%s]", GetFilePath().c_str());
        return false;
    }
    return true;
}

bool GroupXmlDao::SaveFile() {
    StoreFileWriter::Snapshot snapshot;
    {
        HAutoLock g(m_lock);
        if (!m_doc.GetDocument() || !m_doc.GetRootElement()) return false;
        snapshot = m_writer.Take(GetFilePath(), *m_doc.GetDocument());
        m_bUnsaved = false;
    }
    return m_writer.Write(snapshot);
}

bool GroupXmlDao::PruneGroups(const std::set<StdString>& keep, std::set<StdString>& topicIds) {
    HAutoLock g(m_lock);
    topicIds.clear();
    Jquery copy;
    if (!LoadStoreFile(copy, GetFilePath())) {
        TRLOG(Log::kWarning, "Load file failed! [%s]", GetFilePath().c_str());
        return false;
    }
    TiXmlElement* oursupport = GetStoreNode(copy);
    if (oursupport) {
        for (TiXmlElement* app : Jquery::GetChildElements(oursupport))
            if (app->ValueStr() == "app" && !keep.count(Jquery::GetAttrW(app, "id"))) Jquery::RemoveNode(app);
        CollectTopicIds(oursupport, topicIds);
    }
    return SaveStoreDocument(GetFilePath(), *copy.GetDocument());
}

std::string GroupXmlDao::WriteGroupCatalog(const std::string& userName) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    TiXmlElement* config = new TiXmlElement("config");
    config->SetAttribute("interface", "del");
    config->SetAttribute("username", userName);
    TiXmlElement* catalog = new TiXmlElement("catalog");
    catalog->SetAttribute("id", "oursupport_group_catalog");
    config->LinkEndChild(catalog);
    doc.LinkEndChild(config);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    // UTF-8 with its byte-order mark, as the desktop reads plug-in data files.
    const std::string text = "\xEF\xBB\xBF" + printer.Str();
    const std::string path = Resource()->NewTempXmlPath();
    HFileEx::DeletePath(path);
    return HFileEx::WriteFile(path, text.data(), text.size()) ? path : std::string();
}

// --- queries ------------------------------------------------------------------

TiXmlElement* GroupXmlDao::GetOursupportNode() {
    HAutoLock g(m_lock);
    return GetStoreNode(m_doc);
}

TiXmlElement* GroupXmlDao::FindApp(const StdString& groupId) {
    HAutoLock g(m_lock);
    if (groupId.IsEmpty()) return nullptr;
    TiXmlElement* oursupport = GetOursupportNode();
    if (!oursupport) return nullptr;
    const std::string id = WideToUtf8(groupId);
    for (TiXmlElement* app = oursupport->FirstChildElement("app"); app; app = app->NextSiblingElement("app"))
        if (Jquery::GetAttr(app, "id") == id) return app;
    return nullptr;
}

TiXmlElement* GroupXmlDao::MappedApp(const StdString& groupId) {
    auto it = m_mapApps.find(groupId);
    return it == m_mapApps.end() ? nullptr : it->second;
}

bool GroupXmlDao::IsMapped(const StdString& groupId) {
    HAutoLock g(m_lock);
    return MappedApp(groupId) != nullptr;
}

StdString GroupXmlDao::GetAppAttribute(const StdString& groupId, const std::string& name) {
    HAutoLock g(m_lock);
    return Jquery::GetAttrW(FindApp(groupId), name);
}

std::vector<TiXmlElement*> GroupXmlDao::GetAppChildren(const StdString& groupId, const std::string& name) {
    HAutoLock g(m_lock);
    std::vector<TiXmlElement*> children;
    TiXmlElement* app = MappedApp(groupId);
    if (!app) return children;
    for (TiXmlElement* child = app->FirstChildElement(name); child; child = child->NextSiblingElement(name))
        children.push_back(child);
    return children;
}

bool GroupXmlDao::GetMappedPair(const StdString& groupId, const char* idName, const char* urlName,
                                std::string& downloadId, std::string& url) {
    HAutoLock g(m_lock);
    TiXmlElement* app = MappedApp(groupId);
    if (!app) return false;
    downloadId = Jquery::GetAttr(app, idName);
    url = Jquery::GetAttr(app, urlName);
    return true;
}

bool GroupXmlDao::GetIcon(const StdString& groupId, std::string& downloadId, std::string& iconUrl) {
    return GetMappedPair(groupId, "downloadid", "iconurl", downloadId, iconUrl);
}

bool GroupXmlDao::GetBackground(const StdString& groupId, std::string& downloadId, std::string& url) {
    return GetMappedPair(groupId, "BkgDlId", "backGround", downloadId, url);
}

int GroupXmlDao::GetUpdateCount(const StdString& groupId) {
    HAutoLock g(m_lock);
    return IntAttr(MappedApp(groupId), "updatecount");
}

bool GroupXmlDao::GetAppIds(std::vector<StdString>& ids) {
    HAutoLock g(m_lock);
    ids.clear();
    TiXmlElement* oursupport = GetOursupportNode();
    if (!oursupport) return false;
    for (TiXmlElement* app = oursupport->FirstChildElement("app"); app; app = app->NextSiblingElement("app"))
        ids.push_back(Jquery::GetAttrW(app, "id"));
    return true;
}

std::set<StdString> GroupXmlDao::GetTopicIds(const StdString& groupId, const StdString& categoryId) {
    HAutoLock g(m_lock);
    std::set<StdString> ids;
    const TiXmlElement* app = MappedApp(groupId);
    if (!app) return ids;
    if (!categoryId.IsEmpty()) app = FindById(app, WideToUtf8(categoryId));
    CollectTopicIds(app, ids);
    return ids;
}

bool GroupXmlDao::HasTopic(const StdString& groupId, const StdString& topicId) {
    HAutoLock g(m_lock);
    const std::vector<StdString>* ids = IndexedTopicIds(groupId, StdString());
    return ids && std::binary_search(ids->begin(), ids->end(), topicId);
}

GroupXmlDao::GroupIndex* GroupXmlDao::IndexOf(const StdString& groupId) {
    const TiXmlElement* app = MappedApp(groupId);
    if (!app) return nullptr;
    auto it = m_mapIndex.find(groupId);
    if (it != m_mapIndex.end()) return &it->second;
    GroupIndex& index = m_mapIndex[groupId];
    std::set<StdString> ids;
    CollectTopicIds(app, ids);
    index.topicIds.assign(ids.begin(), ids.end());
    return &index;
}

const std::vector<StdString>* GroupXmlDao::IndexedTopicIds(const StdString& groupId, const StdString& categoryId) {
    GroupIndex* index = IndexOf(groupId);
    if (!index) return nullptr;
    if (categoryId.IsEmpty()) return &index->topicIds;
    auto it = index->elementTopicIds.find(categoryId);
    if (it != index->elementTopicIds.end()) return &it->second;
    // Only ids of elements of the group are kept: the index stays as large
    // as the group, whatever ids the requests name.
    const TiXmlElement* element = FindById(MappedApp(groupId), WideToUtf8(categoryId));
    if (!element) return nullptr;
    std::set<StdString> ids;
    CollectTopicIds(element, ids);
    return &index->elementTopicIds.emplace(categoryId, std::vector<StdString>(ids.begin(), ids.end())).first->second;
}

std::vector<AppDto> GroupXmlDao::GetAppList() {
    HAutoLock g(m_lock);
    return m_listAllApp;
}

bool GroupXmlDao::ResetUpdateCount(const StdString& groupId) {
    HAutoLock g(m_lock);
    const std::string id = WideToUtf8(groupId);
    for (AppDto& app : m_listAllApp) {
        if (app.GetId() != id) continue;
        app.SetTotalUpdate("0");
        return true;
    }
    TRLOG(Log::kInfo, "cannot find appid in m_listAllApp");
    return false;
}

// --- the merge ------------------------------------------------------------------

void GroupXmlDao::RebuildAppMap(const std::vector<StdString>& ids) {
    HAutoLock g(m_lock);
    m_mapIndex.clear();
    m_mapApps.clear();
    for (const StdString& id : ids) {
        TiXmlElement* app = FindApp(id);
        if (app) m_mapApps[id] = app;
    }
}

bool GroupXmlDao::RebuildAppList() {
    std::set<StdString> visible;
    NaviXmlDao::GetInstance()->GetGroupIds(visible);
    HAutoLock g(m_lock);
    TiXmlElement* oursupport = GetOursupportNode();
    if (!oursupport) {
        TRLOG(Log::kInfo, "cannot find any oursupport node in teamroomgroup.xml");
        return false;
    }
    m_listAllApp.clear();
    DataXmlDao* data = DataXmlDao::GetInstance();
    for (TiXmlElement* app = oursupport->FirstChildElement("app"); app; app = app->NextSiblingElement("app")) {
        if (!visible.count(Jquery::GetAttrW(app, "id"))) continue;
        std::set<StdString> topics;
        CollectTopicIds(app, topics);
        std::unique_ptr<AppDto> dto = AppDto::FromGroupElement(app, data->GetNewestDate(topics));
        if (!dto) {
            TRLOG(Log::kInfo, "parse AppDto failed");
            break;
        }
        m_listAllApp.push_back(*dto);
    }
    std::stable_sort(m_listAllApp.begin(), m_listAllApp.end(),
                     [](const AppDto& a, const AppDto& b) { return a.GetNewestTopicDate() > b.GetNewestTopicDate(); });
    return true;
}

void GroupXmlDao::MergeMembers(const TiXmlElement* old, TiXmlElement* copy) {
    if (!old) return;
    std::map<std::string, const TiXmlElement*> known;
    for (const TiXmlElement* m = old->FirstChildElement("member"); m; m = m->NextSiblingElement("member")) {
        const std::string id = Jquery::GetAttr(m, "id");
        if (!id.empty()) known.emplace(id, m);
    }
    for (TiXmlElement* member = copy->FirstChildElement("member"); member;
         member = member->NextSiblingElement("member")) {
        auto it = known.find(Jquery::GetAttr(member, "id"));
        if (it == known.end()) continue;
        TiXmlElement oldMember(*it->second);
        if (Jquery::GetAttr(member, "date") != Jquery::GetAttr(&oldMember, "date")) {
            // A changed member gets its picture again: the old task goes.
            const std::string taskId = Jquery::GetAttr(&oldMember, "downloadid");
            if (!taskId.empty()) {
                DownloadTaskBlock block;
                DownloadUtils::InitBlock(block, Resource()->GetIconModule(), strtoull(taskId.c_str(), nullptr, 10));
                DownloadUtils::DeleteTask(&block);
            }
            oldMember.RemoveAttribute("iconpath");
            oldMember.RemoveAttribute("downloadid");
        }
        CopyAttributes(member, &oldMember);
    }
}

void GroupXmlDao::ReplaceApp(const TiXmlElement* received) {
    HAutoLock g(m_lock);
    TiXmlElement* oursupport = GetOursupportNode();
    if (!received || !oursupport) return;
    const StdString id = Jquery::GetAttrW(received, "id");
    if (id.IsEmpty()) return;
    m_mapIndex.clear();
    m_bUnsaved = true;
    TiXmlElement* old = FindApp(id);
    TiXmlElement copy(*received);
    // Keeps what the plug-in added: pictures, their tasks, the total count.
    if (old) CopyAttributes(&copy, old);
    std::set<StdString> newIds, oldIds;
    CollectTopicIds(&copy, newIds);
    CollectTopicIds(old, oldIds);
    int added = 0;
    for (const StdString& topic : newIds) added += oldIds.count(topic) ? 0 : 1;
    MergeMembers(old, &copy);
    copy.SetAttribute("updatecount", std::to_string(added));
    MoveTopicsToData(&copy);
    if (old) Jquery::RemoveNode(old);
    TiXmlNode* placed = oursupport->InsertEndChild(copy);
    // The map never points at the element that went.
    auto it = m_mapApps.find(id);
    if (it != m_mapApps.end()) it->second = placed ? placed->ToElement() : nullptr;
    if (it != m_mapApps.end() && !it->second) m_mapApps.erase(it);
}

void GroupXmlDao::UpdateCounts() {
    DataXmlDao* data = DataXmlDao::GetInstance();
    data->SaveFile();
    {
        HAutoLock d(data->GetLock());
        data->RestartMonitor();
    }
    std::set<StdString> previous;
    NaviXmlDao::GetInstance()->GetPreviousGroupIds(previous);
    {
        HAutoLock g(m_lock);
        TiXmlElement* oursupport = GetOursupportNode();
        if (!oursupport) return;
        for (TiXmlElement* app = oursupport->FirstChildElement("app"); app; app = app->NextSiblingElement("app")) {
            const int update = IntAttr(app, "updatecount"), total = IntAttr(app, "totalupdate");
            if (!previous.count(Jquery::GetAttrW(app, "id"))) {
                // New to this user: every topic of the group is new.
                std::set<StdString> topics;
                CollectTopicIds(app, topics);
                app->SetAttribute("totalupdate", std::to_string(topics.size()));
            } else {
                app->SetAttribute("totalupdate", std::to_string(total + update));
            }
        }
    }
    // The disk without the lock: the pages go on reading meanwhile.
    SaveFile();
}

// --- pictures ---------------------------------------------------------------------

void GroupXmlDao::StopIconMonitor() {
    m_iconMonitor.Stop();
}

void GroupXmlDao::StartIconMonitor() {
    m_iconMonitor.PrepareStart();
    m_workers.AddTask(&m_iconMonitor);
}

void GroupXmlDao::Release() {
    StopIconMonitor();
    m_workers.Stop();
    SaveFile();
}

void GroupXmlDao::OnIconsDone() {
    bool changed = false;
    {
        HAutoLock g(m_lock);
        changed = m_bUnsaved;
    }
    // A pass that found every picture in place leaves the file as it is: a
    // group space of thousands of topics is not written again for nothing.
    if (changed) SaveFile();
    bool wait = false;
    {
        HAutoLock g(m_lock);
        TRLOG(Log::kInfo, "all icon download finished!");
        wait = m_nWaitFlag == 0;
    }
    if (!wait) return;
    HThread::Sleep(kWaitFlagDelayMs);
    SetWaitFlag(1);
}

bool GroupXmlDao::SetMappedAttributes(const StdString& groupId, const std::string& pathName, const std::string& path,
                                      const std::string& idName, const std::string& id) {
    HAutoLock g(m_lock);
    TiXmlElement* app = MappedApp(groupId);
    if (!app) return false;
    // The pieces show the pictures.
    m_mapIndex.erase(groupId);
    m_bUnsaved = true;
    if (!path.empty()) app->SetAttribute(pathName, path);
    if (!id.empty()) app->SetAttribute(idName, id);
    return true;
}

bool GroupXmlDao::SetMemberPicture(const StdString& groupId, const std::string& memberId, const std::string& path,
                                   const std::string& id) {
    HAutoLock g(m_lock);
    TiXmlElement* app = MappedApp(groupId);
    if (!app || memberId.empty()) return false;
    // The member among the group's children, its id compared as exact text.
    TiXmlElement* member = app->FirstChildElement("member");
    while (member && Jquery::GetAttr(member, "id") != memberId) member = member->NextSiblingElement("member");
    if (!member) return false;
    m_mapIndex.erase(groupId);
    m_bUnsaved = true;
    member->SetAttribute("iconpath", path);
    member->SetAttribute("downloadid", id);
    return true;
}

std::vector<GroupXmlDao::MemberPicture> GroupXmlDao::GetMemberPictures(const StdString& groupId) {
    HAutoLock g(m_lock);
    std::vector<MemberPicture> members;
    TiXmlElement* app = MappedApp(groupId);
    if (!app) return members;
    for (TiXmlElement* m = app->FirstChildElement("member"); m; m = m->NextSiblingElement("member")) {
        MemberPicture picture{Jquery::GetAttr(m, "id"), Jquery::GetAttr(m, "downloadid"),
                              Jquery::GetAttr(m, "iconurl")};
        if (!picture.id.empty()) members.push_back(picture);
    }
    return members;
}

void GroupXmlDao::SetWaitFlag(int flag) {
    HAutoLock g(m_lock);
    m_nWaitFlag = flag;
}

int GroupXmlDao::GetWaitFlag() {
    HAutoLock g(m_lock);
    return m_nWaitFlag;
}

StdString GroupXmlDao::GetListId() {
    HAutoLock g(m_lock);
    return m_strListId;
}

void GroupXmlDao::SetListId(const StdString& id) {
    HAutoLock g(m_lock);
    m_strListId = id;
}
