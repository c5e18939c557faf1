#include "AccountInfo/AccountInfo.h"

#include <cstring>

#include "platform/RegistryStore.h"
#include "utils/core/StringConvert.h"

namespace {

using plat::RegistryStore;
using plat::RegRoot;

RegistryStore Store() {
    return RegistryStore(AccountInfo::StorePath());
}

StdString ReadText(const StdString& key, const StdString& name) {
    StdString text;
    Store().GetString(RegRoot::kCurrentUser, key, name, &text);
    return text;
}

int ReadNumber(const StdString& key, const StdString& name, int fallback) {
    uint32_t number = 0;
    if (!Store().GetDword(RegRoot::kCurrentUser, key, name, &number)) return fallback;
    return static_cast<int>(number);
}

// GBK into the caller's buffer: whole characters only (a byte from 0x81 on
// leads a two-byte one).
int WriteText(const StdString& text, char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    std::string gbk = WideToGbk(text);
    size_t room = static_cast<size_t>(capacity), n = 0;
    while (n < gbk.size()) {
        size_t width = static_cast<unsigned char>(gbk[n]) >= 0x81 ? 2 : 1;
        if (n + width > room) break;
        n += width;
    }
    memcpy(buffer, gbk.data(), n);
    if (n < room) buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

std::string AccountInfo::StorePath() {
    std::string registry = RegistryStore::DefaultPath();
    return registry.substr(0, registry.rfind('/') + 1) + "accountinfo";
}

extern "C" {

void InitResource(const char*) {}

int GetCurUserName(char* buffer, int capacity) {
    return WriteText(ReadText(u"CurrentUser", u"name"), buffer, capacity);
}

int GetPasswordByName(const char* name, char* buffer, int capacity) {
    if (!name || !*name) return WriteText(StdString(), buffer, capacity);
    StdString user = GbkToWString(name);
    // A name is one key below Users, never a path.
    if (user.Find(u'\\') >= 0) return WriteText(StdString(), buffer, capacity);
    return WriteText(ReadText(StdString(u"Users\\").Append(user), u"password"), buffer, capacity);
}

int GetProxyType() {
    return ReadNumber(u"Proxy", u"type", 0);
}

int GetProxyUrl(char* buffer, int capacity) {
    return WriteText(ReadText(u"Proxy", u"url"), buffer, capacity);
}

int GetProxyPort() {
    return ReadNumber(u"Proxy", u"port", 80);
}

int GetProxyUserName(char* buffer, int capacity) {
    return WriteText(ReadText(u"Proxy", u"username"), buffer, capacity);
}

int GetProxyPassword(char* buffer, int capacity) {
    return WriteText(ReadText(u"Proxy", u"password"), buffer, capacity);
}
}
