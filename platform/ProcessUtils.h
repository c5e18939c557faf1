// Process look-ups and helpers that do not need a ChildProcess: the own
// program path, processes by program path, ending a process by id, the
// 8-bit exit status and the Windows command-line splitting rules (so that
// command lines built as text still start without a shell).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "utils/core/StdString.h"

namespace plat {

// Full path of the running program (empty when it cannot be read).
std::string GetProgramPath();
// Folder of the running program with a trailing "/".
std::string GetProgramDir();

// The full path of a program: name itself when it holds a "/", else the
// first executable file of that name in PATH; empty when there is none.
std::string FindProgramOnPath(const std::string& name);

// A running process and the full path of its program.
struct ProcessPath {
    pid_t pid = 0;
    std::string path;
};
// Every process in /proc whose program path can be read (those of other
// users mostly cannot), with its path as the system resolved it.
std::vector<ProcessPath> ListProcessPaths();

// Ids of the running processes whose program is the file at programPath
// (compared after resolving links).
std::vector<pid_t> FindProcessesByPath(const std::string& programPath);

// Whether the process runs as the user of this process (its /proc entry
// belongs to that user).
bool IsProcessOfThisUser(pid_t pid);

// Ends the process at once (SIGKILL). False, with a log line, on failure.
bool TerminateProcessById(pid_t pid);

// Sends the signal to the process through a pidfd when, once the pidfd is
// open, it runs as this user and its program is the file at programPath
// (compared after resolving links): a process that took a freed id is
// never reached. 1 sent, 0 not such a process (or gone), -1 the signal
// failed (errno set).
int SignalProcessOfProgram(pid_t pid, const std::string& programPath, int sig);

// Asks the first process (lowest id) of this user whose program is the
// file at programPath (compared after resolving links) to end, with
// SIGTERM sent through a pidfd: the owner and program are checked after
// the pidfd is open, so a process that took a freed id is never reached.
// Its id, 0 when there is none or the signal could not be sent.
pid_t EndFirstProcessOfProgram(const std::string& programPath);

// Exit codes are 8 bits on Linux: a program that ends with -1 is read back
// as 255. Callers compare with ExitStatusOf(the code the program uses).
constexpr unsigned int ExitStatusOf(int code) {
    return static_cast<unsigned int>(code) & 0xFFu;
}

// Splits a command line into arguments by the Windows rules: blanks
// separate, double quotes group, backslashes escape only before a quote,
// "" inside quotes is one quote; the first argument (the program) ends at
// its closing quote or the first blank, without backslash rules.
std::vector<StdString> SplitCommandLine(const StdString& commandLine);
// Arguments only (no program part), by the same rules.
std::vector<StdString> SplitArguments(const StdString& arguments);
// SplitCommandLine converted to narrow system text.
std::vector<std::string> SplitCommandLineToArgv(const StdString& commandLine);
// The command line SplitCommandLine splits into args again: the program
// always between double quotes (as the system writes the command lines it
// keeps), each argument as it is when it is not empty and holds no blank,
// tab or double quote, else quoted with the backslash rules. False for no
// args, or a program holding a double quote (the rules cannot carry one).
bool JoinCommandLine(const std::vector<StdString>& args, StdString* commandLine);

// The arguments as one text that SplitArguments splits back into them: an
// argument that is empty or holds a blank, a tab or a double quote is put in
// double quotes, with each quote inside escaped by a backslash and the
// backslashes before a quote (or before the closing quote) doubled.
StdString JoinArguments(const std::vector<StdString>& args);
// The same for narrow system text.
StdString JoinArgv(const std::vector<std::string>& args);
// This process's command line as one text in the form a program started by
// its full path has: the program path in double quotes, then JoinArgv of
// the arguments after a blank (nothing after the quote when there are none).
StdString GetProcessCommandLine();

}  // namespace plat
