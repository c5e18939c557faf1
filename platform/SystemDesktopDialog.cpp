#include "platform/SystemDesktopDialog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "platform/PlatFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace plat {

namespace {
std::atomic<DesktopDialog*> g_dialog{nullptr};

// xmessage answers with the value of the button pressed, 0 on time-out.
const int kXmOk = 101;
const int kXmCancel = 102;

bool HasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

DesktopDialog& GetDesktopDialog() {
    static SystemDesktopDialog* desktop = new SystemDesktopDialog;
    DesktopDialog* d = g_dialog.load();
    return d ? *d : *desktop;
}

void SetDesktopDialog(DesktopDialog* dialog) {
    g_dialog = dialog;
}

int SystemDesktopDialog::ShowMessage(const StdString& title, const StdString& text, unsigned int style, int timeoutMs) {
    std::string t = SysText(title), body = SysText(text);
    bool okCancel = (style & 0xF) == kMbOkCancel;
    std::string zenity = FindProgramOnPath("zenity");
    std::string xmessage = FindProgramOnPath("xmessage");
    if (!HasDisplay() || (zenity.empty() && xmessage.empty())) {
        LOG_WARN("message box not shown (no desktop): [%s] %s", t.c_str(), body.c_str());
        return 0;
    }
    int seconds = timeoutMs > 0 ? (timeoutMs + 999) / 1000 : 0;
    std::vector<std::string> argv;
    int pipeFds[2] = {-1, -1};
    ChildProcess box;
    SpawnOptions options;
    if (!zenity.empty()) {
        argv = {zenity, okCancel ? "--question" : "--info", "--title=" + t, "--text=" + body, "--no-markup"};
        if (seconds > 0) argv.push_back("--timeout=" + std::to_string(seconds));
    } else {
        // The text goes through standard input, so that no text is read as an option.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            LOG_ERROR("message box [%s] failed: pipe error %d", t.c_str(), errno);
            return 0;
        }
        argv = {xmessage,
                "-title",
                t,
                "-center",
                "-buttons",
                okCancel ? "OK:" + std::to_string(kXmOk) + ",Cancel:" + std::to_string(kXmCancel)
                         : "OK:" + std::to_string(kXmOk),
                "-default",
                "OK"};
        if (seconds > 0) {
            argv.push_back("-timeout");
            argv.push_back(std::to_string(seconds));
        }
        argv.push_back("-file");
        argv.push_back("-");
        options.stdinFd = pipeFds[0];
    }
    bool started = box.Start(argv, options);
    int err = errno;
    if (pipeFds[0] >= 0) {
        close(pipeFds[0]);
        if (started) {
            ssize_t ignored = write(pipeFds[1], body.data(), body.size());
            (void)ignored;
        }
        close(pipeFds[1]);
    }
    if (!started) {
        LOG_ERROR("message box [%s] cannot be shown, error %d", t.c_str(), err);
        return 0;
    }
    // A little longer than the box's own time-out, which closes it.
    if (box.Wait(timeoutMs < 0 ? kInfinite : timeoutMs + 2000) == WaitResult::kTimeout) return kIdTimeout;
    unsigned int code = 0;
    box.GetExitCode(&code);
    if (!zenity.empty()) {
        if (code == 0) return kIdOk;
        if (code == 5) return kIdTimeout;
        return okCancel ? kIdCancel : kIdOk;
    }
    if (code == static_cast<unsigned int>(kXmOk)) return kIdOk;
    if (code == static_cast<unsigned int>(kXmCancel)) return kIdCancel;
    return code == 0 ? kIdTimeout : 0;
}

bool SystemDesktopDialog::StartOpenWith(const std::string& path) {
    LOG_WARN("no program chooser on this desktop for [%s]", path.c_str());
    return false;
}

