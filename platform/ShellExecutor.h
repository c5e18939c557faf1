// The one seam through which the system opens things on the user's desktop:
// documents, folders and web addresses with the desktop's program for them,
// and programs started the way the shell starts them. Results keep the
// shell's values, so callers compare as they always have: above 32 is
// success.
#pragma once

#include <string>
#include <vector>

namespace plat {

constexpr int kShellOk = 42;
constexpr int kShellFileNotFound = 2;
constexpr int kShellPathNotFound = 3;
constexpr int kShellAccessDenied = 5;
constexpr int kShellNoAssociation = 31;

class ShellExecutor {
public:
    virtual ~ShellExecutor() = default;
    // A document, a folder or a URL, opened with its associated program
    // (started in workDir when not empty).
    virtual int OpenItem(const std::string& target, const std::string& workDir = std::string()) = 0;
    // A program with its arguments (no shell), in workDir when not empty.
    virtual int StartProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir) = 0;
};

// The executor in use: the desktop's (xdg-open) unless a test set another.
ShellExecutor& GetShellExecutor();
// Not owned; null restores the desktop's.
void SetShellExecutor(ShellExecutor* executor);

}  // namespace plat
