// The command line of KeldoExtractText, callable from the tests.
#pragma once

#include <string>
#include <vector>

namespace extract_text {

// The exit codes.
constexpr int kExtracted = 0;
constexpr int kTooFewArguments = 1;
constexpr int kWrongCode = 2;
constexpr int kPreProcessFailed = 3;
constexpr int kNotExtracted = 4;
constexpr int kNoSource = 11;
constexpr int kAborted = 100;

// One run over the arguments after the program name: source, text result,
// attribute result, log file, caller code.
int Run(const std::vector<std::string>& args);

}  // namespace extract_text
