// The checks a file name of a new task passes, here and in the new-task
// window: a name from a page, a task file, the clipboard or the user names
// one file in the task's folder and nothing else.
#pragma once

#include <string>

enum class FileNameProblem {
    kNone,
    kTooLong,   // more than 160 bytes (counted before trimming)
    kEmpty,     // nothing but white space
    kBadChars,  // \ / : * ? " < > |, a control character, "." or "..", or the probe failed
};

// The rules in order, then a probe: a file of that name is made new in the
// temporary folder and removed again (an existing file of the name counts
// as a pass and stays as it is).
FileNameProblem CheckTaskFileName(const std::string& name);
bool IsValidFileName(const std::string& name);
// The name for a task: the given one when it passes, else the address's
// (GetFileNameFromUrl) when that passes, else "index.html".
std::string TaskFileName(const std::string& name, const std::string& url);
