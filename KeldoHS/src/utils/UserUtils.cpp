/*
 * Binds the account library at run time and wraps its C entries as C++ calls. Init loads the
 * library into one shared module object and hands it a resource folder. The later calls take the
 * shared lock, look their entry up by name, run it with the lock still held and turn the outcome
 * into strings, numbers or records. Composite readers such as GetUserRecord are built from the
 * single readers, so every reading locks for itself. Release runs the library's closing entry and
 * unloads it. GetWindowsUserName stands apart: it asks the system's account table.
 */
#include "utils/UserUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Module.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

using TextEntry = int (*)(char* buffer, int capacity);
using NumberEntry = int (*)();
using PasswordEntry = int (*)(const char* name, char* buffer, int capacity);
using SupportAccountEntry = void (*)(char* user, int userCapacity, char* password, int passwordCapacity);
using InitEntry = void (*)(const char* folder);
using SaveUserEntry = void (*)(const char* name, int nameLength, const char* password, int passwordLength,
                               unsigned char remember, unsigned char autoLogin, int64_t lastUse);
using SaveProxyEntry = void (*)(int type, const char* address, int addressLength, int port, const char* user,
                                int userLength, const char* password, int passwordLength);
using LengthEntry = int (*)();
using ListEntry = int (*)(char* buffer, int length);
using NameFlagEntry = bool (*)(const char* name, int nameLength);
using NameNumberEntry = int64_t (*)(const char* name, int nameLength);
using FlagEntry = void (*)(int flag);
using PlainEntry = void (*)();
using ProxyStateEntry = bool (*)(int port, const char* address, int addressLength, int state);
using NameStateEntry = bool (*)(const char* name, int nameLength, int state);

// Texts come back in a 64-byte buffer; the library may fill 63 bytes.
const int kTextCapacity = 63;

// Init may run again (from the refresh-data page) while other threads read
// the account: the lock keeps the library loaded through every call.
std::mutex g_lock;
// Guarded by g_lock. A function pointer taken from it is good only until the next Load or Unload,
// so none is kept once the lock is let go.
plat::Module g_module;
std::string g_strFolder;

// The line comes from the public method, so the log points to the operation that failed and not to
// this helper.
void LogMissing(const char* entry, int line) {
    Log::WriteW(Log::kError, __FILE__, line, u"GetProcAddress [%s] failed, LastError is [%d]",
                Utf8ToWString(entry).c_str(), errno);
}

// The text an entry wrote: at most the length it claims, at most 63 bytes,
// never past a zero byte.
std::string CutText(const char* buffer, int claimed) {
    // A claim of 200 is cut to 63 and a claim of -1 to 0. The strnlen below then stops at a zero
    // byte, so a claim of 10 over "abc" gives three characters.
    int n = claimed < 0 ? 0 : (claimed > kTextCapacity ? kTextCapacity : claimed);
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(n)));
}

// The callable gets the raw symbol and the buffer and returns the length the entry claims, so
// entries with different signatures share the locking, the look-up and the cutting. It runs under
// g_lock, which is not recursive: it must not call another method that locks.
template <class Call>
std::string GetText(const char* entry, int line, Call call) {
    // One zeroed byte more than the capacity told to the library, so a text of the full 63 bytes
    // still ends in a zero.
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

// The form for entries that take nothing but the buffer and its capacity.
std::string GetText(const char* entry, int line) {
    return GetText(entry, line,
                   [](void* f, char* buffer) { return reinterpret_cast<TextEntry>(f)(buffer, kTextCapacity); });
}

// The caller cannot tell the fallback from the same number given by the library. Unlike CallEntry,
// an unloaded library takes the logging path here too.
int GetNumber(const char* entry, int line, int fallback) {
    std::lock_guard<std::mutex> g(g_lock);
    NumberEntry f = g_module.Get<NumberEntry>(entry);
    if (!f) {
        LogMissing(entry, line);
        return fallback;
    }
    return f();
}

// An entry of the loaded library called under the lock: fallback without
// the library (no line) or without the entry (its line when logMissing).
template <class F, class R, class Call>
R CallEntry(const char* entry, int line, bool logMissing, R fallback, Call call) {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_module.IsLoaded()) return fallback;
    F f = g_module.Get<F>(entry);
    if (!f) {
        if (logMissing) LogMissing(entry, line);
        return fallback;
    }
    return call(f);
}

// The entries take byte counts as int, without the closing zero.
int Length(const std::string& text) {
    return static_cast<int>(text.size());
}

}  // namespace

bool UserUtils::Init(const std::string& folder) {
    return Init(folder, folder);
}

