// Two pieces of shell state:
// - the download, tool and document folders (the path settings edit them;
//   KeldoHS reads the document folder and the group space the download
//   folder when they start), values download, installpath and
//   nonkpgdocpath under HKEY_CURRENT_USER\SOFTWARE\Keldo\KeldoVell\ of the
//   registry store; each defaults to a folder on the drive with the most
//   free space (HFileEx::GetLargestFreeDrive);
// - the interfaces (a type number and an address) that other programs
//   announce with copy-data 13002, in the order they came.
// All calls come from the shell's main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dto/PathConfig.h"
#include "platform/RegistryStore.h"

struct InterfaceInfo {
    int type = 0;
    std::string url;
};

class InterfaceManagerDao {
public:
    // Over the user's registry store.
    static InterfaceManagerDao* GetInstance();
    explicit InterfaceManagerDao(plat::RegistryStore& registry);

    // The folders' record; its first use reads the three folders and
    // writes the folders in use back, so the registry holds them from then
    // on.
    PathConfig& GetPathConfig();
    // The stored folder (download: "download", else "downloadpath" of an
    // older version) as read, trimmed, once its folder chain exists (made
    // here when missing); else the default folder, which is not made. Only
    // an absolute folder counts: anything else would name a place below
    // whatever folder the shell runs in.
    std::string GetDownloadPath() const;
    std::string GetInstallPath() const;
    std::string GetNonKpgDocPath() const;
    // The record's folder now, normalised; the changed flag is set when a
    // folder now differs from its folder at the start (as paths compare).
    void SetDownloadPath(const std::string& folder);
    void SetInstallPath(const std::string& folder);
    void SetNonKpgDocPath(const std::string& folder);
    // The record's folder now into its registry value.
    void SaveDownloadPath();
    void SaveInstallPath();
    void SaveNonKpgDocPath();

    std::vector<InterfaceInfo>& GetInterfaceList() { return m_interfaces; }
    // Appends the interfaces of an interface message (XML, any root; its
    // child elements "interface" with "type", which stays until another
    // element gives one, and "url"); a text that is no document or an
    // element without url is logged. The text is bounded before it is
    // parsed.
    static void AddOneInterface(std::vector<InterfaceInfo>& list, const std::string& xml);

private:
    std::string ReadFolder(const char16_t* value, const char16_t* olderValue, const char* defaultTail) const;
    void SetFolder(std::string PathConfig::*field, const std::string& folder);
    void SaveFolder(const char16_t* value, const std::string& folder);

    plat::RegistryStore& m_registry;
    std::unique_ptr<PathConfig> m_pPathConfig;
    std::vector<InterfaceInfo> m_interfaces;
};