std::string SystemDesktopDialog::ChooseFolder(const StdString& title, const std::string& initialFolder, int timeoutMs) {
    std::string t = SysText(title);
    std::string zenity = FindProgramOnPath("zenity");
    if (!HasDisplay() || zenity.empty()) {
        LOG_WARN("folder chooser not shown (no desktop): [%s]", t.c_str());
        return std::string();
    }
    std::vector<std::string> argv = {zenity, "--file-selection", "--directory", "--title=" + t};
    if (!initialFolder.empty()) argv.push_back("--filename=" + plat::AppendSlash(initialFolder));
    std::string out;
    unsigned int code = 0;
    if (!RunForOutput(argv, timeoutMs, &out, &code) || code != 0) return std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string SystemDesktopDialog::ChooseSaveFile(const StdString& title, const std::string& proposedPath,
                                                int timeoutMs) {
    std::string t = SysText(title);
    std::string zenity = FindProgramOnPath("zenity");
    if (!HasDisplay() || zenity.empty()) {
        LOG_WARN("save file chooser not shown (no desktop): [%s]", t.c_str());
        return std::string();
    }
    std::vector<std::string> argv = {zenity,
                                     "--file-selection",
                                     "--save",
                                     "--confirm-overwrite",
                                     "--title=" + t,
                                     "--filename=" + proposedPath,
                                     "--file-filter=doc | *.doc",
                                     "--file-filter=pdf | *.pdf",
                                     "--file-filter=html | *.html",
                                     "--file-filter=htm | *.htm"};
    std::string out;
    unsigned int code = 0;
    if (!RunForOutput(argv, timeoutMs, &out, &code) || code != 0) return std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return out;
    const size_t slash = out.rfind('/');
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    if (name.find('.') == std::string::npos) out += ".doc";
    return out;
}

std::vector<std::string> SystemDesktopDialog::ChooseOpenFile(const StdString& title,
                                                             const std::vector<FileFilter>& filters, bool multiple,
                                                             int timeoutMs) {
    std::vector<std::string> paths;
    std::string t = SysText(title);
    std::string zenity = FindProgramOnPath("zenity");
    if (!HasDisplay() || zenity.empty()) {
        LOG_WARN("file chooser not shown (no desktop): [%s]", t.c_str());
        return paths;
    }
    // One path a line: a line feed is the one character a chosen name
    // practically never holds (zenity's own "|" may).
    std::vector<std::string> argv = {zenity, "--file-selection", "--title=" + t, "--separator=\n"};
    if (multiple) argv.push_back("--multiple");
    for (const FileFilter& filter : filters)
        argv.push_back("--file-filter=" + SysText(filter.first) + " | " + filter.second);
    std::string out;
    unsigned int code = 0;
    if (!RunForOutput(argv, timeoutMs, &out, &code) || code != 0) return paths;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
        start = end + 1;
    }
    if (!multiple && paths.size() > 1) paths.resize(1);
    return paths;
}

namespace {
// $HOME, or "/" when it is unset.
std::string HomeFolder() {
    const char* home = getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

// The absolute folder the user-dirs file names for the key
// ("XDG_DESKTOP_DIR"), "$HOME" expanded, without a trailing "/"; empty when
// the file or the key is missing or the value is not absolute.
std::string ReadUserDir(const std::string& key) {
    const std::string homeDir = HomeFolder();
    const std::string dirsFile = GetConfigHome() + "/user-dirs.dirs";
    std::ifstream in(dirsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = homeDir + value.substr(5);
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        return !value.empty() && value[0] == '/' ? value : std::string();
    }
    return std::string();
}

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}
}  // namespace

std::string GetDesktopFolder() {
    const std::string value = ReadUserDir("XDG_DESKTOP_DIR");
    struct stat st {};
    if (!value.empty() && stat(value.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return value;
    return WithoutTrailingSlash(HomeFolder());
}

std::string GetDownloadFolder() {
    const std::string value = ReadUserDir("XDG_DOWNLOAD_DIR");
    if (!value.empty()) return value;
    std::string home = WithoutTrailingSlash(HomeFolder());
    return (home == "/" ? std::string() : home) + "/Downloads";
}

}  // namespace plat
