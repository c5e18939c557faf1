// The conversion of the older desktop's data, once, when the shell starts
// the desktop in convert mode: the shared files userdata/desktop_config.xml,
// desktop_pd.xml and desktop_mt.xml, and per user userdata/<user>/
// usercfg.xml and desktop_pd.xml, become the tabs' data files (tab 1's and
// tab 0's) and the users' private.xml and ptprivate.xml.
//
// Nothing of the user's is lost on the way: an old file is deleted only
// once what it became is on disk (or when it held nothing to convert), an
// old or new file that cannot be read is kept aside under a new name, and
// every file is written whole and renamed. Runs on the window thread
// before the data file builder, without locks.
#pragma once

#include <tinyxml.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/utils/ItemTable.h"

class CConvertData {
public:
    // The documents the converted items go to.
    enum Target { kTabZero = 0, kCommon = 1, kProduct = 2, kUserProgress = 3 };
    // The old file being converted.
    enum Mode { kConfigFile = 0, kProductFile = 1, kCommonFile = 2 };
    enum ItemKind { kProgressItem, kCommonItem, kCatalogItem };

    // installFolder: the installation folder; itemTable: the desktop's tabs.
    CConvertData(const std::string& installFolder, const DesktopTabTable& itemTable);

    // The whole conversion; false only without an installation folder.
    bool Convert();
    // Outside convert mode: the shared desktop_mt.xml and desktop_pd.xml go.
    void DeleteOldFiles();

    // --- rules (old elements) ---
    // existing: the element the item updates, or null.
    static int DragFlagOf(const TiXmlElement* old, const TiXmlElement* existing);
    static int DefaultDragOf(int id);
    static int ChangePositionFlagOf(const TiXmlElement* old);
    // The new element's flag: 0 for an item that is not dragged, else the
    // old chgposition, else ChangePositionFlagOf.
    static int ChangePositionOf(const TiXmlElement* old, int drag);
    static int MapProgressStatus(const TiXmlElement* old);
    // 0 without upgrade, 2 for "1", 1 for any other text.
    static int StageOf(const TiXmlElement* old);
    static ItemKind ItemKindOf(const TiXmlElement* old);
    static Target TargetDocumentOf(const TiXmlElement* old, Mode mode);

private:
    // The ids a file's items keep in the product and tab-0 documents.
    struct Counted {
        std::set<int> tabZero;
        std::set<int> product;
        std::set<int>* Of(int target);
    };
    // What one old file fed, and how the saves of what it fed went.
    struct OldFile {
        bool converted = false;
        std::set<int> fed;  // targets it put items into or pruned
    };

    // Step 6: pass 1 (the users' progress items), pass 2 (their tools).
    void ExportData(const std::vector<std::string>& userFolders);
    // Target 0 (tab 0's file) or 2 (tab 1's file); false (logged) when it
    // cannot be written.
    bool SaveFile(int target);

    // path: the old file. False when it is missing or could not be read
    // (then it is kept aside).
    bool ConvertFile(const std::string& path, Mode mode, OldFile* file);
    void ConvertConfig(const TiXmlElement* root, Counted& counted);
    void ConvertShortcut(const TiXmlElement* old, Counted* counted, const TiXmlElement* oldCatalog);
    void ConvertCatalog(const TiXmlElement* old, Counted* counted);
    void FillProgressItem(const TiXmlElement* old, TiXmlElement* target, const TiXmlElement* oldCatalog) const;
    void FillCatalog(const TiXmlElement* old, TiXmlElement* target) const;
    void FillCommonItem(const TiXmlElement* old, TiXmlElement* target, const TiXmlElement* oldCatalog) const;
    // The position of a new item: its catalog's counter or the top's.
    int NextPosition(const TiXmlElement* oldCatalog) const;

    TiXmlDocument* DocumentOf(int target);
    TiXmlElement* FindItem(int id, int target, int parentId);
    // The id of a key seen while searching; -1 when none.
    int FindIdByToolId(const std::string& toolId) const;
    void InsertItem(int target, int parentId, const TiXmlElement* old, const TiXmlElement& element);
    static void PruneChildren(TiXmlElement* parent, const std::set<int>& counted);
    // False when the document is left without a config root. *writable
    // false: an unreadable file stayed where it was and is not written over.
    bool LoadOrCreateDocument(TiXmlDocument* document, const std::string& path, bool* writable);
    static void ResetDocument(TiXmlDocument* document);
    void LoadUserToolList(const std::string& userFolder);
    void BuildPrivateDocument();
    // The user's desktop_pd.xml into ptprivate.xml, then deleted; it stays
    // when its items could not be saved (false).
    bool ConvertUserProductFile(const std::string& userFolder);
    static bool HasItems(const TiXmlDocument& document);
    // An old file of userdata/ removed, or kept with a line saying why.
    void DeleteOrKeep(const std::string& relativePath, bool remove, const char* why);
    // Every save of a document the old file fed that was made succeeded,
    // and at least one was made.
    bool SavedWhole(const OldFile& file) const;

    std::string m_strRoot;  // "/"-separated, with its trailing "/"
    const DesktopTabTable& m_itemTable;
    TiXmlDocument m_docProduct;
    TiXmlDocument m_docTabZero;
    TiXmlDocument m_docCommon;
    TiXmlDocument m_docPrivate;
    TiXmlDocument m_docUserProgress;
    std::string m_strProductPath;
    std::string m_strTabZeroPath;
    bool m_bProductWritable = true;
    bool m_bTabZeroWritable = true;
    Mode m_nMode = kConfigFile;
    int m_nTopPosition = 1;
    int m_nCatalogPosition = 1;
    std::map<std::string, int> m_mapToolIds;
    std::map<std::string, bool> m_mapUserTools;
    bool m_bConverted = false;

    // --- what reached the disk ---
    // The file being converted (its fed targets are recorded).
    OldFile* m_pFile = nullptr;
    OldFile m_config, m_product, m_common;
    // Saves: 0 not made, 1 made, -1 failed.
    int m_nProductSaved = 0;
    int m_nTabZeroSaved = 0;
    int m_nPrivateSaved = 0;
    bool m_bPrivateFailed = false;
    bool m_bConfigDecided = false;
};
