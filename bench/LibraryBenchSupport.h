// Shared by the library benchmarks: a fixture installation of the real
// KeldoHS, packages from kpgbuild over pages of scripts/make-test-pages,
// and the median of a few timings.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "server/ServerFixture.h"

namespace librarybench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline bool Run(const std::vector<std::string>& argv) {
    std::string out;
    unsigned int code = 1;
    return plat::RunForOutput(argv, 600000, &out, &code) && code == 0;
}

// count nested pages of a few KB in dir.
inline bool MakePages(const std::string& dir, int count) {
    return Run({"python3", std::string(KELDO_SOURCE_DIR) + "/scripts/make-test-pages", dir, std::to_string(count)});
}

// A package of the pages with a searchable index.
inline bool BuildPackage(const std::string& pages, const std::string& out, const std::string& id) {
    return Run({std::string(KELDO_BIN_DIR) + "/kpgbuild", "--src", pages, "--out", out, "--id", id, "--version", "1.0",
                "--name", "Library " + id, "--build-index"});
}

inline void PrintAgainstGoal(const char* what, double seconds, double goal) {
    std::printf("%-44s %8.3f s   goal %.1f s   ratio %.2f\n", what, seconds, goal, seconds / goal);
}

}  // namespace librarybench
