/*
 * Exercises the process-wide log by writing through its static functions and reading the resulting
 * file back as text. The fixture points the log at a temporary folder before a test and switches
 * it off afterwards, so tests can share that global state within one process. Lines are checked
 * for format, level names, length cuts, routing by module, re-entry under the lock and writes from
 * two threads. The last test needs a helper process, because its line is written while static
 * objects are being destroyed.
 */
#include "utils/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "platform/ChildProcess.h"
#include "support/ProcHelper.h"
#include "support/TempDir.h"
#include "utils/core/HLock.h"

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Init(dir.Slash() + "log/", "KeldoHS", "system.log"); }
    // Empty names switch the log off. This runs before the dir member is destroyed, so the log no
    // longer points into the folder by the time it goes.
    void TearDown() override { Log::Init("", "", ""); }
    std::string Text() { return ReadAll(dir.Slash() + "log/system.log"); }
    TempDir dir;
};

TEST_F(LogTest, ExactLineFormatAndLevels) {
    Log::Write(3, "src/utils/Log", 90, "get %s failed", "localtime");
    Log::Write(7, "f.cpp", 1, "x");
    Log::Write(0, "f.cpp", 2, "y");
    // The wide form takes a UTF-16 format and arguments, but the file holds UTF-8: U+4E2D must
    // come out as the bytes E4 B8 AD.
    Log::WriteW(2, "w.cpp", 3, u"wide %s %d", u"\x4E2D", 5);
    auto lines = CrLfLines(Text());
    ASSERT_EQ(lines.size(), 4u);
    // regex_match has to cover the whole line, so an extra field or a stray character at either
    // end fails here, which the find calls below would not notice.
    std::regex re(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[Info\] \[src/utils/Log\] \[90\] \[KeldoHS\] \{\d+\} get localtime failed$)");
    EXPECT_TRUE(std::regex_match(lines[0], re)) << lines[0];
    EXPECT_NE(lines[1].find(" [Unknown] [f.cpp] [1] [KeldoHS] "), std::string::npos);
    EXPECT_NE(lines[2].find(" [Fatal] "), std::string::npos);
    EXPECT_NE(lines[3].find("} wide \xE4\xB8\xAD 5"), std::string::npos);
    EXPECT_EQ(Log::GetLevelName(4), std::string("Debug"));
    EXPECT_EQ(Log::GetLevelName(1), std::string("Error"));
}

TEST_F(LogTest, LinesUnderAnotherModulesName) {
    Log::WriteAs("TeamRoom", 2, "p.cpp", 7, "plug-in %d", 1);
    Log::WriteAsW("TeamRoom", 3, "p.cpp", 8, u"wide %s", u"x");
    Log::Write(3, "s.cpp", 9, "server");
    auto lines = CrLfLines(Text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" [Warning] [p.cpp] [7] [TeamRoom] {"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("} plug-in 1"), std::string::npos);
    EXPECT_NE(lines[1].find(" [TeamRoom] {"), std::string::npos);
    EXPECT_NE(lines[1].find("} wide x"), std::string::npos);
    // The program's own lines keep its name; the log was not set up again.
    EXPECT_NE(lines[2].find(" [KeldoHS] {"), std::string::npos);
    EXPECT_EQ(Log::GetModule(), "KeldoHS");
}

TEST_F(LogTest, CutsAndLineFeeds) {
    std::string narrow(2000, 'n');
    Log::Write(3, "a", 1, "%s", narrow.c_str());
    std::u16string wide(2000, u'w');
    Log::WriteW(3, "a", 2, u"%s", wide.c_str());
    Log::Write(3, "a", 3, "first\nsecond");
    auto lines = CrLfLines(Text());
    ASSERT_EQ(lines.size(), 4u);
    // The message starts two characters after the brace that closes the prefix, so this is its
    // length alone: 2000 characters are cut to 1022 here and to 1023 in the wide form.
    EXPECT_EQ(lines[0].size() - lines[0].find("} ") - 2, 1022u);
    EXPECT_EQ(lines[1].size() - lines[1].find("} ") - 2, 1023u);
    EXPECT_NE(lines[2].find("} first"), std::string::npos);
    EXPECT_EQ(lines[3], "second");  // the next text starts without a prefix
    EXPECT_EQ(Text().find("\n\n"), std::string::npos);
}

