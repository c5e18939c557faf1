// The launch token: the word the shell passes the server as its first
// argument and the server checks, so that the server runs only when an
// installation's own programs start it. It is a setting of the
// installation, the first line of <program folder>launch_token, read by
// every program that starts or checks the server; no program holds a
// token of its own.
#pragma once

#include <string>

// The first line of <programFolder>launch_token (the folder with its
// trailing "/") without its line end and trailing blanks; false when the
// file is missing or that line is empty (no token: the server refuses
// every start and the shell starts none).
bool ReadLaunchToken(const std::string& programFolder, std::string* token);