bool UserUtils::Init(const std::string& libraryFolder, const std::string& resourceFolder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_strFolder = libraryFolder;
    // Needed only for the log line. Folder and file name are joined without a separator, so the
    // folder has to end with one.
    std::u16string path = Utf8ToWString(libraryFolder + plat::Module::FileNameOf("AccountInfo.dll"));
    bool loaded = g_module.Load(libraryFolder, "AccountInfo.dll", [&](int lastError) {
        Log::WriteW(Log::kError, __FILE__, __LINE__, u"LoadLibrary:[%s] failed, LastError is [%d]", path.c_str(),
                    lastError);
    });
    // Nothing was loaded, so there is no entry to look for. The false further down differs: it
    // leaves the library loaded, and its other entries stay reachable until Release.
    if (!loaded) return false;
    InitEntry init = g_module.Get<InitEntry>("InitResource");
    if (!init) {
        Log::WriteW(Log::kError, __FILE__, __LINE__, u"GetProcAddress [Init] failed, LastError is [%d]", errno);
        return false;
    }
    // Still under the lock, so no other thread can call an entry between the loading and this
    // set-up.
    init(resourceFolder.c_str());
    return true;
}

void UserUtils::ConvertDataForUpgrade() {
    // The entry returns nothing but CallEntry needs a value: the fallback 0 makes the result type
    // int and the lambda returns a matching 0. The other entries without a result do the same.
    CallEntry<PlainEntry>("ConvertDataForUpgrade", __LINE__, true, 0, [](PlainEntry f) {
        f();
        return 0;
    });
}

std::string UserUtils::GetCurUserName() {
    return GetText("GetCurUserName", __LINE__);
}

std::string UserUtils::GetPasswordByName(const std::string& name) {
    return GetText("GetPasswordByName", __LINE__, [&](void* f, char* buffer) {
        return reinterpret_cast<PasswordEntry>(f)(name.c_str(), buffer, kTextCapacity);
    });
}

void UserUtils::GetOnlineSupportAccount(std::string* userName, std::string* password) {
    char user[kTextCapacity + 1] = {};
    char secret[kTextCapacity + 1] = {};
    // A capacity of 0 tells the entry that no password is wanted, while the pointer it gets stays
    // valid. Both capacities count the last byte, unlike the 63 that GetText passes.
    const int secretCapacity = password ? static_cast<int>(sizeof secret) : 0;
    CallEntry<SupportAccountEntry>("GetOnlineSupportAccount", __LINE__, false, 0, [&](SupportAccountEntry f) {
        f(user, static_cast<int>(sizeof user), secret, secretCapacity);
        return 0;
    });
    // The last byte stays zero whatever the library wrote before it.
    user[kTextCapacity] = secret[kTextCapacity] = '\0';
    if (userName) *userName = user;
    if (password) *password = secret;
    memset(secret, 0, sizeof secret);
}

int UserUtils::GetProxyType() {
    return GetNumber("GetProxyType", __LINE__, 0);
}

std::string UserUtils::GetProxyUrl() {
    return GetText("GetProxyUrl", __LINE__);
}

int UserUtils::GetProxyPort() {
    // The same 80 as the default of ProxyRecord, so a record read without the library has the port
    // of a fresh one.
    return GetNumber("GetProxyPort", __LINE__, 80);
}

std::string UserUtils::GetProxyUserName() {
    return GetText("GetProxyUserName", __LINE__);
}

std::string UserUtils::GetProxyPassword() {
    return GetText("GetProxyPassword", __LINE__);
}

void UserUtils::SaveUserData(const UserAccountRecord& r) {
    CallEntry<SaveUserEntry>("SaveUserData", __LINE__, true, 0, [&](SaveUserEntry f) {
        // Pointers into the record are handed over with their lengths; the record has to stay
        // unchanged until the entry returns.
        f(r.strUserName.c_str(), Length(r.strUserName), r.strPassword.c_str(), Length(r.strPassword),
          r.bRememberPwd ? 1 : 0, r.bAutoLogin ? 1 : 0, r.llLastUse);
        return 0;
    });
}

void UserUtils::SaveProxyData(const ProxyRecord& r) {
    CallEntry<SaveProxyEntry>("SaveProxyData", __LINE__, true, 0, [&](SaveProxyEntry f) {
        f(r.nType, r.strAddress.c_str(), Length(r.strAddress), r.nPort, r.strUserName.c_str(), Length(r.strUserName),
          r.strPassword.c_str(), Length(r.strPassword));
        return 0;
    });
}

