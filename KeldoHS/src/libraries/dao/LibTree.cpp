/*
 * Keeps the library tree in an XML file: nested folder elements that hold item elements for
 * libraries and virtualItem elements for virtual folders. An edit takes the one shared lock, loads
 * the file into a fresh document, changes it in memory and saves it whole, so no tree is held
 * between calls. LoadSyncedTree also brings the loaded tree into line with the shown libraries,
 * the virtual folders and, if asked, the server list. It does not take the lock itself; the
 * methods here that use it hold the lock around the call. Element pointers live only as long as
 * the caller's document.
 */
#include "libraries/dao/LibTree.h"

#include <tinyxml.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "httpd/Config.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/service/LibService.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "utils/XmlLimits.h"

namespace {

const char* const kFolder = "folder";
const char* const kItem = "item";
const char* const kVirtualItem = "virtualItem";
// Stands in the version field to mark a virtual folder. MoveToFolder also accepts it with the
// display name attached: "virtualFolderDocs" means a virtual folder shown as "Docs".
const char16_t* const kVirtualVersion = u"virtualFolder";

// --- the library model's views that the synchronisation reads ---

// Shown libraries by key: the in-use member of every base family and the
// representatives of the extensions without a base.
bool GetShownLibraries(LibraryDTOPtrMap& libraries) {
    return LibService::GetLibraryMap(libraries);
}

// Keys of the server library list.
std::set<std::string> GetServerListKeys() {
    ServerLibItemMap items;
    ServerLibList::GetInstance()->GetAllEntries(items);
    std::set<std::string> keys;
    // These keys are compared with the ones KeyOf builds, so both have to follow the same pattern.
    for (const auto& entry : items) keys.insert(WideToUtf8(entry.first));
    return keys;
}

// (libid, libversion) of every library of the server list that the tree
// does not name.
std::vector<std::pair<std::string, std::string>> GetServerListItems() {
    ServerLibItemMap items;
    ServerLibList::GetInstance()->GetItemsOutsideTree(items);
    std::vector<std::pair<std::string, std::string>> libs;
    for (const auto& entry : items)
        libs.emplace_back(WideToUtf8(entry.second.libid), WideToUtf8(entry.second.libversion));
    return libs;
}

// True when the server list held the library and has dropped it.
bool RemoveFromServerList(const StdString& libId, const StdString& libVersion) {
    return ServerLibList::GetInstance()->RemoveLib(libId, libVersion, StdString());
}

// --- document helpers ---

bool IsReadOnly() {
    return Config::GetInstance()->GetSysParam().IsReadOnly();
}

// Tells a missing attribute from an empty one: a folder with an empty folderId counts as having an
// id and is not given a new one.
bool HasAttr(const TiXmlElement* el, const char* name) {
    return el->Attribute(name) != nullptr;
}

bool IsTag(const TiXmlElement* el, const char* tag) {
    return el->ValueStr() == tag;
}

// Id and version with one blank between: "lib1" and "V2" give "lib1 V2". The map of shown
// libraries is searched with this text, so the format must match its keys.
std::string KeyOf(const std::string& libIdUtf8, const std::string& libVersionUtf8) {
    return libIdUtf8 + " " + libVersionUtf8;
}

// Only the start is compared, since the display name may follow the marker.
bool IsVirtualVersion(const StdString& version) {
    return version.StartsWith(kVirtualVersion);
}

// Loads the file as UTF-8; logs the failure (loadMessage for a file that
// does not load) and gives null when there is no root element.
TiXmlElement* LoadTree(TiXmlDocument& doc, const std::string& path, const char* loadMessage) {
    // The message is used as a format string with the path as its one argument, so each
    // loadMessage needs exactly one %s.
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true)) {
        LOG_ERROR(loadMessage, path.c_str());
        return nullptr;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) LOG_ERROR("Can not find root element.");
    return root;
}

TiXmlElement* LoadTree(TiXmlDocument& doc, const std::string& path) {
    return LoadTree(doc, path, "Load file error: filename = %s.");
}

