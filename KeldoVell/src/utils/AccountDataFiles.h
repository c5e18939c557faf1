// The account data files an installation leaves for the first start
// (userdata/userDllData_new and userdata/proxyData_new of the program
// folder) stay only while the installation's record of valid files names
// userDllData_new with its exact size; otherwise both go before the
// account library reads them.
#pragma once

#include <string>

// The record of valid files: <application-data folder>Common Files/tavrel/
// Keldo Vell/Data Sources/data.db. Lines, each trimmed, empty lines
// skipped: a full path, then that file's size in decimal; an empty line
// ends a pair that has begun.
std::string GetAccountDataRecordPath();

// Checks the files of the program folder (with "/" at the end) against the
// record at recordPath (GetAccountDataRecordPath when empty); each outcome
// is logged. Nothing happens when userDllData_new is not there.
void CheckAccountDataFiles(const std::string& exeDir, const std::string& recordPath = std::string());
