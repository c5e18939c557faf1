// The memory figures of a running process, from its status file. Under
// AddressSanitizer freed memory stays resident a while, so only the plain
// build's figures say what a program keeps.
#pragma once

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