// Saves atomically; the writable form first clears a read-only mark the
// user may have put on the file. Failures are logged.
bool SaveTree(const TiXmlDocument& doc, const std::string& path, bool writable) {
    if (writable && HFile::IsFileExist(path)) HFile::SetWritable(path);
    if (Jquery::SaveFile(path, &doc)) return true;
    LOG_ERROR("Save file error: filename = %s.", path.c_str());
    return false;
}

// Depth-first pre-order over the folders below start.
TiXmlElement* FindFolderById(TiXmlElement* start, const std::string& idUtf8) {
    // The start element itself is not compared, so the root cannot be found by id; callers that
    // allow the root use an empty id for it.
    for (TiXmlElement* el = start->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder)) {
        if (HasAttr(el, "folderId") && GetXmlAttribute(el, "folderId") == idUtf8) return el;
        if (TiXmlElement* found = FindFolderById(el, idUtf8)) return found;
    }
    return nullptr;
}

// A folder's own items first, then its sub-folders in document order.
TiXmlElement* FindItem(TiXmlElement* folder, const std::string& idUtf8, const std::string& versionUtf8) {
    for (TiXmlElement* el = folder->FirstChildElement(kItem); el; el = el->NextSiblingElement(kItem))
        if (GetXmlAttribute(el, "libid") == idUtf8 && GetXmlAttribute(el, "libversion") == versionUtf8) return el;
    for (TiXmlElement* el = folder->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder))
        if (TiXmlElement* found = FindItem(el, idUtf8, versionUtf8)) return found;
    return nullptr;
}

// At most one entry per folder goes; every folder is searched, so copies in
// different folders all go.
void RemoveEntry(TiXmlElement* folder, const StdString& id, const StdString& version) {
    bool isVirtual = IsVirtualVersion(version);
    std::string idUtf8 = WideToUtf8(id), versionUtf8 = WideToUtf8(version);
    // An entry of a virtual folder stores no version, so it is matched by its id alone.
    const char* tag = isVirtual ? kVirtualItem : kItem;
    for (TiXmlElement* el = folder->FirstChildElement(tag); el; el = el->NextSiblingElement(tag)) {
        bool match = isVirtual
                         ? GetXmlAttribute(el, "virtualId") == idUtf8
                         : GetXmlAttribute(el, "libid") == idUtf8 && GetXmlAttribute(el, "libversion") == versionUtf8;
        if (match) {
            folder->RemoveChild(el);
            // RemoveChild has deleted the element, so the loop must end here: stepping on from it
            // would read freed memory.
            break;
        }
    }
    for (TiXmlElement* el = folder->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder))
        RemoveEntry(el, id, version);
}

// Adds to the list without clearing it: first the folder's libraries, then its virtual folders,
// then the sub-folders. Virtual folders get the bare marker as version, which lets a reader of the
// list tell them apart.
void CollectLibs(const TiXmlElement* folder, std::vector<LibIdVersion>& libs) {
    for (const TiXmlElement* el = folder->FirstChildElement(kItem); el; el = el->NextSiblingElement(kItem))
        libs.emplace_back(Utf8ToWString(GetXmlAttribute(el, "libid")),
                          Utf8ToWString(GetXmlAttribute(el, "libversion")));
    for (const TiXmlElement* el = folder->FirstChildElement(kVirtualItem); el;
         el = el->NextSiblingElement(kVirtualItem))
        libs.emplace_back(Utf8ToWString(GetXmlAttribute(el, "virtualId")), StdString(kVirtualVersion));
    for (const TiXmlElement* el = folder->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder))
        CollectLibs(el, libs);
}

// Every element of a tag in document order.
void CollectElements(TiXmlElement* start, const char* tag, std::vector<TiXmlElement*>& out) {
    // The start element is left out, and the search also goes into elements that match. Callers
    // get plain pointers and make their changes after the walk, so a removal cannot disturb it.
    for (TiXmlElement* el = start->FirstChildElement(); el; el = el->NextSiblingElement()) {
        if (IsTag(el, tag)) out.push_back(el);
        CollectElements(el, tag, out);
    }
}

void CollectFolderIds(const TiXmlElement* start, std::set<std::string>& ids) {
    for (const TiXmlElement* el = start->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder)) {
        if (HasAttr(el, "folderId")) ids.insert(GetXmlAttribute(el, "folderId"));
        CollectFolderIds(el, ids);
    }
}

