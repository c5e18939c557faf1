// A message plug-in of the tests (KeldoMirvo, KeldoMyToDo or KeldoMassData
// by PLUGIN_NAME): each call of an export is one line appended to the file
// that $KELDO_TEST_PLUGIN_CALLS names:
//
//   <plug-in> <folder it was loaded from> <export> [<argument>|...]
//
// InitResource waits while the file <home folder>hold-<plug-in> exists
// (the test holds the load thread with it). Without MASSDATA_EXPORTS the
// library lacks SetOnline and DownloadHotWords.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return std::string();
    const std::string path = info.dli_fname;
    return path.substr(0, path.rfind('/'));
}

// One line, written with one append.
void Record(const std::string& call) {
    const char* file = getenv("KELDO_TEST_PLUGIN_CALLS");
    if (!file || !*file) return;
    const std::string line = std::string(PLUGIN_NAME) + " " + OwnFolder() + " " + call + "\n";
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

// What the tests read of a text: "-" for an empty one.
std::string Shown(const std::string& text) {
    return text.empty() ? std::string("-") : text;
}
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void InitResource(const char* home) {
    Record("InitResource " + Shown(home ? home : ""));
    // Held by the test: as long as the mark is there, at most two minutes.
    const std::string hold = std::string(home ? home : "") + "hold-" + PLUGIN_NAME;
    for (int i = 0; i < 12000 && access(hold.c_str(), F_OK) == 0; ++i) poll(nullptr, 0, 10);
}

EXPORT void OnResourceDestroy() {
    Record("OnResourceDestroy");
}

EXPORT void Online(std::string& host, std::string& port) {
    Record("Online " + Shown(host) + "|" + Shown(port));
}

EXPORT void SendDataToWin() {
    Record("SendDataToWin");
}

#ifdef MASSDATA_EXPORTS
EXPORT void SetOnline(const char* account, const char* host, const char* port) {
    Record("SetOnline " + Shown(account) + "|" + Shown(host) + "|" + Shown(port));
}

EXPORT void DownloadHotWords(const char* text) {
    Record("DownloadHotWords " + Shown(text));
}
#endif
