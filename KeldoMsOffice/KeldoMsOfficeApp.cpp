#include "KeldoMsOffice/KeldoMsOfficeApp.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "KeldoMsOffice/dao/OfficeHtmlExport.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kSource = "KeldoMsOffice/KeldoMsOfficeApp";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

namespace keldo_ms_office {

void WatchParent() {
    const pid_t parent = getppid();
    const int pidfd = plat::OpenPidfd(parent);
    if (pidfd < 0) return;  // runs on unwatched
    // A parent gone before the pidfd was opened has handed us on already.
    if (getppid() != parent) _exit(0);
    std::thread([pidfd] {
        pollfd p{pidfd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        Log::Write(Log::kInfo, kSource, __LINE__, "Parent process is exiting, Will exit this process soon. %s",
                   plat::GetProgramPath().c_str());
        // Started as the leader of a group of its own: the office suite
        // below it goes too. Otherwise the group is the starter's.
        if (getpgrp() == getpid()) kill(0, SIGKILL);
        _exit(0);
    }).detach();
}

void Run(const std::vector<std::string>& items) {
    if (items.size() < 2) return;
    const std::string folder = HFile::GetDirPart(HFile::ToSlashPath(items[0]));
    if (folder.empty() && items[0].find('/') == std::string::npos) return;
    Log::Init(folder + "/log/", "KeldoMsOffice", "system.log");
    Log::Write(Log::kInfo, kSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");
    const std::string verb = Lower(items[1]);
    if (verb != "wordsaveas" && verb != "excelsaveas" && verb != "pptsaveas") return;
    if (items.size() != 5) return;
    const std::string& source = items[2];
    const std::string& output = items[3];
    const std::string type = Lower(items[4]);
    if (type != "html") {
        Log::Write(Log::kError, kSource, __LINE__, "output type [%s] is not supported, file name is %s",
                   items[4].c_str(), source.c_str());
        return;
    }
    const bool converted =
        verb == "pptsaveas" ? OfficeHtmlExport::SaveSlides(source, output) : OfficeHtmlExport::SaveView(source, output);
    Log::Write(Log::kInfo, kSource, __LINE__, "officepath is %s, savePath is %s%s", source.c_str(), output.c_str(),
               converted ? "" : " (failed)");
}

}  // namespace keldo_ms_office
