// The launch token: the word the shell passes the server as its first
// argument and the server checks, so that the server runs only when an
// installation's own programs start it. It is a setting of the
// installation, the first line of <program folder>launch_token, read by
// every program that starts or checks the server.
#pragma once

#include <string>

// The token taken when the installation has no launch_token file or an
// empty one.
extern const char* const kBuiltInLaunchToken;

// The first line of <programFolder>launch_token (the folder with its
// trailing "/") without its line end and trailing blanks; the built-in
// token when the file is missing or that line is empty.
std::string GetLaunchToken(const std::string& programFolder);
// That first line, false when the file is missing or the line is empty:
// for the programs that start the server, which start it only with the
// installation's own token.
bool ReadLaunchToken(const std::string& programFolder, std::string* token);
