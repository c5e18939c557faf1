// The proxy settings of the login as the account library keeps them (type 0
// no proxy, 1 the desktop's proxy, 2 a proxy of the user's own; port 80 in
// a fresh record): the binding's own record.
#pragma once

#include "utils/UserUtils.h"

using ProxyData = ProxyRecord;
