// The account library binding: the accounts, the proxy settings and the
// support site's login states of "AccountInfo.dll" (the file
// libAccountInfo.so), every entry looked up by name at each call, so a
// missing library or entry gives a neutral result (and, where it says, one
// log line). Texts are narrow GBK; texts the library writes come through a
// buffer of 64 bytes of which it may fill 63. The library serialises its
// own data; the binding's lock only keeps the library loaded through each
// call while Init or Release run on another thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

// One stored account as the shell holds it.
struct UserAccountRecord {
    std::string strUserName;
    std::string strPassword;
    bool bRememberPwd = false;
    bool bAutoLogin = false;
    int64_t llLastUse = 0;  // the library's last-use value
};

// The proxy settings as the shell holds them, and one record of
// KeldoWisp's proxy store.
struct ProxyRecord {
    int32_t nType = 0;
    std::string strAddress;
    int32_t nPort = 80;
    std::string strUserName;
    std::string strPassword;
    int32_t nOnlineState = 0;  // 1 marks the record in use (KeldoWisp's store)
};

class UserUtils {
public:
    // Loads the library from folder and calls its InitResource(folder);
    // false when the library or the entry is missing.
    static bool Init(const std::string& folder);
    // The library of libraryFolder, given resourceFolder (the update program
    // loads the new version's library and points it at the installation).
    static bool Init(const std::string& libraryFolder, const std::string& resourceFolder);
    // "ConvertDataForUpgrade": the library's conversion of its data for a
    // new version (logs when missing; nothing without the library).
    static void ConvertDataForUpgrade();

    // Empty without the library.
    static std::string GetCurUserName();
    static std::string GetPasswordByName(const std::string& name);
    // "GetOnlineSupportAccount": the logged-in user and, when password is
    // given, the user's password (two 64-byte buffers, user first); both
    // empty without the library or the entry (no log: it is asked often).
    // A null password leaves the secret store unasked.
    static void GetOnlineSupportAccount(std::string* userName, std::string* password);
    // 0 without the library.
    static int GetProxyType();
    static std::string GetProxyUrl();
    // 80 without the library.
    static int GetProxyPort();
    static std::string GetProxyUserName();
    static std::string GetProxyPassword();

    // --- the shell's account operations ---
    // Without the library these do nothing or give the default named; a
    // missing entry of a loaded library logs
    // "GetProcAddress [<entry>] failed, LastError is [%d]" where it says.
    // The record's account: "SaveUserData" (logs).
    static void SaveUserData(const UserAccountRecord& record);
    // "SaveProxyData" (logs).
    static void SaveProxyData(const ProxyRecord& record);
    // The stored names in the library's order, empty pieces of its list
    // dropped ("GetUsernameListLength", "GetUserNameList"; log).
    static std::vector<std::string> GetUserNameList();
    // The record of the name (password, flags, last use); untouched for an
    // empty name.
    static void GetUserRecord(const std::string& name, UserAccountRecord& record);
    // The proxy readers above into the record.
    static void GetProxyRecord(ProxyRecord& record);
    // False (logs) / false (logs) / 1 (logs).
    static bool GetAutoLoginByName(const std::string& name);
    static bool GetRememberPwdByName(const std::string& name);
    static int64_t GetTmLastuserByName(const std::string& name);
    // The current user's auto-login choice (logs).
    static void ModifyAutoLogin(bool autoLogin);
    // Both support states cleared, each entry only where the library has it
    // (no log); true when the library is loaded.
    static bool ClearAllSupportState();
    // The entries' results; false without the library or entry (no log).
    static bool SaveSingleSupportProxyState(const std::string& address, int port, int state);
    static bool SaveSupportLoginNameState(const std::string& name, int state);
    // "OnUserUtilsDestroy" (logs when missing), then the library is
    // unloaded: every call takes its path without the library afterwards.
    static void Release();
};

// The login name of the user who runs the process (the system's account
// table, not the account library); empty when it cannot be read.
StdString GetWindowsUserName();
