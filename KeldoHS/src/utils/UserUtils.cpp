#include "utils/UserUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Module.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

using TextEntry = int (*)(char* buffer, int capacity);
using NumberEntry = int (*)();
using PasswordEntry = int (*)(const char* name, char* buffer, int capacity);
using InitEntry = void (*)(const char* folder);

// Texts come back in a 64-byte buffer; the library may fill 63 bytes.
const int kTextCapacity = 63;

// Init may run again (from the refresh-data page) while other threads read
// the account: the lock keeps the library loaded through every call.
std::mutex g_lock;
plat::Module g_module;
std::string g_strFolder;

void LogMissing(const char* entry, int line) {
    Log::WriteW(Log::kError, __FILE__, line, u"GetProcAddress [%s] failed, LastError is [%d]",
                Utf8ToWString(entry).c_str(), errno);
}

// The text an entry wrote: at most the length it claims, at most 63 bytes,
// never past a zero byte.
std::string CutText(const char* buffer, int claimed) {
    int n = claimed < 0 ? 0 : (claimed > kTextCapacity ? kTextCapacity : claimed);
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(n)));
}

template <class Call>
std::string GetText(const char* entry, int line, Call call) {
    char buffer[kTextCapacity + 1] = {};
    std::lock_guard<std::mutex> g(g_lock);
    // No library: the look-up fails as for a missing entry.
    void* f = g_module.GetSymbol(entry);
    if (!f) {
        LogMissing(entry, line);
        return std::string();
    }
    return CutText(buffer, call(f, buffer));
}

std::string GetText(const char* entry, int line) {
    return GetText(entry, line,
                   [](void* f, char* buffer) { return reinterpret_cast<TextEntry>(f)(buffer, kTextCapacity); });
}

int GetNumber(const char* entry, int line, int fallback) {
    std::lock_guard<std::mutex> g(g_lock);
    NumberEntry f = g_module.Get<NumberEntry>(entry);
    if (!f) {
        LogMissing(entry, line);
        return fallback;
    }
    return f();
}

}  // namespace

bool UserUtils::Init(const std::string& folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_strFolder = folder;
    std::u16string path = Utf8ToWString(folder + plat::Module::FileNameOf("AccountInfo.dll"));
    bool loaded = g_module.Load(folder, "AccountInfo.dll", [&](int lastError) {
        Log::WriteW(Log::kError, __FILE__, __LINE__, u"LoadLibrary:[%s] failed, LastError is [%d]", path.c_str(),
                    lastError);
    });
    if (!loaded) return false;
    InitEntry init = g_module.Get<InitEntry>("InitResource");
    if (!init) {
        Log::WriteW(Log::kError, __FILE__, __LINE__, u"GetProcAddress [Init] failed, LastError is [%d]", errno);
        return false;
    }
    init(folder.c_str());
    return true;
}

std::string UserUtils::GetCurUserName() {
    return GetText("GetCurUserName", __LINE__);
}

std::string UserUtils::GetPasswordByName(const std::string& name) {
    return GetText("GetPasswordByName", __LINE__, [&](void* f, char* buffer) {
        return reinterpret_cast<PasswordEntry>(f)(name.c_str(), buffer, kTextCapacity);
    });
}

int UserUtils::GetProxyType() {
    return GetNumber("GetProxyType", __LINE__, 0);
}

std::string UserUtils::GetProxyUrl() {
    return GetText("GetProxyUrl", __LINE__);
}

int UserUtils::GetProxyPort() {
    return GetNumber("GetProxyPort", __LINE__, 80);
}

std::string UserUtils::GetProxyUserName() {
    return GetText("GetProxyUserName", __LINE__);
}

std::string UserUtils::GetProxyPassword() {
    return GetText("GetProxyPassword", __LINE__);
}

bool UserUtils::ClearAllSupportState() {
    return false;
}

bool UserUtils::GetAutoLoginByName(const std::string&) {
    return false;
}

StdString GetWindowsUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name) return StdString();
        return SysToWide(found->pw_name);
    }
}
