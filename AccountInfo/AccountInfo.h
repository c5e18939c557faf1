// The account library "AccountInfo.dll" (libAccountInfo.so): the user's
// accounts of the online services, the proxy settings and the support
// site's login states, kept in the user's own store
// ($XDG_CONFIG_HOME/keldo/accountinfo, a registry-form file, mode 0600 in a
// folder of mode 0700):
//   CurrentUser          "name"
//   Users\<name>         "remember", "autologin" (0 or 1), "lastuse"
//                        (decimal, 64 bits)
//   Proxy                "type", "url", "port", "username"
//   Support\Proxies\<address>:<port>, Support\LoginNames\<name>   "state"
// Passwords (of accounts and of the proxy) are never in the file: they live
// in the desktop's secret store (plat::SecretStore; program "Keldo", kind
// "account" with the user name, kind "proxy" with the proxy's host), and
// without one nothing is remembered. A "password" value a store of an
// earlier version holds is moved into the secret store (dropped without
// one) and out of the file when the library is first opened (InitResource);
// until then it is read, and it goes when that account or the proxy is
// saved again.
//
// Texts are UTF-8 in the file and GBK here. A text entry writes at most
// capacity bytes, cut at a character boundary, a zero byte after it when
// there is room, and returns the bytes written. An entry that takes a text
// takes it with its length in bytes (the text ends there or at a zero byte
// before). A missing value reads as empty, 0, false; the proxy port as 80.
// A name is one key of the store: a name holding "\" names nothing.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
// Makes the store private to its user and moves the passwords of an
// earlier version out of it (see above); the folder is unused.
void InitResource(const char* folder);
int GetCurUserName(char* buffer, int capacity);
int GetPasswordByName(const char* name, char* buffer, int capacity);
// The online-support account: the current user and that user's remembered
// password, each into its buffer (user first); a zero capacity leaves the
// buffer alone (and the password unasked). Empty texts while nobody is
// logged in.
void GetOnlineSupportAccount(char* userBuffer, int userCapacity, char* passwordBuffer, int passwordCapacity);
int GetProxyType();
int GetProxyUrl(char* buffer, int capacity);
int GetProxyPort();
int GetProxyUserName(char* buffer, int capacity);
int GetProxyPassword(char* buffer, int capacity);

// The account, which becomes the current user. The password is remembered
// while rememberPassword is set (an empty one keeps the one remembered);
// saving with it clear forgets it.
void SaveUserData(const char* name, int nameLength, const char* password, int passwordLength,
                  unsigned char rememberPassword, unsigned char autoLogin, int64_t lastUse);
// The proxy settings; the password is remembered for the address (an empty
// one forgets it), and one remembered for another address goes.
void SaveProxyData(int type, const char* address, int addressLength, int port, const char* userName,
                   int userNameLength, const char* password, int passwordLength);
// The stored user names, the most recently used first, each followed by
// "\n": the length of that text, and the text (cut after the last whole
// name that fits) with the bytes written.
int GetUsernameListLength();
int GetUserNameList(char* buffer, int capacity);
bool GetAutoLoginByName(const char* name, int nameLength);
bool GetRememberPwdByName(const char* name, int nameLength);
// The last use saved with the account; 0 for an unknown name.
int64_t GetTmLastuserByName(const char* name, int nameLength);
// The current user's auto-login choice; nothing without a current user.
void ModifyAutoLogin(int autoLogin);
// The support site's login states: of a proxy (address and port) and of a
// user name; the clear entries drop all of one kind.
void ClearAllSupportProxyState();
void ClearAllSupportLoginName();
bool SaveSingleSupportProxyState(int port, const char* address, int addressLength, int state);
bool SaveSupportLoginNameState(const char* name, int nameLength, int state);
// What a new version needs of the store, called by the update program
// before it installs that version.
void ConvertDataForUpgrade();
// The end of the caller's use; nothing is held between calls.
void OnUserUtilsDestroy();
}

namespace AccountInfo {
// The store's file.
std::string StorePath();
// The program attribute of the library's secrets.
constexpr const char* kSecretProgram = "Keldo";
}  // namespace AccountInfo
