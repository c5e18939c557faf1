// The library folders the installer's record of an earlier installation
// names: it looks nowhere yet, so it never has candidates.
#pragma once

#include <set>

#include "utils/core/StdString.h"

class InstallerLibraryFinder {
public:
    static InstallerLibraryFinder* GetInstance();
    void Find() {}
    const std::set<StdString>& GetCandidates() const { return m_candidates; }

private:
    std::set<StdString> m_candidates;
};
