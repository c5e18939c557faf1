// The helper program of the process tests (tests/helpers/test_proc_helper.cpp):
// a child that exits with a given status, watches its parent, starts a
// grandchild or keeps rewriting a registry value, by its first argument.
#pragma once

#include <string>

inline const std::string kProcHelper = KELDO_BIN_DIR "/test_proc_helper";