std::vector<std::string> UserUtils::GetUserNameList() {
    std::string text;
    {
        // One lock spans both look-ups and both calls, so the length and the list come from the
        // same loaded library.
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_module.IsLoaded()) return {};
        LengthEntry length = g_module.Get<LengthEntry>("GetUsernameListLength");
        if (!length) {
            LogMissing("GetUsernameListLength", __LINE__);
            return {};
        }
        ListEntry list = g_module.Get<ListEntry>("GetUserNameList");
        if (!list) {
            LogMissing("GetUserNameList", __LINE__);
            return {};
        }
        const int n = length();
        // A length of zero or below means no names and also keeps the size computed next from
        // going wrong.
        if (n <= 0) return {};
        try {
            // The library is told n, so the extra byte stays zero behind a list that fills the
            // whole length. A length too large to allocate ends in an empty list through the
            // catch.
            std::string buffer(static_cast<size_t>(n) + 1, '\0');
            const int k = list(&buffer[0], n);
            // With n = 10, a claimed 12 is cut to 10 and a claimed -1 to 0. The assignment through
            // c_str then drops whatever follows a zero byte.
            buffer.resize(static_cast<size_t>(k < 0 ? 0 : (k > n ? n : k)));
            text.assign(buffer.c_str());
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    std::vector<std::string> names;
    // For "a\n\nb" the pieces are 0 to 1 ("a"), 2 to 2 (empty, dropped) and 3 to 4 ("b"); start
    // then becomes 5, past the size of 4, and the loop ends.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

void UserUtils::GetUserRecord(const std::string& name, UserAccountRecord& record) {
    if (name.empty()) return;
    record.strUserName = name;
    // From here each reader locks on its own, so an Init or Release on another thread may fall
    // between two of them. Without the library the record gets an empty password, false flags and
    // a last use of 1.
    record.strPassword = GetPasswordByName(name);
    record.bRememberPwd = GetRememberPwdByName(name);
    record.bAutoLogin = GetAutoLoginByName(name);
    record.llLastUse = GetTmLastuserByName(name);
}

void UserUtils::GetProxyRecord(ProxyRecord& record) {
    // Fills the five settings only; nOnlineState keeps what the caller had in it.
    record.nType = GetProxyType();
    record.strAddress = GetProxyUrl();
    record.nPort = GetProxyPort();
    record.strUserName = GetProxyUserName();
    record.strPassword = GetProxyPassword();
}

bool UserUtils::GetAutoLoginByName(const std::string& name) {
    return CallEntry<NameFlagEntry>("GetAutoLoginByName", __LINE__, true, false,
                                    [&](NameFlagEntry f) { return f(name.c_str(), Length(name)); });
}

bool UserUtils::GetRememberPwdByName(const std::string& name) {
    return CallEntry<NameFlagEntry>("GetRememberPwdByName", __LINE__, true, false,
                                    [&](NameFlagEntry f) { return f(name.c_str(), Length(name)); });
}

int64_t UserUtils::GetTmLastuserByName(const std::string& name) {
    return CallEntry<NameNumberEntry>("GetTmLastuserByName", __LINE__, true, int64_t{1},
                                      [&](NameNumberEntry f) { return f(name.c_str(), Length(name)); });
}

void UserUtils::ModifyAutoLogin(bool autoLogin) {
    CallEntry<FlagEntry>("ModifyAutoLogin", __LINE__, true, 0, [&](FlagEntry f) {
        f(autoLogin ? 1 : 0);
        return 0;
    });
}

bool UserUtils::ClearAllSupportState() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_module.IsLoaded()) return false;
    for (const char* entry : {"ClearAllSupportProxyState", "ClearAllSupportLoginName"})
        if (PlainEntry clear = g_module.Get<PlainEntry>(entry)) clear();
    return true;
}

bool UserUtils::SaveSingleSupportProxyState(const std::string& address, int port, int state) {
    return CallEntry<ProxyStateEntry>("SaveSingleSupportProxyState", __LINE__, false, false, [&](ProxyStateEntry f) {
        // The entry takes the port before the address, the reverse of this method's order.
        return f(port, address.c_str(), Length(address), state);
    });
}

bool UserUtils::SaveSupportLoginNameState(const std::string& name, int state) {
    return CallEntry<NameStateEntry>("SaveSupportLoginNameState", __LINE__, false, false,
                                     [&](NameStateEntry f) { return f(name.c_str(), Length(name), state); });
}

void UserUtils::Release() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_module.IsLoaded()) return;
    try {
        if (PlainEntry destroy = g_module.Get<PlainEntry>("OnUserUtilsDestroy"))
            destroy();
        else
            LogMissing("OnUserUtilsDestroy", __LINE__);
    } catch (...) {
        // Nothing of the library's end may stop the caller's.
    }
    // Outside the try block, so the library goes even when its closing entry threw or is missing.
    // A second Release then ends at the check for a loaded library.
    g_module.Unload();
}

StdString GetWindowsUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 is then the first try.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. It doubles until it has reached 1 MiB, from 16384
        // after six rounds; a further ERANGE ends in the empty result below.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name) return StdString();
        // pw_name points into buffer, so the text has to be converted before the function returns.
        return SysToWide(found->pw_name);
    }
}
