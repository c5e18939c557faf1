#include "virtualfolder/service/VtlFldrService.h"

#include <sys/stat.h>

#include <cstdlib>

#include "httpd/Config.h"
#include "platform/MD5.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

std::mutex g_tableLock;
std::shared_ptr<VirtualFolderTable> g_table = std::make_shared<VirtualFolderTable>();

const char16_t kVirtualFolderVersion[] = u"virtualFolder";

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

StdString KeyOf(const VirtualFolderInfo& f) {
    return StdString(Utf8ToWString(f.tmId) + u" " + kVirtualFolderVersion);
}

// A folder takes part in searches while it is not removed and its folder exists.
void AddFolder(SearchPathMap& paths, const VirtualFolderInfo& f, bool spell) {
    if (f.indexState == 3) return;
    const std::string& path = spell ? f.correctIndexPath : f.indexPath;
    if (IsDirectory(path)) paths.emplace(KeyOf(f), path);
}

void AddNamedFolder(SearchPathMap& paths, const StdString& libId, const StdString& libVersion, bool spell) {
    if (libVersion != kVirtualFolderVersion) return;
    VirtualFolderInfo f;
    if (GetVirtualFolderTable()->FindFolder(WideToUtf8(libId), f)) AddFolder(paths, f, spell);
}

void AddAll(SearchPathMap& paths, bool spell) {
    for (const VirtualFolderInfo& f : GetVirtualFolderTable()->GetFolders()) AddFolder(paths, f, spell);
}

}  // namespace

void VirtualFolderTable::PutFolder(const VirtualFolderInfo& folder) {
    std::lock_guard<std::mutex> g(m_lock);
    for (VirtualFolderInfo& f : m_folders) {
        if (f.tmId == folder.tmId) {
            f = folder;
            return;
        }
    }
    m_folders.push_back(folder);
}

std::vector<VirtualFolderInfo> VirtualFolderTable::GetFolders() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_folders;
}

template <class Match>
bool VirtualFolderTable::FindWhere(Match match, VirtualFolderInfo& out) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (const VirtualFolderInfo& f : m_folders) {
        if (match(f)) {
            out = f;
            return true;
        }
    }
    return false;
}

template <class Match, class Change>
bool VirtualFolderTable::UpdateWhere(Match match, Change change) {
    std::lock_guard<std::mutex> g(m_lock);
    for (VirtualFolderInfo& f : m_folders) {
        if (match(f)) return change(f);
    }
    return false;
}

bool VirtualFolderTable::FindFolder(const std::string& tmId, VirtualFolderInfo& out) const {
    return FindWhere([&](const VirtualFolderInfo& f) { return f.tmId == tmId; }, out);
}

bool VirtualFolderTable::FindFolderByPath(const std::string& folderPath, VirtualFolderInfo& out) const {
    return FindWhere([&](const VirtualFolderInfo& f) { return f.folderPath == folderPath; }, out);
}

bool VirtualFolderTable::SetFolderVisible(const std::string& folderPath, bool visible) {
    return UpdateWhere([&](const VirtualFolderInfo& f) { return f.folderPath == folderPath; },
                       [&](VirtualFolderInfo& f) {
                           f.visible = visible;
                           return true;
                       });
}

bool VirtualFolderTable::MarkFolderRemoved(const std::string& tmId) {
    UpdateWhere([&](const VirtualFolderInfo& f) { return f.tmId == tmId; },
                [](VirtualFolderInfo& f) {
                    f.indexState = 3;
                    return true;
                });
    return true;
}

bool VirtualFolderTable::SetFolderStatusAttr(const std::string& folderPath, const std::string& name,
                                             const std::string& value) {
    return UpdateWhere([&](const VirtualFolderInfo& f) { return f.folderPath == folderPath; },
                       [&](VirtualFolderInfo& f) {
                           if (name == "visible")
                               f.visible = value == "true";
                           else if (name == "name")
                               f.name = value;
                           else if (name == "indexState")
                               f.indexState = std::atoi(value.c_str());
                           else
                               return false;
                           return true;
                       });
}

std::string VirtualFolderTable::GetFolderIdByPath(const std::string& path) {
    std::string slashed = path;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string id = MD5::GetStringMD5(slashed);
    if (!slashed.empty() && slashed.back() != '/') {
        size_t slash = slashed.rfind('/');
        size_t dot = slashed.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            id += "." + AsciiLower(slashed.substr(dot + 1));
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_entryPaths[id] = path;
    return id;
}

std::string VirtualFolderTable::GetPathByFolderId(const std::string& entryId) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entryPaths.find(entryId);
    return it == m_entryPaths.end() ? std::string() : it->second;
}

