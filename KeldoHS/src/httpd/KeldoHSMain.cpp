#include "httpd/KeldoHSMain.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <malloc.h>

#include "httpd/Config.h"
#include "httpd/Server.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

std::string GetHomeFolder(const std::string& programPath) {
    std::string path = HFile::ToSlashPath(programPath);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

uint32_t ParseDecimalArgument(const char* text) {
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return 0;
    return static_cast<uint32_t>(value);
}

int KeldoHSMain(int argc, char** argv) {
    if (argc != 5) return -1;
    // A program started through PATH names no folder: its own file tells.
    std::string home = GetHomeFolder(argv[0] ? argv[0] : "");
    if (home.empty()) home = plat::GetProgramDir();
    std::string token;
    if (!argv[1] || !ReadLaunchToken(home, &token) || token != argv[1]) return -2;
    if (home.empty()) return -3;

    uint32_t parentHwnd = ParseDecimalArgument(argv[2]);
    Config* config = Config::GetInstance();
    config->GetSysParam().SetHostName(argv[3] ? argv[3] : "");
    if (argv[4] && strcmp(argv[4], "0") != 0) {
        try {
            config->SetStartFile(SysText(UrlDecode(SysToWide(argv[4]))));
        } catch (...) {
            // The server starts without a start file.
        }
    }

    // A peer that goes away during a reply must not end the server.
    signal(SIGPIPE, SIG_IGN);
    // The virtual folders of this installation's files, not the empty table.
    VtlFldrService::UseFolderFiles();

    // Every request builds its page in memory and frees it: kept by the
    // allocator rather than handed back to the system and faulted in again
    // at the next request (a page fault is dear on a virtual machine), up
    // to a megabyte at the top of each arena: with a few megabytes each of
    // the sixteen arenas a burst fills kept them all after it.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Each connection has a thread of its own, and each new thread may get
    // an arena of its own, up to eight a core; what an arena keeps stays
    // after its thread is gone. Two arenas a core keep the allocator's
    // locks as free as before, but a burst of hundreds of connections no
    // longer leaves a hundred megabytes behind.
    const unsigned cores = std::thread::hardware_concurrency();
    mallopt(M_ARENA_MAX, static_cast<int>(2 * (cores ? cores : 4)));
    try {
        Server::GetInstance(home, parentHwnd)->Start();
    } catch (...) {
        Log::Write(Log::kWarning, "src/KeldoHS", __LINE__, "A error is caught");
    }
    return 0;
}
