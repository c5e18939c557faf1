#include <csignal>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

#include "KeldoExtractText/src/KeldoExtractText.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/core/Log.h"

namespace {

// The extractor ends with the program that started it.
const bool g_parentMonitorStarted = (HParentProcessExitMonitorThread::Init(), true);

[[noreturn]] void Abort() {
    _exit(extract_text::kAborted);
}

void OnFatalSignal(int) {
    _exit(extract_text::kAborted);
}

}  // namespace

int main(int argc, char** argv) {
    // An escaping exception or a crash in an extractor reads as 100.
    std::set_terminate(Abort);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, OnFatalSignal);
    const std::vector<std::string> args(argv + 1, argv + argc);
    int code = extract_text::kAborted;
    try {
        code = extract_text::Run(args);
    } catch (...) {
        code = extract_text::kAborted;
    }
    Log::EndProcess(code);
}
