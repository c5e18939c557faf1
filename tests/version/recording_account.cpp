// An account library for the update program's tests: each entry the update
// calls appends its name (and the folder it was given) to the file named by
// KELDO_TEST_ACCOUNT_RECORD.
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

}  // namespace

extern "C" {
void InitResource(const char* folder) {
    Record("InitResource", folder);
}
void ConvertDataForUpgrade() {
    Record("ConvertDataForUpgrade", nullptr);
}
void OnUserUtilsDestroy() {
    Record("OnUserUtilsDestroy", nullptr);
}
}
