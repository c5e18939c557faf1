// The dialog that offers library folders of earlier installations: it is
// never shown yet (the finders have no candidates), and keeps every folder.
#pragma once

#include <set>

#include "utils/core/StdString.h"

class DlgSelectLibraries {
public:
    explicit DlgSelectLibraries(const std::set<StdString>& candidates) : m_chosen(candidates) {}
    // The folders the user keeps.
    std::set<StdString> ShowModal() { return m_chosen; }

private:
    std::set<StdString> m_chosen;
};
