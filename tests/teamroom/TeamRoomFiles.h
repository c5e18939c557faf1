// What the plug-in tests share: the plug-in's folder as the build stages it
// (what `make root` lays out as plugins/teamroom/), the web files it must
// write, and the plug-in's threads of a process.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace teamroom_test {

namespace fs = std::filesystem;

// How long a test waits for the shell's login to be answered (it answers
// once the group space's first refresh has run) and for what the login
// starts: over a minute under a sanitizer on a loaded machine.
constexpr int kLoginWaitMs = 300000;

// plugins/teamroom/ of root: a copy of the staged folder.
inline void InstallPlugin(const std::string& root) {
    fs::create_directories(root + "plugins");
    fs::copy(KELDO_TEAMROOM_PLUGIN_DIR, root + "plugins/teamroom", fs::copy_options::recursive);
}

// The shipped teamroom.properties as plugins/teamroom/teamroom.properties
// of root, its service addresses pointed at base (the online double's
// "https://127.0.0.1:PORT") in place of https://teamroom.invalid.
inline void InstallTextsPointedAt(const std::string& root, const std::string& base) {
    std::string text = ReadAll(std::string(KELDO_SOURCE_DIR) + "/TeamRoom/teamroom.properties");
    const std::string host = "https://teamroom.invalid";
    for (size_t at = text.find(host); at != std::string::npos; at = text.find(host, at + base.size()))
        text.replace(at, host.size(), base);
    fs::create_directories(root + "plugins/teamroom");
    WriteAll(root + "plugins/teamroom/teamroom.properties", text);
}

// The paths below doc_root/teamroom/ that TeamRoom/web/files.txt lists.
inline std::vector<std::string> WebFileNames() {
    std::vector<std::string> names;
    std::string text = ReadAll(std::string(KELDO_SOURCE_DIR) + "/TeamRoom/web/files.txt");
    size_t p = 0, q;
    while ((q = text.find('\n', p)) != std::string::npos) {
        std::string line = text.substr(p, q - p);
        p = q + 1;
        if (line.empty() || line[0] == '#') continue;
        names.push_back(line.substr(line.find(' ') + 1));
    }
    return names;
}

// The listed files whose copy below root/doc_root/teamroom/ is missing or
// differs from TeamRoom/web/ (empty when all 120 are in place).
inline std::vector<std::string> DifferentWebFiles(const std::string& root) {
    std::vector<std::string> different;
    std::vector<std::string> names = WebFileNames();
    if (names.size() != 120) different.push_back("files.txt lists " + std::to_string(names.size()));
    for (const std::string& name : names)
        if (ReadAll(root + "doc_root/teamroom/" + name) !=
                ReadAll(std::string(KELDO_SOURCE_DIR) + "/TeamRoom/web/" + name) ||
            !fs::is_regular_file(root + "doc_root/teamroom/" + name))
            different.push_back(name);
    return different;
}

// The names of the process's threads that belong to the plug-in (its
// worker lists name their threads "TR ...").
inline std::vector<std::string> PluginThreadNames(pid_t pid) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string comm = ReadAll(task.path().string() + "/comm");
        if (comm.rfind("TR ", 0) == 0) names.push_back(comm.substr(0, comm.find('\n')));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the process has the library mapped.
inline bool HasLibraryMapped(pid_t pid) {
    return ReadAll("/proc/" + std::to_string(pid) + "/maps").find("libTeamRoom.so") != std::string::npos;
}

// The files below root, relative to it, leaving out those below the given
// folders (relative, with "/").
inline std::vector<std::string> FilesBelow(const std::string& root, const std::vector<std::string>& skip) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), root).string();
        bool skipped = false;
        for (const std::string& s : skip) skipped = skipped || rel.rfind(s, 0) == 0;
        if (!skipped) files.push_back(rel);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace teamroom_test
