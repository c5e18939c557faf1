// The desktop's executor: xdg-open for documents, folders and URLs, and
// posix_spawn for programs. xdg-open's exit status maps onto the shell's
// values (0 success, 2 not found, others no association); a missing or
// unreadable file is reported before anything starts. A launcher still
// running after a few seconds counts as started and is reaped later, so a
// server thread never waits without end.
#pragma once

#include "platform/ShellExecutor.h"

namespace plat {

class XdgShellExecutor : public ShellExecutor {
public:
    int OpenItem(const std::string& target, const std::string& workDir = std::string()) override;
    int StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir) override;

    static constexpr int kLauncherWaitMs = 5000;
};

}  // namespace plat
