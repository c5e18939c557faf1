#include "utils/HFile.h"

#include <cerrno>
#include <sys/stat.h>

bool HFile::CreateDirs(const std::string& path) {
    if (path.empty()) return false;
    std::string p;
    for (size_t i = 0; i < path.size(); ++i) {
        p.push_back(path[i]);
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
