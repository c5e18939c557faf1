// The command line of the installed worker: verbs, items per verb and the
// 8-bit exit codes the callers compare.
#include <gtest/gtest.h>

#include <filesystem>

#include "indexprocessor/WorkerFixture.h"
#include "platform/ProcessUtils.h"

namespace fs = std::filesystem;

// Checks the worker's dispatch: which verbs it knows, how many items each needs and which code it
// answers. The table runs incomplete or unknown commands, so no job starts, and afterwards the
// folders and the log are examined for side effects. A second test passes paths with blanks
// through real jobs to show that each arrives whole.
TEST(KeldoIndexProcessorTest, CommandLineTable) {
    WorkerRoot root;
    // Verbs are compared with their case: "updateindex" and "CreateNewNavi" count as unknown and
    // give -1 although their items are complete. A known verb with too few items answers a code of
    // its own, 0, 2003 or -1.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, -1},
        {{"updateindex", root / "old/", root / "search/", root.Slash()}, -1},
        {{"CreateNewNavi", root / "index", root / "navi.xml"}, -1},
        {{"unknown"}, -1},
        {{"UpdateIndex", root / "old/", root / "search/"}, 0},
        {{"BuildSpellCheckerIndex", root / "index"}, 0},
        {{"createnewnavi", root / "index"}, 2003},
        {{"changejson2xml", root / "a.json"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(root.Run(c.args), plat::ExitStatusOf(c.code));
    }
    // Fixed numbers check the helper used in the loop: -1 keeps its low 8 bits, 255, and 2003 - 7
    // * 256 = 211.
    EXPECT_EQ(plat::ExitStatusOf(-1), 255u);
    EXPECT_EQ(plat::ExitStatusOf(2003), 211u);
    // No job ran: nothing was made in the folders named.
    EXPECT_FALSE(fs::exists(root / "search"));
    EXPECT_FALSE(fs::exists(root / "new_navi.xml"));
    const std::vector<std::string> log = root.LogLines();
    ASSERT_FALSE(log.empty());
    // The first log line belongs to the first row, the call without a verb.
    EXPECT_NE(log[0].find("[Warning] [KeldoIndexProcessor]"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("not enough param: "), std::string::npos) << log[0];
    EXPECT_EQ(root.Log().find("updateindex"), std::string::npos);
}

TEST(KeldoIndexProcessorTest, PathWithBlanksIsOneItem) {
    WorkerRoot root;
    const std::string dir = root / "my library/with blanks";
    fs::create_directories(dir);
    WriteAll(dir + "/news list.json", "{\"a\":\"1\"}");
    EXPECT_EQ(root.Run({"changejson2xml", dir + "/news list.json", dir + "/news list.xml"}), 0u);
    EXPECT_TRUE(fs::exists(dir + "/news list.xml"));
    // The folders of "UpdateIndex" get their "/" when it is missing.
    EXPECT_EQ(root.Run({"UpdateIndex", dir + "/old pkg", dir + "/search dir", root.Dir().Path()}), 1u);
    EXPECT_TRUE(fs::exists(dir + "/search dir/indexlock"));
    EXPECT_NE(root.Log().find("UpdateOldPkgIndex, Old:[" + dir + "/old pkg/], search:[" + dir + "/search dir/] error"),
              std::string::npos);
}
