/*
 * Starts real programs and checks what the caller reads back through plat::ChildProcess: exit
 * codes, time-outs, priority, inherited descriptors and the working folder. One object carries a
 * child from Start through Wait to GetExitCode, and the code is final only after Wait has returned
 * kSignalled. The ProcessUtils tests start nothing: they turn command lines into argument lists
 * and back, and joining has to be the exact reverse of splitting.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/ProcessUtils.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"
#include "utils/core/StringConvert.h"

TEST(ChildProcessTest, ExitCodesReadBackAsEightBits) {
    struct Case {
        int code;
        unsigned int expected;
    } cases[] = {{0, 0}, {7, 7}, {-1, 255}};
    plat::ChildProcess child;  // reused once each child has ended
    for (const Case& c : cases) {
        ASSERT_TRUE(child.Start({kProcHelper, "exit", std::to_string(c.code)})) << c.code;
        ASSERT_EQ(child.Wait(), plat::WaitResult::kSignalled);
        // A value no case expects, so a GetExitCode that left it untouched would fail the
        // comparison.
        unsigned int code = 1234;
        ASSERT_TRUE(child.GetExitCode(&code));
        EXPECT_EQ(code, c.expected) << c.code;
        // ExitStatusOf must fold a code just as the system does: only the low eight bits survive,
        // so -1 reads as 255.
        EXPECT_EQ(code, plat::ExitStatusOf(c.code));
    }
}

TEST(ChildProcessTest, IdlePriorityAndTimedWait) {
    plat::ChildProcess child;
    plat::SpawnOptions options;
    options.idlePriority = true;
    ASSERT_TRUE(child.Start({"sleep", "30"}, options));
    // Read straight after Start with no waiting, so the policy has to be in place by the time
    // Start returns.
    EXPECT_EQ(sched_getscheduler(child.Pid()), SCHED_IDLE);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child.Pid())), 19);
    EXPECT_NE(sched_getscheduler(0), SCHED_IDLE);  // the caller keeps its own
    // A timed-out Wait must leave the child running and the object usable; the later Terminate and
    // Wait depend on that.
    EXPECT_EQ(child.Wait(20), plat::WaitResult::kTimeout);
    unsigned int code = 0;
    ASSERT_TRUE(child.GetExitCode(&code));
    EXPECT_EQ(code, plat::kStillActive);
    // Ended from outside it reads as the code asked for.
    ASSERT_TRUE(child.Terminate(0));
    EXPECT_EQ(child.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    ASSERT_TRUE(child.GetExitCode(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(child.IsRunning());

    plat::ChildProcess normal;
    ASSERT_TRUE(normal.Start({"sleep", "30"}));
    EXPECT_NE(sched_getscheduler(normal.Pid()), SCHED_IDLE);
    normal.Terminate();
}

TEST(ChildProcessTest, NoDescriptorLeaksIntoTheChild) {
    int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    // dup2 never copies close-on-exec, so both numbers would survive an exec. The high one catches
    // a clean-up that stops after the first few descriptors.
    int high = dup2(fd, 77);
    ASSERT_EQ(high, 77);
    std::string out;
    unsigned int code = 1;
    ASSERT_TRUE(plat::RunForOutput({"ls", "/proc/self/fd"}, 5000, &out, &code));
    close(fd);
    close(high);
    EXPECT_EQ(code, 0u);
    // ls sees its three standard descriptors and the folder it reads.
    EXPECT_EQ(out, "0\n1\n2\n3\n");
}

TEST(ChildProcessTest, StartFailuresAndNothingToWaitFor) {
    plat::ChildProcess child;
    EXPECT_FALSE(child.Start({"/nonexistent/program"}));
    EXPECT_FALSE(child.Start({"no-such-program-anywhere-xyz"}));
    EXPECT_FALSE(child.Start({}));
    // No child was ever started, so even a zero wait reports kFailed; kTimeout would mean that one
    // is still running.
    EXPECT_EQ(child.Wait(0), plat::WaitResult::kFailed);
    unsigned int code = 0;
    EXPECT_FALSE(child.GetExitCode(&code));
}

TEST(ChildProcessTest, WorkingFolderAndFindByPath) {
    std::string out;
    unsigned int code = 1;
    plat::SpawnOptions options;
    ASSERT_TRUE(plat::RunForOutput({"pwd"}, 5000, &out, &code));
    plat::ChildProcess sleeper;
    options.workDir = "/tmp";
    ASSERT_TRUE(sleeper.Start({"/bin/sleep", "30"}, options));
    std::string sleepPath = plat::FindProgramOnPath("sleep");
    // Found once the child has exec'd.
    EXPECT_TRUE(Eventually([&] {
        std::vector<pid_t> found = plat::FindProcessesByPath(sleepPath);
        return std::find(found.begin(), found.end(), sleeper.Pid()) != found.end();
    }));
    char cwd[256] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    ssize_t n = readlink(("/proc/" + std::to_string(sleeper.Pid()) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(cwd), "/tmp");
    EXPECT_TRUE(plat::TerminateProcessById(sleeper.Pid()));
    EXPECT_EQ(sleeper.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    // To kill(), process id 0 means the caller's whole process group, so it must be refused or the
    // test run itself would be signalled.
    EXPECT_FALSE(plat::TerminateProcessById(0));
}

// Backslashes count only in front of a quote: there each pair becomes one, so a\\"b c" gives a\b
// c, while a\\b stays as it is. Inside quotes a doubled quote stands for one.
TEST(ProcessUtilsTest, SplitsCommandLinesByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::string> args;
    } cases[] = {
        {u"prog a b", {"prog", "a", "b"}},
        {u"  \"C:\\Program Files\\x.exe\"  \"two words\" plain", {"C:\\Program Files\\x.exe", "two words", "plain"}},
        {u"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
        {u"p a\\\"b", {"p", "a\"b"}},
        {u"p a\\\\b", {"p", "a\\\\b"}},
        {u"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {u"p \"\" x", {"p", "", "x"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::SplitCommandLineToArgv(StdString(c.line)), c.args) << WStringToUtf8(c.line);
    }
    std::vector<StdString> args = plat::SplitArguments(u"-u \"a b\"");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], u"a b");
}

TEST(ProcessUtilsTest, JoinedCommandLinesSplitIntoTheSameArguments) {
    struct Case {
        std::vector<std::u16string> args;
        const char16_t* line;
    } cases[] = {
        {{u"/opt/keldo/KeldoVell", u"KeldoStart"}, u"\"/opt/keldo/KeldoVell\" KeldoStart"},
        {{u"/my dir/p\\"}, u"\"/my dir/p\\\""},  // the program knows no backslash rules
        {{u"p", u"two words", u"", u"tab\there"}, u"\"p\" \"two words\" \"\" \"tab\there\""},
        {{u"p", u"a\"b", u"back\\slash", u"end\\", u"x\\\\\"y", u"blank at end\\"},
         uR"("p" "a\"b" back\slash end\ "x\\\\\"y" "blank at end\\")"},
        {{u"p", u"50%", u"\x6587\x6863"}, u"\"p\" 50% \x6587\x6863"},
    };
    for (const Case& c : cases) {
        std::vector<StdString> args(c.args.begin(), c.args.end());
        StdString line;
        ASSERT_TRUE(plat::JoinCommandLine(args, &line)) << WStringToUtf8(c.line);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(plat::SplitCommandLine(line), args) << WStringToUtf8(c.line);
    }
    StdString line(u"kept");
    EXPECT_FALSE(plat::JoinCommandLine({}, &line));
    // The program part has no escape for a quote, so such a path cannot be written at all; a
    // refused join leaves the output as it was.
    EXPECT_FALSE(plat::JoinCommandLine({StdString(u"a\"b"), StdString(u"x")}, &line));
    EXPECT_EQ(line, u"kept");
}
