// The virtual folders of the user's own documents, as the rest of the server
// sees them. Every look-up goes to one replaceable table: the default one
// knows no folders (empty paths and names, nothing visible, writes nothing);
// tests put folders into it, and the workspace service replaces it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

// Index and spell-check folders by library key ("id version"; for a virtual
// folder "tmId virtualFolder"). The first path of a key is kept.
typedef std::map<StdString, std::string> SearchPathMap;

struct VirtualFolderInfo {
    std::string tmId;
    std::string name;
    std::string folderPath;
    std::string indexPath;
    std::string correctIndexPath;
    std::string type;    // "NonKpg" for the folder of downloaded documents
    int indexState = 0;  // 0 indexed, 1 new, 2 to update, 3 removed
    bool visible = false;
    long totalNum = 0;
    long completeNum = 0;
};

// The default table. Virtual so that the workspace service can stand in
// for it; the lock keeps concurrent requests and tests apart.
class VirtualFolderTable {
public:
    virtual ~VirtualFolderTable() = default;

    virtual void PutFolder(const VirtualFolderInfo& folder);
    virtual std::vector<VirtualFolderInfo> GetFolders() const;
    virtual bool FindFolder(const std::string& tmId, VirtualFolderInfo& out) const;
    virtual bool FindFolderByPath(const std::string& folderPath, VirtualFolderInfo& out) const;

    virtual bool InitVirtualFolder() { return true; }
    virtual void ResetCache() {}
    virtual bool SetFolderVisible(const std::string& folderPath, bool visible);
    virtual bool MarkFolderRemoved(const std::string& tmId);
    virtual bool SetFolderStatusAttr(const std::string& folderPath, const std::string& name, const std::string& value);
    // Entry ids of paths inside the folders: a digest of the path ("\" read
    // as "/"), for a file followed by "." and its lower-case extension. The
    // table remembers every path it named, so the id leads back to it.
    virtual std::string GetFolderIdByPath(const std::string& path);
    // Empty for an id that was never handed out.
    virtual std::string GetPathByFolderId(const std::string& entryId) const;
    // The folder of downloaded non-package documents is Config's
    // GetNonKpgDocPath: whether the id names it, and whether it holds nothing.
    virtual bool IsNonKpgDocFolder(const std::string& tmId) const;
    virtual bool IsNonKpgDocFolderEmpty() const;

private:
    template <class Match>
    bool FindWhere(Match match, VirtualFolderInfo& out) const;
    // Changes the first folder that matches; false when none matches or the change refuses.
    template <class Match, class Change>
    bool UpdateWhere(Match match, Change change);

    mutable std::mutex m_lock;
    std::vector<VirtualFolderInfo> m_folders;
    std::map<std::string, std::string> m_entryPaths;
};

// The table in use; tests and the workspace service replace it.
std::shared_ptr<VirtualFolderTable> GetVirtualFolderTable();
void SetVirtualFolderTable(std::shared_ptr<VirtualFolderTable> table);

class VtlFldrService {
public:
    static void StopWatcher();
    static bool InitVirtualFolder();
    // Path on disk; empty when the id is unknown or the folder is removed.
    static std::string GetFolderPathByTmId(const std::string& tmId);
    static std::string GetFolderName(const std::string& tmId);
    static int GetFolderIndexState(const std::string& tmId);
    static long GetFolderTotalNum(const std::string& tmId);
    static long GetFolderCompleteNum(const std::string& tmId);
    static bool IsFolderVisible(const std::string& folderPath);
    static bool SetFolderVisible(const std::string& folderPath, bool visible);
    static bool SetFolderStatusAttr(const std::string& folderPath, const std::string& name, const std::string& value);
    static bool MarkFolderRemoved(const std::string& tmId);
    // Adds the index (spell-check) folder of the virtual folder that
    // (id, version) names; a virtual folder's version is "virtualFolder".
    static void GetIndexPath(SearchPathMap& paths, const StdString& libId, const StdString& libVersion);
    static void GetCorrectIndexPath(SearchPathMap& paths, const StdString& libId, const StdString& libVersion);
    static void GetAllIndexPaths(SearchPathMap& paths);
    static void GetAllCorrectIndexPaths(SearchPathMap& paths);
};

class VtlFldrXmlDao {
public:
    // "NonKpg" marks the folder of downloaded non-package documents.
    static std::string GetFolderType(const std::string& folderPath);
    static void ResetCache();
    static std::string GetFolderIdByPath(const std::string& path);
    static std::string GetPathByFolderId(const std::string& entryId);
    static bool IsNonKpgDocFolder(const std::string& tmId);
    static bool IsNonKpgDocFolderEmpty();
};

class VtlFldrStatusDao {
public:
    static int GetIndexState(const std::string& folderPath);
};

class VtlFldrDirecDao {
public:
    static bool IsShowHiddenFiles() { return false; }
    static bool IsShowSystemFiles() { return false; }
};
