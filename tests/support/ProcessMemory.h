// The memory figures of a running process, from its status file, and its
// threads. Under AddressSanitizer freed memory stays resident a while, so
// only the plain build's figures say what a program keeps.
#pragma once

#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/types.h>

#include "support/TempDir.h"

// The sanitizer of the build, as g++ and clang tell it.
#if defined(__has_feature)
#define KELDO_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define KELDO_TEST_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || KELDO_TEST_HAS_FEATURE(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#if defined(__SANITIZE_THREAD__) || KELDO_TEST_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

// A "Vm..." line of /proc/PID/status in kilobytes ("VmRSS", "VmHWM"); 0
// when it cannot be read.
inline size_t StatusKilobytes(pid_t pid, const std::string& field) {
    const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + field + ":");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + field.size() + 2));
}

// Starts the process's peak (VmHWM) afresh from its present size; false
// when the system does not allow it.
inline bool ResetPeak(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
    if (!f) return false;
    const bool ok = fputs("5", f) >= 0;
    return fclose(f) == 0 && ok;
}

// The threads of the process that have not begun to exit, -1 once it is
// gone. A joined thread is taken off the task list by the kernel a moment
// after the join returns, the later the busier the machine; until then it
// is listed with PF_EXITING in its flags (the ninth field of its stat).
inline int ThreadCount(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    int n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string stat = ReadAll(tasks + e->d_name + "/stat");
        const size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;  // gone meanwhile
        std::istringstream fields(stat.substr(name + 1));
        std::string field;
        for (int i = 3; i <= 9; ++i) fields >> field;
        constexpr unsigned long kExiting = 0x4;
        if (fields && !(std::stoul(field) & kExiting)) ++n;
    }
    closedir(dir);
    return n;
}