TEST_F(LogTest, AModuleRoutedToAFileOfItsOwn) {
    const std::string own = dir.Slash() + "plugin/system.log";
    Log::RouteModule("HSDll", own);
    Log::WriteAs("HSDll", 1, "p.cpp", 1, "routed %d", 1);
    Log::Write(3, "s.cpp", 2, "server");
    {
        // A thread's scope: the shared code's lines become the module's,
        // but for a call back into the program.
        Log::ThreadModule scope("HSDll");
        Log::Write(1, "u.cpp", 3, "shared code");
        {
            // A null name gives this thread back to the program for the inner block, although the
            // outer scope for HSDll is still open.
            Log::ThreadModule host(nullptr);
            Log::Write(3, "h.cpp", 4, "host again");
        }
        // Started while the HSDll scope is open, yet its line belongs to the program: the scope
        // holds for the thread that made it and is not inherited.
        std::thread([] { Log::Write(3, "o.cpp", 5, "other thread"); }).join();
    }
    Log::Write(3, "s.cpp", 6, "server after");
    auto mine = CrLfLines(ReadAll(own));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_NE(mine[0].find(" [Error] [p.cpp] [1] [HSDll] {"), std::string::npos) << mine[0];
    EXPECT_NE(mine[1].find(" [u.cpp] [3] [HSDll] {"), std::string::npos) << mine[1];
    auto program = CrLfLines(Text());
    // The four are "server", "host again", "other thread" and "server after"; the last shows that
    // the scope's end restores the program's name.
    ASSERT_EQ(program.size(), 4u);
    for (const auto& l : program) EXPECT_NE(l.find(" [KeldoHS] {"), std::string::npos) << l;
    EXPECT_EQ(Log::GetLogPath(), dir.Slash() + "log/system.log");

    // An empty route drops the module's lines; without a route they go to
    // the program's log under the module's name.
    Log::RouteModule("HSDll", "");
    Log::WriteAs("HSDll", 3, "p.cpp", 7, "dropped");
    Log::UnrouteModule("HSDll");
    Log::WriteAs("HSDll", 3, "p.cpp", 8, "unrouted");
    EXPECT_EQ(CrLfLines(ReadAll(own)).size(), 2u);
    EXPECT_EQ(Text().find("dropped"), std::string::npos);
    EXPECT_NE(Text().find("[HSDll] {"), std::string::npos);
}

TEST_F(LogTest, NothingBeforeInitOrWithTheFolderGone) {
    Log::Init("", "", "");
    Log::Write(3, "a", 1, "lost");
    EXPECT_EQ(Log::GetLogPath(), "");
    Log::Init(dir.Slash() + "log/", "KeldoHS", "system.log");
    // Init made the folder, and Write does not make it again: the line is lost quietly and no file
    // appears.
    std::filesystem::remove_all(dir.Slash() + "log");
    Log::Write(3, "a", 1, "lost too");
    EXPECT_FALSE(std::filesystem::exists(dir.Slash() + "log/system.log"));
}

TEST_F(LogTest, ReentersWhileTheLockIsHeld) {
    {
        // This thread already owns the lock when Write runs, so the lock has to be recursive; with
        // a plain one this test would hang.
        HAutoLock hold(Log::GetLock());
        Log::Write(3, "a", 1, "inside");
    }
    EXPECT_NE(Text().find("inside"), std::string::npos);
}

TEST_F(LogTest, ConcurrentLinesStayWhole) {
    const int kPerThread = 300;
    // 500 characters stay below the cut tested above, so a message that differs from both strings
    // can only come from mixed or torn lines.
    std::string a(500, 'A'), b(500, 'B');
    std::thread t1([&] {
        for (int i = 0; i < kPerThread; ++i) Log::Write(3, "t", 1, "%s", a.c_str());
    });
    std::thread t2([&] {
        for (int i = 0; i < kPerThread; ++i) Log::Write(3, "t", 2, "%s", b.c_str());
    });
    t1.join();
    t2.join();
    auto lines = CrLfLines(Text());
    ASSERT_EQ(lines.size(), 2u * kPerThread);
    for (const auto& l : lines) {
        std::string msg = l.substr(l.find("} ") + 2);
        EXPECT_TRUE(msg == a || msg == b);
    }
}

// A thread may still write a line while its program's exit destroys the
// static objects (a parent-exit monitor whose parent ended as main
// returned): the line reaches the log, with the program's name.
TEST_F(LogTest, ALineWrittenAfterTheStaticObjectsAreGoneReachesTheLog) {
    plat::ChildProcess helper;
    // A path read freed names some file of the working folder.
    plat::SpawnOptions options;
    options.workDir = dir.Path();
    ASSERT_TRUE(helper.Start({kProcHelper, "logatexit", dir.Path()}, options));
    ASSERT_EQ(helper.Wait(60000), plat::WaitResult::kSignalled);
    // Starts as a failure value, so that the check for 0 passes only if GetExitCode really stored
    // the child's code.
    unsigned int code = 1;
    ASSERT_TRUE(helper.GetExitCode(&code));
    EXPECT_EQ(code, 0u);
    // The helper logs straight into the temporary folder, apart from the log/ subfolder that the
    // fixture's own log uses in this process.
    const std::vector<std::string> lines = CrLfLines(ReadAll(dir / "system.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" [test_proc_helper] {"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("} main returns"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" [test_proc_helper] {"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("} written at the very end"), std::string::npos) << lines[1];
}
