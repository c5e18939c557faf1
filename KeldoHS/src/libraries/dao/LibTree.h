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
#include "libraries/dto/LibraryDTO.h"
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
    // rest of the version is its display name. "success", or empty (nothing
    // moved) when the target folder is unknown or the file does not load.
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
    // Rows: records split by CR, fields by LF. A text without any row is
    // refused (false) and the file stays as it was.
    static bool SaveTreeRows(const StdString& rows);
    static bool SaveVirtualFolderRows(const StdString& rows);

    // Loads the file into doc and brings it in line with the installed
    // libraries, the virtual folders and (with addServerItems) the server
    // library list. The folder of folderId (null when unknown), or the root
    // for an empty id; null when the file does not load. The caller holds
    // Lock().
    static TiXmlElement* LoadSyncedTree(TiXmlDocument& doc, const StdString& folderId, bool addServerItems);

    // How a synchronisation runs; LoadSyncedTree above uses the defaults.
    struct SyncOptions {
        bool libraries = true;        // bring the library items in line (else only folder ids and virtual items)
        bool markDoubleClick = true;  // loadLibType on added libraries whose package lies outside the library folders
        bool homeOnly = false;        // only what the home page shows (IsShownOnHome, visible virtual folders)
        bool addServerItems = false;
    };
    static TiXmlElement* LoadSyncedTree(TiXmlDocument& doc, const StdString& folderId, const SyncOptions& options);

    // Records of a row text: only the first six fields are read; empty
    // records are skipped.
    static std::vector<LibTreeRow> ParseRows(const StdString& rows);

    // --- rendered tables (LibTreeHtml.cpp, LibTreeManageHtml.cpp) ---
    // Every value from the file, a library, the server list or a virtual
    // folder is escaped for its place in the mark-up.

    // The rows of the whole tree for the home page (home) or the plain
    // administration table; false (out untouched) when the file does not load.
    static bool GetLibTreeHtml(StdString& out, bool home);
    // Appends the row of the element and the rows below it (a management
    // row when manage is set).
    static void RenderNode(const StdString& parentRowId, TiXmlElement* element, StdString& out, int index, bool home,
                           bool manage);
    // The text ends in a date in parentheses: "(yyyy-mm-dd)".
    static bool IsDateSuffixed(const std::string& textUtf8);
    // Its own visibility; a patch's is that of its base when the base is
    // installed.
    static bool IsShownOnHome(const LibraryDTO& library);
    // True when the first leaf sorts after the second: local libraries and
    // virtual folders by lower-cased name, then the server list's by name.
    static bool CompareLeaves(const TiXmlElement* first, const TiXmlElement* second);

    // The management page: the rows of a folder's subtree (the whole tree
    // for an empty id, with the server list's libraries); out untouched
    // when the folder is unknown.
    static void GetFolderRowsHtml(StdString& out, const StdString& folderId);
    static StdString BuildManageRow(const TiXmlElement* element, const LibTreeRow& row);
    // The row of the folder of downloaded non-package documents among the
    // element's children; childIndex rises when it produced one.
    static bool BuildNonKpgFolderRow(TiXmlElement* element, StdString& out, int& childIndex, bool home, bool manage);
    static bool GetVirtualFolderTableHtml(StdString& out);
    static void BuildVirtualFolderRows(StdString& out, TiXmlElement* root);
    // ' title="..."' and the text of a virtual folder's index-state cell.
    static StdString BuildVirtualFolderStatus(const StdString& virtualId);
    // The folder lists of the left navigation and of the move dialog, three
    // levels deep.
    static StdString GetLeftNaviHtml();
    // Drops the kept left navigation: the next one is written afresh.
    static void ForgetLeftNaviHtml();
    static StdString GetMoveToTreeHtml();

    static HLock& Lock();
};
