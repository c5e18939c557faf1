// The account library "AccountInfo.dll" (libAccountInfo.so): the logged-in
// account and the proxy settings of the user, kept in the user's own store
// ($XDG_CONFIG_HOME/keldo/accountinfo, a registry-form file: CurrentUser
// "name"; Users\<name> "password"; Proxy "type", "url", "port", "username",
// "password"). Texts are UTF-8 in the file and GBK here; a text entry
// writes at most capacity bytes, cut at a character boundary, a zero byte
// after it when there is room, and returns the bytes written. A missing
// value reads as empty, type 0, port 80.
#pragma once

#include <string>

extern "C" {
void InitResource(const char* folder);
int GetCurUserName(char* buffer, int capacity);
// The stored password, in plain text.
int GetPasswordByName(const char* name, char* buffer, int capacity);
int GetProxyType();
int GetProxyUrl(char* buffer, int capacity);
int GetProxyPort();
int GetProxyUserName(char* buffer, int capacity);
int GetProxyPassword(char* buffer, int capacity);
}

namespace AccountInfo {
// The store's file.
std::string StorePath();
}  // namespace AccountInfo
