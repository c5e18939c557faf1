// The records of the plug-in status store: one plug-in (PluginInfo, also
// one shortcut element of userdata/pluginmanager.xml and one plug-in
// element of the catalogue's lists), one child of a library package
// (LibraryPluginEntry) and one queued task (PluginTask). Texts are the
// narrow UTF-8 bytes as the XML holds them; flags are one byte.
#pragma once

#include <cstdint>
#include <string>

class TiXmlElement;

struct PluginInfo {
    std::string id;
    std::string itemtabid = "1";
    std::string itemname;
    int32_t length = 0;  // bytes of the package file
    std::string md5;     // also groups the plug-ins of one package
    std::string version;
    std::string name;
    bool hide = true;       // not added
    bool isDelete = false;  // the attribute "delete"
    std::string url;
    std::string description;
    bool needdownload = true;
    std::string icon = "img/default.png";
    std::string parentid;
    std::string status = "noadd";  // "noadd", "added" or "upgreade"
    int32_t percent = 0;
    std::string errodescription;
    bool islibrary = false;
    int32_t taskState = 6;   // never stored
    std::string path;        // the system item's file, relative to the desktop folder
    std::string pluginname;  // the folder under plugins/
    std::string online;
    std::string type;
    std::string vesttype;
    bool restart = false;
    bool isNew = false;  // never stored
    // The package's detached signature (base64), from the catalogue's
    // lists; never stored in pluginmanager.xml.
    std::string signature;

    // An element's attributes by the store's reading rules: an attribute
    // that is absent keeps the default above, except vesttype ("carrier");
    // hide, delete and islibrary are true only for "true", needdownload
    // false only for "false", restart true only for "1"; every "\" of icon
    // becomes "/".
    static PluginInfo FromElement(const TiXmlElement* element);
    // The 24 stored attributes in the file's order, every one written.
    void ToElement(TiXmlElement* element) const;
};

struct LibraryPluginEntry {
    std::string id;
    std::string pluginname;
    std::string type;
    std::string online;

    // The four attributes of a plugin element (absent ones empty).
    static LibraryPluginEntry FromElement(const TiXmlElement* element);
};

// One entry of a file list of the catalogue: the tab table, the plug-in
// manager's icons, or the version and address of one plug-in (the built-in
// ones among them).
struct CatalogueFileEntry {
    std::string id;
    std::string name;
    std::string path;
    std::string url;
    std::string md5;
    int32_t length = 0;
    std::string version;
    std::string signature;  // base64, as on a package

    // False when the element lacks any of id, name, path, url, md5, length
    // and version (the entry is skipped).
    static bool FromElement(const TiXmlElement* element, CatalogueFileEntry& entry);
};

struct PluginTask {
    enum Type { kNone = -1, kAdd = 0, kDelete = 1, kUpgrade = 2 };
    int32_t type = kNone;
    std::string fileName;  // in the download folder; empty when nothing was downloaded
    std::string pluginId;
    bool restartBound = false;  // installed for the next start
};