// The value itself when the file does not hold it yet, else the next free
// value: two folders made in one millisecond must not share an id.
uint64_t FreeFolderId(uint64_t value, const std::set<std::string>& used) {
    char buf[50];
    // With 1000 and 1001 in use, the value 1000 leads to 1002. The comparison is on the decimal
    // text, the form in which the ids stand in the file.
    for (;; ++value) {
        snprintf(buf, sizeof buf, "%" PRIu64, value);
        if (!used.count(buf)) return value;
    }
}

std::string FormatId(uint64_t value) {
    char buf[50];
    snprintf(buf, sizeof buf, "%" PRIu64, value);
    return buf;
}

// Folders without a folderId get one, in pre-order, from a counter that
// starts at the current second times 1000.
bool GiveFolderIds(TiXmlElement* start, uint64_t& counter, std::set<std::string>& used) {
    bool given = false;
    for (TiXmlElement* el = start->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder)) {
        if (!HasAttr(el, "folderId")) {
            counter = FreeFolderId(counter, used);
            // The counter moves past the id just given. Starting at 5000, two folders without an
            // id get 5000 and 5001, or 5000 and 5002 if 5001 is taken.
            std::string id = FormatId(counter++);
            used.insert(id);
            el->SetAttribute("folderId", id);
            given = true;
        }
        // The recursive call stands before the "or" on purpose: with given first, short-circuit
        // evaluation would skip the sub-folders once an id had been given.
        given = GiveFolderIds(el, counter, used) || given;
    }
    return given;
}

// Step 4 of the synchronisation: items of libraries no longer shown (on
// the home page: also those it hides), and second occurrences of a key, go;
// items of the server list stay.
void DropUnshownItems(TiXmlElement* folder, const LibraryDTOPtrMap& shown, const std::set<std::string>& serverKeys,
                      bool homeOnly, std::set<std::string>& seen) {
    for (TiXmlElement* el = folder->FirstChildElement(kItem); el;) {
        // The next item is fetched before the current one may be removed, because removal deletes
        // the element.
        TiXmlElement* next = el->NextSiblingElement(kItem);
        std::string key = KeyOf(GetXmlAttribute(el, "libid"), GetXmlAttribute(el, "libversion"));
        if (!serverKeys.count(key)) {
            auto lib = shown.find(StdString(Utf8ToWString(key)));
            // On the home page a key without a library object counts as hidden; elsewhere it is
            // enough that the key is in the map.
            bool hidden = lib == shown.end() || (homeOnly && (!lib->second || !LibTree::IsShownOnHome(*lib->second)));
            // The key goes into seen only when the item is not hidden, and insert reports false
            // for a key already there. The first occurrence stays: a folder's own items come
            // before those of its sub-folders.
            if (hidden || !seen.insert(key).second) folder->RemoveChild(el);
        }
        el = next;
    }
    for (TiXmlElement* el = folder->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder))
        DropUnshownItems(el, shown, serverKeys, homeOnly, seen);
}

TiXmlElement* AppendItem(TiXmlElement* parent, const std::string& idUtf8, const std::string& versionUtf8) {
    TiXmlElement item(kItem);
    item.SetAttribute("libid", idUtf8);
    item.SetAttribute("libversion", versionUtf8);
    // TinyXML inserts a copy of the local element, so the returned pointer is to the copy in the
    // tree and stays valid after this function ends.
    return parent->InsertEndChild(item)->ToElement();
}

void AppendVirtualItem(TiXmlElement* parent, const std::string& idUtf8, const std::string& nameUtf8) {
    TiXmlElement item(kVirtualItem);
    item.SetAttribute("virtualId", idUtf8);
    item.SetAttribute("virtualName", nameUtf8);
    parent->InsertEndChild(item);
}

