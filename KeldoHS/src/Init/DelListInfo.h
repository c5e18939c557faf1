// A library's installed versions: the one that stays and the older ones
// offered for deletion.
#pragma once

#include <vector>

#include "utils/core/StdString.h"

struct DelListEntry {
    StdString m_str1;  // display label of the older version
    StdString m_str2;  // not used
    StdString m_str3;  // library version
    StdString m_str4;  // library id
};

// Entries order by their four texts joined, each followed by a line feed.
bool operator<(const DelListEntry& a, const DelListEntry& b);

class DelListInfo {
public:
    void SetLibName(const StdString& name) { m_strLibName = name; }
    StdString GetLibName() const { return m_strLibName; }
    void SetLatestVersion(const StdString& v) { m_strLatestVersion = v; }
    StdString GetLatestVersion() const { return m_strLatestVersion; }
    void SetOldVersions(std::vector<DelListEntry> list);
    std::vector<DelListEntry> GetOldVersions() const { return m_vtOldVersions; }

private:
    std::vector<DelListEntry> m_vtOldVersions;
    StdString m_strLatestVersion;
    StdString m_strLibName;
};
