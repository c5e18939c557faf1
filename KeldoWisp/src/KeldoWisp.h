// KeldoWisp's entry: decides, from its arguments and the windows that
// exist, whether this process becomes the download assistant or hands its
// argument to the one that runs; makes sure the shell runs from the same
// folder; brings up the stores and the main window and runs its loop.
//
// Exit codes (8 bits: -1 reads 255): 0 a normal end; -1 the argument went
// to a running KeldoWisp (or it came forward); -2 another KeldoWisp holds
// the name "KELDOWISP"; -3 the shell runs from another folder, could not
// be started, or (a start by the shell) has gone.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

namespace wispstart {
constexpr int kExitHandedOver = -1;
constexpr int kExitAlreadyRunning = -2;
constexpr int kExitVellCheckFailed = -3;
constexpr const char* kInstanceMutex = "KELDOWISP";
}  // namespace wispstart

// argv: the program's arguments, the program path first.
int WinMain(gui::ModuleInstance instance, const std::vector<std::string>& argv);