// Step 8: virtual items whose folder is gone (on the home page: or hidden)
// go; the others lend their name to the virtual-folder status.
void SyncVirtualItems(TiXmlElement* folder, bool homeOnly, std::set<std::string>& recorded) {
    for (TiXmlElement* el = folder->FirstChildElement(kVirtualItem); el;) {
        // Fetched ahead for the same reason as in DropUnshownItems: the current element may be
        // deleted below.
        TiXmlElement* next = el->NextSiblingElement(kVirtualItem);
        std::string id = GetXmlAttribute(el, "virtualId");
        std::string path = VtlFldrService::GetFolderPathByTmId(id);
        if (path.empty() || (homeOnly && !VtlFldrService::IsFolderVisible(path))) {
            folder->RemoveChild(el);
        } else {
            // The tree holds the name in HTML-escaped form, so it is unescaped before it goes to
            // the folder status.
            StdString name = HtmlUnescapeText(StdString(Utf8ToWString(GetXmlAttribute(el, "virtualName"))));
            VtlFldrService::SetFolderStatusAttr(path, "name", SysText(name));
            // The caller uses these ids to see which virtual folders already have an entry and
            // need none at the root.
            recorded.insert(id);
        }
        el = next;
    }
    for (TiXmlElement* el = folder->FirstChildElement(kFolder); el; el = el->NextSiblingElement(kFolder))
        SyncVirtualItems(el, homeOnly, recorded);
}

// Step 3: folders without an id get one unless the server runs read-only;
// true when any was given.
bool GiveMissingFolderIds(TiXmlElement* root) {
    // Without an id a folder cannot be reached through FindFolderById, so on a read-only server
    // such folders stay unaddressable.
    if (IsReadOnly()) return false;
    std::set<std::string> used;
    // All existing ids are gathered first; otherwise a new id could equal one that stands further
    // down in the file.
    CollectFolderIds(root, used);
    uint64_t counter = static_cast<uint64_t>(time(nullptr)) * 1000;
    return GiveFolderIds(root, counter, used);
}

}  // namespace

std::string LibTree::GetFilePath() {
    std::string dir = Config::GetInstance()->GetRootPath() + "appearance/";
    // Asking for the path also creates the folder when it is missing, so a first save has a place
    // to write to.
    if (!HFile::IsDirExist(dir)) HFile::MakeDir(dir);
    return dir + "LibTree.xml";
}

HLock& LibTree::Lock() {
    // A local static gives all callers the same lock, created at the first call.
    static HLock lock;
    return lock;
}

StdString LibTree::CreateFolder(const StdString& name, const StdString& parentFolderId) {
    // Each failure returns this text; success returns the id of the new folder.
    StdString result = u"error";
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return result;
    // An empty parent id means the root, while an unknown one is an error that leaves the file
    // untouched.
    TiXmlElement* parent = parentFolderId.IsEmpty() ? root : FindFolderById(root, WideToUtf8(parentFolderId));
    if (!parent) return result;
    std::set<std::string> used;
    CollectFolderIds(root, used);
    // The id is the current time in milliseconds, moved up if the file already uses it.
    uint64_t now = static_cast<uint64_t>(StringToInt64(WideToUtf8(GetTimeMillisText()).c_str()));
    std::string id = FormatId(FreeFolderId(now, used));
    TiXmlElement folder(kFolder);
    folder.SetAttribute("folderId", id);
    folder.SetAttribute("name", WideToUtf8(name));
    folder.SetAttribute("status", "expanded");
    // The new folder goes ahead of its sibling folders; only a parent without sub-folders gets it
    // at the end.
    if (TiXmlElement* first = parent->FirstChildElement(kFolder))
        parent->InsertBeforeChild(first, folder);
    else
        parent->InsertEndChild(folder);
    if (!SaveTree(doc, path, false)) return result;
    return StdString(Utf8ToWString(id));
}

StdString LibTree::RenameFolder(const StdString& folderId, const StdString& name) {
    // An empty result stands for every kind of failure here; only a completed save gives
    // "success".
    if (folderId.IsEmpty() || name.IsEmpty()) return StdString();
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return StdString();
    TiXmlElement* folder = FindFolderById(root, WideToUtf8(folderId));
    if (!folder) return StdString();
    folder->SetAttribute("name", WideToUtf8(name));
    return SaveTree(doc, path, false) ? StdString(u"success") : StdString();
}

