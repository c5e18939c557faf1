// An account library for the update program's tests: each entry the update
// calls appends its name (and the folder it was given) to the file named by
// KELDO_TEST_ACCOUNT_RECORD. When KELDO_TEST_ACCOUNT_HOLD names a file, the
// conversion waits, once recorded, until that file exists (at most ten
// minutes): the update window's tests hold the backup phase there.
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char* line, const char* folder) {
    const char* path = getenv("KELDO_TEST_ACCOUNT_RECORD");
    if (!path) return;
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, "%s%s%s\n", line, folder ? " " : "", folder ? folder : "");
        fclose(f);
    }
}

void WaitForRelease() {
    const char* release = getenv("KELDO_TEST_ACCOUNT_HOLD");
    if (!release) return;
    struct stat st;
    const timespec step{0, 20 * 1000 * 1000};
    for (int i = 0; i < 10 * 60 * 50 && stat(release, &st) != 0; ++i) nanosleep(&step, nullptr);
}

}  // namespace

extern "C" {
void InitResource(const char* folder) {
    Record("InitResource", folder);
}
void ConvertDataForUpgrade() {
    Record("ConvertDataForUpgrade", nullptr);
    WaitForRelease();
}
void OnUserUtilsDestroy() {
    Record("OnUserUtilsDestroy", nullptr);
}
}
