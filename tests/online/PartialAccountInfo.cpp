// An account library of the test that has only some entries: the current
// user, the name list (a text with empty pieces between and after the
// names) and the two support-state writers, which note what they were
// given. Built twice; the second build (KELDO_NO_NAME_LIST_TEXT) lacks the
// list text's entry.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char kList[] = "anna\n\nbert\ncarl\n\n";
std::string g_given;
}  // namespace

extern "C" {
void InitResource(const char*) {}
int GetCurUserName(char* buffer, int capacity) {
    return snprintf(buffer, static_cast<size_t>(capacity), "anna");
}
int GetUsernameListLength() {
    return static_cast<int>(strlen(kList));
}
#ifndef KELDO_NO_NAME_LIST_TEXT
int GetUserNameList(char* buffer, int length) {
    int n = static_cast<int>(strlen(kList));
    if (n > length) n = length;
    memcpy(buffer, kList, static_cast<size_t>(n));
    return n;
}
#endif
bool SaveSingleSupportProxyState(int port, const char* address, int addressLength, int state) {
    g_given = "proxy " + std::to_string(port) + " " + std::string(address, static_cast<size_t>(addressLength)) + " " +
              std::to_string(state);
    return state != 0;
}
bool SaveSupportLoginNameState(const char* name, int nameLength, int state) {
    g_given = "login " + std::string(name, static_cast<size_t>(nameLength)) + " " + std::to_string(state);
    return true;
}
// For the test: what the writers were given last.
const char* PartialAccountInfoGiven() {
    return g_given.c_str();
}
}
