/*
 * Opens documents and URLs through xdg-open and starts programs directly, turning failures into
 * the shell's result codes. Paths are checked before anything is started, while URLs go to
 * xdg-open as they are. Both kinds of child get a session of their own, and StartProgram does not
 * wait for its child. Callers reach the executor through GetShellExecutor, which prefers one set
 * by SetShellExecutor.
 */
#include "platform/XdgShellExecutor.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "utils/core/Log.h"

namespace plat {

namespace {
std::atomic<ShellExecutor*> g_executor{nullptr};

// "scheme:" with a scheme of letters, digits, "+", "-" or ".": a URL, not a path.
bool IsUrl(const std::string& s) {
    // At least two characters must come before the colon, so "C:/a.txt" (colon at 1) is a path and
    // "mailto:x" (colon at 6) a URL.
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = s[i];
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

// Only ENOENT counts as a missing file; other stat errors, such as a plain file used as a folder
// in the path, give kShellPathNotFound.
int CheckFile(const std::string& path, int mode) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? kShellFileNotFound : kShellPathNotFound;
    if (access(path.c_str(), mode) != 0) return kShellAccessDenied;
    return kShellOk;
}
}  // namespace

ShellExecutor& GetShellExecutor() {
    // Not destroyed at exit, so late callers still find it.
    static XdgShellExecutor* desktop = new XdgShellExecutor;
    ShellExecutor* e = g_executor.load();
    return e ? *e : *desktop;
}

// The executor is not owned here and must outlive its use; null brings the desktop's back.
void SetShellExecutor(ShellExecutor* executor) {
    g_executor = executor;
}

int XdgShellExecutor::OpenItem(const std::string& target, const std::string& workDir) {
    // A leading "-" would reach xdg-open as an option.
    if (target.empty() || target[0] == '-') {
        LOG_ERROR("xdg-open refused for [%s]", target.c_str());
        return kShellFileNotFound;
    }
    if (!IsUrl(target)) {
        int check = CheckFile(target, R_OK);
        if (check != kShellOk) return check;
    }
    ChildProcess launcher;
    SpawnOptions options;
    options.workDir = workDir;
    options.newSession = true;
    if (!launcher.Start({"xdg-open", target}, options)) {
        LOG_ERROR("xdg-open cannot be started for [%s], error %d", target.c_str(), errno);
        return kShellNoAssociation;
    }
    if (launcher.Wait(kLauncherWaitMs) == WaitResult::kTimeout) return kShellOk;
    unsigned int code = 0;
    launcher.GetExitCode(&code);
    if (code == 0) return kShellOk;
    if (code == 2) return kShellFileNotFound;
    return kShellNoAssociation;
}

int XdgShellExecutor::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& workDir) {
    int check = CheckFile(program, X_OK);
    if (check != kShellOk) return check;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    SpawnOptions options;
    options.workDir = workDir;
    options.newSession = true;
    if (!child.Start(argv, options)) {
        // Saved before logging, which may change errno.
        int err = errno;
        LOG_ERROR("program [%s] cannot be started, error %d", program.c_str(), err);
        return err == EACCES ? kShellAccessDenied : kShellFileNotFound;
    }
    return kShellOk;  // the child is reaped in the background
}

}  // namespace plat
