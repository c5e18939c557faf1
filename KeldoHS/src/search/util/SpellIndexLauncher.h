// Runs the index worker's "BuildSpellCheckerIndex": KeldoIndexProcessor
// builds the spell-checker index ("spellChecker") beside a library's or a
// virtual folder's full-text index folder. The caller's thread waits for the
// worker, which runs at idle priority so that the server stays responsive.
#pragma once

#include <string>

#include "libraries/dto/LibraryDTO.h"

// The worker program of the installation: root folder + "KeldoIndexProcessor".
std::string GetSpellIndexerExePath();

// Starts the worker with the argument vector program, "BuildSpellCheckerIndex",
// indexPath, "true" or "false", and waits without limit. The worker's exit
// code (1 built or already there, 0 failed); 0 when it cannot start.
int SpellIndexLauncher(const std::string& indexPath, bool rebuild);

// Builds the spell-checker index of the index folder (doubled backslashes
// read as "/"): no worker starts when the folder is missing or its index is
// being written (segments.gen not at the newest segments file). True when
// the worker answered 1.
bool BuildSpellCheckerIndexOfLib(const std::string& indexPath, bool rebuild);

// After a library was added or its index jobs ran: builds its spell index
// (never rebuilds one that is there) and points the library's spell path at
// the "spellChecker" folder beside its index, also when the build failed
// (the spell look-ups skip folders that do not exist). Nothing for null.
void BuildLibrarySpellIndex(const LibraryDTOPtr& library);
