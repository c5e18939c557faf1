// The one entry to the installed libraries. Start-up loading, index jobs,
// the archives and package imports are not built yet: their stand-ins load
// no library and add no package.
#pragma once

#include <string>
#include <vector>

#include "libraries/dto/LibraryDTO.h"
#include "utils/core/StdString.h"

// One line of appearance/LibVisible.ini.
struct LibVisibleEntry {
    StdString strLibId;
    StdString strLibVersion;
    bool bVisible = false;
};

class LibService {
public:
    static void InitLib();
    static void RunIndexJobs();
    static bool SaveBin();
    // The text the shell turns into a package import.
    static StdString LoadAssoLibFromKpgi(const std::string& startFile);

    // The shown member of every base family and of every extension without
    // a base, by key; false when the registry cannot give them.
    static bool GetLibraryMap(LibraryDTOPtrMap& libraries);
    // Every library of every shown family, mapped to the family's shown
    // member.
    static bool GetAllLibMap(LibraryDTOPtrMap& libraries);
    // The registered library of (id, version).
    static bool FindLibraryPtr(const StdString& libId, const StdString& libVersion, LibraryDTOPtr& library);

    // appearance/LibVisible.ini: one line per record ("id\tversion\t1|0\n",
    // UTF-8), replaced whole so a crash leaves the old list or the new one.
    // False when the file cannot be written.
    static bool SaveLibVisibleFile(const std::vector<LibVisibleEntry>& entries);
    // The records of the file; false (and no records) when it cannot be
    // read, which callers treat as an empty list.
    static bool LoadLibVisibleFile(std::vector<LibVisibleEntry>& entries);
    static std::string GetLibVisiblePath();

    // The text of the last failure, emptied when a query starts.
    static StdString GetErrorText();

private:
    static void ClearErrorText();
};
