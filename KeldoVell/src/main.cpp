#include <string>
#include <vector>

#include "KeldoVell/src/KeldoVell.h"
#include "platform/ProcessUtils.h"
#include "platform/gui/Resources.h"

namespace {
// SW_SHOWDEFAULT: the shell shows no window of its own at start.
constexpr int kShowDefault = 10;
}  // namespace

int main(int argc, char** argv) {
    // The text after the program name, as a Windows program receives it:
    // the arguments joined by blanks, each quoted when it has to be, so
    // that the Windows splitting rules give them back unchanged.
    const StdString commandLine = plat::JoinArgv(std::vector<std::string>(argv + 1, argv + argc));
    return WinMain(gui::GetProgramInstance(), nullptr, commandLine, kShowDefault);
}
