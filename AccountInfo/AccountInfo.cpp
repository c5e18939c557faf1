/*
 * Keeps account data, proxy settings and support-site states in a registry-form file and passwords
 * in the desktop's secret store, behind C entries that speak GBK. The entries that write run
 * PrepareStore first, so the folder and file modes are checked before each change. A caller's user
 * name becomes a key through UserKey, which refuses names that cannot be one; texts leave through
 * WriteText. A password is looked up by account name or proxy host, so the savers have to keep the
 * file and the secret store in step.
 */
#include "AccountInfo/AccountInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/RegistryStore.h"
#include "platform/SecretStore.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

using plat::RegistryStore;
using plat::RegRoot;

// Keys below the current-user root, with a backslash between levels. The two Support keys are
// parents: SaveState writes one child for each name, and ClearStates deletes the parent.
const char16_t* const kCurrentUserKey = u"CurrentUser";
const char16_t* const kProxyKey = u"Proxy";
const char16_t* const kProxyStatesKey = u"Support\\Proxies";
const char16_t* const kLoginStatesKey = u"Support\\LoginNames";
// What a store of an earlier version kept in the clear.
const char16_t* const kLegacyPassword = u"password";

// Each call builds a new store object on the same path; code that makes several accesses in a row
// keeps one in a local.
RegistryStore Store() {
    return RegistryStore(AccountInfo::StorePath());
}

// For "/d/keldo/accountinfo" this gives "/d/keldo", and a second call on that gives "/d". A path
// without a slash comes back whole.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// A mode that lets others in is set back, and said.
void Restrict(const std::string& path, mode_t mode, const char* what) {
    struct stat st {};
    // The mask 077 picks the bits of group and others: 0644 leaves 044 and is set back, 0600
    // leaves 0 and is not touched. A path that cannot be examined is passed over without a log
    // line.
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
    if (chmod(path.c_str(), mode) == 0)
        LOG_WARN("AccountInfo: the account %s [%s] was open to others; set back to %04o", what, path.c_str(),
                 static_cast<unsigned>(mode));
    else
        LOG_ERROR("AccountInfo: the account %s [%s] is open to others and cannot be closed, error %d", what,
                  path.c_str(), errno);
}

// The store's folder (mode 0700) and file (mode 0600) are the user's
// alone, before anything is read from or written into them.
bool PrepareStore() {
    const std::string path = AccountInfo::StorePath();
    const std::string folder = FolderOf(path);
    if (!plat::IsDir(folder)) {
        // Only the parents are made here. The last folder is left to the mkdir below, so that it
        // has mode 0700 from the start and is not open for a moment before a chmod.
        if (!plat::MakeDirs(FolderOf(folder))) {
            LOG_ERROR("AccountInfo: the account folder [%s] cannot be created, error %d", folder.c_str(), errno);
            return false;
        }
        // Another process may create the folder between the IsDir test and this call; EEXIST
        // therefore counts as success.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            LOG_ERROR("AccountInfo: the account folder [%s] cannot be created, error %d", folder.c_str(), errno);
            return false;
        }
    }
    // The folder comes before the file: once it is closed to others, they cannot reach the file
    // through it while the file is created or corrected.
    Restrict(folder, 0700, "folder");
    // O_EXCL makes this succeed only when the file is missing. For an existing file open gives -1,
    // which is no error here; Restrict then looks after its mode. The descriptor is not needed,
    // only the file with its mode.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    Restrict(path, 0600, "store");
    return true;
}

