// The entry of KeldoHS: its four arguments and exit codes.
#pragma once

#include <cstdint>
#include <string>

// The launch token the shell passes; the value in the home folder's
// "launch_token" file replaces it.
extern const char* const kBuiltInLaunchToken;

// The program path with "\" turned into "/", cut after its last "/";
// empty when there is none.
std::string GetHomeFolder(const std::string& programPath);
// A decimal number at the start of the text; 0 when there is none.
uint32_t ParseDecimalArgument(const char* text);
// The first line of <home>launch_token without its line end; the built-in
// token when the file is missing or empty.
std::string GetLaunchToken(const std::string& homeFolder);

// main: -1 wrong argument count, -2 wrong launch token, -3 no home folder;
// otherwise the server runs and the process ends with 0.
int KeldoHSMain(int argc, char** argv);
