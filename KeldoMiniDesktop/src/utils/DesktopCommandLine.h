// The desktop's command line as the shell writes it: the program path, a
// blank, the shell's main window in decimal, a blank, the launch token, a
// blank, the server host, a blank, a carriage return, a blank and the
// server port; in conversion mode then a carriage return, "convert", a
// carriage return and the logged-in user name. The fields are found by
// searching the text, not by splitting it at blanks.
//
// On Linux the program receives that text split at blanks (the carriage
// returns stay inside their arguments): Join puts it back together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

struct DesktopCommandLine {
    // The token was found and a carriage return follows the host.
    bool valid = false;
    uint32_t parentWnd = 0;
    StdString host;
    // The port field's text and its leading decimal number (0 when none).
    StdString portText;
    int port = 0;
    bool convert = false;
    StdString userName;

    // The arguments (the program first) joined by single blanks.
    static StdString Join(const std::vector<std::string>& argv);
    // The fields of the text; invalid without the token (an empty token is
    // never found) or without a carriage return after the host.
    static DesktopCommandLine Parse(const StdString& text, const StdString& token);
};
