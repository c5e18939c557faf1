#include "Init/DelListInfo.h"

namespace {
StdString JoinedKey(const DelListEntry& e) {
    StdString k;
    k.Append(e.m_str1).AppendNewLine().Append(e.m_str2).AppendNewLine();
    k.Append(e.m_str3).AppendNewLine().Append(e.m_str4).AppendNewLine();
    return k;
}
}  // namespace

bool operator<(const DelListEntry& a, const DelListEntry& b) {
    return JoinedKey(a) < JoinedKey(b);
}

void DelListInfo::SetOldVersions(std::vector<DelListEntry> list) {
    m_vtOldVersions.clear();
    for (auto& e : list) m_vtOldVersions.push_back(e);
}
