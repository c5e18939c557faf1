// The online-support account of the account library ("GetOnlineSupportAccount"
// of AccountInfo). A stand-in: nobody is logged in, so the account is empty.
#pragma once

#include <string>

bool GetOnlineSupportAccount(std::string* userName, std::string* password);
