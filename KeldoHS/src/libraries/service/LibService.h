// The one entry to the installed libraries. Not built yet: the stand-in
// loads no library and adds no package.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class LibService {
public:
    static void InitLib();
    static void RunIndexJobs();
    static bool SaveBin();
    // The text the shell turns into a package import.
    static StdString LoadAssoLibFromKpgi(const std::string& startFile);
};