bool VirtualFolderTable::IsNonKpgDocFolder(const std::string& tmId) const {
    VirtualFolderInfo f;
    return FindFolder(tmId, f) && f.folderPath == Config::GetInstance()->GetNonKpgDocPath();
}

bool VirtualFolderTable::IsNonKpgDocFolderEmpty() const {
    return HFile::IsDirEmpty(Config::GetInstance()->GetNonKpgDocPath());
}

std::shared_ptr<VirtualFolderTable> GetVirtualFolderTable() {
    std::lock_guard<std::mutex> g(g_tableLock);
    return g_table;
}

void SetVirtualFolderTable(std::shared_ptr<VirtualFolderTable> table) {
    std::lock_guard<std::mutex> g(g_tableLock);
    g_table = table ? std::move(table) : std::make_shared<VirtualFolderTable>();
}

void VtlFldrService::StopWatcher() {}

bool VtlFldrService::InitVirtualFolder() {
    return GetVirtualFolderTable()->InitVirtualFolder();
}

std::string VtlFldrService::GetFolderPathByTmId(const std::string& tmId) {
    VirtualFolderInfo f;
    if (!GetVirtualFolderTable()->FindFolder(tmId, f) || f.indexState == 3) return std::string();
    return f.folderPath;
}

std::string VtlFldrService::GetFolderName(const std::string& tmId) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolder(tmId, f) ? f.name : std::string();
}

int VtlFldrService::GetFolderIndexState(const std::string& tmId) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolder(tmId, f) ? f.indexState : 3;
}

long VtlFldrService::GetFolderTotalNum(const std::string& tmId) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolder(tmId, f) ? f.totalNum : 0;
}

long VtlFldrService::GetFolderCompleteNum(const std::string& tmId) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolder(tmId, f) ? f.completeNum : 0;
}

bool VtlFldrService::IsFolderVisible(const std::string& folderPath) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolderByPath(folderPath, f) && f.visible;
}

bool VtlFldrService::SetFolderVisible(const std::string& folderPath, bool visible) {
    return GetVirtualFolderTable()->SetFolderVisible(folderPath, visible);
}

bool VtlFldrService::SetFolderStatusAttr(const std::string& folderPath, const std::string& name,
                                         const std::string& value) {
    return GetVirtualFolderTable()->SetFolderStatusAttr(folderPath, name, value);
}

bool VtlFldrService::MarkFolderRemoved(const std::string& tmId) {
    return GetVirtualFolderTable()->MarkFolderRemoved(tmId);
}

void VtlFldrService::GetIndexPath(SearchPathMap& paths, const StdString& libId, const StdString& libVersion) {
    AddNamedFolder(paths, libId, libVersion, false);
}

void VtlFldrService::GetCorrectIndexPath(SearchPathMap& paths, const StdString& libId, const StdString& libVersion) {
    AddNamedFolder(paths, libId, libVersion, true);
}

void VtlFldrService::GetAllIndexPaths(SearchPathMap& paths) {
    AddAll(paths, false);
}

void VtlFldrService::GetAllCorrectIndexPaths(SearchPathMap& paths) {
    AddAll(paths, true);
}

std::string VtlFldrXmlDao::GetFolderType(const std::string& folderPath) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolderByPath(folderPath, f) ? f.type : std::string();
}

void VtlFldrXmlDao::ResetCache() {
    GetVirtualFolderTable()->ResetCache();
}

std::string VtlFldrXmlDao::GetFolderIdByPath(const std::string& path) {
    return GetVirtualFolderTable()->GetFolderIdByPath(path);
}

std::string VtlFldrXmlDao::GetPathByFolderId(const std::string& entryId) {
    return GetVirtualFolderTable()->GetPathByFolderId(entryId);
}

bool VtlFldrXmlDao::IsNonKpgDocFolder(const std::string& tmId) {
    return GetVirtualFolderTable()->IsNonKpgDocFolder(tmId);
}

bool VtlFldrXmlDao::IsNonKpgDocFolderEmpty() {
    return GetVirtualFolderTable()->IsNonKpgDocFolderEmpty();
}

int VtlFldrStatusDao::GetIndexState(const std::string& folderPath) {
    VirtualFolderInfo f;
    return GetVirtualFolderTable()->FindFolderByPath(folderPath, f) ? f.indexState : 3;
}