// A text an entry is given: its bytes up to the length or a zero byte.
std::string Given(const char* text, int length) {
    // A null text or a length of zero or less gives an empty string, which the callers treat as no
    // name or no password. The bytes "ab", zero, "c" with length 4 give "ab".
    if (!text || length <= 0) return std::string();
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

// The key of a user; empty for a name that is none.
StdString UserKey(const std::string& nameGbk) {
    if (nameGbk.empty()) return StdString();
    StdString name = GbkToWString(nameGbk);
    // A backslash parts the levels of a key, so the name "a\b" would reach a key below another
    // user's. The search runs on the converted text because the second byte of a GBK character can
    // have the value of a backslash, and a search on the bytes would refuse valid names.
    if (name.IsEmpty() || name.Find(u'\\') >= 0) return StdString();
    return StdString(u"Users\\").Append(name);
}

// The result of GetString is not passed on, so callers cannot tell a missing value from an empty
// one.
StdString ReadText(const StdString& key, const StdString& name) {
    StdString text;
    Store().GetString(RegRoot::kCurrentUser, key, name, &text);
    return text;
}

int ReadNumber(const StdString& key, const StdString& name, int fallback) {
    uint32_t number = 0;
    // The fallback stands in only for a failed read; a stored 0 comes back as 0. Numbers are kept
    // as unsigned 32 bits, and the cast back restores a negative one that was saved.
    if (!Store().GetDword(RegRoot::kCurrentUser, key, name, &number)) return fallback;
    return static_cast<int>(number);
}

// GBK into the caller's buffer: whole characters only (a byte from 0x81 on
// leads a two-byte one).
int WriteText(const std::string& gbk, char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    size_t room = static_cast<size_t>(capacity), n = 0;
    while (n < gbk.size()) {
        size_t width = static_cast<unsigned char>(gbk[n]) >= 0x81 ? 2 : 1;
        // A character that would not fit whole ends the copy. With capacity 4 and a text of one
        // single-byte and two double-byte characters, n goes 1, 3 and stops, as 3 + 2 exceeds 4;
        // three bytes and a zero byte are written.
        if (n + width > room) break;
        n += width;
    }
    memcpy(buffer, gbk.data(), n);
    // A text that fills the buffer gets no zero byte, so callers must go by the returned count.
    if (n < room) buffer[n] = '\0';
    return static_cast<int>(n);
}

int WriteText(const StdString& text, char* buffer, int capacity) {
    return WriteText(WideToGbk(text), buffer, capacity);
}

// Secrets are named by the UTF-8 user name without the "Users\" prefix. Saving, reading, clearing
// and moving all build the key here, which makes them meet the same entry.
plat::SecretKey AccountSecret(const StdString& user) {
    return {AccountInfo::kSecretProgram, "account", WideToUtf8(user)};
}

// The host alone names the secret: port and proxy user are not part of it, so a change of port
// keeps the same entry.
plat::SecretKey ProxySecret(const StdString& host) {
    return {AccountInfo::kSecretProgram, "proxy", WideToUtf8(host)};
}

// The remembered password (UTF-8 in the secret store), else what a store
// of an earlier version kept in its file.
StdString RememberedPassword(const plat::SecretKey& key, const StdString& storeKey) {
    std::string secret;
    // An empty name, such as a proxy without a host, is not looked up. The file's value is used
    // only when the lookup does not answer kYes; a secret that is found wins, even an empty one.
    if (!key.name.empty() && plat::SecretStore::Lookup(key, &secret) == plat::SecretStore::Found::kYes)
        return Utf8ToWString(secret);
    return ReadText(storeKey, kLegacyPassword);
}

struct StoredUser {
    StdString name;
    int64_t lastUse = 0;
};

std::vector<StoredUser> StoredUsers() {
    RegistryStore store = Store();
    std::vector<StoredUser> users;
    for (const StdString& name : store.GetSubKeyNames(RegRoot::kCurrentUser, u"Users")) {
        StdString lastUse;
        store.GetString(RegRoot::kCurrentUser, StdString(u"Users\\").Append(name), u"lastuse", &lastUse);
        // A missing or unreadable "lastuse" parses as 0, which puts that user behind those with a
        // positive time.
        users.push_back({name, strtoll(WideToUtf8(lastUse).c_str(), nullptr, 10)});
    }
    // The sort is stable, so users with equal times keep the order in which the store lists them:
    // times A 5, B 9, C 5 give B, A, C.
    std::stable_sort(users.begin(), users.end(),
                     [](const StoredUser& a, const StoredUser& b) { return a.lastUse > b.lastUse; });
    return users;
}

// Both list entries build their answer here, so the length and the text agree as long as the store
// does not change between the two calls. Users "ann" and "bob" give 8 bytes.
std::string UserListText() {
    std::string text;
    for (const StoredUser& user : StoredUsers()) text += WideToGbk(user.name) + "\n";
    return text;
}

// A refused name, an unknown user and a stored 0 all answer false.
bool UserFlag(const char* name, int length, const char16_t* value) {
    const StdString key = UserKey(Given(name, length));
    return !key.IsEmpty() && ReadNumber(key, value, 0) != 0;
}

bool SaveState(const StdString& parent, const StdString& name, int state) {
    // The name is checked before PrepareStore, so a refused one leaves the disk alone. A backslash
    // in it would put the state a level deeper than its siblings.
    if (name.IsEmpty() || name.Find(u'\\') >= 0 || !PrepareStore()) return false;
    return Store().SetDword(RegRoot::kCurrentUser, StdString(parent).Append(u"\\").Append(name), u"state",
                            static_cast<uint32_t>(state));
}

void ClearStates(const StdString& parent) {
    if (PrepareStore()) Store().DeleteKey(RegRoot::kCurrentUser, parent);
}

// A password that a store of an earlier version kept in its file goes into
// the secret store (what that version kept, it remembered) and out of the
// file; without a secret store that takes it, it is dropped. Only the
// account's name or the proxy's host goes to the log.
void MoveEarlierPasswords() {
    RegistryStore store = Store();
    struct Earlier {
        StdString key;
        plat::SecretKey secret;
        std::string label;
    };
    std::vector<Earlier> earlier;
    for (const StdString& name : store.GetSubKeyNames(RegRoot::kCurrentUser, u"Users"))
        earlier.push_back({StdString(u"Users\\").Append(name), AccountSecret(name), "Keldo account " + WideToUtf8(name)});
    // The proxy's earlier password belongs to the host saved beside it, so that host names the
    // secret.
    const StdString host = ReadText(kProxyKey, u"url");
    earlier.push_back({StdString(kProxyKey), ProxySecret(host), "Keldo proxy " + WideToUtf8(host)});
    for (const Earlier& e : earlier) {
        StdString password;
        // Most entries can be expected to stop here once a first run has emptied the file, which
        // makes a repeated InitResource harmless.
        if (!store.GetString(RegRoot::kCurrentUser, e.key, kLegacyPassword, &password)) continue;
        // The secret is stored before the file's value is deleted: a stop between the two steps
        // leaves the password in both places, not in neither. An empty password or an entry
        // without a name is not stored.
        const bool moved = !e.secret.name.empty() && !password.IsEmpty() &&
                           plat::SecretStore::Store(e.secret, e.label, WideToUtf8(password));
        // The value is deleted whether or not the move worked. If the deletion fails the value
        // stays, and the next InitResource finds it again.
        if (!store.DeleteValue(RegRoot::kCurrentUser, e.key, kLegacyPassword)) {
            LOG_ERROR("AccountInfo: the password an earlier version kept for [%s] cannot be taken out of the store",
                      e.secret.name.c_str());
        } else if (moved) {
            LOG_INFO("AccountInfo: the password an earlier version kept for [%s] moved into the secret store",
                     e.secret.name.c_str());
        } else {
            LOG_WARN("AccountInfo: the password an earlier version kept for [%s] is dropped: no secret store took it",
                     e.secret.name.c_str());
        }
    }
}

}  // namespace

