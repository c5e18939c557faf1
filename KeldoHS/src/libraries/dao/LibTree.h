// The user's tree of folders of libraries and virtual folders, kept in
// appearance/LibTree.xml. No tree is kept in memory: every operation loads
// the file, changes it, saves it (atomically) when it changed and drops it.
// Every cycle that changes the file holds the LibTree lock, taken before
// the virtual-folder table's lock and never after it.
//
// File shape: a root "folder" (name), nested "folder" elements (name,
// folderId, status "expanded"/"collapsed"), "item" leaves (libid,
// libversion, optional loadLibType "doubleClick") and "virtualItem" leaves
// (virtualId, virtualName).
#pragma once

#include <string>
#include <vector>

#include "libraries/dto/LibIdVersion.h"
#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class TiXmlDocument;
class TiXmlElement;

// One row of a rendered tree table; the browser sends the first six back
// when it saves the tree.
struct LibTreeRow {
    StdString strRowId;
    StdString strRowClass;
    StdString strId;       // library id or virtual id; empty for a folder
    StdString strVersion;  // library version, or "virtualFolder"
    StdString strName;
    StdString strFolderId;
    StdString strDownloadState;  // "1" installed, "0" server list only, "9" non-package folder
};

class LibTree {
public:
    // Narrow path of appearance/LibTree.xml; creates "appearance/" when missing.
    static std::string GetFilePath();

    // The new folder's id, or "error".
    static StdString CreateFolder(const StdString& name, const StdString& parentFolderId);
    // "success" or empty.
    static StdString RenameFolder(const StdString& folderId, const StdString& name);
    // "ids\r\nversions" of the folder's libraries that the server list did
    // not remove, or empty when the folder is unknown.
    static StdString DeleteFolder(const StdString& folderId);
    static bool SetFolderStatus(const StdString& folderId, bool expanded);
    // A version beginning with "virtualFolder" moves a virtual folder; the
    // rest of the version is its display name. "success" once the file has
    // a root, also when the target folder is unknown.
    static StdString MoveToFolder(const StdString& folderId, const StdString& id, const StdString& version);
    static StdString RenameVirtualItem(const StdString& virtualId, const StdString& name);
    static bool ReplaceItem(const StdString& oldLibId, const StdString& oldLibVersion, const StdString& newLibId,
                            const StdString& newLibVersion);
    // Texts already UTF-8. True when removed, or when it was not in the tree.
    static bool DeleteItem(const std::string& libIdUtf8, const std::string& libVersionUtf8);
    static void RemoveLibItems(const StdString& libId, const StdString& libVersion);
    // The libraries (id, version) and virtual folders (id, "virtualFolder")
    // of the folder's subtree; the whole tree for an empty id.
    static bool GetLibsInFolder(const StdString& folderId, std::vector<LibIdVersion>& libs);
    // Rows: records split by CR, fields by LF.
    static bool SaveTreeRows(const StdString& rows);
    static bool SaveVirtualFolderRows(const StdString& rows);

    // Loads the file into doc and brings it in line with the installed
    // libraries, the virtual folders and (with addServerItems) the server
    // library list. The folder of folderId (null when unknown), or the root
    // for an empty id; null when the file does not load. The caller holds
    // Lock().
    static TiXmlElement* LoadSyncedTree(TiXmlDocument& doc, const StdString& folderId, bool addServerItems);

    // Records of a row text: only the first six fields are read; empty
    // records are skipped.
    static std::vector<LibTreeRow> ParseRows(const StdString& rows);

    static HLock& Lock();
};
