// The one way the worker programs run an outside tool (text converters,
// the office suite): argument vector, program looked up on PATH, nice 19,
// a process group of its own inside the caller's session, the run's
// private folder as working and temporary folder, and a time-out
// after which the whole group is ended. Every group still running is on a
// process-wide list, so a worker that ends abruptly takes its tools along.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Time-outs: text tools, and the office suite (slower to start); both
// under the wait of the program that started the worker.
constexpr int kTextToolTimeoutMs = 120000;
constexpr int kOfficeToolTimeoutMs = 150000;

// KELDO_TOOL_TIMEOUT_MS when it is set to a positive number (tests shorten
// every tool's time-out with it), else defaultMs.
int ToolTimeoutMs(int defaultMs);

struct ToolRun {
    enum Outcome { kExited, kNotFound, kNotStarted, kTimedOut };
    Outcome outcome = kNotStarted;
    // The tool's 8-bit exit status (kExited only; 128 + signal when killed).
    unsigned int exitCode = 0;
    // errno of a failed start.
    int error = 0;
    // The tool's full path (empty when it is not on PATH).
    std::string program;

    bool Succeeded() const { return outcome == kExited && exitCode == 0; }
};

// Runs argv (argv[0] a program name or path) in workDir, which also holds
// its temporary files (TMPDIR), with its standard output written to
// stdoutPath (truncated; empty: discarded) and its error output discarded.
// After the tool ends, whatever it left running in its group is ended too.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir, const std::string& stdoutPath,
                int timeoutMs);

// A local path as a file URL (every byte but the unreserved ones and "/"
// percent-encoded), as the office suite takes its profile folder.
std::string FileUrl(const std::string& path);

// The office suite's command line converting source into format inside
// outDir, headless, with a profile folder of its own (so runs at once never
// share one) and, when given, the import filter.
std::vector<std::string> OfficeConvertArgv(const std::string& profileFolder, const std::string& format,
                                           const std::string& outDir, const std::string& source,
                                           const std::string& inFilter = std::string());

// Ends the groups of every tool still running (SIGKILL). Safe from any
// thread, for the moment just before the process ends itself.
void EndRunningTools();

// A worker's own files (its working copy, its scratch folders) are made and
// removed by one thread at a time. The worker's run holds a WorkerStep while
// it works; RunTool holds one while a tool starts and lets go of every hold
// of its thread while the tool runs; and the end of the process takes the
// hold for good (HoldWorkerForEnd). So the clean-up at the end never runs
// beside the run's own steps, and nothing is made or started after it.
// Holds nest.
class WorkerStep {
public:
    WorkerStep();
    ~WorkerStep();
    WorkerStep(const WorkerStep&) = delete;
    WorkerStep& operator=(const WorkerStep&) = delete;
};

// Waits for the step under way and keeps every other waiting until the
// process ends: for the thread that ends the process, before it ends the
// tools and cleans up.
void HoldWorkerForEnd();

}  // namespace plat
