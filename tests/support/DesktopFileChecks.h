// What a desktop makes of a Desktop Entry file (a launcher, an autostart
// entry): desktop-file-validate's verdict and the command its Exec runs.
#pragma once

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/DesktopEntry.h"

// desktop-file-validate's complaints about the file (empty: accepted).
inline std::string ValidateDesktopFile(const std::string& path) {
    std::string output;
    unsigned int code = 1;
    if (!plat::RunForOutput({"desktop-file-validate", path}, 60000, &output, &code)) return "did not run";
    return code == 0 ? output : "status " + std::to_string(code) + ": " + output;
}

// The program and arguments of the file's Exec, read as a desktop reads it.
inline std::vector<std::string> DesktopFileCommand(const std::string& path) {
    plat::DesktopEntry entry;
    std::vector<std::string> argv;
    if (!entry.Load(path) || !entry.GetExecArgv(&argv)) return {};
    return argv;
}
