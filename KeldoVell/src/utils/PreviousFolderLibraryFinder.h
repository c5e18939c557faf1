// The library folders of the program folder this user ran before: the
// program path in the association mark (the default value of
// HKEY_CURRENT_USER\Software\Keldo\KeldoVell, "<program path>?<version>")
// names the folder; when that is this program's own folder, last_path of
// appearance/TrayUserConfigFile.xml decides, else the folder becomes
// last_path. Its default library folder and the library_path entries of
// its appearance/LibPath.xml (read only) are the named folders; help
// packages count as packages here.
#pragma once

#include "KeldoVell/src/utils/LibraryFinder.h"

class GlobalFun;
namespace plat {
class RegistryStore;
}

class PreviousFolderLibraryFinder : public LibraryFinder {
public:
    static constexpr size_t kMaxRecordBytes = 1024;

    // The process's finder, made and filled on first use.
    static PreviousFolderLibraryFinder* GetInstance();
    // A finder filled from the given record and store (tests).
    PreviousFolderLibraryFinder(GlobalFun& global, const plat::RegistryStore& registry);

private:
    template <class T>
    friend class Singleton;
    PreviousFolderLibraryFinder();
    void Find(GlobalFun& global, const plat::RegistryStore& registry);
};
