// The resident memory of a process, from its status file: tests that bound
// what a request or a read may cost take its peak before and after.
#pragma once

#include <string>

#include <sys/types.h>

#include "support/TempDir.h"

// Peak resident memory in kilobytes (VmHWM); 0 when it cannot be read.
inline size_t PeakKilobytes(pid_t pid) {
    const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// The peak starts again from what is resident now (clear_refs, value 5).
inline void ResetPeak(pid_t pid) {
    WriteAll("/proc/" + std::to_string(pid) + "/clear_refs", "5");
}
