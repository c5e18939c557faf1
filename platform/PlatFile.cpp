/*
 * Wraps POSIX file calls and streams, edits path texts without touching the disk, and finds the
 * user's folders from the environment. GetConfigHome falls back on GetHomeDir, and GetDataDirs
 * puts the result of GetDataHome first. The environment is read again on each call, so nothing is
 * cached here.
 */
#include "platform/PlatFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    // Every prefix ending before a "/" is created when missing.
    for (size_t i = 1; i <= path.size(); ++i) {
        // For "/a/b" the prefixes are "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 leaves out
        // the empty prefix before a leading "/".
        if (i < path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        // A prefix that ends in "/" comes from a doubled or trailing slash, and its folder was
        // handled in an earlier round.
        if (prefix.back() == '/' || IsDir(prefix)) continue;
        // EEXIST passes because another process may make the folder after the check. A plain file
        // of that name gives the same error, which is why the last line asks IsDir again.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return IsDir(path);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file sets failbit on buffer, not on in, so it still counts as read, with empty
    // bytes.
    buffer << in.rdbuf();
    bytes = buffer.str();
    return !in.bad();
}

size_t ReadToBuffer(const std::string& path, char* buffer, size_t count) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t n = fread(buffer, 1, count, f);
    fclose(f);
    return n;
}

bool WriteAllFd(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked for, so the rest goes out in the next round.
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string AppendSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

std::string SlashPath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string DirPart(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(0, p);
}

std::string FileName(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string GetHomeDir() {
    const char* home = getenv("HOME");
    std::string dir;
    if (home && *home) {
        dir = home;
    } else {
        passwd* pw = getpwuid(getuid());
        if (pw && pw->pw_dir) dir = pw->pw_dir;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string GetConfigHome() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return config;
    const std::string home = GetHomeDir();
    return (home.empty() ? std::string("/tmp") : home) + "/.config";
}

namespace {
// Stops at one character, so the root "/" stays itself.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

std::string GetDataHome() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && *data == '/') return WithoutTrailingSlashes(data);
    const char* home = getenv("HOME");
    if (home && *home == '/') return WithoutTrailingSlashes(std::string(home) + "/.local/share");
    return std::string();
}

std::vector<std::string> GetDataDirs() {
    std::vector<std::string> dirs;
    const std::string home = GetDataHome();
    if (!home.empty()) dirs.push_back(home);
    const char* shared = getenv("XDG_DATA_DIRS");
    std::string list = shared && *shared ? shared : "/usr/local/share:/usr/share";
    size_t start = 0;
    // With "<=" a list ending in ":" gives one last empty piece, which the check below drops.
    // After the last piece start is size + 1, and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') dirs.push_back(WithoutTrailingSlashes(dir));
        start = end + 1;
    }
    return dirs;
}

}  // namespace plat