StdString LibTree::DeleteFolder(const StdString& folderId) {
    if (folderId.IsEmpty()) return StdString();
    HAutoLock guard(Lock());
    TiXmlDocument doc;
    // The synchronised tree is used so that the folder's list leaves out libraries that are no
    // longer shown. Server list items are not added.
    TiXmlElement* folder = LoadSyncedTree(doc, folderId, false);
    if (!folder || !folder->Parent()) return StdString();
    std::vector<LibIdVersion> libs;
    // The contents must be collected before the folder is removed, as its elements are deleted
    // with it.
    CollectLibs(folder, libs);
    StdString ids, versions;
    for (const LibIdVersion& lib : libs) {
        // Libraries that the server list has just dropped are finished with; only the others are
        // reported to the caller.
        if (RemoveFromServerList(lib.GetLibId(), lib.GetLibVersion())) continue;
        ids = ids + lib.GetLibId() + StdString(u",");
        versions = versions + lib.GetLibVersion() + StdString(u"||||");
    }
    // Cuts the last separator, one character for ids and four for versions. Libraries a and b with
    // V1 and V2 give "a,b", a line break and "V1||||V2". A folder with nothing to report gives the
    // line break alone, which keeps success apart from the empty failure result.
    if (!ids.IsEmpty()) ids = ids.SubString(0, ids.Length() - 1);
    if (!versions.IsEmpty()) versions = versions.SubString(0, versions.Length() - 4);
    folder->Parent()->RemoveChild(folder);
    if (!SaveTree(doc, GetFilePath(), false)) return StdString();
    return ids + StdString(u"\r\n") + versions;
}

bool LibTree::SetFolderStatus(const StdString& folderId, bool expanded) {
    // In read-only mode the state is not stored, yet the caller is told it went well, so opening a
    // folder raises no error.
    if (IsReadOnly()) return true;
    // Locked like every other writer, so two saves cannot lose a change.
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return false;
    std::string id = WideToUtf8(folderId);
    TiXmlElement* folder = FindFolderById(root, id);
    if (!folder) {
        LOG_ERROR("cannot find folder by id %s", id.c_str());
        return false;
    }
    folder->SetAttribute("status", expanded ? "expanded" : "collapsed");
    // Saved in the writable form, so a read-only mark on the file does not stop the change.
    return SaveTree(doc, path, true);
}

StdString LibTree::MoveToFolder(const StdString& folderId, const StdString& id, const StdString& version) {
    if (id.IsEmpty() || version.IsEmpty()) return StdString();
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return StdString();
    TiXmlElement* target = folderId.IsEmpty() ? root : FindFolderById(root, WideToUtf8(folderId));
    // The folder may have gone since the page showed it: nothing moves.
    if (!target) return StdString();
    // Removal comes after the target is known, or an unknown folder would cost the entry its
    // place. It takes out only items, never folders, so the target pointer stays valid.
    RemoveEntry(root, id, version);
    // For a virtual folder the text after the marker becomes the entry's name; with the bare
    // marker that name is empty.
    if (IsVirtualVersion(version))
        AppendVirtualItem(target, WideToUtf8(id), WideToUtf8(version.SubString(StdString(kVirtualVersion).Length())));
    else
        AppendItem(target, WideToUtf8(id), WideToUtf8(version));
    return SaveTree(doc, path, false) ? StdString(u"success") : StdString();
}

StdString LibTree::RenameVirtualItem(const StdString& virtualId, const StdString& name) {
    if (virtualId.IsEmpty() || name.IsEmpty()) return StdString();
    HAutoLock guard(Lock());
    Jquery tree;
    if (!tree.LoadFile(GetFilePath(), true)) return StdString();
    TiXmlElement* root = tree.GetDocument()->RootElement();
    std::string idUtf8 = WideToUtf8(virtualId), nameUtf8 = WideToUtf8(name);
    std::vector<TiXmlElement*> items;
    CollectElements(root, kVirtualItem, items);
    for (TiXmlElement* el : items) {
        // Only the first entry with this id is renamed, then the method returns.
        if (GetXmlAttribute(el, "virtualId") != idUtf8) continue;
        el->SetAttribute("virtualName", nameUtf8);
        return tree.Save() ? StdString(u"success") : StdString();
    }
    // A virtual folder the tree does not name yet gets an entry at the root with the new name. The
    // empty result covers this case as well, so it does not prove that nothing was written.
    AppendVirtualItem(root, idUtf8, nameUtf8);
    tree.Save();
    return StdString();
}

