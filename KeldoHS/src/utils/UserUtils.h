// The account library binding: the logged-in account and the proxy settings
// from "AccountInfo.dll" (the file libAccountInfo.so), looked up by name at
// every call, so a missing library or entry costs one log line and a
// neutral result. Texts are narrow GBK.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class UserUtils {
public:
    // Loads the library from folder and calls its InitResource(folder);
    // false when the library or the entry is missing.
    static bool Init(const std::string& folder);

    // Empty without the library.
    static std::string GetCurUserName();
    static std::string GetPasswordByName(const std::string& name);
    // 0 without the library.
    static int GetProxyType();
    static std::string GetProxyUrl();
    // 80 without the library.
    static int GetProxyPort();
    static std::string GetProxyUserName();
    static std::string GetProxyPassword();

    // The shell's account operations. Not bound to the library yet: no
    // support state is kept and nobody logs in automatically.
    static bool ClearAllSupportState();
    static bool GetAutoLoginByName(const std::string& name);
};

// The login name of the user who runs the process (the system's account
// table, not the account library); empty when it cannot be read.
StdString GetWindowsUserName();
