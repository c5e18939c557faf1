// The shell's entry: decides whether this process becomes the running
// shell or hands its request to the one that runs, and runs the shell.
#pragma once

#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

// instance: the program's module (resources, window classes); commandLine:
// the command-line text after the program name (main joins its arguments
// by the Windows quoting rules, plat::JoinArgv); the previous instance and
// the show command play no part. The process exit code.
int WinMain(gui::ModuleInstance instance, gui::ModuleInstance prevInstance, const StdString& commandLine,
            int showCommand);