bool LibTree::ReplaceItem(const StdString& oldLibId, const StdString& oldLibVersion, const StdString& newLibId,
                          const StdString& newLibVersion) {
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path, "Load file error:  filename = %s.");
    if (!root) return false;
    std::string oldId = WideToUtf8(oldLibId), oldVersion = WideToUtf8(oldLibVersion);
    std::vector<TiXmlElement*> items;
    CollectElements(root, kItem, items);
    // The first match in document order is changed in place, so the new library takes over the
    // position and folder of the old one. Without a match nothing is saved and the result is
    // false.
    for (TiXmlElement* el : items) {
        if (GetXmlAttribute(el, "libid") != oldId || GetXmlAttribute(el, "libversion") != oldVersion) continue;
        el->SetAttribute("libid", WideToUtf8(newLibId));
        el->SetAttribute("libversion", WideToUtf8(newLibVersion));
        return SaveTree(doc, path, false);
    }
    return false;
}

bool LibTree::DeleteItem(const std::string& libIdUtf8, const std::string& libVersionUtf8) {
    // Locked like every other writer, so two saves cannot lose a change.
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return false;
    TiXmlElement* item = FindItem(root, libIdUtf8, libVersionUtf8);
    if (!item) {
        LOG_ERROR("Can not find node: LibId = %s LibVersion = %s", libIdUtf8.c_str(), libVersionUtf8.c_str());
        // An item that is not there counts as deleted: the wanted state is reached, and no save is
        // needed.
        return true;
    }
    if (!item->Parent()->RemoveChild(item)) {
        LOG_ERROR("Delete node error: LibId = %s LibVersion = %s", libIdUtf8.c_str(), libVersionUtf8.c_str());
        return false;
    }
    return SaveTree(doc, path, true);
}

void LibTree::RemoveLibItems(const StdString& libId, const StdString& libVersion) {
    if (libId.IsEmpty() || libVersion.IsEmpty()) return;
    HAutoLock guard(Lock());
    Jquery tree;
    if (!tree.LoadFile(GetFilePath(), true)) return;
    std::string id = WideToUtf8(libId), version = WideToUtf8(libVersion);
    std::vector<TiXmlElement*> items;
    // The tree may name the library in several folders. All its items are collected before the
    // first removal, so every copy goes and the walk is not disturbed.
    CollectElements(tree.GetDocument()->RootElement(), kItem, items);
    bool removed = false;
    for (TiXmlElement* el : items) {
        if (GetXmlAttribute(el, "libid") != id || GetXmlAttribute(el, "libversion") != version) continue;
        el->Parent()->RemoveChild(el);
        removed = true;
    }
    // The file is written only if something was removed.
    if (removed && !tree.Save()) LOG_ERROR("Save file error: filename = %s.", tree.GetPath().c_str());
}

bool LibTree::GetLibsInFolder(const StdString& folderId, std::vector<LibIdVersion>& libs) {
    HAutoLock guard(Lock());
    TiXmlDocument doc;
    // An empty folder id stands for the whole tree. Since the tree is synchronised first,
    // libraries and virtual folders not yet in the file are listed as well.
    TiXmlElement* folder = LoadSyncedTree(doc, folderId, false);
    if (!folder) return false;
    CollectLibs(folder, libs);
    return true;
}

// Records are separated by carriage returns and their fields by line feeds, in the order in which
// they are assigned below: row id, row class, id, version, name, folder id.
std::vector<LibTreeRow> LibTree::ParseRows(const StdString& rows) {
    std::vector<LibTreeRow> out;
    for (const StdString& record : SplitStringByChar(rows, u'\r')) {
        if (record.IsEmpty()) continue;
        std::vector<StdString> f = SplitStringByChar(record, u'\n');
        // Short records are padded with empty fields and surplus ones are cut, so the six accesses
        // below stay in range.
        f.resize(6);
        LibTreeRow row;
        row.strRowId = f[0];
        row.strRowClass = f[1];
        row.strId = f[2];
        row.strVersion = f[3];
        row.strName = f[4];
        row.strFolderId = f[5];
        out.push_back(row);
    }
    return out;
}

