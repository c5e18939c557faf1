// The library folders the installer's record of an earlier installation
// names: its root from the record's DisplayIcon (the text up to the "/"
// before "bin"), then the library folders of that root's conf/setup.xml
// (library_default_dir and every library_path/path), read only. Help
// packages ("keldo_help...") alone do not make a folder a candidate.
//
// The record is the value DisplayIcon (at most 1024 bytes) under the
// registry store's machine root, key kUninstallKey + kProductCode; no
// program here writes it (an earlier installation or a test does).
#pragma once

#include "KeldoVell/src/utils/LibraryFinder.h"

class GlobalFun;
namespace plat {
class RegistryStore;
}

class InstallerLibraryFinder : public LibraryFinder {
public:
    static constexpr const char16_t* kUninstallKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    static constexpr const char16_t* kProductCode = u"{5E1B3C9A-7D42-4F0B-9A6E-2C8D1F4B7A30}";
    static constexpr size_t kMaxRecordBytes = 1024;

    // The process's finder, made and filled on first use (the shell's
    // record, the user's registry store).
    static InstallerLibraryFinder* GetInstance();
    // A finder filled from the given record and store (tests).
    InstallerLibraryFinder(const GlobalFun& global, const plat::RegistryStore& registry);

private:
    template <class T>
    friend class Singleton;
    InstallerLibraryFinder();
    void Find(const GlobalFun& global, const plat::RegistryStore& registry);
};
