/*
 * Checks that external tools are run with a time limit and leave no processes behind. The tests
 * write small shell scripts into a folder at the front of PATH, run them, and look at the outcome,
 * the exit code and the output file. Scripts that start a background helper write its process id
 * to a file, and the tests then watch /proc until that helper is gone. The last test goes below
 * the runner and ends a child's whole session directly.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ToolRunner.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// A shell script named name in the folder, executable.
void WriteScript(const TempDir& dir, const std::string& name, const std::string& body) {
    WriteAll(dir / name, "#!/bin/sh\n" + body);
    chmod((dir / name).c_str(), 0755);
}

// Gone, or a zombie waiting for a parent that is not this test.
bool Gone(const std::string& pidText) {
    // Without a pid the path would name no process, and the empty read below would pass for a
    // process that has gone.
    if (pidText.empty()) return false;
    const std::string stat = ReadAll("/proc/" + pidText + "/stat");
    // The program name stands in parentheses and may itself hold a ')', so the last one is sought.
    // In "12 (sh) Z 1" it is at 6 and the state letter at 8.
    const size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
}

// Runs of blanks and line ends count as one separator, so no word is empty and blank text gives an
// empty list.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work / "run");
        // The scripts' folder comes first; the system folders stay for sleep and the other
        // programs the scripts call.
        path.reset(new ScopedEnv("PATH", (tools.Path() + ":/usr/bin:/bin").c_str()));
        // Unset, so that a value from the caller's environment cannot shorten the timeouts.
        timeout.reset(new ScopedEnv("KELDO_TOOL_TIMEOUT_MS", nullptr));
    }
    std::string Run() const { return work / "run/"; }
    TempDir tools, work;
    std::unique_ptr<ScopedEnv> path, timeout;
};

}  // namespace

TEST_F(ToolRunner, RunsOnPathInTheRunFolderWithItsOutput) {
    WriteScript(tools, "echotool", "echo \"$1 $(pwd) $TMPDIR\"\nexit 3\n");
    const plat::ToolRun run = plat::RunTool({"echotool", "a b"}, Run(), work / "out.txt", 60000);
    EXPECT_EQ(run.outcome, plat::ToolRun::kExited);
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.program, tools / "echotool");
    // Words splits the single argument "a b" in two. The working folder prints without a final
    // slash, while TMPDIR is the run folder just as passed, with it.
    EXPECT_EQ(Words(ReadAll(work / "out.txt")), (std::vector<std::string>{"a", "b", work / "run", Run()}));

    // Blanks, '%' itself and each byte of a non-ASCII character are escaped; slashes and dots
    // stay.
    EXPECT_EQ(plat::FileUrl("/tmp/a b/\xe4\xb8\xad%.x"), "file:///tmp/a%20b/%E4%B8%AD%25.x");
    EXPECT_EQ(plat::RunTool({"no-such-tool-here"}, Run(), "", 1000).outcome, plat::ToolRun::kNotFound);
    EXPECT_EQ(plat::RunTool({}, Run(), "", 1000).outcome, plat::ToolRun::kNotFound);
}

TEST_F(ToolRunner, TimeOutEndsTheWholeGroupAndLeftoversGoAfterANormalEnd) {
    const std::string pids = work / "pids";
    WriteScript(tools, "hang", "sleep 600 &\necho $! > " + pids + "\nsleep 600\n");
    WriteScript(tools, "leave", "sleep 600 &\necho $! > " + pids + "\nexit 0\n");
    for (const std::string tool : {"hang", "leave"}) {
        // Otherwise the second round could read the helper's pid left by the first.
        std::remove(pids.c_str());
        const bool hangs = tool == "hang";
        const plat::ToolRun run = plat::RunTool({tool}, Run(), "", hangs ? 2000 : 60000);
        EXPECT_EQ(run.outcome, hangs ? plat::ToolRun::kTimedOut : plat::ToolRun::kExited) << tool;
        // A busy machine may end the script before it started its helper.
        if (hangs && Words(ReadAll(pids)).empty()) continue;
        const std::string helper = Words(ReadAll(pids))[0];
        EXPECT_TRUE(Eventually([&] { return Gone(helper); })) << tool << " left " << helper;
    }
}

TEST_F(ToolRunner, TimeOutIsShortenedOnlyByAPositiveSetting) {
    // Only "250" takes effect. Unset, empty, zero, negative or partly numeric text such as "12x"
    // leaves the default of 120000.
    const std::vector<std::pair<const char*, int>> cases = {
        {nullptr, 120000}, {"", 120000}, {"250", 250}, {"0", 120000}, {"-5", 120000}, {"12x", 120000}};
    for (const auto& c : cases) {
        ScopedEnv env("KELDO_TOOL_TIMEOUT_MS", c.first);
        EXPECT_EQ(plat::ToolTimeoutMs(plat::kTextToolTimeoutMs), c.second) << (c.first ? c.first : "unset");
    }
}

TEST_F(ToolRunner, RunningToolsAreEndedBeforeTheProcessEnds) {
    const std::string pids = work / "pids";
    WriteScript(tools, "hang", "sleep 600 &\necho $! > " + pids + "\nsleep 600\n");
    plat::ToolRun run;
    std::thread runner([&] { run = plat::RunTool({"hang"}, Run(), "", 60000); });
    // The pid file shows that the script is running; ending the tools earlier might find nothing
    // to end.
    ASSERT_TRUE(Eventually([&] { return !Words(ReadAll(pids)).empty(); }));
    plat::EndRunningTools();
    // The runner thread writes run, so it may be read only after the join.
    runner.join();
    EXPECT_EQ(run.outcome, plat::ToolRun::kExited);
    // A killed tool counts as exited, not timed out, with 128 + 9 = 137.
    EXPECT_EQ(run.exitCode, 128u + SIGKILL);
    EXPECT_TRUE(Eventually([&] { return Gone(Words(ReadAll(pids))[0]); }));
}

TEST_F(ToolRunner, TerminateGroupReachesOtherGroupsOfTheSession) {
    // The worker's helper makes a group of its own, as the runner does with
    // a worker's tools.
    const std::string pids = work / "pids";
    plat::ChildProcess worker;
    plat::SpawnOptions options;
    options.newSession = true;
    ASSERT_TRUE(worker.Start({"python3", "-c",
                              "import os, time\n"
                              "if os.fork() == 0:\n"
                              "    os.setpgid(0, 0)\n"
                              "    open('" + pids + "', 'w').write(str(os.getpid()) + ' ')\n"
                              "time.sleep(600)\n"},
                             options));
    ASSERT_TRUE(Eventually([&] { return !Words(ReadAll(pids)).empty(); }));
    const std::string helper = Words(ReadAll(pids))[0];
    // The helper writes its pid only after setpgid, so its group is already its own here. Ending
    // just the worker's group would miss it; the shared session is what still links the two.
    EXPECT_NE(getpgid(std::stoi(helper)), worker.Pid());
    worker.TerminateGroup();
    worker.Wait();
    EXPECT_TRUE(Eventually([&] { return Gone(helper); }));
}