std::string AccountInfo::StorePath() {
    std::string registry = RegistryStore::DefaultPath();
    // The store lies beside the registry file: a default path of "/d/reg" gives "/d/accountinfo".
    // Without a slash, npos + 1 wraps to 0 and the bare file name remains.
    return registry.substr(0, registry.rfind('/') + 1) + "accountinfo";
}

extern "C" {

void InitResource(const char*) {
    // Passwords are moved only when the store's folder is there.
    if (PrepareStore()) MoveEarlierPasswords();
}

int GetCurUserName(char* buffer, int capacity) {
    return WriteText(ReadText(kCurrentUserKey, u"name"), buffer, capacity);
}

int GetPasswordByName(const char* name, char* buffer, int capacity) {
    // This entry takes a zero-terminated name without a length. A null name becomes an empty one
    // and so an empty key, which returns before the name is converted below.
    const StdString key = UserKey(name ? name : "");
    if (key.IsEmpty()) return WriteText(StdString(), buffer, capacity);
    return WriteText(RememberedPassword(AccountSecret(GbkToWString(name)), key), buffer, capacity);
}

void GetOnlineSupportAccount(char* userBuffer, int userCapacity, char* passwordBuffer, int passwordCapacity) {
    const StdString user = ReadText(kCurrentUserKey, u"name");
    WriteText(user, userBuffer, userCapacity);
    if (!passwordBuffer || passwordCapacity <= 0) return;
    // The stored name goes back to GBK because UserKey takes its input in that form. With no
    // current user the key is empty, and the buffer receives an empty text instead of keeping its
    // old content.
    const StdString key = UserKey(WideToGbk(user));
    WriteText(key.IsEmpty() ? StdString() : RememberedPassword(AccountSecret(user), key), passwordBuffer,
              passwordCapacity);
}

int GetProxyType() {
    return ReadNumber(kProxyKey, u"type", 0);
}

int GetProxyUrl(char* buffer, int capacity) {
    return WriteText(ReadText(kProxyKey, u"url"), buffer, capacity);
}

int GetProxyPort() {
    return ReadNumber(kProxyKey, u"port", 80);
}

int GetProxyUserName(char* buffer, int capacity) {
    return WriteText(ReadText(kProxyKey, u"username"), buffer, capacity);
}

int GetProxyPassword(char* buffer, int capacity) {
    // The lookup follows the host now in "url", so SaveProxyData has to store the password under
    // that same host.
    return WriteText(RememberedPassword(ProxySecret(ReadText(kProxyKey, u"url")), kProxyKey), buffer, capacity);
}

void SaveUserData(const char* name, int nameLength, const char* password, int passwordLength,
                  unsigned char rememberPassword, unsigned char autoLogin, int64_t lastUse) {
    const std::string nameGbk = Given(name, nameLength);
    const StdString key = UserKey(nameGbk);
    if (key.IsEmpty()) return;
    const StdString user = GbkToWString(nameGbk);
    // Only the name goes to the log.
    if (!PrepareStore()) {
        LOG_ERROR("SaveUserData: the account of [%s] cannot be saved", WideToUtf8(user).c_str());
        return;
    }
    RegistryStore store = Store();
    // The chain stops at the first failure. The current user's name is written last, so an account
    // whose own values could not be written does not become the current one; values written before
    // the failure stay.
    const bool saved = store.SetDword(RegRoot::kCurrentUser, key, u"remember", rememberPassword ? 1 : 0) &&
                       store.SetDword(RegRoot::kCurrentUser, key, u"autologin", autoLogin ? 1 : 0) &&
                       store.SetString(RegRoot::kCurrentUser, key, u"lastuse", Utf8ToWString(std::to_string(lastUse))) &&
                       store.SetString(RegRoot::kCurrentUser, kCurrentUserKey, u"name", user);
    // The file's copy has to go in each case: RememberedPassword falls back to it, and it would
    // answer again after the secret is cleared below.
    store.DeleteValue(RegRoot::kCurrentUser, key, kLegacyPassword);
    if (!saved) LOG_ERROR("SaveUserData: the account of [%s] cannot be saved", WideToUtf8(user).c_str());
    const std::string passwordGbk = Given(password, passwordLength);
    // The password is converted to UTF-8 on its way in because RememberedPassword reads the secret
    // as UTF-8. With the flag set and an empty password, the secret is left as it is.
    if (!rememberPassword)
        plat::SecretStore::Clear(AccountSecret(user));
    else if (!passwordGbk.empty())
        plat::SecretStore::Store(AccountSecret(user), "Keldo account " + WideToUtf8(user), GbkToUtf8(passwordGbk));
}

void SaveProxyData(int type, const char* address, int addressLength, int port, const char* userName,
                   int userNameLength, const char* password, int passwordLength) {
    const StdString host = GbkToWString(Given(address, addressLength));
    const StdString proxyUser = GbkToWString(Given(userName, userNameLength));
    if (!PrepareStore()) {
        LOG_ERROR("SaveProxyData: the proxy settings of [%s] cannot be saved", WideToUtf8(proxyUser).c_str());
        return;
    }
    RegistryStore store = Store();
    // The old host must be read before "url" is overwritten; afterwards its secret could no longer
    // be named and would stay behind.
    const StdString oldHost = ReadText(kProxyKey, u"url");
    const bool saved = store.SetDword(RegRoot::kCurrentUser, kProxyKey, u"type", static_cast<uint32_t>(type)) &&
                       store.SetString(RegRoot::kCurrentUser, kProxyKey, u"url", host) &&
                       store.SetDword(RegRoot::kCurrentUser, kProxyKey, u"port", static_cast<uint32_t>(port)) &&
                       store.SetString(RegRoot::kCurrentUser, kProxyKey, u"username", proxyUser);
    store.DeleteValue(RegRoot::kCurrentUser, kProxyKey, kLegacyPassword);
    if (!saved) LOG_ERROR("SaveProxyData: the proxy settings of [%s] cannot be saved", WideToUtf8(proxyUser).c_str());
    // Going from host "a" to "b" clears the secret of "a". With the host unchanged, the branch at
    // the end replaces or clears it.
    if (!oldHost.IsEmpty() && oldHost != host) plat::SecretStore::Clear(ProxySecret(oldHost));
    // Without a host there is no name to keep a password under. The return comes after the
    // clearing above, so that removing the proxy also forgets its password.
    if (host.IsEmpty()) return;
    const std::string passwordGbk = Given(password, passwordLength);
    if (passwordGbk.empty())
        plat::SecretStore::Clear(ProxySecret(host));
    else
        plat::SecretStore::Store(ProxySecret(host), "Keldo proxy " + WideToUtf8(host), GbkToUtf8(passwordGbk));
}

int GetUsernameListLength() {
    return static_cast<int>(UserListText().size());
}

int GetUserNameList(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    std::string text = UserListText();
    if (text.size() > static_cast<size_t>(capacity)) {
        // The list grew since its length was asked: whole names only.
        size_t end = text.rfind('\n', static_cast<size_t>(capacity) - 1);
        text.erase(end == std::string::npos ? 0 : end + 1);
    }
    memcpy(buffer, text.data(), text.size());
    // A buffer of just the length that GetUsernameListLength gave is filled completely and has no
    // zero byte.
    if (text.size() < static_cast<size_t>(capacity)) buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

bool GetAutoLoginByName(const char* name, int nameLength) {
    return UserFlag(name, nameLength, u"autologin");
}

bool GetRememberPwdByName(const char* name, int nameLength) {
    return UserFlag(name, nameLength, u"remember");
}

int64_t GetTmLastuserByName(const char* name, int nameLength) {
    const StdString key = UserKey(Given(name, nameLength));
    if (key.IsEmpty()) return 0;
    // The time is kept as decimal text because the store's numbers hold only 32 bits.
    return strtoll(WideToUtf8(ReadText(key, u"lastuse")).c_str(), nullptr, 10);
}

void ModifyAutoLogin(int autoLogin) {
    const StdString key = UserKey(WideToGbk(ReadText(kCurrentUserKey, u"name")));
    // A current name whose account key is gone is left alone: setting the value would otherwise
    // bring back an account that holds nothing but this flag.
    if (key.IsEmpty() || !Store().KeyExists(RegRoot::kCurrentUser, key) || !PrepareStore()) return;
    Store().SetDword(RegRoot::kCurrentUser, key, u"autologin", autoLogin ? 1 : 0);
}

void ClearAllSupportProxyState() {
    ClearStates(kProxyStatesKey);
}

void ClearAllSupportLoginName() {
    ClearStates(kLoginStatesKey);
}

bool SaveSingleSupportProxyState(int port, const char* address, int addressLength, int state) {
    const StdString host = GbkToWString(Given(address, addressLength));
    // The test is needed here because SaveState would see ":8080", which is not empty, and accept
    // it. Host "gate" with port 8080 gives the key name "gate:8080".
    if (host.IsEmpty()) return false;
    return SaveState(kProxyStatesKey, StdString(host).Append(u":").Append(Utf8ToWString(std::to_string(port))),
                     state);
}

bool SaveSupportLoginNameState(const char* name, int nameLength, int state) {
    // An empty name or one with a backslash is refused in SaveState, which then answers false.
    return SaveState(kLoginStatesKey, GbkToWString(Given(name, nameLength)), state);
}

// The store's form has not changed since it was first written: a new
// version has nothing to convert, so the update program's call only returns.
void ConvertDataForUpgrade() {}

void OnUserUtilsDestroy() {}
}
