#include "npKeldoNpapi/BrowserHandover.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/DesktopDialog.h"
#include "platform/PlatFile.h"
#include "platform/ProcessUtils.h"
#include "platform/ShellExecutor.h"
#include "platform/WindowMessage.h"
#include "utils/RegUtils.h"
#include "utils/core/StringConvert.h"

const char16_t* const kKeldoVellKey = u"Software\\Keldo\\KeldoVell";
const char16_t* const kDownloadExePathValue = u"downloadexe_path";
const char16_t* const kKeldoWispVersionValue = u"keldowisp_version";

const HandoverMethod kActiveSingleMethod{"IEcookiefile", {"false"}, 200};
const HandoverMethod kActiveBatchMethod{"IEbatchfile.xml", {"batch", "true"}, 0};
const HandoverMethod kNpapiClickMethod{"Fcookiefile", {}, 0};
const HandoverMethod kNpapiBatchMethod{"Foxbatchfile.xml", {"batch", "true"}, 0};

namespace {

// The assistant's answers as a second instance (8-bit exit codes): -2
// another instance holds its mutex without a window yet, -3 its start-up
// check refused.
constexpr unsigned int kAssistantBusy = plat::ExitStatusOf(-2);
constexpr unsigned int kAssistantRefused = plat::ExitStatusOf(-3);

// A running assistant's second instance hands the file over and ends.
constexpr int kSecondInstanceWaitMs = 10000;
constexpr int kPolls = 10;
constexpr int kPollWaitMs = 500;
constexpr int kAfterWindowWaitMs = 200;

HandoverWaits g_realWaits;
HandoverWaits* g_waits = nullptr;

}  // namespace

void HandoverWaits::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool HandoverWaits::WaitForExit(plat::ChildProcess& process, int ms) {
    return process.Wait(ms) == plat::WaitResult::kSignalled;
}

plat::WindowHandle HandoverWaits::FindAssistantWindow() {
    return plat::FindWindow(u"KeldoWisp", nullptr);
}

HandoverWaits& GetHandoverWaits() {
    return g_waits ? *g_waits : g_realWaits;
}

void SetHandoverWaits(HandoverWaits* waits) {
    g_waits = waits;
}

std::string ReadRegistryString(const StdString& key, const StdString& valueName) {
    return SysText(ReadRegString(plat::RegRoot::kCurrentUser, key, valueName));
}

bool FileExists(const std::string& path) {
    return !path.empty() && plat::IsFile(path);
}

std::string ShellOpenFolder(const std::string& programPath) {
    std::string path = programPath;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    size_t last = path.find_last_of("/\\");
    if (last == std::string::npos || last == 0) return std::string();
    return path.substr(0, last + 1);
}

int OpenFileWithShell(const std::string& programPath, const std::string& parameters) {
    // The parameters are one argument: the request file's path.
    int answer = plat::GetShellExecutor().StartProgram(programPath, {parameters}, ShellOpenFolder(programPath));
    if (answer == plat::kShellNoAssociation || answer == plat::kShellAccessDenied)
        plat::GetDesktopDialog().StartOpenWith(programPath);
    return answer;
}

std::string GetRequestFolder() {
    return plat::msgwire::GetEndpointDir();
}

std::string RequestFileBytes(const std::u16string& text) {
    // A GBK trail byte is never a line feed, so the bytes can be widened.
    const std::string gbk = WStringToGbk(text);
    std::string bytes;
    bytes.reserve(gbk.size() + gbk.size() / 16);
    for (char c : gbk) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(c);
    }
    return bytes;
}

namespace {

// Starts the assistant as a program of its own: no descriptor of the
// browser's host (its standard input and output are the browser's message
// channel), the browser's environment and folder, and a session of its own
// so that the browser ending its host leaves the assistant running.
bool StartAssistant(plat::ChildProcess& process, const std::vector<std::string>& argv) {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    plat::SpawnOptions options;
    options.stdinFd = null;
    options.stdoutFd = null;
    options.newSession = true;
    bool started = null >= 0 && process.Start(argv, options);
    if (null >= 0) close(null);
    return started;
}

void BringFrameToFront() {
    plat::WindowHandle frame = plat::FindWindow(nullptr, u"KeldoDownloadFrameForBrowser");
    if (!frame || !plat::IsWindowVisible(frame)) return;
    plat::RaiseWindow(frame);
    plat::PostMessage(frame, WISP_MSG_FRAME_FRONT, 0, 0);
}

}  // namespace

bool HandOverToAssistant(const HandoverMethod& method, const std::u16string& text) {
    const std::string program = ReadRegistryString(kKeldoVellKey, kDownloadExePathValue);
    if (!FileExists(program)) return false;

    HandoverWaits& waits = GetHandoverWaits();
    // The file is replaced whole under a new name, so a link planted under
    // its name is replaced, never written through. Without the private
    // folder, or when the file cannot be written, nothing is handed over:
    // the assistant would read an earlier request.
    const std::string folder = GetRequestFolder();
    if (folder.empty()) return false;
    const std::string requestFile = folder + method.tempFileName;
    if (method.pauseMs > 0) waits.Pause(method.pauseMs);
    if (!WriteFileAtomic(requestFile, RequestFileBytes(text))) return false;

    std::vector<std::string> argv{program, requestFile};
    argv.insert(argv.end(), method.tail.begin(), method.tail.end());
    const bool wasRunning = waits.FindAssistantWindow() != 0;

    plat::ChildProcess process;
    if (!StartAssistant(process, argv)) {
        OpenFileWithShell(program, requestFile);
    } else if (wasRunning) {
        waits.WaitForExit(process, kSecondInstanceWaitMs);
    } else {
        for (int poll = 0; poll < kPolls; ++poll) {
            waits.WaitForExit(process, kPollWaitMs);
            if (waits.FindAssistantWindow()) {
                waits.WaitForExit(process, kAfterWindowWaitMs);
                break;
            }
        }
    }

    unsigned int code = 0;
    if (process.IsStarted() && !process.GetExitCode(&code)) code = 0;
    if (code == kAssistantBusy || code == kAssistantRefused) return false;
    BringFrameToFront();
    return true;
}
