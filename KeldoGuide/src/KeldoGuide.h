// KeldoGuide, the shell's first-run setting guide. The shell starts it with
//
//   KeldoGuide <launch token> <language> <shell window>
//
// and waits for its end; a start without the installation's launch token
// ends at once with nothing shown.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

class CKeldoGuideApp {
public:
    // The whole program, its message loop included; false, as the program
    // has nothing left to do once it returns.
    bool InitInstance(gui::ModuleInstance instance, const std::vector<std::string>& argv);
    // Whether the installation's launch token (the launch_token file of the
    // program folder, with its trailing "/") stands anywhere in the
    // command line, as written; never without a token.
    static bool HasLaunchToken(const StdString& commandLine, const std::string& programDir);
};
