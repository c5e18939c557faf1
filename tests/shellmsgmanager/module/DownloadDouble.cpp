// A download engine of the tests, for the message host's three entries:
// each call is one line of the file $KELDO_TEST_PLUGIN_CALLS names
// ("Download InitDownloadParam a|b|c", "Download IsEngineer",
// "Download SetUserConfig zero" or "... set"), and IsEngineer answers yes
// while the file <first folder of InitDownloadParam>engineer-mark exists.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "utils/DownloadRecords.h"

namespace {
// Set once, before the host's other threads ask.
std::string g_folder;

void Record(const std::string& call) {
    const char* file = getenv("KELDO_TEST_PLUGIN_CALLS");
    if (!file || !*file) return;
    const std::string line = "Download - " + call + "\n";
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

std::string Shown(const char* text) {
    return text ? std::string(text) : std::string("(null)");
}
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void InitDownloadParam(const char* folder, const char* second, const char* third) {
    g_folder = folder ? folder : "";
    Record("InitDownloadParam " + Shown(folder) + "|" + Shown(second) + "|" + Shown(third));
}

EXPORT bool IsEngineer() {
    Record("IsEngineer");
    return !g_folder.empty() && access((g_folder + "engineer-mark").c_str(), F_OK) == 0;
}

// The record's bytes (648 of them) as the engine takes them.
EXPORT void Download_SetUserConfig(const DownloadUserConfig* config) {
    bool zero = config != nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(config);
    for (size_t i = 0; config && i < sizeof(DownloadUserConfig); ++i) zero = zero && bytes[i] == 0;
    Record(std::string("SetUserConfig ") + (zero ? "zero" : "set"));
}
