// An account library that misbehaves: it claims more bytes than it may
// write and lacks the proxy-port entry.
#include <cstring>

extern "C" {
void InitResource(const char*) {}
int GetCurUserName(char* buffer, int capacity) {
    memset(buffer, 'x', static_cast<size_t>(capacity));
    return 100;
}
int GetPasswordByName(const char*, char* buffer, int) {
    strcpy(buffer, "pw");
    return -5;
}
int GetProxyType() {
    return 7;
}
int GetProxyUrl(char* buffer, int) {
    strcpy(buffer, "ab");
    return 10;
}
}
