// The account library binding. Not built yet: the stand-in knows no user.
#pragma once

#include <string>

class UserUtils {
public:
    // The current account user (GBK); empty without the account library.
    static std::string GetCurUserName();
};
