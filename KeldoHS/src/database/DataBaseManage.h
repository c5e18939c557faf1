// The notes and bookmarks database. Not built yet: the stand-in opens
// nothing.
#pragma once

#include <string>

class DataBaseManage {
public:
    bool Open(const std::string& path);
    bool Close();
};
