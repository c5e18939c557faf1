// A download engine of the test that has only some entries: modules, the
// set-up (which notes what it was given, a null pointer as "(null)") and
// the adding of a task; none of the other task entries, no user
// configuration, no engineer check and no direct post.
#include <cstring>
#include <string>

#include "utils/DownloadRecords.h"

namespace {
std::string g_params;
std::string Text(const char* s) {
    return s ? "[" + std::string(s) + "]" : "(null)";
}
}  // namespace

extern "C" {
int Download_AddModule(const char* name) {
    return name && *name ? 5 : -1;
}
void InitDownloadParam(const char* a, const char* b, const char* c) {
    g_params = Text(a) + " " + Text(b) + " " + Text(c);
}
bool Download_AddTask(DownloadTaskBlock* block) {
    block->llTaskId = 77;
    return true;
}
// For the test: what the set-up was given last.
const char* PartialDownloadParams() {
    return g_params.c_str();
}
}