bool LibTree::SaveTreeRows(const StdString& rows) {
    std::vector<LibTreeRow> records = ParseRows(rows);
    // Rebuilt from no row at all, the tree would lose every folder: a text
    // that lost its rows on the way is refused.
    if (records.empty()) {
        LOG_ERROR("SaveTreeRows, the tree text holds no row: the tree is kept");
        return false;
    }
    HAutoLock guard(Lock());
    std::string path = GetFilePath();
    TiXmlDocument doc;
    TiXmlElement* root = LoadTree(doc, path, "Load file error:  filename = %s.");
    if (!root) return false;
    // The first record describes the root and gives only its name; the loop below therefore starts
    // at 1.
    root->SetAttribute("name", WideToUtf8(records[0].strName));
    std::map<std::string, std::string> statusById;
    std::vector<TiXmlElement*> folders;
    CollectElements(root, kFolder, folders);
    // The rows do not carry the open or closed state, so it is saved by folder id. This must
    // happen before the root is emptied, because the collected pointers are invalid after that.
    for (TiXmlElement* el : folders) statusById.emplace(GetXmlAttribute(el, "folderId"), GetXmlAttribute(el, "status"));
    while (TiXmlElement* child = root->FirstChildElement()) root->RemoveChild(child);

    // Holds only the folders built so far, so a parent's row has to come before its children's
    // rows. A row whose parent is not found goes to the root.
    std::map<StdString, TiXmlElement*> folderByRowId;
    for (size_t i = 1; i < records.size(); ++i) {
        const LibTreeRow& row = records[i];
        TiXmlElement* parent = root;
        // The parent's row id follows this marker, which is nine characters long, up to the next
        // blank. For "x child-of-row3 open" the marker is at 2, the rest from 11 is "row3 open",
        // and cutting it at 4 leaves "row3".
        int at = row.strRowClass.Find(u"child-of-");
        if (at >= 0) {
            StdString rest = row.strRowClass.SubString(at + 9);
            int blank = rest.Find(u' ');
            auto found = folderByRowId.find(blank >= 0 ? rest.SubString(0, blank) : rest);
            if (found != folderByRowId.end()) parent = found->second;
        }
        // A row without an id is a folder; the others are told apart by their version.
        if (row.strId.IsEmpty()) {
            std::string folderIdUtf8 = WideToUtf8(row.strFolderId);
            auto status = statusById.find(folderIdUtf8);
            TiXmlElement folder(kFolder);
            folder.SetAttribute("name", WideToUtf8(row.strName));
            // A folder unknown to the old tree, or stored there without a state, starts out
            // expanded.
            folder.SetAttribute("status",
                                status != statusById.end() && !status->second.empty() ? status->second : "expanded");
            folder.SetAttribute("folderId", folderIdUtf8);
            // Remembers the copy inside the tree, not the local element, because child rows are
            // attached to it later.
            folderByRowId[row.strRowId] = parent->InsertEndChild(folder)->ToElement();
        } else if (row.strVersion == kVirtualVersion) {
            // The name is written both to the tree and to the folder status, which the
            // synchronisation also fills from the tree.
            AppendVirtualItem(parent, WideToUtf8(row.strId), WideToUtf8(row.strName));
            VtlFldrService::SetFolderStatusAttr(VtlFldrService::GetFolderPathByTmId(WideToUtf8(row.strId)), "name",
                                                SysText(row.strName));
        } else {
            AppendItem(parent, WideToUtf8(row.strId), WideToUtf8(row.strVersion));
        }
    }
    return SaveTree(doc, path, true);
}

