// One remembered account of the login as the account library keeps it: the
// binding's record, whose last login is 1 in a fresh record.
#pragma once

#include "utils/UserUtils.h"

struct UserDataRecord : UserAccountRecord {
    UserDataRecord() { llLastUse = 1; }
};
