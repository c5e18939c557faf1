// The command lines the shell gives its companion programs: the text each
// one is built as (the program's path in double quotes, then its
// arguments) and the argument vector a start from that text gives by the
// Windows splitting rules (plat::SplitArguments), so a program receives
// exactly what the text carries and no shell ever reads it.
//
// The program of the vector is always the fixed path itself, so a folder
// whose name holds a double quote cannot move the split. The token, the
// host and the user name come from files: each goes in quoted by the same
// rules when it holds a blank, a tab or a double quote (plat::JoinArguments),
// so it stays inside its own argument; other values stand as they are, and
// the text is then the plain one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class CompanionCommandLine {
public:
    // The program and the text that follows its closing quote.
    CompanionCommandLine(const std::string& program, const StdString& arguments);

    // KeldoWisp: " " and the launch token.
    static CompanionCommandLine ForWisp(const std::string& program, const std::string& token);
    // The desktops: the main window in decimal, the token, the host, a CR
    // and the port, blank-separated; with convert then CR, "convert", CR
    // and the user name (empty while nobody is logged in).
    static CompanionCommandLine ForDesktop(const std::string& program, uint32_t mainWindow, const std::string& token,
                                           const StdString& host, int port, bool convert, const StdString& userName);
    // The upgrade program: a blank and the arguments when there are any,
    // then a CR and the main window in decimal.
    static CompanionCommandLine ForUpgrade(const std::string& program, const StdString& arguments,
                                           uint32_t mainWindow);

    const StdString& Text() const { return m_text; }
    const std::vector<std::string>& Argv() const { return m_argv; }

private:
    StdString m_text;
    std::vector<std::string> m_argv;
};