bool LibTree::SaveVirtualFolderRows(const StdString& rows) {
    HAutoLock guard(Lock());
    std::map<std::string, std::string> nameById;  // the last record of an id wins
    for (const LibTreeRow& row : ParseRows(rows)) nameById[WideToUtf8(row.strId)] = WideToUtf8(row.strName);
    TiXmlDocument doc;
    // Synchronised first, so that virtual folders without an entry in the file are present and can
    // take a name from the rows.
    TiXmlElement* root = LoadSyncedTree(doc, StdString(), false);
    if (!root) return false;
    std::vector<TiXmlElement*> items;
    CollectElements(root, kVirtualItem, items);
    for (TiXmlElement* el : items) {
        auto found = nameById.find(GetXmlAttribute(el, "virtualId"));
        // The rows are taken as the complete list: an entry whose id they do not name is removed.
        if (found == nameById.end())
            el->Parent()->RemoveChild(el);
        else
            el->SetAttribute("virtualName", found->second);
    }
    if (!SaveTree(doc, GetFilePath(), true)) return false;
    // Once more with the server items: pushes the new names to the status.
    TiXmlDocument again;
    // Reloads from the file just saved into a separate document. Only the effect on the folder
    // status matters, so the returned element is not used.
    LoadSyncedTree(again, StdString(), true);
    return true;
}

TiXmlElement* LibTree::LoadSyncedTree(TiXmlDocument& doc, const StdString& folderId, bool addServerItems) {
    // The remaining options keep their defaults.
    SyncOptions options;
    options.addServerItems = addServerItems;
    return LoadSyncedTree(doc, folderId, options);
}

TiXmlElement* LibTree::LoadSyncedTree(TiXmlDocument& doc, const StdString& folderId, const SyncOptions& options) {
    std::string path = GetFilePath();
    TiXmlElement* root = LoadTree(doc, path);
    if (!root) return nullptr;

    // If the shown libraries cannot be read, the items stay as loaded. Going on with an empty map
    // would take every item outside the server list for unshown and drop it.
    LibraryDTOPtrMap shown;
    if (!options.libraries) {
        // Without the library step the items are left alone, but folders still need ids so that
        // they can be addressed.
        if (GiveMissingFolderIds(root)) SaveTree(doc, path, true);
    } else if (GetShownLibraries(shown)) {
        bool idsGiven = GiveMissingFolderIds(root);
        std::set<std::string> seen;
        // Fills seen with the keys that keep their place in the tree; the loop below relies on it
        // to add only what is missing.
        DropUnshownItems(root, shown, GetServerListKeys(), options.homeOnly, seen);
        for (const auto& entry : shown) {
            if (!entry.second) continue;
            std::string key = WideToUtf8(entry.first);
            if (seen.count(key)) continue;
            if (options.homeOnly && !IsShownOnHome(*entry.second)) continue;
            // A shown library the tree does not name yet is added at the root, outside any folder.
            TiXmlElement* item =
                AppendItem(root, WideToUtf8(entry.second->GetLibId()), WideToUtf8(entry.second->GetLibVersion()));
            if (options.markDoubleClick && !LibService::IsInLibraryFolder(entry.second->GetLibPath()))
                item->SetAttribute("loadLibType", "doubleClick");
        }
        // Only new ids are worth a write; the removals and additions above
        // are redone by every synchronisation.
        if (idsGiven) SaveTree(doc, path, false);
    }

    std::set<std::string> recorded;
    SyncVirtualItems(root, options.homeOnly, recorded);
    for (const VirtualFolderInfo& f : GetVirtualFolderTable()->GetFolders()) {
        // Virtual folders that already have an entry are passed over, or they would appear twice.
        if (recorded.count(f.tmId) || f.indexState == 3) continue;
        // A hidden folder dropped above must not come back at the root.
        if (options.homeOnly && !VtlFldrService::IsFolderVisible(f.folderPath)) continue;
        AppendVirtualItem(root, f.tmId, WideToUtf8(SysToWide(VtlFldrService::GetFolderName(f.tmId))));
    }

    // Added last, after the unshown items were dropped.
    if (options.addServerItems)
        for (const auto& item : GetServerListItems()) AppendItem(root, item.first, item.second);

    // The folder is looked up at the end, when missing ids have been given. An unknown id gives
    // null although the document itself is loaded and synchronised.
    if (folderId.IsEmpty()) return root;
    return FindFolderById(root, WideToUtf8(folderId));
}
