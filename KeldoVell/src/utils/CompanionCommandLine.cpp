/*
 * Builds the command line of a companion program in two forms, one text and one argument vector,
 * from the same argument string. The factories differ only in how they put that string together;
 * the constructor adds the program and does the splitting. Values that come from files pass
 * through Piece first.
 */
#include "KeldoVell/src/utils/CompanionCommandLine.h"

#include "platform/ProcessUtils.h"
#include "utils/core/StringConvert.h"

namespace {
// A value read from a file, as one argument (or one argument's tail).
StdString Piece(const StdString& value) {
    return plat::JoinArguments({value});
}
}  // namespace

// The arguments follow the closing quote directly, so the caller brings the separator: a token abc
// arrives here as a blank and abc.
CompanionCommandLine::CompanionCommandLine(const std::string& program, const StdString& arguments) {
    m_text = StdString(u"\"").Append(SysToWide(program)).Append(u"\"").Append(arguments);
    m_argv.push_back(program);
    for (const StdString& a : plat::SplitArguments(arguments)) m_argv.push_back(SysText(a));
}

CompanionCommandLine CompanionCommandLine::ForWisp(const std::string& program, const std::string& token) {
    return CompanionCommandLine(program, StdString(u" ").Append(Piece(SysToWide(token))));
}

CompanionCommandLine CompanionCommandLine::ForDesktop(const std::string& program, uint32_t mainWindow,
                                                      const std::string& token, const StdString& host, int port,
                                                      bool convert, const StdString& userName) {
    StdString arguments(u" ");
    arguments.Append(DecimalText(mainWindow))
        .Append(u" ")
        .Append(Piece(SysToWide(token)))
        .Append(u" ")
        .Append(Piece(host))
        .Append(u" \r ")
        .Append(DecimalText(port));
    // The carriage return is no separator for the splitting rules. Port 80 with convert and user
    // ann therefore gives one argument: 80, CR, convert, CR, ann.
    if (convert) {
        arguments.Append(u"\rconvert\r");
        if (!userName.IsEmpty()) arguments.Append(Piece(userName));
    }
    return CompanionCommandLine(program, arguments);
}

CompanionCommandLine CompanionCommandLine::ForUpgrade(const std::string& program, const StdString& arguments,
                                                      uint32_t mainWindow) {
    StdString tail;
    if (!arguments.IsEmpty()) tail.Append(u" ").Append(arguments);
    tail.Append(u"\r").Append(DecimalText(mainWindow));
    return CompanionCommandLine(program, tail);
}
