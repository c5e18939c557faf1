// The entry of KeldoHS: its four arguments and exit codes.
#pragma once

#include <cstdint>
#include <string>

// The launch token main checks.
#include "utils/LaunchToken.h"

// The program path with "\" turned into "/", cut after its last "/";
// empty when there is none.
std::string GetHomeFolder(const std::string& programPath);
// A decimal number at the start of the text; 0 when there is none.
uint32_t ParseDecimalArgument(const char* text);

// main: -1 wrong argument count, -2 wrong launch token, -3 no home folder;
// otherwise the server runs and the process ends with 0.
int KeldoHSMain(int argc, char** argv);
