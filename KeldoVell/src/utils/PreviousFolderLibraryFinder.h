// The library folders of the program folder this user ran before (the
// registry's record and last_path): it looks nowhere yet, so it never has
// candidates.
#pragma once

#include <set>

#include "utils/core/StdString.h"

class PreviousFolderLibraryFinder {
public:
    static PreviousFolderLibraryFinder* GetInstance();
    void Find() {}
    const std::set<StdString>& GetCandidates() const { return m_candidates; }

private:
    std::set<StdString> m_candidates;
};
